#pragma once

namespace tidewell::probe
{
// a * b + c as written, compiled in a unit of its own with the project's
// flags, so that the compiler sees neither the operands nor the use.
float multiplyAdd (float a, float b, float c) noexcept;
double multiplyAdd (double a, double b, double c) noexcept;
} // namespace tidewell::probe
