#include "component/patcher_component.h"
#include "probes/probe_preferences.h"

#include <algorithm>
#include <mutex>

#include "boxview/box_component.h"

#include "component/component_listeners.h"
#include "component/mark_gate.h"
#include "cords/patchline_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "textedit/textfield_component.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

void update_bounds_later(void* component, t_sysqelem*)
{
    if (component)
        static_cast<PatcherComponent*>(component)->doUpdateBounds(false);
}

// The snap margin preference.
void* boxsnapmargin_get(void*, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    if (ac && av && atom_alloc_array(1, ac, av, &allocated) == 0 && *av) {
        *ac = 1;
        atom_setlong(*av, PatcherComponent::s_boxsnapmargin);
    }
    return nullptr;
}

void* boxsnapmargin_set(void*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        PatcherComponent::s_boxsnapmargin = static_cast<int>(std::max<t_atom_long>(0, atom_getlong(av)));
    return nullptr;
}

void read_shared_colours()
{
    jcolor_getjucecolor(gensym("toolbar_background_active"), PatcherComponent::s_assistance_bgcolor);
    jcolor_getjucecolor(gensym("kivwindow_posttext"), PatcherComponent::s_assistance_textcolor);
    jcolor_getjucecolor(gensym("box_selection_background"), PatcherComponent::s_box_selectioncolor);
    PatcherComponent::s_box_activeselectioncolor = PatcherComponent::s_box_selectioncolor;
}

void first_construction()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    read_shared_colours();
    if (auto define = neighbours().define_preference)
        define("patcher_boxsnapmargin", "long", "Box Snap Margin", "Patching", reinterpret_cast<method>(&boxsnapmargin_get),
               reinterpret_cast<method>(&boxsnapmargin_set));
    define_probe_preferences();
}

// A box or cord view that may leave its layer early: nothing in it but a text field of its own
// with nothing in that, so no component hears of the change of its parents.
bool leaves_quietly(juce::Component* view)
{
    if (!dynamic_cast<BoxComponent*>(view) && !dynamic_cast<PatchlineComponent*>(view))
        return false;
    for (juce::Component* child : view->getChildren())
        if (!dynamic_cast<TextfieldComponent*>(child) || child->getNumChildComponents() != 0)
            return false;
    return true;
}

}  // namespace

const juce::Identifier PatcherComponent::PROP_SELECTED("selected");
const juce::Identifier PatcherComponent::PROP_START_X("start_x");
const juce::Identifier PatcherComponent::PROP_START_Y("start_y");
const juce::Identifier PatcherComponent::PROP_START_WIDTH("start_width");
const juce::Identifier PatcherComponent::PROP_START_HEIGHT("start_height");
const juce::Identifier PatcherComponent::PROP_START_FONTSIZE("start_fontsize");
const juce::Identifier PatcherComponent::PROP_SELECTED_AT_DRAG_START("selected_at_drag_start");

PatcherContentComponent::PatcherContentComponent(PatcherComponent& o) : owner(o)
{
    setWantsKeyboardFocus(true);
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
}

PatcherComponent::PatcherComponent(t_jpatcher* p, t_patcherview* view)
    : DragRecipient(this), patcher(p), patcherView(view)
{
    first_construction();
    updateBoundsQelem = sysqelem_new(this, &update_bounds_later, nullptr, nullptr);
    contentComponent = std::make_unique<PatcherContentComponent>(*this);

    // Made in this order; added to the canvas in the order of the z-order below.
    backgroundBoxesLayer = std::make_unique<juce::Component>();
    boxesLayer = std::make_unique<juce::Component>();
    cordsLayer = std::make_unique<juce::Component>();
    hideWhenDraggingLayer = std::make_unique<juce::Component>();
    toolsLayer = std::make_unique<juce::Component>();
    patchingToolsLayer = std::make_unique<juce::Component>();

    if (s_buffer_cords_to_image)
        cordsLayer->setBufferedToImage(true);
    for (auto* layer : {backgroundBoxesLayer.get(), boxesLayer.get(), hideWhenDraggingLayer.get(), toolsLayer.get(),
                        patchingToolsLayer.get()})
        layer->setInterceptsMouseClicks(false, true);
    cordsLayer->setInterceptsMouseClicks(false, false);

    zoomController = std::make_unique<ZoomController>(this, contentComponent.get());
    juce::Desktop::getInstance().getAnimator().addChangeListener(this);
    controller = jpatcher_get_controller(reinterpret_cast<object*>(patcher));

    symbol* classNamespace = object_attr_getsym(patcher, gensym("classnamespace"));
    listeners.push_back(std::make_unique<AssistancePatcherComponentListener>());
    listeners.push_back(std::make_unique<SizingPatcherComponentListener>(this, 950));
    listeners.push_back(std::make_unique<SignalProbePatcherComponentListener>(this));
    listeners.push_back(std::make_unique<PatchlinePatcherComponentListener>(this));
    listeners.push_back(std::make_unique<BoxIOComponentListener>());
    listeners.push_back(std::make_unique<EventProbePatcherComponentListener>(this, classNamespace));

    // Bottom to top.
    for (auto* layer : {backgroundBoxesLayer.get(), boxesLayer.get(), cordsLayer.get(), toolsLayer.get(),
                        hideWhenDraggingLayer.get(), patchingToolsLayer.get()})
        contentComponent->addAndMakeVisible(layer);

    viewport = std::make_unique<PatcherViewport>(*this);
    addAndMakeVisible(viewport.get());
    viewport->setViewedComponent(contentComponent.get(), false);
    if (auto* holder = contentComponent->getParentComponent())
        MarkGate::install(*holder);
    // Events on the empty canvas are the editor's, and so are drags on the canvas and on boxes
    // (rubber band, moves, cords): the viewport does not scroll on them.
    contentComponent->addMouseListener(this, false);
    contentComponent->setViewportIgnoreDragFlag(true);
    // Cached images are dropped; boxes rebuild theirs at the next paint.
    viewport->setBufferedToImage(false);
}

PatcherComponent::~PatcherComponent()
{
    // A drag or sizing cut short by the editor going records its boxes and closes its transaction.
    if (movingBoxesActive)
        mouseGestures->endMoveBoxes(*this, false);
    if (sizingBoxesActive) {
        notifyListeners(&PatcherComponentListener::sizeBoxEnd);
        sizingBoxesActive = false;
        sizingMode = 9;
        mouseGestures->endSizeBoxes(*this);
    }
    // Any other gesture's transaction (the open rectangle's sizing) would stay open on the
    // patcher's controller and swallow every later edit.
    if (gestureTransactionOpen) {
        if (controller)
            object_method(controller, gensym("endtransaction"));
        gestureTransactionOpen = false;
    }
    if (BoxComponent* editing = getCurrentEditBox(); editing && !patcher_is_going(editing->getObject()))
        editing->endEdit();
    selectedBoxes.forgetAll();
    selectedLines.clear();
    // The views leave their hidden layers from the last one: each leaving as it is deleted would
    // shift every view after it. A layer holding the keyboard focus lets its views go one by one,
    // and so does a view holding components that would hear of their parents' change.
    for (juce::Component* layer : {backgroundBoxesLayer.get(), boxesLayer.get(), cordsLayer.get()})
        if (layer && !layer->isShowing() && !layer->hasKeyboardFocus(true))
            for (int i = layer->getNumChildComponents(); i-- > 0;)
                if (leaves_quietly(layer->getChildComponent(i)))
                    layer->removeChildComponent(i);
    boxComponents.clear();
    lineComponents.clear();
    juce::Desktop::getInstance().getAnimator().removeChangeListener(this);
    inspectorButton.reset();
    hideWhenDraggingLayer.reset();
    toolsLayer.reset();
    patchingToolsLayer.reset();
    viewport.reset();
    {
        const std::lock_guard<std::mutex> lock(componentTablesMutex);
        boxComponentTable.clear();
        lineComponentTable.clear();
    }
    if (updateBoundsQelem)
        object_free(updateBoundsQelem);
    updateBoundsQelem = nullptr;
}

void PatcherComponent::resized()
{
    viewport->setBounds(0, 0, getWidth(), getHeight());
    if (patcherView)
        object_method(patcherView, gensym("resizenotify"));
    doUpdateBounds(true);
}

void PatcherComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (source == &animator && boundsUpdatePending && !animator.isAnimating())
        queueBoundsUpdate();
}

void PatcherComponent::queueBoundsUpdate()
{
    boxExtent.invalidate();
    if (updateBoundsQelem)
        sysqelem_set(updateBoundsQelem);
}

void PatcherComponent::queueBoundsUpdateAfterMove(object* box)
{
    boxExtent.moved(box);
    if (updateBoundsQelem)
        sysqelem_set(updateBoundsQelem);
}

void PatcherComponent::endInteraction()
{
    interactionInProgress = false;
    if (boundsUpdatePending)
        doUpdateBounds(false);
}

void PatcherComponent::setScrolling(bool horizontal, bool vertical)
{
    viewport->setScrollBarsShown(vertical, horizontal, false, false);
    viewport->setScrollOnDragMode(horizontal || vertical ? juce::Viewport::ScrollOnDragMode::all
                                                         : juce::Viewport::ScrollOnDragMode::never);
}

object* PatcherComponent::getBoxOfComponent(const juce::Component* component) const
{
    auto* boxComponent = dynamic_cast<const BoxComponent*>(component);
    return boxComponent && boxComponent->getPatcherComponent() == this ? boxComponent->getObject() : nullptr;
}

PatcherComponent* patcher_component_of(object* view)
{
    void* out = nullptr;
    if (view)
        object_method(view, gensym("patchercomponent"), &out);
    return static_cast<PatcherComponent*>(out);
}

}  // namespace kiv::patcherview
