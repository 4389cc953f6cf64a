// The view of one box in one view: placed on the canvas with a margin of 7 units around the
// box, painting through the box's "paint" method, with a small cache of drawing layers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "component/selection.h"
#include "component/zoom_controller.h"
#include "kiv/dragrecipient.h"
#include "kiv/hashtab.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jgraphics.h"
#include "kiv/symbol.h"
#include "textedit/textfield_component.h"

struct t_patcherview;

namespace kiv::patcherview {

class PatcherComponent;

class BoxComponent : public SelectableComponent, public juce::TooltipClient, public kiv::toolkit::DragRecipient {
public:
    static const juce::Identifier PROP_BOXCOMPONENT;
    // Box views larger than this in either direction, in pixels, are not buffered to an image.
    static inline int s_maxBufferToImageSize = 4096;
    static constexpr double kMargin = 7.0;
    static constexpr double kMaxBufferedZoom = 4.0;

    BoxComponent(PatcherComponent* patcherComponent, object* box);
    ~BoxComponent() override;

    using ZoomableComponent::paint;
    using ZoomableComponent::paintOverChildren;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void paintOverChildren(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    void resized() override;
    void moved() override;
    // Places the contained component and the progress bar.
    void placeAttachments();

    object* getObject() const override { return box; }
    symbol* getType() const override;
    PatcherComponent* getPatcherComponent() const { return patcherComponent; }
    t_patcherview* getView() const;
    bool canSelect() const override;
    void selectionStatusChanged(bool selected) override;

    // The border, inlets, outlets and presentation marker, in box-relative canvas units.
    virtual void paintFrame(t_jgraphics* g, const t_jboxdrawparams& params);

    void itemDropped(const SourceDetails& details) override;
    object* getDragReceiver() override;
    void* getDragReference() override;

    virtual void notify_locked(bool locked);
    void notify_canhilite(bool locked);
    // A change of the text or of a text attribute of the box's text field.
    void notify_textfield();
    void notify_textmargins();
    void notify_editonclick();
    void notify_presentation();
    void notify_presentation_rect();
    virtual bool doesDisplayPatcherView() const { return false; }
    virtual void forgetContainedComponent() { containedComponent = nullptr; }

    // Named layers: cached images of parts of the box's drawing in this view.
    object* getLayer(symbol* name, bool create);
    t_atom_long removeLayer(symbol* name);
    t_atom_long invalidateLayer(symbol* name);
    void invalidateAllLayers();
    // Invalidates "#framelayer" and "#bglayer".
    void invalidateFrame();

    static double getMargin() { return kMargin; }
    int getMarginForScreen() const;
    // Records the wish; the image buffer is used only up to zoom 4 and below the size limit.
    void setBufferedToImage(bool on);
    bool wantsBufferedToImage() const { return wantsImageBuffer; }
    // Repaints the box inside the margin, inset further by the canvas distance.
    void repaintCanvasInset(double inset);

    // Focus and keys: the object hears "focusgained", "focuslost", "key" and "keyup".
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void handleFocusGained(FocusChangeType cause);
    void handleFocusLost(FocusChangeType cause);
    // Passes a key of the text editor through the object's "keyfilter", which may rewrite it;
    // false when the object swallowed it.
    bool keyPressedFilter(juce::KeyPress& key);
    void editorKeyPressed(const juce::KeyPress& key);

    // Text editing; each does nothing without a text field or while showing a patcher view.
    TextfieldComponent* getTextfieldComponent() const { return textfieldComponent.get(); }
    bool isEditing() const;
    bool canEdit() const;
    bool beginEdit(const juce::KeyPress* key);
    void endEdit();
    bool canCutOrCopyTextEditing() const;
    // A length of -1 runs to the end of the text.
    void setTextHighlightedRegion(long start, long length);
    void setTextCaretPosition(long position);
    t_atom_long insertText(const char* utf8);
    void showAutocompletion();
    void textfieldComponentNotifyTextChanged(const char* utf8);
    void textfieldComponentMouseDownOnCharacter(int index, int character, const juce::String& word);
    void menu_cut();
    void menu_copy();
    void menu_paste();
    void menu_clear();

    // Tooltips (overlays/box_hints.cpp): the client is this box view when the box has a hint,
    // a hint object's box view under the pointer, or none.
    juce::TooltipClient* getTooltipClientUnderMouse();
    juce::String getTooltip() override;
    int getDelayBeforeTipAppears();
    void updateTooltipBounds(const juce::String& tip, juce::Point<int> position, juce::Rectangle<int> parentArea,
                             juce::Rectangle<int>& bounds);
    // The clue-window text of the box (overlays/box_annotation.cpp).
    void showAnnotation();
    void clearAnnotation();
    // A component of the object shown inside the box; with zooms it scales with the canvas,
    // else it keeps its pixel size. The box view does not own it.
    void setContainedComponent(juce::Component* component, bool zooms);
    juce::Component* getContainedComponent() const { return containedComponent.get(); }
    // A progress bar over the box reading the double until stopped; a second start does nothing.
    void startProgress(double* progress);
    void stopProgress();
    juce::ProgressBar* getProgressBar() const { return progressBar.get(); }
    juce::WeakReference<juce::Component> containedComponent;
    bool containedComponentZooms = false;
    bool containedAllowsClicks = true;
    bool containedAllowsClicksOnChildren = true;
    std::unique_ptr<juce::ProgressBar> progressBar;

    // The keys some box object heard as "key" and not yet as "keyup".
    static std::vector<juce::KeyPress> s_current_box_keys_down;

    // The handles the box has while selected.
    std::vector<SizingHandle> sizingHandles;
    int hilitedInlet = -1;
    int hilitedOutlet = -1;
    bool frameHover = false;
    bool hasInspectorButton = false;
    bool sentFocusGained = false;
    bool annotationShown = false;
    // Set when the box itself is being freed: its open edit is dropped, not entered.
    bool boxBeingFreed = false;
    // The child that took the press of an unlocked interaction.
    juce::Component::SafePointer<juce::Component> unlockedTarget;

    // Mouse: the editor decides first; what belongs to the box goes to its object as messages
    // with a box-relative canvas point and kernel modifiers.
    bool hitTest(int x, int y) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    // The event's point in canvas coordinates relative to the box's top-left.
    juce::Point<double> boxPoint(const juce::MouseEvent& e) const;
    // In a locked view, a popup click (e relative to this box view) asks the box for its context
    // menu; true when it showed one. The box view may be gone on return.
    bool showLockedContextMenu(const juce::MouseEvent& e);
    // In an unlocked view, hands a press (e relative to this box view) to the child of the
    // contained component under it, which then takes the drag and the release; false when no
    // child is there. With focus the child is brought to the front and takes the keyboard focus.
    bool passPressToContained(const juce::MouseEvent& e, bool focus);
    t_atom_long sendMouseMessage(const juce::MouseEvent& e, symbol* selector);
    void sendMultitouchMouseMessage(const juce::MouseEvent& e, symbol* selector);
    void sendMouseWheelMessage(const juce::MouseEvent& e, double dx, double dy);
    void beginMouseDown(const juce::MouseEvent& e);
    bool help(bool show);
    // The sources pressing the box, as (type, index).
    std::vector<std::pair<int, int>> activeSources;
    juce::Point<int> lastDragPosition;
    juce::MouseCursor savedCursor;

private:
    // Sets wanting and grabbing the keyboard focus: the "canhilite" of the box in a locked
    // view, always in an unlocked one.
    void applyFocusWish();
    bool textAvailable() const { return textfieldComponent && !doesDisplayPatcherView(); }

    void applyImageBuffer();
    // The box rectangle for this view: the view's when in presentation, else the patching one.
    t_rect boxRect() const;
    // Runs the object's method of that name with the context published and the clip reduced
    // to the box.
    void callPaintMethod(juce::Graphics& g, symbol* name);
    void paintBackground(const t_jboxdrawparams& params, double w, double h);
    void paintSelection(t_jgraphics* g, double w, double h, double corner);
    void paintFrameLayer(t_jgraphics* g, const t_jboxdrawparams& params);
    void paintRings(t_jgraphics* g, double w, double h, double corner);

    PatcherComponent* patcherComponent;
    object* box;
    bool wantsImageBuffer = false;
    t_hashtab* layers = nullptr;
    t_jboxdrawparams bgLayerParams{};
    t_jboxdrawparams frameLayerParams{};
    t_jpath* selectionPath = nullptr;
    double selectionPathWidth = 0;
    double selectionPathCorner = 0;
    double selectionPathSize[2] = {0, 0};
    std::unique_ptr<TextfieldComponent> textfieldComponent;
};

// The box view, when the component is one.
BoxComponent* as_box_component(juce::Component* component);
// Adds the rectangle, rounded with both radii when the radius is above 0.
void rounded(t_jgraphics* g, double x, double y, double w, double h, double radius);
// Strokes the rectangle, rounded as above, with the width in the colour.
void stroke_rounded(t_jgraphics* g, double x, double y, double w, double h, double radius, double width,
                    const t_jrgba& colour);
// Whether the box's patcher is being freed or is freed.
bool patcher_is_going(object* box);
// Calls the box's method of that name with the view, when the box has one; whether it has.
bool call_with_view(object* box, t_patcherview* view, symbol* name);
// The view's autolock-unselected mode, for the box when one is given (boxes that ignore clicks
// or refuse it are left out).
bool auto_lock_unselected(PatcherComponent* patcherComponent, BoxComponent* boxComponent);

}  // namespace kiv::patcherview
