/*
 * Tests one knob by itself, without an editor or a parameter: which of a strip's 65 frames it
 * picks, how it draws that frame, and how it changes strips. The frame is the value's linear share
 * of the range times 64, truncated. Tests set the range, then the value, then compare the rendered
 * knob with a frame cut from a separately decoded strip. Strip sharing is checked by pixel data
 * address, since equal pictures alone would not prove it.
 */
#include "EditorTestSupport.h"

#include "editor/KnobFrames.h"

using namespace editortest;
using tidewell::Knob_frames;

namespace
{
// The JUCE initialiser is declared first so that it is constructed before the image and the knob
// and destroyed after them.
struct KnobTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image depthStrip = decode (BinaryData::knob_depth_png, BinaryData::knob_depth_pngSize);
    Knob_frames knob { "depth" };

    // Exactly one frame of the depth strip, so the knob draws without scaling and can be compared
    // pixel by pixel.
    KnobTest() { knob.setBounds (0, 0, 76, 73); }
    ~KnobTest() override { juce::ImageCache::releaseUnusedImages(); }
};

struct FrameCase
{
    double lo, hi, value;
    int frame;
};

// Worked through for 9.9 in 0..10: 0.99 * 64 = 63.36, truncated to 63. For 0 in -5..5 the share is
// (0 + 5) / 10 = 0.5, which gives frame 32.
const FrameCase frameCases[] = {
    { 0.0, 10.0, 0.0, 0 },   // minimum
    { 0.0, 10.0, 10.0, 64 }, // maximum: the only value showing the last frame
    { 0.0, 10.0, 9.9, 63 },  // the largest parameter step below the maximum
    { 0.0, 10.0, 5.0, 32 },  // straight up
    { 0.0, 1.0, 0.5, 32 },
    { 0.0, 1.0, 0.99, 63 },        // 63.36
    { 0.0, 1.0, 0.996, 63 },       // 63.744 would round to 64
    { 0.0, 1.0, 63.0 / 64.0, 63 }, // exactly on a frame boundary
    { 0.0, 1.0, 0.0234375, 1 },    // 1.5 frames: truncated to 1
    { -5.0, 5.0, 0.0, 32 },        // an offset range
};
} // namespace

// Checked on the drawn pixels: the knob must show exactly the strip's frame,
// and not a neighbour (neighbouring frames differ in the pointer).
TEST_F (KnobTest, DrawsTheFrameForTheValue)
{
    ASSERT_TRUE (depthStrip.isValid());
    for (const auto& c : frameCases)
    {
        SCOPED_TRACE (juce::String (c.value) + " in " + juce::String (c.lo) + ".." + juce::String (c.hi));
        // The range comes before the value because a slider clamps values to its current range: 10
        // would become 1 if 0..1 were still set. An interval of 0 turns off snapping, so values
        // such as 0.996 arrive unchanged.
        knob.setRange (c.lo, c.hi, 0.0);
        knob.setValue (c.value, juce::dontSendNotification);

        const auto drawn = render (knob);
        EXPECT_EQ (knob.currentFrameIndex(), c.frame);
        EXPECT_EQ (differingPixels (drawn, frameOf (depthStrip, c.frame, 73)), 0);
        // Frame 0 has no frame before it and frame 64 none after it, so each end skips one
        // neighbour.
        if (c.frame > 0)
        {
            EXPECT_GT (differingPixels (drawn, frameOf (depthStrip, c.frame - 1, 73)), 0);
        }
        if (c.frame < 64)
        {
            EXPECT_GT (differingPixels (drawn, frameOf (depthStrip, c.frame + 1, 73)), 0);
        }
    }
}

TEST_F (KnobTest, SkewDoesNotBendTheFrameMapping)
{
    knob.setRange (0.0, 10.0, 0.0);
    // With the skew applied, 2.5 would sit at 0.25 to the power 0.3, about 0.66 of the travel, and
    // show frame 42. The linear share of 0.25 gives frame 16.
    knob.setSkewFactor (0.3);
    knob.setValue (2.5, juce::dontSendNotification);
    EXPECT_EQ (knob.currentFrameIndex(), 16);
    EXPECT_EQ (differingPixels (render (knob), frameOf (depthStrip, 16, 73)), 0);
}

TEST_F (KnobTest, OtherBoundsScaleTheFrame)
{
    knob.setRange (0.0, 1.0, 0.0);
    knob.setValue (1.0, juce::dontSendNotification);
    // About half the frame size in each direction, with the value at its maximum so that the last
    // frame is the one scaled.
    knob.setBounds (0, 0, 38, 37);
    const auto drawn = render (knob);
    const auto expected = frameOf (depthStrip, 64, 73).rescaled (38, 37, juce::Graphics::mediumResamplingQuality);
    ASSERT_EQ (drawn.getWidth(), 38);
    // Scaled, so not bit-exact: compare the mean brightness instead.
    auto mean = [] (const juce::Image& im) {
        double s = 0;
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                s += im.getPixelAt (x, y).getBrightness();
        return s / (im.getWidth() * im.getHeight());
    };
    // Brightness runs from 0 to 1, so the two averages may differ by 3 percent of the full scale.
    EXPECT_NEAR (mean (drawn), mean (expected), 0.03);
}

TEST_F (KnobTest, SelectStripLoadsEachStripAndItsGeometry)
{
    struct
    {
        int index;
        const char* data;
        int size;
        int width;
    } strips[] = {
        { 0, BinaryData::knob_depth_png, BinaryData::knob_depth_pngSize, 76 },
        { 1, BinaryData::knob_speed_png, BinaryData::knob_speed_pngSize, 73 },
        { 2, BinaryData::knob_mix_png, BinaryData::knob_mix_pngSize, 73 },
    };
    for (const auto& s : strips)
    {
        // The same knob is used throughout, so each selection must replace the image and frame
        // size left by the one before.
        knob.selectStrip (s.index);
        EXPECT_EQ (knob.getFrameCount(), 65);
        EXPECT_EQ (knob.getFrameWidth(), s.width);
        EXPECT_EQ (knob.getFrameHeight(), 73);
        ASSERT_NE (knob.getStrip(), nullptr);
        // 65 frames of 73 rows each.
        EXPECT_EQ (knob.getStrip()->getHeight(), 4745);
        // The strip in use is the cache's decoded copy of these bytes.
        EXPECT_EQ (knob.getStrip()->getPixelData(), juce::ImageCache::getFromMemory (s.data, s.size).getPixelData());
    }
}

TEST_F (KnobTest, BadIndexKeepsTheCurrentStrip)
{
    // Strip 2 has frames 73 wide and the depth strip 76, so falling back to strip 0 on a bad index
    // would show in the width as well as in the pixel address.
    knob.selectStrip (2);
    const auto* mixPixels = knob.getStrip()->getPixelData();
    knob.setRange (0.0, 1.0, 0.0);
    knob.setValue (0.5, juce::dontSendNotification);
    const auto before = render (knob);

    // The first index past the end, the one just below the start, and one far outside.
    for (int bad : { 3, -1, 1000 })
    {
        knob.selectStrip (bad);
        EXPECT_EQ (knob.getStrip()->getPixelData(), mixPixels);
        EXPECT_EQ (knob.getFrameCount(), 65);
        EXPECT_EQ (knob.getFrameWidth(), 73);
        EXPECT_EQ (knob.getFrameHeight(), 73);
    }
    EXPECT_EQ (differingPixels (render (knob), before), 0);
}

TEST_F (KnobTest, SelectingTheSameStripAgainReusesTheDecodedImage)
{
    knob.selectStrip (1);
    const auto* first = knob.getStrip()->getPixelData();
    knob.selectStrip (1);
    EXPECT_EQ (knob.getStrip()->getPixelData(), first);

    // A second knob has to get the same decoded image, so the sharing reaches beyond a single
    // knob.
    Knob_frames other ("speed");
    other.selectStrip (1);
    EXPECT_EQ (other.getStrip()->getPixelData(), first);
}

TEST_F (KnobTest, NoTextBoxAfterSelectStripAndNoLayout)
{
    // Asks for a text box first, so that selectStrip() has something to remove.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    knob.selectStrip (0);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The new size makes the slider lay itself out again with ample room for a text box; having no
    // children shows that none was created.
    knob.setBounds (0, 0, 200, 200);
    EXPECT_EQ (knob.getNumChildComponents(), 0);
}
