// dos-frame-crcs FRAMES.CRC: checks what BBSCHECK.COM wrote in DOSBox.
//
// The file holds the 2048-byte ROM font that the DOS program was given, then
// the CRC-32 of its FrameBuffer after each of frames 1 to 240. This program
// builds the same frames from that font on the host, with the plain
// transcription of the relief rule, and compares every CRC (zlib's). Exit
// status 0 when all 240 agree, 1 with one line per differing frame, 2 when
// the file cannot be read.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/types.h"
#include "driver/intro.h"
#include "platform/shared/memory_pc.h"
#include "relief/height_map.h"
#include "relief/light_map.h"
#include "relief/light_paths.h"
#include "tests/reference/render_relief_plain.h"
#include "text/glyph_cells.h"
#include "text/pages.h"

// The core is linked whole, platform functions included; nothing here calls
// them, so the memory PC's hooks have nothing to do.
namespace memory_pc {
void show_frame_and_poll() {}
void on_read_key() {}
void on_exit(std::uint8_t code) { std::exit(code); }
}  // namespace memory_pc

namespace {

constexpr int kFrames = 240;
constexpr std::size_t kFileBytes = intro::kFontBytes + 4 * kFrames;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dos-frame-crcs FRAMES.CRC\n");
        return 2;
    }
    std::vector<std::uint8_t> file(kFileBytes + 1);
    std::FILE* f = std::fopen(argv[1], "rb");
    const std::size_t got = f != nullptr ? std::fread(file.data(), 1, file.size(), f) : 0;
    if (f != nullptr) std::fclose(f);
    if (got != kFileBytes) {
        std::fprintf(stderr, "dos-frame-crcs: %s holds %zu bytes, not the %zu that BBSCHECK.COM writes\n",
                     argv[1], got, kFileBytes);
        return 2;
    }

    static intro::GlyphCells cells;
    static intro::HeightMap heights;
    static intro::LightMap light_map;
    static intro::LightPath path1, path2;
    static intro::FrameBuffer frame;
    intro::expand_font(cells, file.data());
    intro::build_height_map(heights);
    intro::smooth_height_map(heights);
    intro::smooth_height_map(heights);
    intro::build_light_map(light_map);
    intro::build_light_paths(path1, path2);

    int differing = 0;
    for (int n = 1; n <= kFrames; ++n) {
        const int e = 3 * (n - 1) % intro::kPathLength;
        reference::render_relief_plain(frame, heights, light_map, path1.entries[e], path2.entries[e]);
        intro::draw_page(frame, cells, intro::page_for(static_cast<std::uint8_t>(n)));
        const auto expected = static_cast<std::uint32_t>(crc32(0, frame.pixels, intro::kPixels));
        const std::uint8_t* p = file.data() + intro::kFontBytes + 4 * (n - 1);
        const std::uint32_t dos = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        if (dos != expected) {
            std::printf("frame %d: DOS %08x, host %08x\n", n, dos, expected);
            ++differing;
        }
    }
    if (differing != 0) {
        std::printf("dos-frame-crcs: %d of %d frames differ\n", differing, kFrames);
        return 1;
    }
    std::printf("dos-frame-crcs: all %d frames agree\n", kFrames);
    return 0;
}
