// The snapshot list's selection rules and the component holding the list in a view.
#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "snapshotlist/snapshotlistview.h"

namespace kiv::controls::snapshotlist {

SnapshotListBox::SnapshotListBox(SnapshotListBoxModel* model)
    : kiv::toolkit::HierarchicalListBox({}, model), model_(model)
{
    model_->list = this;
}

int SnapshotListBox::selectedSnapshot()
{
    kiv::toolkit::Section section = nullptr;
    int row = -1;
    bool header = false;
    const int selected = getSelectedRow();
    if (selected < 0)
        return -1;
    rowToSectionAndRow(selected, section, row, header);
    if (!section || header || model_->isNewRow(row))
        return -1;
    return row;
}

void SnapshotListBox::fixSelection()
{
    kiv::toolkit::Section section = nullptr;
    int row = -1;
    bool header = false;
    const int selected = getSelectedRow();
    if (selected < 0)
        return;
    rowToSectionAndRow(selected, section, row, header);
    if (!section || header || !model_->isNewRow(row))
        return;
    const int count = model_->snapshotCount();
    // Either way the change reaches the model's selection-changed handling.
    if (count > 0)
        selectRow(count);  // the header is list row 0
    else
        deselectAllRows();
}

void SnapshotListBox::selectedRowsChanged(int lastRowSelected)
{
    kiv::toolkit::HierarchicalListBox::selectedRowsChanged(lastRowSelected);
    fixSelection();
}

void SnapshotListBox::selectNext()
{
    const int selected = selectedSnapshot();
    const int count = model_->snapshotCount();
    if (count > 0 && selected < count - 1)
        selectRow(selected + 2);
}

void SnapshotListBox::selectSnapshot(int index)
{
    if (index < 0)
        deselectAllRows();
    else
        selectRow(index + 1);
    fixSelection();
    repaint();
}

bool SnapshotListBox::keyPressed(const juce::KeyPress& key)
{
    // With no row selected, Return goes to "New...".
    if (key.isKeyCode(juce::KeyPress::returnKey) && getSelectedRow() < 0) {
        model_->returnKeyPressed(model_, model_->snapshotCount());
        return true;
    }
    return kiv::toolkit::HierarchicalListBox::keyPressed(key);
}

int SnapshotListBox::dropRowAt(juce::Point<int> p)
{
    const int index = getInsertionIndexForPosition(p.x, p.y);
    const int count = model_->snapshotCount();
    return juce::jlimit(0, count, index - 1);
}

SnapshotListViewComponent::SnapshotListViewComponent(t_snapshotlistview* b, object* v) : box(b), view(v)
{
    model = std::make_unique<SnapshotListBoxModel>(box);
    model->view = view;
    list = std::make_unique<SnapshotListBox>(model.get());
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(list.get());
    addMouseListener(this, true);
}

SnapshotListViewComponent::~SnapshotListViewComponent()
{
    removeMouseListener(this);
    list.reset();
    if (box && box->components)
        std::erase(*box->components, this);
}

void SnapshotListViewComponent::resized()
{
    list->setBounds(getLocalBounds());
}

void SnapshotListViewComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (box->draggedrow < 0)
        return;
    box->insertionindex = list->dropRowAt(e.getEventRelativeTo(list.get()).getPosition());
    list->repaint();
}

void SnapshotListViewComponent::mouseUp(const juce::MouseEvent& e)
{
    bool moved = false;
    const bool dragged = box->draggedrow >= 0;
    if (dragged && box->refobject) {
        // A drop just above the dragged row (where no insertion line shows) leaves it in place.
        int drop = list->dropRowAt(e.getEventRelativeTo(list.get()).getPosition());
        if (drop > box->draggedrow)
            drop -= 1;
        if (drop != box->draggedrow) {
            atom av[2];
            atom_setlong(av, box->draggedrow);
            atom_setlong(av + 1, drop);
            send_in_context(box->refobject, "movesnapshot", 2, av);
            moved = true;
        }
    }
    box->draggedrow = -1;
    box->insertionindex = -1;
    if (moved)
        refresh_views(box);
    list->fixSelection();
    list->repaint();
    // The drag's image took the keyboard focus and leaves nothing focused when it goes: the
    // list takes it back, so that keys (and the menu shortcuts) reach the window again.
    if (dragged && list->isShowing())
        list->grabKeyboardFocus();
}

void SnapshotListViewComponent::refreshContent()
{
    list->updateContent();
    list->fixSelection();
    list->repaint();
}

}  // namespace kiv::controls::snapshotlist
