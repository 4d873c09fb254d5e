#include "editor/SharpImage.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
    std::vector<float> weights; // sum to 1 where the source covers the whole pixel
};

// Output pixel i covers source pixels ratio * (i - offset) to ratio * (i + 1 - offset).
std::vector<Span> spans (int sourceLength, int outputLength, double ratio, double offset)
{
    std::vector<Span> result ((size_t) outputLength);
    for (int i = 0; i < outputLength; ++i)
    {
        const auto from = juce::jmax (0.0, ratio * (i - offset));
        const auto to = juce::jmin ((double) sourceLength, ratio * (i + 1 - offset));
        auto& span = result[(size_t) i];
        span.first = juce::jlimit (0, sourceLength - 1, (int) std::floor (from));
        for (auto p = span.first; p < (int) std::ceil (to); ++p)
        {
            const auto covered = juce::jmin (to, (double) p + 1.0) - juce::jmax (from, (double) p);
            span.weights.push_back ((float) (juce::jmax (0.0, covered) / ratio));
        }
    }
    return result;
}

juce::Image resampled (const juce::Image& source, juce::Rectangle<int> region, const std::vector<Span>& across,
                       const std::vector<Span>& down)
{
    const auto width = (int) across.size(), height = (int) down.size();
    auto argb = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData in (argb, region.getX(), region.getY(), region.getWidth(), region.getHeight(),
                                      juce::Image::BitmapData::readOnly);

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

// v less the nearest whole number: -0.5 to 0.5.
double offNearest (double v) { return v - std::floor (v + 0.5); }

// v less the whole number at or below it, where a hair below a whole number
// counts as that number (the scale's float rounding).
double aboveWhole (double v)
{
    const auto f = v - std::floor (v);
    return f > 1.0 - 1.0e-4 ? 0.0 : f;
}
} // namespace

juce::Image areaResampled (const juce::Image& source, juce::Rectangle<int> region, int width, int height)
{
    region = region.getIntersection (source.getBounds());
    if (region.isEmpty() || width <= 0 || height <= 0)
        return {};
    return resampled (source, region,
                      spans (region.getWidth(), width, (double) region.getWidth() / (double) width, 0.0),
                      spans (region.getHeight(), height, (double) region.getHeight() / (double) height, 0.0));
}

juce::Image areaResampledOnGrid (const juce::Image& source, juce::Rectangle<int> region, double size,
                                 juce::Point<double> offset)
{
    region = region.getIntersection (source.getBounds());
    if (region.isEmpty() || size <= 0.0)
        return {};
    auto cells = [size] (int length, double start) { return (int) std::ceil (start + length * size - 1.0e-6); };
    return resampled (source, region,
                      spans (region.getWidth(), cells (region.getWidth(), offset.x), 1.0 / size, offset.x),
                      spans (region.getHeight(), cells (region.getHeight(), offset.y), 1.0 / size, offset.y));
}

juce::Point<double> deviceOriginFraction (juce::Graphics& g)
{
    // With this transform a user unit is 1/256 device pixel, with the same
    // origin: the clip's left edge, a whole device pixel, comes back as the
    // whole user position at or left of it, so the origin's fraction shows
    // in 1/256 steps, exactly where it is a multiple of 1/256 (a half, at
    // 1.5 and an odd place: the grid then rounds it the same way each time).
    constexpr float magnification = 256.0f;
    const juce::Graphics::ScopedSaveState state (g);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.addTransform (juce::AffineTransform::scale (1.0f / (scale * magnification)));
    const auto clip = g.getClipBounds();
    if (clip.isEmpty())
        return {};
    auto fraction = [] (int edge) {
        const auto origin = -(double) edge / (double) magnification; // the origin, less the edge
        return origin - std::floor (origin);
    };
    return { fraction (clip.getX()), fraction (clip.getY()) };
}

void ScaledDrawer::draw (juce::Graphics& g, const juce::Component& owner, const juce::Image& small,
                         const juce::Image* sharp, juce::Rectangle<int> dest, juce::Rectangle<int> source)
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

    // The grid: the editor's corner (or the owner's, outside an editor) moved
    // to the nearest whole device pixel. origin is where the owner's corner
    // lies between device pixels; the picture's corner lies s * (its place
    // in the editor) from the grid's, so offset into its first pixel.
    const juce::Component* anchor = dynamic_cast<const juce::AudioProcessorEditor*> (&owner);
    if (anchor == nullptr)
        anchor = owner.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (anchor == nullptr)
        anchor = &owner;
    const auto inAnchor = anchor->getLocalPoint (&owner, juce::Point<int>());
    const auto origin = deviceOriginFraction (g);
    const auto s = (double) scale;
    const juce::Point<double> place (s * (inAnchor.x + dest.getX()), s * (inAnchor.y + dest.getY()));
    const juce::Point<double> offset (aboveWhole (place.x), aboveWhole (place.y));
    // The picture's first device pixel, from the owner's corner: the grid's
    // corner is the owner's corner less its own offset from the nearest pixel.
    auto firstPixel = [s] (double ownerFraction, int ownerInAnchor, double placeInAnchor, double into) {
        const auto gridShift = offNearest (ownerFraction - s * ownerInAnchor);
        return std::floor (ownerFraction - gridShift + (placeInAnchor - s * ownerInAnchor) - into + 0.5) - ownerFraction;
    };
    const auto x = firstPixel (origin.x, inAnchor.x, place.x, offset.x);
    const auto y = firstPixel (origin.y, inAnchor.y, place.y, offset.y);

    const auto key = std::make_tuple (source.getX(), source.getY(), source.getWidth(), source.getHeight(),
                                      juce::roundToInt (offset.x * 1024.0), juce::roundToInt (offset.y * 1024.0));
    auto found = cache.find (key);
    if (found == cache.end())
        found = cache.emplace (key, areaResampledOnGrid (*sharp, sharpSource, s / 2.0, offset)).first;

    // In device pixels from here on: the picture is copied, not resampled.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (found->second, juce::AffineTransform::translation ((float) x, (float) y));
}

} // namespace tidewell
