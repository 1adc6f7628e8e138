// The intro's start-up maths on the 387: fsqrt, fsin, fcos, and fistp in the
// rounding mode that fninit leaves (to nearest, ties to even).
#include "common/maths.h"

namespace maths {

double square_root(double v) {
    double r;
    asm("fsqrt" : "=t"(r) : "0"(v));
    return r;
}

double sine(double radians) {
    double r;
    asm("fsin" : "=t"(r) : "0"(radians));
    return r;
}

double cosine(double radians) {
    double r;
    asm("fcos" : "=t"(r) : "0"(radians));
    return r;
}

std::int32_t round_to_int(double v) {
    std::int32_t r;
    asm("fistpl %0" : "=m"(r) : "t"(v) : "st");
    return r;
}

}  // namespace maths
