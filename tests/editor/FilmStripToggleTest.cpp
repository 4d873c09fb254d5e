/*
 * Renders image-strip buttons off screen and compares the result with frames cut from the decoded
 * PNG, so a wrong frame, scaling or dimming shows up as differing pixels. A pixel test loads a
 * strip, empties the label, sets the bounds, changes the state and then renders. The push-switch
 * tests drive the button with press, drag and release, and count what a listener hears. Generated
 * and damaged strips cover heights and bytes that the embedded images don't have. The final test
 * calls the PNG byte check directly, with no component and no JUCE set-up.
 */
#include "EditorTestSupport.h"

#include "editor/PngCheck.h"
#include "editor/ToggleFrames.h"

using namespace editortest;
using tidewell::Toggle_frames;
using tidewell::ToggleClick_frames;

namespace
{
struct ToggleTest : ::testing::Test
{
    // Lives as long as the fixture. The destructor body runs before members are destroyed, so
    // cached images are released while JUCE is still initialised.
    juce::ScopedJuceInitialiser_GUI gui;
    ~ToggleTest() override { juce::ImageCache::releaseUnusedImages(); }
};

// A 10 x 41 strip: rows 0..19 red, 20..39 green, the odd last row blue.
const juce::MemoryBlock& oddStrip()
{
    // Drawn and encoded once, on the first call. The lambda passes on a reference, so keepPng has
    // to return a block that outlives the local image.
    static const auto& block = []() -> const juce::MemoryBlock& {
        juce::Image im (juce::Image::ARGB, 10, 41, true);
        juce::Graphics g (im);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 10, 20);
        g.setColour (juce::Colours::lime);
        g.fillRect (0, 20, 10, 20);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 40, 10, 1);
        return keepPng (im);
    }();
    return block;
}

juce::uint32 argbAt (const juce::Image& im, int x, int y) { return im.getPixelAt (x, y).getARGB(); }
} // namespace

TEST_F (ToggleTest, NameAndDefaultStrip)
{
    Toggle_frames t ("toggle_stereo");
    EXPECT_EQ (t.getName(), "toggle_stereo");
    EXPECT_EQ (t.getButtonText(), "toggle_stereo");
    EXPECT_TRUE (t.getClickingTogglesState());
    // No loadStrip call comes before this, so the constructor alone has to supply a two-frame
    // strip.
    EXPECT_EQ (t.getFrameCount(), 2);
    EXPECT_EQ (t.getFrameWidth(), 31);
    EXPECT_EQ (t.getFrameHeight(), 20);
}

TEST_F (ToggleTest, DrawsFrameZeroOffAndFrameOneOn)
{
    // Here w and h are the size of one frame, not of the whole strip.
    const struct
    {
        const char* data;
        int size;
        int w, h;
    } strips[] = {
        { BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize, 31, 20 },
        { BinaryData::led_on_png, BinaryData::led_on_pngSize, 39, 41 },
        { BinaryData::switch_on_png, BinaryData::switch_on_pngSize, 51, 50 },
    };
    for (const auto& s : strips)
    {
        Toggle_frames t ("t");
        // The label starts out as the component's name; left in place, it could add pixels that no
        // frame contains.
        t.setButtonText ("");
        t.loadStrip (s.data, s.size);
        t.setBounds (0, 0, s.w, s.h);
        const auto strip = decode (s.data, s.size);

        // The second false proves that the picture goes back to frame 0 after having been on.
        for (bool on : { false, true, false })
        {
            t.setToggleState (on, juce::dontSendNotification);
            EXPECT_EQ (differingPixels (render (t), frameOf (strip, on ? 1 : 0, s.h)), 0) << s.w << "x" << s.h << " on=" << on;
        }
    }
}

TEST_F (ToggleTest, OddStripHeightDropsTheLastRow)
{
    Toggle_frames t ("odd");
    t.setButtonText ("");
    t.loadStrip (oddStrip().getData(), (int) oddStrip().getSize());
    // Two frames share 41 rows: 41 / 2 = 20, which leaves strip row 40 in neither frame.
    EXPECT_EQ (t.getFrameHeight(), 20);
    EXPECT_EQ (t.getFrameWidth(), 10);

    // Taller bounds show that the picture is copied at its natural size, and
    // that the blue row never appears.
    t.setBounds (0, 0, 10, 30);
    t.setToggleState (true, juce::dontSendNotification);
    const auto on = render (t);
    EXPECT_EQ (argbAt (on, 5, 0), juce::Colours::lime.getARGB());
    EXPECT_EQ (argbAt (on, 5, 19), juce::Colours::lime.getARGB());
    // Button row 19 shows strip row 39, the last green one. One row more would be strip row 40,
    // the blue one, so it has to stay transparent.
    EXPECT_EQ (on.getPixelAt (5, 20).getAlpha(), 0);

    t.setToggleState (false, juce::dontSendNotification);
    const auto off = render (t);
    EXPECT_EQ (argbAt (off, 5, 19), juce::Colours::red.getARGB());
    // In the off state the row below the picture would be strip row 20, so this catches frame 1
    // showing under frame 0.
    EXPECT_EQ (off.getPixelAt (5, 20).getAlpha(), 0);
}

TEST_F (ToggleTest, DisabledToggleDrawsAtFullOpacityAndIgnoresClicks)
{
    Toggle_frames t ("led");
    t.setButtonText ("");
    t.loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize);
    t.setBounds (0, 0, 39, 41);
    t.setEnabled (false);
    const auto strip = decode (BinaryData::led_on_png, BinaryData::led_on_pngSize);

    ClickCounter counter;
    t.addListener (&counter);
    click (t);
    EXPECT_FALSE (t.getToggleState());
    EXPECT_EQ (counter.clicks, 0);
    // Zero difference from the decoded frame also rules out any dimming for the disabled state.
    EXPECT_EQ (differingPixels (render (t), frameOf (strip, 0, 41)), 0);

    // Code (or an attachment) can still switch it.
    t.setToggleState (true, juce::sendNotificationSync);
    // A synchronous notification reaches the listener before setToggleState returns, so the count
    // can be read at once.
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_EQ (differingPixels (render (t), frameOf (strip, 1, 41)), 0);
    // The counter is declared after the button and so destroyed first; it must be unregistered
    // while both exist.
    t.removeListener (&counter);
}

TEST_F (ToggleTest, TextGoesRightOfThePictureAndEmptyTextDrawsNothingMore)
{
    // With the default strip 31 pixels wide, the picture fills columns 0..30, the gap is 31..40
    // and text may start at 41.
    Toggle_frames t ("Stereo");
    t.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    t.setBounds (0, 0, 120, 20);
    const auto withText = render (t);

    // Counts pixels with any coverage from column x0 to the right edge, so faint anti-aliased
    // edges count too.
    auto opaqueRightOf = [] (const juce::Image& im, int x0) {
        int n = 0;
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = x0; x < im.getWidth(); ++x)
                n += im.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    // Nothing between the picture and the gap of 10 pixels; text after it.
    EXPECT_EQ (opaqueRightOf (withText.getClippedImage ({ 0, 0, 41, 20 }), 31), 0);
    EXPECT_GT (opaqueRightOf (withText, 41), 0);

    t.setButtonText ("");
    EXPECT_EQ (opaqueRightOf (render (t), 31), 0);
}

TEST_F (ToggleTest, PushSwitchShowsPressedOnlyWhileHeldAndClicksOnceOnRelease)
{
    ToggleClick_frames sw ("chorus_on");
    sw.setButtonText ("");
    sw.loadStrip (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);
    sw.setBounds (0, 0, 51, 50);
    // JUCE components start hidden, and a Button takes the down state only while visible and
    // enabled.
    sw.setVisible (true);
    const auto strip = decode (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);
    ClickCounter counter;
    sw.addListener (&counter);

    const auto centre = centreOf (sw);
    press (sw, centre);
    EXPECT_TRUE (sw.isPressed());
    EXPECT_TRUE (sw.getToggleState());
    // Holding turns the toggle state on without telling listeners.
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_EQ (differingPixels (render (sw), frameOf (strip, 1, 50)), 0);

    release (sw, centre);
    EXPECT_FALSE (sw.isPressed());
    EXPECT_FALSE (sw.getToggleState());
    // Exactly one click for the whole gesture: neither switching on at the press nor switching off
    // at the release adds another.
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_EQ (differingPixels (render (sw), frameOf (strip, 0, 50)), 0);
    sw.removeListener (&counter);
}

TEST_F (ToggleTest, PushSwitchReleasedAwaySendsNothing)
{
    ToggleClick_frames sw ("chorus_on");
    sw.setButtonText ("");
    sw.loadStrip (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);
    sw.setBounds (0, 0, 51, 50);
    sw.setVisible (true);
    ClickCounter counter;
    sw.addListener (&counter);
    const auto strip = decode (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);

    // Headless, a drag always counts as leaving the button (no real pointer is
    // over it); the pressed picture stays while the mouse is held.
    const juce::Point<float> away { 200.0f, 200.0f };
    press (sw, centreOf (sw));
    drag (sw, away);
    EXPECT_TRUE (sw.getToggleState());
    EXPECT_EQ (differingPixels (render (sw), frameOf (strip, 1, 50)), 0);
    release (sw, away);

    // Releasing outside still has to reset both flags, or the switch would stay drawn as pressed.
    EXPECT_FALSE (sw.isPressed());
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_EQ (counter.clicks, 0);
    sw.removeListener (&counter);
}

// Damaged bytes never reach the decoder: the toggle gets an empty strip, draws
// nothing and keeps working.
TEST_F (ToggleTest, DamagedStripIsEmptyButTheButtonWorks)
{
    const auto& good = oddStrip();
    const auto* bytes = static_cast<const char*> (good.getData());
    // Cuts off the 12-byte IEND chunk and the 8 bytes before it. Static storage keeps the buffers
    // in place after the test ends.
    static std::vector<char> truncated (bytes, bytes + good.getSize() - 20);
    static std::vector<char> flipped (bytes, bytes + good.getSize());
    // The signature and IHDR take up bytes 0..32, and the next chunk's length and type bytes
    // 33..40. This flips one bit in the last letter of that type, so the chunk's CRC no longer
    // matches while the size and header stay intact.
    flipped[40] ^= 0x10;
    static const char notPng[] = "GIF89a not a picture at all";

    // The last two cases separate pointer from size: null with a non-zero size, and good bytes
    // with size 0.
    const struct
    {
        const char* name;
        const void* data;
        int size;
    } cases[] = {
        { "truncated", truncated.data(), (int) truncated.size() },
        { "corrupted", flipped.data(), (int) flipped.size() },
        { "not a PNG", notPng, (int) sizeof (notPng) },
        { "null", nullptr, 100 },
        { "empty", bytes, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Toggle_frames t ("t");
        t.setButtonText ("");
        t.loadStrip (c.data, c.size);
        // The strip pointer is dereferenced even for refused data, so it must never be null;
        // emptiness shows only through isValid().
        EXPECT_FALSE (t.getStrip()->isValid());
        EXPECT_EQ (t.getFrameWidth(), 0);
        EXPECT_EQ (t.getFrameHeight(), 0);
        t.setBounds (0, 0, 20, 20);
        t.setVisible (true);
        click (t);
        EXPECT_TRUE (t.getToggleState());
        const auto drawn = render (t);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ (drawn.getPixelAt (x, y).getAlpha(), 0);
    }
}

TEST (PngCheck, AcceptsTheEmbeddedImagesOnly)
{
    const struct
    {
        const char* data;
        int size;
    } embedded[] = {
        { BinaryData::background_png, BinaryData::background_pngSize },
        { BinaryData::knob_depth_png, BinaryData::knob_depth_pngSize },
        { BinaryData::knob_speed_png, BinaryData::knob_speed_pngSize },
        { BinaryData::knob_mix_png, BinaryData::knob_mix_pngSize },
        { BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize },
        { BinaryData::switch_on_png, BinaryData::switch_on_pngSize },
        { BinaryData::led_on_png, BinaryData::led_on_pngSize },
    };
    for (const auto& e : embedded)
    {
        EXPECT_TRUE (tidewell::isWellFormedPng (e.data, (size_t) e.size));
        // Every possible cut of the small ones, and a spread of cuts of the large.
        const auto step = std::max (1, e.size / 997);
        // Below 1994 bytes the step is 1 and every shorter length is tried; 5000 bytes give 5000 /
        // 997 = 5, so 0, 5, 10 and so on. The full size is left out, as it was accepted above.
        for (int cut = 0; cut < e.size; cut += step)
            ASSERT_FALSE (tidewell::isWellFormedPng (e.data, (size_t) cut)) << cut;
    }
}
