#pragma once
// The rows of the dictionary view's tree: a branch (a key holding a dictionary or an array)
// and a leaf (a key with its value).
#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/atom.h"

namespace kiv::toolkit {

class LeafItem : public juce::TreeViewItem {
public:
    // Takes the value: an atom array object in it is freed with the item.
    LeafItem(const juce::String& text, const atom& value, int width);
    ~LeafItem() override;

    const juce::String& getText() const { return text_; }
    const atom& getValue() const { return value_; }

    bool mightContainSubItems() override { return false; }
    // The text written twice in a row.
    juce::String getUniqueName() const override;
    int getItemWidth() const override { return width_; }

private:
    juce::String text_;
    atom value_;
    int width_;
};

class BranchItem : public juce::TreeViewItem {
public:
    explicit BranchItem(const juce::String& text) : text_(text) {}

    const juce::String& getText() const { return text_; }

    bool mightContainSubItems() override { return true; }

private:
    juce::String text_;
};

}  // namespace kiv::toolkit
