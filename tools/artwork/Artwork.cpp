/*
 * Paints the artwork of a pedal-style plugin window and turns it into images, using signed
 * distance fields shaded pixel by pixel. The whole flow rests on one pattern: a shape's distance
 * gives coverage and a surface normal, the normal gives light, and the result is composited over
 * what the canvas already holds, so the order of paint calls is the stacking order. renderBase
 * builds the full window with everything that stays still. The knob, LED and push switch frames
 * are drawn over crops of that base, while the stereo rings are drawn on a transparent canvas.
 * Fonts::load has to fill the typefaces before renderBase prints text, and stackFrames and toImage
 * turn finished canvases into strips and pixels.
 */
#include "Artwork.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace artwork
{

namespace
{
constexpr float pi = 3.14159265358979f;

// Pedal enclosure: 248 x 412, centred on the knobs' axis.
constexpr Vec2 bodyCentre { 186.0f, 250.0f };
// Half extents, so the body covers x 62 to 310 and y 44 to 456. paintEnclosure repeats 62, 44, 248
// and 412 as literals in its gradients, and the screws and jacks are placed against these edges,
// so moving the body means changing those as well.
constexpr Vec2 bodyHalf { 124.0f, 206.0f };
constexpr float bodyRadius = 18.0f;
// Distance from the outline, in pixels, over which paintEnclosure rounds the edge before the face
// turns flat.
constexpr float bevelWidth = 7.0f;

// Works in floats because several boxes have odd sizes: the LED box, 39 x 41 at (167, 296), has
// its centre at (186.5, 316.5). The frame renderers use half the box size inside their crop, which
// is the same point, so the printed seats and the drawn parts stay concentric.
Vec2 boxCentre (layout::Box b) { return { (float) b.x + (float) b.w * 0.5f, (float) b.y + (float) b.h * 0.5f }; }

// Adds light to the colour and leaves alpha alone. Sums may pass 1 here; toImage clamps them when
// it makes bytes.
Rgba add (Rgba c, float r, float g, float b) { return { c.r + r, c.g + g, c.b + b, c.a }; }
Rgba addWhite (Rgba c, float v) { return add (c, v, v, v); }

// Builds a unit normal from a screen direction and a slope. Slope 0 faces the viewer, slope 1
// leans 45 degrees towards a unit direction. A zero direction also gives the flat normal, which is
// what gradient returns where it finds no direction.
Vec3 tilt (Vec2 direction, float slope) { return normalise ({ direction.x * slope, direction.y * slope, 1.0f }); }

// Unit vector pointing outwards from a shape, found by central differences on its distance
// function. It costs four extra evaluations per call, so the painters ask for it only after the
// coverage test has passed.
template <typename Sdf>
Vec2 gradient (Sdf&& sdf, Vec2 p)
{
    // The samples lie one pixel apart in each axis. The differences are not divided by that step,
    // since only the direction survives the normalising below.
    const float e = 0.5f;
    const auto gx = sdf (Vec2 { p.x + e, p.y }) - sdf (Vec2 { p.x - e, p.y });
    const auto gy = sdf (Vec2 { p.x, p.y + e }) - sdf (Vec2 { p.x, p.y - e });
    const auto len = std::sqrt (gx * gx + gy * gy);
    // On a symmetry axis or at a centre the differences cancel, and dividing by their length would
    // give NaN, so a zero vector stands for "no direction".
    return len > 1.0e-6f ? Vec2 { gx / len, gy / len } : Vec2 { 0.0f, 0.0f };
}

// Soft shadow of a shape: full strength inside, fading to nothing `spread` pixels outside.
template <typename Sdf>
void castShadow (Canvas& c, Sdf&& sdf, float strength, float inner, float spread)
{
    // The ramp starts `inner` pixels inside the outline, so the edge itself is already a little
    // lighter than full strength. With inner 2 and spread 6 the shadow is full 2 pixels inside and
    // gone 6 pixels outside. Callers move the shadow by shifting the shape, not through a
    // parameter here.
    c.paintAll ([&] (Vec2 p) { return Rgba { 0, 0, 0, strength * (1.0f - smoothstep (-inner, spread, sdf (p))) }; });
}

// Renders text as a coverage mask with JUCE's rasteriser and composites the ink through it.
void printText (Canvas& c, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, Rgba ink)
{
    const auto s = c.getScale();
    // The margin of 3 keeps glyph parts that overhang the text area from being cut off by the
    // mask. An area at (32, 4) of 64 x 9 becomes a mask box at (29, 1) of 70 x 15, before
    // multiplying by the canvas scale.
    const auto box = area.getSmallestIntegerContainer().expanded (3);
    juce::Image mask (juce::Image::SingleChannel, box.getWidth() * s, box.getHeight() * s, true, juce::SoftwareImageType());
    {
        // The graphics context lives in its own block so that it is finished with the mask before
        // the pixels are read back below.
        juce::Graphics g (mask);
        // With this transform the font and the area stay in logical pixels, while the glyphs are
        // rasterised at the canvas's full resolution.
        if (s != 1)
            g.addTransform (juce::AffineTransform::scale ((float) s));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // The area is moved into the mask's own coordinates, whose origin is the corner of the
        // expanded box. The loop below adds that corner back, scaled to device pixels.
        g.drawText (text, area.translated ((float) -box.getX(), (float) -box.getY()), justification, false);
    }
    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            c.over (box.getX() * s + x, box.getY() * s + y, scaled (ink, (float) *data.getPixelPointer (x, y) / 255.0f));
}

// Tracking is a fraction of the font height, so 0.16 at height 8 adds about 1.28 pixels after each
// character and keeps its look when the height changes.
juce::Font makeFont (const juce::Typeface::Ptr& face, float height, float tracking)
{
    juce::Font f (face);
    f.setHeight (height);
    f.setExtraKerningFactor (tracking);
    return f;
}

// A polished metal ramp for chrome parts: dark below the horizon, bright towards the light.
Rgba chrome (Vec3 n, float darkness = 0.0f)
{
    const auto l = lightDirection();
    // Maps the dot product from -1..1 to 0..1, so surfaces turned away from the light still get a
    // shade and pow never sees a negative base. A normal at right angles to the light has facing
    // 0.5 and a ramp of about 0.33.
    const auto facing = clamp01 (0.5f + 0.5f * dot (n, l));
    const auto ramp = std::pow (facing, 1.6f);
    auto col = mix (hex (0x2b2f33), hex (0xe4e8ec), ramp);
    col = addWhite (col, 0.85f * specular (n, 60.0f));
    // Darkening comes last, so it dims the highlight together with the metal: darkness 0.35 leaves
    // 65 percent of both.
    return tinted (col, 1.0f - darkness);
}

//==============================================================================
void paintBackdrop (Canvas& c)
{
    c.paintAll ([] (Vec2 p) {
        const auto dx = (p.x - 185.0f) / 260.0f, dy = (p.y - 230.0f) / 330.0f;
        // Brightness falls off in an ellipse around (185, 230): 1.08 at its centre and about 0.53
        // in the window's top left corner.
        const auto vignette = 1.08f - 0.55f * (dx * dx + dy * dy);
        const auto grain = 0.94f + 0.06f * valueNoise (p.x, p.y, 1.6f, 3) + 0.03f * pixelNoise (p, 5);
        return tinted (hex (0x1a1d21), vignette * grain);
    });
}

// The small input-mode plate in the top left corner, with the recess the rings sit in.
void paintInputModePlate (Canvas& c, const Fonts& fonts)
{
    const Vec2 centre { 61.0f, 20.5f }, half { 36.0f, 19.0f };
    auto plate = [&] (Vec2 p) { return sdRoundedBox (p, centre, half, 6.0f); };

    // The shadow uses the plate's own outline moved by (2, 3), which places it to the lower right,
    // and it must go down before the plate that covers most of it.
    castShadow (
        c, [&] (Vec2 p) { return plate (p - Vec2 { 2.0f, 3.0f }); }, 0.55f, 2.0f, 6.0f);

    c.paintAll ([&] (Vec2 p) {
        const auto d = plate (p);
        const auto cov = coverage (d);
        if (cov <= 0.0f)
            return Rgba {};
        const auto t = clamp01 (-d / 2.5f);
        const auto u = 1.0f - t;
        // The bevel is a quarter circle 2.5 pixels wide: u is 1 at the outline and 0 where the
        // face turns flat, and u / sqrt(1 - u * u) is the circle's slope, 0.58 halfway. At the
        // outline that divides by zero, hence the floor under the root and the cap of 5.
        const auto n = tilt (gradient (plate, p), std::min (5.0f, u / std::sqrt (std::max (1.0e-3f, 1.0f - u * u))));
        // Stretching the noise along x and squeezing it along y makes horizontal streaks, like
        // brushed metal.
        const auto brushed = 0.93f + 0.07f * valueNoise (p.x * 0.08f, p.y * 3.0f, 1.0f, 41);
        auto col = tinted (hex (0x30353b), brushed * diffuse (n));
        col = addWhite (col, 0.35f * specular (n, 30.0f));
        return scaled (col, cov);
    });

    // Recess for the rings: dark, shaded on its upper left wall.
    const auto well = boxCentre (layout::stereoSwitch);
    auto recess = [&] (Vec2 p) { return sdRoundedBox (p, well, { 16.0f, 10.5f }, 6.0f); };
    c.paintAll ([&] (Vec2 p) {
        const auto d = recess (p);
        const auto cov = coverage (d);
        if (cov <= 0.0f)
            return Rgba {};
        const auto wall = clamp01 (-d / 2.0f);
        const auto g = gradient (recess, p);
        // The wall facing the light is the lower right one.
        const auto lit = clamp01 (0.5f + 0.5f * (g.x * 0.6f + g.y * 0.8f));
        auto col = mix (hex (0x07090b), hex (0x0d1013), wall);
        col = addWhite (col, (1.0f - wall) * lit * 0.18f);
        return scaled (col, cov);
    });

    printText (c, makeFont (fonts.sansBold, 8.0f, 0.16f), "INPUT MODE",
               { 32.0f, 4.0f, 64.0f, 9.0f }, juce::Justification::centredLeft, hex (0xc9ccd0, 0.92f));
}

void paintJacks (Canvas& c)
{
    // One part as a rectangle in window pixels. `horizontal` means the part's axis runs along x,
    // so its shading turns over y.
    struct Jack
    {
        float x0, y0, x1, y1;
        bool horizontal;
    };
    // Listed from the outside in, since each nut overlaps its sleeve by a pixel and has to be
    // painted after it. The nuts also reach 4 pixels into the body's area, where paintEnclosure
    // covers them later.
    const Jack parts[] = {
        { 45.0f, 158.0f, 52.0f, 174.0f, true },   // output sleeve, left side
        { 51.0f, 152.0f, 66.0f, 180.0f, true },   // output nut
        { 320.0f, 158.0f, 327.0f, 174.0f, true }, // input sleeve, right side
        { 306.0f, 152.0f, 321.0f, 180.0f, true }, // input nut
        { 178.0f, 27.0f, 194.0f, 34.0f, false },  // power sleeve, top
        { 172.0f, 33.0f, 200.0f, 48.0f, false },  // power nut
    };

    // All shadows go down before any metal; in a single loop a nut's shadow would fall across the
    // sleeve painted just before it.
    for (const auto& j : parts)
    {
        const Vec2 centre { (j.x0 + j.x1) * 0.5f, (j.y0 + j.y1) * 0.5f };
        const Vec2 half { (j.x1 - j.x0) * 0.5f, (j.y1 - j.y0) * 0.5f };
        castShadow (
            c, [&] (Vec2 p) { return sdRoundedBox (p - Vec2 { 2.0f, 3.0f }, centre, half, 1.5f); }, 0.5f, 1.0f, 4.0f);
    }

    for (const auto& j : parts)
    {
        const Vec2 centre { (j.x0 + j.x1) * 0.5f, (j.y0 + j.y1) * 0.5f };
        const Vec2 half { (j.x1 - j.x0) * 0.5f, (j.y1 - j.y0) * 0.5f };
        // Told apart by size alone: sleeves are 7 pixels long and nuts 15. A new part with a side
        // under 10 pixels is shaded as a sleeve.
        const bool sleeve = (j.x1 - j.x0) < 10.0f || (j.y1 - j.y0) < 10.0f;
        c.paintAll ([&] (Vec2 p) {
            const auto cov = coverage (sdRoundedBox (p, centre, half, 1.5f));
            if (cov <= 0.0f)
                return Rgba {};
            // A cylinder seen from the side: the normal turns across the axis.
            const auto s = j.horizontal ? (p.y - centre.y) / half.y : (p.x - centre.x) / half.x;
            // At the part's edge s reaches 1, where the normal would lie flat in the picture and
            // the root below would hit zero or go negative just outside. The limit of 0.97 keeps
            // the third component at about 0.24 or more.
            const auto across = std::max (-0.97f, std::min (0.97f, s));
            const Vec3 n = j.horizontal ? Vec3 { 0.0f, across, std::sqrt (1.0f - across * across) }
                                        : Vec3 { across, 0.0f, std::sqrt (1.0f - across * across) };
            // Hex nut flats show as bands along the axis.
            const auto bands = sleeve ? 1.0f : (std::fabs (across) > 0.5f ? 0.82f : 1.0f);
            return scaled (tinted (chrome (n, sleeve ? 0.35f : 0.1f), bands), cov);
        });
    }
}

// The one definition of the body's outline, shared by its shadows, its coverage and its bevel
// normals so that they cannot drift apart.
float bodySdf (Vec2 p) { return sdRoundedBox (p, bodyCentre, bodyHalf, bodyRadius); }

void paintEnclosure (Canvas& c)
{
    // Two shadows are layered: a wide soft one for the height above the backdrop, and a tight one
    // that anchors the body along its edge.
    castShadow (
        c, [] (Vec2 p) { return bodySdf (p - Vec2 { 7.0f, 10.0f }); }, 0.62f, 10.0f, 18.0f);
    castShadow (
        c, [] (Vec2 p) { return bodySdf (p - Vec2 { 1.0f, 2.0f }); }, 0.55f, 1.0f, 4.0f);

    const auto l = lightDirection();
    c.paintAll ([&] (Vec2 p) {
        const auto d = bodySdf (p);
        const auto cov = coverage (d);
        if (cov <= 0.0f)
            return Rgba {};

        // Rounded edge: a quarter circle falling away over the bevel width.
        const auto t = clamp01 (-d / bevelWidth);
        const auto u = 1.0f - t;
        // Same quarter-circle slope as on the input-mode plate, here over bevelWidth and capped at
        // 6. Beyond 7 pixels inside u is 0, so the face has a flat normal.
        const auto slope = std::min (6.0f, u / std::sqrt (std::max (1.0e-3f, 1.0f - u * u)));
        const auto n = tilt (gradient (bodySdf, p), slope);

        // Metallic enamel: deep petrol, lighter towards the upper left, with fine flake.
        const auto diag = clamp01 (((p.x - 62.0f) / 248.0f) * 0.35f + ((p.y - 44.0f) / 412.0f) * 0.65f);
        auto base = mix (hex (0x2a6678), hex (0x17404d), diag);
        const auto flake = 0.955f + 0.09f * pixelNoise (p, 7);
        auto col = tinted (base, flake * diffuse (n, 0.3f));

        // Sparkle of single flakes catching the light, stronger on the lit side.
        if (pixelNoise (p, 11) > 0.993f)
            col = addWhite (col, 0.03f + 0.06f * clamp01 (dot (n, l)));

        // Clear coat: the bevel's highlight and a broad soft reflection across the top.
        col = addWhite (col, 0.75f * specular (n, 48.0f) * (1.0f - t * 0.6f));
        // The reflection is brightest where this equals 60, a slanted line from (62, 104) on the
        // left edge to about (171, 44) on the top edge, and it fades out over 150 units of this
        // value on either side.
        const auto band = (p.x - 62.0f) * 0.55f + (p.y - 44.0f);
        col = addWhite (col, 0.045f * (1.0f - smoothstep (0.0f, 150.0f, std::fabs (band - 60.0f))));

        // The very rim goes dark where the side wall turns away.
        col = tinted (col, 0.65f + 0.35f * smoothstep (0.0f, 1.6f, -d));
        return scaled (col, cov);
    });
}

// Every size follows from radius, including the shadow's offset, so the smaller plate screw looks
// like the body screws in reduced form. slotAngle is in radians.
void paintScrew (Canvas& c, Vec2 centre, float slotAngle, float radius = 4.6f)
{
    castShadow (
        c, [&] (Vec2 p) { return sdCircle (p, centre + Vec2 { 0.9f, 1.3f } * (radius / 4.6f), radius); }, 0.6f, 0.5f, 2.2f);
    c.paintAll ([&] (Vec2 p) {
        const auto q = p - centre;
        const auto r = length (q);
        const auto cov = coverage (r - radius);
        if (cov <= 0.0f)
            return Rgba {};
        const auto dir = r > 1.0e-4f ? q * (1.0f / r) : Vec2 { 0.0f, 0.0f };
        // The slope grows with the square of the distance, so the head stays nearly flat in the
        // middle and bends to 0.9 at its rim.
        const auto n = tilt (dir, 0.9f * std::pow (r / radius, 2.0f));
        auto col = chrome (n, 0.15f);
        // Cross-head slots, shaded on the wall away from the light.
        const Vec2 a { std::cos (slotAngle), std::sin (slotAngle) }, b { -a.y, a.x };
        const auto arm = radius * 0.63f, halfWidth = radius * 0.12f;
        const auto slot = std::min (sdSegment (p, centre - a * arm, centre + a * arm, halfWidth),
                                    sdSegment (p, centre - b * arm, centre + b * arm, halfWidth));
        col = mix (col, hex (0x15171a), coverage (slot) * 0.9f);
        return scaled (col, cov);
    });
}

void paintKnobSeat (Canvas& c, Vec2 centre)
{
    const auto ink = hex (0xeee6cf, 0.9f);
    // A darker printed disc the knob sits in.
    c.paintAll ([&] (Vec2 p) { return Rgba { 0, 0, 0, 0.22f * (1.0f - smoothstep (-1.0f, 1.0f, sdCircle (p, centre, 27.5f))) }; });

    // Eleven ticks in steps of 30 degrees from -150 to +150, with longer, thicker ones at both
    // ends. The range has to match knobAngleForFrame, or the pointer will miss the end ticks.
    for (int k = 0; k <= 10; ++k)
    {
        const auto a = (-150.0f + 30.0f * (float) k) * pi / 180.0f;
        // Clockwise from straight up, with y growing downwards: tick 5 has angle 0 and direction
        // (0, -1). drawKnob builds its pointer the same way.
        const Vec2 dir { std::sin (a), -std::cos (a) };
        const bool end = k == 0 || k == 10;
        // The longest tick ends about 35 pixels from the centre, inside the 36.5 that half a 73
        // pixel knob box allows.
        const auto outer = end ? 34.0f : 33.0f;
        const auto halfWidth = end ? 0.95f : 0.7f;
        c.paintAll ([&] (Vec2 p) {
            return scaled (ink, coverage (sdSegment (p, centre + dir * 29.6f, centre + dir * outer, halfWidth)));
        });
    }
}

// Printed tide lines on both sides of the LED, fading towards their ends.
void paintWaves (Canvas& c)
{
    const auto ledCentre = boxCentre (layout::led);
    c.paintAll ([&] (Vec2 p) {
        // Skips pixels where the fade below is zero anyway, so these hard limits leave no visible
        // cut. They must stay in step with the smoothstep edges 78, 294 and 27.
        if (p.x < 78.0f || p.x > 294.0f || std::fabs (p.x - ledCentre.x) < 27.0f)
            return Rgba {};
        float best = 1.0e9f;
        for (int i = 0; i < 3; ++i)
        {
            const auto phase = (float) i * 0.9f;
            const auto w = 2.0f * pi / 46.0f;
            const auto x = p.x - ledCentre.x;
            const auto amp = 2.6f;
            const auto y = ledCentre.y - 7.0f + (float) i * 7.0f + amp * std::sin (x * w + phase);
            const auto slope = amp * w * std::cos (x * w + phase);
            // The vertical distance to a sloping curve overstates the true one, which would thin
            // the line on its steep parts. Dividing by sqrt(1 + slope * slope) corrects this to
            // first order; 0.6 is half the line's thickness.
            best = std::min (best, std::fabs (p.y - y) / std::sqrt (1.0f + slope * slope) - 0.6f);
        }
        const auto fade = smoothstep (78.0f, 110.0f, p.x) * (1.0f - smoothstep (262.0f, 294.0f, p.x))
                          * smoothstep (27.0f, 40.0f, std::fabs (p.x - ledCentre.x));
        return hex (0x7cc3cf, 0.55f * fade * coverage (best));
    });
}

void paintPrint (Canvas& c, const Fonts& fonts)
{
    paintKnobSeat (c, boxCentre (layout::depthKnob));
    paintKnobSeat (c, boxCentre (layout::speedKnob));
    paintKnobSeat (c, boxCentre (layout::mixKnob));
    paintWaves (c);

    const auto ink = hex (0xf0e8d2, 0.96f);
    const auto label = makeFont (fonts.sansBold, 10.5f, 0.2f);
    // A label area starts 3 pixels below the knob's box and is 10 pixels wider on each side, so
    // the text stays centred on the knob. For the depth knob this gives (81, 147) with size 96 x
    // 11.
    auto under = [] (layout::Box b) { return juce::Rectangle<float> ((float) b.x - 10.0f, (float) (b.y + b.h) + 3.0f, (float) b.w + 20.0f, 11.0f); };
    printText (c, label, "DEPTH", under (layout::depthKnob), juce::Justification::centred, ink);
    printText (c, label, "SPEED", under (layout::speedKnob), juce::Justification::centred, ink);
    printText (c, label, "MIX", under (layout::mixKnob), juce::Justification::centred, ink);

    printText (c, makeFont (fonts.sansCondensedBold, 8.0f, 0.5f), "VANTORELLE",
               { 136.0f, 59.0f, 100.0f, 10.0f }, juce::Justification::centred, hex (0xf0e8d2, 0.75f));

    // The jack labels, next to the jacks at the enclosure's edges: the same
    // face and ink as the knob labels, about 7 px cap height.
    const auto jackLabel = makeFont (fonts.sansBold, 11.5f, 0.1f);
    printText (c, jackLabel, "OUT", { 69.0f, 159.0f, 30.0f, 12.0f }, juce::Justification::centredLeft, ink);
    printText (c, jackLabel, "IN", { 273.0f, 159.0f, 30.0f, 12.0f }, juce::Justification::centredRight, ink);

    printText (c, makeFont (fonts.serifBoldItalic, 27.0f, 0.02f), "Tidewell",
               { 96.0f, 402.0f, 180.0f, 30.0f }, juce::Justification::centred, ink);
    printText (c, makeFont (fonts.sansCondensedBold, 7.5f, 0.55f), "STEREO CHORUS",
               { 116.0f, 432.0f, 140.0f, 9.0f }, juce::Justification::centred, hex (0xf0e8d2, 0.7f));
}

//==============================================================================
// A knob as its pixels are shaded: where it is, how far it is turned (its
// pointer), and where the light comes from.
struct KnobPose
{
    Vec2 centre;
    float radius;
    float rot;
    Vec2 pointer;
    float lightAzimuth;
};

// The knob's surface at q (from its centre; r = |q|, theta clockwise from
// straight up): skirt, chamfer or cap. Returns the colour; n gets the normal.
Rgba knobSurface (const KnobPose& k, Vec2 q, float r, float theta, Vec3& n)
{
    // The direction is undefined at the exact centre, so any unit vector will do there; the cap's
    // slope is zero at that point and cancels it.
    const auto radial = r > 1.0e-4f ? q * (1.0f / r) : Vec2 { 0.0f, -1.0f };
    const Vec2 tangent { -radial.y, radial.x };
    Rgba col;

    // The radii 16.6 and 18.6 separate cap, chamfer and skirt. Each branch has to set n, because
    // knobPixel shades the pointer with it afterwards.
    if (r > 18.6f)
    {
        // Skirt: rounded outer edge, ridges towards the rim; lit by the fixed light.
        const auto edge = smoothstep (21.0f, 24.0f, r);
        // Slightly negative next to the chamfer, which tilts the surface inwards and makes a
        // groove, then level, then rising to 2.4 at radius 24 for the rounded rim.
        const auto radialSlope = 2.4f * edge * edge - 0.5f * (1.0f - smoothstep (18.6f, 19.6f, r));
        // Uses the same 40 teeth and the same rotation as the silhouette in knobPixel; the two
        // must be changed together or the shading slides off the visible teeth.
        const auto teeth = 0.9f * std::cos (40.0f * (theta - k.rot)) * smoothstep (19.5f, 22.0f, r);
        n = normalise ({ radial.x * radialSlope + tangent.x * teeth, radial.y * radialSlope + tangent.y * teeth, 1.0f });
        col = tinted (hex (0x2a2d31), diffuse (n, 0.28f));
        col = addWhite (col, 0.32f * specular (n, 22.0f));
    }
    else if (r > 16.6f)
    {
        // Chamfer from the cap down to the skirt.
        n = tilt (radial, 1.1f);
        col = tinted (hex (0xa4a9ae), diffuse (n, 0.25f));
        col = addWhite (col, 0.7f * specular (n, 28.0f));
    }
    else
    {
        // Spun aluminium cap: concentric grain, a fixed anisotropic sheen along the light.
        n = tilt (radial, 0.16f * r / 16.6f);
        // The noise depends on r alone, so it forms closed rings that look the same at every knob
        // angle.
        const auto grain = 0.93f + 0.09f * valueNoise (r * 2.2f, 0.5f, 1.0f, 23);
        const auto azimuth = std::atan2 (q.y, q.x);
        // The absolute cosine gives two opposite lobes, towards and away from the light, and the
        // fifth power narrows them. k.rot is left out on purpose: the sheen stays with the light
        // while the knob turns.
        const auto sheen = std::pow (std::fabs (std::cos (azimuth - k.lightAzimuth)), 5.0f) * (0.2f + 0.8f * smoothstep (2.0f, 12.0f, r));
        col = tinted (hex (0xaeb3b8), grain * diffuse (n, 0.4f));
        col = addWhite (col, 0.28f * sheen + 0.25f * specular (n, 16.0f));
        // Darker centre dimple.
        col = tinted (col, 0.9f + 0.1f * smoothstep (1.0f, 3.0f, r));
    }
    return col;
}

// One pixel of the knob: its knurled silhouette, its surface, its pointer.
Rgba knobPixel (const KnobPose& k, Vec2 p)
{
    const auto q = p - k.centre;
    const auto r = length (q);
    const auto theta = std::atan2 (q.x, -q.y); // clockwise from straight up
    // Knurled silhouette: the teeth rotate with the knob.
    const auto ridge = std::sin (40.0f * (theta - k.rot));
    // The teeth move the outline by 0.35 pixels either way, between 23.65 and 24.35.
    const auto cov = coverage (r - (k.radius + 0.35f * ridge));
    if (cov <= 0.0f)
        return Rgba {};

    Vec3 n;
    auto col = knobSurface (k, q, r, theta, n);

    // The pointer: a cream line from near the centre to the rim.
    const auto d = sdSegment (p, k.centre + k.pointer * 5.0f, k.centre + k.pointer * 22.4f, 1.3f);
    const auto pc = coverage (d);
    if (pc > 0.0f)
        col = mix (col, tinted (hex (0xf4f0e6), 0.8f + 0.2f * diffuse (n, 0.5f)), pc);

    return scaled (col, cov);
}

void drawKnob (Canvas& c, Vec2 centre, float angleDegrees)
{
    const float radius = 24.0f;
    // The soft shadow reaches at most about 34 pixels from the knob's centre, so it has faded out
    // before the edge of a 73 pixel frame and leaves no seam in the window.
    castShadow (
        c, [&] (Vec2 p) { return sdCircle (p, centre + Vec2 { 2.4f, 3.4f }, radius); }, 0.55f, 5.0f, 5.5f);
    castShadow (
        c, [&] (Vec2 p) { return sdCircle (p, centre + Vec2 { 0.4f, 0.7f }, radius); }, 0.45f, 1.0f, 2.0f);

    const auto rot = angleDegrees * pi / 180.0f;
    const auto l = lightDirection();
    const KnobPose pose { centre, radius, rot, { std::sin (rot), -std::cos (rot) }, std::atan2 (l.y, l.x) };
    c.paintAll ([&] (Vec2 p) { return knobPixel (pose, p); });
}

// Paints the bezel and the lens in one pass, then adds the glow as light on top when lit. The
// centre is in the coordinates of the cropped frame.
void drawLed (Canvas& c, Vec2 centre, bool lit)
{
    const float lensRadius = 6.6f, bezelRadius = 10.2f;
    castShadow (
        c, [&] (Vec2 p) { return sdCircle (p, centre + Vec2 { 1.2f, 1.8f }, bezelRadius); }, 0.6f, 1.0f, 3.5f);

    c.paintAll ([&] (Vec2 p) {
        const auto q = p - centre;
        const auto r = length (q);
        const auto cov = coverage (r - bezelRadius);
        if (cov <= 0.0f)
            return Rgba {};
        const auto radial = r > 1.0e-4f ? q * (1.0f / r) : Vec2 { 0.0f, 0.0f };

        if (r > lensRadius)
        {
            // Chrome bezel: a torus in cross-section.
            const auto mid = (lensRadius + bezelRadius) * 0.5f, halfWidth = (bezelRadius - lensRadius) * 0.5f;
            // Runs from -1 at the bezel's inner edge to +1 at its outer edge, so the inner half
            // tilts towards the lens and the outer half away from it. The limit of 0.96 keeps the
            // slope below finite, at about 3.4.
            const auto s = std::max (-0.96f, std::min (0.96f, (r - mid) / halfWidth));
            const auto n = tilt (radial, s / std::sqrt (1.0f - s * s));
            return scaled (chrome (n, 0.05f), cov);
        }

        // Domed lens.
        const auto s = std::min (0.95f, r / lensRadius);
        const auto n = tilt (radial, s / std::sqrt (1.0f - s * s) * 0.7f);
        Rgba col;
        if (lit)
        {
            // A lit lens skips the diffuse shading, as it gives off its own light: deep red at the
            // rim, and close to white in the middle where the squared core adds to all three
            // channels.
            const auto core = 1.0f - smoothstep (0.0f, lensRadius, r);
            col = mix (hex (0xc8140c), hex (0xff4a2a), core);
            col = add (col, 0.6f * core * core, 0.45f * core * core, 0.35f * core * core);
        }
        else
        {
            col = tinted (mix (hex (0x5a0c0e), hex (0x2e0506), smoothstep (0.0f, lensRadius, r)), diffuse (n, 0.5f));
        }
        col = addWhite (col, 0.9f * specular (n, 70.0f));
        // Shadowed rim where the lens meets the bezel.
        col = tinted (col, 0.7f + 0.3f * smoothstep (lensRadius, lensRadius - 1.2f, r));
        return scaled (col, cov);
    });

    if (lit)
    {
        // Glow over the bezel and the enamel, gone before the frame's edge.
        for (int y = 0; y < c.pixelHeight(); ++y)
            for (int x = 0; x < c.pixelWidth(); ++x)
            {
                const auto p = c.centreOf (x, y);
                const auto r = length (p - centre);
                if (r < lensRadius)
                    continue;
                // A Gaussian falloff from the lens's rim, forced to zero at radius 18.5 because
                // the frame's nearest edge is 19.5 away. At radius 12.1 only the Gaussian acts,
                // giving 0.55 / e, about 0.2.
                const auto g = 0.55f * std::exp (-((r - lensRadius) / 5.5f) * ((r - lensRadius) / 5.5f))
                               * (1.0f - smoothstep (14.0f, 18.5f, r)) * smoothstep (lensRadius - 0.5f, lensRadius + 1.0f, r);
                c.addLight (x, y, g, g * 0.16f, g * 0.08f);
            }
    }
}

// The push switch's hex nut, with chamfered edges.
void paintHexNut (Canvas& c, Vec2 centre)
{
    const float nutInner = 15.5f;
    // The 1.5 added here is taken off again wherever the outline is needed, so the silhouette is
    // the plain hexagon. The gradient does not notice a constant offset.
    auto nut = [&] (Vec2 p) { return sdHexagon (p, centre, nutInner) + 1.5f; };

    castShadow (
        c, [&] (Vec2 p) { return nut (p - Vec2 { 1.8f, 2.6f }) - 1.5f; }, 0.6f, 2.0f, 4.0f);

    c.paintAll ([&] (Vec2 p) {
        const auto d = nut (p) - 1.5f;
        const auto cov = coverage (d);
        if (cov <= 0.0f)
            return Rgba {};
        const auto edge = 1.0f - smoothstep (0.0f, 2.2f, -d);
        // The chamfer is a slope of 1.2 at the outline that eases to flat 2.2 pixels inside.
        const auto n = tilt (gradient (nut, p), 1.2f * edge);
        const auto brushed = 0.94f + 0.06f * valueNoise (p.x * 2.0f, p.y * 0.3f, 1.0f, 61);
        auto col = tinted (hex (0x9aa0a6), brushed * diffuse (n, 0.35f));
        col = addWhite (col, 0.5f * specular (n, 30.0f));
        return scaled (col, cov);
    });
}

// The threaded bushing ring around the actuator, darkest in the opening
// around a cap of capRadius.
void paintBushing (Canvas& c, Vec2 centre, float capRadius, bool pressed)
{
    const float bushingRadius = 12.2f;

    castShadow (
        c, [&] (Vec2 p) { return sdCircle (p, centre + Vec2 { 0.8f, 1.2f }, bushingRadius); }, 0.45f, 0.5f, 2.0f);

    c.paintAll ([&] (Vec2 p) {
        const auto q = p - centre;
        const auto r = length (q);
        const auto cov = coverage (r - bushingRadius);
        if (cov <= 0.0f)
            return Rgba {};
        const auto radial = r > 1.0e-4f ? q * (1.0f / r) : Vec2 { 0.0f, 0.0f };
        // Thread crests as fine concentric rings.
        const auto thread = std::sin (r * 2.0f * pi / 1.3f);
        // Thread crests 1.3 pixels apart swing the slope between -0.05 and 0.65; the constant 0.3
        // keeps the ring leaning outwards overall.
        const auto n = tilt (radial, 0.35f * thread + 0.3f);
        auto col = tinted (hex (0x80868c), diffuse (n, 0.3f));
        col = addWhite (col, 0.35f * specular (n, 24.0f));
        // The opening around the cap is dark; deeper when the cap is down.
        const auto gap = 1.0f - smoothstep (capRadius + 0.2f, capRadius + (pressed ? 2.4f : 1.4f), r);
        col = mix (col, hex (0x0c0d0f), gap * (pressed ? 0.95f : 0.8f));
        return scaled (col, cov);
    });
}

// The actuator cap: a machined chrome dome, flatter and darker when down.
void paintActuatorCap (Canvas& c, Vec2 capCentre, float capRadius, bool pressed)
{
    c.paintAll ([&] (Vec2 p) {
        const auto q = p - capCentre;
        const auto r = length (q);
        const auto cov = coverage (r - capRadius);
        if (cov <= 0.0f)
            return Rgba {};
        const auto radial = r > 1.0e-4f ? q * (1.0f / r) : Vec2 { 0.0f, 0.0f };
        // Limited to 0.93 so the dome's slope stays finite at the cap's rim; it peaks near 1.3
        // when up and 0.7 when pressed.
        const auto s = std::min (0.93f, r / capRadius);
        const auto dome = pressed ? 0.45f : 0.85f;
        const auto machining = 0.96f + 0.05f * std::sin (r * 2.0f * pi / 1.1f);
        const auto n = tilt (radial, dome * s / std::sqrt (1.0f - s * s) * 0.6f);
        auto col = tinted (chrome (n, pressed ? 0.28f : 0.0f), machining);
        return scaled (col, cov);
    });
}

// Paints from the bottom up: nut, bushing, cap. A pressed cap is smaller and shifted a little to
// the lower right, while nut and bushing keep their place, and both inner parts must get the same
// capRadius for the gap to fit the cap.
void drawPushSwitch (Canvas& c, Vec2 centre, bool pressed)
{
    paintHexNut (c, centre);

    const auto capCentre = pressed ? centre + Vec2 { 0.3f, 0.6f } : centre;
    const float capRadius = pressed ? 8.8f : 9.8f;
    paintBushing (c, centre, capRadius, pressed);
    paintActuatorCap (c, capCentre, capRadius, pressed);
}

// Draws one ring as the band within halfWidth of a circle. A dim ring is one flat colour without a
// halo.
void drawRing (Canvas& c, Vec2 centre, bool bright)
{
    const float radius = 6.4f, halfWidth = 1.15f;
    if (bright)
    {
        // Halo first, then the core line.
        c.paintAll ([&] (Vec2 p) {
            const auto d = std::fabs (length (p - centre) - radius) - halfWidth;
            // Distances inside the line count as zero, so the halo has an even strength of 0.45
            // under it. It ends 1.6 pixels outside the line, 9.15 from the ring's centre, which
            // just fits the 20 pixel high frame.
            const auto a = 0.45f * std::exp (-(std::max (0.0f, d) / 1.1f) * (std::max (0.0f, d) / 1.1f)) * (1.0f - smoothstep (0.9f, 1.6f, d));
            return hex (0x53d8ff, a);
        });
    }
    c.paintAll ([&] (Vec2 p) {
        const auto d = std::fabs (length (p - centre) - radius) - halfWidth;
        const auto cov = coverage (d);
        if (cov <= 0.0f)
            return Rgba {};
        if (! bright)
            return hex (0x44565e, cov);
        // Brightest along the middle of the line, and down to about 0.3 at its edges.
        const auto core = 1.0f - clamp01 (std::fabs (length (p - centre) - radius) / (halfWidth + 0.5f));
        return scaled (mix (hex (0x7fe6ff), hex (0xf2fdff), core), cov);
    });
}

// Opens the data as a font with FreeType and closes it again at once. The face reads straight from
// the given memory, so it must not outlive the block; here it is released before returning, and
// before the library it belongs to.
bool isReadableFont (const juce::MemoryBlock& data)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face face = nullptr;
    const auto ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.getData()),
                                        (FT_Long) data.getSize(), 0, &face)
                    == 0;
    if (ok)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return ok;
}

} // namespace

//==============================================================================
juce::StringArray Fonts::load (const juce::File& folder)
{
    // Pairs each file with the member it fills, through a pointer to member, so one loop serves
    // all the faces and a new face is one more row.
    const struct
    {
        const char* file;
        const char* package;
        juce::Typeface::Ptr Fonts::*face;
    } files[] = {
        { "DejaVuSans-Bold.ttf", "fonts-dejavu-core", &Fonts::sansBold },
        { "DejaVuSansCondensed-Bold.ttf", "fonts-dejavu-extra", &Fonts::sansCondensedBold },
        { "DejaVuSerif-BoldItalic.ttf", "fonts-dejavu-extra", &Fonts::serifBoldItalic },
    };

    juce::StringArray problems;
    for (const auto& f : files)
    {
        const auto file = folder.getChildFile (f.file);
        juce::FileInputStream in (file);
        juce::MemoryBlock data;
        juce::String reason;
        // The checks run from cheapest to most specific, and the first that fails sets the reason.
        // A failed file leaves its member untouched and the loop goes on, so a single run reports
        // every bad file.
        if (! in.openedOk())
            reason = in.getStatus().getErrorMessage();
        else if (in.readIntoMemoryBlock (data) == 0)
            reason = "empty file";
        else
        {
            // JUCE's FreeType typeface dereferences a face FreeType refused, so
            // the bytes are tried with FreeType first.
            if (! isReadableFont (data))
                reason = "not a font file";
            else
                this->*f.face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        }

        if (reason.isNotEmpty())
            problems.add (file.getFullPathName() + ": " + reason + " (Debian package " + f.package + ")");
    }
    return problems;
}

float knobAngleForFrame (int frame)
{
    // 65 frames make 64 steps of 4.6875 degrees, so frame 16 gives -75. Printed ticks are 6.4
    // frames apart, which means only the two end ticks and the top one line up exactly with a
    // frame. The frame number is not clamped.
    return -150.0f + 300.0f * (float) frame / (float) (layout::knobFrames - 1);
}

Canvas renderBase (const Fonts& fonts)
{
    // Painted from back to front. The jacks go before the enclosure so the body and its shadow
    // cover their inner ends, and the print and the corner screws need the enamel beneath them.
    Canvas c (layout::windowWidth, layout::windowHeight, hex (0x000000));
    paintBackdrop (c);
    paintInputModePlate (c, fonts);
    paintScrew (c, { 84.0f, 24.0f }, 0.55f, 3.4f);
    paintJacks (c);
    paintEnclosure (c);
    paintPrint (c, fonts);
    // The four body screws sit 14 pixels in from the body's corners, each with its own slot angle.
    paintScrew (c, { 76.0f, 58.0f }, 0.35f);
    paintScrew (c, { 296.0f, 58.0f }, 1.10f);
    paintScrew (c, { 76.0f, 442.0f }, 0.75f);
    paintScrew (c, { 296.0f, 442.0f }, 0.15f);
    return c;
}

Canvas renderKnobFrame (const Canvas& base, layout::Box box, float angleDegrees)
{
    // Cropping the base first puts the printed seat and the enamel into the frame, so it can be
    // shown as an opaque picture that joins the window without a seam.
    auto frame = base.crop (box.x, box.y, box.w, box.h);
    drawKnob (frame, { (float) box.w * 0.5f, (float) box.h * 0.5f }, angleDegrees);
    return frame;
}

Canvas renderLedFrame (const Canvas& base, bool lit)
{
    const auto box = layout::led;
    auto frame = base.crop (box.x, box.y, box.w, box.h);
    drawLed (frame, { (float) box.w * 0.5f, (float) box.h * 0.5f }, lit);
    return frame;
}

Canvas renderPushSwitchFrame (const Canvas& base, bool pressed)
{
    const auto box = layout::pushSwitch;
    auto frame = base.crop (box.x, box.y, box.w, box.h);
    drawPushSwitch (frame, { (float) box.w * 0.5f, (float) box.h * 0.5f }, pressed);
    return frame;
}

Canvas renderStereoFrame (bool stereo)
{
    Canvas frame (layout::stereoSwitch.w, layout::stereoSwitch.h);
    // The centres are 9 pixels apart, less than a ring's diameter, so the rings interlock. Their
    // midpoint (15.5, 10) is the middle of the frame and thus of the recess in the base.
    const Vec2 left { 11.0f, 10.0f }, right { 20.0f, 10.0f };
    // The dim ring goes under the bright one so the bright line stays unbroken.
    if (stereo)
    {
        drawRing (frame, right, true);
        drawRing (frame, left, true);
    }
    else
    {
        drawRing (frame, right, false);
        drawRing (frame, left, true);
    }
    return frame;
}

Canvas stackFrames (const std::vector<Canvas>& frames)
{
    // Needs at least one frame, as the size is taken from the first. Frame i starts at row i * h,
    // so with 73 pixel knob frames number 3 begins at row 219.
    const auto w = frames.front().getWidth(), h = frames.front().getHeight();
    Canvas strip (w, h * (int) frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        strip.paste (frames[i], 0, (int) i * h);
    return strip;
}

// Converts float colours to 8-bit pixels. The format has to be RGB or ARGB, as the pixel writes
// below know only those two layouts, and RGB drops any transparency.
juce::Image toImage (const Canvas& canvas, juce::Image::PixelFormat format)
{
    const auto w = canvas.pixelWidth(), h = canvas.pixelHeight();
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    // Clamps first, since highlights may exceed 1, then rounds to the nearest byte: 0.5 becomes
    // 128.
    auto toByte = [] (float v) { return (juce::uint8) (int) std::floor (clamp01 (v) * 255.0f + 0.5f); };

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto& c = canvas.at (x, y);
            if (format == juce::Image::ARGB && c.a < 0.999f)
            {
                // Translucent: keep it premultiplied, as JUCE stores ARGB.
                const auto a = toByte (c.a);
                auto* px = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
                // Premultiplied colour may not exceed its alpha. Added highlights can break that
                // rule, so each channel is capped: with alpha 128, a red of 153 is stored as 128.
                px->setARGB (a, std::min (a, toByte (c.r)), std::min (a, toByte (c.g)), std::min (a, toByte (c.b)));
                continue;
            }
            // Opaque: a sub-LSB ordered offset breaks up banding in the soft gradients.
            const auto dither = (hashNoise (x, y, 99) - 0.5f) / 255.0f;
            const auto r = toByte (c.r + dither), g = toByte (c.g + dither), b = toByte (c.b + dither);
            if (format == juce::Image::RGB)
                reinterpret_cast<juce::PixelRGB*> (data.getPixelPointer (x, y))->setARGB (255, r, g, b);
            else
                reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (255, r, g, b);
        }
    return image;
}

} // namespace artwork
