/*
 * Inspects the container bytes of an audio stream directly, without decoding samples. Each public
 * function recognises the container from the first 64 bytes, then, for the kinds it handles, walks
 * the chunk list from byte 12, just past the form type, to the chunk it needs. Two of them only
 * read and move the stream's position; the third patches size fields in a block of memory. An
 * unrecognised container gives an empty result or no change, not an error.
 */
#include "render/InputChecks.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace tidewell::render
{
namespace
{
struct Header
{
    char bytes[64] {};
    size_t size = 0;

    bool is (size_t at, const char* tag) const { return at + 4 <= size && std::memcmp (bytes + at, tag, 4) == 0; }
};

Header readHeader (juce::InputStream& in)
{
    Header h;
    // A failed read may return a negative count, which would turn into a huge size_t.
    h.size = (size_t) std::max (0, in.read (h.bytes, (int) sizeof (h.bytes)));
    return h;
}

// Position and declared size of the first chunk `id` at or after `from`,
// walking the chunk list (sizes little-endian for RIFF, big-endian for AIFF).
std::optional<std::pair<juce::int64, juce::int64>> findChunk (juce::InputStream& in, juce::int64 from, const char* id,
                                                              bool bigEndian)
{
    const auto length = in.getTotalLength();
    for (auto position = from; position + 8 <= length;)
    {
        char chunk[8];
        if (! in.setPosition (position) || in.read (chunk, 8) != 8)
            return std::nullopt;
        const auto* b = reinterpret_cast<const unsigned char*> (chunk + 4);
        // The top byte is widened before its shift, so a size such as 0xffffffff stays positive
        // and the walk only moves forward.
        const juce::int64 size = bigEndian ? ((juce::int64) b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3])
                                           : ((juce::int64) b[3] << 24 | b[2] << 16 | b[1] << 8 | b[0]);
        if (std::memcmp (chunk, id, 4) == 0)
            return std::pair { position + 8, size };
        // Chunks are padded to an even length: a 5-byte chunk moves the walk on by 8 + 5 + 1 = 14
        // bytes.
        position += 8 + size + (size & 1);
    }
    return std::nullopt;
}
} // namespace

std::optional<juce::int64> framesPresent (juce::InputStream& in, int bytesPerFrame)
{
    if (bytesPerFrame <= 0 || ! in.setPosition (0))
        return std::nullopt;
    const auto h = readHeader (in);
    const auto length = in.getTotalLength();

    if ((h.is (0, "RIFF") || h.is (0, "RF64")) && h.is (8, "WAVE"))
    {
        // The division drops a partial last frame: 1003 bytes at 4 bytes per frame give 250.
        if (const auto data = findChunk (in, 12, "data", false))
            return (length - data->first) / bytesPerFrame;
        return 0;
    }
    if (h.is (0, "FORM") && (h.is (8, "AIFF") || h.is (8, "AIFC")))
    {
        // The sound data chunk starts with an offset and a block size.
        if (const auto data = findChunk (in, 12, "SSND", true))
            return std::max<juce::int64> (0, length - data->first - 8) / bytesPerFrame;
        return 0;
    }
    return std::nullopt;
}

juce::String unsupportedEncoding (juce::InputStream& in)
{
    if (! in.setPosition (0))
        return {};
    const auto h = readHeader (in);

    if (h.is (0, "riff") && h.size >= 16 && (unsigned char) h.bytes[4] == 0x2e && (unsigned char) h.bytes[5] == 0x91)
        return "unsupported format: Sony Wave64 (.w64); convert it to WAV first";
    if (! ((h.is (0, "RIFF") || h.is (0, "RF64")) && h.is (8, "WAVE")))
        return {};

    const auto fmt = findChunk (in, 12, "fmt ", false);
    unsigned char f[40] {};
    // The bit depth ends at byte 15, so fewer than 16 bytes are no use; the read is capped at the
    // buffer's 40.
    if (! fmt.has_value() || fmt->second < 16 || ! in.setPosition (fmt->first)
        || in.read (f, (int) std::min<juce::int64> (fmt->second, 40)) < 16)
        return {};
    int tag = f[0] | f[1] << 8;
    const int bits = f[14] | f[15] << 8;
    if (tag == 0xfffe && fmt->second >= 40)
        tag = f[24] | f[25] << 8;   // the sub-format GUID starts with the plain format tag

    static const std::map<int, const char*> names {
        { 2, "Microsoft ADPCM" }, { 6, "A-law" }, { 7, "mu-law" }, { 0x11, "IMA ADPCM" }, { 0x31, "GSM 6.10" },
        { 0x50, "MPEG" }, { 0x55, "MP3" },
    };
    // Has to be tested apart from the last check, which lets float (3) through at any bit depth.
    if (tag == 3 && bits == 64)
        return "unsupported encoding: 64-bit float WAV; convert it to 32-bit float first";
    if (tag == 1 && bits > 32)
        return "unsupported encoding: " + juce::String (bits) + "-bit integer WAV";
    if (const auto known = names.find (tag); known != names.end())
        return "unsupported encoding: " + juce::String (known->second) + " WAV";
    if (tag != 1 && tag != 3)
        return "unsupported encoding: WAV format tag 0x" + juce::String::toHexString (tag);
    return {};
}

void fixStreamedWavSizes (juce::MemoryBlock& data)
{
    juce::MemoryInputStream in (data, false);
    const auto h = readHeader (in);
    if (! (h.is (0, "RIFF") && h.is (8, "WAVE")))
        return;
    const auto chunk = findChunk (in, 12, "data", false);
    const auto total = (juce::int64) data.getSize();
    // A declared size that fits is kept, since other chunks may follow the data.
    if (! chunk.has_value() || chunk->first + chunk->second <= total)
        return;

    auto* bytes = static_cast<unsigned char*> (data.getData());
    auto put = [bytes] (juce::int64 at, juce::int64 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = (unsigned char) ((value >> (8 * i)) & 0xff);
    };
    // Both size fields end where the bytes they count begin: with data at byte 44 of a 1044-byte
    // stream they become 1000 and 1036. Larger values are capped at what 32 bits hold.
    put (chunk->first - 4, std::min<juce::int64> (total - chunk->first, 0xffffffffLL));
    put (4, std::min<juce::int64> (total - 8, 0xffffffffLL));
}

} // namespace tidewell::render
