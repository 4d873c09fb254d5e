/*
 * Settles the quality or bitrate a lossy encoder is given, in two stages. checkLossyChoice knows
 * only the format and the options, and throws on a choice that no rate or channel count could make
 * valid. encoderSetting knows the actual rate and channels, fills in defaults and returns a
 * refusal as text in `error`. It ignores an option the format does not take, such as a quality for
 * Opus, so the first check has to come before it.
 */
#include "render/LossyEncoding.h"

#include "render/Failure.h"

#include <algorithm>
#include <array>

namespace tidewell::render
{
namespace
{
// MP3's constant bitrates in kb/s: MPEG-1 (32 to 48 kHz), MPEG-2 (16 to
// 24 kHz) and MPEG-2.5 (8 to 12 kHz).
constexpr std::array<int, 14> mpeg1Kbps { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
constexpr std::array<int, 14> mpeg2Kbps { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
// These are the first eight entries of mpeg2Kbps, so a bitrate found here is found there too;
// checkLossyChoice relies on that.
constexpr std::array<int, 8> mpeg25Kbps { 8, 16, 24, 32, 40, 48, 56, 64 };

// Opus holds 6 to 256 kb/s a channel (as the encoder library takes it).
constexpr int opusLowestKbps = 6;
// Both limits are per channel and are multiplied by the channel count before a total bitrate is
// compared with them.
constexpr int opusHighestKbps = 256;

template <size_t n>
bool holds (const std::array<int, n>& rates, int kbps)
{
    return std::find (rates.begin(), rates.end(), kbps) != rates.end();
}

template <size_t n>
juce::String list (const std::array<int, n>& rates)
{
    juce::StringArray texts;
    for (const int kbps : rates)
        texts.add (juce::String (kbps));
    return texts.joinIntoString (", ");
}

// The limits 32000 and 16000 must stay the same here, in mp3Holds and in mp3Rates, or a refusal
// would list other bitrates than those tested. The sample rate itself is not checked.
juce::String mpegVersion (int sampleRate)
{
    return sampleRate >= 32000 ? "32 to 48 kHz" : sampleRate >= 16000 ? "16 to 24 kHz"
                                                                      : "8 to 12 kHz";
}

bool mp3Holds (int sampleRate, int kbps)
{
    return sampleRate >= 32000 ? holds (mpeg1Kbps, kbps) : sampleRate >= 16000 ? holds (mpeg2Kbps, kbps)
                                                                               : holds (mpeg25Kbps, kbps);
}

juce::String mp3Rates (int sampleRate)
{
    return sampleRate >= 32000 ? list (mpeg1Kbps) : sampleRate >= 16000 ? list (mpeg2Kbps)
                                                                        : list (mpeg25Kbps);
}

// Whole qualities lose their decimal: 3.0 gives "3", 7.5 stays "7.5".
juce::String qualityText (double quality)
{
    return quality == (double) (int) quality ? juce::String ((int) quality) : juce::String (quality, 1);
}
} // namespace

int opusDefaultKbps (int channels) noexcept { return channels == 1 ? 64 : 96; }

int opusCodingRate (int sampleRate) noexcept
{
    // Ascending order makes the first match the smallest rate that is high enough: 11025 gives
    // 12000, while 44100 passes them all and gives 48000.
    for (const int rate : { 8000, 12000, 16000, 24000 })
        if (sampleRate <= rate)
            return rate;
    return 48000;
}

void checkLossyChoice (AudioFileKind kind, const LossyChoice& choice)
{
    if (! choice.isSet())
        return;
    const char* option = choice.quality.has_value() ? "--quality" : "--bitrate";
    if (! isLossy (kind))
        usageError (juce::String (option) + " is for the lossy outputs (.ogg, .opus" + (libraryHasMp3() ? ", .mp3" : "")
                    + "); a lossless file keeps every sample");
    if (choice.quality.has_value() && choice.bitrateKbps.has_value())
        usageError (juce::String ("--quality and --bitrate exclude each other")
                    + (kind == AudioFileKind::mp3 ? " (MP3: --quality for a variable bitrate, --bitrate for a constant one)" : ""));
    if (kind == AudioFileKind::opus && choice.quality.has_value())
        usageError ("Opus takes --bitrate in kb/s (default 64 for mono, 96 for stereo), not --quality");
    if (kind == AudioFileKind::oggVorbis && choice.bitrateKbps.has_value())
        usageError ("Ogg Vorbis takes --quality from 0 to 10 (default 3), not --bitrate");
    // A quality alone is done here; what follows tests bitrates.
    if (! choice.bitrateKbps.has_value())
        return;

    const int kbps = *choice.bitrateKbps;
    // The channel count is unknown here, so the ceiling is the stereo one: 300 kb/s passes, and
    // encoderSetting refuses it for mono.
    if (kind == AudioFileKind::opus && (kbps < opusLowestKbps || kbps > 2 * opusHighestKbps))
        usageError ("Opus takes --bitrate from 6 to 256 kb/s a channel (6 to 512 for stereo), not " + juce::String (kbps));
    // 44100 and 22050 merely select the two longer tables. 144 passes through the second, though
    // encoderSetting refuses it at 44100 Hz; 100 is in neither.
    if (kind == AudioFileKind::mp3 && ! mp3Holds (44100, kbps) && ! mp3Holds (22050, kbps))
        usageError ("MP3 takes --bitrate " + list (mpeg1Kbps) + " (at 32 to 48 kHz; down to 8 at lower rates), not "
                    + juce::String (kbps));
}

std::optional<EncoderSetting> encoderSetting (AudioFileKind kind, const LossyChoice& choice, int sampleRate,
                                              int channels, juce::String& error)
{
    EncoderSetting setting;
    auto& target = setting.target;
    switch (kind)
    {
        case AudioFileKind::oggVorbis:
            target.quality = choice.quality.value_or (vorbisDefaultQuality);
            setting.description = "quality " + qualityText (*target.quality);
            break;

        case AudioFileKind::opus:
        {
            const int kbps = choice.bitrateKbps.value_or (opusDefaultKbps (channels));
            // For stereo the range is 12 to 512 kb/s, so a choice of 8 gets past checkLossyChoice
            // but stops here.
            if (kbps < opusLowestKbps * channels || kbps > opusHighestKbps * channels)
            {
                error = "Opus holds " + juce::String (opusLowestKbps * channels) + " to "
                        + juce::String (opusHighestKbps * channels) + " kb/s for " + (channels == 1 ? "mono" : "stereo")
                        + ", not " + juce::String (kbps);
                return std::nullopt;
            }
            target.bitsPerSecond = kbps * 1000;
            setting.description = juce::String (kbps) + " kb/s";
            break;
        }

        case AudioFileKind::mp3:
            if (choice.quality.has_value())
            {
                // A given quality selects variable bitrate and leaves bitsPerSecond unset;
                // otherwise the bitrate is constant.
                target.quality = choice.quality;
                setting.description = "variable bitrate, quality " + qualityText (*target.quality);
                break;
            }
            else
            {
                // Below 16 kHz the table ends at 64, so the usual default of 128 would be refused
                // without the user having chosen it.
                const int kbps = choice.bitrateKbps.value_or (sampleRate >= 16000 ? mp3DefaultKbps : 64);
                if (! mp3Holds (sampleRate, kbps))
                {
                    error = "MP3 at " + mpegVersion (sampleRate) + " holds " + mp3Rates (sampleRate) + " kb/s, not "
                            + juce::String (kbps);
                    return std::nullopt;
                }
                target.bitsPerSecond = kbps * 1000;
                setting.description = juce::String (kbps) + " kb/s";
            }
            break;

        // Lossless kinds succeed with an empty description and an untouched target, which differs
        // from the empty result of a refusal.
        case AudioFileKind::wav:
        case AudioFileKind::aiff:
        case AudioFileKind::flac: break;
    }
    return setting;
}

} // namespace tidewell::render
