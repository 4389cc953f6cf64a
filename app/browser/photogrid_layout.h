// The photo grid's geometry: columns and content height of the viewport, the source and
// destination rectangles of a rescaled thumbnail, and the cells a drag image spans.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jtypes.h"

namespace kiv::app::browser {

// Tile columns for a viewport width: 2 below 101 px, else width / itemsize (0 counts as 80),
// at least 2 when that falls below 3.
int photogrid_columns(int width, t_atom_long itemsize);
// Content height for the tiles in that many columns: whole rows of square cells, at least 100.
int photogrid_content_height(int width, int columns, int tiles);

// What of a sw x sh source is drawn where in a W x H thumbnail.
struct RescalePlan {
    juce::Rectangle<int> source;
    juce::Rectangle<int> destination;
};
// Fill (fit false) crops a region of the target's proportions, around the centre or from the top
// left; fit draws the whole source at the top left, never enlarged.
RescalePlan photogrid_rescale_plan(int sw, int sh, int width, int height, bool fit, bool centre);

// The cells a drag image of the selected tiles spans and where the dragged tile lies in it.
struct DragImagePlan {
    int firstColumn = 0;
    int firstRow = 0;
    int columns = 1;
    int rows = 1;
    juce::Point<int> offset;
};
DragImagePlan photogrid_drag_plan(const juce::SparseSet<int>& selection, int dragged, int columns, int cell);

}  // namespace kiv::app::browser
