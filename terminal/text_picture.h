// terminal/text_picture.h - the intro as cells of the terminal: the page's
// lines in the terminal's own characters over the relief in cell colours,
// and the half blocks of a reduced picture.
//
// Where a terminal shows no pixels and its cells are too few for half blocks
// to keep the 8 x 8 glyphs readable (at 80 x 24 a glyph would be 2 x 2 half
// cells), the page is written as characters and only the relief is drawn:
//
//   - The picture takes the cells that the half blocks would (fit_picture).
//   - Each line of the current page stands on the cell row that holds its
//     middle (the glyph's 8 rows and the shadow below them), one terminal
//     column a character, with every line placed by the same rule, so that
//     the page's columns stay aligned and a centred line stays centred. A
//     line that would share a row with an earlier one moves to the nearest
//     free row. Only characters that are not blanks are written; the
//     relief shows through the blanks, as it does in the picture.
//   - Every other cell shows the relief alone (relief.h: the frame without
//     its page), none of the frame's large glyphs: in 24-bit or 256 colours
//     the mean colour of its upper and of its lower half as an upper half
//     block.
//   - A character is bright white. In 24-bit or 256 colours it stands on the
//     relief behind it at half its brightness, for the dark shadow that makes
//     the picture's text readable on a bright relief; in the 16 colours each
//     word stands on one background under which bright white reads (a
//     contrast of 4.5:1 at least: of the VGA's colours black, blue, red,
//     magenta and brown, with iCE colours dark grey and light blue too),
//     chosen by the relief under the word: a grey for a grey relief, else
//     the colour of its hue, at the lightness of its shadow.
//   - In the 16 colours a cell is chosen from its four quarters (the mean of
//     each): an even cell (a space, a full block, a light, medium or dark
//     shade) or a half block of the pair of halves whose quarters are nearer
//     alike (upper and lower, or left and right) with each half's nearest
//     colours, whichever is nearest in CIELAB against the palette the
//     terminal shows (Palette16). An even colour that lies
//     between two even cells is a mix of both from cell to cell: each cell
//     is the one or the other by a threshold of its own (the R2 sequence
//     over its column and row), in the share that gives an area the colour.
//     The threshold is the same in every frame: a cell changes only where
//     the relief under it does, and the pattern runs in no rows.
//
// Colours are 24-bit, entries 16..255 of the 256-colour palette (as
// picture.h chooses them), or the 16 ANSI colours: foregrounds normal or
// bright, backgrounds the 8 normal ones (as ANSI.SYS and every terminal that
// speaks ANSI have them) or, with iCE colours, all 16 (the blink bit as a
// bright background). The cells are the printer's (printer.h), which sends
// them in the terminal's colours and character set. The half blocks of a
// reduced picture are made here too (make_block_cells).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/picture.h"
#include "terminal/printer.h"
#include "text/pages.h"

namespace terminal {

// The colours a terminal shows for the 16 ANSI colours: the PC's (VGA's),
// which ANSI art and bulletin boards are drawn for and their callers'
// terminals show, or xterm's defaults (colour 3 is yellow there, not brown),
// as UTF-8 terminals of 16 colours show them.
enum class Palette16 { vga, xterm };

// The palette of a terminal that takes `charset`: code page 437 is a PC's
// or a bulletin board's terminal (VGA's colours), UTF-8 a terminal of today.
inline Palette16 palette_of(Charset charset) { return charset == Charset::cp437 ? Palette16::vga : Palette16::xterm; }

// The 0xRRGGBB value of ANSI colour `index` (0..15) in `palette`.
std::uint32_t ansi_colour(int index, Palette16 palette = Palette16::vga);

// Whether bright white on ANSI colour `index` has a contrast of 4.5:1 or
// more in `palette` (WCAG's ratio of relative luminances).
bool readable_background(int index, Palette16 palette);

// The 16 colours as a terminal shows them: its palette, and whether it
// takes iCE colours (16 backgrounds).
struct Colours16 {
    Palette16 palette = Palette16::vga;
    bool ice = false;
};

// The layout.width x layout.height cells (row by row into `cells`) of the
// relief (320 x 200 palette indices of a frame without its page,
// colours[index] = 0xRRGGBB) with the lines of `page` (the page of that
// frame) written as text.
void make_text_cells(const std::uint8_t* relief, const std::uint32_t* colours, const intro::TextPage& page,
                     const Layout& layout, Colours depth, Cell* cells, Colours16 colours16 = {});

// The layout.width x layout.height cells of a reduced picture (2 * height
// rows of width colours, 0xRRGGBB, as reduce_picture makes them) as half
// blocks, each cell's two pixels as near as the colours allow: upper half
// blocks in 24-bit or 256 colours; in 16 colours the nearest of every cell
// that the quarters allow, mixed by the same thresholds, as the text
// rendition's relief.
void make_block_cells(const std::uint32_t* pixels, const Layout& layout, Colours depth, Cell* cells,
                      Colours16 colours16 = {});

// The cell column and row (relative to the picture) of character `k` of a
// record with column byte `column_byte` and row byte `row_byte`, before any
// move to a free row; a column outside 0..layout.width - 1 is not shown.
int text_column(const Layout& layout, int column_byte, int k);
int text_row(const Layout& layout, int row_byte);

}  // namespace terminal
