// The playlist view of a drag list: one tree row per owner item, painted by the owner, whose
// mouse events, menus, hints and drops all go to the owner.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/draglist.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"

namespace kiv::app::playlist {

class PlaylistComponent;

class PlaylistItem : public juce::TreeViewItem {
public:
    PlaylistItem(PlaylistComponent& playlist, int index);

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    bool customComponentUsesTreeViewMouseHandler() const override { return true; }
    void itemSelectionChanged(bool isNowSelected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    int getIndex() const { return index; }
    bool isReorderArmed() const { return reorderArmed; }
    void setReorderArmed(bool armed) { reorderArmed = armed; }

protected:
    PlaylistComponent& playlist;
    object* owner;
    object* view;

private:
    // The position given to the owner with a drop: the row's index, or the root's insert index.
    int dropPosition(int insertIndex) const { return index < 0 ? insertIndex : index; }
    const int index;
    bool wholeDropAccepted = false;
    bool reorderArmed = false;
};

// The invisible root: holds the rows and keeps the toolkit's row height.
class PlaylistRootItem : public PlaylistItem {
public:
    explicit PlaylistRootItem(PlaylistComponent& playlist) : PlaylistItem(playlist, -1) {}
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 20; }
};

class PlaylistItemComponent : public juce::Component, public juce::TooltipClient {
public:
    PlaylistItemComponent(PlaylistItem& item, PlaylistComponent& playlist);
    // The row covers the tree's own item component: the tip under the mouse is the row's.
    juce::String getTooltip() override { return item.getTooltip(); }
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    int getLastPaintedWidth() const { return lastPaintedWidth; }

private:
    void tell(const char* name, const juce::MouseEvent& e);
    void showContextMenu(const juce::MouseEvent& e);
    PlaylistItem& item;
    PlaylistComponent& playlist;
    object* owner;
    object* view;
    const int index;
    int lastPaintedWidth = 0;
};

class PlaylistComponent : public kiv::controls::DragListView, private juce::AsyncUpdater {
public:
    PlaylistComponent(object* patcherview, object* holder, object* owner);
    ~PlaylistComponent() override;

    void showTreeView();
    void regenerateTree() override;
    void repaintItem(int index) override;
    juce::TreeViewItem* getRoot() override { return root.get(); }
    void setRowHeight(double height) override { rowHeight = height; }
    void setBackgroundColour(const t_jrgba& colour) override { background = colour; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    double getRowHeight() const { return rowHeight; }
    object* getOwner() const { return owner; }
    object* getPatcherView() const { return patcherview; }
    object* getHolder() const { return holder; }
    juce::TreeView* getTree() const { return tree.get(); }

    // While a row tells the owner of its selection, the tree still uses the row afterwards: a
    // rebuild asked for meanwhile waits until the tree is done.
    struct TellingSelection {
        explicit TellingSelection(PlaylistComponent& l) : list(&l) { ++l.tellingSelection; }
        ~TellingSelection()
        {
            if (list)
                --list->tellingSelection;
        }
        juce::Component::SafePointer<PlaylistComponent> list;
    };

private:
    void handleAsyncUpdate() override { regenerateTree(); }
    int tellingSelection = 0;
    std::unique_ptr<PlaylistRootItem> root;
    std::unique_ptr<juce::TreeView> tree;
    object* patcherview;
    object* holder;
    object* owner;
    // Opaque black on transparent until the owner's attributes or the holder say otherwise.
    t_jrgba background{0, 0, 0, 0};
    t_jrgba element{0, 0, 0, 1};
    double rowHeight = 30;
};

// The separator lines' y for a list of the height (a row height below 1 steps by 1).
juce::Array<int> playlist_separators(double rowHeight, int bottom);

}  // namespace kiv::app::playlist
