#include "render/SoundFile.h"

#include <sndfile.h>
#if defined(__linux__)
#include <dlfcn.h>
#include <mpg123.h>
#endif

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>

#if defined(__linux__)
// libsndfile's MP3 reader makes its libmpg123 handle with the library's
// defaults, which print to standard error ("Warning: Xing stream size off
// by more than 1%...", resync notes) in no format of the tool's. Its decode
// errors reach the tool through the read calls; the prints are noise. This
// definition stands in for libmpg123's own (the tool's symbols come first)
// and makes every handle quiet.
extern "C" mpg123_handle* mpg123_new (const char* decoder, int* error)
{
    // Looked up, not linked: the tool links libsndfile alone.
    using New = mpg123_handle* (*) (const char*, int*);
    using Param = int (*) (mpg123_handle*, int, long, double);
    static const auto create = reinterpret_cast<New> (dlsym (RTLD_NEXT, "mpg123_new"));
    static const auto param = reinterpret_cast<Param> (dlsym (RTLD_NEXT, "mpg123_param2"));
    if (create == nullptr)
    {
        if (error != nullptr)
            *error = MPG123_ERR;
        return nullptr;
    }
    auto* handle = create (decoder, error);
    if (handle != nullptr && param != nullptr)
        param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}
#endif

namespace tidewell::render
{
namespace
{
//==============================================================================
// libsndfile's virtual I/O on JUCE streams.
unsigned little16 (const unsigned char* b) { return (unsigned) (b[0] | b[1] << 8); }

sf_count_t inputLength (void* stream) { return static_cast<juce::InputStream*> (stream)->getTotalLength(); }

// Where a seek of `offset` from `base` lands, or -1 when that is before the
// start or beyond what 64 bits hold: the library passes on offsets a
// damaged header declares, up to INT64_MAX.
sf_count_t seekTarget (sf_count_t base, sf_count_t offset)
{
    sf_count_t target = 0;
    if (__builtin_add_overflow (base, offset, &target) || target < 0)
        return -1;
    return target;
}

sf_count_t inputSeek (sf_count_t offset, int whence, void* data)
{
    auto* stream = static_cast<juce::InputStream*> (data);
    const auto base = whence == SEEK_CUR ? stream->getPosition() : whence == SEEK_END ? stream->getTotalLength()
                                                                                      : 0;
    const auto target = seekTarget (base, offset);
    if (target < 0 || ! stream->setPosition (target))
        return -1;
    return stream->getPosition();
}

sf_count_t inputRead (void* destination, sf_count_t count, void* data)
{
    auto* stream = static_cast<juce::InputStream*> (data);
    sf_count_t done = 0;
    while (done < count)
    {
        const auto chunk = (int) std::min<sf_count_t> (count - done, 1 << 30);
        const auto n = stream->read (static_cast<char*> (destination) + done, chunk);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

sf_count_t inputTell (void* stream) { return static_cast<juce::InputStream*> (stream)->getPosition(); }

sf_count_t refuseWrite (const void*, sf_count_t, void*) { return 0; }

// An output stream and the furthest byte written to it: libsndfile asks for
// the length when it completes a header.
struct OutputState
{
    juce::OutputStream& stream;
    juce::int64 end = 0;
    // The header as last written, for the fix-up after closing.
    static constexpr size_t headSize = 256;
    unsigned char head[headSize] {};
};

sf_count_t outputLength (void* data) { return static_cast<OutputState*> (data)->end; }

sf_count_t outputSeek (sf_count_t offset, int whence, void* data)
{
    auto& out = *static_cast<OutputState*> (data);
    const auto base = whence == SEEK_CUR ? out.stream.getPosition() : whence == SEEK_END ? out.end
                                                                                         : 0;
    const auto target = seekTarget (base, offset);
    if (target < 0 || ! out.stream.setPosition (target))
        return -1;
    return target;
}

sf_count_t outputWrite (const void* source, sf_count_t count, void* data)
{
    auto& out = *static_cast<OutputState*> (data);
    const auto at = out.stream.getPosition();
    if (count <= 0 || ! out.stream.write (source, (size_t) count))
        return 0;
    if (at < (juce::int64) OutputState::headSize)
        std::memcpy (out.head + at, source, (size_t) std::min<juce::int64> (count, (juce::int64) OutputState::headSize - at));
    out.end = std::max (out.end, out.stream.getPosition());
    return count;
}

sf_count_t outputTell (void* data) { return static_cast<OutputState*> (data)->stream.getPosition(); }

sf_count_t refuseRead (void*, sf_count_t, void*) { return 0; }

//==============================================================================
SoundInfo describeFormat (const SF_INFO& sf)
{
    using C = SoundInfo::Container;
    using E = SoundInfo::Encoding;
    SoundInfo info;
    info.frames = sf.frames;
    info.lengthKnown = sf.frames != SF_COUNT_MAX;
    info.channels = sf.channels;
    info.sampleRate = sf.samplerate;
    SF_FORMAT_INFO name {};
    name.format = sf.format & SF_FORMAT_TYPEMASK;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &name, sizeof (name)) == 0 && name.name != nullptr)
        info.libraryName = name.name;
    switch (sf.format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: info.container = C::wav; break;
        case SF_FORMAT_RF64: info.container = C::rf64; break;
        case SF_FORMAT_W64: info.container = C::wave64; break;
        case SF_FORMAT_AIFF: info.container = C::aiff; break;
        case SF_FORMAT_CAF: info.container = C::caf; break;
        case SF_FORMAT_FLAC: info.container = C::flac; break;
        case SF_FORMAT_OGG: info.container = C::ogg; break;
        case SF_FORMAT_MPEG: info.container = C::mpeg; break;
        case SF_FORMAT_AU: info.container = C::au; break;
        default: info.container = C::other; break;
    }
    switch (sf.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: info.encoding = E::pcm8; break;
        case SF_FORMAT_PCM_16: info.encoding = E::pcm16; break;
        case SF_FORMAT_PCM_24: info.encoding = E::pcm24; break;
        case SF_FORMAT_PCM_32: info.encoding = E::pcm32; break;
        case SF_FORMAT_FLOAT: info.encoding = E::float32; break;
        case SF_FORMAT_DOUBLE: info.encoding = E::float64; break;
        case SF_FORMAT_ULAW: info.encoding = E::ulaw; break;
        case SF_FORMAT_ALAW: info.encoding = E::alaw; break;
        case SF_FORMAT_VORBIS: info.encoding = E::vorbis; break;
        case SF_FORMAT_OPUS: info.encoding = E::opus; break;
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III: info.encoding = E::mpeg; break;
        case SF_FORMAT_IMA_ADPCM: info.encoding = E::imaAdpcm; break;
        case SF_FORMAT_MS_ADPCM: info.encoding = E::msAdpcm; break;
        case SF_FORMAT_GSM610: info.encoding = E::gsm610; break;
        case SF_FORMAT_G721_32: info.encoding = E::g721; break;
        case SF_FORMAT_G723_24:
        case SF_FORMAT_G723_40: info.encoding = E::g723; break;
        case SF_FORMAT_DWVW_12:
        case SF_FORMAT_DWVW_16:
        case SF_FORMAT_DWVW_24:
        case SF_FORMAT_DWVW_N: info.encoding = E::dwvw; break;
        case SF_FORMAT_NMS_ADPCM_16:
        case SF_FORMAT_NMS_ADPCM_24:
        case SF_FORMAT_NMS_ADPCM_32: info.encoding = E::nmsAdpcm; break;
        case SF_FORMAT_ALAC_16:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_ALAC_32: info.encoding = E::alac; break;
        default: info.encoding = E::other; break;
    }
    return info;
}

int libraryFormat (const SoundFormat& format, int channels)
{
    const int pcm = format.bits == 16 ? SF_FORMAT_PCM_16 : format.bits == 24 ? SF_FORMAT_PCM_24
                                                                             : SF_FORMAT_FLOAT;
    if (format.samplesOnly)
        return SF_FORMAT_RAW | SF_ENDIAN_LITTLE | pcm;
    // A WAV's sizes are 32 bits: RF64 for anything larger.
    const auto bytes = (juce::uint64) format.frames * (juce::uint64) channels * (juce::uint64) (format.bits / 8);
    switch (format.kind)
    {
        case AudioFileKind::wav: return (bytes >= 0xffff0000u ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | pcm;
        case AudioFileKind::aiff: return SF_FORMAT_AIFF | pcm;
        case AudioFileKind::flac: return SF_FORMAT_FLAC | pcm;
        case AudioFileKind::oggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case AudioFileKind::opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case AudioFileKind::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

// The library's compression level (0 best, 1 smallest) for `target`, by its
// own mappings: Vorbis quality (oggenc's -q / 10) 1 - level; lame's VBR
// quality (-V) level * 10, up to 9.999; Opus (1 - level) * 250 + 6 kb/s a
// channel, and MP3 at a constant bitrate from its MPEG version's highest
// (1 - level) down to its lowest, both truncated to whole bits or kilobits:
// the level aims half a unit above the bitrate wanted.
double compressionLevel (const SoundFormat& format, int sampleRate, int channels)
{
    const auto& target = format.lossy;
    if (target.quality.has_value())
        return std::clamp (1.0 - *target.quality / 10.0, 0.0, format.kind == AudioFileKind::mp3 ? 0.9999 : 1.0);
    if (format.kind == AudioFileKind::opus)
        return std::clamp (1.0 - ((double) target.bitsPerSecond / channels + 0.5 - 6000.0) / 250000.0, 0.0, 1.0);
    const double highest = sampleRate >= 32000 ? 320.0 : sampleRate >= 16000 ? 160.0
                                                                             : 64.0;
    const double lowest = sampleRate >= 32000 ? 32.0 : 8.0;
    return std::clamp ((highest - target.bitsPerSecond / 1000.0 - 0.5) / (highest - lowest), 0.0, 1.0);
}

// Tells the encoder of a lossy kind how hard to compress; false when it
// refuses.
bool setCompression (SNDFILE* file, const SoundFormat& format, int sampleRate, int channels)
{
    if (format.kind == AudioFileKind::mp3)
    {
        int mode = format.lossy.quality.has_value() ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
        // It also re-applies the (still unset) level, which fails: the level follows.
        sf_command (file, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
    }
    if (format.kind == AudioFileKind::opus && format.lossy.originalRate > 0)
    {
        int rate = format.lossy.originalRate;
        if (sf_command (file, SFC_SET_ORIGINAL_SAMPLERATE, &rate, sizeof (rate)) != SF_TRUE)
            return false;
    }
    double level = compressionLevel (format, sampleRate, channels);
    return sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) == SF_TRUE;
}

bool hasTag (const unsigned char* at, const char* tag) { return std::memcmp (at, tag, 4) == 0; }

// A float WAV's 16-byte format chunk widened to the 18 bytes (with an empty
// extension) that non-PCM data must have; sox warns about the short form.
// The padding chunk the library leaves after "fact" gives the two bytes, so
// nothing after the header moves. False when the header is laid out in any
// other way.
bool widenFloatFormatChunk (unsigned char* h, size_t size)
{
    if (size < 12 + 24 + 12 + 8 || ! hasTag (h, "RIFF") || ! hasTag (h + 12, "fmt ") || little16 (h + 16) != 16
        || little16 (h + 20) != 3 || ! hasTag (h + 36, "fact") || ! hasTag (h + 48, "PAD "))
        return false;
    const unsigned padding = little16 (h + 52);
    if (padding < 2 || padding > 64)
        return false;
    std::memmove (h + 38, h + 36, 12); // "fact" two bytes on
    h[16] = 18;
    h[36] = h[37] = 0; // no extension
    std::memcpy (h + 50, "PAD ", 4);
    h[54] = (unsigned char) (padding - 2);
    h[55] = h[56] = h[57] = 0;
    return true;
}

// The library keeps the reason a file could not be opened in one global: a
// batch opens files on several threads, so opening and reading the reason
// are one step under a lock.
SNDFILE* openVirtual (SF_VIRTUAL_IO& io, int mode, SF_INFO& info, void* user, juce::String& error)
{
    static std::mutex opening;
    const std::lock_guard<std::mutex> guard (opening);
    SNDFILE* file = sf_open_virtual (&io, mode, &info, user);
    if (file == nullptr)
        error = sf_strerror (nullptr);
    return file;
}
} // namespace

juce::String SoundInfo::describe() const
{
    static const char* const containers[] { "WAV", "RF64", "Wave64", "AIFF", "CAF", "FLAC", "Ogg", "MPEG", "AU", "audio" };
    static const char* const encodings[] { "8-bit", "16-bit", "24-bit", "32-bit", "32-bit float", "64-bit float",
                                           "mu-law", "A-law", "Vorbis", "Opus", "MP3", "IMA ADPCM", "MS ADPCM",
                                           "GSM 6.10", "G.721", "G.723", "DWVW", "NMS ADPCM", "ALAC", "" };
    static_assert (std::size (containers) == (size_t) Container::other + 1);
    static_assert (std::size (encodings) == (size_t) Encoding::other + 1);
    const juce::String containerName = containers[(int) container];
    if (encoding == Encoding::mpeg)
        return "MP3";
    if (encoding == Encoding::vorbis || encoding == Encoding::opus)
        return containerName + " " + encodings[(int) encoding];
    return (juce::String (encodings[(int) encoding]) + " " + containerName).trim();
}

//==============================================================================
struct SoundReader::Handle
{
    SNDFILE* file = nullptr;
    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

SoundReader::SoundReader (std::unique_ptr<Handle> h, const SoundInfo& i) : handle (std::move (h)), details (i) {}
SoundReader::~SoundReader() = default;

std::unique_ptr<SoundReader> SoundReader::open (juce::InputStream& stream, juce::String& error)
{
    static SF_VIRTUAL_IO io { inputLength, inputSeek, inputRead, refuseWrite, inputTell };
    SF_INFO sf {};
    auto handle = std::make_unique<Handle>();
    handle->file = openVirtual (io, SFM_READ, sf, &stream, error);
    if (handle->file == nullptr)
        return nullptr;
    return std::unique_ptr<SoundReader> (new SoundReader (std::move (handle), describeFormat (sf)));
}

juce::int64 SoundReader::read (float* interleaved, juce::int64 frames)
{
    return sf_readf_float (handle->file, interleaved, frames);
}

bool SoundReader::seek (juce::int64 frame)
{
    return sf_seek (handle->file, frame, SEEK_SET) == frame;
}

juce::String SoundReader::error() const
{
    return sf_error (handle->file) != SF_ERR_NO_ERROR ? juce::String (sf_strerror (handle->file)) : juce::String();
}

bool libraryHasMp3()
{
    static const bool has = [] {
        int count = 0;
        sf_command (nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof (count));
        for (int i = 0; i < count; ++i)
        {
            SF_FORMAT_INFO format {};
            format.format = i;
            if (sf_command (nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof (format)) == 0
                && (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
                return true;
        }
        return false;
    }();
    return has;
}

//==============================================================================
struct SoundWriter::Handle
{
    explicit Handle (juce::OutputStream& s) : state { s } {}
    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
    OutputState state;
    SNDFILE* file = nullptr;
    juce::String closeError;
    bool widenFormatChunk = false;
};

SoundWriter::SoundWriter (std::unique_ptr<Handle> h) : handle (std::move (h)) {}
SoundWriter::~SoundWriter() = default;

std::unique_ptr<SoundWriter> SoundWriter::open (juce::OutputStream& stream, const SoundFormat& format, int sampleRate,
                                                int channels, juce::String& error)
{
    static SF_VIRTUAL_IO io { outputLength, outputSeek, refuseRead, outputWrite, outputTell };
    SF_INFO sf {};
    sf.samplerate = sampleRate;
    sf.channels = channels;
    sf.format = libraryFormat (format, channels);
    if (! sf_format_check (&sf))
    {
        error = "the format cannot hold it";
        return nullptr;
    }
    auto handle = std::make_unique<Handle> (stream);
    handle->file = openVirtual (io, SFM_WRITE, sf, &handle->state, error);
    if (handle->file == nullptr)
        return nullptr;
    // Samples go in as they are: no PEAK chunk, no clipping or scaling
    // beyond the plain conversion.
    sf_command (handle->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    handle->widenFormatChunk = (sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && (sf.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    if (! format.samplesOnly && isLossy (format.kind) && ! setCompression (handle->file, format, sampleRate, channels))
    {
        error = "the encoder refused its bitrate or quality";
        return nullptr;
    }
    return std::unique_ptr<SoundWriter> (new SoundWriter (std::move (handle)));
}

bool SoundWriter::write (const float* interleaved, juce::int64 frames)
{
    return sf_writef_float (handle->file, interleaved, frames) == frames;
}

bool SoundWriter::write (const std::int32_t* interleaved, juce::int64 frames)
{
    return sf_writef_int (handle->file, interleaved, frames) == frames;
}

bool SoundWriter::close()
{
    if (handle->file == nullptr)
        return handle->closeError.isEmpty();
    const int result = sf_close (std::exchange (handle->file, nullptr));
    if (result != 0)
    {
        handle->closeError = sf_error_number (result);
        return false;
    }
    auto& state = handle->state;
    if (handle->widenFormatChunk && widenFloatFormatChunk (state.head, OutputState::headSize))
    {
        const auto back = state.stream.getPosition();
        if (! state.stream.setPosition (0) || ! state.stream.write (state.head, 60) || ! state.stream.setPosition (back))
            handle->closeError = "cannot complete the header";
    }
    return handle->closeError.isEmpty();
}

juce::String SoundWriter::error() const
{
    if (handle->file == nullptr)
        return handle->closeError;
    return sf_error (handle->file) != SF_ERR_NO_ERROR ? juce::String (sf_strerror (handle->file)) : juce::String();
}

} // namespace tidewell::render
