#include "driver/palette.h"

#include "common/types.h"
#include "platform/platform.h"

namespace intro {
namespace {

constexpr PaletteTable make_palette_table() {
    PaletteTable table{};
    for (int e = 0; e < 256; ++e) {
        table.rgb[3 * e] = static_cast<std::uint8_t>(4 * (e >> 4));
        table.rgb[3 * e + 1] = static_cast<std::uint8_t>(4 * (e >> 4));
        table.rgb[3 * e + 2] = static_cast<std::uint8_t>(4 * (e & 15));
    }
    return table;
}

}  // namespace

constexpr PaletteTable kPaletteTable = make_palette_table();

void load_palette() {
    for (int e = 0; e < 256; ++e) {
        platform::set_dac_entry(static_cast<std::uint8_t>(e), kPaletteTable.rgb[3 * e],
                                kPaletteTable.rgb[3 * e + 1], kPaletteTable.rgb[3 * e + 2]);
    }
    platform::set_dac_entry(kTextShadow, 16, 16, 16);
    platform::set_dac_entry(kTextFace, 63, 63, 63);
}

}  // namespace intro
