// The renderers: hand-worked cases on small fixtures, and the plain
// transcription of the rule as oracle over the real tables and over rough
// fixtures. Every case runs for the portable renderer, for the one the frame
// loop calls and, on x86-64 and AArch64 builds, for each vector renderer this
// processor supports.
#include <gtest/gtest.h>
#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "relief/render_relief.h"
#include "tests/reference/render_relief_plain.h"
#include "tests/tables.h"

namespace {

using intro::FrameBuffer;
using intro::HeightMap;
using intro::LightMap;
using intro::LightPos;

using RenderFn = void (*)(FrameBuffer&, const HeightMap&, const LightMap&, LightPos, LightPos);

struct Renderer {
    std::string name;
    RenderFn render;
    bool supported;
};

void PrintTo(const Renderer& r, std::ostream* os) { *os << r.name; }

std::vector<Renderer> renderers() {
    std::vector<Renderer> all{{"frame_loop", intro::render_relief, true}};
    for (const auto& r : intro::relief_renderers()) all.push_back({r.name, r.render, r.supported});
    return all;
}

class RenderRelief : public testing::TestWithParam<Renderer> {
protected:
    void SetUp() override {
        if (!GetParam().supported) {
            GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " renderer";
        }
    }
    void render(FrameBuffer& f, const HeightMap& h, const LightMap& m, LightPos a, LightPos b) const {
        GetParam().render(f, h, m, a, b);
    }
};

constexpr LightPos kFar{-32768, 100};

int pixel(const FrameBuffer& f, int x, int y) { return f.pixels[y * 320 + x]; }

// Rounded distance by the integer rule: the smallest k with k*k + k >= n.
int rounded_distance(int dx, int dy) {
    const int n = dx * dx + dy * dy;
    int k = 0;
    while (k * k + k < n) ++k;
    return k;
}

struct Fixture {
    HeightMap heights;
    LightMap map;
    FrameBuffer frame;
};

Fixture& flat() {
    static Fixture f = [] {
        Fixture x;
        std::memset(x.heights.heights, 30, sizeof x.heights.heights);
        x.map = testing_tables::light_map();
        return x;
    }();
    return f;
}

// Each light alone at (160, 100) on a flat map: rings 8 pixels wide of
// 15 - k / 8 for a rounded distance k below 120, light 1 in the high four
// bits (F0h at its centre, FrameBuffer pixel (160, 101)), light 2 in the low.
TEST_P(RenderRelief, FlatMapEachLightDrawsRingsInItsNibble) {
    struct Case {
        const char* light;
        LightPos light1, light2;
        int shift;
        int centre;
    };
    const Case cases[] = {
        {"light 1", {160, 100}, kFar, 4, 0xF0},
        {"light 2", kFar, {160, 100}, 0, 0x0F},
    };
    Fixture& f = flat();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.light);
        render(f.frame, f.heights, f.map, k.light1, k.light2);
        EXPECT_EQ(pixel(f.frame, 160, 101), k.centre);
        for (int r = 1; r < 199; ++r) {
            for (int c = 1; c < 319; ++c) {
                const int d = rounded_distance(c - 160, r - 1 - 100);
                const int level = d < 120 ? 15 - d / 8 : 0;
                ASSERT_EQ(pixel(f.frame, c, r), level << k.shift) << c << "," << r;
            }
        }
    }
}

TEST_P(RenderRelief, BothLightsTogetherAreCappedAt253) {
    Fixture& f = flat();
    render(f.frame, f.heights, f.map, {160, 100}, {160, 100});
    int capped = 0;
    for (int r = 1; r < 199; ++r) {
        for (int c = 1; c < 319; ++c) {
            const int k = rounded_distance(c - 160, r - 1 - 100);
            const int v = pixel(f.frame, c, r);
            if (k < 8) {
                EXPECT_EQ(v, 253);
                ++capped;
            } else if (k < 16) {
                EXPECT_EQ(v, 0xEE);
            }
            ASSERT_LT(v, 254);
        }
    }
    EXPECT_EQ(capped, 177);
}

// One pixel with a chosen slope: h(o+1) = right, h(o-1) = 0, h(o+320) = below.
struct SlopePixel {
    static constexpr int c = 100, r = 100, o = 320 * r + c;
    RenderFn renderer;
    Fixture f;
    SlopePixel(RenderFn fn, int right, int below, const LightMap& map) : renderer(fn) {
        std::memset(f.heights.heights, 0, sizeof f.heights.heights);
        f.heights.heights[o + 1] = static_cast<std::uint8_t>(right);
        f.heights.heights[o + 320] = static_cast<std::uint8_t>(below);
        f.map = map;
    }
    int render(LightPos light1, LightPos light2 = kFar) {
        renderer(f.frame, f.heights, f.map, light1, light2);
        return f.frame.pixels[o];
    }
    // The light position that gives this pixel the offsets (dx, dy).
    static LightPos at(int dx, int dy) {
        return {static_cast<std::int16_t>(c - dx), static_cast<std::int16_t>(r - 1 - dy)};
    }
};

TEST_P(RenderRelief, WindowIncludesBothEnds) {
    SlopePixel p(GetParam().render, 200, 0, testing_tables::light_map());  // nx = 200, ny = 0
    EXPECT_EQ(p.render(SlopePixel::at(128, 0)), 0x60);  // entry (128, 56) = 111
    EXPECT_EQ(p.render(SlopePixel::at(129, 0)), 0);     // outside: intensity 9
}

TEST_P(RenderRelief, NegativeColumnPartBorrowsFromTheRow) {
    // nx - dx = 256, ny - dy = 7: index 121 * 256 - 128 = 30848, row 120.
    SlopePixel real(GetParam().render, 200, 0, testing_tables::light_map());
    EXPECT_EQ(real.render(SlopePixel::at(-56, -7)), 0xE0);  // 239; masking would read 241
    EXPECT_EQ(real.render(kFar, SlopePixel::at(-56, -7)), 0x0E);

    // The same look-up in a map that marks only the right entry and the
    // entry a masked column part would read.
    static LightMap marked;
    std::memset(marked.levels, 0, sizeof marked.levels);
    marked.levels[30848] = 0xA0;
    marked.levels[121 * 256 + 128] = 0x50;
    SlopePixel p(GetParam().render, 200, 0, marked);
    EXPECT_EQ(p.render(SlopePixel::at(-56, -7)), 0xA0);
}

TEST_P(RenderRelief, NegativeIndexWrapsToTheEnd) {
    // ny - dy = 130, nx - dx = 0: index -2 * 256 + 128 = -384, read at 65152.
    static LightMap marked;
    std::memset(marked.levels, 0, sizeof marked.levels);
    marked.levels[65152] = 0xC0;
    SlopePixel p(GetParam().render, 0, 200, marked);  // nx = 0, ny = 200
    EXPECT_EQ(p.render(SlopePixel::at(0, 70)), 0xC0);
    EXPECT_EQ(testing_tables::light_map().levels[65152], 3);  // row 254, column 128
}

TEST_P(RenderRelief, FarLightsAddNothing) {
    // Every entry bright, so any pixel wrongly taken inside a window shows.
    static Fixture f;
    f.heights = testing_tables::heights();
    std::memset(f.map.levels, 0xFF, sizeof f.map.levels);
    const LightPos far[] = {{-32768, 100}, {160, 32767}, {32767, -32768}, {-32768, -32768},
                            {447, 100},    {-128, 100},  {160, 326},      {160, -129}};
    for (LightPos light : far) {
        SCOPED_TRACE(testing::Message() << light.x << "," << light.y);
        render(f.frame, f.heights, f.map, light, light);
        for (std::uint8_t v : f.frame.pixels) ASSERT_EQ(v, 0);
    }
    // One step nearer, column 318 or row 1 comes into the window.
    for (LightPos light : {LightPos{446, 100}, LightPos{-127, 100}, LightPos{160, 325},
                           LightPos{160, -128}}) {
        render(f.frame, f.heights, f.map, light, kFar);
        int lit = 0;
        for (std::uint8_t v : f.frame.pixels) lit += v != 0;
        EXPECT_GT(lit, 0) << light.x << "," << light.y;
    }
}

TEST_P(RenderRelief, BorderIsClearedOverAnyPreviousFrame) {
    static Fixture f;
    f.heights = testing_tables::heights();
    f.map = testing_tables::light_map();
    std::memset(f.frame.pixels, 0xFF, sizeof f.frame.pixels);
    render(f.frame, f.heights, f.map, {160, 100}, {160, 100});
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(pixel(f.frame, x, 0), 0);
        EXPECT_EQ(pixel(f.frame, x, 199), 0);
    }
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(pixel(f.frame, 0, y), 0);
        EXPECT_EQ(pixel(f.frame, 319, y), 0);
    }
}

// Steep slopes (heights 0..255, so |nx - dx| and |ny - dy| reach past 128
// and the borrow and the negative index are common) over a light map of
// random bytes, where a wrong entry changes the top four bits 15 times in 16.
// The real light map is 0 over much of what such indices reach.
const Fixture& rough() {
    static const Fixture f = [] {
        Fixture x;
        std::mt19937 rng(7411);
        for (auto& h : x.heights.heights) h = static_cast<std::uint8_t>(rng());
        for (auto& v : x.map.levels) v = static_cast<std::uint8_t>(rng());
        return x;
    }();
    return f;
}

const Fixture& real() {
    static const Fixture f = [] {
        Fixture x;
        x.heights = testing_tables::heights();
        x.map = testing_tables::light_map();
        return x;
    }();
    return f;
}

void expect_same_as_plain(RenderFn renderer, const Fixture& in, LightPos a, LightPos b) {
    static FrameBuffer fast, plain;
    std::memset(fast.pixels, 0x77, sizeof fast.pixels);
    std::memset(plain.pixels, 0x11, sizeof plain.pixels);
    renderer(fast, in.heights, in.map, a, b);
    reference::render_relief_plain(plain, in.heights, in.map, a, b);
    for (int o = 0; o < 64000; ++o) {
        ASSERT_EQ(int{fast.pixels[o]}, int{plain.pixels[o]})
            << "pixel (" << o % 320 << "," << o / 320 << ") with lights (" << a.x << "," << a.y
            << ") and (" << b.x << "," << b.y << ")";
        ASSERT_LT(fast.pixels[o], 254);
    }
}

TEST_P(RenderRelief, MatchesThePlainRuleOnEveryPathPosition) {
    for (const Fixture* in : {&real(), &rough()}) {
        for (int i = 0; i < 360; i += 3) {
            expect_same_as_plain(GetParam().render, *in, testing_tables::path(1).entries[i],
                                 testing_tables::path(2).entries[i]);
        }
    }
}

// The window's ends at every column alignment: 32 consecutive x put the
// first and the last column of a light's run at every position within a
// vector of 8 or 16 pixels, and the others clip the run at the frame's
// edges; the y values put the window's first and last rows at rows 1, 198
// and within the frame.
TEST_P(RenderRelief, MatchesThePlainRuleAtTheWindowsEnds) {
    std::vector<int> xs;
    for (int x = 129; x <= 160; ++x) xs.push_back(x);
    for (int x : {-128, -127, -126, -113, 0, 1, 127, 128, 190, 191, 192, 317, 318, 319, 431, 445, 446, 447}) {
        xs.push_back(x);
    }
    const int ys[] = {-129, -128, 30, 70, 197, 198, 326};
    for (const Fixture* in : {&real(), &rough()}) {
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const auto x1 = static_cast<std::int16_t>(xs[i]);
            const auto x2 = static_cast<std::int16_t>(xs[xs.size() - 1 - i]);
            const auto y = static_cast<std::int16_t>(ys[i % 7]);
            expect_same_as_plain(GetParam().render, *in, {x1, y}, {x2, 100});
        }
    }
}

TEST_P(RenderRelief, MatchesThePlainRuleOnRandomPositions) {
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> near(-200, 520);
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (int i = 0; i < 200; ++i) {
        auto pick = [&] {
            const bool far = i % 5 == 0;
            return LightPos{static_cast<std::int16_t>(far ? any(rng) : near(rng)),
                            static_cast<std::int16_t>(far ? any(rng) : near(rng) - 60)};
        };
        const LightPos a = pick(), b = pick();
        expect_same_as_plain(GetParam().render, i % 2 ? rough() : real(), a, b);
    }
}

// The processor's own account of itself, read from the kernel rather than
// through the predicate that the renderer list uses.
bool cpuinfo_has_flag(const std::string& flag) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word) {
            if (word == flag) return true;
        }
        return false;
    }
    return false;
}

// The frame loop runs the widest renderer of the build that the processor has.
TEST(RenderReliefChoice, TakesTheWidestThatTheProcessorHas) {
    std::vector<std::string> names;
    for (const auto& r : intro::relief_renderers()) names.push_back(r.name);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "portable");
    std::string expected = "portable";
    if (std::find(names.begin(), names.end(), "sse2") != names.end()) expected = "sse2";
    if (std::find(names.begin(), names.end(), "avx2") != names.end() && cpuinfo_has_flag("avx2")) {
        expected = "avx2";
    }
#if defined(__aarch64__)
    // AArch64 Linux assumes NEON (the kernel's "asimd"); the NEON renderer is
    // the one.
    EXPECT_NE(getauxval(AT_HWCAP) & HWCAP_ASIMD, 0u);
    expected = "neon";
#endif
    EXPECT_EQ(intro::chosen_relief_renderer().name, expected);
}

INSTANTIATE_TEST_SUITE_P(Renderers, RenderRelief, testing::ValuesIn(renderers()),
                         [](const testing::TestParamInfo<Renderer>& info) { return info.param.name; });

}  // namespace
