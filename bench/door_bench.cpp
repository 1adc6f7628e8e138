// The door's cost per frame, in each picture a caller can get: one pass of
// the frame loop and that frame's bytes for an 80 x 25 caller (the text
// rendition in the 16 ANSI colours and in 24-bit colour, and CTerm's 640 x
// 400 sixel image). Each door is a process of its own, so that one core
// serves about 1 / (70.086 x this time) callers at the intro's full rate.
// The counter bytes is the mean size of a frame as sent.
#include <benchmark/benchmark.h>

#include "bench/door_frame.h"

namespace {

void run_door_frame(benchmark::State& state, terminal::Drawing picture) {
    static const bool started = (intro::intro_start(), true);
    (void)started;
    door_frame::Caller caller(picture);
    double bytes = 0;
    for (auto _ : state) {
        const std::string& out = caller.frame();
        bytes += static_cast<double>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

using door_frame::sixel;
using door_frame::text;

BENCHMARK_CAPTURE(run_door_frame, text_16, text(terminal::Colours::ansi_16))->Name("door_frame/text_16")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run_door_frame, text_24bit, text(terminal::Colours::true_colour))
    ->Name("door_frame/text_24bit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run_door_frame, sixel_2x2, sixel())->Name("door_frame/sixel_2x2")->Unit(benchmark::kMicrosecond);

}  // namespace
