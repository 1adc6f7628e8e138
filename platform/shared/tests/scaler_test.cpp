// The processor's 4:3 picture against a second, plain form of the same look:
// the screen really enlarged k times, then sampled bilinearly in double
// precision at each output pixel's centre, clamped at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/types.h"
#include "platform/shared/scaler.h"

namespace {

using scaling::Scaler;

TEST(Scaler, BlendsEachByteAlikeAndRounds) {
    EXPECT_EQ(Scaler::blend(0x11223344u, 0xffffffffu, 0), 0x11223344u);
    EXPECT_EQ(Scaler::blend(0x11223344u, 0xffffffffu, 256), 0xffffffffu);
    // Half way: (0x00 + 0xff) / 2 = 127.5 rounds to 0x80 in every byte.
    EXPECT_EQ(Scaler::blend(0x00000000u, 0xffffffffu, 128), 0x80808080u);
    // A quarter of the way from 0x40 to 0xc0 is 0x60; bytes never carry over.
    EXPECT_EQ(Scaler::blend(0x40ff0040u, 0xc0ff00c0u, 64), 0x60ff0060u);
    EXPECT_EQ(Scaler::blend(0xc0000000u, 0x40000000u, 64), 0xa0000000u);
}

// The enlarged copy made for real, read as a linear filter reads it.
std::vector<std::uint32_t> plain_picture(const std::vector<std::uint8_t>& screen, const std::uint32_t* colours,
                                         int width, int height, int factor) {
    const int ew = intro::kWidth * factor, eh = intro::kHeight * factor;
    std::vector<std::uint32_t> enlarged(static_cast<std::size_t>(ew) * eh);
    for (int y = 0; y < eh; ++y)
        for (int x = 0; x < ew; ++x)
            enlarged[static_cast<std::size_t>(y) * ew + x] =
                colours[screen[(y / factor) * intro::kWidth + x / factor]];
    auto texel = [&](int x, int y, int shift) {
        x = x < 0 ? 0 : x >= ew ? ew - 1 : x;
        y = y < 0 ? 0 : y >= eh ? eh - 1 : y;
        return static_cast<double>((enlarged[static_cast<std::size_t>(y) * ew + x] >> shift) & 0xff);
    };
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const double v = (y + 0.5) * eh / height - 0.5;
        const int y0 = static_cast<int>(std::floor(v));
        const double fy = v - y0;
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) * ew / width - 0.5;
            const int x0 = static_cast<int>(std::floor(u));
            const double fx = u - x0;
            std::uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double top = texel(x0, y0, shift) * (1 - fx) + texel(x0 + 1, y0, shift) * fx;
                const double bottom = texel(x0, y0 + 1, shift) * (1 - fx) + texel(x0 + 1, y0 + 1, shift) * fx;
                pixel |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
            }
            out[static_cast<std::size_t>(y) * width + x] = pixel;
        }
    }
    return out;
}

TEST(Scaler, MatchesThePlainEnlargeThenShrink) {
    std::mt19937 random(16);
    std::vector<std::uint8_t> screen(intro::kPixels);
    for (auto& p : screen) p = static_cast<std::uint8_t>(random());
    std::uint32_t colours[256];
    for (auto& c : colours) c = static_cast<std::uint32_t>(random());

    // Window sizes: the picture sizes follow from the layout's own test.
    const int sizes[][2] = {
        {960, 720},   // factor 4, exactly 4:3 with no bars
        {1920, 1080}, // factor 6 shrunk to 1440 x 1080
        {1024, 768},  // factor 4, 1280 x 800 to 1024 x 768
        {700, 300},   // factor 2 to 400 x 300
        {320, 200},   // factor 1: 320 x 200 to 267 x 200, shrinking across only
        {640, 400},   // factor 2, 640 x 400 to 533 x 400
        {150, 112},   // a preview: factor 1, shrinking both ways
        {1, 1},
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        Scaler scaler;
        scaler.resize(size[0], size[1]);
        const scaling::Layout l = scaler.layout();
        // Rows padded by 3 pixels that must stay untouched.
        const int pitch = l.width + 3;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * l.height, 0xdeadbeefu);
        scaler.draw(screen.data(), colours, out.data(), pitch * 4);
        const auto want = plain_picture(screen, colours, l.width, l.height, l.factor);
        int worst = 0, padding_touched = 0;
        for (int y = 0; y < l.height; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const std::uint32_t got = out[static_cast<std::size_t>(y) * pitch + x];
                if (x >= l.width) {
                    padding_touched += got != 0xdeadbeefu;
                    continue;
                }
                const std::uint32_t expected = want[static_cast<std::size_t>(y) * l.width + x];
                for (int shift = 0; shift < 32; shift += 8) {
                    const int d = std::abs(static_cast<int>((got >> shift) & 0xff) -
                                           static_cast<int>((expected >> shift) & 0xff));
                    if (d > worst) worst = d;
                }
            }
        }
        // Weights have 8 bits: at most one level away from the exact filter.
        EXPECT_LE(worst, 1);
        EXPECT_EQ(padding_touched, 0);
    }
}

TEST(Scaler, ShowsEachScreenPixelCrispAtItsCentre) {
    // At 1920 x 1080 each screen pixel covers 4.5 x 5.4 picture pixels: the
    // one at its centre is its own colour exactly, whatever its neighbours.
    std::vector<std::uint8_t> screen(intro::kPixels);
    for (std::size_t i = 0; i < intro::kPixels; ++i) screen[i] = static_cast<std::uint8_t>((i * 7 + i / 320) & 0xff);
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0xff000000u | static_cast<std::uint32_t>(i * 0x010305);
    Scaler scaler;
    scaler.resize(1920, 1080);
    const scaling::Layout l = scaler.layout();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(l.width) * l.height);
    scaler.draw(screen.data(), colours, out.data(), l.width * 4);
    int wrong = 0;
    for (int sy = 0; sy < intro::kHeight; ++sy) {
        for (int sx = 0; sx < intro::kWidth; ++sx) {
            const int x = static_cast<int>((sx + 0.5) * l.width / intro::kWidth);
            const int y = static_cast<int>((sy + 0.5) * l.height / intro::kHeight);
            wrong += out[static_cast<std::size_t>(y) * l.width + x] != colours[screen[sy * intro::kWidth + sx]];
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
