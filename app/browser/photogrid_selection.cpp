/*
 * Turns clicks and modifier keys into a set of tile indices and an anchor for shift-clicks. The
 * tile count must be set first, since indices beyond it are not selected.
 */
#include "browser/photogrid_selection.h"

#include <algorithm>
#include <limits>

namespace kiv::app::browser {

bool TileSelection::selectBasedOnModifiers(int index, TileModifiers mods, bool mouseUp)
{
    if (multi_ && mods.command)
        return flip(index);
    if (multi_ && mods.shift && last_ >= 0) {
        if (index == last_)
            return false;
        const int top = std::max(0, tiles_ - 1);
        const int clamped = std::clamp(index, 0, top);
        const int anchor = std::clamp(last_, 0, top);
        set_.addRange({std::min(clamped, anchor), std::max(clamped, anchor) + 1});
        // Taken out again so that selectInternal does not stop at an already selected tile and
        // moves the anchor. From anchor 2, a shift-click on 5 selects 2 to 5 and makes 5 the
        // anchor.
        set_.removeRange({clamped, clamped + 1});
        selectInternal(clamped, false);
        return true;
    }
    if (mods.context && isSelected(index))
        return false;
    // Pressing a selected tile keeps the others, so several can be dragged together.
    if (multi_ && !mouseUp && isSelected(index))
        return selectInternal(index, false);
    return selectInternal(index, true);
}

bool TileSelection::flip(int index)
{
    if (!isSelected(index))
        return selectInternal(index, false);
    set_.removeRange({index, index + 1});
    if (last_ == index)
        last_ = set_.isEmpty() ? -1 : set_[0];
    return true;
}

bool TileSelection::selectInternal(int index, bool deselectOthersFirst)
{
    const bool keepOthers = !deselectOthersFirst && multi_;
    if (isSelected(index) && (keepOthers || set_.size() < 2))
        return false;
    if (index >= 0 && index < tiles_) {
        if (!keepOthers)
            set_.clear();
        set_.addRange({index, index + 1});
        last_ = index;
        return true;
    }
    // An index outside the tiles clears the selection, unless the others are to be kept.
    if (keepOthers || set_.isEmpty())
        return false;
    set_.clear();
    last_ = -1;
    return true;
}

bool TileSelection::set(const juce::SparseSet<int>& selection)
{
    set_ = selection;
    set_.removeRange({std::max(0, tiles_), std::numeric_limits<int>::max()});
    reanchor();
    return true;
}

void TileSelection::clear()
{
    set_.clear();
    last_ = -1;
}

void TileSelection::reanchor()
{
    if (!isSelected(last_))
        last_ = set_.isEmpty() ? -1 : set_[0];
}

}  // namespace kiv::app::browser
