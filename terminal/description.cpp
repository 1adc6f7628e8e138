/*
 * Derives a cell's pixel size from the terminal's answers, using the first source with both
 * numbers positive and leaving the outputs alone on failure.
 */
#include "terminal/description.h"

namespace terminal {

bool answered_cell(const Answers& answers, int cols, int rows, int& width, int& height) {
    if (cols < 1 || rows < 1) return false;
    int w = 0, h = 0;
    if (answers.cell_width > 0 && answers.cell_height > 0) {
        w = answers.cell_width;
        h = answers.cell_height;
    } else if (answers.width_px > 0 && answers.height_px > 0) {
        w = answers.width_px / cols;
        h = answers.height_px / rows;
    } else if (answers.cterm && answers.graphic_width > 0 && answers.graphic_height > 0) {
        w = answers.graphic_width / cols;
        h = answers.graphic_height / rows;
    }
    // Whole division can give 0, as 60 pixels over 80 columns do; no later source is tried then.
    if (w < 1 || h < 1) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace terminal
