// platform/shared/host_font.h - the 8 x 8 font that hosted builds give as the ROM font.
//
// 256 characters of code page 437, 8 row bytes each, top row first: character c
// is host_font_8x8[c * 8 .. c * 8 + 7]. Bit 7 is the leftmost pixel, a set bit ink.
#pragma once

#include <cstdint>

#include "common/types.h"

extern const std::uint8_t host_font_8x8[intro::kFontBytes];
