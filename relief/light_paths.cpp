#include "relief/light_paths.h"

#include "common/maths.h"

namespace intro {
namespace {

constexpr std::int16_t kRadiusX = 110;
constexpr std::int16_t kRadiusY = 50;
constexpr std::int16_t kCentreX = 160;
constexpr std::int16_t kCentreY = 100;

LightPos point_at(int degrees) {
    const double a = maths::kPi * degrees / 180.0;
    const auto s = static_cast<std::int16_t>(maths::round_to_int(128.0 * maths::sine(a)));
    const auto c = static_cast<std::int16_t>(maths::round_to_int(128.0 * maths::cosine(a)));
    const auto px = static_cast<std::int16_t>(s * kRadiusX);
    const auto py = static_cast<std::int16_t>(c * kRadiusY);
    return {static_cast<std::int16_t>((px >> 7) + kCentreX),
            static_cast<std::int16_t>((py >> 7) + kCentreY)};
}

}  // namespace

void build_light_paths(LightPath& path1, LightPath& path2) {
    for (int e = 0; e < kPathLength; ++e) path1.entries[e] = point_at(e);
    for (int e = 0; e < kPathLength; ++e) path2.entries[e] = point_at(360 - e);
}

}  // namespace intro
