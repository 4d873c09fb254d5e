#include "editor/PrintStyle.h"

#include <BinaryData.h>

namespace tidewell
{

PrintFace::PrintFace()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSansBold_ttf,
                                                         (size_t) BinaryData::DejaVuSansBold_ttfSize))
{
}

juce::Font PrintFace::withHeight (float height) const
{
    return juce::Font (typeface).withHeight (height);
}

} // namespace tidewell
