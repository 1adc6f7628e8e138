// The real frame loop on the headless host for 1,000,000 frames: every screen
// equals the one 1920 frames before it (120 light steps and 128 page frames
// meet again only there), the frame counter, path index, page and lights
// follow their formulas in every frame, and the process's memory does not
// grow once the loop runs.
//
// A screen is kept as its 64-bit XXH3 hash, in a ring of one period. The
// first period must hold exactly 240 different screens: 120 light positions,
// each shown under both pages (n mod 120 fixes n mod 8, which leaves n mod 128
// free to fall on either side of 64), so a loop that stopped drawing, or that
// lost one of the two inputs, cannot pass.
#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/intro.h"
#include "platform/headless/headless.h"

namespace {

constexpr std::uint32_t kFrames = 1'000'000;
constexpr std::uint32_t kPeriod = 1920;
// Memory is measured from the end of the second period on: by then every
// screen has been drawn and the measuring has run once, so every page that
// the loop will ever use is resident.
constexpr std::uint32_t kBaseline = 2 * kPeriod;
constexpr std::uint32_t kMemorySample = 50'000;  // frames between two readings

struct Memory {
    long rss_kb = -1;
    long hwm_kb = -1;
};

// VmRSS and VmHWM of this process, read with plain system calls so that the
// reading itself allocates nothing.
Memory read_memory() {
    char text[4096];
    Memory m;
    const int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd < 0) return m;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return m;
    text[n] = 0;
    auto field = [&](const char* name) {
        const char* at = std::strstr(text, name);
        return at == nullptr ? -1L : std::strtol(at + std::strlen(name), nullptr, 10);
    };
    m.rss_kb = field("VmRSS:");
    m.hwm_kb = field("VmHWM:");
    return m;
}

struct Soak {
    std::array<XXH64_hash_t, kPeriod> ring{};
    std::size_t distinct_in_first_period = 0;
    intro::LightPath path1{}, path2{};

    std::uint32_t first_bad_frame = 0;  // 0 while every frame is right
    const char* what_was_bad = "";

    Memory at_start;  // at kBaseline
    long max_rss_kb = 0;
    Memory at_end;

    void fail(std::uint32_t frame, const char* what) {
        first_bad_frame = frame;
        what_was_bad = what;
        headless::press_key();  // no point running on
    }
};

bool same(intro::LightPos a, intro::LightPos b) { return a.x == b.x && a.y == b.y; }

void watch(std::uint32_t n, const std::uint8_t* screen, void* user) {
    Soak& s = *static_cast<Soak*>(user);
    if (s.first_bad_frame != 0) return;
    if (n == 1) {
        s.path1 = intro::light_path(1);
        s.path2 = intro::light_path(2);
    }

    const intro::FrameState& st = intro::frame_state();
    const std::uint32_t path_index = 3 * (n - 1) % 360;
    if (st.frame_counter != n % 256) return s.fail(n, "frame_counter is not n mod 256");
    if (st.path_index != path_index) return s.fail(n, "path_index is not 3(n - 1) mod 360");
    if (st.page != (n % 128 >= 64 ? 2 : 1)) return s.fail(n, "the page is not the one n mod 128 gives");
    if (!same(st.light1, s.path1.entries[path_index]) || !same(st.light2, s.path2.entries[path_index])) {
        return s.fail(n, "a light is not at entry path_index of its path as built at start-up");
    }

    const XXH64_hash_t hash = XXH3_64bits(screen, 64000);
    XXH64_hash_t& slot = s.ring[n % kPeriod];
    if (n > kPeriod && slot != hash) return s.fail(n, "the screen differs from the one 1920 frames before");
    slot = hash;

    if (n == kPeriod) {
        std::array<XXH64_hash_t, kPeriod> sorted = s.ring;
        std::sort(sorted.begin(), sorted.end());
        s.distinct_in_first_period =
            static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
        read_memory();  // the first reading touches pages of its own
    } else if (n == kBaseline) {
        s.at_start = read_memory();
        s.max_rss_kb = s.at_start.rss_kb;
    } else if (n > kBaseline && n % kMemorySample == 0) {
        s.max_rss_kb = std::max(s.max_rss_kb, read_memory().rss_kb);
    }
    if (n == kFrames) {
        s.at_end = read_memory();
        headless::press_key();
    }
}

TEST(Soak, AMillionFramesRepeatEvery1920WithoutDriftOrGrowth) {
    static Soak soak;  // static: the ring and the path copies are resident before the baseline
    headless::Script script;
    script.on_frame = watch;
    script.user = &soak;
    const headless::Result r = headless::run(script);

    ASSERT_EQ(soak.first_bad_frame, 0u) << "frame " << soak.first_bad_frame << ": " << soak.what_was_bad;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.frames, kFrames);
    EXPECT_EQ(r.keys_read, 1u);
    EXPECT_EQ(soak.distinct_in_first_period, 240u);

    ASSERT_GT(soak.at_start.rss_kb, 0) << "cannot read VmRSS from /proc/self/status";
    ASSERT_GT(soak.at_end.hwm_kb, 0) << "cannot read VmHWM from /proc/self/status";
    std::printf("memory after frame %u: VmRSS %ld kB, VmHWM %ld kB; after frame %u: VmRSS %ld kB, VmHWM %ld kB\n",
                kBaseline, soak.at_start.rss_kb, soak.at_start.hwm_kb, kFrames, soak.at_end.rss_kb,
                soak.at_end.hwm_kb);
    // Nothing is allocated per frame: the resident set and its peak stay where
    // the first two periods left them.
    EXPECT_LE(soak.max_rss_kb, soak.at_start.rss_kb);
    EXPECT_LE(soak.at_end.rss_kb, soak.at_start.rss_kb);
    EXPECT_LE(soak.at_end.hwm_kb, soak.at_start.hwm_kb);
}

}  // namespace
