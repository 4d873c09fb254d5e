/*
 * Out-of-line float and double sums, kept apart to expose a fused multiply-add.
 */
#include "ContractionProbe.h"

namespace tidewell::probe
{
float multiplyAdd (float a, float b, float c) noexcept
{
    return a * b + c;
}

double multiplyAdd (double a, double b, double c) noexcept
{
    return a * b + c;
}
} // namespace tidewell::probe
