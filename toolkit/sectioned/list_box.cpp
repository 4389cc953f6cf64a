#include "kiv/sectioned_list_box.h"

#include "sectioned/section_rows.h"

namespace kiv::toolkit {

HierarchicalListBox::HierarchicalListBox(const juce::String& name, HierarchicalListBoxModel* model)
    : juce::ListBox(name, nullptr), model_(model)
{
    setModel(this);
    if (model_ != nullptr)
        setRowHeight(model_->getRowHeight());
}

HierarchicalListBox::~HierarchicalListBox()
{
    setModel(nullptr);
}

void HierarchicalListBox::rowToSectionAndRow(int row, Section& section, int& rowInSection, bool& isHeader)
{
    section = nullptr;
    isHeader = false;
    if (model_ != nullptr)
        sectioned::row_to_section(*model_, row, section, rowInSection, isHeader);
}

void HierarchicalListBox::sectionAndRowToRow(Section section, int rowInSection, int& row)
{
    int first = 0;
    if (model_ == nullptr || !sectioned::first_row_of(*model_, section, first)) {
        row = 0;
        return;
    }
    row = first + sectioned::header_rows(*model_, section) + rowInSection;
}

void HierarchicalListBox::refresh()
{
    updateContent();
    repaint();
}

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
    if (v >= n) {
        viewport->setViewPosition(viewport->getViewPositionX(), 0);
        return;
    }
    int p = 0;
    sectionAndRowToRow(section, -sectioned::header_rows(*model_, section), p);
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
    Section s = nullptr;
    int k = 0;
    bool header = false;
    rowToSectionAndRow(row, s, k, header);
    if (s == nullptr || header) {
        delete existing;
        return nullptr;
    }
    return model_->refreshComponentForSectionRow(s, k, selected, existing);
}

void HierarchicalListBox::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    Section s = nullptr;
    int k = 0;
    bool header = false;
    rowToSectionAndRow(row, s, k, header);
    if (s == nullptr)
        return;
    if (!header) {
        model_->sectionItemClicked(s, k, e);
        return;
    }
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
    Section s = nullptr;
    int k = 0;
    bool header = false;
    rowToSectionAndRow(row, s, k, header);
    if (s == nullptr)
        return;
    if (header)
        toggleOpen(s);
    else
        model_->sectionItemDoubleClicked(s, k, e);
}

void HierarchicalListBox::selectedRowsChanged(int lastRowSelected)
{
    Section s = nullptr;
    int k = 0;
    bool header = false;
    rowToSectionAndRow(lastRowSelected, s, k, header);
    if (s != nullptr && !header)
        model_->selectedRowsChangedInSection(s, k);
}

void HierarchicalListBox::deleteKeyPressed(int lastRowSelected)
{
    Section s = nullptr;
    int k = 0;
    bool header = false;
    rowToSectionAndRow(lastRowSelected, s, k, header);
    if (model_ != nullptr)
        model_->deleteKeyPressed(s, k);
}

void HierarchicalListBox::returnKeyPressed(int lastRowSelected)
{
    Section s = nullptr;
    int k = 0;
    bool header = false;
    rowToSectionAndRow(lastRowSelected, s, k, header);
    if (model_ != nullptr)
        model_->returnKeyPressed(s, k);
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
    if (juce::ListBox::keyPressed(key))
        return true;
    return otherKeyPressed(key, row);
}

bool HierarchicalListBox::otherKeyPressed(const juce::KeyPress& key, int row)
{
    if (key.isKeyCode(juce::KeyPress::upKey)) {
        selectPrevious();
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
    if (model_ == nullptr)
        return;
    const auto walk = sectioned::selection_walk(*model_, getNumRows(), getSelectedRow(),
                                                model_->getSelectionIsCircular(), model_->getTopIsSelectable());
    sectioned::apply_selection(*model_, *this, sectioned::next_selection(walk));
}

void HierarchicalListBox::selectPrevious()
{
    if (model_ == nullptr)
        return;
    const auto walk = sectioned::selection_walk(*model_, getNumRows(), getSelectedRow(),
                                                model_->getSelectionIsCircular(), model_->getTopIsSelectable());
    sectioned::apply_selection(*model_, *this, sectioned::previous_selection(walk));
}

}  // namespace kiv::toolkit
