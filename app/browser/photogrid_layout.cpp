/*
 * Works out the photo grid's geometry from plain numbers. The functions keep no state and do not
 * call one another, apart from the rescale plan, which uses a helper for its fit case. Unusable
 * sizes are replaced by a default or give an empty plan, so no division by zero occurs.
 */
#include "browser/photogrid_layout.h"

#include <algorithm>

namespace kiv::app::browser {

int photogrid_columns(int width, t_atom_long itemsize)
{
    if (itemsize <= 0)
        itemsize = 80;
    if (width < 101)
        return 2;
    // 400 px at 80 per tile gives 5 columns; 200 px gives 2.
    const auto columns = static_cast<int>(width / itemsize);
    return columns < 3 ? 2 : columns;
}

int photogrid_content_height(int width, int columns, int tiles)
{
    if (columns < 1)
        columns = 1;
    // Rounds up to whole rows: 5 tiles in 3 columns need 2. At a width of 200 the height is 133,
    // as truncation comes after the multiplication.
    const int rows = tiles / columns + (tiles % columns ? 1 : 0);
    const int height = static_cast<int>(width / static_cast<double>(columns) * rows);
    return height <= 100 ? 100 : height;
}

namespace {

// The fit size of a sw x sh picture in W x H, each size truncated.
juce::Point<int> fit_size(int sw, int sh, int w, int h)
{
    // Larger both ways: the tighter side decides. An 800 x 400 picture in 100 x 100 becomes 100 x
    // 50.
    if (sw >= w && sh >= h) {
        const double source = double(sw) / sh;
        const double target = double(w) / h;
        if (source > target)
            return {w, static_cast<int>(h * target / source)};
        return {static_cast<int>(double(h) * sw / sh), h};
    }
    if (sh < h)
        return sw <= w ? juce::Point<int>{sw, sh} : juce::Point<int>{w, static_cast<int>(double(sh) * w / sw)};
    if (sh == h)
        return {sw, sh};
    return {static_cast<int>(double(sw) * h / sh), h};
}

}  // namespace

RescalePlan photogrid_rescale_plan(int sw, int sh, int width, int height, bool fit, bool centre)
{
    RescalePlan plan;
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return plan;
    if (fit) {
        const juce::Point<int> size = fit_size(sw, sh, width, height);
        plan.source = {0, 0, sw, sh};
        plan.destination = {0, 0, size.x, size.y};
        return plan;
    }
    plan.destination = {0, 0, width, height};
    // A target wider in proportion keeps the full source width, else the full height. For 400 x
    // 200 into 100 x 100, centred, the source is 200 x 200 at x 100.
    if (double(width) / height > double(sw) / sh) {
        const int rh = static_cast<int>(double(sw) * height / width);
        plan.source = {0, centre ? sh / 2 - rh / 2 : 0, sw, rh};
    } else {
        const int rw = static_cast<int>(double(sh) * width / height);
        plan.source = {centre ? sw / 2 - rw / 2 : 0, 0, rw, sh};
    }
    return plan;
}

DragImagePlan photogrid_drag_plan(const juce::SparseSet<int>& selection, int dragged, int columns, int cell)
{
    DragImagePlan plan;
    if (columns < 1)
        columns = 1;
    if (selection.isEmpty())
        return plan;
    const int first = selection[0];
    const int end = selection.getRange(selection.getNumRanges() - 1).getEnd();
    if (end - first < 2) {
        plan.firstColumn = first % columns;
        plan.firstRow = first / columns;
        return plan;
    }
    plan.firstRow = first / columns;
    plan.rows = (end - 1) / columns - plan.firstRow + 1;
    int lowest = columns;
    int highest = 0;
    // Tiles 1, 3 and 6 in 4 columns lie in columns 1 to 3 and rows 0 to 1. Dragging 6 with 80 px
    // cells gives the offset 80, 80.
    for (int i = 0; i < selection.size(); ++i) {
        lowest = std::min(lowest, selection[i] % columns);
        highest = std::max(highest, selection[i] % columns);
    }
    plan.firstColumn = lowest;
    plan.columns = highest - lowest + 1;
    const int row = dragged / columns;
    if (dragged != first && row > plan.firstRow)
        plan.offset.y = (row - plan.firstRow) * cell;
    if (lowest < dragged % columns)
        plan.offset.x = (dragged % columns - lowest) * cell;
    return plan;
}

}  // namespace kiv::app::browser
