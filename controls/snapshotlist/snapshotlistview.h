// The snapshot list box: its box fields, and the list component each view of the box shows (one
// section "Snapshots" with a row per snapshot and a last row "New...").
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jbox.h"
#include "kiv/sectioned_list_box.h"

namespace kiv::controls::snapshotlist {

class SnapshotListViewComponent;

struct t_snapshotlistview {
    t_jbox b;
    symbol* fontname;
    double scrollpos;
    object* owner;      // the snapshotwindow
    object* refobject;  // the snapshot object
    char focused;
    t_atom_long rowtoedit;
    t_atom_long draggedrow;
    t_atom_long insertionindex;
    t_atom_long lastselectedrow;
    std::vector<SnapshotListViewComponent*>* components;  // one per view, owned by the box
};

// Sends the message with the atoms to the object inside the snapshot user-interface context.
void send_in_context(object* o, const char* selector, long ac, atom* av);
// The interface colour of that name.
juce::Colour theme_colour(const char* name);
// The object's answer to a private method as an integer.
t_atom_long ask_long(object* o, const char* selector);
t_atom_long ask_long(object* o, const char* selector, t_atom_long arg);
// Runs the box's private method (forwarded to its owner) as a click or key would.
void box_command(t_snapshotlistview* x, const char* selector);
// Reloads the content of every view of the box.
void refresh_views(t_snapshotlistview* x);

// Row icons: markers of the current snapshot, embed marks by row parity; an icon whose SVG file
// is not found stays invalid.
struct SnapshotIcons {
    enum { current, other, changed, embeddedEven, embeddedOdd, fileEven, fileOdd, count };
    std::array<juce::Image, count> images;
    static SnapshotIcons load();
};

class SnapshotListBox;

// The in-place name editor of a row: owned by the row showing it. Its editor opens as soon as
// it has a parent; when the editor ends the box's "rowtoedit" goes back to -1, which hands the
// label back to the model with the new name.
class SnapshotLabel : public juce::Label {
public:
    explicit SnapshotLabel(t_snapshotlistview* box);
    int inset = 0;
    void parentHierarchyChanged() override;
    void resized() override;
    void paint(juce::Graphics& g) override;
    void editorAboutToBeHidden(juce::TextEditor* editor) override;

private:
    t_snapshotlistview* box_;
};

class SnapshotListBoxModel : public kiv::toolkit::HierarchicalListBoxModel {
public:
    explicit SnapshotListBoxModel(t_snapshotlistview* box);
    ~SnapshotListBoxModel() override;

    int getNumSections() override { return 1; }
    kiv::toolkit::Section getSectionAtIndex(int) override { return this; }
    bool isSectionOpen(kiv::toolkit::Section) override { return true; }
    bool isSectionHeaderVisible(kiv::toolkit::Section) override { return true; }
    bool getSelectionIsCircular() override { return false; }
    int getNumRowsForSection(kiv::toolkit::Section) override;
    juce::String getSectionHeaderName(kiv::toolkit::Section) override;
    int getSectionDefaultShowingItemCount(kiv::toolkit::Section) override { return 0; }
    void getSectionItem(kiv::toolkit::Section, int row, juce::Image& icon, juce::Image* secondIcon,
                        juce::String& text, juce::String& detail) override;
    juce::Font getSectionItemFont(kiv::toolkit::Section, int row) override;
    void sectionItemClicked(kiv::toolkit::Section, int row, const juce::MouseEvent& e) override;
    void sectionItemDoubleClicked(kiv::toolkit::Section, int row, const juce::MouseEvent& e) override;
    void selectedRowsChangedInSection(kiv::toolkit::Section, int row) override;
    bool paintSectionRowItem(kiv::toolkit::Section, int row, juce::Graphics& g, int width, int height,
                             bool selected) override;
    bool paintSectionHeader(kiv::toolkit::Section, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForSectionRow(kiv::toolkit::Section, int row, bool selected,
                                                   juce::Component* existing) override;
    juce::Colour getSectionHeaderBackgroundColour(kiv::toolkit::Section, bool) override;
    juce::Colour getSectionHeaderTextColour(kiv::toolkit::Section, bool) override;
    juce::Colour getSectionItemTextColour(kiv::toolkit::Section, int, bool) override;
    juce::Colour getSectionItemBackgroundColour(kiv::toolkit::Section, int row, bool selected) override;
    int getRowHeight() override { return 24; }
    void deleteKeyPressed(kiv::toolkit::Section, int row) override;
    void returnKeyPressed(kiv::toolkit::Section, int row) override;
    juce::String getSectionDragSourceDescription(kiv::toolkit::Section, const juce::SparseSet<int>& rows) override;

    // The snapshot rows (0 without a snapshot object); the "New..." row follows them.
    int snapshotCount();
    bool isNewRow(int row) { return row >= snapshotCount(); }
    // The popup menu's item texts for the row, in menu order.
    std::vector<juce::String> popupItems(int row);
    // Runs the popup choice (0 to 6) for the row.
    void popupChosen(int row, int choice);

    SnapshotListBox* list = nullptr;
    object* view = nullptr;
    const SnapshotIcons& icons() const { return icons_; }

private:
    void showPopup(int row, const juce::MouseEvent& e);
    t_snapshotlistview* box_;
    SnapshotIcons icons_;
    juce::Component::SafePointer<SnapshotLabel> label_;
    int rowToCommit_ = -1;
};

class SnapshotListBox : public kiv::toolkit::HierarchicalListBox {
public:
    SnapshotListBox(SnapshotListBoxModel* model);
    // "New..." never stays selected: the selection moves to the last snapshot or is cleared.
    void fixSelection();
    void selectNext() override;
    void selectedRowsChanged(int lastRowSelected) override;
    bool keyPressed(const juce::KeyPress& key) override;
    // The selected snapshot, -1 for none.
    int selectedSnapshot();
    void selectSnapshot(int index);
    // The row in the section where a drop at that point (in the list's coordinates) goes.
    int dropRowAt(juce::Point<int> p);

private:
    SnapshotListBoxModel* model_;
};

class SnapshotListViewComponent : public juce::Component {
public:
    SnapshotListViewComponent(t_snapshotlistview* box, object* view);
    ~SnapshotListViewComponent() override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;
    // Reloads rows from the snapshot object, fixes the selection and repaints.
    void refreshContent();

    t_snapshotlistview* box;
    object* view;
    std::unique_ptr<SnapshotListBoxModel> model;
    std::unique_ptr<SnapshotListBox> list;
};

}  // namespace kiv::controls::snapshotlist
