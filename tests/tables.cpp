#include "tests/tables.h"

#include "platform/shared/host_font.h"
#include "relief/height_map.h"
#include "relief/light_map.h"
#include "relief/light_paths.h"
#include "text/glyph_cells.h"

namespace testing_tables {
namespace {

struct Tables {
    intro::HeightMap heights;
    intro::LightMap light_map;
    intro::LightPath path1, path2;
    intro::GlyphCells cells;
    Tables() {
        intro::build_height_map(heights);
        intro::smooth_height_map(heights);
        intro::smooth_height_map(heights);
        intro::build_light_map(light_map);
        intro::build_light_paths(path1, path2);
        intro::expand_font(cells, host_font_8x8);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

const intro::HeightMap& heights() { return tables().heights; }
const intro::LightMap& light_map() { return tables().light_map; }
const intro::LightPath& path(int n) { return n == 2 ? tables().path2 : tables().path1; }
const intro::GlyphCells& host_cells() { return tables().cells; }

}  // namespace testing_tables
