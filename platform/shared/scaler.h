// platform/shared/scaler.h - the 4:3 picture, scaled on the processor.
//
// The window and the screensaver show the 320 x 200 screen as one finished
// picture of the size picture_layout() gives: the screen enlarged by a whole
// factor k without smoothing, then shrunk smoothly (bilinear, as a graphics
// card's linear filter samples a texture at each pixel's centre) to the
// picture's size. The enlarged copy is never made: its texels are the
// screen's pixels repeated k times, so each output column and row takes one
// screen column or row, or blends two neighbours with an 8-bit weight. Those
// choices are worked out once per size, as tables.
//
// A frame then costs one pass over the 200 screen rows at the picture's
// width, and for each picture row a copy or a blend of two of those rows: no
// texture upload, no renderer (its time: scale_picture in scripts/bench,
// figures in docs/performance.md).
//
// Pixels are 32 bits with four 8-bit channels, in any byte order: the colours
// come in already in the device's format, and blending treats each byte
// alike (a padding or alpha byte that is the same in every colour stays so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/types.h"
#include "platform/shared/picture_layout.h"

namespace scaling {

class Scaler {
public:
    // Works out the tables for an output of width x height (the whole window;
    // the picture is its 4:3 part). Cheap when the size is unchanged.
    void resize(int width, int height);

    // Where the picture goes; valid after resize().
    const Layout& layout() const { return layout_; }

    // Draws the picture for `screen` (320 x 200 palette indices), each index
    // shown as colours[index], to `out`: layout().height rows of
    // layout().width pixels, `pitch` bytes apart. Only the picture is written.
    void draw(const std::uint8_t* screen, const std::uint32_t* colours, std::uint32_t* out,
              std::ptrdiff_t pitch);

    // Whether 32-bit pixels with these colour masks are four 8-bit
    // channels, which is what blending them byte by byte needs.
    static bool takes(std::uint32_t red_mask, std::uint32_t green_mask, std::uint32_t blue_mask);

    // One pixel between a and b: each byte a + (b - a) * weight / 256,
    // rounded; weight 0 gives a, 256 gives b.
    static std::uint32_t blend(std::uint32_t a, std::uint32_t b, unsigned weight);

private:
    // One output column or row: screen column or row `from`, blended with the
    // next one by `weight` (0: not blended).
    struct Tap {
        std::uint16_t from;
        std::uint16_t weight;
    };
    static void make_taps(std::vector<Tap>& taps, int out_size, int in_size, int factor);
    // The columns as runs, one per screen column: `plain` columns of its own
    // colour, then (weight > 0) one column blended with the next.
    struct Run {
        std::uint16_t plain;
        std::uint16_t weight;
    };
    static void blend_rows(const std::uint32_t* a, const std::uint32_t* b, unsigned weight, std::uint32_t* out,
                           std::size_t width);

    int width_ = -1, height_ = -1;
    Layout layout_{};
    std::vector<Tap> rows_;
    Run runs_[intro::kWidth] = {};
    // Screen row y at the picture's width, made once per frame.
    const std::uint32_t* wide_row(const std::uint8_t* screen, const std::uint32_t* colours, int y);
    std::vector<std::uint32_t> wide_rows_;  // two of them: rows of even and of odd y
    int wide_row_of_[2] = {-1, -1};
};

}  // namespace scaling
