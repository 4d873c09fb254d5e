#include "dsp/LfoWavetable.h"

#include <cmath>

namespace tidewell
{

void LfoWavetable::fill() noexcept
{
    // One cycle is 2*pi taken as the float constant, widened to double.
    const double w = (double) 6.2831855f / (double) rowLength;
    const double w3 = 3.0 * w, w5 = 5.0 * w, w7 = 7.0 * w;

    float* const sine = values[0];
    float* const ramp = values[1];
    float* const triangle = values[2];
    float* const square = values[3];
    float* const smoothRamp = values[4];
    float* const smoothTriangle = values[5];
    float* const smoothSquare = values[6];

    float maxRamp = 0.0f, maxTriangle = 0.0f, maxSquare = 0.0f;

    for (int i = 0; i < rowLength; ++i)
    {
        const auto di = (double) i;
        const double s1 = std::sin (di * w);
        const double s2 = std::sin (di * (2.0 * w));
        const double s3 = std::sin (di * w3);
        const double s4 = std::sin (di * (4.0 * w));
        const double s5 = std::sin (di * w5);
        const double s7 = std::sin (di * w7);

        sine[i] = (float) s1;

        ramp[i] = i <= 511 ? (float) i * (1.0f / 512.0f)
                           : (float) (i - 511) * (1.0f / 512.0f) - 1.0f;

        if (i < 256)
            triangle[i] = (float) i * (1.0f / 256.0f);
        else if (i < 768)
            triangle[i] = 1.0f - (float) (i - 256) * (1.0f / 256.0f);
        else
            triangle[i] = (float) (i - 768) * (1.0f / 256.0f) - 1.0f;

        square[i] = i < 512 ? 1.0f : -1.0f;

        // Harmonic sums: the running sum is rounded to float after every term.
        const auto first = (float) s1;

        float r = first;
        r = (float) ((double) r - 0.5 * s2);
        r = (float) ((double) r + (1.0 / 3.0) * s3);
        r = (float) ((double) r - 0.25 * s4);
        r = (float) ((double) r + 0.2 * s5);
        smoothRamp[i] = r;

        float t = first;
        t = (float) ((double) t - (1.0 / 9.0) * s3);
        t = (float) ((double) t + 0.04 * s5);
        t = (float) ((double) t - (1.0 / 49.0) * s7);
        smoothTriangle[i] = t;

        float q = first;
        q = (float) ((double) q + (1.0 / 3.0) * s3);
        q = (float) ((double) q + 0.2 * s5);
        smoothSquare[i] = q;

        if (r > maxRamp) maxRamp = r;
        if (t > maxTriangle) maxTriangle = t;
        if (q > maxSquare) maxSquare = q;
    }

    for (int i = 0; i < rowLength; ++i)
    {
        smoothRamp[i] = smoothRamp[i] / maxRamp;
        smoothTriangle[i] = smoothTriangle[i] / maxTriangle;
        smoothSquare[i] = smoothSquare[i] / maxSquare;
    }
}

} // namespace tidewell
