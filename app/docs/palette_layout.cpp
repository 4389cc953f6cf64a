// The icon grid and window size of the palette popup.
#include "docs/palette_layout.h"

namespace kiv::app::docs {

// Picks the palette's rows and columns, then derives its pixel size from them; with two or more
// categories it is one row as wide as the largest.
PaletteGrid palette_grid(long icons, long categories, long largest)
{
    PaletteGrid g;
    if (categories >= 2) {
        g.rows = 1;
        g.columns = largest;
        g.height = 32 + 82;
    } else {
        const long n = icons;
        long columns = 17;
        long rows = n / columns;
        long rem = n % columns;
        if (rem >= 12 && n >= 17) {
            // Narrows the grid to even out a nearly full last row: 32 icons leave 15 over, so
            // columns become 17 - 2 / 2 = 16, in 2 full rows.
            columns = 17 - (17 - rem) / (rows + 1);
            rows = n / columns;
            rem = n % columns;
        }
        if (rem)
            ++rows;
        if (rows == 1)
            columns = n;
        g.rows = rows;
        g.columns = columns;
        g.height = rows * 32 + 49;
    }
    g.width = g.columns < 8 ? 240 : g.columns * 32 + 16;
    return g;
}

}  // namespace kiv::app::docs
