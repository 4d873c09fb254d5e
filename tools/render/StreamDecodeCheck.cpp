#include "render/StreamDecodeCheck.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tidewell::render
{
namespace
{
//==============================================================================
const char* describe (FLAC__StreamDecoderErrorStatus status)
{
    switch (status)
    {
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:          return "lost sync";
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:         return "bad frame header";
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: return "frame checksum mismatch";
        case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM: return "unparseable stream";
        default:                                                   return "undecodable data";
    }
}

struct FlacCheck
{
    juce::InputStream& in;
    DecodeCheck result;
    bool failed = false;
    unsigned bits = 0, channels = 0, sampleRate = 0;   // from the stream header

    void fail (const juce::String& what)
    {
        if (! failed)
            result.error = what;
        failed = true;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
    {
        auto& self = *static_cast<FlacCheck*> (data);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        self.bits = block->data.stream_info.bits_per_sample;
        self.channels = block->data.stream_info.channels;
        self.sampleRate = block->data.stream_info.sample_rate;
    }

    // A frame that disagrees with the stream header would be read at the
    // header's scale: off by a power of two, or with its channels mixed up.
    void checkFrame (const FLAC__FrameHeader& header)
    {
        const auto frame = juce::String (result.frames);
        if (header.bits_per_sample != bits)
            fail ("FLAC frame at sample " + frame + " holds " + juce::String (header.bits_per_sample)
                  + "-bit samples, the stream header declares " + juce::String (bits));
        else if (header.channels != channels)
            fail ("FLAC frame at sample " + frame + " holds " + juce::String (header.channels)
                  + " channels, the stream header declares " + juce::String (channels));
        else if (header.sample_rate != sampleRate)
            fail ("FLAC frame at sample " + frame + " is at " + juce::String (header.sample_rate)
                  + " Hz, the stream header declares " + juce::String (sampleRate));
    }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& self = *static_cast<FlacCheck*> (data);
        const auto n = self.in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
        *bytes = (size_t) std::max (0, n);
        return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                                 void* data)
    {
        auto& self = *static_cast<FlacCheck*> (data);
        self.checkFrame (frame->header);
        if (! self.failed)
            self.result.frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
    {
        static_cast<FlacCheck*> (data)->fail (juce::String ("FLAC decode error (") + describe (status) + ")");
    }
};

DecodeCheck checkFlac (juce::InputStream& in)
{
    FlacCheck check { in, {} };
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return { 0, "out of memory" };
    FLAC__stream_decoder_set_md5_checking (decoder, true);
    if (FLAC__stream_decoder_init_stream (decoder, FlacCheck::read, nullptr, nullptr, nullptr, nullptr, FlacCheck::write,
                                          FlacCheck::metadata, FlacCheck::error, &check)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__stream_decoder_delete (decoder);
        return { 0, "FLAC decoder could not start" };
    }
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder);
    const auto state = FLAC__stream_decoder_get_state (decoder);
    const bool md5Matches = FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);

    if (check.result.error.isEmpty() && (! decoded || state != FLAC__STREAM_DECODER_END_OF_STREAM))
        check.result.error = "FLAC decode error (the stream ends inside a frame or its metadata)";
    check.result.checksumMismatch = check.result.error.isEmpty() && ! md5Matches;
    return check.result;
}

//==============================================================================
size_t oggRead (void* buffer, size_t size, size_t count, void* stream)
{
    const auto n = static_cast<juce::InputStream*> (stream)->read (buffer, (int) std::min<size_t> (size * count, 1 << 20));
    return size > 0 ? (size_t) std::max (0, n) / size : 0;
}

int oggSeek (void* stream, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    const auto base = whence == SEEK_CUR ? in->getPosition() : whence == SEEK_END ? in->getTotalLength() : 0;
    return in->setPosition (base + offset) ? 0 : -1;
}

long oggTell (void* stream) { return (long) static_cast<juce::InputStream*> (stream)->getPosition(); }

DecodeCheck checkOggVorbis (juce::InputStream& in)
{
    DecodeCheck result;
    OggVorbis_File file;
    const ov_callbacks callbacks { oggRead, oggSeek, nullptr, oggTell };
    if (ov_open_callbacks (&in, &file, nullptr, 0, callbacks) != 0)
        return { 0, "not a readable Ogg Vorbis stream" };
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float (&file, &pcm, 4096, &section);
        if (n == 0)
            break;
        if (n < 0)
        {
            result.error = n == OV_HOLE    ? "Ogg Vorbis decode error (a gap or corrupt data in the stream)"
                           : n == OV_EBADLINK ? "Ogg Vorbis decode error (a damaged link between stream sections)"
                                               : "Ogg Vorbis decode error (the stream cannot be read on from here)";
            break;
        }
        result.frames += n;
    }
    ov_clear (&file);
    return result;
}

// Opus and MP3: a full read through the library itself.
DecodeCheck checkThroughLibrary (juce::InputStream& in, const SoundInfo& info)
{
    DecodeCheck result;
    juce::String error;
    if (! in.setPosition (0))
        return { 0, "cannot read the stream again" };
    auto reader = SoundReader::open (in, error);
    if (reader == nullptr)
        return { 0, info.describe() + " decode error (" + error + ")" };
    std::vector<float> scratch ((size_t) (4096 * std::max (1, info.channels)));
    for (juce::int64 n; (n = reader->read (scratch.data(), 4096)) > 0;)
        result.frames += n;
    if (const auto failure = reader->error(); failure.isNotEmpty())
        result.error = info.describe() + " decode error (" + failure + ")";
    else if (info.lengthKnown && result.frames < info.frames)
        result.error = info.describe() + " decode error (the stream ends early)";
    return result;
}
} // namespace

std::optional<DecodeCheck> decodeCompressed (juce::InputStream& in, const SoundInfo& info)
{
    if (! in.setPosition (0))
        return std::nullopt;
    if (info.container == SoundInfo::Container::flac)
        return checkFlac (in);
    if (info.encoding == SoundInfo::Encoding::vorbis)
        return checkOggVorbis (in);
    if (info.encoding == SoundInfo::Encoding::opus || info.encoding == SoundInfo::Encoding::mpeg)
        return checkThroughLibrary (in, info);
    return std::nullopt;
}

} // namespace tidewell::render
