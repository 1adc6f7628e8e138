// The terminal's modes: the time to encode one frame and the bytes it sends.
//
// The frames are the intro's own, 128 of them from its start (page 1 for 63
// frames, then page 2), encoded in turn as the terminal device does, each
// after the one before; one iteration is one frame. The counters give the
// bytes of a frame in that steady state (the cells that changed, for the
// modes that send cells) and of the first frame (every cell), and the frames
// a second that links of 1, 10 and 100 Mbit/s carry at that size (the intro
// itself never shows more than 70).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "terminal/kitty.h"
#include "terminal/printer.h"
#include "terminal/picture.h"
#include "terminal/relief.h"
#include "terminal/sixel.h"
#include "terminal/text_picture.h"
#include "platform/shared/memory_pc.h"
#include "text/pages.h"

namespace {

using namespace terminal;

struct Frame {
    std::vector<std::uint8_t> screen;
    std::vector<std::uint8_t> relief;  // the screen without its page, which the text rendition draws
    int page;
};

struct Frames {
    std::vector<Frame> frames;
    std::vector<std::uint32_t> colours;
};

const Frames& intro_frames() {
    static const Frames f = [] {
        Frames out;
        intro::intro_start();
        for (int i = 0; i < 128; ++i) {
            intro::intro_frame();
            const std::uint8_t* d = memory_pc::display();
            const std::uint8_t* r = relief_screen();
            out.frames.push_back({std::vector<std::uint8_t>(d, d + intro::kPixels),
                                  std::vector<std::uint8_t>(r, r + intro::kPixels), intro::frame_state().page});
        }
        const std::uint32_t* c = memory_pc::colours();
        out.colours.assign(c, c + 256);
        return out;
    }();
    return f;
}

// Appends frame `f` to `out`; `reset` forgets what the terminal was sent.
struct Encoder {
    std::function<void(const Frame& f, const std::uint32_t* colours, std::string& out)> encode;
    std::function<void()> reset;
};

Encoder text_encoder(int cols, int rows, Colours depth) {
    struct State {
        Layout layout;
        std::vector<Cell> next, shown;
    };
    auto s = std::make_shared<State>();
    s->layout = fit_picture(cols, rows);
    const auto cells = static_cast<std::size_t>(s->layout.width * s->layout.height);
    s->next.resize(cells);
    return {[s, depth](const Frame& f, const std::uint32_t* colours, std::string& out) {
                make_text_cells(f.relief.data(), colours, intro::text_page(f.page), s->layout, depth, s->next.data());
                print_changes(s->layout, depth, Charset::utf8, s->next.data(), s->shown.data(), out);
            },
            [s, cells] { s->shown.assign(cells, Cell{0, kNotShown, kNotShown}); }};
}

Encoder blocks_encoder(int cols, int rows, Colours depth) {
    struct State {
        Layout layout;
        std::vector<std::uint32_t> pixels;
        std::vector<Cell> next, shown;
    };
    auto s = std::make_shared<State>();
    s->layout = fit_picture(cols, rows);
    const auto cells = static_cast<std::size_t>(s->layout.width * s->layout.height);
    s->pixels.resize(2 * cells);
    s->next.resize(cells);
    return {[s, depth](const Frame& f, const std::uint32_t* colours, std::string& out) {
                const Layout& l = s->layout;
                reduce_picture(f.screen.data(), colours, l.width, 2 * l.height, s->pixels.data());
                make_block_cells(s->pixels.data(), l, depth, s->next.data());
                print_changes(l, depth, Charset::utf8, s->next.data(), s->shown.data(), out);
            },
            [s, cells] { s->shown.assign(cells, Cell{0, kNotShown, kNotShown}); }};
}

Encoder sixel_encoder(int scale) {
    SixelLayout layout;
    layout.scale_x = layout.scale_y = scale;
    return {[layout](const Frame& f, const std::uint32_t* colours, std::string& out) {
                encode_sixel(f.screen.data(), colours, layout, out);
            },
            [] {}};
}

Encoder kitty_encoder(int cols, int rows) {
    auto turn = std::make_shared<int>(0);
    const KittyLayout layout = fit_kitty(cols, rows, 8, 16);
    return {[layout, turn](const Frame& f, const std::uint32_t* colours, std::string& out) {
                encode_kitty(f.screen.data(), colours, layout, *turn, out);
                *turn ^= 1;
            },
            [turn] { *turn = 0; }};
}

void run(benchmark::State& state, const Encoder& encoder) {
    const Frames& f = intro_frames();
    std::string out;
    out.reserve(1 << 22);
    encoder.reset();
    std::size_t next = 0;
    for (auto _ : state) {
        out.clear();
        encoder.encode(f.frames[next], f.colours.data(), out);
        benchmark::DoNotOptimize(out.data());
        if (++next == f.frames.size()) next = 1;  // from the last frame back to the second: a jump, timed too
    }
    // The bytes, once over the frames in order: the first, then the mean of
    // the 127 after it.
    encoder.reset();
    double first = 0, after = 0;
    for (std::size_t i = 0; i < f.frames.size(); ++i) {
        out.clear();
        encoder.encode(f.frames[i], f.colours.data(), out);
        (i == 0 ? first : after) += static_cast<double>(out.size());
    }
    const double per_frame = after / static_cast<double>(f.frames.size() - 1);
    state.counters["bytes"] = per_frame;
    state.counters["first_bytes"] = first;
    for (const auto& [name, mbit] : {std::pair{"fps_1M", 1.0}, {"fps_10M", 10.0}, {"fps_100M", 100.0}}) {
        state.counters[name] = mbit * 1e6 / 8 / per_frame;
    }
}

const bool registered = [] {
    const struct {
        const char* name;
        Colours depth;
    } depths[] = {{"24bit", Colours::true_colour}, {"256", Colours::palette_256}, {"16", Colours::ansi_16}};
    for (const auto& [cols, rows] : {std::pair{80, 25}, {320, 100}}) {
        const std::string size = "/" + std::to_string(cols) + "x" + std::to_string(rows);
        for (const auto& d : depths) {
            const Encoder text = text_encoder(cols, rows, d.depth);
            benchmark::RegisterBenchmark(("terminal_text/" + std::string(d.name) + size).c_str(),
                                         [text](benchmark::State& s) { run(s, text); })
                ->Unit(benchmark::kMicrosecond);
        }
        for (const auto& d : depths) {
            const Encoder blocks = blocks_encoder(cols, rows, d.depth);
            benchmark::RegisterBenchmark(("terminal_blocks/" + std::string(d.name) + size).c_str(),
                                         [blocks](benchmark::State& s) { run(s, blocks); })
                ->Unit(benchmark::kMicrosecond);
        }
        const Encoder kitty = kitty_encoder(cols, rows);
        benchmark::RegisterBenchmark(("terminal_kitty" + size).c_str(), [kitty](benchmark::State& s) { run(s, kitty); })
            ->Unit(benchmark::kMicrosecond);
    }
    // A sixel image is the same at any terminal size: only its scale counts.
    for (int scale : {1, 2}) {
        const Encoder sixel = sixel_encoder(scale);
        benchmark::RegisterBenchmark(("terminal_sixel/" + std::to_string(scale) + "x" + std::to_string(scale)).c_str(),
                                     [sixel](benchmark::State& s) { run(s, sixel); })
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
