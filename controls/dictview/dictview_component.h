// One patcher view's tree of a dictionary view box.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "dictview/dictview_tree.h"
#include "kiv/object.h"

namespace kiv::controls::dictview {

struct t_dictview;

class DictionaryViewComponent : public juce::Component {
public:
    explicit DictionaryViewComponent(t_dictview* box);
    ~DictionaryViewComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Rebuilds the rows from the box's dictionary (looked up by its name) and scrolls to the top.
    void regenerate();
    // "expand" with its arguments as the box received them; "expandall" is level 10,000.
    void expand(long ac, const atom* av);
    void expandAll();

    juce::TreeView& tree() { return *treeView; }
    juce::TreeViewItem& root() { return *rootItem; }
    int rebuilds() const { return rebuildCount; }

private:
    void readLook();

    t_dictview* box;
    RowLook look;
    std::unique_ptr<BranchItem> rootItem;
    std::unique_ptr<juce::TreeView> treeView;
    int rebuildCount = 0;
};

}  // namespace kiv::controls::dictview
