// The editing gestures every patcher view's editor starts with. Each group of operations is
// built by its own files under gestures/; this class only holds their state and forwards.
#pragma once

#include "component/mouse_gestures.h"
#include "gestures/connect_state.h"

namespace kiv::patcherview {

class EditingGestures : public MouseGestures {
public:
    EditingGestures();
    ~EditingGestures() override;

    // Connecting and re-connecting cords.
    PatchlineComponent* lineUnderEvent(PatcherComponent&, const juce::MouseEvent&, int* segment) override;
    void clickOnLine(PatcherComponent&, const juce::MouseEvent&, PatchlineComponent*, int segment) override;
    bool dragOnLine(PatcherComponent&, const juce::MouseEvent&) override;
    bool hasPendingLines(PatcherComponent&) override { return !connect.pendingLines.empty(); }
    void startConnecting(PatcherComponent&, object* box, long index, bool fromOutlet) override;
    void updatePendingLinesEndpoint(PatcherComponent&, juce::Point<int> canvasPixel) override;
    void finishPendingLine(PatcherComponent&, const juce::MouseEvent&) override;
    void abandonPendingLine(PatcherComponent&, bool andDeselect) override;
    void insertPendingLineEndpoint(PatcherComponent&, juce::Point<double> canvasPoint) override;
    bool keepsPendingLinesOnRelease(PatcherComponent&) override;
    void removePendingLineCorner(PatcherComponent&) override;
    void forgetLine(PatcherComponent&, object* line) override;
    const ConnectState& connectState() const { return connect; }

    // Moving and sizing boxes.

    // Duplication, extraction and box groups.

private:
    // Connecting and re-connecting cords.
    object* makePendingLine(PatcherComponent&, object* box, long index, bool fromOutlet);
    void updateHighlightedInletOrOutlet(PatcherComponent&, double x, double y);
    void dragSegment(PatcherComponent&, const juce::MouseEvent&);
    void dragConnection(PatcherComponent&, const juce::MouseEvent&);
    ConnectState connect;

    // Moving and sizing boxes.

    // Duplication, extraction and box groups.
};

}  // namespace kiv::patcherview
