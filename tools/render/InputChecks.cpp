#include "render/InputChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace tidewell::render
{
namespace
{
// A chunk of a RIFF or IFF file: where its body starts and what it declares.
struct Chunk
{
    char id[5] {};
    juce::int64 body = 0;
    juce::int64 size = 0;
};

// Up to `count` bytes at `at` (fewer at the end of the stream).
std::vector<unsigned char> bytesAt (juce::InputStream& in, juce::int64 at, int count)
{
    std::vector<unsigned char> bytes ((size_t) count);
    const int n = in.setPosition (at) ? in.read (bytes.data(), count) : 0;
    bytes.resize ((size_t) std::max (0, n));
    return bytes;
}

// The chunk list from `from`; stops at the first chunk that runs past the
// end of the file, and keeps it, so its declared size can be judged.
std::vector<Chunk> walkChunks (juce::InputStream& in, juce::int64 from, bool bigEndian)
{
    const auto length = in.getTotalLength();
    std::vector<Chunk> chunks;
    for (auto position = from; position + 8 <= length && chunks.size() < 4096;)
    {
        const auto header = bytesAt (in, position, 8);
        if (header.size() < 8)
            break;
        const auto* b = header.data() + 4;
        const juce::int64 size = bigEndian ? ((juce::int64) b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3])
                                           : ((juce::int64) b[3] << 24 | b[2] << 16 | b[1] << 8 | b[0]);
        Chunk chunk;
        std::memcpy (chunk.id, header.data(), 4);
        chunk.body = position + 8;
        chunk.size = size;
        chunks.push_back (chunk);
        if (chunk.body + size > length)
            break;
        position = chunk.body + size + (size & 1);
    }
    return chunks;
}

// A chunk ID as text, whatever bytes it holds.
juce::String printable (const char* id)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
        text += juce::String::charToString (id[i] >= 0x20 && id[i] < 0x7f ? (juce::juce_wchar) id[i] : '?');
    return text.trimEnd();
}

// Why the chunk list holds no `what` chunk: none is there, or the walk
// stopped at a chunk that runs past the end of the file.
juce::String missingChunkReason (const std::vector<Chunk>& chunks, juce::int64 length, const char* what)
{
    if (! chunks.empty() && chunks.back().body + chunks.back().size > length)
        return "its '" + printable (chunks.back().id) + "' chunk runs past the end of the file, and no "
               + what + " chunk comes before it";
    return juce::String ("there is no ") + what + " chunk";
}

const Chunk* find (const std::vector<Chunk>& chunks, const char* id)
{
    for (const auto& chunk : chunks)
        if (std::memcmp (chunk.id, id, 4) == 0)
            return &chunk;
    return nullptr;
}

unsigned little (const unsigned char* b, int bytes)
{
    unsigned value = 0;
    for (int i = bytes; --i >= 0;)
        value = value << 8 | b[i];
    return value;
}

unsigned big (const unsigned char* b, int bytes)
{
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | b[i];
    return value;
}

// A 64-bit little-endian size; one beyond INT64_MAX (a damaged header) is
// taken as INT64_MAX, more than any file holds.
juce::int64 little64 (const unsigned char* b)
{
    const auto value = (juce::uint64) little (b, 4) | (juce::uint64) little (b + 4, 4) << 32;
    return (juce::int64) std::min<juce::uint64> (value, (juce::uint64) std::numeric_limits<juce::int64>::max());
}

ContainerCheck damaged (const juce::String& what)
{
    ContainerCheck check;
    check.damage = what;
    return check;
}

bool isPlaceholder (juce::int64 size) { return size == 0 || size >= 0x7f000000; }

juce::String bitDepthDamage (int bits, const char* kind)
{
    return "unsupported bit depth: " + juce::String (bits) + "-bit " + kind
           + " (8, 16, 24 and 32 bits are read; convert it first)";
}

// Frame size, channels and bit depth of a WAV's format chunk, or what is wrong with them.
juce::String wavFormatDamage (const unsigned char* f, juce::int64 size, int& blockAlign, bool& fixedFrames,
                              std::optional<int>& formatTag)
{
    if (size < 16)
        return "its format chunk is " + juce::String (size) + " bytes, too short to describe the audio";
    int tag = (int) little (f, 2);
    const int channels = (int) little (f + 2, 2);
    const auto rate = little (f + 4, 4);
    blockAlign = (int) little (f + 12, 2);
    const int bits = (int) little (f + 14, 2);
    if (tag == 0xfffe && size >= 40)
        tag = (int) little (f + 24, 2); // the sub-format GUID starts with the plain format tag
    formatTag = tag;
    if (channels == 0)
        return "its header declares 0 channels";
    if (rate == 0)
        return "its header declares a sample rate of 0 Hz";
    const bool pcm = tag == 1, floating = tag == 3, law = tag == 6 || tag == 7;
    if (! (pcm || floating || law))
    {
        // ADPCM, GSM and the like: a block holds many frames, and only the
        // codec's own reader knows how many.
        fixedFrames = false;
        return {};
    }
    if (pcm && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return bitDepthDamage (bits, "PCM");
    if (floating && bits != 32 && bits != 64)
        return bitDepthDamage (bits, "float");
    if (law && bits != 8)
        return bitDepthDamage (bits, tag == 6 ? "A-law" : "mu-law");
    if (blockAlign != channels * bits / 8)
        return "its header declares frames of " + juce::String (blockAlign) + " bytes, but " + juce::String (channels)
               + " channels of " + juce::String (bits) + " bits take " + juce::String (channels * bits / 8);
    return {};
}

// The RF64 data size, from the ds64 chunk that replaces the 32-bit sizes.
std::optional<juce::int64> rf64DataSize (juce::InputStream& in, const std::vector<Chunk>& chunks)
{
    const auto* ds64 = find (chunks, "ds64");
    if (ds64 == nullptr || ds64->size < 16)
        return std::nullopt;
    const auto b = bytesAt (in, ds64->body + 8, 8);
    if (b.size() < 8)
        return std::nullopt;
    return little64 (b.data());
}

ContainerCheck checkWav (juce::InputStream& in, bool rf64)
{
    ContainerCheck result;
    const auto length = in.getTotalLength();
    const auto chunks = walkChunks (in, 12, false);
    const auto* fmt = find (chunks, "fmt ");
    const auto* data = find (chunks, "data");
    if (fmt == nullptr)
        return damaged (data == nullptr ? "no audio data: there is neither a format nor a data chunk" : "it has no format chunk");
    const auto f = bytesAt (in, fmt->body, (int) std::min<juce::int64> (fmt->size, 40));
    int blockAlign = 0;
    bool fixedFrames = true;
    result.damage = wavFormatDamage (f.data(), (juce::int64) f.size(), blockAlign, fixedFrames, result.formatTag);
    if (result.damage.isNotEmpty() || blockAlign == 0)
        return result;
    if (data == nullptr)
        return damaged ("no audio data: " + missingChunkReason (chunks, length, "data"));
    auto declared = data->size;
    if (rf64 && declared == 0xffffffff)
        declared = rf64DataSize (in, chunks).value_or (declared);
    const auto present = std::min (declared, length - data->body);
    if (declared == 0)
        result.damage = "no audio data: its data chunk is empty";
    else if (! fixedFrames)
        std::tie (result.declaredBytes, result.presentBytes) = std::pair (declared, present);
    else
        std::tie (result.declaredFrames, result.presentFrames) = std::pair (declared / blockAlign, present / blockAlign);
    return result;
}

juce::String aiffFormatDamage (const unsigned char* c, juce::int64 size, bool aifc, int& frameBytes)
{
    if (size < 18)
        return "its common chunk is " + juce::String (size) + " bytes, too short to describe the audio";
    const int channels = (int) big (c, 2);
    const int bits = (int) big (c + 6, 2);
    const int exponent = (int) (big (c + 8, 2) & 0x7fff);
    juce::String compression = "NONE";
    if (aifc && size >= 22)
        compression = juce::String (juce::CharPointer_ASCII (reinterpret_cast<const char*> (c + 18)), 4);
    if (channels == 0)
        return "its header declares 0 channels";
    if (exponent == 0 || (c[8] & 0x80) != 0)
        return "its header declares a sample rate of 0 Hz or less";
    // Encodings of a fixed frame size; others (compressed) the library judges.
    const auto lower = compression.toLowerCase();
    const int fixedBytes = lower == "fl32" ? 4 : lower == "fl64"                  ? 8
                                             : lower == "ulaw" || lower == "alaw" ? 1
                                                                                  : 0;
    if (fixedBytes != 0)
    {
        frameBytes = channels * fixedBytes;
        return {};
    }
    const bool pcm = compression == "NONE" || compression == "twos" || compression == "sowt" || compression == "raw ";
    if (! pcm)
        return {};
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return bitDepthDamage (bits, "PCM");
    frameBytes = channels * bits / 8;
    return {};
}

ContainerCheck checkAiff (juce::InputStream& in, bool aifc)
{
    ContainerCheck result;
    const auto length = in.getTotalLength();
    const auto chunks = walkChunks (in, 12, true);
    const auto* comm = find (chunks, "COMM");
    const auto* ssnd = find (chunks, "SSND");
    if (comm == nullptr)
        return damaged (ssnd == nullptr ? "no audio data: there is neither a common nor a sound data chunk" : "it has no common chunk");
    const auto c = bytesAt (in, comm->body, (int) std::min<juce::int64> (comm->size, 22));
    int frameBytes = 0;
    result.damage = aiffFormatDamage (c.data(), (juce::int64) c.size(), aifc, frameBytes);
    if (result.damage.isNotEmpty())
        return result;
    const juce::int64 frames = big (c.data() + 2, 4);
    if (frames == 0 && frameBytes != 0)
        return damaged ("no audio data: its header declares 0 frames");
    if (ssnd == nullptr)
        return damaged ("no audio data: " + missingChunkReason (chunks, length, "sound data"));
    const auto s = bytesAt (in, ssnd->body, 8);
    if (ssnd->size < 8 || s.size() < 8)
        return damaged ("its sound data chunk is too short to hold its own offset");
    const juce::int64 offset = big (s.data(), 4);
    if (offset > ssnd->size - 8)
        return damaged ("its sound data starts at offset " + juce::String (offset) + ", past the end of its chunk");
    const auto start = ssnd->body + 8 + offset;
    const auto present = std::max<juce::int64> (0, std::min (ssnd->size - 8 - offset, length - start));
    if (frameBytes == 0) // a compressed encoding
        std::tie (result.declaredBytes, result.presentBytes) = std::pair (ssnd->size - 8 - offset, present);
    else
        std::tie (result.declaredFrames, result.presentFrames) = std::pair (frames, present / frameBytes);
    return result;
}

// Wave64: RIFF with 16-byte GUIDs for chunk IDs (the first four bytes the
// RIFF tag) and 64-bit little-endian sizes that count the chunk's own 24-byte
// header; chunks are aligned to 8 bytes.
ContainerCheck checkWave64 (juce::InputStream& in)
{
    const auto length = in.getTotalLength();
    juce::int64 fmtBody = -1, fmtSize = 0, dataBody = -1, dataSize = 0;
    for (juce::int64 position = 40; position + 24 <= length;)
    {
        const auto h = bytesAt (in, position, 24);
        if (h.size() < 24)
            break;
        const auto size = little64 (h.data() + 16);
        if (size < 24 || size > (juce::int64) 1 << 50)
            return damaged ("its '" + printable (reinterpret_cast<const char*> (h.data())) + "' chunk declares "
                            + juce::String (size) + " bytes, which cannot be right");
        if (std::memcmp (h.data(), "fmt ", 4) == 0)
            std::tie (fmtBody, fmtSize) = std::pair (position + 24, size - 24);
        if (std::memcmp (h.data(), "data", 4) == 0)
        {
            std::tie (dataBody, dataSize) = std::pair (position + 24, size - 24);
            break;
        }
        position += (size + 7) & ~(juce::int64) 7;
    }
    if (fmtBody < 0)
        return damaged (dataBody < 0 ? "no audio data: there is neither a format nor a data chunk" : "it has no format chunk");
    const auto f = bytesAt (in, fmtBody, (int) std::min<juce::int64> (fmtSize, 40));
    int blockAlign = 0;
    bool fixedFrames = true;
    ContainerCheck result;
    result.damage = wavFormatDamage (f.data(), (juce::int64) f.size(), blockAlign, fixedFrames, result.formatTag);
    if (result.damage.isNotEmpty() || blockAlign == 0)
        return result;
    if (dataBody < 0)
        return damaged ("no audio data: there is no data chunk");
    const auto present = std::max<juce::int64> (0, std::min (dataSize, length - dataBody));
    if (dataSize == 0)
        result.damage = "no audio data: its data chunk is empty";
    else if (! fixedFrames)
        std::tie (result.declaredBytes, result.presentBytes) = std::pair (dataSize, present);
    else
        std::tie (result.declaredFrames, result.presentFrames) = std::pair (dataSize / blockAlign, present / blockAlign);
    return result;
}

juce::int64 big64 (const unsigned char* b) { return (juce::int64) ((juce::uint64) big (b, 4) << 32 | big (b + 4, 4)); }

// CAF: "caff", then chunks of a type and a 64-bit big-endian size; the data
// chunk (an edit count, then the audio) may declare -1, "to the end of the
// file". Only linear PCM has a fixed frame size to judge a length by.
ContainerCheck checkCaf (juce::InputStream& in)
{
    const auto length = in.getTotalLength();
    juce::int64 bytesPerFrame = 0;
    for (juce::int64 position = 8; position + 12 <= length;)
    {
        const auto h = bytesAt (in, position, 12);
        if (h.size() < 12)
            break;
        const auto size = big64 (h.data() + 4);
        const auto body = position + 12;
        if (std::memcmp (h.data(), "desc", 4) == 0 && size >= 32)
        {
            const auto d = bytesAt (in, body, 32);
            if (d.size() == 32 && std::memcmp (d.data() + 8, "lpcm", 4) == 0 && big (d.data() + 20, 4) == 1)
                bytesPerFrame = big (d.data() + 16, 4);
        }
        if (std::memcmp (h.data(), "data", 4) == 0)
        {
            if (size == -1)
                return {};
            ContainerCheck result;
            // A size below the edit count's 4 bytes declares no audio; the
            // test also keeps the subtraction from overflowing at INT64_MIN.
            const auto declared = size < 4 ? juce::int64 { 0 } : size - 4;
            const auto present = std::max<juce::int64> (0, std::min (declared, length - body - 4));
            if (bytesPerFrame <= 0) // compressed (ALAC, IMA ADPCM): the packet table counts the frames
                std::tie (result.declaredBytes, result.presentBytes) = std::pair (declared, present);
            else
                std::tie (result.declaredFrames, result.presentFrames) = std::pair (declared / bytesPerFrame, present / bytesPerFrame);
            return result;
        }
        if (size < 0 || size > length)
            return {}; // the library judges the rest
        position = body + size;
    }
    return {};
}

// AU: ".snd", then the data offset, the data size (0xffffffff: unknown, to
// the end of the file), the encoding, the rate and the channels, all 32-bit
// big-endian (".sdn"/"dns." little-endian on some old machines).
ContainerCheck checkAu (juce::InputStream& in)
{
    const auto h = bytesAt (in, 0, 24);
    if (h.size() < 24)
        return {};
    const bool bigEndian = h[0] == '.';
    auto field = [&] (int at) { return (juce::int64) (bigEndian ? big (h.data() + at, 4) : little (h.data() + at, 4)); };
    const auto offset = field (4), size = field (8), encoding = field (12), channels = field (20);
    if (size == 0xffffffff || offset < 24 || channels <= 0)
        return {}; // the library judges the rest
    const auto present = std::max<juce::int64> (0, std::min (size, in.getTotalLength() - offset));
    // mu-law, 8 to 32-bit PCM, float, double, A-law: a fixed frame size.
    const int sampleBytes = encoding == 1 || encoding == 2 || encoding == 27 ? 1
                            : encoding >= 3 && encoding <= 5                 ? (int) encoding - 1
                            : encoding == 6                                  ? 4
                            : encoding == 7                                  ? 8
                                                                             : 0;
    ContainerCheck result;
    if (size == 0)
        result.damage = "no audio data: its header declares no sound data";
    else if (sampleBytes == 0)
        std::tie (result.declaredBytes, result.presentBytes) = std::pair (size, present);
    else
        std::tie (result.declaredFrames, result.presentFrames) = std::pair (size / (sampleBytes * channels), present / (sampleBytes * channels));
    return result;
}

enum class Kind
{
    other,
    wav,
    rf64,
    wave64,
    aiff,
    aifc,
    caf,
    au
};

Kind kindOf (juce::InputStream& in)
{
    const auto h = bytesAt (in, 0, 12);
    if (h.size() < 12)
        return Kind::other;
    auto is = [&] (size_t at, const char* tag) { return std::memcmp (h.data() + at, tag, 4) == 0; };
    if (is (0, "RIFF") && is (8, "WAVE"))
        return Kind::wav;
    if (is (0, "RF64") && is (8, "WAVE"))
        return Kind::rf64;
    if (is (0, "caff"))
        return Kind::caf;
    if (is (0, "riff") && h[4] == 0x2e && h[5] == 0x91)
        return Kind::wave64;
    if (is (0, "FORM") && is (8, "AIFF"))
        return Kind::aiff;
    if (is (0, "FORM") && is (8, "AIFC"))
        return Kind::aifc;
    if (is (0, ".snd") || is (0, "dns."))
        return Kind::au;
    return Kind::other;
}

void putSize (unsigned char* at, juce::int64 value, bool bigEndian)
{
    const auto v = (juce::uint32) std::min<juce::int64> (value, 0xffffffffLL);
    for (int i = 0; i < 4; ++i)
        at[bigEndian ? 3 - i : i] = (unsigned char) ((v >> (8 * i)) & 0xff);
}
} // namespace

bool isDecodedFormatTag (int tag)
{
    // PCM, MS ADPCM, float, A-law, mu-law, IMA ADPCM, GSM 6.10, NMS ADPCM,
    // G.721, MPEG layers I/II and III.
    for (const int decoded : { 0x01, 0x02, 0x03, 0x06, 0x07, 0x11, 0x31, 0x38, 0x40, 0x50, 0x55 })
        if (tag == decoded)
            return true;
    return false;
}

ContainerCheck checkContainer (juce::InputStream& in)
{
    switch (kindOf (in))
    {
        case Kind::wav: return checkWav (in, false);
        case Kind::rf64: return checkWav (in, true);
        case Kind::wave64: return checkWave64 (in);
        case Kind::caf: return checkCaf (in);
        case Kind::aiff: return checkAiff (in, false);
        case Kind::aifc: return checkAiff (in, true);
        case Kind::au: return checkAu (in);
        case Kind::other: break;
    }
    return {};
}

namespace
{
void putLittle64 (unsigned char* at, juce::int64 value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = (unsigned char) (((juce::uint64) value >> (8 * i)) & 0xff);
}

void putBig64 (unsigned char* at, juce::int64 value)
{
    for (int i = 0; i < 8; ++i)
        at[7 - i] = (unsigned char) (((juce::uint64) value >> (8 * i)) & 0xff);
}

// The sizes a RIFF (WAV, RF64) or IFF (AIFF) writer on a pipe leaves.
void fixRiffSizes (unsigned char* bytes, juce::int64 headSize, juce::int64 total, Kind kind)
{
    juce::MemoryInputStream in (bytes, (size_t) headSize, false);
    const bool aiff = kind == Kind::aiff || kind == Kind::aifc;
    const auto chunks = walkChunks (in, 12, aiff);
    const auto* sound = find (chunks, aiff ? "SSND" : "data");
    // A size the stream holds is real (a placeholder 0 aside): it is judged.
    if (sound == nullptr || sound->body > headSize || (sound->size != 0 && sound->body + sound->size <= total))
        return;
    const auto size = total - sound->body;
    if (kind == Kind::rf64)
    {
        // RF64 keeps its sizes in "ds64": left 0 by a writer that cannot seek back.
        const auto* ds64 = find (chunks, "ds64");
        if (sound->size != 0xffffffff || ds64 == nullptr || ds64->size < 24 || ds64->body + 24 > headSize
            || little64 (bytes + ds64->body + 8) != 0)
            return;
        putLittle64 (bytes + ds64->body, total - 8);
        putLittle64 (bytes + ds64->body + 8, size);
        return;
    }
    if (! isPlaceholder (sound->size))
        return;
    putSize (bytes + sound->body - 4, size, aiff);
    putSize (bytes + 4, total - 8, aiff);
    const auto* comm = aiff ? find (chunks, "COMM") : nullptr;
    if (comm == nullptr || comm->size < 18 || comm->body + 8 > headSize || size < 8 || sound->body + 4 > headSize)
        return;
    const auto b = bytes + comm->body;
    const auto frameBytes = (juce::int64) big (b, 2) * (((juce::int64) big (b + 6, 2) + 7) / 8);
    const auto offset = (juce::int64) big (bytes + sound->body, 4);
    if (frameBytes > 0 && offset <= size - 8)
        putSize (b + 2, (size - 8 - offset) / frameBytes, true);
}

// Wave64 from a pipe: the RIFF and data sizes left at INT64_MAX (or 0).
void fixWave64Sizes (unsigned char* bytes, juce::int64 headSize, juce::int64 total)
{
    for (juce::int64 position = 40; position + 24 <= headSize;)
    {
        const auto* h = bytes + position;
        const auto size = little64 (h + 16);
        if (std::memcmp (h, "data", 4) == 0)
        {
            if (size > total - position && (size == 0 || size >= ((juce::int64) 1 << 62)))
            {
                putLittle64 (bytes + position + 16, total - position);
                putLittle64 (bytes + 16, total);
            }
            return;
        }
        if (size < 24 || size > total)
            return;
        position += (size + 7) & ~(juce::int64) 7;
    }
}

// CAF from a pipe: a data chunk of size -1, "to the end of the file", which
// the library does not take.
void fixCafSizes (unsigned char* bytes, juce::int64 headSize, juce::int64 total)
{
    for (juce::int64 position = 8; position + 12 <= headSize;)
    {
        const auto size = big64 (bytes + position + 4);
        if (std::memcmp (bytes + position, "data", 4) == 0)
        {
            if (size == -1)
                putBig64 (bytes + position + 4, total - position - 12);
            return;
        }
        if (size < 0 || size > total)
            return;
        position += 12 + size;
    }
}
} // namespace

void fixStreamedSizes (juce::MemoryBlock& head, juce::int64 total)
{
    juce::MemoryInputStream in (head, false);
    const auto kind = kindOf (in);
    auto* bytes = static_cast<unsigned char*> (head.getData());
    const auto headSize = (juce::int64) head.getSize();
    switch (kind)
    {
        case Kind::wav:
        case Kind::rf64:
        case Kind::aiff:
        case Kind::aifc: fixRiffSizes (bytes, headSize, total, kind); break;
        case Kind::wave64: fixWave64Sizes (bytes, headSize, total); break;
        case Kind::caf: fixCafSizes (bytes, headSize, total); break;
        case Kind::au:
        case Kind::other: break;
    }
}

std::optional<std::pair<juce::int64, juce::int64>> fixUndercountedFrames (juce::MemoryBlock& head, juce::int64 total)
{
    juce::MemoryInputStream probe (head, false);
    const auto kind = kindOf (probe);
    if (kind != Kind::aiff && kind != Kind::aifc)
        return std::nullopt;
    // The checks judge the file as a whole: a stream of its real length
    // whose first bytes are the header.
    auto* bytes = static_cast<unsigned char*> (head.getData());
    const auto headSize = (juce::int64) head.getSize();
    const auto chunks = walkChunks (probe, 12, true);
    const auto* comm = find (chunks, "COMM");
    const auto* ssnd = find (chunks, "SSND");
    if (comm == nullptr || ssnd == nullptr || comm->body + std::min<juce::int64> (comm->size, 22) > headSize
        || ssnd->body + 8 > headSize || ssnd->size < 8)
        return std::nullopt;
    int frameBytes = 0;
    if (aiffFormatDamage (bytes + comm->body, std::min<juce::int64> (comm->size, 22), kind == Kind::aifc, frameBytes).isNotEmpty()
        || frameBytes == 0)
        return std::nullopt;
    const juce::int64 declared = big (bytes + comm->body + 2, 4);
    const juce::int64 offset = big (bytes + ssnd->body, 4);
    const auto start = ssnd->body + 8 + offset;
    const auto present = std::max<juce::int64> (0, std::min (ssnd->size - 8 - offset, total - start)) / frameBytes;
    if (declared == 0 || present <= declared || present > 0xffffffffLL)
        return std::nullopt;
    putSize (bytes + comm->body + 2, present, true);
    return std::pair { declared, present };
}

} // namespace tidewell::render
