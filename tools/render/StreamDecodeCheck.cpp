/*
 * Decodes a compressed stream to its end before it is used, to count the frames that really decode
 * and to find the first error. decodeCompressed rewinds the stream and picks the route: native
 * FLAC goes to libFLAC with FlacCheck collecting results from its callbacks, and everything else
 * compressed goes through SoundReader in checkThroughLibrary. Vorbis and Opus are read twice,
 * first by walkOggPages for page damage and then by the library, and the two findings are merged.
 * All passes share the one input stream and move its position, so each needs it back at zero
 * before it starts.
 */
#include "render/StreamDecodeCheck.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <map>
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
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: return "lost sync";
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: return "bad frame header";
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: return "frame checksum mismatch";
        case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM: return "unparseable stream";
        // Also catches statuses that a newer libFLAC may add.
        default: return "undecodable data";
    }
}

// State for one libFLAC decode. libFLAC takes plain function pointers, so the callbacks are static
// and get this object back through the `data` pointer; it must therefore outlive the decoder.
struct FlacCheck
{
    juce::InputStream& in;
    DecodeCheck result;
    bool failed = false;
    // Zero until the STREAMINFO block arrives, which comes ahead of the first audio frame;
    // checkFrame compares against these.
    unsigned bits = 0, channels = 0, sampleRate = 0; // from the stream header

    void fail (const juce::String& what)
    {
        // The first error wins: a single damaged spot often sets off a run of later ones that say
        // less about the cause.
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
        // write() adds a frame's samples only after this check, so the count is the position where
        // this frame starts: after three good frames of 4096 samples, a bad fourth is reported at
        // sample 12288.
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
        // The cap of 1 MiB keeps the requested size within an int, whatever libFLAC asks for.
        const auto n = self.in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
        *bytes = (size_t) std::max (0, n);
        // A read error (negative) and a plain end (zero) both end the stream here; if that falls
        // inside a frame, checkFlac reports it from the decoder's result.
        return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                                 void* data)
    {
        auto& self = *static_cast<FlacCheck*> (data);
        self.checkFrame (frame->header);
        // Counting stops for good at the first failure, so `frames` covers only the unbroken good
        // start, even if later frames decode again.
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
    // Must come before init: libFLAC refuses the setting on a decoder that is already running.
    FLAC__stream_decoder_set_md5_checking (decoder, true);
    // The null callbacks are seek, tell, length and eof, which a single pass from front to back
    // does not need.
    if (FLAC__stream_decoder_init_stream (decoder, FlacCheck::read, nullptr, nullptr, nullptr, nullptr, FlacCheck::write,
                                          FlacCheck::metadata, FlacCheck::error, &check)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__stream_decoder_delete (decoder);
        return { 0, "FLAC decoder could not start" };
    }
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder);
    // Read before finish, which resets the decoder's state.
    const auto state = FLAC__stream_decoder_get_state (decoder);
    // With MD5 checking on, finish returns false when the decoded samples do not match the
    // signature in the header.
    const bool md5Matches = FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);

    if (check.result.error.isEmpty() && (! decoded || state != FLAC__STREAM_DECODER_END_OF_STREAM))
        check.result.error = "FLAC decode error (the stream ends inside a frame or its metadata)";
    // A mismatch is reported only for an otherwise good decode; after an error the samples would
    // differ anyway, and the error says more.
    check.result.checksumMismatch = check.result.error.isEmpty() && ! md5Matches;
    return check.result;
}

//==============================================================================
// The Ogg pages of a stream, walked with their checksums: a page that fails
// its CRC, bytes between pages, a page number that skips one, or a stream
// that ends inside a page. Readers decode past all of these.
struct PageWalk
{
    // Empty while the pages are sound. decodeCompressed tests for the prefix "cut off" to choose
    // its wording, so keep the two in step.
    juce::String damage;
    juce::int64 samplesBefore = 0; // the last good page's granule position
};

PageWalk walkOggPages (juce::InputStream& in)
{
    PageWalk walk;
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    // Logical streams can be interleaved, and each numbers its own pages. The first page seen of a
    // serial may have any number; after pages 0 and 1, a page 3 is a gap because 2 was expected.
    std::map<int, long> nextPage; // by serial number
    for (bool ended = false; ! ended && walk.damage.isEmpty();)
    {
        char* buffer = ogg_sync_buffer (&sync, 1 << 16);
        const int n = buffer != nullptr ? in.read (buffer, 1 << 16) : 0;
        ogg_sync_wrote (&sync, std::max (0, n));
        ended = n <= 0;
        ogg_page page;
        // pageseek returns a page's size, zero when it needs more data, or a negative count of
        // bytes it had to skip to find a page.
        for (long got; walk.damage.isEmpty() && (got = ogg_sync_pageseek (&sync, &page)) != 0;)
        {
            if (got < 0)
            {
                walk.damage = "corrupt data in the stream";
                break;
            }
            const int serial = ogg_page_serialno (&page);
            const long number = ogg_page_pageno (&page);
            // A page after a gap does not advance samplesBefore. A granule position of -1 marks a
            // page on which no packet ends, so it is passed over too.
            if (const auto expected = nextPage.find (serial); expected != nextPage.end() && expected->second != number)
                walk.damage = "a gap in the stream";
            else if (ogg_page_granulepos (&page) > 0)
                walk.samplesBefore = std::max<juce::int64> (walk.samplesBefore, ogg_page_granulepos (&page));
            nextPage[serial] = number + 1;
        }
    }
    // Bytes still unconsumed at the end of input are the start of a page that never completed.
    if (walk.damage.isEmpty() && sync.fill > sync.returned)
        walk.damage = "cut off inside an Ogg page";
    ogg_sync_clear (&sync);
    return walk;
}

// Whether an MPEG audio stream starts with a frame that declares the
// stream's length: a Xing or Info header (LAME, ffmpeg writing to a file)
// or a VBRI one, in the first frame after any ID3v2 tag.
bool declaresMpegLength (juce::InputStream& in)
{
    if (! in.setPosition (0))
        return false;
    std::vector<unsigned char> b (1 << 16);
    b.resize ((size_t) std::max (0, in.read (b.data(), (int) b.size())));
    size_t at = 0;
    // An ID3v2 size holds seven bits per byte and leaves out the 10-byte header: size bytes 0, 0,
    // 2, 1 mean 257, so audio starts at 267, or at 277 when the flag announces a 10-byte footer.
    if (b.size() >= 10 && std::memcmp (b.data(), "ID3", 3) == 0)
        at = 10 + ((size_t) (b[6] & 0x7f) << 21 | (size_t) (b[7] & 0x7f) << 14 | (size_t) (b[8] & 0x7f) << 7 | (size_t) (b[9] & 0x7f))
             + ((b[5] & 0x10) != 0 ? 10 : 0);
    // Looks for a frame header: eleven set sync bits, and layer bits that are not the reserved
    // zero.
    for (; at + 4 <= b.size(); ++at)
        if (b[at] == 0xff && (b[at + 1] & 0xe0) == 0xe0 && (b[at + 1] & 0x06) != 0)
            break;
    if (at + 4 > b.size())
        return false;
    const bool mpeg1 = (b[at + 1] & 0x18) == 0x18;
    const bool mono = (b[at + 3] & 0xc0) == 0xc0;
    // Xing and Info sit after the 4-byte frame header and the side information, whose size depends
    // on version and channel mode: offset 36 for MPEG-1 stereo, 21 for MPEG-1 mono. VBRI is at 36
    // in every case.
    const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    auto tagAt = [&] (size_t offset, const char* tag) {
        return at + offset + 4 <= b.size() && std::memcmp (b.data() + at + offset, tag, 4) == 0;
    };
    return tagAt (4 + sideInfo, "Xing") || tagAt (4 + sideInfo, "Info") || tagAt (4 + 32, "VBRI");
}

// Opus, MP3 and the block codecs (ADPCM, GSM, G.72x, DWVW, ALAC): a full
// read through the library itself.
DecodeCheck checkThroughLibrary (juce::InputStream& in, const SoundInfo& info)
{
    DecodeCheck result;
    juce::String error;
    // MPEG audio inside another container counts as open without a look at its frames.
    result.lengthOpen = info.encoding == SoundInfo::Encoding::mpeg
                        && ! (info.container == SoundInfo::Container::mpeg && declaresMpegLength (in));
    // declaresMpegLength and walkOggPages leave the position further on.
    if (! in.setPosition (0))
        return { 0, "cannot read the stream again" };
    auto reader = SoundReader::open (in, error);
    if (reader == nullptr)
        return { 0, info.describe() + " decode error (" + error + ")" };
    std::vector<float> scratch ((size_t) (4096 * std::max (1, info.channels)));
    for (juce::int64 n; (n = reader->read (scratch.data(), 4096)) > 0;)
        result.frames += n;
    // The reader's own error goes first. A shortfall counts only against a length that is really
    // declared: 47000 frames decoded of 48000 is cut short, but against an estimate it proves
    // nothing.
    if (const auto failure = reader->error(); failure.isNotEmpty())
        result.error = info.describe() + " decode error (" + failure + ")";
    else if (info.lengthKnown && ! result.lengthOpen && result.frames < info.frames)
        result.error = info.describe() + " stream cut short";
    return result;
}
} // namespace

std::optional<DecodeCheck> decodeCompressed (juce::InputStream& in, const SoundInfo& info)
{
    if (! in.setPosition (0))
        return std::nullopt;
    if (info.container == SoundInfo::Container::flac)
        return checkFlac (in);
    if (info.encoding == SoundInfo::Encoding::mpeg)
        return checkThroughLibrary (in, info);
    if (info.encoding == SoundInfo::Encoding::vorbis || info.encoding == SoundInfo::Encoding::opus)
    {
        const auto pages = walkOggPages (in);
        auto decoded = checkThroughLibrary (in, info);
        if (pages.damage.isNotEmpty()) // says more than a read that stops
        {
            decoded.error = pages.damage.startsWith ("cut off") ? info.describe() + " stream " + pages.damage
                                                                : info.describe() + " decode error (" + pages.damage + ")";
            // The library may decode past the damage, so the count is held to the last good page:
            // 96000 frames read with damage after position 48000 gives 48000.
            decoded.frames = std::min (decoded.frames, pages.samplesBefore);
        }
        return decoded;
    }
    if (info.isCompressed())
        return checkThroughLibrary (in, info);
    return std::nullopt;
}

} // namespace tidewell::render
