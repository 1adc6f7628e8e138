// platform/shared/picture_layout.h - where the 320 x 200 picture goes in a window.
//
// A VGA monitor showed mode 13h at 4:3, each pixel 1.2 times as tall as wide.
// picture_layout() centres the largest 4:3 rectangle that fits an output of
// width x height pixels (black bars fill the rest) and picks the whole factor
// by which the screen is first enlarged without smoothing: the smallest one
// that gives at least the picture's size in both directions, so that the
// smooth step that follows only ever shrinks and every row keeps one height.
// Pure arithmetic; sizes below 1 are treated as 1.
#pragma once

#include "common/types.h"

namespace scaling {

struct Layout {
    int x, y, width, height;  // the 4:3 picture inside the output
    int factor;               // 320 x 200 enlarged to 320*factor x 200*factor
};

constexpr Layout picture_layout(int width, int height) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    Layout l{};
    if (width * 3 >= height * 4) {  // wider than 4:3: bars left and right
        l.height = height;
        l.width = (height * 8 + 3) / 6;  // 4/3 of the height, rounded
        if (l.width > width) l.width = width;
    } else {  // taller than 4:3: bars above and below
        l.width = width;
        l.height = (width * 6 + 4) / 8;  // 3/4 of the width, rounded
        if (l.height > height) l.height = height;
    }
    if (l.width < 1) l.width = 1;
    if (l.height < 1) l.height = 1;
    l.x = (width - l.width) / 2;
    l.y = (height - l.height) / 2;
    const int across = (l.width + intro::kWidth - 1) / intro::kWidth,
              down = (l.height + intro::kHeight - 1) / intro::kHeight;
    l.factor = across > down ? across : down;
    return l;
}

}  // namespace scaling
