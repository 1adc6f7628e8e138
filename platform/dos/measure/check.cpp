// BBSCHECK.COM: the proof that the DOS build draws the intro's frames exactly.
//
// The same start-up and frame loop as BBSINTRO.COM for frames 1 to 240 (the
// 240 different screens of one period), then text mode. It writes FRAMES.CRC
// in the current folder: the 2048 bytes of the ROM font it was given, then
// for each frame the CRC-32 (the zlib one, little-endian) of the whole
// FrameBuffer after the frame was drawn. The host builds the same frames
// from that font and compares. Return code 0, or 2 with one line when the
// file cannot be written.
#include <cstdint>

#include "common/types.h"
#include "driver/intro.h"
#include "platform/dos/dos.h"
#include "platform/dos/measure/measure.h"
#include "platform/platform.h"

namespace {

constexpr int kFrames = 240;

std::uint32_t g_crc_table[256];

void build_crc_table() {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_crc_table[n] = c;
    }
}

std::uint32_t crc32(const std::uint8_t* bytes, std::uint32_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint32_t i = 0; i < n; ++i) c = g_crc_table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

extern "C" [[noreturn]] void dos_main() {
    // On the stack, in the first 64 KB, where DOS's write call reaches it.
    std::uint8_t out[intro::kFontBytes + 4 * kFrames];
    build_crc_table();
    intro::intro_start();
    const std::uint8_t* font = platform::get_rom_font();
    for (std::size_t i = 0; i < intro::kFontBytes; ++i) out[i] = font[i];
    for (int n = 0; n < kFrames; ++n) {
        intro::intro_frame();
        const std::uint32_t crc = crc32(intro::frame_buffer().pixels, intro::kPixels);
        for (int b = 0; b < 4; ++b) out[intro::kFontBytes + 4 * n + b] = static_cast<std::uint8_t>(crc >> (8 * b));
    }
    const int file = dos::create("FRAMES.CRC");
    const bool written = file >= 0 && dos::write(static_cast<std::uint16_t>(file), out, sizeof out);
    if (file >= 0) dos::close(static_cast<std::uint16_t>(file));
    char line[80];
    char* p = measure::put_text(line, written ? "BBSCHECK: FRAMES.CRC written\r\n"
                                              : "BBSCHECK: cannot write FRAMES.CRC here: is the disk full or read-only?\r\n");
    measure::finish(line, p, written ? 0 : 2);
}
