// The signal path is compared bit for bit with the reference and across
// machines, so a * b + c must round twice, as written: on aarch64, where FMA
// is in the base instruction set, GCC fuses it unless the build says
// -ffp-contract=off. The operands are chosen so that the product's rounding
// shows: (1 + e)^2 = 1 + 2e + e^2 with e^2 half an ulp below 1 + 2e (float)
// or a quarter (double), so the rounded product is 1 + 2e and the sum with
// -(1 + 2e) is 0, where a fused operation gives e^2.

#include "ContractionProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tidewell
{
namespace
{
TEST (FloatingPoint, MultiplyAddRoundsTheProductFirst)
{
    const float e = std::ldexp (1.0f, -12);
    EXPECT_EQ ((1.0f + e) * (1.0f + e), 1.0f + 2.0f * e) << "the float product must round to 1 + 2e";
    EXPECT_EQ (probe::multiplyAdd (1.0f + e, 1.0f + e, -(1.0f + 2.0f * e)), 0.0f)
        << "a * b + c was fused into one rounding (is -ffp-contract=off missing?)";

    const double d = std::ldexp (1.0, -27);
    EXPECT_EQ (probe::multiplyAdd (1.0 + d, 1.0 + d, -(1.0 + 2.0 * d)), 0.0)
        << "a * b + c in double was fused into one rounding (is -ffp-contract=off missing?)";
}
} // namespace
} // namespace tidewell
