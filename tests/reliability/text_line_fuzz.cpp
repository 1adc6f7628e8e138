// Fuzz target for draw_text_line: arbitrary records, positions and colours.
//
// Input: byte 0 the face colour, byte 1 the shadow colour, byte 2 picks the
// cells (even: the host font's, odd: every cell inked in columns 1 to 7, so
// that every glyph reaches as far as a glyph can), then the record: column
// byte, row byte and the characters. The record is cut after its first zero
// or its 50th character; one that ends before either gets a zero appended.
//
// What must hold for every input:
// - nothing is written outside the FrameBuffer: it ends exactly where a
//   PROT_NONE page begins, and the bytes before it are guard bytes checked
//   after every call;
// - nothing of the record is read past its terminator or its 50th character:
//   its last byte is the last one before a PROT_NONE page;
// - the FrameBuffer holds what the rule gives: each character's shadow at
//   (x + 1, y + 1) and then its face at (x, y), x = 2 * column byte + 8k,
//   every ink pixel at offset (y + r) * 320 + x + j, those at 64000 or more
//   dropped, every other pixel as it was.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/types.h"
#include "platform/shared/host_font.h"
#include "text/glyph_cells.h"
#include "text/text_line.h"

// The one platform service that build_glyph_cells needs.
namespace platform {
const std::uint8_t* get_rom_font() { return host_font_8x8; }
}  // namespace platform

namespace {

using intro::FrameBuffer;
using intro::GlyphCells;

constexpr std::uint8_t kGround = 0x42;  // the FrameBuffer before each call
constexpr std::uint8_t kGuard = 0xA5;   // the bytes just before it
constexpr std::size_t kMaxRecord = 2 + intro::kMaxLineChars + 1;

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "text_line_fuzz: %s\n", what);
    std::abort();
}

// `size` usable bytes ending where a PROT_NONE page begins; the rest of the
// first page, before them, is returned in `head`.
std::uint8_t* before_guard_page(std::size_t size, std::size_t& head) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t usable = (size + page - 1) / page * page;
    void* base = ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) die("cannot map the guarded buffers");
    auto* bytes = static_cast<std::uint8_t*>(base);
    if (::mprotect(bytes + usable, page, PROT_NONE) != 0) die("cannot protect the guard page");
    head = usable - size;
    return bytes + head;
}

struct Arena {
    std::uint8_t* guard = nullptr;  // the guard bytes, just before the frame
    std::size_t guard_size = 0;
    FrameBuffer* frame = nullptr;
    std::uint8_t* record_end = nullptr;  // one past the record area, at its guard page
    GlyphCells font{};
    GlyphCells full{};
    FrameBuffer expected{};

    Arena() {
        auto* f = before_guard_page(sizeof(FrameBuffer), guard_size);
        frame = reinterpret_cast<FrameBuffer*>(f);
        guard = f - guard_size;
        if (guard_size == 0) die("the frame fills whole pages: no room for guard bytes");
        std::size_t unused = 0;
        record_end = before_guard_page(kMaxRecord, unused) + kMaxRecord;
        intro::build_glyph_cells(font);
        for (auto& cell : full.cells)
            for (auto& row : cell)
                for (int j = 1; j < 8; ++j) row[j] = 1;
    }
};

// The rule, pixel by pixel.
void draw_by_rule(FrameBuffer& out, const GlyphCells& cells, const std::uint8_t* record, std::size_t chars,
                  std::uint8_t face, std::uint8_t shadow) {
    const std::uint32_t x0 = 2u * record[0];
    const std::uint32_t y0 = record[1];
    for (std::size_t k = 0; k < chars; ++k) {
        const auto& cell = cells.cells[record[2 + k] - 1];
        for (std::uint32_t d : {1u, 0u}) {  // shadow first, then the face over it
            for (std::uint32_t r = 0; r < 8; ++r)
                for (std::uint32_t j = 0; j < 8; ++j) {
                    const std::uint32_t at = (y0 + d + r) * 320 + x0 + 8 * k + d + j;
                    if (cell[r][j] != 0 && at < intro::kPixels) out.pixels[at] = d != 0 ? shadow : face;
                }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Arena arena;
    if (size < 5) return 0;  // colours, cell choice and the two leading record bytes
    const std::uint8_t face = data[0];
    const std::uint8_t shadow = data[1];
    const GlyphCells& cells = (data[2] & 1) != 0 ? arena.full : arena.font;
    const std::uint8_t* in = data + 3;
    const std::size_t in_size = size - 3;

    // The record: leading bytes, characters up to a zero or the 50th.
    std::size_t chars = 0;
    while (chars < intro::kMaxLineChars && 2 + chars < in_size && in[2 + chars] != 0) ++chars;
    const bool ends_with_zero = chars < intro::kMaxLineChars;
    const std::size_t length = 2 + chars + (ends_with_zero ? 1 : 0);
    std::uint8_t* record = arena.record_end - length;
    std::memcpy(record, in, 2 + chars);
    if (ends_with_zero) record[2 + chars] = 0;

    std::memset(arena.guard, kGuard, arena.guard_size);
    std::memset(arena.frame->pixels, kGround, intro::kPixels);
    intro::draw_text_line(*arena.frame, cells, record, face, shadow);

    for (std::size_t i = 0; i < arena.guard_size; ++i)
        if (arena.guard[i] != kGuard) die("draw_text_line wrote before the FrameBuffer");
    std::memset(arena.expected.pixels, kGround, intro::kPixels);
    draw_by_rule(arena.expected, cells, record, chars, face, shadow);
    if (std::memcmp(arena.expected.pixels, arena.frame->pixels, intro::kPixels) != 0)
        die("the FrameBuffer differs from the rule");
    return 0;
}
