// tests/tables.h - the intro's real tables, built once for the tests.
#pragma once

#include "common/types.h"

namespace testing_tables {

const intro::HeightMap& heights();    // built and smoothed twice
const intro::LightMap& light_map();
const intro::LightPath& path(int n);  // 1 or 2
const intro::GlyphCells& host_cells();  // from the host font

}  // namespace testing_tables
