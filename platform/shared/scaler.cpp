// The picture scaled on the processor: tables per size, then per frame one
// widening pass over the screen's rows and a copy or blend per picture row.
#include "platform/shared/scaler.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scaling {

bool Scaler::takes(std::uint32_t red_mask, std::uint32_t green_mask, std::uint32_t blue_mask) {
    auto byte = [](std::uint32_t mask) { return mask == 0xffu || mask == 0xff00u || mask == 0xff0000u || mask == 0xff000000u; };
    return byte(red_mask) && byte(green_mask) && byte(blue_mask);
}

std::uint32_t Scaler::blend(std::uint32_t a, std::uint32_t b, unsigned weight) {
    // Two bytes at a time, each in its own 16-bit lane: 255 * 256 + 128 fits.
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t even = ((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8;
    const std::uint32_t odd = ((a >> 8) & 0x00ff00ffu) * keep + ((b >> 8) & 0x00ff00ffu) * weight + 0x00800080u;
    return (even & 0x00ff00ffu) | (odd & 0xff00ff00u);
}

// Output pixel i has its centre at (i + 0.5) * enlarged / out_size in the
// enlarged copy; a linear filter reads the two texels around that point,
// clamped at the edges, and texel t of the copy is screen pixel t / factor.
void Scaler::make_taps(std::vector<Tap>& taps, int out_size, int in_size, int factor) {
    const int enlarged = in_size * factor;
    taps.resize(static_cast<std::size_t>(out_size));
    for (int i = 0; i < out_size; ++i) {
        const double t = (i + 0.5) * enlarged / out_size - 0.5;
        double first = std::floor(t);
        double share = t - first;
        if (first < 0) first = 0, share = 0;
        if (first >= enlarged - 1) first = enlarged - 1, share = 0;
        const int texel = static_cast<int>(first);
        int from = texel / factor;
        int weight = (texel + 1) / factor != from ? static_cast<int>(std::lround(share * 256)) : 0;
        if (weight == 256) ++from, weight = 0;
        taps[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(weight)};
    }
}

// The picture's rows go to the display and are not read here again, so they
// are written with streaming stores where SSE2 is there (every x86-64): no
// cache line is fetched just to be overwritten, which halves the memory
// traffic of the largest part of the work.
namespace {

#if defined(__SSE2__)
// Pixels up to the first 16-byte boundary of `out`, at most `width`.
std::size_t unaligned_head(const std::uint32_t* out, std::size_t width) {
    const std::size_t head = (16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16 / 4;
    return head < width ? head : width;
}
#endif

void copy_row(const std::uint32_t* in, std::uint32_t* out, std::size_t width) {
    std::size_t x = 0;
#if defined(__SSE2__)
    if (reinterpret_cast<std::uintptr_t>(out) % 4 == 0) {
        for (const std::size_t head = unaligned_head(out, width); x < head; ++x) out[x] = in[x];
        for (; x + 4 <= width; x += 4) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
        }
    }
#endif
    std::memcpy(out + x, in + x, (width - x) * sizeof *out);
}

}  // namespace

// A row blend: four pixels at a time with SSE2, each byte widened to 16 bits.
void Scaler::blend_rows(const std::uint32_t* a, const std::uint32_t* b, unsigned weight, std::uint32_t* out,
                        std::size_t width) {
    std::size_t x = 0;
#if defined(__SSE2__)
    if (reinterpret_cast<std::uintptr_t>(out) % 4 == 0) {
        for (const std::size_t head = unaligned_head(out, width); x < head; ++x) out[x] = blend(a[x], b[x], weight);
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
        const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - weight));
        const __m128i take = _mm_set1_epi16(static_cast<short>(weight));
        // 255 * 256 + 128 overflows a signed lane but not an unsigned one.
        auto mix = [&](__m128i ha, __m128i hb) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(ha, keep), _mm_mullo_epi16(hb, take)), half), 8);
        };
        for (; x + 4 <= width; x += 4) {
            const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
            const __m128i low = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
            const __m128i high = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; x < width; ++x) out[x] = blend(a[x], b[x], weight);
}

void Scaler::resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    layout_ = picture_layout(width, height);
    // Columns come in order of their screen column, so they form runs.
    std::vector<Tap> columns;
    make_taps(columns, layout_.width, intro::kWidth, layout_.factor);
    for (Run& run : runs_) run = {};
    for (const Tap& c : columns) {
        if (c.weight == 0) {
            ++runs_[c.from].plain;
        } else {
            runs_[c.from].weight = c.weight;
        }
    }
    make_taps(rows_, layout_.height, intro::kHeight, layout_.factor);
    wide_rows_.resize(static_cast<std::size_t>(layout_.width) * 2);
}

// Picture rows come in order of the screen rows they read, so two screen
// rows at the picture's width (the one read last and the next) are all that
// is kept, and they stay in the processor's nearest cache.
const std::uint32_t* Scaler::wide_row(const std::uint8_t* screen, const std::uint32_t* colours, int y) {
    const std::size_t width = static_cast<std::size_t>(layout_.width);
    std::uint32_t* wide = wide_rows_.data() + width * static_cast<std::size_t>(y & 1);
    if (wide_row_of_[y & 1] == y) return wide;
    wide_row_of_[y & 1] = y;
    const std::uint8_t* in = screen + y * intro::kWidth;
    std::uint32_t* out = wide;
    for (int x = 0; x < intro::kWidth; ++x) {
        const std::uint32_t colour = colours[in[x]];
        for (unsigned n = runs_[x].plain; n > 0; --n) *out++ = colour;
        if (runs_[x].weight != 0) *out++ = blend(colour, colours[in[x + 1]], runs_[x].weight);
    }
    return wide;
}

void Scaler::draw(const std::uint8_t* screen, const std::uint32_t* colours, std::uint32_t* out,
                  std::ptrdiff_t pitch) {
    const std::size_t width = static_cast<std::size_t>(layout_.width);
    wide_row_of_[0] = wide_row_of_[1] = -1;
    auto* row_out = reinterpret_cast<std::uint8_t*>(out);
    for (const Tap& row : rows_) {
        auto* dest = reinterpret_cast<std::uint32_t*>(row_out);
        const std::uint32_t* a = wide_row(screen, colours, row.from);
        if (row.weight == 0) {
            copy_row(a, dest, width);
        } else {
            blend_rows(a, wide_row(screen, colours, row.from + 1), row.weight, dest, width);
        }
        row_out += pitch;
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed rows are complete before the display reads them
#endif
}

}  // namespace scaling
