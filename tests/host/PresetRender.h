// The renderer run on the hosted tests' shared signal, for tests that compare
// a host's render of a factory preset with `tidewell1-render --preset`, and
// the other programs those tests ask.
// Needs nothing but the standard library and POSIX, so the lilv hosts (which
// do not link JUCE) and JUCE's hosting tests share it.
#pragma once

#include "HostSignal.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tidewell::hosttest
{
// What a command prints on its standard output; empty when it fails.
inline std::string commandOutput (const std::string& command)
{
    std::string text;
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append (buffer, n);
        if (::pclose (pipe) != 0)
            text.clear();
    }
    return text;
}

// A folder of its own for the renderer's files, removed at the end.
struct ScratchFolder
{
    std::string path;
    ScratchFolder()
    {
        path = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") + "/tidewell-preset-render-XXXXXX";
        if (::mkdtemp (path.data()) == nullptr)
            path.clear();
    }
    ~ScratchFolder()
    {
        for (const char* name : { "/in.wav", "/out.wav" })
            std::remove ((path + name).c_str());
        ::rmdir (path.c_str());
    }
};

inline void put32 (std::ofstream& out, uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); }
inline void put16 (std::ofstream& out, uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); }

// The shared test signal as a 32-bit float WAV.
inline void writeInput (const std::string& path, int channels)
{
    std::ofstream out (path, std::ios::binary);
    const auto dataSize = (uint32_t) (numSamples * channels * 4);
    out.write ("RIFF", 4);
    put32 (out, 36 + dataSize);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, 3); // IEEE float
    put16 (out, (uint16_t) channels);
    put32 (out, (uint32_t) sampleRate);
    put32 (out, (uint32_t) sampleRate * (uint32_t) channels * 4);
    put16 (out, (uint16_t) (channels * 4));
    put16 (out, 32);
    out.write ("data", 4);
    put32 (out, dataSize);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float v = input (c, i);
            out.write (reinterpret_cast<const char*> (&v), 4);
        }
}

// The channels of a 32-bit float WAV, as the renderer writes it.
inline std::vector<std::vector<float>> readOutput (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto u32 = [&] (size_t at) {
        uint32_t v = 0;
        std::memcpy (&v, bytes.data() + at, 4);
        return v;
    };
    int channels = 0;
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((u32 (at + 4) + 1) & ~1u))
    {
        const auto id = bytes.substr (at, 4);
        if (id == "fmt ")
            channels = (uint8_t) bytes[at + 10];
        if (id == "data" && channels > 0)
        {
            const auto frames = u32 (at + 4) / (4u * (uint32_t) channels);
            std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> (frames));
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < (size_t) channels; ++c)
                    std::memcpy (&audio[c][i], bytes.data() + at + 8 + (i * (size_t) channels + c) * 4, 4);
            return audio;
        }
    }
    return {};
}

// What `tidewell1-render --preset NAME` makes of the shared test signal, in
// the shared block length; mono in goes out stereo when `outputs` is 2.
inline std::vector<std::vector<float>> renderedByTool (const char* renderer, int inputs, int outputs,
                                                       const std::string& preset)
{
    ScratchFolder folder;
    const auto in = folder.path + "/in.wav", out = folder.path + "/out.wav";
    writeInput (in, inputs);
    const auto command = std::string (renderer) + " '" + in + "' '" + out + "' --preset '" + preset
                         + "' --block " + std::to_string (blockLength) + (outputs > inputs ? " --stereo-out" : "")
                         + " --force --quiet";
    if (std::system (command.c_str()) != 0)
        return {};
    return readOutput (out);
}

} // namespace tidewell::hosttest
