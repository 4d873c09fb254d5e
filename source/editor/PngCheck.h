#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace tidewell
{

// True when the bytes are a structurally complete PNG: the signature, an IHDR
// first, every chunk inside the data with a matching CRC, at least one IDAT
// and a closing IEND. The system libpng can crash on truncated or corrupted
// files instead of failing cleanly, so nothing is handed to the decoder
// without passing this check. Any thread; reads only the given bytes.
bool isWellFormedPng (const void* data, size_t size) noexcept;

// juce::ImageCache::getFromMemory for PNG data, returning an empty image for
// bytes that fail isWellFormedPng. An image still in the cache is returned
// without checking or decoding again. Message thread (the image cache).
juce::Image loadCachedPng (const void* data, int size);

} // namespace tidewell
