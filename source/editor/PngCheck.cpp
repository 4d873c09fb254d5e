/*
 * Checks the structure and checksums of PNG data before JUCE decodes it, and keeps decoded
 * pictures in JUCE's image cache. Loading looks in the cache first, so the check runs only on a
 * miss.
 */
#include "editor/PngCheck.h"

#include <array>
#include <cstdint>

namespace tidewell
{

namespace
{
std::array<uint32_t, 256> makeCrcTable() noexcept
{
    std::array<uint32_t, 256> table {};
    for (uint32_t n = 0; n < 256; ++n)
    {
        auto c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

uint32_t crc32 (const uint8_t* bytes, size_t length) noexcept
{
    // Built on the first call and reused for every later chunk.
    static const auto table = makeCrcTable();
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ bytes[i]) & 0xffu] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

uint32_t readBigEndian (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

bool hasType (const uint8_t* p, const char* type) noexcept
{
    return p[0] == (uint8_t) type[0] && p[1] == (uint8_t) type[1] && p[2] == (uint8_t) type[2] && p[3] == (uint8_t) type[3];
}

// Far above any picture of this editor; keeps a damaged header from asking
// the decoder for gigabytes.
constexpr uint64_t maximumPixels = 1u << 26;
} // namespace

bool isWellFormedPng (const void* data, size_t size) noexcept
{
    static constexpr uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (data == nullptr || size < sizeof (signature))
        return false;

    const auto* bytes = static_cast<const uint8_t*> (data);
    for (size_t i = 0; i < sizeof (signature); ++i)
        if (bytes[i] != signature[i])
            return false;

    size_t pos = sizeof (signature);
    bool first = true, sawData = false;

    // A chunk takes at least 12 bytes: length, type and checksum, 4 each. The length test below
    // keeps pos from passing size, so this subtraction cannot wrap.
    while (size - pos >= 12)
    {
        const auto length = readBigEndian (bytes + pos);
        // With 20 bytes left, a body of up to 8 fits. Subtracting from the remainder avoids a sum
        // that could overflow.
        if (length > 0x7fffffffu || (size_t) length > size - pos - 12)
            return false;

        const auto* type = bytes + pos + 4;
        const auto* body = type + 4;
        // The checksum covers the type and the body but not the length, hence the 4 extra bytes.
        if (crc32 (type, (size_t) length + 4) != readBigEndian (body + length))
            return false;

        if (first)
        {
            if (! hasType (type, "IHDR") || length != 13)
                return false;
            const auto width = readBigEndian (body), height = readBigEndian (body + 4);
            // The product is taken in 64 bits, as two 32-bit sides could wrap to a small number.
            // 8192 x 8192 is exactly the limit and passes.
            if (width == 0 || height == 0 || (uint64_t) width * height > maximumPixels)
                return false;
            first = false;
        }
        else if (hasType (type, "IDAT"))
        {
            sawData = true;
        }
        else if (hasType (type, "IEND"))
        {
            // Bytes after the end chunk are not looked at; data that runs out before one is
            // refused below.
            return sawData;
        }

        pos += (size_t) length + 12;
    }
    return false;
}

juce::Image loadCachedPng (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    // Same key as ImageCache::getFromMemory.
    auto cached = juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data);
    // The key is the address alone, so data must stay in place with the same contents while its
    // picture is cached. Refused data is not cached and is checked again on each call.
    if (cached.isValid())
        return cached;

    if (! isWellFormedPng (data, (size_t) size))
        return {};

    return juce::ImageCache::getFromMemory (data, size);
}

} // namespace tidewell
