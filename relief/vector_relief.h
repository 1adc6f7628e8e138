// relief/vector_relief.h - the relief renderer over the compiler's vectors,
// exact to the rule of relief/render_relief.h, for a SIMD unit of 16 or 32
// bytes: vector_relief::render<N> with N pixels per vector (8 for SSE2 and
// NEON, 16 for AVX2). relief/render_relief_x86.cpp and
// relief/render_relief_neon.cpp compile it for their processors; nothing else
// includes it. Each row of the frame is done in four steps:
//
// 1. Windows. A light counts only where dx and dy both lie in -128..128;
//    elsewhere its intensity is 9, whose top four bits are 0, so it adds
//    nothing. A row is thus either outside a light's window altogether or sees
//    the light in one run of columns, x-128..x+128 clipped to 1..318: no test
//    per pixel.
// 2. Indices. The slopes of the row, then for each light in its run the table
//    index of N pixels at once, in 16-bit lanes:
//    ((128 - |ny - dy|) << 8) + (128 - |nx - dx|) wraps modulo 65536 by
//    itself, which is exactly the rule's borrow and negative index.
// 3. Look-ups. One scalar byte load per pixel and light from those indices,
//    eight of them packed into one 64-bit store: loads and stores, not
//    arithmetic, bound this step. (Where measured, this beats AVX2's gather
//    instruction: docs/performance.md.)
// 4. Colour. (I1 AND F0h) + (I2 >> 4), capped at 253, for a whole row of
//    levels at once; outside a light's run its levels are 0.
//
// The vectors are GCC's vector extensions: one template serves every width
// and processor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "relief/render_relief.h"

// The small functions below pass 32-byte vectors by value; they are always
// inlined and internal, so the ABI that GCC warns about is never used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The asm constraint of a vector register.
#if defined(__x86_64__)
#define INTRO_VECTOR_REGISTER "x"
#elif defined(__aarch64__)
#define INTRO_VECTOR_REGISTER "w"
#else
#error "relief/vector_relief.h knows the vector registers of x86-64 and AArch64 only"
#endif

namespace intro {
namespace vector_relief {
namespace {

constexpr int kWindow = 128;
constexpr int kFirstColumn = 1, kLastColumn = kWidth - 2;

// A light as one row sees it: columns lo..hi (none when lo > hi), its x and
// the row's dy.
struct Run {
    int lo, hi;
    int x, dy;
};

Run run_of(LightPos light, int r) {
    const int dy = r - 1 - light.y;
    if (dy < -kWindow || dy > kWindow) return {1, 0, 0, 0};
    const int lo = light.x - kWindow < kFirstColumn ? kFirstColumn : light.x - kWindow;
    const int hi = light.x + kWindow > kLastColumn ? kLastColumn : light.x + kWindow;
    return {lo, hi, light.x, dy};
}

// The work space of one row.
struct Row {
    alignas(64) std::int16_t nx[kWidth];
    alignas(64) std::int16_t ny[kWidth];
    alignas(64) std::uint16_t index[kWidth];
    alignas(64) std::uint8_t level1[kWidth];
    alignas(64) std::uint8_t level2[kWidth];
};

// N pixels per vector: 16-bit lanes for slopes and indices, bytes for colours
// (2N of them, the same register width).
template <int N>
struct Lanes {
    typedef std::int16_t i16 __attribute__((vector_size(2 * N)));
    typedef std::uint16_t u16 __attribute__((vector_size(2 * N)));
    typedef std::uint8_t u8 __attribute__((vector_size(N)));
    typedef std::uint8_t bytes __attribute__((vector_size(2 * N)));
};

template <typename V>
[[gnu::always_inline]] inline V load(const void* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store(void* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// N heights from p in 16-bit lanes: each byte followed by a zero byte. (As a
// shuffle GCC makes one instruction of it; __builtin_convertvector takes it
// in two halves at 256 bits.)
template <int N, std::size_t... k>
[[gnu::always_inline]] inline typename Lanes<N>::i16 widen(const std::uint8_t* p, std::index_sequence<k...>) {
    using L = Lanes<N>;
    const auto bytes = load<typename L::u8>(p);
    return reinterpret_cast<typename L::i16>(
        __builtin_shufflevector(bytes, typename L::u8{}, (k % 2 == 0 ? k / 2 : N + k / 2)...));
}

template <int N>
[[gnu::always_inline]] inline typename Lanes<N>::i16 widen(const std::uint8_t* p) {
    return widen<N>(p, std::make_index_sequence<2 * N>{});
}

// nx and ny of all 320 columns of the row that starts at `h` (rows 1..198:
// every neighbour lies inside the map, also for columns 0 and 319).
template <int N>
[[gnu::always_inline]] inline void slopes(const std::uint8_t* h, Row& row) {
    for (int c = 0; c < kWidth; c += N) {
        store(row.nx + c, widen<N>(h + c + 1) - widen<N>(h + c - 1));
        store(row.ny + c, widen<N>(h + c + kWidth) - widen<N>(h + c - kWidth));
    }
}

// One light's levels along the row: the LightMap byte in its run, 0 elsewhere.
template <int N>
[[gnu::always_inline]] inline void levels(Run run, const LightMap& map, Row& row, std::uint8_t* level) {
    using L = Lanes<N>;
    // Ten or twenty vector stores. The empty asm hides that the value is 0,
    // which keeps GCC from making a memset of them: its rep stos costs more.
    typename L::bytes zero{};
    asm("" : "+" INTRO_VECTOR_REGISTER(zero));
    for (int c = 0; c < kWidth; c += 2 * N) store(level + c, zero);
    if (run.lo > run.hi) return;

    typename L::i16 lane;
    for (int k = 0; k < N; ++k) lane[k] = static_cast<std::int16_t>(k);
    const auto dy = static_cast<std::int16_t>(run.dy);
    // In a run x lies in -127..446, so every lane below stays within 16 bits
    // until the index, which is built in unsigned lanes to wrap.
    const int first = run.lo & ~(N - 1);
    auto dx = lane + static_cast<std::int16_t>(first - run.x);
    for (int c = first; c <= run.hi; c += N, dx += N) {
        auto a = load<typename L::i16>(row.ny + c) - dy;
        auto b = load<typename L::i16>(row.nx + c) - dx;
        a = a < 0 ? -a : a;
        b = b < 0 ? -b : b;
        const auto row_part = reinterpret_cast<typename L::u16>(static_cast<std::int16_t>(kWindow) - a);
        const auto column_part = reinterpret_cast<typename L::u16>(static_cast<std::int16_t>(kWindow) - b);
        store(row.index + c, (row_part << 8) + column_part);
    }
    int c = run.lo;
    for (; c + 8 <= run.hi + 1; c += 8) {
        std::uint64_t v = 0;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) v |= std::uint64_t{map.levels[row.index[c + k]]} << (8 * k);
        __builtin_memcpy(level + c, &v, 8);
    }
    for (; c <= run.hi; ++c) level[c] = map.levels[row.index[c]];
}

template <int N>
[[gnu::always_inline]] inline void colours(const Row& row, std::uint8_t* out) {
    using B = typename Lanes<N>::bytes;
    for (int c = 0; c < kWidth; c += 2 * N) {
        const B colour = (load<B>(row.level1 + c) & 0xF0) + (load<B>(row.level2 + c) >> 4);
        store(out + c, colour > kBrightestRelief ? kBrightestRelief : colour);  // one pminub
    }
}

template <int N>
[[gnu::always_inline]] inline void render(FrameBuffer& frame, const HeightMap& heights,
                                          const LightMap& map, LightPos light1, LightPos light2) {
    Row row;
    for (int r = 1; r < kHeight - 1; ++r) {
        slopes<N>(heights.heights + r * kWidth, row);
        levels<N>(run_of(light1, r), map, row, row.level1);
        levels<N>(run_of(light2, r), map, row, row.level2);
        colours<N>(row, frame.pixels + r * kWidth);
    }
    __builtin_memset(frame.pixels, kBlack, kWidth);
    __builtin_memset(frame.pixels + (kHeight - 1) * kWidth, kBlack, kWidth);
    for (int r = 0; r < kHeight; ++r) {
        frame.pixels[r * kWidth] = kBlack;
        frame.pixels[r * kWidth + kWidth - 1] = kBlack;
    }
}

}  // namespace
}  // namespace vector_relief
}  // namespace intro

#undef INTRO_VECTOR_REGISTER
#pragma GCC diagnostic pop
