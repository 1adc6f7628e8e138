// The relief renderer of BBSINTRO.COM, and the DOS build's renderer list.
//
// Exact to the rule of relief/render_relief.h, in the way of the x86-64
// renderer: a light counts only inside its window, which in each row is
// either empty or one run of columns, so each row falls into runs lit by
// light 1 alone, light 2 alone, both, or neither (colour 0), and no pixel
// tests a window. The runs are lit by the loops of relief_runs.S.
//
// The slopes depend on the height map alone: they are built once, at the
// first call for a height map (the driver's is final before the frame
// loop), as -2 * nx and 2 * ny in two byte tables. Where a height map has a
// slope outside -63..63 (the intro's lie within -40..40) the bytes cannot
// hold it and the portable renderer draws instead.
#include <cstdint>

#include "relief/render_relief.h"

// The tables that relief_runs.S reads by name.
extern "C" {
std::int8_t g_relief_ny2[intro::kPixels];
std::int8_t g_relief_nnx[intro::kPixels];
std::uint8_t g_relief_colours[4096];
}

namespace intro {
namespace {

constexpr int kWindow = 128;
constexpr int kFirstColumn = 1, kLastColumn = kWidth - 2;
constexpr int kPartCentre = 256;  // the parts cover -256..255

// What one run of relief_runs.S needs: its pixels end - count .. end - 1 and
// where each light's tables stand for them (see relief_runs.S).
struct ReliefRun {
    std::uint32_t count;
    std::uint32_t end;
    std::uint32_t row1, row2;
    std::uint32_t column1, column2;
};

// What stays the same for every run of a frame.
struct ReliefFrame {
    std::uint32_t pixels;
    std::uint32_t light_map;
};

extern "C" {
[[gnu::regparm(1)]] void relief_run_high(const ReliefRun* run);
[[gnu::regparm(1)]] void relief_run_low(const ReliefRun* run);
[[gnu::regparm(1)]] void relief_run_both(const ReliefRun* run);
[[gnu::regparm(1)]] void relief_runs_frame(const ReliefFrame* frame);
}

std::uint16_t g_row_part[2 * kPartCentre];
std::int16_t g_column_part[2 * kPartCentre];
// Small state in .data, in the first 64 KB: g++ -m16 may reach a scalar by
// a 16-bit absolute address, which the BSS behind the big tables is beyond.
[[gnu::section(".data.relief_state")]] const HeightMap* g_slopes_of = nullptr;
[[gnu::section(".data.relief_state")]] bool g_slopes_fit = false;

std::uint32_t address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void build_tables(const HeightMap& heights) {
    for (int v = -kPartCentre; v < kPartCentre; ++v) {
        const int part = kWindow - (v < 0 ? -v : v);
        g_row_part[v + kPartCentre] = static_cast<std::uint16_t>(part * 256);
        g_column_part[v + kPartCentre] = static_cast<std::int16_t>(part);
    }
    for (int a = 0; a < 4096; ++a) {
        const int colour = ((a & 0x0F) << 4) + (a >> 8);
        g_relief_colours[a] = static_cast<std::uint8_t>(colour >= kBrightestRelief ? kBrightestRelief : colour);
    }
    const std::uint8_t* h = heights.heights;
    g_slopes_fit = true;
    for (int o = kWidth; o < (kHeight - 1) * kWidth; ++o) {
        const int nx = h[o + 1] - h[o - 1];
        const int ny = h[o + kWidth] - h[o - kWidth];
        if (nx < -63 || nx > 63 || ny < -63 || ny > 63) g_slopes_fit = false;
        g_relief_nnx[o] = static_cast<std::int8_t>(-2 * nx);
        g_relief_ny2[o] = static_cast<std::int8_t>(2 * ny);
    }
    g_slopes_of = &heights;
}

// A row's pieces: columns lo..next - 1, lit by the lights of `lights`
// (bit 0 light 1, bit 1 light 2; none: colour 0).
struct Piece {
    int lo, next;
    int lights;
};

// The pieces of a row from column 1 to 318 for each set of lights whose
// window the row crosses (index: bit 0 light 1, bit 1 light 2). A window's
// columns are the same in every row it crosses, so the cuts are worked out
// once a frame.
struct RowPlan {
    Piece pieces[4][5];
    int counts[4];
};

void plan_rows(RowPlan& plan, LightPos light1, LightPos light2) {
    const int lo1 = light1.x - kWindow < kFirstColumn ? kFirstColumn : light1.x - kWindow;
    const int hi1 = light1.x + kWindow > kLastColumn ? kLastColumn : light1.x + kWindow;
    const int lo2 = light2.x - kWindow < kFirstColumn ? kFirstColumn : light2.x - kWindow;
    const int hi2 = light2.x + kWindow > kLastColumn ? kLastColumn : light2.x + kWindow;
    for (int active = 0; active < 4; ++active) {
        int count = 0;
        int c = kFirstColumn;
        while (c <= kLastColumn) {
            const bool in1 = (active & 1) && c >= lo1 && c <= hi1;
            const bool in2 = (active & 2) && c >= lo2 && c <= hi2;
            int next = kLastColumn + 1;
            if (active & 1) {
                if (lo1 > c && lo1 < next) next = lo1;
                if (hi1 + 1 > c && hi1 + 1 < next) next = hi1 + 1;
            }
            if (active & 2) {
                if (lo2 > c && lo2 < next) next = lo2;
                if (hi2 + 1 > c && hi2 + 1 < next) next = hi2 + 1;
            }
            plan.pieces[active][count++] = {c, next, (in1 ? 1 : 0) | (in2 ? 2 : 0)};
            c = next;
        }
        plan.counts[active] = count;
    }
}

bool crosses(LightPos light, int r) {
    const int dy = r - 1 - light.y;
    return dy >= -kWindow && dy <= kWindow;
}

}  // namespace

void render_relief_dos(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                       LightPos light1, LightPos light2) {
    if (g_slopes_of != &heights) build_tables(heights);
    if (!g_slopes_fit) {
        render_relief_portable(frame, heights, light_map, light1, light2);
        return;
    }
    std::uint8_t* out = frame.pixels;
    const std::uint32_t row_centre = address(g_row_part + kPartCentre);
    const std::uint32_t column_centre = address(g_column_part + kPartCentre);
    const ReliefFrame each{address(out), address(light_map.levels)};
    relief_runs_frame(&each);
    RowPlan plan;
    plan_rows(plan, light1, light2);
    ReliefRun run;
    for (int r = 1; r < kHeight - 1; ++r) {
        const int active = (crosses(light1, r) ? 1 : 0) | (crosses(light2, r) ? 2 : 0);
        run.row1 = row_centre - 2 * (r - 1 - light1.y);
        run.row2 = row_centre - 2 * (r - 1 - light2.y);
        // The column displacements without 2 * end (added per run).
        const std::uint32_t column1 = column_centre - 2 * light1.x - 2 * kWidth * r;
        const std::uint32_t column2 = column_centre - 2 * light2.x - 2 * kWidth * r;
        const Piece* piece = plan.pieces[active];
        for (const Piece* last = piece + plan.counts[active]; piece != last; ++piece) {
            const int o = r * kWidth + piece->lo;
            const int count = piece->next - piece->lo;
            if (piece->lights == 0) {
                __builtin_memset(out + o, kBlack, static_cast<std::size_t>(count));
                continue;
            }
            run.count = static_cast<std::uint32_t>(count);
            run.end = static_cast<std::uint32_t>(o + count);
            run.column1 = column1 + 2 * run.end;
            run.column2 = column2 + 2 * run.end;
            if (piece->lights == 3) {
                relief_run_both(&run);
            } else if (piece->lights == 1) {
                relief_run_high(&run);
            } else {
                relief_run_low(&run);
            }
        }
    }
    clear_border(frame);
}

std::span<const ReliefRenderer> relief_renderers() {
    static const ReliefRenderer renderers[] = {{"portable", render_relief_portable, true},
                                               {"dos", render_relief_dos, true}};
    return renderers;
}

const ReliefRenderer& chosen_relief_renderer() { return relief_renderers()[1]; }

void render_relief(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                   LightPos light1, LightPos light2) {
    render_relief_dos(frame, heights, light_map, light1, light2);
}

}  // namespace intro
