/*
 * Answers the questions of a sectioned list or table from plain data that a test fills in, and
 * writes down the events they report. Each section is a spec in a shared container, and the handle
 * given to the widget is simply that spec's address, which later calls cast back. State setters
 * change the spec in place, so the next query sees the new value. Most notifications become lines
 * of text in one log, in the order they arrive, which a test can compare with what it expects.
 */
#pragma once
// Models of a few sections for the sectioned list and table, recording what the lists call.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kiv/sectioned_list_box.h"
#include "kiv/sectioned_table_list_box.h"

namespace kiv::toolkit::test {

// The defaults describe an open, empty section with a visible header. The fields can be filled by
// position in braces, so {true, false, 5} is a closed section of five rows; reordering them would
// change the meaning of such lists.
struct SectionSpec {
    bool headerVisible = true;
    bool open = true;
    int rows = 0;
    int defaultCount = 0;
    bool showsAll = false;
    bool headerSelectable = false;
    std::string name = "Name";
};

// The sections and the log of calls both models share.
struct Sections {
    // A deque keeps the addresses of its elements when more are added at either end, so handles
    // already given out stay valid. A vector could move them, and inserting or erasing in the
    // middle of the deque also invalidates them.
    std::deque<SectionSpec> specs;
    std::vector<std::string> calls;

    // Has to be spelled out, because declaring the constructor below removes the implicit default
    // one.
    Sections() = default;
    Sections(std::initializer_list<SectionSpec> s) : specs(s) {}
    // The cast is unchecked: the handle must come from at() of this same object and its section
    // must still exist.
    SectionSpec& of(Section s) { return *static_cast<SectionSpec*>(s); }
    // The index is not checked either and must lie between 0 and the number of specs less one.
    Section at(int i) { return &specs[static_cast<size_t>(i)]; }
    // Finds the position by comparing addresses without reading through the handle, so a null or
    // foreign one gives -1.
    int index(Section s)
    {
        for (size_t i = 0; i < specs.size(); ++i)
            if (&specs[i] == s)
                return static_cast<int>(i);
        return -1;
    }
    // Builds "what section row", followed by the column unless it is 0. A click on row 3 of the
    // second section reads "clicked 1 3", and with column 2 it ends in "3 2". An event without a
    // row still shows 0: "open-changed 1 0". The section number is worked out at the time of the
    // call.
    void log(const std::string& what, Section s, int row = 0, int column = 0)
    {
        calls.push_back(what + " " + std::to_string(index(s)) + " " + std::to_string(row) +
                        (column != 0 ? " " + std::to_string(column) : ""));
    }
};

class ListModel : public HierarchicalListBoxModel, public Sections {
public:
    using Sections::Sections;

    bool circular = true;
    bool topSelectable = false;
    // The list model counts selections of the top here and keeps them out of the log, whereas the
    // table model logs them as "top".
    int topSelections = 0;
    std::vector<int> otherKeys;
    juce::Image icon;
    juce::String text = "Alpha", detail;

    int getNumSections() override { return static_cast<int>(specs.size()); }
    Section getSectionAtIndex(int i) override { return at(i); }
    bool isSectionHeaderSelectable(Section s) override { return of(s).headerSelectable; }
    bool isSectionOpen(Section s) override { return of(s).open; }
    // Only stores the state. The notification is a separate call, so the log shows whether the
    // widget also announced the change.
    void sectionSetOpen(Section s, bool open) override { of(s).open = open; }
    bool sectionShowsAll(Section s) override { return of(s).showsAll; }
    void sectionSetShowsAll(Section s, bool all) override { of(s).showsAll = all; }
    bool isSectionHeaderVisible(Section s) override { return of(s).headerVisible; }
    void topWasSelected() override { ++topSelections; }
    int getNumRowsForSection(Section s) override { return of(s).rows; }
    juce::String getSectionHeaderName(Section s) override { return of(s).name; }
    int getSectionDefaultShowingItemCount(Section s) override { return of(s).defaultCount; }
    // Each row of each section gets the same icon, text and detail. The second image is left
    // untouched.
    void getSectionItem(Section, int, juce::Image& i, juce::Image*, juce::String& t, juce::String& d) override
    {
        i = icon;
        t = text;
        d = detail;
    }
    void sectionOpenStateChanged(Section s) override { log("open-changed", s); }
    void sectionShowsAllChanged(Section s) override { log("shows-all-changed", s); }
    void sectionItemClicked(Section s, int row, const juce::MouseEvent&) override { log("clicked", s, row); }
    void deleteKeyPressed(Section s, int row) override { log("delete", s, row); }
    // Returning true tells the list that the key was handled. The key codes are kept apart from
    // the log, and the row is ignored.
    bool otherKeyPressed(const juce::KeyPress& key, int) override
    {
        otherKeys.push_back(key.getKeyCode());
        return true;
    }
    bool getSelectionIsCircular() override { return circular; }
    bool getTopIsSelectable() override { return topSelectable; }
};

class TableModel : public HierarchicalTableListBoxModel, public Sections {
public:
    using Sections::Sections;

    std::vector<int> keysWhenNothingSelected;
    std::vector<int> otherKeys;
    // Either empty, which gives width 0 throughout, or at least as long as the number of sections,
    // because it is indexed by section without a check.
    std::vector<int> autoSizeWidths;  // per section, for every column
    // Lets a test act from inside the notification, for instance to change the sections while the
    // table is still in its own call.
    std::function<void()> onOpenChanged;

    int getNumSections() override { return static_cast<int>(specs.size()); }
    Section getSectionAtIndex(int i) override { return at(i); }
    bool isSectionHeaderSelectable(Section s) override { return of(s).headerSelectable; }
    bool isSectionOpen(Section s) override { return of(s).open; }
    void sectionSetOpen(Section s, bool open) override { of(s).open = open; }
    bool sectionShowsAll(Section s) override { return of(s).showsAll; }
    void sectionSetShowsAll(Section s, bool all) override { of(s).showsAll = all; }
    bool isSectionHeaderVisible(Section s) override { return of(s).headerVisible; }
    void topWasSelected() override { calls.push_back("top"); }
    bool sectionHeaderDrawsGradient(Section) override { return false; }
    int getNumRowsForSection(Section s) override { return of(s).rows; }
    juce::String getSectionHeaderName(Section s) override { return of(s).name; }
    int getSectionDefaultShowingItemCount(Section s) override { return of(s).defaultCount; }
    juce::Image getSectionHeaderIcon(Section) override { return {}; }
    juce::Font getSectionHeaderFont(Section) override { return juce::Font(15.0f, juce::Font::bold); }
    void paintSectionCell(juce::Graphics&, Section, int, int, int, int, bool) override {}
    void paintSectionRowBackground(juce::Graphics&, Section, int, int, int, bool) override {}
    // The table hands over the old component, so it is deleted here because it is not returned;
    // deleting null does nothing. Returning null leaves the cell without a component.
    juce::Component* refreshComponentForSectionCell(Section, int, int, bool, juce::Component* existing) override
    {
        delete existing;
        return nullptr;
    }
    void sectionOpenStateChanged(Section s) override
    {
        // Logged before the hook runs, so anything the hook sets off comes later in the log, and
        // the section is numbered before the hook can alter the specs.
        log("open-changed", s);
        // Calling an empty std::function would throw, and tests need not set one.
        if (onOpenChanged)
            onOpenChanged();
    }
    void sectionShowsAllChanged(Section s) override { log("shows-all-changed", s); }
    void sectionCellClicked(Section s, int row, int column, const juce::MouseEvent&) override
    {
        // The column ends the line, as in "cell-clicked 0 2 1" for column 1 of row 2 in the first
        // section.
        log("cell-clicked", s, row, column);
    }
    void sectionCellDoubleClicked(Section s, int row, int column, const juce::MouseEvent&) override
    {
        log("cell-double-clicked", s, row, column);
    }
    void backgroundClicked(const juce::MouseEvent&) override {}
    void sortOrderChanged(int, bool) override {}
    juce::String getSectionCellTooltip(Section, int, int) override { return {}; }
    juce::String getSectionDragSourceDescription(Section, const juce::SparseSet<int>&) override { return {}; }
    void mouseEnteredSectionCell(Section s, int row, int column, const juce::MouseEvent&) override
    {
        log("entered", s, row, column);
    }
    void mouseExitedSectionCell(Section s, int row, int column, const juce::MouseEvent&) override
    {
        log("exited", s, row, column);
    }
    void mouseMovedInSectionCell(Section, int, int, const juce::MouseEvent&) override {}
    void paintBackground(juce::Graphics&, int, int, int, int) override {}
    void returnKeyPressedInSection(Section s, int row) override { log("return", s, row); }
    void deleteKeyPressedInSection(Section s, int row) override { log("delete", s, row); }
    // Records the key code alone; the section and row are not kept. True marks the key as handled.
    bool otherKeyPressedInSection(const juce::KeyPress& key, Section, int) override
    {
        otherKeys.push_back(key.getKeyCode());
        return true;
    }
    // Kept in a list of its own, so a test can tell these keys from those pressed with a row
    // selected.
    bool keyPressedWhenNothingSelected(const juce::KeyPress& key) override
    {
        keysWhenNothingSelected.push_back(key.getKeyCode());
        return true;
    }
    bool ignoreAllKeyPresses() override { return false; }
    juce::Colour getSectionHeaderBackgroundColour(Section, bool) override { return juce::Colours::lightgrey; }
    juce::Colour getSectionHeaderTextColour(Section, bool) override { return juce::Colours::black; }
    juce::Colour getSectionItemBackgroundColour(Section, int, bool) override { return juce::Colours::white; }
    // Both results are written, since the caller's variables may hold anything before the call.
    void getSectionHeaderOutline(bool& top, bool& bottom) override { top = bottom = false; }
    juce::Colour getSectionHeaderOutlineColour(Section, bool) override { return juce::Colours::grey; }
    void selectedRowsChangedInSection(Section s, int row) override { log("selected", s, row); }
    void allRowsUnselected() override { calls.push_back("unselected"); }
    // The column plays no part: with widths {80, 120} each column gets 80 from the first section
    // and 120 from the second. The handle must belong to this model, as the -1 for an unknown one
    // would become a huge index.
    int getColumnAutoSizeWidthForSection(Section s, int) override
    {
        return autoSizeWidths.empty() ? 0 : autoSizeWidths[static_cast<size_t>(index(s))];
    }
};

}  // namespace kiv::toolkit::test
