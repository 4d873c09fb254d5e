#include "render/DemoSignal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tidewell::render
{
namespace
{
// A fixed generator, so the excitation noise does not depend on the
// standard library's distributions.
class NoiseSource
{
public:
    explicit NoiseSource (uint32_t seed) : state (seed) {}

    float next() noexcept // uniform in [-1, 1)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 2147483648.0 - 1.0);
    }

private:
    uint32_t state;
};

// One plucked string: a delay loop of one period with a two-point average
// (the string's damping), a decay factor and a first-order allpass that tunes
// the fractional part of the period.
void pluck (std::vector<float>& out, double sampleRate, int startSample, double frequency,
            float velocity, float brightness, double ringSeconds, uint32_t seed)
{
    // The averaging filter adds half a sample of delay, the allpass the rest.
    const double period = sampleRate / frequency - 0.5;
    const int loopLength = (int) std::floor (period - 0.1);
    const double fraction = period - loopLength;
    const float allpass = (float) ((1.0 - fraction) / (1.0 + fraction));

    // Decay per period so the note falls by 60 dB over ringSeconds.
    const double periodsToSilence = ringSeconds * frequency;
    const float loss = (float) std::pow (10.0, -3.0 / periodsToSilence);

    // Excitation: noise through a one-pole low-pass (darker with low brightness).
    std::vector<float> loop ((size_t) loopLength);
    NoiseSource noise (seed);
    float smoothed = 0.0f;
    for (auto& s : loop)
    {
        smoothed += brightness * (noise.next() - smoothed);
        s = smoothed;
    }
    float mean = 0.0f;
    for (auto s : loop)
        mean += s;
    mean /= (float) loopLength;
    for (auto& s : loop)
        s -= mean;

    const int length = (int) (ringSeconds * sampleRate);
    float previous = 0.0f, allpassIn = 0.0f, allpassOut = 0.0f;
    int index = 0;

    for (int i = 0; i < length && startSample + i < (int) out.size(); ++i)
    {
        const float current = loop[(size_t) index];
        const float averaged = 0.5f * (current + previous) * loss;
        previous = current;

        const float tuned = allpass * averaged + allpassIn - allpass * allpassOut;
        allpassIn = averaged;
        allpassOut = tuned;

        loop[(size_t) index] = tuned;
        index = (index + 1) % loopLength;

        // A short fade-in keeps the attack from clicking.
        const float attack = i < 48 ? (float) i / 48.0f : 1.0f;
        out[(size_t) startSample + (size_t) i] += velocity * attack * current;
    }
}

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

struct Note
{
    double beat; // in eighth notes from the start
    int midiNote;
    float velocity;
};
} // namespace

juce::AudioBuffer<float> makeDemoSignal()
{
    const double sampleRate = demoSampleRate;
    const double eighth = 0.2; // seconds: 150 bpm

    // Am - F - C - G, picked, then an A minor chord strummed to close.
    const std::vector<std::pair<int, std::vector<int>>> bars {
        { 45, { 57, 64, 69, 72, 76, 72, 69, 64 } },
        { 41, { 53, 60, 65, 69, 72, 69, 65, 60 } },
        { 48, { 55, 60, 64, 67, 72, 67, 64, 60 } },
        { 43, { 55, 59, 62, 67, 71, 67, 62, 59 } },
    };

    std::vector<Note> notes;
    for (size_t bar = 0; bar < bars.size(); ++bar)
    {
        const double barStart = (double) bar * 8.0;
        notes.push_back ({ barStart, bars[bar].first, 0.9f });
        for (size_t i = 0; i < bars[bar].second.size(); ++i)
            notes.push_back ({ barStart + (double) i, bars[bar].second[i], i % 2 == 0 ? 0.75f : 0.6f });
    }
    const int closing[] { 45, 52, 57, 60, 64, 69 };
    for (int i = 0; i < 6; ++i)
        notes.push_back ({ 32.0 + 0.12 * i, closing[i], 0.8f });

    const double lengthSeconds = 32.0 * eighth + 2.6;
    std::vector<float> mono ((size_t) (lengthSeconds * sampleRate), 0.0f);

    uint32_t seed = 0x71de11u;
    for (const auto& note : notes)
    {
        const bool bass = note.midiNote < 50;
        const float brightness = bass ? 0.35f : 0.55f + 0.25f * note.velocity;
        pluck (mono, sampleRate, (int) (note.beat * eighth * sampleRate), midiToHz (note.midiNote),
               note.velocity, brightness, bass ? 3.5 : 2.2, seed);
        seed = seed * 1664525u + 1013904223u;
    }

    // Peak at -6 dBFS, leaving room for the wet signal the chorus adds.
    float peak = 0.0f;
    for (auto s : mono)
        peak = std::max (peak, std::abs (s));
    const float gain = peak > 0.0f ? 0.5f / peak : 0.0f;

    // The last half second fades out, so the closing chord does not stop dead.
    const int total = (int) mono.size();
    const int fadeLength = (int) (0.5 * sampleRate);

    juce::AudioBuffer<float> buffer (1, total);
    for (int i = 0; i < total; ++i)
    {
        const int left = total - i;
        const float fade = left < fadeLength ? (float) left / (float) fadeLength : 1.0f;
        buffer.setSample (0, i, mono[(size_t) i] * gain * fade);
    }
    return buffer;
}

} // namespace tidewell::render
