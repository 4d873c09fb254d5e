#include "EditorTestSupport.h"

#include "core/ParameterIds.h"
#include "editor/KnobFrames.h"

#include <cmath>
#include <iostream>

using namespace editortest;
namespace ids = tidewell::ParameterIds;

namespace
{
using HiDpiTest = EditorFixture;

struct Pair
{
    const char* name;
    const char *data, *sharpData;
    int size, sharpSize;
};

const Pair pairs[] = {
    { "background", BinaryData::background_png, BinaryData::background_2x_png, BinaryData::background_pngSize, BinaryData::background_2x_pngSize },
    { "knob_depth", BinaryData::knob_depth_png, BinaryData::knob_depth_2x_png, BinaryData::knob_depth_pngSize, BinaryData::knob_depth_2x_pngSize },
    { "knob_speed", BinaryData::knob_speed_png, BinaryData::knob_speed_2x_png, BinaryData::knob_speed_pngSize, BinaryData::knob_speed_2x_pngSize },
    { "knob_mix", BinaryData::knob_mix_png, BinaryData::knob_mix_2x_png, BinaryData::knob_mix_pngSize, BinaryData::knob_mix_2x_pngSize },
    { "switch_stereo", BinaryData::switch_stereo_png, BinaryData::switch_stereo_2x_png, BinaryData::switch_stereo_pngSize, BinaryData::switch_stereo_2x_pngSize },
    { "switch_on", BinaryData::switch_on_png, BinaryData::switch_on_2x_png, BinaryData::switch_on_pngSize, BinaryData::switch_on_2x_pngSize },
    { "led_on", BinaryData::led_on_png, BinaryData::led_on_2x_png, BinaryData::led_on_pngSize, BinaryData::led_on_2x_pngSize },
};

// Mean per-channel difference (0..255) between the 1x picture and the 2x one,
// both averaged over blocks of 2 x 2 of the 1x pixels (premultiplied, so
// transparency counts). The averaging evens out the pixel grain, which is
// drawn per device pixel and so differs between the sizes.
double meanBlockDifference (const juce::Image& small, const juce::Image& sharp)
{
    auto blockMean = [] (const juce::Image& im, int x0, int y0, int n, double* c) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const auto p = im.getPixelAt (x0 + i, y0 + j);
                const auto alpha = p.getFloatAlpha();
                c[0] += p.getRed() * alpha;
                c[1] += p.getGreen() * alpha;
                c[2] += p.getBlue() * alpha;
                c[3] += p.getAlpha();
            }
        for (int k = 0; k < 4; ++k)
            c[k] /= n * n;
    };
    double sum = 0.0;
    int blocks = 0;
    for (int y = 0; y + 1 < small.getHeight(); y += 2)
        for (int x = 0; x + 1 < small.getWidth(); x += 2)
        {
            double a[4] = {}, b[4] = {};
            blockMean (small, x, y, 2, a);
            blockMean (sharp, 2 * x, 2 * y, 4, b);
            for (int k = 0; k < 4; ++k)
                sum += std::abs (a[k] - b[k]);
            ++blocks;
        }
    return sum / (4.0 * blocks);
}

juce::Image at2x (juce::Component& c, bool withChildren)
{
    return c.createComponentSnapshot (c.getLocalBounds(), withChildren, 2.0f);
}

juce::Image region (const juce::Image& im, juce::Rectangle<int> r) { return im.getClippedImage (r).createCopy(); }
} // namespace

// Each 2x image is its 1x twin drawn finer: the same picture, frame for frame,
// not a neighbouring frame or another image.
TEST (HiDpiArtwork, TwiceSizeImagesShowTheSamePictures)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& p : pairs)
    {
        SCOPED_TRACE (p.name);
        const auto small = decode (p.data, p.size), sharp = decode (p.sharpData, p.sharpSize);
        ASSERT_EQ (sharp.getWidth(), 2 * small.getWidth());
        ASSERT_EQ (sharp.getHeight(), 2 * small.getHeight());
        EXPECT_LT (meanBlockDifference (small, sharp), 1.6);
    }
    // The measure tells frames apart: the next frame differs in the pointer
    // and in the knurled rim, which turns with it.
    const auto small = decode (BinaryData::knob_mix_png, BinaryData::knob_mix_pngSize);
    const auto sharp = decode (BinaryData::knob_mix_2x_png, BinaryData::knob_mix_2x_pngSize);
    EXPECT_LT (meanBlockDifference (frameOf (small, 32, 73), frameOf (sharp, 32, 146)), 1.6);
    EXPECT_GT (meanBlockDifference (frameOf (small, 32, 73), frameOf (sharp, 33, 146)), 2.0);
}

// At scale 2 every knob draws the 2x frame for its value, one device pixel
// per strip pixel: all 65 frames of all three strips.
TEST (HiDpiKnob, DrawsEveryFrameFromTheTwiceSizeStrip)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        int index;
        const char* data;
        int size;
        int width;
    } strips[] = {
        { 0, BinaryData::knob_depth_2x_png, BinaryData::knob_depth_2x_pngSize, 76 },
        { 1, BinaryData::knob_speed_2x_png, BinaryData::knob_speed_2x_pngSize, 73 },
        { 2, BinaryData::knob_mix_2x_png, BinaryData::knob_mix_2x_pngSize, 73 },
    };
    for (const auto& s : strips)
    {
        SCOPED_TRACE (s.index);
        const auto sharp = decode (s.data, s.size);
        tidewell::Knob_frames knob ("knob");
        knob.selectStrip (s.index);
        knob.setBounds (0, 0, s.width, 73);
        knob.setRange (0.0, 64.0, 1.0);
        for (int frame = 0; frame < 65; ++frame)
        {
            knob.setValue (frame, juce::dontSendNotification);
            const auto drawn = at2x (knob, false);
            ASSERT_EQ (drawn.getWidth(), 2 * s.width);
            EXPECT_EQ (differingPixels (drawn, frameOf (sharp, frame, 146)), 0) << "frame " << frame;
            if (frame > 0)
            {
                EXPECT_GT (differingPixels (drawn, frameOf (sharp, frame - 1, 146)), 0) << "frame " << frame;
            }
        }
    }
    juce::ImageCache::releaseUnusedImages();
}

// The whole window at scale 2: the 2x background outside the controls and
// each control's 2x frame, for the defaults and after every control changed.
TEST_F (HiDpiTest, EditorAtScaleTwoDrawsOnlyFromTheTwiceSizeImages)
{
    const auto background = decode (BinaryData::background_2x_png, BinaryData::background_2x_pngSize);
    const auto depth = decode (BinaryData::knob_depth_2x_png, BinaryData::knob_depth_2x_pngSize);
    const auto speed = decode (BinaryData::knob_speed_2x_png, BinaryData::knob_speed_2x_pngSize);
    const auto mix = decode (BinaryData::knob_mix_2x_png, BinaryData::knob_mix_2x_pngSize);
    const auto led = decode (BinaryData::led_on_2x_png, BinaryData::led_on_2x_pngSize);
    const auto push = decode (BinaryData::switch_on_2x_png, BinaryData::switch_on_2x_pngSize);
    const auto stereo = decode (BinaryData::switch_stereo_2x_png, BinaryData::switch_stereo_2x_pngSize);

    auto check = [&] (int depthFrame, int speedFrame, int mixFrame, bool on, bool isStereo) {
        const auto drawn = at2x (*editor, true);
        ASSERT_EQ (drawn.getWidth(), 740);
        ASSERT_EQ (drawn.getHeight(), 952);
        EXPECT_EQ (differingPixels (region (drawn, { 182, 142, 152, 146 }), frameOf (depth, depthFrame, 146)), 0);
        EXPECT_EQ (differingPixels (region (drawn, { 298, 336, 146, 146 }), frameOf (speed, speedFrame, 146)), 0);
        EXPECT_EQ (differingPixels (region (drawn, { 412, 142, 146, 146 }), frameOf (mix, mixFrame, 146)), 0);
        EXPECT_EQ (differingPixels (region (drawn, { 334, 592, 78, 82 }), frameOf (led, on ? 1 : 0, 82)), 0);
        EXPECT_EQ (differingPixels (region (drawn, { 320, 698, 102, 100 }), frameOf (push, 0, 100)), 0);

        // The rings over the background, as the window composites them.
        juce::Image rings = region (background, { 64, 28, 62, 40 });
        {
            juce::Graphics g (rings);
            g.drawImage (stereo, 0, 0, 62, 40, 0, isStereo ? 40 : 0, 62, 40);
        }
        EXPECT_EQ (differingPixels (region (drawn, { 64, 28, 62, 40 }), rings), 0);

        int mismatches = 0;
        juce::RectangleList<int> controls;
        for (auto* c : editor->getChildren())
            controls.add (c->getBounds() * 2);
        for (int y = 0; y < 952; ++y)
            for (int x = 0; x < 740; ++x)
                if (! controls.containsPoint ({ x, y }) && drawn.getPixelAt (x, y) != background.getPixelAt (x, y))
                    ++mismatches;
        EXPECT_EQ (mismatches, 0);
    };

    check (0, 0, 64, true, true);

    setFromHost (ids::chorusDepth, 5.0f);
    setFromHost (ids::chorusSpeed, 2.5f);
    setFromHost (ids::chorusMix, 9.9f);
    click (editor->getOnSwitch());
    click (editor->getStereoSwitch());
    check (32, 16, 63, false, false);
}

// A 2x strip that does not decode (or does not fit) leaves the 1x one in use,
// scaled up as before: a control never goes blank on a HiDPI screen.
TEST (HiDpiToggle, ADamagedTwiceSizeStripFallsBackToTheOneTimesStrip)
{
    juce::ScopedJuceInitialiser_GUI gui;
    tidewell::Toggle_frames plain ("led"), damaged ("led"), wrongSize ("led");
    plain.loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize);
    damaged.loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize,
                       BinaryData::led_on_2x_png, BinaryData::led_on_2x_pngSize / 2);
    wrongSize.loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize,
                         BinaryData::switch_on_2x_png, BinaryData::switch_on_2x_pngSize);
    for (auto* t : { &plain, &damaged, &wrongSize })
    {
        t->setButtonText ("");
        t->setBounds (0, 0, 39, 41);
        t->setToggleState (true, juce::dontSendNotification);
    }
    const auto expected = at2x (plain, false);
    EXPECT_EQ (differingPixels (at2x (damaged, false), expected), 0);
    EXPECT_EQ (differingPixels (at2x (wrongSize, false), expected), 0);

    // And the real 2x strip is what a sharp toggle draws instead.
    tidewell::Toggle_frames sharp ("led");
    sharp.loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize, BinaryData::led_on_2x_png, BinaryData::led_on_2x_pngSize);
    sharp.setButtonText ("");
    sharp.setBounds (0, 0, 39, 41);
    sharp.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (differingPixels (at2x (sharp, false), expected), 1000);
    EXPECT_EQ (differingPixels (at2x (sharp, false), frameOf (decode (BinaryData::led_on_2x_png, BinaryData::led_on_2x_pngSize), 1, 82)), 0);
    juce::ImageCache::releaseUnusedImages();
}

// The readout and the focus ring are drawn, not copied: at scale 2 they are
// finer than the 1x window scaled up. With TIDEWELL_EDITOR_2X_PNG naming a
// file the scale-2 render is also saved there (the 2x picture in docs/).
TEST_F (HiDpiTest, ReadoutAndFocusRingAreDrawnAtDeviceResolution)
{
    setFromHost (ids::chorusDepth, 4.3f);
    setFromHost (ids::chorusSpeed, 2.5f);
    setFromHost (ids::chorusMix, 6.0f);
    auto& speed = editor->getSpeedKnob();
    editor->getReadoutTracker().mouseEnter (mouseEvent (speed, centreOf (speed), false));
    editor->getFocusRing().setTarget (&editor->getDepthKnob());

    const auto small = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto sharp = at2x (*editor, true);
    const auto doubled = small.rescaled (740, 952, juce::Graphics::lowResamplingQuality);
    const auto background = decode (BinaryData::background_2x_png, BinaryData::background_2x_pngSize);

    for (auto* overlay : { (juce::Component*) &editor->getReadout(), (juce::Component*) &editor->getFocusRing() })
    {
        ASSERT_TRUE (overlay->isVisible());
        const auto area = overlay->getBounds() * 2;
        EXPECT_GT (differingPixels (region (sharp, area), region (background, area)), area.getWidth() * 4);
        EXPECT_GT (differingPixels (region (sharp, area), region (doubled, area)), area.getWidth());
    }

    const auto target = juce::SystemStats::getEnvironmentVariable ("TIDEWELL_EDITOR_2X_PNG", {});
    if (target.isNotEmpty())
    {
        const juce::File file (target);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sharp, out));
    }
}

//==============================================================================
namespace
{
juce::Image checkerboard (int size)
{
    juce::Image im (juce::Image::ARGB, size, size, true);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            im.setPixelAt (x, y, ((x + y) % 2 == 0) ? juce::Colours::white : juce::Colours::black);
    return im;
}

// Lowest and highest red level of an image.
juce::Range<int> levels (const juce::Image& im)
{
    int lo = 255, hi = 0;
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
        {
            lo = juce::jmin (lo, (int) im.getPixelAt (x, y).getRed());
            hi = juce::jmax (hi, (int) im.getPixelAt (x, y).getRed());
        }
    return { lo, hi };
}

double meanRed (const juce::Image& im)
{
    double sum = 0.0;
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
            sum += im.getPixelAt (x, y).getRed();
    return sum / (im.getWidth() * im.getHeight());
}
} // namespace

// Shrinking by area averaging keeps what fine detail averages to and does not
// alias: a one-pixel checkerboard shrunk to three quarters (2x art at scale
// 1.5) is an even grey, where point sampling turns it into a coarser pattern
// of near black and near white.
TEST (HiDpiResampling, AreaAveragingShrinksWithoutAliasing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto board = checkerboard (120);
    for (const auto size : { 90, 75, 61 })
    {
        SCOPED_TRACE (size);
        const auto shrunk = tidewell::areaResampled (board, board.getBounds(), size, size);
        ASSERT_EQ (shrunk.getWidth(), size);
        const auto range = levels (shrunk);
        EXPECT_GE (range.getStart(), 80);
        EXPECT_LE (range.getEnd(), 176);
        EXPECT_NEAR (meanRed (shrunk), 127.5, 3.0);
    }
    const auto pointSampled = board.rescaled (90, 90, juce::Graphics::lowResamplingQuality);
    EXPECT_GT (levels (pointSampled).getLength(), 200) << "the measure sees aliasing";

    // A region: only its own pixels count, and a solid area keeps its colour.
    juce::Image halves (juce::Image::ARGB, 40, 20, true);
    halves.clear ({ 0, 0, 20, 20 }, juce::Colours::red);
    halves.clear ({ 20, 0, 20, 20 }, juce::Colours::blue);
    const auto left = tidewell::areaResampled (halves, { 0, 0, 20, 20 }, 15, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ (left.getPixelAt (x, y), juce::Colours::red) << x << "," << y;
}

namespace
{
// Paints a component as a window's peer does at a display scale: one context
// scaled by it, the whole window painted through it, the component inside
// the window at `at` (the Standalone app's window puts the editor at (1, 57)).
juce::Image paintInWindow (juce::Component& c, float scale, juce::Point<int> at)
{
    juce::Component window;
    window.setBounds (0, 0, c.getWidth() + at.x + 2, c.getHeight() + at.y + 2);
    window.addAndMakeVisible (c);
    c.setTopLeftPosition (at);
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) window.getWidth() * scale),
                       (int) std::ceil ((float) window.getHeight() * scale), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        window.paintEntireComponent (g, true);
    }
    window.removeChildComponent (&c);
    c.setTopLeftPosition (0, 0);
    return image;
}

double greyAt (const juce::Image& im, int x, int y)
{
    const auto p = im.getPixelAt (x, y);
    return (0.2126 * p.getRed() + 0.7152 * p.getGreen() + 0.0722 * p.getBlue()) / 255.0;
}

// The mean difference of horizontal neighbours x 1000, in grey levels 0..1.
double sharpness (const juce::Image& im, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x + 1 < area.getRight(); ++x)
            sum += std::abs (greyAt (im, x + 1, y) - greyAt (im, x, y));
    return 1000.0 * sum / ((area.getWidth() - 1) * area.getHeight());
}

// Root mean square difference of the colour channels, 0..1, of the area of
// one image at `a` and of the other at `b`.
double rmse (const juce::Image& one, juce::Point<int> a, const juce::Image& other, juce::Point<int> b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = one.getPixelAt (a.x + x, a.y + y), q = other.getPixelAt (b.x + x, b.y + y);
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                sum += (d / 255.0) * (d / 255.0);
        }
    return std::sqrt (sum / (3.0 * area.getWidth() * area.getHeight()));
}
} // namespace

// Between scale 1 and 2 the window is the whole editor's 2x picture (its
// render at scale 2, every control's 2x frame over the 2x background)
// area-averaged onto the device pixels, with the editor's corner on the
// nearest whole device pixel: at 1.25, 1.5 and 1.75, with the editor at
// the window's corner and at the Standalone app's fractional place, every
// pixel but a one-pixel seam around each control is that picture's; and
// over the logo it is as sharp as that picture and differs from it by
// little, far less than the same picture half a pixel off (what JUCE's
// resampling at the fractional place draws) and than the 1x art enlarged.
TEST_F (HiDpiTest, BetweenOneAndTwoTheWindowIsTheTwiceSizeArtOnWholeDevicePixels)
{
    setFromHost (ids::chorusDepth, 4.3f);
    setFromHost (ids::chorusSpeed, 7.1f);
    const auto twice = at2x (*editor, true);
    const auto small = decode (BinaryData::background_png, BinaryData::background_pngSize);
    const juce::Rectangle<int> logo { 126, 404, 120, 32 };

    for (const auto scale : { 1.25f, 1.5f, 1.75f })
        for (const auto at : { juce::Point<int> (0, 0), juce::Point<int> (1, 57) })
        {
            SCOPED_TRACE (juce::String (scale) + " at " + at.toString());
            const auto drawn = paintInWindow (*editor, scale, at);
            const juce::Point<int> corner { (int) std::floor (scale * (float) at.x + 0.5f),
                                            (int) std::floor (scale * (float) at.y + 0.5f) };
            const auto expected = tidewell::areaResampledOnGrid (twice, twice.getBounds(), scale / 2.0, {});
            const auto w = (int) std::floor (370.0f * scale), h = (int) std::floor (476.0f * scale);

            juce::RectangleList<int> seams;
            for (auto* c : editor->getChildren())
                if (c->isVisible())
                {
                    const auto area = c->getBounds().toFloat() * scale;
                    seams.add (area.getSmallestIntegerContainer().expanded (1));
                    const auto inner = juce::Rectangle<int>::leftTopRightBottom (
                        (int) std::ceil (area.getX()), (int) std::ceil (area.getY()), (int) std::floor (area.getRight()),
                        (int) std::floor (area.getBottom()));
                    seams.subtract (inner.reduced (1));
                }
            int compared = 0, off = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (! seams.containsPoint ({ x, y }))
                    {
                        ++compared;
                        const auto p = drawn.getPixelAt (corner.x + x, corner.y + y), q = expected.getPixelAt (x, y);
                        off += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                                           + std::abs (p.getBlue() - q.getBlue())
                                       > 6
                                   ? 1
                                   : 0;
                    }
            EXPECT_LT (off, compared / 1000) << off << " of " << compared;

            // Over the logo: the sharpness and the RMSE to the picture.
            const auto device = (logo.toFloat() * scale).getSmallestIntegerContainer();
            const auto shot = drawn.getClippedImage (device + corner).createCopy();
            const auto art = expected.getClippedImage (device).createCopy();
            juce::Image halfOff (juce::Image::ARGB, art.getWidth(), art.getHeight(), true);
            for (int y = 0; y < art.getHeight(); ++y)
                for (int x = 0; x < art.getWidth(); ++x)
                    halfOff.setPixelAt (x, y, expected.getPixelAt (device.getX() + x, device.getY() + y).interpolatedWith (expected.getPixelAt (device.getX() + x - 1, device.getY() + y), 0.5f));
            const auto enlarged = small.rescaled (juce::roundToInt (370 * scale), juce::roundToInt (476 * scale),
                                                  juce::Graphics::highResamplingQuality)
                                      .getClippedImage (device)
                                      .createCopy();
            const auto all = shot.getBounds();
            const auto sharpShot = sharpness (shot, all), sharpArt = sharpness (art, all);
            const auto errorShot = rmse (shot, {}, art, {}, all), errorHalfOff = rmse (halfOff, {}, art, {}, all);
            const auto errorEnlarged = rmse (enlarged, {}, art, {}, all);
            std::cout << "scale " << scale << " at " << at.toString() << ": logo sharpness " << sharpShot
                      << " (the 2x art area-averaged " << sharpArt << ", half a pixel off " << sharpness (halfOff, all)
                      << "), RMSE " << errorShot << " (half a pixel off " << errorHalfOff << ", 1x enlarged "
                      << errorEnlarged << ")\n";
            EXPECT_GE (sharpShot, 0.98 * sharpArt);
            EXPECT_LT (errorShot, 0.01);
            EXPECT_GT (errorHalfOff, 3.0 * errorShot + 0.01) << "the measure cannot tell half a pixel";
            EXPECT_GT (errorEnlarged, 3.0 * errorShot + 0.01) << "the measure cannot tell the 1x art enlarged";
        }
}

// Where a context's origin lies between device pixels, read back from its
// clip: for the scales desktops set and origins that put it on and between
// pixels, to within 1/256 pixel; a whole-pixel origin reads as 0.
TEST (HiDpiGrid, TheDeviceOriginsFractionIsReadFromTheClip)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto scale : { 1.25f, 1.5f, 1.75f, 2.0f })
        for (const auto origin : { 0, 1, 3, 57, 91, 206 })
        {
            SCOPED_TRACE (juce::String (scale) + " at " + juce::String (origin));
            juce::Image canvas (juce::Image::ARGB, 600, 600, true);
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin ({ origin, 2 * origin });
            const auto found = tidewell::deviceOriginFraction (g);
            auto expected = [] (double v) { return v - std::floor (v); };
            auto near = [] (double a, double b) { return std::abs (a - b) < 1.0 / 256.0 || std::abs (std::abs (a - b) - 1.0) < 1.0 / 256.0; };
            EXPECT_TRUE (near (found.x, expected ((double) scale * origin))) << found.x;
            EXPECT_TRUE (near (found.y, expected ((double) scale * 2 * origin))) << found.y;
        }
}
