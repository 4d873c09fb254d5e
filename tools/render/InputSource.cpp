// Audio files as the renderer's sources: opened through the audio library,
// and refused, before a sample is processed, when anything about them cannot
// be right.

#include "render/InputChecks.h"
#include "render/Renderer.h"
#include "render/SampleConversion.h"
#include "render/SoundFile.h"
#include "render/StandardStreams.h"
#include "render/StreamDecodeCheck.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace tidewell::render
{
namespace
{
// The rates a render runs at. The processor prepares for 50 Hz up to
// 214 MHz, but its delay lines hold two seconds at the rate: a header's rate
// alone would decide the memory (a flipped bit in a 300-byte file asked for
// 3.4 GB). 1 kHz to 768 kHz covers every rate recorders and interfaces use,
// and at the top the lines take a few megabytes.
constexpr int lowestSampleRate = 1000;
constexpr int highestSampleRate = 768000;

juce::String channelsName (int n) { return n == 1 ? "mono" : n == 2 ? "stereo"
                                                                    : juce::String (n) + " channels"; }

using StreamMaker = std::function<std::unique_ptr<juce::InputStream>()>;

class FileSource final : public Source
{
public:
    FileSource (std::unique_ptr<juce::InputStream> in, std::unique_ptr<SoundReader> r, juce::String shown,
                juce::int64 length, juce::String missing)
        : stream (std::move (in)), reader (std::move (r)), shownName (std::move (shown)), frames (length),
          truncationNote (std::move (missing)) {}

    int getNumChannels() const override { return reader->info().channels; }
    double getSampleRate() const override { return reader->info().sampleRate; }
    juce::int64 getLengthInSamples() const override { return frames; }
    juce::String truncation() const override { return truncationNote; }

    void read (juce::AudioBuffer<float>& dest, juce::int64 position, int numSamples) override
    {
        const int channels = getNumChannels();
        if (position != next && ! reader->seek (position))
            ioError ("cannot read '" + shownName + "': cannot seek to sample " + juce::String (position));
        scratch.resize ((size_t) numSamples * (size_t) channels);
        const auto got = reader->read (scratch.data(), numSamples);
        next = position + got;
        if (got < numSamples)
        {
            const auto reason = reader->error();
            ioError ("'" + shownName + "' is damaged: " + (reason.isNotEmpty() ? reason : juce::String ("the audio ends"))
                     + " at sample " + juce::String (next) + " of " + juce::String (frames));
        }
        deinterleave (scratch.data(), channels, numSamples, dest);
    }

    juce::String describe() const override
    {
        return shownName + " (" + channelsName (getNumChannels()) + ", " + juce::String (reader->info().sampleRate) + " Hz)";
    }

private:
    std::unique_ptr<juce::InputStream> stream; // read by the reader: outlives it
    std::unique_ptr<SoundReader> reader;
    juce::String shownName;
    juce::int64 frames;
    juce::String truncationNote;
    juce::int64 next = 0;
    std::vector<float> scratch;
};

// What the first bytes say the file is, for a message when the library
// cannot read it.
juce::String looksLike (juce::InputStream& in)
{
    char magic[12] {};
    if (! in.setPosition (0) || in.read (magic, sizeof (magic)) < 4)
        return {};
    auto is = [&] (int at, const char* tag) { return std::memcmp (magic + at, tag, 4) == 0; };
    if ((is (0, "RIFF") || is (0, "RF64")) && is (8, "WAVE"))
        return "WAV";
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return "AIFF";
    if (is (0, "fLaC"))
        return "FLAC";
    if (is (0, "OggS"))
        return "Ogg";
    if (is (0, "caff"))
        return "CAF";
    if (is (0, "riff"))
        return "Wave64";
    if (is (0, ".snd") || is (0, "dns."))
        return "AU";
    return {};
}

// The formats read, as every message and the documentation list them (MP3
// only where the audio library has it).
juce::String formatsRead()
{
    return juce::String ("WAV, RF64, Wave64, AIFF, CAF, AU, FLAC, Ogg Vorbis, Opus") + (libraryHasMp3() ? ", MP3" : "");
}

// An MPEG audio stream's first bytes: an ID3v2 tag or a frame's sync word.
bool looksLikeMp3 (juce::InputStream& in)
{
    unsigned char head[3] {};
    return in.setPosition (0) && in.read (head, 3) == 3
           && (std::memcmp (head, "ID3", 3) == 0 || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0));
}

[[noreturn]] void unreadable (juce::InputStream& in, const juce::String& name, juce::String reason,
                              std::optional<int> formatTag)
{
    reason = reason.trimCharactersAtEnd (". ");
    if (! libraryHasMp3() && looksLikeMp3 (in))
        ioError ("cannot read '" + name + "': it is an MP3 file, and this build reads no MP3 (its audio library is built "
                                          "without an MP3 decoder); convert it first, e.g. with ffmpeg -i '"
                 + name + "' in.wav");
    const auto kind = looksLike (in);
    // The library calls a codec it has no decoder for an "unimplemented
    // format" or a "malformed 'fmt ' chunk".
    if (kind.isNotEmpty() && (reason.containsIgnoreCase ("unimplemented format") || (formatTag && ! isDecodedFormatTag (*formatTag))))
        ioError ("cannot read '" + name + "': it is a " + kind + " file whose audio is in an encoding the tool does not decode"
                 + (formatTag ? " (format tag 0x" + juce::String::toHexString (*formatTag).paddedLeft ('0', 4) + ")" : juce::String())
                 + "; convert it to PCM or FLAC first");
    if (kind.isNotEmpty())
        ioError ("cannot read '" + name + "': damaged " + kind + " file (" + reason + ")");
    ioError ("cannot read '" + name + "': not audio in a format the tool reads (" + formatsRead() + "): " + reason);
}

[[noreturn]] void refuseFormat (const juce::String& name, const juce::String& format)
{
    ioError ("cannot read '" + name + "': it is in the " + format + " format, which the tool does not read (it reads "
             + formatsRead() + "); convert it first, e.g. with sox");
}

// A MIDI sample dump (SDS), known before the library opens it: its reader
// prints on standard output while it opens, where the audio may go.
bool isSampleDump (juce::InputStream& in)
{
    unsigned char b[4] {};
    return in.setPosition (0) && in.read (b, 4) == 4 && b[0] == 0xf0 && b[1] == 0x7e && b[3] == 0x01;
}

// The library's reader on a stream that passed the container checks, with
// its channels and rate checked.
std::unique_ptr<SoundReader> openReader (juce::InputStream& in, const juce::String& name, std::optional<int> formatTag)
{
    juce::String error;
    auto reader = SoundReader::open (in, error);
    if (reader == nullptr)
        unreadable (in, name, error, formatTag);
    const auto& info = reader->info();
    // The library's rarer readers (VOC, NIST, IRCAM, PAF, MAT, SDS, ...) are
    // left closed: few users have such files, sox converts them, and their
    // parsers are the least tried (SDS's prints on standard output).
    if (info.container == SoundInfo::Container::other)
        refuseFormat (name, info.libraryName);
    if (info.channels < 1 || info.channels > 2)
        ioError ("'" + name + "' has " + juce::String (info.channels) + " channels; the chorus takes mono or stereo input");
    if (info.sampleRate < lowestSampleRate || info.sampleRate > highestSampleRate)
        ioError ("'" + name + "' has a sample rate of " + juce::String (info.sampleRate) + " Hz; the renderer takes "
                 + juce::String (lowestSampleRate) + " to " + juce::String (highestSampleRate) + " Hz");
    return reader;
}

// The frames to render when the header declares `declared` and `present`
// are there: a refusal, or (allowed) what is there with a warning in `missing`.
juce::int64 checkLength (juce::int64 declared, juce::int64 present, const juce::String& name, bool allowTruncated,
                         juce::String& missing)
{
    if (present >= declared)
        return declared;
    const auto counts = "its header declares " + juce::String (declared) + " frames, the file holds " + juce::String (present);
    if (! allowTruncated)
        ioError ("'" + name + "' is cut short or damaged: " + counts + " (--allow-truncated renders what is there)");
    missing = "'" + name + "' is cut short: " + counts + "; rendered what is there";
    return present;
}

// What a full decode of a compressed stream found: the frames to render, or
// a refusal. `missing` gets the warning for a damaged stream rendered anyway.
juce::int64 checkDecode (const DecodeCheck& decoded, juce::int64 frames, const juce::String& name, bool allowTruncated,
                         juce::String& missing)
{
    if (decoded.error.isNotEmpty())
    {
        // "after 95688 of 95688 frames" said nothing: a stream cut inside its
        // last page loses the count of that page too.
        const auto what = decoded.error
                          + (decoded.frames < frames ? " after " + juce::String (decoded.frames) + " of " + juce::String (frames) + " frames"
                                                     : "; the " + juce::String (decoded.frames) + " frames before it decode");
        if (! allowTruncated)
            ioError ("'" + name + "' is damaged: " + what + " (--allow-truncated renders what is there)");
        missing = "'" + name + "' is damaged: " + what + "; rendered the frames before the error";
        return std::min (frames, decoded.frames);
    }
    if (decoded.frames < frames)
        return checkLength (frames, decoded.frames, name, allowTruncated, missing);
    if (decoded.checksumMismatch)
    {
        if (! allowTruncated)
            ioError ("'" + name + "' is damaged: its audio does not match the stream's MD5 signature"
                                  " (--allow-truncated renders it anyway)");
        missing = "'" + name + "' is damaged: its audio does not match the stream's MD5 signature; rendered anyway";
    }
    return frames;
}

// A stream whose first bytes are read from a corrected copy of its header.
class PatchedStream final : public juce::InputStream
{
public:
    PatchedStream (std::unique_ptr<juce::InputStream> s, std::shared_ptr<const juce::MemoryBlock> h)
        : in (std::move (s)), head (std::move (h)) {}

    juce::int64 getTotalLength() override { return in->getTotalLength(); }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override
    {
        if (! in->setPosition (newPosition))
            return false;
        position = newPosition;
        return true;
    }
    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;
        const auto headSize = (juce::int64) head->getSize();
        if (position < headSize && bytes > 0)
        {
            done = (int) std::min<juce::int64> (bytes, headSize - position);
            std::memcpy (out, static_cast<const char*> (head->getData()) + position, (size_t) done);
            if (! setPosition (position + done))
                return 0;
        }
        if (done < bytes)
        {
            const int n = in->read (out + done, bytes - done);
            position += std::max (0, n);
            done += std::max (0, n);
        }
        return done;
    }

private:
    std::unique_ptr<juce::InputStream> in;
    std::shared_ptr<const juce::MemoryBlock> head;
    juce::int64 position = 0;
};

// Every stream of `makeRaw` with its header's placeholder sizes (which a
// pipe's writer leaves) set to what the stream holds.
struct FixedHeader
{
    StreamMaker makeStream;
    juce::String note; // a header count that disagreed with the data, and what is read
};

FixedHeader withStreamedSizesFixed (StreamMaker makeRaw, const juce::String& name)
{
    auto raw = makeRaw();
    const auto total = raw->getTotalLength();
    auto head = std::make_shared<juce::MemoryBlock>();
    raw->readIntoMemoryBlock (*head, 1 << 16);
    fixStreamedSizes (*head, total);
    const auto undercount = fixUndercountedFrames (*head, total);
    FixedHeader fixed;
    fixed.makeStream = [makeRaw = std::move (makeRaw), head = std::shared_ptr<const juce::MemoryBlock> (head)] {
        return std::make_unique<PatchedStream> (makeRaw(), head);
    };
    if (undercount.has_value())
        fixed.note = "'" + name + "': its header declares " + juce::String (undercount->first)
                     + (undercount->first == 1 ? " frame" : " frames") + ", its sound data holds "
                     + juce::String (undercount->second) + "; rendered all " + juce::String (undercount->second);
    return fixed;
}

std::unique_ptr<Source> openSource (const StreamMaker& makeRaw, const juce::String& name, bool allowTruncated)
{
    const auto header = withStreamedSizesFixed (makeRaw, name);
    const auto& makeStream = header.makeStream;
    auto stream = makeStream();
    if (stream->getTotalLength() == 0)
        ioError ("cannot read '" + name + "': it is empty");
    const auto container = checkContainer (*stream);
    if (container.damage.isNotEmpty())
        ioError ("cannot read '" + name + "': " + container.damage);
    if (isSampleDump (*stream))
        refuseFormat (name, "SDS (MIDI Sample Dump Standard)");
    if (! stream->setPosition (0))
        ioError ("cannot read '" + name + "': cannot seek in it");
    auto reader = openReader (*stream, name, container.formatTag);
    const auto& info = reader->info();

    // A compressed stream is decoded whole first: its decode errors, and its
    // length where the header leaves it open, are known before a sample is used.
    std::optional<DecodeCheck> decoded;
    if (info.isCompressed())
        decoded = decodeCompressed (*makeStream(), info);
    if (! info.lengthKnown && ! decoded.has_value())
        ioError ("cannot read '" + name + "': its header leaves its length open");
    const auto libraryFrames = info.lengthKnown && ! (decoded && decoded->lengthOpen) ? info.frames : decoded->frames;
    const auto declared = container.declaredFrames.value_or (libraryFrames);
    if (declared <= 0)
        ioError ("cannot read '" + name + "': no audio data: it holds no frames");
    juce::String missing;
    if (container.declaredBytes.has_value() && *container.presentBytes < *container.declaredBytes)
    {
        const auto counts = "its header declares " + juce::String (*container.declaredBytes) + " bytes of sound data, the file holds "
                            + juce::String (*container.presentBytes);
        if (! allowTruncated)
            ioError ("'" + name + "' is cut short or damaged: " + counts + " (--allow-truncated renders what is there)");
        missing = "'" + name + "' is cut short: " + counts + "; rendered what is there";
    }
    auto frames = checkLength (declared, std::min (container.presentFrames.value_or (libraryFrames), libraryFrames), name,
                               allowTruncated, missing);
    if (decoded.has_value())
        frames = checkDecode (*decoded, frames, name, allowTruncated, missing);
    // --allow-truncated renders what is there, but never an empty file.
    if (frames <= 0)
        ioError ("cannot read '" + name + "': not one frame of its audio can be read ("
                 + missing.fromFirstOccurrenceOf (": ", false, false).upToLastOccurrenceOf (";", false, false) + ")");
    if (missing.isEmpty())
        missing = header.note;
    return std::make_unique<FileSource> (std::move (stream), std::move (reader), name, frames, missing);
}
} // namespace

std::unique_ptr<Source> openFileSource (const juce::File& file, const juce::String& givenName, bool allowTruncated)
{
    const auto name = givenName.isNotEmpty() ? givenName : file.getFileName();
    if (file.isDirectory())
        ioError ("cannot read '" + name + "': it is a directory");
    if (! file.existsAsFile())
        ioError ("cannot read '" + name + "': no such file");
    {
        juce::FileInputStream probe (file);
        if (probe.failedToOpen())
            ioError ("cannot read '" + name + "': " + probe.getStatus().getErrorMessage());
    }
    const StreamMaker open = [file] {
        return std::make_unique<juce::BufferedInputStream> (new juce::FileInputStream (file), 1 << 16, true);
    };
    return openSource (open, name, allowTruncated);
}

std::unique_ptr<Source> openMemorySource (juce::MemoryBlock data, const juce::String& shownName, bool allowTruncated)
{
    auto backing = std::make_shared<juce::MemoryBlock> (std::move (data));
    // Each stream keeps the bytes alive for as long as it reads them.
    struct SharedStream final : juce::MemoryInputStream
    {
        explicit SharedStream (std::shared_ptr<juce::MemoryBlock> b) : juce::MemoryInputStream (*b, false), bytes (std::move (b)) {}
        std::shared_ptr<juce::MemoryBlock> bytes;
    };
    return openSource ([backing] { return std::make_unique<SharedStream> (backing); }, shownName, allowTruncated);
}

std::unique_ptr<Source> openStandardInputSource (const juce::String& shownName, bool allowTruncated)
{
    auto input = StandardInput::read();
    return openSource ([input] { return input->open(); }, shownName, allowTruncated);
}

} // namespace tidewell::render
