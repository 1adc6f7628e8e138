// terminal/modes.h - the ways a terminal session draws a frame, and the one
// table that lists them and chooses among them.
//
// Each mode is one entry, defined beside its encoder (kitty.cpp, sixel.cpp,
// blocks.cpp, text_mode.cpp), and listed in one table (modes.cpp), in the
// order they are preferred, so that a new mode is its file and one line
// there. An entry names itself: its name is its value of
// --terminal-graphics, and the help and the refusals of that option list the
// table's names. The session keeps the terminal's state; a mode keeps only
// what its pictures need.
//
//   name       its value of --terminal-graphics ("sixel")
//   draws_for  whether it draws for a terminal, as described (description.h),
//              when it is left to choose: the first entry that does is the
//              one (text draws for every terminal)
//   area_for   the area it lays its picture out for on such a terminal
//   lay_out    fits the picture to an area; false where it does not fit,
//              and half blocks stand in until it does
//   encode     appends the frame; nothing when it would change nothing
//   clear      appends what takes the mode's images off the screen (before a
//              new layout, and as the terminal is given back); nothing for a
//              mode that draws with characters alone
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/printer.h"
#include "terminal/sixel.h"
#include "terminal/text_picture.h"

namespace terminal {

struct Description;  // description.h

// The terminal's text area: cols x rows cells of cell_width x cell_height
// pixels (all >= 1), the colours its characters take, how characters are
// sent to it, what it allows of a sixel image, and the 16 colours it is
// taken to show.
struct Area {
    int cols = 0, rows = 0;
    int cell_width = 0, cell_height = 0;
    Colours colours = Colours::palette_256;
    Charset charset = Charset::utf8;
    SixelLimits sixel;
    Palette16 palette = Palette16::vga;
    bool ice = false;  // in the 16 colours, the 16 backgrounds of iCE colours
    bool operator==(const Area&) const = default;
};

struct Mode {
    const char* name;
    bool (*draws_for)(const Description& terminal);
    Area (*area_for)(const Description& terminal);
    bool (*lay_out)(const Area& area);
    void (*encode)(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out);
    void (*clear)(std::string& out);
    // Whether it writes the page's lines as characters: then what it encodes
    // is the relief alone (screen_for, relief.h).
    bool writes_page;
};

extern const Mode kBlocksMode;  // blocks.cpp
extern const Mode kSixelMode;   // sixel.cpp
extern const Mode kKittyMode;   // kitty.cpp
extern const Mode kTextMode;    // text_mode.cpp

// What a session draws: a mode, and the area it is laid out for.
struct Drawing {
    const Mode* mode = &kTextMode;
    Area area;
    bool operator==(const Drawing&) const = default;
};

// The entry called `name`; nullptr when no mode is called so.
const Mode* mode_named(std::string_view name);

// What a session draws on `terminal`: the first mode of the table that draws
// for it, or `asked` (a mode named by --terminal-graphics) whatever it is; in
// the area that mode lays out for.
Drawing choose_drawing(const Description& terminal, const Mode* asked = nullptr);

// The modes' names in the table's order (the order they are preferred),
// `between` each two and `last` before the last: "kitty|sixel|blocks|text",
// "kitty, sixel, blocks or text".
std::string mode_names(const char* between, const char* last);

}  // namespace terminal
