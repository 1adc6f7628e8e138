// bbs-intro-bench: time per frame of the intro's per-frame work and of its
// start-up, on this machine, single threaded.
//
// One iteration is one frame: render_relief (the renderer the frame loop
// calls) over the 120 light positions of the frame loop and over 1000 fixed
// pseudo-random ones (far and negative ones among them), and beside it, on the
// same inputs, the plain transcription of the rule, the portable renderer and
// each vector renderer this processor runs; draw_page for each page;
// present_frame; a whole pass of the frame loop; the start-up that builds
// every table. At the end it lists the median CPU time of each benchmark and,
// for each set of positions, the ratio of the plain rule's median to
// render_relief's. Medians need --benchmark_repetitions=N; with a single
// repetition the single figures stand in for them, and the summary says so.
// The library's own flags keep their meaning: --benchmark_format=json or csv
// prints that instead of the table (and no summary), --benchmark_out=FILE
// writes the results to FILE as well, --benchmark_color chooses colours.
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

namespace {

using intro::LightPos;
using RenderFn = void (*)(intro::FrameBuffer&, const intro::HeightMap&, const intro::LightMap&,
                          LightPos, LightPos);

struct Positions {
    std::vector<LightPos> light1, light2;
};

// The intro's tables, built once by its own start-up on the benchmark host.
void start_once() {
    static const bool started = (intro::intro_start(), true);
    (void)started;
}

// The 120 pairs that the frame loop hands to render_relief, in its order.
const Positions& path_positions() {
    static const Positions p = [] {
        start_once();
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

void frames_per_second(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void run_render(benchmark::State& state, RenderFn render, const Positions* positions) {
    start_once();
    static intro::FrameBuffer frame;
    const std::size_t n = positions->light1.size();
    std::size_t i = 0;
    for (auto _ : state) {
        render(frame, intro::height_map(), intro::light_map(), positions->light1[i], positions->light2[i]);
        benchmark::DoNotOptimize(frame.pixels);
        benchmark::ClobberMemory();
        if (++i == n) i = 0;
    }
    frames_per_second(state);
}

void run_draw_page(benchmark::State& state) {
    start_once();
    static intro::FrameBuffer frame;
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        intro::draw_page(frame, intro::glyph_cells(), page);
        benchmark::DoNotOptimize(frame.pixels);
        benchmark::ClobberMemory();
    }
}

void run_present_frame(benchmark::State& state) {
    start_once();
    for (auto _ : state) {
        intro::present_frame();
        benchmark::ClobberMemory();
    }
}

// One pass of the frame loop exactly as the intro runs it.
void run_frame(benchmark::State& state) {
    start_once();
    for (auto _ : state) {
        intro::intro_frame();
        benchmark::ClobberMemory();
    }
    frames_per_second(state);
}

void run_start_up(benchmark::State& state) {
    for (auto _ : state) {
        intro::intro_start();
        benchmark::ClobberMemory();
    }
}

// The names in the order they were registered, for the summary.
std::vector<std::string> g_names;

void add_render(const std::string& name, RenderFn render) {
    for (const char* set : {"path", "random"}) {
        const Positions* positions = set[0] == 'p' ? &path_positions() : &random_positions();
        g_names.push_back(name + "/" + set);
        benchmark::RegisterBenchmark(g_names.back().c_str(), run_render, render, positions);
    }
}

// The library's own display (as --benchmark_format and --benchmark_color ask)
// and, after the console's table, the summary of medians and the ratios.
class SummaryReporter : public benchmark::BenchmarkReporter {
public:
    SummaryReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        display_->ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double us = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[run.run_name.str()] = us;
            } else if (run.run_type == Run::RT_Iteration) {
                singles_[run.run_name.str()] = us;
            }
        }
    }

    void Finalize() override {
        display_->Finalize();
        // JSON and CSV stay as the library writes them.
        if (dynamic_cast<benchmark::ConsoleReporter*>(display_) == nullptr) return;
        const bool medians = !medians_.empty();
        const auto& us = medians ? medians_ : singles_;
        if (us.empty()) return;
        std::printf("\n%s CPU time of one frame (start_up: of the whole start-up):\n",
                    medians ? "Median" : "Single-run (no repetitions)");
        for (const std::string& name : g_names) {
            const auto t = us.find(name);
            if (t != us.end()) std::printf("  %-32s %10.1f us\n", name.c_str(), t->second);
        }
        for (const char* set : {"path", "random"}) {
            const auto fast = us.find(std::string("render_relief/") + set);
            const auto plain = us.find(std::string("render_relief_plain/") + set);
            if (fast == us.end() || plain == us.end() || fast->second <= 0) continue;
            std::printf("%-7s plain %8.1f us   render_relief %8.1f us   ratio %.2f\n", set, plain->second,
                        fast->second, plain->second / fast->second);
        }
        std::fflush(stdout);
    }

private:
    benchmark::BenchmarkReporter* display_;  // the library's, which keeps it
    std::map<std::string, double> medians_, singles_;
};

}  // namespace

int main(int argc, char** argv) {
    add_render("render_relief", intro::render_relief);
    add_render("render_relief_plain", reference::render_relief_plain);
    for (const auto& renderer : intro::relief_renderers()) {
        if (renderer.supported) add_render(std::string("render_relief_") + renderer.name, renderer.render);
    }
    benchmark::AddCustomContext("render_relief", intro::chosen_relief_renderer().name);
    g_names.insert(g_names.end(), {"draw_page/1", "draw_page/2", "present_frame", "frame", "start_up"});
    benchmark::RegisterBenchmark("draw_page", run_draw_page)->Arg(1)->Arg(2);
    benchmark::RegisterBenchmark("present_frame", run_present_frame);
    benchmark::RegisterBenchmark("frame", run_frame);
    benchmark::RegisterBenchmark("start_up", run_start_up)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
