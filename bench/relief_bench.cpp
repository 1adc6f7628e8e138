// Time per frame of the intro's per-frame work and of its start-up.
//
// One iteration is one frame: render_relief over the 120 light positions of
// the frame loop and over 1000 fixed pseudo-random ones (far and negative
// ones among them), each beside the plain transcription of the rule on the
// same inputs; draw_page for each page; present_frame; a whole pass of the
// frame loop; and the start-up that builds every table. After the run it
// prints, for each set of positions, the medians of render_relief and of the
// plain rule and their ratio (run with --benchmark_repetitions=N for medians;
// with one repetition the single figures stand in for them).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "relief/render_relief.h"
#include "tests/reference/render_relief_plain.h"
#include "text/pages.h"
#ifdef INTRO_VECTOR_RELIEF
#include "platform/hosted/render_relief_x86.h"
#endif

namespace {

using intro::LightPos;
using RenderFn = void (*)(intro::FrameBuffer&, const intro::HeightMap&, const intro::LightMap&,
                          LightPos, LightPos);

struct Positions {
    std::vector<LightPos> light1, light2;
};

const intro::FrameBuffer& started() {
    static const bool once = (intro::intro_start(), true);
    (void)once;
    return intro::frame_buffer();
}

// The 120 pairs that the frame loop hands to render_relief, in its order.
const Positions& path_positions() {
    static const Positions p = [] {
        started();
        Positions q;
        for (int i = 0; i < intro::kPathLength; i += 3) {
            q.light1.push_back(intro::light_path(1).entries[i]);
            q.light2.push_back(intro::light_path(2).entries[i]);
        }
        return q;
    }();
    return p;
}

// 1000 pairs from a fixed xorshift sequence: four in five near the screen
// (x -200..519, y -260..459), one in five anywhere in 16 bits.
const Positions& random_positions() {
    static const Positions p = [] {
        std::uint32_t s = 2463534242u;
        auto next = [&s] {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            return s;
        };
        auto pick = [&](int i) {
            if (i % 5 == 0) {
                return LightPos{static_cast<std::int16_t>(next() & 0xFFFF),
                                static_cast<std::int16_t>(next() & 0xFFFF)};
            }
            return LightPos{static_cast<std::int16_t>(-200 + static_cast<int>(next() % 720)),
                            static_cast<std::int16_t>(-260 + static_cast<int>(next() % 720))};
        };
        Positions q;
        for (int i = 0; i < 1000; ++i) {
            q.light1.push_back(pick(i));
            q.light2.push_back(pick(i + 1));
        }
        return q;
    }();
    return p;
}

void run_render(benchmark::State& state, RenderFn render, const Positions& positions) {
    started();
    static intro::FrameBuffer frame;
    const std::size_t n = positions.light1.size();
    std::size_t i = 0;
    for (auto _ : state) {
        render(frame, intro::height_map(), intro::light_map(), positions.light1[i], positions.light2[i]);
        benchmark::DoNotOptimize(frame.pixels);
        benchmark::ClobberMemory();
        if (++i == n) i = 0;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void register_render(const std::string& name, RenderFn render) {
    benchmark::RegisterBenchmark((name + "/path").c_str(), run_render, render, path_positions());
    benchmark::RegisterBenchmark((name + "/random").c_str(), run_render, render, random_positions());
}

void BM_draw_page(benchmark::State& state) {
    started();
    static intro::FrameBuffer frame;
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        intro::draw_page(frame, intro::glyph_cells(), page);
        benchmark::DoNotOptimize(frame.pixels);
        benchmark::ClobberMemory();
    }
}

void BM_present_frame(benchmark::State& state) {
    started();
    for (auto _ : state) {
        intro::present_frame();
        benchmark::ClobberMemory();
    }
}

// One pass of the frame loop exactly as the intro runs it.
void BM_frame(benchmark::State& state) {
    started();
    for (auto _ : state) {
        intro::intro_frame();
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_start_up(benchmark::State& state) {
    for (auto _ : state) {
        intro::intro_start();
        benchmark::ClobberMemory();
    }
}

// The console output, followed by the ratio of render_relief to the plain
// rule for each set of positions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                singles_[name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        const bool medians = !medians_.empty();
        const auto& times = medians ? medians_ : singles_;
        bool header = false;
        for (const char* set : {"path", "random"}) {
            const auto fast = times.find(std::string("render_relief/") + set);
            const auto plain = times.find(std::string("render_relief_plain/") + set);
            if (fast == times.end() || plain == times.end() || fast->second <= 0) continue;
            if (!header) {
                std::printf("\nrender_relief against the plain rule (%s CPU time per frame):\n",
                            medians ? "median" : "single-run");
                header = true;
            }
            std::printf("  %-7s plain %8.1f us   render_relief %8.1f us   ratio %.2f\n", set,
                        plain->second / 1000.0, fast->second / 1000.0, plain->second / fast->second);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> medians_, singles_;
};

}  // namespace

int main(int argc, char** argv) {
    // render_relief is what the frame loop calls; the others are its
    // candidates and the portable renderer, for comparison.
    register_render("render_relief", intro::render_relief);
    register_render("render_relief_plain", reference::render_relief_plain);
    register_render("render_relief_portable", intro::render_relief_portable);
#ifdef INTRO_VECTOR_RELIEF
    for (const auto& renderer : intro::x86::relief_renderers()) {
        if (renderer.supported) register_render(std::string("render_relief_") + renderer.name, renderer.render);
    }
    benchmark::AddCustomContext("render_relief", intro::x86::chosen_relief_renderer().name);
#else
    benchmark::AddCustomContext("render_relief", "portable");
#endif
    benchmark::RegisterBenchmark("draw_page", BM_draw_page)->Arg(1)->Arg(2);
    benchmark::RegisterBenchmark("present_frame", BM_present_frame);
    benchmark::RegisterBenchmark("frame", BM_frame);
    benchmark::RegisterBenchmark("start_up", BM_start_up)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
