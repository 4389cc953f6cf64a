// The editing gestures every patcher view's editor starts with. Each group of operations is
// built by its own files under gestures/ (connect_*, move_*, size_*, snap_*, extract_*,
// groups_*); this class holds their state.
#pragma once

#include "component/mouse_gestures.h"
#include "gestures/connect_state.h"
#include "kiv/jtypes.h"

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
    void beginMoveSelectedBoxes(PatcherComponent& pc) override;
    // Starts moving the boxes; a move already running is ended instead. interactive is false
    // for keyboard nudges.
    void beginMoveBoxes(PatcherComponent& pc, const std::vector<object*>& boxes, const char* actionName,
                        bool interactive);
    void moveBoxes(PatcherComponent& pc, double dx, double dy) override;
    void endMoveBoxes(PatcherComponent& pc, bool cancel) override;
    void beginSizeSelectedBoxes(PatcherComponent& pc, long sizingMode) override;
    void beginSizeBoxes(PatcherComponent& pc, const std::vector<object*>& boxes, bool interactive, long sizingMode);
    void sizeBoxes(PatcherComponent& pc, double dx, double dy) override;
    void endSizeBoxes(PatcherComponent& pc) override;
    // Records each moved or sized box for undo, ends (or cancels) the gesture's transaction and
    // brings the boxes into view.
    void finishMoveOrSizeObjects(PatcherComponent& pc, bool cancel);
    // The boxes of the running move or sizing, in the order they were added.
    std::vector<object*> getMovingBoxes() const;

    // The scaling frame (scale_*.cpp).
    void showScaleMenu(PatcherComponent& pc) override;

    // Duplication, extraction and box groups.
    void duplicateSelection(PatcherComponent& pc) override;
    bool canExtractBox(PatcherComponent& pc, object* box) override;
    void extractBox(PatcherComponent& pc, object* box) override;
    bool boxIsGrouped(PatcherComponent& pc, object* box) override;
    bool handleBoxGroup(PatcherComponent& pc, SelectableComponent* box,
                        std::vector<SelectableComponent*>* selection) override;

private:
    // Connecting and re-connecting cords.
    object* makePendingLine(PatcherComponent&, object* box, long index, bool fromOutlet);
    void updateHighlightedInletOrOutlet(PatcherComponent&, double x, double y);
    void dragSegment(PatcherComponent&, const juce::MouseEvent&);
    void dragConnection(PatcherComponent&, const juce::MouseEvent&);
    ConnectState connect;

    // Moving and sizing boxes.
    struct MovingBox {
        juce::Component::SafePointer<juce::Component> component;
        object* box;
        t_rect otherStart;  // the rectangle of the other mode, moved along by an Option drag
    };
    void recordMovingBoxes(PatcherComponent& pc, const std::vector<object*>& boxes);
    void moveLinesBetweenMovingBoxes(PatcherComponent& pc, double dx, double dy);
    void sizeOneBox(PatcherComponent& pc, const MovingBox& m, double left, double top, double right, double bottom,
                    bool keepAspect);
    void updateDragoverFeedback(PatcherComponent& pc, bool ending);
    std::vector<MovingBox> movingBoxes;
    bool moveFirstStep = false;
    std::vector<object*> dragoverBadged;  // boxes marked by the last dragover update

    // Duplication, extraction and box groups.
};

}  // namespace kiv::patcherview
