// What a model answers for the operations it does not give.
#include "kiv/irregular_listbox.h"

namespace juce {

// Gives the neutral answers a model falls back on: rows of one line, no custom components, no
// dragging, no tooltip, and events that are ignored.
int IrregularListBoxModel::getLinesForRow(int)
{
    return 1;
}

// The row has already given up the component it passes in; returning null leaves the row without
// one, drawn by the model's painting alone.
Component* IrregularListBoxModel::refreshComponentForRow(int, bool, Component*)
{
    return nullptr;
}

void IrregularListBoxModel::listBoxItemClicked(int, const MouseEvent&) {}
void IrregularListBoxModel::listBoxItemDoubleClicked(int, const MouseEvent&) {}
void IrregularListBoxModel::listBoxItemMouseMoved(int, const MouseEvent&) {}
void IrregularListBoxModel::backgroundClicked(const MouseEvent&) {}
void IrregularListBoxModel::selectedRowsChanged(int) {}
void IrregularListBoxModel::deleteKeyPressed(int) {}
void IrregularListBoxModel::returnKeyPressed(int) {}
void IrregularListBoxModel::listWasScrolled() {}

// A void description keeps a row's drag from starting.
var IrregularListBoxModel::getDragSourceDescription(const SparseSet<int>&)
{
    return {};
}

String IrregularListBoxModel::getTooltipForRow(int)
{
    return {};
}

MouseCursor IrregularListBoxModel::getMouseCursorForRow(int)
{
    return MouseCursor::NormalCursor;
}

void IrregularListBoxModel::paintBackground(Graphics&, int, int, int, int) {}

}  // namespace juce
