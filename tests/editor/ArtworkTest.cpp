/*
 * Checks the embedded PNG artwork against one table of expected sizes, frame counts and opacity.
 * The first tests read the raw header bytes and then the decoded pixels of each table entry; the
 * later ones look at what the normal-size pictures show, such as seams against the background, the
 * knob pointer's angle and the difference between switch states. Frames are stacked vertically in
 * a strip, so frame f starts at row f times the frame height.
 */
#include "EditorTestSupport.h"

#include <cstdint>

using namespace editortest;

namespace
{
// Width and height are those of the whole strip, not of one frame. Opacity is stated apart from
// the colour type, because an RGBA picture can still have full alpha everywhere, as the background
// must.
struct Resource
{
    const char* name;
    const char* data;
    int size;
    int width, height, frames;
    int colourType; // PNG IHDR: 6 RGBA, 2 RGB
    bool opaque;
};

// The seam test picks entries by index (1, 2, 3, 5 and 6), so a row inserted or moved among the
// first seven must be matched there.
const Resource resources[] = {
    { "background", BinaryData::background_png, BinaryData::background_pngSize, 370, 476, 1, 6, true },
    { "knob_depth", BinaryData::knob_depth_png, BinaryData::knob_depth_pngSize, 76, 4745, 65, 6, true },
    { "knob_speed", BinaryData::knob_speed_png, BinaryData::knob_speed_pngSize, 73, 4745, 65, 6, true },
    { "knob_mix", BinaryData::knob_mix_png, BinaryData::knob_mix_pngSize, 73, 4745, 65, 6, true },
    { "switch_stereo", BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize, 31, 40, 2, 6, false },
    { "switch_on", BinaryData::switch_on_png, BinaryData::switch_on_pngSize, 51, 100, 2, 2, true },
    { "led_on", BinaryData::led_on_png, BinaryData::led_on_pngSize, 39, 82, 2, 6, true },
    // The same at twice the size, for HiDPI screens.
    { "background_2x", BinaryData::background_2x_png, BinaryData::background_2x_pngSize, 740, 952, 1, 6, true },
    { "knob_depth_2x", BinaryData::knob_depth_2x_png, BinaryData::knob_depth_2x_pngSize, 152, 9490, 65, 6, true },
    { "knob_speed_2x", BinaryData::knob_speed_2x_png, BinaryData::knob_speed_2x_pngSize, 146, 9490, 65, 6, true },
    { "knob_mix_2x", BinaryData::knob_mix_2x_png, BinaryData::knob_mix_2x_pngSize, 146, 9490, 65, 6, true },
    { "switch_stereo_2x", BinaryData::switch_stereo_2x_png, BinaryData::switch_stereo_2x_pngSize, 62, 80, 2, 6, false },
    { "switch_on_2x", BinaryData::switch_on_2x_png, BinaryData::switch_on_2x_pngSize, 102, 200, 2, 2, true },
    { "led_on_2x", BinaryData::led_on_2x_png, BinaryData::led_on_2x_pngSize, 78, 164, 2, 6, true },
};

// The cast to uint8_t matters where char is signed. The height 4745 is stored as 00 00 12 89, and
// a sign-extended 89 would overwrite the higher bytes with ones.
uint32_t bigEndian (const char* p)
{
    auto b = [p] (int i) { return (uint32_t) (uint8_t) p[i]; };
    return (b (0) << 24) | (b (1) << 16) | (b (2) << 8) | b (3);
}

struct ArtworkTest : ::testing::Test
{
    // Keeps JUCE initialised while a test of this fixture runs.
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

// The header fields straight from the embedded bytes.
TEST_F (ArtworkTest, HeadersMatchTheLayout)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        // The 8-byte signature and the complete IHDR chunk take 33 bytes, so this must stop the
        // test before the fixed offsets below are read.
        ASSERT_GT (r.size, 33);
        EXPECT_EQ (juce::String (r.data + 12, 4), "IHDR");
        EXPECT_EQ (bigEndian (r.data + 16), (uint32_t) r.width);
        EXPECT_EQ (bigEndian (r.data + 20), (uint32_t) r.height);
        EXPECT_EQ ((int) r.data[24], 8); // bit depth
        EXPECT_EQ ((int) r.data[25], r.colourType);
        EXPECT_EQ ((int) r.data[28], 0); // not interlaced
        // A remainder would make the frames drift along the strip.
        EXPECT_EQ (r.height % r.frames, 0);
    }
}

TEST_F (ArtworkTest, DecodedSizesAndOpacity)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        const auto image = decode (r.data, r.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.width);
        EXPECT_EQ (image.getHeight(), r.height);

        // A partly transparent pixel, such as a smoothed edge, counts as not opaque but not as
        // transparent.
        int transparent = 0, notOpaque = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y).getAlpha();
                transparent += a == 0 ? 1 : 0;
                notOpaque += a != 255 ? 1 : 0;
            }

        if (r.opaque)
        {
            EXPECT_EQ (notOpaque, 0);
        }
        else
        {
            // About half of the pixels fully transparent, in each of the two frames.
            const auto fraction = (double) transparent / (r.width * r.height);
            // The share is taken over the whole strip: of the 31 x 40 = 1240 pixels of
            // switch_stereo, more than 434 and fewer than 806 must be fully transparent.
            EXPECT_GT (fraction, 0.35);
            EXPECT_LT (fraction, 0.65);
        }
    }
}

// Opaque frames are drawn over the background: along their border they must
// match the background at the control's position, or a seam would show.
TEST_F (ArtworkTest, OpaqueFramesBlendIntoTheBackground)
{
    const auto background = decode (BinaryData::background_png, BinaryData::background_pngSize);
    const struct
    {
        const Resource& r;
        // Position in the normal-size background; the size repeats that of one frame, and only the
        // position is used below.
        juce::Rectangle<int> bounds;
    } placed[] = {
        { resources[1], { 91, 71, 76, 73 } },
        { resources[2], { 149, 168, 73, 73 } },
        { resources[3], { 206, 71, 73, 73 } },
        { resources[5], { 160, 349, 51, 50 } },
        { resources[6], { 167, 296, 39, 41 } },
    };
    for (const auto& p : placed)
    {
        SCOPED_TRACE (p.r.name);
        const auto strip = decode (p.r.data, p.r.size);
        const auto h = p.r.height / p.r.frames;
        for (int f = 0; f < p.r.frames; ++f)
        {
            int seam = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < p.r.width; ++x)
                {
                    // Only the outermost ring of pixels is compared, since the inside of a control
                    // is meant to differ.
                    if (x != 0 && y != 0 && x != p.r.width - 1 && y != h - 1)
                        continue;
                    const auto a = strip.getPixelAt (x, f * h + y), b = background.getPixelAt (p.bounds.getX() + x, p.bounds.getY() + y);
                    // The channel values are promoted to int before subtracting, so a difference
                    // can be negative. A pixel off by 2 in each channel sums to 6 and passes; a
                    // sum of 7 counts as a seam.
                    const auto diff = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                    seam += diff > 6 ? 1 : 0;
                }
            EXPECT_EQ (seam, 0) << "frame " << f;
        }
    }
}

// The knob strips turn clockwise: the pointer (the brightest cream pixels)
// moves from lower left through the top to lower right.
TEST_F (ArtworkTest, KnobPointerTurnsClockwiseFromLowerLeftToLowerRight)
{
    const auto strip = decode (BinaryData::knob_speed_png, BinaryData::knob_speed_pngSize);
    auto pointerAngle = [&] (int frame) {
        // Mean direction of near-white pixels between radius 18 and 23 (the
        // pointer on the skirt, where nothing else is that bright).
        double sx = 0, sy = 0;
        for (int y = 0; y < 73; ++y)
            for (int x = 0; x < 73; ++x)
            {
                // Offsets run from the middle of the 73-pixel frame, 36.5, to the middle of each
                // pixel, so opposite sides weigh the same.
                const auto dx = x + 0.5 - 36.5, dy = y + 0.5 - 36.5;
                const auto r = std::sqrt (dx * dx + dy * dy);
                const auto c = strip.getPixelAt (x, frame * 73 + y);
                if (r > 19.0 && r < 22.5 && c.getRed() > 200 && c.getGreen() > 190 && c.getBlue() > 170)
                {
                    // The sums need no division by the pixel count, because only their direction
                    // is used.
                    sx += dx;
                    sy += dy;
                }
            }
        // Rows grow downwards, hence the minus sign: a sum pointing straight up gives 0, right
        // gives 90 and lower left a negative angle. If no pixel matched, the result would be 180,
        // which fails the checks below.
        return std::atan2 (sx, -sy) * 180.0 / juce::MathConstants<double>::pi; // clockwise from up
    };
    // The 64 steps between the 65 frames cover 300 degrees, which puts frame 32 at the top.
    EXPECT_NEAR (pointerAngle (0), -150.0, 6.0);
    EXPECT_NEAR (pointerAngle (32), 0.0, 6.0);
    EXPECT_NEAR (pointerAngle (64), 150.0, 6.0);
    double previous = pointerAngle (0);
    // Eight frames are 37.5 degrees apart, and the sweep never crosses the jump at 180, so a plain
    // comparison is enough.
    for (int f = 8; f <= 64; f += 8)
    {
        const auto a = pointerAngle (f);
        EXPECT_GT (a, previous) << "frame " << f;
        previous = a;
    }
}

TEST_F (ArtworkTest, LedAndSwitchFramesDiffer)
{
    // LED: the lit frame is much redder and brighter at its centre.
    const auto led = decode (BinaryData::led_on_png, BinaryData::led_on_pngSize);
    // The unlit frame comes first; each is 41 rows high, so the same point in the lit one is at
    // row 61.
    const auto off = led.getPixelAt (19, 20), on = led.getPixelAt (19, 41 + 20);
    EXPECT_GT (on.getRed(), off.getRed() + 80);
    EXPECT_GT (on.getRed(), on.getGreen());

    // Mono/stereo: the right ring is bright only in the stereo frame.
    const auto rings = decode (BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize);
    // Sums brightness over columns x0 up to but not including x1 of one frame, weighted by alpha
    // so that transparent pixels add nothing.
    auto brightness = [&] (int frame, int x0, int x1) {
        double s = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = x0; x < x1; ++x)
                s += rings.getPixelAt (x, frame * 20 + y).getBrightness() * rings.getPixelAt (x, frame * 20 + y).getFloatAlpha();
        return s;
    };
    EXPECT_GT (brightness (1, 24, 31), 2.0 * brightness (0, 24, 31));
    // The left ring must look the same in both frames, which ties the change to the right one.
    EXPECT_NEAR (brightness (1, 0, 7), brightness (0, 0, 7), 0.5);

    // Push switch: the pressed frame is visibly different.
    const auto push = decode (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);
    // Each frame has 51 x 50 = 2550 pixels, so more than 200 is roughly a twelfth of the switch.
    EXPECT_GT (differingPixels (frameOf (push, 0, 50), frameOf (push, 1, 50)), 200);
}
