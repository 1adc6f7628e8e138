// relief/light_map.h - the brightness profile of one light.
//
// build_light_map fills the 256 x 256 LightMap with a circular spot centred
// on entry (128, 128): 255 there, two less per pixel of distance rounded to
// the nearest integer, 0 from distance 127.5 on. Both lights read it; the
// renderer indexes it with a 16-bit value, so every index is in range.
#pragma once

#include "common/types.h"

namespace intro {

void build_light_map(LightMap& map);

}  // namespace intro
