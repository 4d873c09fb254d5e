// Writes the seed corpus of fuzz_render_input into the folder given: a short
// sound in every format the renderer reads, made here with libsndfile, each
// behind the fuzz target's leading flag byte. The build runs it, so the seeds
// are never downloaded and follow the library the renderer links.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Seed
{
    const char* name;
    int format;
    int channels;
    int rate;
    int frames;
};

const Seed seeds[] {
    { "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 64 },
    { "pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 48 },
    { "pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 8000, 32 },
    { "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 22050, 40 },
    { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 32 },
    { "double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 44100, 24 },
    { "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 64 },
    { "alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000, 64 },
    { "extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 96000, 32 },
    { "rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 44100, 32 },
    { "wave64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 44100, 32 },
    { "pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 48 },
    { "pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 48000, 48 },
    { "float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 44100, 32 },
    { "pcm16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2, 44100, 32 },
    { "pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 300 },
    { "pcm24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 48000, 300 },
    { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 600 },
    { "opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, 960 },
    { "layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 1152 },
};

// Fills a file opened for writing with a short sound, then moves it into
// the corpus behind the flag byte.
bool finish (SNDFILE* file, const Seed& seed, const std::string& scratch, const std::string& folder)
{
    std::vector<float> samples ((size_t) (seed.frames * seed.channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * (float) std::sin (0.05 * (double) i) + (i % 7 == 0 ? 0.25f : 0.0f);
    sf_writef_float (file, samples.data(), seed.frames);
    sf_close (file);

    std::ifstream in (scratch, std::ios::binary);
    std::vector<char> bytes { 0 }; // the flag byte: not --allow-truncated
    bytes.insert (bytes.end(), std::istreambuf_iterator<char> (in), {});
    std::remove (scratch.c_str());
    std::ofstream out (folder + "/" + seed.name, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    return out.good();
}

bool write (const Seed& seed, const std::string& folder)
{
    const auto scratch = folder + "/." + seed.name + ".tmp";
    SF_INFO info {};
    info.samplerate = seed.rate;
    info.channels = seed.channels;
    info.format = seed.format;
    SNDFILE* file = sf_open (scratch.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", seed.name, sf_strerror (nullptr));
        return false;
    }
    return finish (file, seed, scratch, folder);
}

// Every encoding libsndfile writes in every container it writes: ADPCM,
// GSM 6.10, G.72x, DWVW, NMS ADPCM and ALAC beside PCM, each in each
// container that holds it, stereo at 44.1 or 48 kHz where it can, else mono
// at 8 kHz. The containers the renderer refuses (VOC, NIST, SDS, ...) are
// among them: libsndfile's readers open them before the refusal.
bool writeEveryEncoding (const std::string& folder)
{
    int majors = 0, subtypes = 0;
    sf_command (nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof (int));
    sf_command (nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof (int));
    int written = 0;
    for (int m = 0; m < majors; ++m)
        for (int s = 0; s < subtypes; ++s)
        {
            SF_FORMAT_INFO major {};
            major.format = m;
            sf_command (nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof (major));
            if (major.format == SF_FORMAT_RAW) // nothing in it tells what it is
                continue;
            const int container = major.format;
            SF_FORMAT_INFO subtype {};
            subtype.format = s;
            sf_command (nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof (subtype));
            for (const auto& [channels, rate] : { std::pair { 2, 44100 }, std::pair { 2, 48000 }, std::pair { 1, 8000 } })
            {
                SF_INFO info {};
                info.format = container | subtype.format;
                info.channels = channels;
                info.samplerate = rate;
                if (sf_format_check (&info) != SF_TRUE)
                    continue;
                char name[64];
                std::snprintf (name, sizeof (name), "every-%06x", (unsigned) info.format);
                const auto scratch = folder + "/." + name + ".tmp";
                SNDFILE* file = sf_open (scratch.c_str(), SFM_WRITE, &info);
                if (file == nullptr)
                    continue; // checked, but without a writer (DWVW in AIFF)
                const Seed seed { name, info.format, channels, rate, 1500 };
                if (! finish (file, seed, scratch, folder))
                    return false;
                ++written;
                break;
            }
        }
    return written > 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const auto& seed : seeds)
        ok = write (seed, argv[1]) && ok;
    ok = writeEveryEncoding (argv[1]) && ok;
    return ok ? 0 : 1;
}
