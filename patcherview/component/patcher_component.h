// The editor of one view of a patcher: the viewport, the canvas with its six layers, the zoom
// controller, the editing listeners, the deferred canvas-bounds update and one handler per
// patcher notification. Box and cord views, selection, overlays and the mouse and key
// gestures are added to it by their own features.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "component/box_extent.h"
#include "component/mouse_gestures.h"
#include "component/patcher_component_listener.h"
#include "component/patcher_viewport.h"
#include "component/selection.h"
#include "component/zoom_controller.h"
#include "kiv/dragrecipient.h"
#include "kiv/hashtab.h"
#include "kiv/jpatcher.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

struct t_patcherview;
struct t_pvselinfo;

namespace kiv::patcherview {

class BoxComponent;
class PatcherComponent;
struct OverlayState;

// The canvas the viewport shows; the six layers are its children. It paints the background,
// the device area and the grid below them, and the rubber band and the drop frame above.
class PatcherContentComponent : public juce::Component {
public:
    explicit PatcherContentComponent(PatcherComponent& owner);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // Keys go to the editor's key map.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;

    // Rebuilds the grid tile when the grid size, zoom, grid mode or colour changed.
    void makeGridBrushImageCurrent();
    void paintGridWithTiledImage(juce::Graphics& g);

    // The tile and what it was made for (cell sizes 0: no grid).
    const juce::Image& getGridImage() const { return gridImage; }
    double cellWidth = 0, cellHeight = 0;
    double tileErrorX = 0, tileErrorY = 0;
    int tileBuilds = 0;

private:
    PatcherComponent& owner;
    juce::Image gridImage;
    juce::Colour gridColour{juce::Colours::white};
    bool gridLines = false;
};

// Tab and Shift-Tab in a locked view follow the boxes' "nextfocus" and "prevfocus".
class PatcherKeyboardFocusTraverser : public juce::KeyboardFocusTraverser {
public:
    explicit PatcherKeyboardFocusTraverser(PatcherComponent& owner) : owner(owner) {}
    juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }
    juce::Component* getNextComponent(juce::Component* current) override;
    juce::Component* getPreviousComponent(juce::Component* current) override;

private:
    juce::Component* follow(juce::Component* current, const char* attribute, juce::Component* fallback);
    PatcherComponent& owner;
};

class PatcherComponent : public juce::Component,
                         public kiv::toolkit::DragRecipient,
                         public juce::DragAndDropContainer,
                         public juce::TooltipClient,
                         public juce::ChangeListener {
public:
    static const juce::Identifier PROP_SELECTED;
    static const juce::Identifier PROP_START_X;
    static const juce::Identifier PROP_START_Y;
    static const juce::Identifier PROP_START_WIDTH;
    static const juce::Identifier PROP_START_HEIGHT;
    static const juce::Identifier PROP_START_FONTSIZE;
    static const juce::Identifier PROP_SELECTED_AT_DRAG_START;
    static constexpr int s_boxfadetime = 200;         // milliseconds
    static constexpr int s_scrollanimatetime = 200;   // milliseconds
    static inline int s_boxsnapmargin = 2;            // pixels
    static inline juce::Colour s_assistance_bgcolor;
    static inline juce::Colour s_assistance_textcolor;
    static inline juce::Colour s_box_selectioncolor;
    static inline juce::Colour s_box_activeselectioncolor;
    static inline bool s_buffer_cords_to_image = false;  // read when a component is made

    PatcherComponent(t_jpatcher* patcher, t_patcherview* view);
    ~PatcherComponent() override;

    t_jpatcher* getPatcher() const { return patcher; }
    t_patcherview* getPatcherView() const { return patcherView; }

    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Re-applies the view's lock and presentation state to the content.
    void updateVisibilityOfContent(bool animate);
    // The fade time of a visibility update: 0 when not showing; with animate the patcher's
    // "boxanimatetime", seven times that with Shift held; else s_boxfadetime.
    int fadeTime(bool animate) const;

    // Recomputes canvas size, world offset and view position; while a gesture or an animation
    // runs (and not forced) only records the debt in boundsUpdatePending.
    void doUpdateBounds(bool force);
    void queueBoundsUpdate();
    // The same after the box's rectangle changed, which alone may change the boxes' span.
    void queueBoundsUpdateAfterMove(object* box);
    // The span of the shown boxes, kept between updates.
    BoxExtent boxExtent;
    // Ends a mouse gesture: clears interactionInProgress and pays a deferred bounds update.
    void endInteraction();
    // Scrolls so that the canvas point is the top-left of the view.
    void scrollViewportTo(juce::Point<double> point, bool animate);
    // Scrolls the least amount that shows the canvas rectangle, its top-left first.
    void scrollViewportToShow(juce::Rectangle<double> rect, bool animate);
    // Shows the canvas point (-x, -y) at the top-left, even outside the content.
    void updateOffset(double x, double y);
    // Scrolls the least amount that shows the selected boxes.
    void scrollSelectedObjectsIntoView(bool animate);

    // Renders the canvas (the area in canvas pixels; the whole canvas when empty) into an
    // image without selection colours; onlySelected hides what is not selected meanwhile.
    juce::Image createPatcherSnapshot(juce::Rectangle<int> area, bool onlySelected, bool noFade);
    // The fade time of boxes, 0 while a snapshot is made without fades.
    static inline int s_currentboxfadetime = s_boxfadetime;

    // The rubber band and the drop frame drawn over the canvas.
    bool dragRectActive = false;
    juce::Rectangle<int> dragRect;
    bool dropHighlight = false;

    PatcherViewport* getViewport() { return viewport.get(); }
    juce::Component& getCanvas() { return *contentComponent; }
    juce::Component& getBackgroundBoxesLayer() { return *backgroundBoxesLayer; }
    juce::Component& getBoxesLayer() { return *boxesLayer; }
    juce::Component& getCordsLayer() { return *cordsLayer; }
    juce::Component* getHideWhenDraggingLayer() { return hideWhenDraggingLayer.get(); }
    juce::Component* getToolsLayer() { return toolsLayer.get(); }
    juce::Component* getPatchingToolsLayer() { return patchingToolsLayer.get(); }
    // Scroll bars when needed only in the enabled directions, no scrolling without a bar,
    // drag scrolling when either direction is enabled.
    void setScrolling(bool horizontal, bool vertical);

    // Zoom and coordinates.
    ZoomController* getZoomController() { return zoomController.get(); }
    double getZoomFactor() const { return zoomController->zoom; }
    // Zooms around the canvas point, or around the selection or the visible centre; a factor
    // that is not positive and finite is ignored.
    void ZoomTo(double zoom, bool aroundPoint, juce::Point<double> point);
    juce::Point<double> componentPositionToCanvas(juce::Component* component, int x, int y) const;
    juce::Point<double> worldToCanvas(int x, int y) const;
    juce::Point<double> screenToCanvas(int x, int y) const;
    juce::Point<int> canvasToScreen(double x, double y) const;

    // The editing listeners, notified from the last installed to the first.
    const std::vector<std::unique_ptr<PatcherComponentListener>>& getListeners() const { return listeners; }
    template <typename Event, typename... Args>
    void notifyListeners(Event event, Args... args)
    {
        for (size_t i = listeners.size(); i-- > 0;)
            (listeners[i].get()->*event)(this, args...);
    }
    void addListener(std::unique_ptr<PatcherComponentListener> listener) { listeners.push_back(std::move(listener)); }

    // Patcher notifications.
    void patchernotify_bglocked();

    // Box notifications.
    void boxnotify_newobject(object* box);
    // Makes the views of all the patcher's boxes, in its order (a view's first fill).
    void boxnotify_newobjects(object* patcherObject);
    void boxnotify_free(object* box);
    void boxnotify_presentation_rect(object* box);
    void boxnotify_zorder(object* box);
    void boxnotify_hidden(object* box);
    void boxnotify_canhilite(object* box);
    void boxnotify_ignoreclick(object* box);
    void boxnotify_redraw(object* box);
    void boxnotify_redrawcontents(object* box);
    void boxnotify_color(object* box);
    void boxnotify_textmargins(object* box);
    void boxnotify_grabfocus(object* box);
    void boxnotify_inletoutlet(object* box);
    void boxnotify_presentation(object* box);
    void boxnotify_opaque(object* box);
    void boxnotify_useimagebuffer(object* box);
    void boxnotify_annotation(object* box);
    void boxnotify_textchanged(object* box);
    void boxnotify_textcolor(object* box);
    void boxnotify_readonly(object* box);
    void boxnotify_wordwrap(object* box);
    void boxnotify_useellipsis(object* box);
    void boxnotify_autoscroll(object* box);
    void boxnotify_wantsreturn(object* box);
    void boxnotify_wantstab(object* box);
    void boxnotify_editonclick(object* box);
    // The box view of a box in this view, null when there is none.
    juce::Component* getBoxComponent(object* box) const;
    // The box whose view the component is, null when it is none.
    object* getBoxOfComponent(const juce::Component* component) const;
    // Forgets the box view, which is being deleted.
    void notifyBoxComponentIsAboutToDie(BoxComponent* boxComponent, object* box);
    // The selected boxes, in selection order; setting skips boxes without a view here and, in
    // presentation, boxes not presented.
    std::vector<object*> getSelectedBoxes() const;
    void setSelectedBoxes(const std::vector<object*>& boxes);
    // The selected cords; setting does nothing in presentation.
    std::vector<object*> getSelectedLines() const;
    void setSelectedLines(const std::vector<object*>& lines);
    // As atom lists (see SelectedComponentSet::getSelectedObjects); -1 and nothing while the
    // view maps parameters.
    t_atom_long getSelectedBoxes(t_atom_long* count, atom** atoms, t_atom_long before, t_atom_long after) const;
    t_atom_long getSelectedLines(t_atom_long* count, atom** atoms) const;
    void setSelectedBoxes(t_atom_long count, atom* atoms);
    void setSelectedLines(t_atom_long count, atom* atoms);
    // The boxes (cords) whose "hidden" is set, in a new array; -1 and no array when none.
    t_atom_long getHiddenBoxes(t_atom_long* count, atom** atoms) const;
    t_atom_long getHiddenLines(t_atom_long* count, atom** atoms) const;
    // Sets "hidden" on exactly the given boxes (cords) and clears it on the others.
    t_atom_long setHiddenBoxes(t_atom_long count, atom* atoms);
    t_atom_long setHiddenLines(t_atom_long count, atom* atoms);
    BoxComponent* boxComponentFromBox(object* box) const;
    bool getLocked() const;
    bool getPresentation() const;
    // Whether the view's autolock applies to the box (without one: whether it is on).
    bool getAutoLockUnselected(BoxComponent* boxComponent) const;
    // Keeps the selection valid for the view's lock and presentation state.
    void updateSelectionForView();
    // Told by the selection sets at each change: a scaling frame not being dragged goes with the
    // selection it was made for.
    void notifySelectionChanged();
    // A scaling frame of that mode shows (the selected boxes then have no sizing handles).
    bool isScaleActive() const;
    bool isScaleSpaceActive() const;
    SelectedComponentSet& getSelectedBoxSet() { return selectedBoxes; }

    // Cord notifications.
    void linenotify_linechanged(object* line);
    void linenotify_hidden(object* line);
    void linenotify_newobject(object* line);
    void linenotify_free(object* line);
    void linenotify_addwiretap(object* line);
    void linenotify_removewiretap(object* line);
    void linenotify_pulsate(object* line);
    void linenotify_watchpoint_gotmessage(object* line);
    // The cord view of a cord in this view, null when there is none.
    juce::Component* getLineComponent(object* line) const;
    // The cord end handle under the pointer, kept when its cord is deselected.
    juce::Component::SafePointer<juce::Component> handleUnderMouse;

    // Gesture state read by the bounds update and the visibility update.
    bool sizingBoxesActive = false;
    bool movingBoxesActive = false;
    int sizingMode = 9;  // 9: no sizing
    bool interactionInProgress = false;
    bool patcherAnimating = false;
    bool boundsUpdatePending = false;
    bool boundsNeedRefit = false;
    t_sysqelem* updateBoundsQelem = nullptr;

    // The press of the current gesture.
    juce::Component::SafePointer<juce::Component> mouseDownComponent;
    juce::Point<int> mouseDownPosition;
    juce::ModifierKeys mouseDownModifiers;
    int mouseSourceType = 0;  // 0: the mouse
    int mouseSourceIndex = -1;
    bool mouseIsDown = false;
    // The box in use by the current gesture.
    juce::Component::SafePointer<juce::Component> currentUseBox;

    // Text editing and box keys. The box being edited is held by the outermost editor, so a
    // patcher shown inside a box shares it.
    PatcherComponent* outermostEditor();
    BoxComponent* getCurrentEditBox();
    void setCurrentEditBox(BoxComponent* box);
    // The editor's key map; here the view's key delegate takes the keys.
    bool keyPressedFromContentComponent(const juce::KeyPress& key);
    // Whether a key or the focus a box got belongs to the box rather than to the editor.
    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress& key, BoxComponent* box);
    using juce::Component::focusGained;
    bool focusGained(FocusChangeType cause, BoxComponent* box);
    // Calls the object's method of that name with the view and the key's kernel values, inside
    // "keymessage_begin" and "keymessage_end"; whether the method answered nonzero.
    bool sendKeyMessageToObject(object* o, const juce::KeyPress& key, const char* selector);
    void freeInspectorButtonIfSafe();
    juce::Component::SafePointer<juce::Component> currentEditBox;

    // Mouse on the empty canvas; the canvas passes its own events here.
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseMagnify(const juce::MouseEvent& e, float scale) override;
    // The canvas's wheel is the viewport's; only the editor's own is passed up.
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    // Mouse on a box view: true when the box gets the event itself, false when the editor
    // used it. part and index come from the box's hit test.
    bool mouseEnter(const juce::MouseEvent& e, BoxComponent* box);
    bool mouseMove(const juce::MouseEvent& e, BoxComponent* box);
    bool mouseDown(const juce::MouseEvent& e, BoxComponent* box, long part, long index, bool editOnClickAllowed,
                   bool boxWantsClick);
    bool mouseDrag(const juce::MouseEvent& e, BoxComponent* box);
    bool mouseUp(const juce::MouseEvent& e, BoxComponent* box);
    bool mouseExit(const juce::MouseEvent& e, BoxComponent* box);
    bool mouseDoubleClick(const juce::MouseEvent& e, BoxComponent* box);
    bool mouseWheelMoveOverBox(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel, BoxComponent* box);

    void updateMouseNearParameters(long part, juce::Component* component, long index);
    void beginMouseDown(const juce::MouseEvent& e, juce::Component* component);
    void grabEditorKeyboardFocus();
    void setCurrentUseBox(BoxComponent* box);
    bool getLockedLineEdit() const;
    void repaintDragRect();
    // Rubber-band selection against a rectangle in canvas pixels (null: everything).
    void selectWithin(bool selectBoxes, bool selectLines, const juce::Rectangle<int>* rect, bool toggle);
    // Whether the canvas pixel lies on the right or bottom edge of the open rectangle.
    void canSizeOpenRect(juce::Point<int> canvasPixel, bool& right, bool& bottom, bool& deviceWidth);
    // Inserts a new object box at the canvas pixel.
    void showObjectPalette(juce::Point<int> canvasPixel);
    void handleDragScroll(const juce::MouseEvent& e);
    void handleDragAutoScroll(const juce::MouseEvent& e);
    // The scroll step of a pointer coordinate beyond a visible extent.
    static int autoScrollStep(int position, int visible);
    // The event as the canvas component sees it.
    juce::MouseEvent relativeToCanvas(const juce::MouseEvent& e);
    bool isPressingSource(const juce::MouseEvent& e) const;
    MouseGestures& gestures() { return *mouseGestures; }
    void setGestures(std::unique_ptr<MouseGestures> g) { mouseGestures = std::move(g); }

    // Mouse gesture state.
    long mouseDownPart = 0;
    long lastMouseDownPart = 0;
    long mouseDownIndex = 0;
    // Where the last press on a box ended, in canvas pixels.
    juce::Point<int> mouseUpPosition;
    juce::Point<int> lastMousePosition;
    std::vector<juce::Point<int>> mouseHistory;
    juce::Component::SafePointer<juce::Component> nearComponent;
    long nearPart = 0;
    long nearIndex = 0;
    juce::Component::SafePointer<juce::Component> boxUnderMouse;
    bool lockedAtMouseDown = false;
    bool clickHandled = false;
    bool autoScrolling = false;
    bool secondaryClickPending = false;
    bool lineClickHandled = false;
    bool dragScrolling = false;
    juce::Point<int> dragScrollOffset;
    bool openRectSizeRight = false;
    bool openRectSizeBottom = false;
    bool openRectDeviceWidth = false;
    double openRect[4] = {0, 0, 0, 0};
    bool gestureTransactionOpen = false;
    bool editOnMouseUp = false;
    bool selectedOnMouseDown = false;
    bool boxDragStarted = false;
    bool suppressSnapToggle = false;
    bool connectOnDrag = false;
    bool segmentedConnecting = false;
    juce::Component::SafePointer<juce::Component> groupIndividualSelection;

    // Moving and sizing boxes: the sizing handles of the selected boxes.
    std::vector<std::unique_ptr<juce::Component>> boxSizingComponents;
    // Keyboard, edit commands, deletion and extraction.
    // Reports released keys to the kernel and the key delegate; false.
    bool keyStateChangedFromContentComponent(bool isKeyDown);
    // The keys reported down to the kernel and not yet up, shared by every view.
    static std::vector<juce::KeyPress> s_current_keys_down;
    object* getController() const { return controller; }
    // Removes the selection; Shift with one extractable box joins its cords first.
    void deleteSelection();
    void beginEditBox(object* box, const char* text);
    // Ends the edit under way in the outermost editor; this view's box view of the edited box.
    BoxComponent* endEditBox();
    void clearSelection();
    void menu_cut();
    void menu_copy(bool compressed);
    void menu_paste(bool contextual);
    void menu_clear();
    void menu_dup();
    void menu_reference();
    void menu_selectioninfo(t_pvselinfo* info);
    // The span of the last duplicate and the copies it made (an empty span: none).
    juce::Rectangle<double> duplicateSpan;
    std::vector<object*> duplicateCopies;
    // The box that learns the next mapping in mapping mode.
    juce::Component::SafePointer<juce::Component> learningFocusBox;

    // Overlays (overlays/): the screens, tinges and palette target, the inspector button, the
    // scaling frame of the scale commands, and the guides of a drop being dragged.
    OverlayState& overlays();
    void setInspectorButton(std::unique_ptr<juce::Component> button) { inspectorButton = std::move(button); }
    juce::Component* getInspectorButton() const { return inspectorButton.get(); }
    std::unique_ptr<juce::Component> boxScalingComponent;
    std::shared_ptr<OverlayState> overlayState;
    // Drops: the position snaps to boxes or to the grid, with guides, and reaches the drag
    // layer in canvas coordinates; the drag keeps the screen point of the drop.
    object* getDragReceiver() override;
    void* getDragReference() override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    void itemSnapDragPosition(const SourceDetails& details, juce::Point<int>& point) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    // The snap rules of drops and box moves: the view's "gridsnap" and "snaptoobjects" under
    // the modifier keys held now.
    void getEffectiveSnapSettings(bool& snapToGrid, bool& snapToObjects);
    void deleteDropGuides();
    std::unique_ptr<juce::Component> horizontalGuide;
    std::unique_ptr<juce::Component> verticalGuide;
    // Hint tooltips of boxes in locked views (overlays/box_hints.cpp).
    juce::String getTooltip() override;
    int getDelayBeforeTipAppears();
    void updateTooltipBounds(const juce::String& tip, juce::Point<int> position, juce::Rectangle<int> parentArea,
                             juce::Rectangle<int>& bounds);

private:
    // The span of the boxes as they stand in this view (all boxes when none are given).
    juce::Rectangle<double> boxSpan(const std::vector<object*>* boxes) const;
    // The canvas point's pixel in the coordinates of the viewport's viewed component.
    juce::Point<int> canvasToViewed(double x, double y) const;
    juce::Point<double> viewedToCanvas(juce::Point<int> p) const;
    // Sets the world offset and the canvas size (its layers with it), marking in sight only what
    // the change shows anew.
    void refitCanvas(juce::Point<int> worldOffset, juce::Point<int> size);
    void endSizingAndMoving();

    t_jpatcher* patcher;
    t_patcherview* patcherView;
    object* controller = nullptr;
    std::unique_ptr<ZoomController> zoomController;
    std::unique_ptr<PatcherViewport> viewport;
    std::unique_ptr<PatcherContentComponent> contentComponent;
    std::unique_ptr<juce::Component> boxesLayer;
    std::unique_ptr<juce::Component> backgroundBoxesLayer;
    std::unique_ptr<juce::Component> cordsLayer;
    std::unique_ptr<juce::Component> hideWhenDraggingLayer;
    std::unique_ptr<juce::Component> toolsLayer;
    std::unique_ptr<juce::Component> patchingToolsLayer;
    // The box and cord views by their boxes and cords; looked up from any thread, as the
    // kernel's tables were.
    mutable std::mutex componentTablesMutex;
    std::unordered_map<const object*, BoxComponent*> boxComponentTable;
    std::vector<std::unique_ptr<BoxComponent>> boxComponents;
    // While boxnotify_newobjects makes the view of this box, and while no view was made, freed or
    // restacked out of that order: no box after it has a view yet.
    object* boxMadeInOrder = nullptr;
    // Puts a box view in its layer and its place: in front when made in order.
    void placeBoxView(object* box, bool madeInOrder);
    std::unordered_map<const object*, juce::Component*> lineComponentTable;
    std::vector<std::unique_ptr<juce::Component>> lineComponents;
    SelectedComponentSet selectedBoxes{*this};
    std::vector<object*> selectedLines;
    std::unique_ptr<juce::Component> inspectorButton;
    std::vector<std::unique_ptr<PatcherComponentListener>> listeners;
    std::unique_ptr<MouseGestures> mouseGestures = make_editing_gestures();
};

// Tells the cord views whose selection changed.
void update_line_selection(PatcherComponent& owner, const std::vector<object*>& before,
                           const std::vector<object*>& after);

// The component of a patcher view object ("patchercomponent"); null for null or for an object
// that has none.
PatcherComponent* patcher_component_of(object* view);

}  // namespace kiv::patcherview
