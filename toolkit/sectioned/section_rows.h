#pragma once
// Row layout of sectioned lists, shared by the list box and the table: sections follow one
// another in index order, each as its header row (when visible) and its shown item rows.
#include <algorithm>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/sectioned_list_box.h"

namespace kiv::toolkit::sectioned {

template <class Model>
int header_rows(Model& m, Section s)
{
    return m.isSectionHeaderVisible(s) ? 1 : 0;
}

// Item rows an open section shows: all, or no more than its default count until it shows all.
template <class Model>
int item_rows(Model& m, Section s)
{
    if (!m.isSectionOpen(s))
        return 0;
    const int n = m.getNumRowsForSection(s);
    const int shown = m.getSectionDefaultShowingItemCount(s);
    return shown != 0 && !m.sectionShowsAll(s) ? std::min(shown, n) : n;
}

template <class Model>
int num_rows(Model& m)
{
    int rows = 0;
    for (int i = 0, n = m.getNumSections(); i < n; ++i) {
        Section s = m.getSectionAtIndex(i);
        rows += header_rows(m, s) + item_rows(m, s);
    }
    return rows;
}

// The section holding the list row; false (nothing written) for a row outside every section.
template <class Model>
bool row_to_section(Model& m, int row, Section& section, int& rowInSection, bool& isHeader)
{
    int first = 0;
    for (int i = 0, n = m.getNumSections(); i < n; ++i) {
        Section s = m.getSectionAtIndex(i);
        const int h = header_rows(m, s);
        const int span = h + item_rows(m, s);
        if (row >= first && row < first + span) {
            section = s;
            isHeader = row == first && h == 1;
            rowInSection = row - first - h;
            return true;
        }
        first += span;
    }
    return false;
}

// Where a list row lies: its section (null outside every section), its row in the section
// (-1 for the header) and whether it is the header.
struct RowPlace {
    Section section = nullptr;
    int row = 0;
    bool header = false;

    bool item() const { return section != nullptr && !header; }
};

template <class Model>
RowPlace place_of(Model* m, int row)
{
    RowPlace place;
    if (m != nullptr)
        row_to_section(*m, row, place.section, place.row, place.header);
    return place;
}

// The first list row of the section (its header when visible); false when it is not found.
template <class Model>
bool first_row_of(Model& m, Section section, int& first)
{
    int row = 0;
    for (int i = 0, n = m.getNumSections(); i < n; ++i) {
        Section s = m.getSectionAtIndex(i);
        if (s == section) {
            first = row;
            return true;
        }
        row += header_rows(m, s) + item_rows(m, s);
    }
    return false;
}

// The list row of a row in a section (-1 is its header): 0 when the section is not found and,
// when asked, -1 for a closed section.
template <class Model>
int list_row_of(Model* m, Section section, int rowInSection, bool closedIsNone)
{
    int first = 0;
    if (m == nullptr || !first_row_of(*m, section, first))
        return 0;
    if (closedIsNone && !m->isSectionOpen(section))
        return -1;
    return first + header_rows(*m, section) + rowInSection;
}

// An item row, or a header row whose section's header can be selected.
template <class Model>
bool row_is_selectable(Model& m, int row)
{
    Section s = nullptr;
    int k = 0;
    bool header = false;
    if (!row_to_section(m, row, s, k, header))
        return false;
    return !header || m.isSectionHeaderSelectable(s);
}

// The one row set that the drag descriptions of every sectioned list use.
juce::SparseSet<int>& drag_rows();

// Each range of the toolkit's selection as rows in its section, into drag_rows(); the section
// of the last range.
template <class Model>
Section transform_rows(Model& m, const juce::SparseSet<int>& rows)
{
    auto& out = drag_rows();
    out.clear();
    Section section = nullptr;
    for (int i = 0; i < rows.getNumRanges(); ++i) {
        const auto range = rows.getRange(i);
        Section s = nullptr;
        int k = 0;
        bool header = false;
        row_to_section(m, range.getStart(), s, k, header);
        out.addRange({k, k + range.getLength()});
        section = s;
    }
    return section;
}

// What a key press that moves the selection asks of a list.
struct SelectionWalk {
    int rows = 0;
    int selected = -1;
    bool circular = false;
    bool topSelectable = false;
    bool firstHeaderVisible = false;
    bool firstHeaderSelectable = false;
    std::function<bool(int)> selectable;
};

struct SelectionStep {
    enum Kind { none, select, top } kind = none;
    int row = -1;
};

// Wraps past an end at most once, so a list with no selectable row ends the search.
SelectionStep next_selection(const SelectionWalk& walk);
SelectionStep previous_selection(const SelectionWalk& walk);

template <class Model>
SelectionWalk selection_walk(Model& m, int rows, int selected, bool circular, bool topSelectable)
{
    SelectionWalk walk;
    walk.rows = rows;
    walk.selected = selected;
    walk.circular = circular;
    walk.topSelectable = topSelectable;
    if (m.getNumSections() > 0) {
        Section first = m.getSectionAtIndex(0);
        walk.firstHeaderVisible = m.isSectionHeaderVisible(first);
        walk.firstHeaderSelectable = m.isSectionHeaderSelectable(first);
    }
    walk.selectable = [&m](int row) { return row_is_selectable(m, row); };
    return walk;
}

// Moves the list's selection to the next or previous row that can be taken: selects it
// (scrolled into view, others deselected), or deselects all and tells the model the top was
// selected.
template <class Model>
void move_selection(Model& m, juce::ListBox& list, bool circular, bool topSelectable, bool forwards)
{
    const auto walk = selection_walk(m, num_rows(m), list.getSelectedRow(), circular, topSelectable);
    const auto step = forwards ? next_selection(walk) : previous_selection(walk);
    if (step.kind == SelectionStep::select) {
        list.selectRow(step.row);
    } else if (step.kind == SelectionStep::top) {
        list.deselectAllRows();
        m.topWasSelected();
    }
}

}  // namespace kiv::toolkit::sectioned
