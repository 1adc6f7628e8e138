#include "relief/light_map.h"

#include "common/maths.h"

namespace intro {

void build_light_map(LightMap& map) {
    int offset = 0;
    for (int row = 0; row < 256; ++row) {
        for (int column = 0; column < 256; ++column) {
            const int a = 128 - column;
            const int b = 128 - row;
            const int k = maths::round_to_int(maths::square_root(a * a + b * b));
            const int v = 2 * k;
            map.levels[offset++] = static_cast<std::uint8_t>(v > 255 ? 0 : 255 - v);
        }
    }
}

}  // namespace intro
