// common/maths.h - the only floating-point the intro needs, at start-up.
//
// Square root for the light map, sine and cosine for the light paths, and
// rounding to the nearest integer. Each target links one implementation:
// the C library on hosted builds, the maths coprocessor's own instructions
// on DOS. No value that the tables round lies near a half-way point, so any
// correct rounding to nearest gives the same tables.
#pragma once

#include <cstdint>

namespace maths {

inline constexpr double kPi = 3.14159265358979323846;

double square_root(double v);
double sine(double radians);
double cosine(double radians);
std::int32_t round_to_int(double v);  // nearest, ties to even

}  // namespace maths
