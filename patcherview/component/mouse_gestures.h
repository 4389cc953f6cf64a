// The editing gestures the mouse dispatch of a view's editor hands work to: connecting cords,
// clicking cords, moving and sizing boxes, box groups, duplication and extraction. The editor
// holds one; each operation of this base does nothing (no cord is ever found, no gesture
// runs). Views start with make_editing_gestures(); tests may install another with setGestures.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;
class PatchlineComponent;
class SelectableComponent;

class MouseGestures {
public:
    virtual ~MouseGestures() = default;

    // The cord view under the event (relative to any component), its segment through segment.
    virtual PatchlineComponent* lineUnderEvent(PatcherComponent&, const juce::MouseEvent&, int* segment)
    {
        (void)segment;
        return nullptr;
    }
    virtual void clickOnLine(PatcherComponent&, const juce::MouseEvent&, PatchlineComponent*, int segment)
    {
        (void)segment;
    }

    // Cords being drawn from a box; startConnecting reads the editor's segmentedConnecting.
    virtual bool hasPendingLines(PatcherComponent&) { return false; }
    virtual void startConnecting(PatcherComponent&, object* box, long index, bool fromOutlet)
    {
        (void)box, (void)index, (void)fromOutlet;
    }
    virtual void updatePendingLinesEndpoint(PatcherComponent&, juce::Point<int> canvasPixel) { (void)canvasPixel; }
    virtual void finishPendingLine(PatcherComponent&, const juce::MouseEvent&) {}
    virtual void abandonPendingLine(PatcherComponent&, bool andDeselect) { (void)andDeselect; }
    virtual void insertPendingLineEndpoint(PatcherComponent&, juce::Point<double> canvasPoint) { (void)canvasPoint; }
    // A drag after a press on a cord: moves its segment or re-connects it from its end handle;
    // false when the press started neither.
    virtual bool dragOnLine(PatcherComponent&, const juce::MouseEvent&) { return false; }
    // Whether a release without Command keeps the pending cords (laid out by segments, or
    // restarted by a Shift-completion).
    virtual bool keepsPendingLinesOnRelease(PatcherComponent&) { return false; }
    // Takes back the last corner of the pending cords laid out by segments.
    virtual void removePendingLineCorner(PatcherComponent&) {}
    // The model freed a cord; the gestures drop what they held of it.
    virtual void forgetLine(PatcherComponent&, object* line) { (void)line; }

    // Moving and sizing boxes by canvas distances from the press.
    virtual void beginMoveSelectedBoxes(PatcherComponent&) {}
    virtual void moveBoxes(PatcherComponent&, double dx, double dy) { (void)dx, (void)dy; }
    virtual void endMoveBoxes(PatcherComponent&, bool noDrag) { (void)noDrag; }
    virtual void beginSizeSelectedBoxes(PatcherComponent&, long sizingMode) { (void)sizingMode; }
    virtual void sizeBoxes(PatcherComponent&, double dx, double dy) { (void)dx, (void)dy; }
    virtual void endSizeBoxes(PatcherComponent&) {}

    virtual bool boxIsGrouped(PatcherComponent&, object* box)
    {
        (void)box;
        return false;
    }
    // True when the box's group took care of selecting it (into selection when given).
    virtual bool handleBoxGroup(PatcherComponent&, SelectableComponent* box, std::vector<SelectableComponent*>* selection)
    {
        (void)box, (void)selection;
        return false;
    }
    // The Option-drag copy of the selection, selected afterwards.
    virtual void duplicateSelection(PatcherComponent&) {}
    virtual bool canExtractBox(PatcherComponent&, object* box)
    {
        (void)box;
        return false;
    }
    virtual void extractBox(PatcherComponent&, object* box) { (void)box; }
    // The scale menu opened by a Command rubber band.
    virtual void showScaleMenu(PatcherComponent&) {}
};

// The gestures a new view's editor gets.
std::unique_ptr<MouseGestures> make_editing_gestures();

}  // namespace kiv::patcherview
