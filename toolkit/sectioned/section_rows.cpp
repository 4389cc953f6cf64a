#include "sectioned/section_rows.h"

namespace kiv::toolkit::sectioned {

juce::SparseSet<int>& drag_rows()
{
    static juce::SparseSet<int> rows;
    return rows;
}

namespace {

// Moving past either end: the top notice, one wrap to `wrapTo`, or the end of the search.
// Above the top the notice is given for a selectable top even when the list is not circular.
bool wrap(const SelectionWalk& walk, bool& wrapped, int wrapTo, int& row, SelectionStep& step, bool aboveTop)
{
    if (walk.topSelectable && (aboveTop || walk.circular)) {
        step.kind = SelectionStep::top;
        return false;
    }
    if (!walk.circular)
        return false;
    if (wrapped)
        return false;
    wrapped = true;
    row = wrapTo;
    return true;
}

}  // namespace

SelectionStep next_selection(const SelectionWalk& walk)
{
    SelectionStep step;
    if (walk.rows <= 0)
        return step;
    bool wrapped = false;
    int row = walk.selected;
    for (;;) {
        ++row;
        if (row >= walk.rows && !wrap(walk, wrapped, 0, row, step, false))
            return step;
        if (row == walk.selected)
            return step;
        if (walk.selectable(row)) {
            step.kind = SelectionStep::select;
            step.row = row;
            return step;
        }
    }
}

SelectionStep previous_selection(const SelectionWalk& walk)
{
    SelectionStep step;
    if (walk.rows <= 0)
        return step;
    const int last = walk.rows - 1;
    bool wrapped = false;
    int row = walk.selected;
    for (;;) {
        if (row < 0) {
            // Nothing selected: start again from the last row.
            if (!walk.circular || wrapped)
                return step;
            wrapped = true;
            row = last;
        } else if (row == 0 || (row == 1 && walk.firstHeaderVisible && !walk.firstHeaderSelectable)) {
            if (!wrap(walk, wrapped, last, row, step, true))
                return step;
        } else {
            --row;
        }
        if (row == walk.selected)
            return step;
        if (walk.selectable(row)) {
            step.kind = SelectionStep::select;
            step.row = row;
            return step;
        }
    }
}

}  // namespace kiv::toolkit::sectioned
