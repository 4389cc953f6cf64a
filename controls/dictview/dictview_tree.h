// The rows of a dictionary view: branches for nested dictionaries and arrays holding objects,
// leaves of a key and a value for everything else.
#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/atom.h"
#include "kiv/dictionary.h"

namespace kiv::controls::dictview {

// Colours and text style of every row of one tree.
struct RowLook {
    juce::Colour background;
    juce::Colour stripe;
    juce::Colour text;
    juce::String fontName;
};

class DictViewItem : public juce::TreeViewItem {
public:
    explicit DictViewItem(const RowLook* look) : look(look) {}
    int getItemHeight() const override { return 20; }
    bool canBeSelected() const override { return true; }
    bool customComponentUsesTreeViewMouseHandler() const override { return false; }

protected:
    void paintStripe(juce::Graphics& g, int width, int height) const;
    juce::Font rowFont(bool bold) const;
    float rowLeft() const { return 24.0f * static_cast<float>(depth() - 1); }

    const RowLook* look;

private:
    // Levels below the hidden root: top-level rows have depth 1.
    int depth() const;
};

class BranchItem : public DictViewItem {
public:
    BranchItem(const RowLook* look, juce::String name, long count);
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return {}; }
    void paintItem(juce::Graphics& g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour background,
                              bool isMouseOver) override;
    void itemClicked(const juce::MouseEvent& e) override;
    const juce::String& shownName() const { return shown; }

private:
    juce::String shown;
};

class LeafItem : public DictViewItem {
public:
    LeafItem(const RowLook* look, juce::String name, const atom& value);
    LeafItem(const RowLook* look, juce::String name, long ac, const atom* av);
    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return name + name; }
    void paintItem(juce::Graphics& g, int width, int height) override;
    const juce::String& keyText() const { return name; }
    // The value as drawn: atoms joined by single spaces.
    juce::String valueText() const;

private:
    juce::String name;
    std::vector<atom> values;
};

// Adds the dictionary's entries under the branch, keys in insertion order. warn reports an entry
// of an unknown object type by its class name (the entry is skipped).
void add_entries(juce::TreeViewItem* branch, t_dictionary* d, const RowLook* look,
                 const std::function<void(const char* classname)>& warn);

// Opens L levels: top-level branches open when L > 0, a branch below depth k when k < L.
void expand_to_level(juce::TreeViewItem* root, long level);
// A key path ("a::b::c") followed from the top level; the found branch and its ancestors get
// the openness. False when the path names no branch.
bool expand_path(juce::TreeViewItem* root, const std::vector<juce::String>& path, bool open);
// One key, depth first: a top-level match is set and the search goes on below it and on; a deeper
// match is set with its ancestors and ends the search.
void expand_key(juce::TreeViewItem* root, const juce::String& key, bool open);

}  // namespace kiv::controls::dictview
