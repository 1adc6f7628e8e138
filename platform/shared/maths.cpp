// Hosted maths: the C library's functions under the core's maths names.
#include "common/maths.h"

#include <cmath>

namespace maths {

double square_root(double v) { return std::sqrt(v); }
double sine(double radians) { return std::sin(radians); }
double cosine(double radians) { return std::cos(radians); }
std::int32_t round_to_int(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

}  // namespace maths
