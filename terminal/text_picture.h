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
//   - A character is bright white over the relief behind it at half its
//     brightness, standing in for the dark shadow that makes the picture's
//     text readable on a bright relief.
//   - Every other cell shows the relief: the mean colour of its upper and of
//     its lower half as an upper half block, counting relief pixels only
//     (the text's face and shadow are drawn as characters, so their pixels
//     would only blur the relief around them).
//   - With the 16 ANSI colours a cell is chosen from its four quarters (the
//     mean of each): the space, the full block, the upper, lower, left or
//     right half block, or a light, medium or dark shade, each in any
//     colours it may take, whichever is nearest in CIELAB to the quarters
//     against the palette the terminal shows (Palette16); half of each
//     cell's error, in sRGB, is spread on to the cells not yet chosen, so
//     that a gradient is a mix of cells and not bands. Outside the cells of
//     a line's row between its first and last character the text's own
//     pixels count too, as an eye at a distance sees the picture. A
//     character's background is the nearest of the colours under which
//     bright white reads (not light grey).
//
// Colours are 24-bit, entries 16..255 of the 256-colour palette (as
// picture.h chooses them), or the 16 ANSI colours: foregrounds normal or
// bright, backgrounds the 8 normal ones only, as ANSI.SYS and every terminal
// that speaks ANSI have them. The cells are the printer's (printer.h), which
// sends them in the terminal's colours and character set. The half blocks
// of a reduced picture are made here too (make_block_cells).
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

// The layout.width x layout.height cells (row by row into `cells`) of the
// screen (320 x 200 palette indices, colours[index] = 0xRRGGBB) with the
// lines of `page` (the page the screen shows) written as text.
void make_text_cells(const std::uint8_t* screen, const std::uint32_t* colours, const intro::TextPage& page,
                     const Layout& layout, Colours depth, Cell* cells, Palette16 palette = Palette16::vga);

// The layout.width x layout.height cells of a reduced picture (2 * height
// rows of width colours, 0xRRGGBB, as reduce_picture makes them) as half
// blocks, each cell's two pixels as near as the colours allow: upper half
// blocks in 24-bit or 256 colours; in 16 colours the nearest of every cell
// that the quarters allow, with the error spread, as the text rendition's
// relief.
void make_block_cells(const std::uint32_t* pixels, const Layout& layout, Colours depth, Cell* cells,
                      Palette16 palette = Palette16::vga);

// The cell column and row (relative to the picture) of character `k` of a
// record with column byte `column_byte` and row byte `row_byte`, before any
// move to a free row; a column outside 0..layout.width - 1 is not shown.
int text_column(const Layout& layout, int column_byte, int k);
int text_row(const Layout& layout, int row_byte);

}  // namespace terminal
