// The icon grid and window size of the palette popup.
#pragma once

namespace kiv::app::docs {

struct PaletteGrid {
    long rows = 0;
    long columns = 0;
    long width = 0;
    long height = 0;
};

// The grid for the shown category's icon count (one category) or the largest category's count
// (two or more categories: one row).
PaletteGrid palette_grid(long icons, long categories, long largest);

}  // namespace kiv::app::docs
