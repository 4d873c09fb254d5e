// tidewell-artwork: draws the editor's seven PNG images, each at its own size
// (background.png, ...) and at twice the size for HiDPI screens (background_2x.png, ...).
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
#include <vector>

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

struct NamedImage
{
    juce::String name;
    artwork::Canvas canvas;
    juce::Image::PixelFormat format;
};

// The seven images at the render scale in force.
std::vector<NamedImage> renderImages (const artwork::Fonts& fonts)
{
    using namespace artwork;
    const auto base = renderBase (fonts);

    auto knobStrip = [&] (layout::Box box) {
        std::vector<Canvas> frames;
        frames.reserve ((size_t) layout::knobFrames);
        for (int i = 0; i < layout::knobFrames; ++i)
            frames.push_back (renderKnobFrame (base, box, knobAngleForFrame (i)));
        return stackFrames (frames);
    };

    auto depth = knobStrip (layout::depthKnob);
    auto speed = knobStrip (layout::speedKnob);
    auto mix = knobStrip (layout::mixKnob);
    auto led = stackFrames ({ renderLedFrame (base, false), renderLedFrame (base, true) });
    auto push = stackFrames ({ renderPushSwitchFrame (base, false), renderPushSwitchFrame (base, true) });
    auto stereo = stackFrames ({ renderStereoFrame (false), renderStereoFrame (true) });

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

    std::vector<NamedImage> images;
    images.push_back ({ "background", std::move (background), juce::Image::ARGB });
    images.push_back ({ "knob_depth", std::move (depth), juce::Image::ARGB });
    images.push_back ({ "knob_speed", std::move (speed), juce::Image::ARGB });
    images.push_back ({ "knob_mix", std::move (mix), juce::Image::ARGB });
    images.push_back ({ "led_on", std::move (led), juce::Image::ARGB });
    images.push_back ({ "switch_on", std::move (push), juce::Image::RGB });
    images.push_back ({ "switch_stereo", std::move (stereo), juce::Image::ARGB });
    return images;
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

    for (const int scale : { 1, 2 })
    {
        const artwork::ScopedRenderScale atScale (scale);
        const auto suffix = scale == 1 ? juce::String() : "_" + juce::String (scale) + "x";
        for (const auto& image : renderImages (fonts))
        {
            const auto name = image.name + suffix + ".png";
            if (! writePng (artwork::toImage (image.canvas, image.format), outFolder.getChildFile (name)))
            {
                std::cerr << "tidewell-artwork: cannot write " << outFolder.getChildFile (name).getFullPathName() << "\n";
                return 1;
            }
        }
    }
    return 0;
}
