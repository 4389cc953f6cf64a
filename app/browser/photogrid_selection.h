// The photo grid's tile selection, with the list box's rules for clicks and modifier keys.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::app::browser {

struct TileModifiers {
    bool command = false;
    bool shift = false;
    bool context = false;
};

class TileSelection {
public:
    // The number of tiles the indices refer to.
    void setTileCount(int count) { tiles_ = count; }
    void setMultiSelect(bool on) { multi_ = on; }
    bool multiSelect() const { return multi_; }

    const juce::SparseSet<int>& selected() const { return set_; }
    bool isSelected(int index) const { return set_.contains(index); }
    // The anchor of shift-selection, -1 for none.
    int lastSelected() const { return last_; }

    // Each returns true when the selection changed and wants a repaint.
    bool selectBasedOnModifiers(int index, TileModifiers mods, bool mouseUp);
    bool flip(int index);
    bool selectInternal(int index, bool deselectOthersFirst);
    // Replaces the selection, keeping only indices of existing tiles.
    bool set(const juce::SparseSet<int>& selection);
    void clear();

private:
    void reanchor();

    juce::SparseSet<int> set_;
    int last_ = -1;
    int tiles_ = 0;
    bool multi_ = true;
};

}  // namespace kiv::app::browser
