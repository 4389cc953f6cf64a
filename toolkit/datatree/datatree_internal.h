// The data tree's objects and the tree view components that show them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jbox.h"
#include "kiv/object.h"

namespace kiv::toolkit {

class DataTreeItemComponent;
class DataTreeComponent;

// One named item; its tree item owns it (deleting the tree item frees the item).
struct t_jdatatreeitem {
    object ob;
    symbol* name;
    void* assoc;
    DataTreeItemComponent* treeitem;
};

struct t_jdatatree {
    object ob;
    object* owner;
    t_jdatatreeitem* root;
    DataTreeComponent* tree;
    char showroot;
    char defaultopenness;
};

// A new item with its tree item; null when the class is missing.
t_jdatatreeitem* jdatatreeitem_new(symbol* name, void* assoc);
t_jdatatree* jdatatree_new(object* owner);
// Shows the tree in the patcher view, with the root item (or none).
void jdatatree_patchervis(t_jdatatree* x, object* patcherview, t_jdatatreeitem* root);
// Detaches from the root and forgets root and tree component.
void jdatatree_patcherinvis(t_jdatatree* x);
void jdatatree_setshowroot(t_jdatatree* x, long flag);

// Answers whether an item might have sub-items: (context, item object, answer).
using DataTreeSubItemHook = void (*)(void* context, t_jdatatreeitem* item, bool* answer);

// A tree view of one data tree: no indent, default openness on, root hidden, single selection.
// It deletes its root item with it.
class DataTreeComponent : public juce::TreeView {
public:
    DataTreeComponent(t_jdatatree* tree, object* owner);
    ~DataTreeComponent() override;

    object* owner() const { return owner_; }
    t_jdatatree* tree() const { return tree_; }
    // Null (the default): an item might have sub-items when it has at least one.
    void setSubItemHook(DataTreeSubItemHook hook) { subItemHook_ = hook; }
    DataTreeSubItemHook subItemHook() const { return subItemHook_; }
    // The data tree and the component point at each other until either goes; without its tree
    // the component calls nothing of the box, which may be freed first.
    void forget_tree()
    {
        tree_ = nullptr;
        owner_ = nullptr;
    }

private:
    t_jdatatree* tree_;
    object* owner_;
    DataTreeSubItemHook subItemHook_ = nullptr;
};

// The tree item of one data tree item: its owner gives its text ("getitemtext"), hears clicks
// ("onclick", "ondblclick" with the position), selection ("onselect") and opening
// ("onopenclose"), and says how to draw its triangle ("getdisclosurestyle"). A click left of
// the text (x up to 21) also opens or closes the item. Deleting it sends its item "free_cb".
class DataTreeItemComponent : public juce::TreeViewItem {
public:
    DataTreeItemComponent(t_jdatatreeitem* item, symbol* name, void* assoc);
    ~DataTreeItemComponent() override;

    t_jdatatreeitem* item() const { return item_; }

    bool mightContainSubItems() override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour background,
                              bool isMouseOver) override;
    void itemClicked(const juce::MouseEvent& e) override;
    void itemDoubleClicked(const juce::MouseEvent& e) override;
    void itemSelectionChanged(bool isNowSelected) override;
    void itemOpennessChanged(bool isNowOpen) override;

    // Clicks at or left of this x open or close the item.
    static constexpr int toggleWidth = 21;
    // Where the text starts: top-level items (below the root) and deeper ones.
    static constexpr int topLevelTextX = 22;
    static constexpr int deeperTextX = 30;

private:
    object* owner() const;
    // Sends the owner a message when it answers it; null otherwise.
    void* tell(const char* message, void* a = nullptr, void* b = nullptr, void* c = nullptr) const;

    t_jdatatreeitem* item_;
    symbol* name_;
    void* assoc_;
};

}  // namespace kiv::toolkit
