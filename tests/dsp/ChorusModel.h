/*
 * Computes a two-voice chorus sample by sample in plain C++. A block enters through the engine's
 * mode function, where each input sample passes a fixed pre-delay and then a voice, whose
 * oscillator reads a shared wave table to set a varying delay. The engine mixes the voice's result
 * back into the block in place. A voice must be prepared before it is ticked, since its delay line
 * is empty until then. The explicit casts fix where values are rounded to float, and exact
 * comparison depends on them.
 */
#pragma once

// A reference model of the chorus arithmetic, written independently of the
// product code and kept apart from it (it includes none of it), so the
// product's output can be compared with it sample for sample.

#include <cmath>
#include <cstdint>
#include <vector>

namespace chorus_model
{

using Table = std::vector<std::vector<float>>; // [row][entry]

inline Table makeTable()
{
    // Row 0 is a sine, rows 1 to 3 are a ramp, triangle and square drawn directly, and rows 4 to 6
    // are the same shapes built from a few harmonics.
    Table t (7, std::vector<float> (1024));
    // The constant is rounded to float before it is widened. A full-precision double would change
    // the low bits of the table.
    const double w = static_cast<double> (6.2831855f) / 1024.0;

    auto harmonic = [w] (int i, int k) { return std::sin (static_cast<double> (i) * (static_cast<double> (k) * w)); };
    // Rounds the running sum to float after every term; adding all terms in double and rounding
    // once could give different entries.
    auto addRounded = [] (float sum, double term) { return static_cast<float> (static_cast<double> (sum) + term); };

    float peak[3] = { 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < 1024; ++i)
    {
        const auto at = static_cast<size_t> (i); // i counts up from 0
        t[0][at] = static_cast<float> (std::sin (static_cast<double> (i) * w));
        // Rises from 0 to 511 / 512, jumps to 1 / 512 - 1 at entry 512 and climbs back to 0 at
        // entry 1023.
        t[1][at] = (i < 512) ? static_cast<float> (i) / 512.0f : static_cast<float> (i - 511) / 512.0f - 1.0f;
        if (i < 256) t[2][at] = static_cast<float> (i) / 256.0f;
        else if (i < 768) t[2][at] = 1.0f - static_cast<float> (i - 256) / 256.0f;
        else t[2][at] = static_cast<float> (i - 768) / 256.0f - 1.0f;
        t[3][at] = (i < 512) ? 1.0f : -1.0f;

        const float s1 = static_cast<float> (harmonic (i, 1));
        float ramp = s1;
        ramp = addRounded (ramp, -(0.5 * harmonic (i, 2)));
        ramp = addRounded (ramp, (1.0 / 3.0) * harmonic (i, 3));
        ramp = addRounded (ramp, -(0.25 * harmonic (i, 4)));
        ramp = addRounded (ramp, 0.2 * harmonic (i, 5));
        float tri = s1;
        tri = addRounded (tri, -((1.0 / 9.0) * harmonic (i, 3)));
        tri = addRounded (tri, 0.04 * harmonic (i, 5));
        tri = addRounded (tri, -((1.0 / 49.0) * harmonic (i, 7)));
        float sq = s1;
        sq = addRounded (sq, (1.0 / 3.0) * harmonic (i, 3));
        sq = addRounded (sq, 0.2 * harmonic (i, 5));
        t[4][at] = ramp;
        t[5][at] = tri;
        t[6][at] = sq;
        for (size_t r = 0; r < 3; ++r)
            if (t[4 + r][at] > peak[r])
                peak[r] = t[4 + r][at];
    }
    // Scales each harmonic row so that its largest positive entry becomes 1. This needs the
    // finished peaks, so it cannot be merged into the loop above.
    for (size_t r = 0; r < 3; ++r)
        for (auto& value : t[4 + r])
            value /= peak[r];
    return t;
}

// Built on the first call and shared by all voices afterwards.
inline const Table& table()
{
    static const Table t = makeTable();
    return t;
}

inline int row (int waveform, int bandLimited)
{
    switch (waveform)
    {
        case 1: return bandLimited ? 4 : 1;
        case 2: return bandLimited ? 5 : 2;
        case 3: return bandLimited ? 6 : 3;
        // Waveform 0 and unknown values use the sine, whatever bandLimited says.
        default: return 0;
    }
}

inline float lookup (int r, float phase)
{
    // phase lies in [0, 1024) and r is one of row()'s results: both index the table.
    const auto i = static_cast<size_t> (phase);
    const float f = phase - static_cast<float> (i);
    // Wraps the upper neighbour to the start of the cycle: phase 1023.25 blends 0.75 of entry 1023
    // with 0.25 of entry 0.
    const size_t j = (i == 1023) ? 0 : i + 1;
    const auto& entries = table()[static_cast<size_t> (r)];
    return (1.0f - f) * entries[i] + f * entries[j];
}

// Settings take effect at different times: rate, waveform, feedback and mix wait for takeSettings,
// whereas depth, invert and offsetMs are read directly on each tick.
struct Voice
{
    // settings
    int type = 0;
    int waveformSetting = 0;
    bool invert = false;
    float depth = 50.0f, rateSetting = 0.18f, feedbackSetting = 0.0f, mixSetting = 0.0f, offsetMs = 0.0f;
    int zeroMinimum = 0;
    // working values
    int bandLimited = 0, unipolar = 0, waveform = 0;
    bool enabled = false;
    float phase = 0.0f, increment = 0.0f, rate = 0.0f;
    float lo = 0.0f, hi = 0.0f, feedbackPct = 0.0f, mixPct = 0.0f;
    float lastDelayMs = 0.0f, lastDelaySamples = 0.0f;
    std::vector<float> line;
    int write = 0, rateHz = 0;

    void takeSettings()
    {
        rate = rateSetting;
        waveform = waveformSetting;
        // Table entries per sample. It divides by rateHz, so prepare must have set that first.
        increment = static_cast<float> (static_cast<double> (rate) * 1024.0 / static_cast<double> (rateHz));
        // Type 1 keeps the feedback of 0 that prepare gave it and ignores the setting.
        if (type != 1)
            feedbackPct = feedbackSetting;
        mixPct = mixSetting;
    }

    void prepare (int sampleRate)
    {
        // Two seconds of silence, far more than the 30 ms the sweep itself can ask for.
        line.assign (static_cast<size_t> (2 * sampleRate), 0.0f);
        phase = 0.0f;
        rateHz = sampleRate;
        write = 0;
        unipolar = 1;
        bandLimited = 0;
        if (type == 2)
        {
            lo = 5.0f;
            hi = 30.0f;
        }
        else if (type == 1)
        {
            lo = 0.0f;
            hi = 7.0f;
            feedbackPct = 0.0f;
        }
        else
        {
            lo = zeroMinimum == 1 ? 0.0f : 0.1f;
            hi = 7.0f;
        }
        // Has to follow the assignment of rateHz, which the phase increment is computed from.
        takeSettings();
        enabled = true;
    }

    float tick (float x)
    {
        float v = 0.0f;
        if (enabled)
        {
            // Reads the table before advancing, so the first sample after prepare uses phase 0.
            v = lookup (row (waveform, bandLimited), phase);
            phase = phase + increment;
            // One subtraction is enough as long as the increment stays below 1024, that is, while
            // the oscillator rate is below the sample rate.
            if (phase >= 1024.0f)
                phase = phase - 1024.0f;
            if (invert)
                v = -v;
            // Maps -1..1 to 0..1, so a triangle at phase 0 gives 0.5, the middle of the sweep.
            if (unipolar == 1)
                v = v * 0.5f + 0.5f;
        }
        const float span = (hi - lo) * v;
        const double k = static_cast<double> (depth) * 0.01;
        double ms = 0.0;
        if (type == 0 || type == 1)
            ms = static_cast<double> (lo) + static_cast<double> (span) * k;
        else if (type == 2)
            ms = (static_cast<double> (lo) + static_cast<double> (offsetMs)) + static_cast<double> (span) * k;
        lastDelayMs = static_cast<float> (ms);

        const float fb = static_cast<float> (static_cast<double> (feedbackPct) * 0.01);
        const float mix = static_cast<float> (static_cast<double> (mixPct) * 0.01);
        lastDelaySamples = static_cast<float> (static_cast<double> (lastDelayMs) * 0.001 * static_cast<double> (rateHz));

        const int n = static_cast<int> (line.size());
        const int whole = static_cast<int> (lastDelaySamples);
        const float frac = lastDelaySamples - static_cast<float> (whole);
        int r = write - whole;
        // With write at 100 and a delay of 240 in a line of 96000, r is -140 and wraps to 95860.
        if (r < 0)
            r += n;
        // Below one sample of delay the newest value is x itself, because the slot at write still
        // holds the oldest entry.
        const float y0 = (r == write && lastDelaySamples < 1.0f) ? x : line[static_cast<size_t> (r)];
        const float y1 = line[static_cast<size_t> (r == 0 ? n - 1 : r - 1)];
        const float y = (1.0f - frac) * y0 + frac * y1;
        // Stored only after both reads, as the feedback needs y.
        line[static_cast<size_t> (write)] = x + fb * y;
        write = (write + 1) % n;
        return static_cast<float> (static_cast<double> (x) * (1.0 - static_cast<double> (mix)) + static_cast<double> (y * mix));
    }
};

struct PreDelay
{
    std::vector<float> ring;
    int r = 0, w = 0;

    // The ring is declared before w, so its size is already known here. The rate must be at least
    // 50 to give one element, which step needs for its modulo.
    explicit PreDelay (uint32_t sampleRate) : ring (sampleRate * 20u / 1000u, 0.0f), w (static_cast<int> (ring.size()) - 1) {}

    float step (float x)
    {
        const int n = static_cast<int> (ring.size());
        r = (r + 1) % n;
        w = (w + 1) % n;
        // Writing before reading matters for a ring of one element, where x comes straight back.
        // In general the delay is the ring length minus 1.
        ring[static_cast<size_t> (w)] = x;
        return ring[static_cast<size_t> (r)];
    }
};

using Block = std::vector<std::vector<float>>; // [channel][sample]

// The engine: two pre-delayed voices in the engine's configuration.
struct Engine
{
    PreDelay preL, preR;
    Voice left, right;
    float wet = 0.75f, depth = 50.0f, rate = 0.0f, feedback = 0.0f;
    uint32_t sampleRate = 0;

    explicit Engine (uint32_t r0) : preL (r0), preR (r0)
    {
        for (Voice* v : { &left, &right })
        {
            v->type = 2;
            v->waveformSetting = 2;
            v->mixSetting = 100.0f;
        }
        // The voices need their type first, since their prepare picks the delay range from it.
        prepare (r0);
    }

    void prepare (uint32_t newRate)
    {
        // An unchanged rate keeps phases and delay memory and only refreshes the controls.
        if (newRate != sampleRate)
        {
            left.prepare (static_cast<int> (newRate));
            right.prepare (static_cast<int> (newRate));
            preL = PreDelay (newRate);
            preR = PreDelay (newRate);
            sampleRate = newRate;
        }
        refresh();
    }

    void refresh()
    {
        for (Voice* v : { &left, &right })
        {
            v->depth = depth;
            v->rateSetting = rate;
            v->feedbackSetting = feedback;
            v->takeSettings();
        }
    }

    void mode (int m, Block& b)
    {
        const size_t n = b.empty() ? 0 : b[0].size();
        if (n == 0)
            return;
        if (m == 0)
        {
            for (size_t c = 1; c < b.size(); ++c)
                b[c] = b[0];
            return;
        }
        // A single channel is handled as mono in every mode but 0, so the code below can rely on
        // b[1].
        if (m == 1 || b.size() == 1)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const float x = b[0][i];
                b[0][i] = x + wet * left.tick (preL.step (x));
            }
            return;
        }
        for (size_t i = 0; i < n; ++i)
        {
            if (m == 2)
            {
                const float x = b[0][i];
                const float y = left.tick (preL.step (x));
                b[0][i] = x + wet * y;
                // Channel 1's own input is overwritten, and the right voice stands still in this
                // mode.
                b[1][i] = x - wet * y;
            }
            else
            {
                const float x0 = b[0][i];
                b[0][i] = x0 + wet * left.tick (preL.step (x0));
                const float x1 = b[1][i];
                b[1][i] = x1 - wet * right.tick (preR.step (x1));
            }
        }
    }
};

} // namespace chorus_model
