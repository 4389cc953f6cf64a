/*
 * Presents a model made of sections as one flat list box. The box is its own list model: the
 * toolkit calls it with flat row numbers, which place_of turns into a section, a row within it and
 * a header flag before the call goes on to the section model. Opening a section or showing more of
 * it changes the number of rows, so those paths end in refresh. The section model is not owned
 * here.
 */
#include "kiv/sectioned_list_box.h"

#include "sectioned/section_rows.h"

namespace kiv::toolkit {

HierarchicalListBox::HierarchicalListBox(const juce::String& name, HierarchicalListBoxModel* model)
    : juce::ListBox(name, nullptr), model_(model)
{
    // The base is built without a model and gets this object only now, when it is fully set up.
    // Attaching makes the list box ask for its row count, which reads model_.
    setModel(this);
    if (model_ != nullptr)
        setRowHeight(model_->getRowHeight());
}

HierarchicalListBox::~HierarchicalListBox()
{
    // Keeps the base destructor from calling back into an object that is already partly gone.
    setModel(nullptr);
}

void HierarchicalListBox::rowToSectionAndRow(int row, Section& section, int& rowInSection, bool& isHeader)
{
    const auto at = sectioned::place_of(model_, row);
    section = at.section;
    isHeader = at.header;
    // When no section holds the row, rowInSection keeps the caller's value, so section has to be
    // checked first.
    if (at.section != nullptr)
        rowInSection = at.row;
}

void HierarchicalListBox::sectionAndRowToRow(Section section, int rowInSection, int& row)
{
    row = sectioned::list_row_of(model_, section, rowInSection, false);
}

void HierarchicalListBox::refresh()
{
    updateContent();
    repaint();
}

// The model takes the new state before it is told of the change, and the rows are counted again
// last. A model must be set.
void HierarchicalListBox::setHeaderOpen(Section section, bool open)
{
    model_->sectionSetOpen(section, open);
    model_->sectionOpenStateChanged(section);
    refresh();
}

void HierarchicalListBox::toggleOpen(Section section)
{
    setHeaderOpen(section, !model_->isSectionOpen(section));
}

void HierarchicalListBox::scrollToSectionHeader(Section section)
{
    const int n = getNumRows();
    const int v = getNumRowsOnScreen();
    auto* viewport = getViewport();
    // Everything fits, so the view goes to the top. This also keeps the divisor n - v below above
    // zero.
    if (v >= n) {
        viewport->setViewPosition(viewport->getViewPositionX(), 0);
        return;
    }
    int p = 0;
    // Row 0 is the section's first item, so its header is reached with a negative row.
    sectionAndRowToRow(section, -sectioned::header_rows(*model_, section), p);
    // The proportion is of the scrollable rows, not of all rows. With 100 rows, 20 on screen and
    // the header at row 20 it is 20 / 80 = 0.25, which puts row 20 at the top.
    viewport->setViewPositionProportionately(0.0, static_cast<double>(p) / static_cast<double>(n - v));
}

juce::SparseSet<int>& HierarchicalListBox::transformRows(const juce::SparseSet<int>& rows, Section& section)
{
    section = model_ != nullptr ? sectioned::transform_rows(*model_, rows) : nullptr;
    return sectioned::drag_rows();
}

int HierarchicalListBox::getNumRows()
{
    return model_ != nullptr ? sectioned::num_rows(*model_) : 0;
}

juce::Component* HierarchicalListBox::refreshComponentForRow(int row, bool selected, juce::Component* existing)
{
    const auto at = sectioned::place_of(model_, row);
    // The list box hands over the old component and expects it to be reused or deleted. Rows that
    // are not items have none, so it is deleted here or it would leak.
    if (!at.item()) {
        delete existing;
        return nullptr;
    }
    return model_->refreshComponentForSectionRow(at.section, at.row, selected, existing);
}

void HierarchicalListBox::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    const auto at = sectioned::place_of(model_, row);
    Section s = at.section;
    if (s == nullptr)
        return;
    if (!at.header) {
        model_->sectionItemClicked(s, at.row, e);
        return;
    }
    // The model sees a header click first and can consume it by returning true. Otherwise x up to
    // 17 opens or closes the section, and from 18 on the click switches between more and fewer
    // rows where the section offers that.
    if (model_->sectionHeaderClicked(s, e))
        return;
    if (e.x <= 17) {
        toggleOpen(s);
    } else if (model_->sectionShowsMoreOrLess(s)) {
        model_->sectionSetShowsAll(s, !model_->sectionShowsAll(s));
        model_->sectionShowsAllChanged(s);
        refresh();
    }
}

void HierarchicalListBox::listBoxItemDoubleClicked(int row, const juce::MouseEvent& e)
{
    const auto at = sectioned::place_of(model_, row);
    if (at.header)
        toggleOpen(at.section);
    else if (at.item())
        model_->sectionItemDoubleClicked(at.section, at.row, e);
}

void HierarchicalListBox::selectedRowsChanged(int lastRowSelected)
{
    const auto at = sectioned::place_of(model_, lastRowSelected);
    // A header or an empty selection is not reported to the model.
    if (at.item())
        model_->selectedRowsChangedInSection(at.section, at.row);
}

void HierarchicalListBox::deleteKeyPressed(int lastRowSelected)
{
    const auto at = sectioned::place_of(model_, lastRowSelected);
    // There is no item test here, nor in returnKeyPressed, so the model must cope with a header
    // row or a null section.
    if (model_ != nullptr)
        model_->deleteKeyPressed(at.section, at.row);
}

void HierarchicalListBox::returnKeyPressed(int lastRowSelected)
{
    const auto at = sectioned::place_of(model_, lastRowSelected);
    if (model_ != nullptr)
        model_->returnKeyPressed(at.section, at.row);
}

juce::var HierarchicalListBox::getDragSourceDescription(const juce::SparseSet<int>& rows)
{
    if (model_ == nullptr)
        return {};
    Section section = nullptr;
    auto& inSection = transformRows(rows, section);
    return model_->getSectionDragSourceDescription(section, inSection);
}

bool HierarchicalListBox::keyPressed(const juce::KeyPress& key)
{
    const int row = getLastRowSelected();
    // Up and Down walk the sections (skipping headers that cannot be selected) before the
    // toolkit's own handling would step onto any row.
    if (key.isKeyCode(juce::KeyPress::upKey) || key.isKeyCode(juce::KeyPress::downKey))
        return otherKeyPressed(key, row);
    // Keys the toolkit does not use go on to the model.
    if (juce::ListBox::keyPressed(key))
        return true;
    return otherKeyPressed(key, row);
}

bool HierarchicalListBox::otherKeyPressed(const juce::KeyPress& key, int row)
{
    if (key.isKeyCode(juce::KeyPress::upKey)) {
        selectPrevious();
        // Up and Down count as handled even when the selection cannot move.
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::downKey)) {
        selectNext();
        return true;
    }
    return model_ != nullptr && model_->otherKeyPressed(key, row);
}

void HierarchicalListBox::selectNext()
{
    // The last argument is the direction: true moves forward, false back.
    if (model_ != nullptr)
        sectioned::move_selection(*model_, *this, model_->getSelectionIsCircular(), model_->getTopIsSelectable(), true);
}

void HierarchicalListBox::selectPrevious()
{
    if (model_ != nullptr)
        sectioned::move_selection(*model_, *this, model_->getSelectionIsCircular(), model_->getTopIsSelectable(),
                                  false);
}

}  // namespace kiv::toolkit
