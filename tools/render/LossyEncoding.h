#pragma once

// How much a lossy output (Ogg Vorbis, Opus, MP3) is compressed: what
// --quality and --bitrate ask for, the defaults when they are not given, and
// what the encoder is told.

#include "render/SoundFile.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tidewell::render
{

struct LossyChoice
{
    std::optional<double> quality;  // --quality: 0 (smallest) to 10 (best)
    std::optional<int> bitrateKbps; // --bitrate: kilobits a second, all channels together

    bool isSet() const noexcept { return quality.has_value() || bitrateKbps.has_value(); }
};

// The defaults, near what ffmpeg and the formats' own encoders choose:
// Vorbis quality 3 (oggenc's and ffmpeg's), Opus 64 kb/s a mono and 96 kb/s
// a stereo stream (opusenc's and ffmpeg's), MP3 128 kb/s constant (lame's and
// ffmpeg's; 64 kb/s at 8 to 12 kHz, the most those rates hold).
inline constexpr double vorbisDefaultQuality = 3.0;
inline constexpr int mp3DefaultKbps = 128;
int opusDefaultKbps (int channels) noexcept;

// Throws a usage Failure for a choice the format does not take: --quality or
// --bitrate for a lossless format, --quality for Opus (it takes a bitrate),
// --bitrate for Vorbis (it takes a quality), both at once, or a bitrate no
// rate of the format holds.
void checkLossyChoice (AudioFileKind kind, const LossyChoice& choice);

// The rate Opus is encoded at for audio at `sampleRate`: the rate itself when
// Opus holds it (8, 12, 16, 24 or 48 kHz), else the next of those above it,
// 48 kHz at most, as opusenc chooses.
int opusCodingRate (int sampleRate) noexcept;

// What the encoder is told for `choice` at this rate and channel count.
struct EncoderSetting
{
    LossyTarget target;
    juce::String description; // "quality 3", "96 kb/s", "128 kb/s constant", "variable, quality 8"
};

// Empty, with the reason in `error`, when the format cannot hold the chosen
// bitrate at this rate or channel count (an MP3 bitrate its MPEG version at
// this rate lacks; an Opus bitrate beyond 6 to 256 kb/s a channel).
std::optional<EncoderSetting> encoderSetting (AudioFileKind kind, const LossyChoice& choice, int sampleRate,
                                              int channels, juce::String& error);

} // namespace tidewell::render
