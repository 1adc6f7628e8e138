// The window's and the screensaver's picture: one frame scaled on the
// processor to the 4:3 picture of a window of the given size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/types.h"
#include "platform/shared/scaler.h"

namespace {

void scale_picture(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> screen(intro::kPixels);
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i * 37 + i / 320);
    std::uint32_t colours[256];
    for (unsigned i = 0; i < 256; ++i) colours[i] = i * 0x010101u;
    scaling::Scaler scaler;
    scaler.resize(width, height);
    const scaling::Layout l = scaler.layout();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(l.width) * l.height);
    for (auto _ : state) {
        scaler.draw(screen.data(), colours, out.data(), l.width * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(scale_picture)->Args({960, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
