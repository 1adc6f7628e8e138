#include "driver/intro.h"

#include "driver/palette.h"
#include "platform/platform.h"
#include "relief/height_map.h"
#include "relief/light_map.h"
#include "relief/light_paths.h"
#include "relief/render_relief.h"
#include "text/glyph_cells.h"
#include "text/pages.h"

namespace intro {
namespace {

// Every buffer and table of the run, built once at start-up.
FrameBuffer g_frame;
HeightMap g_heights;
LightMap g_light_map;
LightPath g_path1;
LightPath g_path2;
GlyphCells g_cells;

std::uint8_t g_frame_counter;
std::uint16_t g_path_index;
FrameState g_state;
std::uint8_t* g_relief_screen = nullptr;  // keep_relief's

// path_index moves 3 entries a frame: 120 frames a lap of the 360 entries.
constexpr int kPathStep = 3;

constexpr std::size_t kShownFrom = 2 * kWidth;     // FrameBuffer row 2 ...
constexpr std::size_t kShownAt = 1 * kWidth;       // ... lands on screen row 1
constexpr std::size_t kShownBytes = 198 * kWidth;  // 63360 bytes, rows 2..199

}  // namespace

int page_for(std::uint8_t frame_counter) {
    // Page 2 exactly when bit 6 is set: bits 4, 3 and 1 add up to 1Ah at most, below 2Dh.
    const auto m = static_cast<std::int8_t>(frame_counter & 0x5A);
    return m > 0x2D ? 2 : 1;
}

void present_frame() {
    __builtin_memcpy(platform::display_memory() + kShownAt, g_frame.pixels + kShownFrom, kShownBytes);
}

void intro_start() {
    g_frame_counter = 0;
    platform::set_video_mode(platform::kMode13h);
    load_palette();
    build_glyph_cells(g_cells);
    build_height_map(g_heights);
    smooth_height_map(g_heights);
    smooth_height_map(g_heights);
    build_light_map(g_light_map);
    build_light_paths(g_path1, g_path2);
    g_path_index = 0;
}

bool intro_frame() {
    g_frame_counter = static_cast<std::uint8_t>(g_frame_counter + 1);
    const LightPos light1 = g_path1.entries[g_path_index];
    const LightPos light2 = g_path2.entries[g_path_index];
    render_relief(g_frame, g_heights, g_light_map, light1, light2);
    if (g_relief_screen != nullptr) __builtin_memcpy(g_relief_screen + kShownAt, g_frame.pixels + kShownFrom, kShownBytes);
    const int page = page_for(g_frame_counter);
    draw_page(g_frame, g_cells, page);
    g_state = FrameState{g_frame_counter, g_path_index, page, light1, light2};
    present_frame();
    if (platform::key_waiting()) return true;
    g_path_index = static_cast<std::uint16_t>(g_path_index + kPathStep);
    if (g_path_index > kPathLength - 1) g_path_index = static_cast<std::uint16_t>(g_path_index - kPathLength);
    return false;
}

void intro_finish() {
    platform::read_key();
    platform::set_video_mode(platform::kMode03h);
    platform::exit_to_dos(1);
}

void run_intro() {
    intro_start();
    while (!intro_frame()) {
    }
    intro_finish();
}

void seek_frame(std::uint32_t frame) {
    const std::uint32_t before = (frame + kScreenPeriod - 1) % kScreenPeriod;  // frames already run
    g_frame_counter = static_cast<std::uint8_t>(before);
    g_path_index = static_cast<std::uint16_t>(kPathStep * before % kPathLength);
}

const FrameState& frame_state() { return g_state; }
void keep_relief(std::uint8_t* screen) { g_relief_screen = screen; }
const FrameBuffer& frame_buffer() { return g_frame; }
const LightPath& light_path(int path) { return path == 2 ? g_path2 : g_path1; }
const HeightMap& height_map() { return g_heights; }
const LightMap& light_map() { return g_light_map; }
const GlyphCells& glyph_cells() { return g_cells; }

}  // namespace intro
