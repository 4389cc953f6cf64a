// The results list's component and its row components: a preview square at the left, the
// row's paint and mouse.
#include "browser/preview_component.h"
#include "browser/results.h"
#include "kiv/juce_text.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app::browser {

// Hosts the list box with its model and gives rows a component that can hold a preview, paint
// itself and pass on the mouse. Row components leave drawing and click handling to the model,
// calling it with their current row, which setRow changes when the list reuses them. The model is
// created before the list, which keeps a plain pointer to it.
ResultsComponent::ResultsComponent(object* client, t_results* box)
{
    model_ = std::make_unique<Results>(client, box, this);
    list_ = std::make_unique<juce::ListBox>(juce::String(), model_.get());
    list_->setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000));
    list_->setMultipleSelectionEnabled(box->multiselect != 0);
    addAndMakeVisible(list_.get());
}

ResultsComponent::~ResultsComponent()
{
    // The list goes first, since it and its row components still point to the model.
    list_.reset();
    model_.reset();
}

void ResultsComponent::resized()
{
    list_->setBounds(getLocalBounds());
}

ResultsRowComponent::ResultsRowComponent(object* client, t_results* box, ResultsComponent* owner, Results* model,
                                         juce::Component* preview, bool selected)
    : client_(client), box_(box), owner_(owner), model_(model), preview_(preview), selected_(selected)
{
}

ResultsRowComponent::~ResultsRowComponent() = default;

void ResultsRowComponent::setRow(int row)
{
    row_ = row;
    char* name = nullptr;
    object_method(client_, model_->makeSelector("rowfilename"), static_cast<t_atom_long>(row), &name);
    if (preview_) {
        // The ID is assigned before initializePreview runs, so the new row's file name is already
        // in place there; a null name gives an empty ID.
        preview_->setComponentID(kiv::utf8_string(name ? name : ""));
        if (auto* p = dynamic_cast<PreviewComponent*>(preview_.get()))
            p->initializePreview();
    }
    repaint();
}

void ResultsRowComponent::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    repaint();
}

void ResultsRowComponent::mouseEnter(const juce::MouseEvent&)
{
    object_method(client_, model_->makeSelector("displayinfo"), static_cast<t_atom_long>(row_));
}

void ResultsRowComponent::mouseExit(const juce::MouseEvent&) {}

void ResultsRowComponent::mouseDown(const juce::MouseEvent& e)
{
    // This test comes before the popup test, so a second quick press counts as a double click with
    // either button.
    if (e.getNumberOfClicks() >= 2) {
        model_->listBoxItemDoubleClicked(row_, e);
        return;
    }
    if (e.mods.isPopupMenu()) {
        model_->contextualMenu(row_);
        return;
    }
    model_->listBoxItemClickedPossiblyUsingMenu(row_, e);
}

void ResultsRowComponent::mouseDrag(const juce::MouseEvent& e)
{
    // Drag events keep arriving while the mouse moves; dragStarted_ allows one drag per press,
    // until mouseUp clears it.
    if (dragStarted_ || !e.mouseWasDraggedSinceMouseDown())
        return;
    juce::ListBox& list = owner_->list();
    if (list.getNumSelectedRows() == 0)
        return;
    const juce::SparseSet<int> rows = list.getSelectedRows();
    const juce::var description = model_->getDragSourceDescription(rows);
    if (description.toString().isEmpty())
        return;
    // Set even when no drag container is found, so the client is not asked for sources again
    // during this press.
    dragStarted_ = true;
    if (juce::DragAndDropContainer::findParentDragContainerFor(&list))
        list.startDragAndDrop(e.getEventRelativeTo(&list), rows, description, true);
}

void ResultsRowComponent::mouseUp(const juce::MouseEvent&)
{
    dragStarted_ = false;
}

void ResultsRowComponent::paint(juce::Graphics& g)
{
    model_->paintListBoxItemInternal(row_, g, getWidth(), getHeight(), selected_, preview_ ? preview_->getWidth() : 0);
}

void ResultsRowComponent::resized()
{
    // The preview is a square one pixel inside the row: a height of 40 gives 38 by 38.
    if (preview_)
        preview_->setBounds(1, 1, getHeight() - 2, getHeight() - 2);
}

}  // namespace kiv::app::browser
