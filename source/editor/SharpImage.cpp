#include "editor/SharpImage.h"

#include <cmath>
#include <vector>

namespace tidewell
{

namespace
{
// For one axis: which source pixels each output pixel covers, and how much.
struct Span
{
    int first;
    std::vector<float> weights; // sum to 1
};

std::vector<Span> spans (int sourceLength, int outputLength)
{
    std::vector<Span> result ((size_t) outputLength);
    const auto ratio = (double) sourceLength / (double) outputLength;
    for (int i = 0; i < outputLength; ++i)
    {
        const auto from = ratio * i, to = ratio * (i + 1);
        auto& span = result[(size_t) i];
        span.first = (int) std::floor (from);
        for (auto p = span.first; p < juce::jmin (sourceLength, (int) std::ceil (to)); ++p)
        {
            const auto covered = juce::jmin (to, (double) p + 1.0) - juce::jmax (from, (double) p);
            span.weights.push_back ((float) (covered / ratio));
        }
    }
    return result;
}
} // namespace

juce::Image areaResampled (const juce::Image& source, juce::Rectangle<int> region, int width, int height)
{
    region = region.getIntersection (source.getBounds());
    if (region.isEmpty() || width <= 0 || height <= 0)
        return {};

    auto argb = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData in (argb, region.getX(), region.getY(), region.getWidth(), region.getHeight(),
                                      juce::Image::BitmapData::readOnly);
    const auto across = spans (region.getWidth(), width);
    const auto down = spans (region.getHeight(), height);

    // Across first, into premultiplied float channels, then down.
    std::vector<float> rows ((size_t) (region.getHeight() * width * 4));
    for (int y = 0; y < region.getHeight(); ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            const auto& span = across[(size_t) x];
            for (size_t k = 0; k < span.weights.size(); ++k)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (span.first + (int) k, y));
                const auto w = span.weights[k];
                sum[0] += w * (float) p->getAlpha();
                sum[1] += w * (float) p->getRed();
                sum[2] += w * (float) p->getGreen();
                sum[3] += w * (float) p->getBlue();
            }
            std::copy (sum, sum + 4, rows.begin() + ((std::ptrdiff_t) y * width + x) * 4);
        }

    juce::Image result (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    auto toByte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            const auto& span = down[(size_t) y];
            for (size_t k = 0; k < span.weights.size(); ++k)
            {
                const auto* row = &rows[((size_t) (span.first + (int) k) * (size_t) width + (size_t) x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += span.weights[k] * row[c];
            }
            const auto alpha = toByte (sum[0]);
            // Premultiplied: no colour channel above the alpha.
            auto* p = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            p->setARGB (alpha, juce::jmin (alpha, toByte (sum[1])), juce::jmin (alpha, toByte (sum[2])),
                        juce::jmin (alpha, toByte (sum[3])));
        }
    return result;
}

void ScaledDrawer::draw (juce::Graphics& g, const juce::Image& small, const juce::Image* sharp,
                         juce::Rectangle<int> dest, juce::Rectangle<int> source)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto sharpSource = source * 2;
    const auto usable = sharp != nullptr && sharp->isValid() && sharp->getBounds().contains (sharpSource)
                        && sharp->getWidth() == 2 * small.getWidth();

    if (! usable || scale <= 1.0f)
    {
        g.drawImage (small, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight(), false);
        return;
    }

    if (scale >= 1.99f)
    {
        g.drawImage (*sharp, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(),
                     sharpSource.getX(), sharpSource.getY(), sharpSource.getWidth(), sharpSource.getHeight(), false);
        return;
    }

    if (scale != cachedScale)
    {
        cache.clear();
        cachedScale = scale;
    }
    const auto key = std::make_tuple (source.getX(), source.getY(), source.getWidth(), source.getHeight());
    auto found = cache.find (key);
    if (found == cache.end())
        found = cache.emplace (key, areaResampled (*sharp, sharpSource, juce::roundToInt ((float) dest.getWidth() * scale),
                                                   juce::roundToInt ((float) dest.getHeight() * scale)))
                    .first;
    const auto& shrunk = found->second;
    g.drawImage (shrunk, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(),
                 0, 0, shrunk.getWidth(), shrunk.getHeight(), false);
}

} // namespace tidewell
