// tidewell-artwork: draws the editor's seven PNG images.
//
//   tidewell-artwork <output-folder> <font-folder>
//
// <font-folder> holds the DejaVu faces (Debian packages fonts-dejavu-core and
// fonts-dejavu-extra, installed under /usr/share/fonts/truetype/dejavu). The output is a pure
// function of the code and those fonts, so re-running it reproduces the
// committed files in resources/ byte for byte.
//
// PNG encoding is JUCE's PNGImageFormat over the system libpng: an ARGB image
// is written as 8-bit RGBA (colour type 6), an RGB image as 8-bit RGB without
// alpha (colour type 2), both non-interlaced.

#include "Artwork.h"

#include <iostream>

namespace
{

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tidewell-artwork <output-folder> <font-folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File outFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    artwork::Fonts fonts;
    if (const auto problems = fonts.load (fontFolder); ! problems.isEmpty())
    {
        for (const auto& line : problems)
            std::cerr << "tidewell-artwork: cannot load font " << line << "\n";
        return 1;
    }
    if (! outFolder.createDirectory())
    {
        std::cerr << "tidewell-artwork: cannot create " << outFolder.getFullPathName() << "\n";
        return 1;
    }

    using namespace artwork;
    const auto base = renderBase (fonts);

    auto knobStrip = [&] (layout::Box box) {
        std::vector<Canvas> frames;
        for (int i = 0; i < layout::knobFrames; ++i)
            frames.push_back (renderKnobFrame (base, box, knobAngleForFrame (i)));
        return stackFrames (frames);
    };

    const auto depth = knobStrip (layout::depthKnob);
    const auto speed = knobStrip (layout::speedKnob);
    const auto mix = knobStrip (layout::mixKnob);
    const auto led = stackFrames ({ renderLedFrame (base, false), renderLedFrame (base, true) });
    const auto push = stackFrames ({ renderPushSwitchFrame (base, false), renderPushSwitchFrame (base, true) });
    const auto stereo = stackFrames ({ renderStereoFrame (false), renderStereoFrame (true) });

    // The background shows every control at its default: depth and speed at
    // their minimum, mix at its maximum, the LED lit and the switch up. The
    // mono/stereo rings are not in it: their strip is transparent around them.
    auto background = base;
    auto frameOf = [] (const Canvas& strip, int index, int h) { return strip.crop (0, index * h, strip.getWidth(), h); };
    background.paste (frameOf (depth, 0, layout::depthKnob.h), layout::depthKnob.x, layout::depthKnob.y);
    background.paste (frameOf (speed, 0, layout::speedKnob.h), layout::speedKnob.x, layout::speedKnob.y);
    background.paste (frameOf (mix, layout::knobFrames - 1, layout::mixKnob.h), layout::mixKnob.x, layout::mixKnob.y);
    background.paste (frameOf (led, 1, layout::led.h), layout::led.x, layout::led.y);
    background.paste (frameOf (push, 0, layout::pushSwitch.h), layout::pushSwitch.x, layout::pushSwitch.y);

    const struct { const char* name; const Canvas& canvas; juce::Image::PixelFormat format; } outputs[] = {
        { "background.png", background, juce::Image::ARGB },
        { "knob_depth.png", depth, juce::Image::ARGB },
        { "knob_speed.png", speed, juce::Image::ARGB },
        { "knob_mix.png", mix, juce::Image::ARGB },
        { "led_on.png", led, juce::Image::ARGB },
        { "switch_on.png", push, juce::Image::RGB },
        { "switch_stereo.png", stereo, juce::Image::ARGB },
    };

    for (const auto& o : outputs)
    {
        if (! writePng (toImage (o.canvas, o.format), outFolder.getChildFile (o.name)))
        {
            std::cerr << "tidewell-artwork: cannot write " << o.name << "\n";
            return 1;
        }
    }
    return 0;
}
