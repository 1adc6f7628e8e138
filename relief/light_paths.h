// relief/light_paths.h - the two tracks that the lights follow.
//
// Both paths hold the 360 points of one ellipse (centre (160, 100), radii 110
// and 50), one per whole degree: path 1 at angle e, path 2 at angle 360 - e,
// so the lights run round it in opposite directions and meet at entries 0
// (bottom centre) and 180 (top centre). Sine and cosine are scaled by 128 and
// rounded; x = ((s * 110) >> 7) + 160 and y = ((c * 50) >> 7) + 100 with a
// 16-bit product and an arithmetic shift (rounding towards minus infinity).
#pragma once

#include "common/types.h"

namespace intro {

void build_light_paths(LightPath& path1, LightPath& path2);

}  // namespace intro
