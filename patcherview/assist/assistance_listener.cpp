// Inlet and outlet assistance and highlighting.
#include "assist/assistance_listener.h"

#include "assist/clue_text.h"
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "cords/cord_badges.h"
#include "gestures/editing_gestures.h"
#include "kiv/jaccess.h"
#include "kiv/jassist.h"
#include "kiv/jbox.h"
#include "kiv/jcolor.h"
#include "kiv/jhittest.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"
#include "kiv/translate.h"
#include "view/patcherview_internal.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

// Gives null when there is no owner, nothing is near, or the near component is something other
// than a box; callers rely on this one test.
BoxComponent* near_box(PatcherComponent* owner)
{
    return owner ? dynamic_cast<BoxComponent*>(owner->nearComponent.getComponent()) : nullptr;
}

// The colour starts out transparent, so a lookup that sets nothing yields an invisible colour
// instead of an undefined one.
juce::Colour theme_colour(const char* name)
{
    juce::Colour c = juce::Colours::transparentBlack;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

// Where the bubble goes while cords are connected: 1 keeps it off the left for a cord coming
// from well left of the box, -1 puts it on the left when the cord reaches past the box's left
// edge, 0 leaves it free.
int bubble_side(PatcherComponent* owner, double boxLeft)
{
    // The first cord being connected answers for all.
    auto* editing = dynamic_cast<EditingGestures*>(&owner->gestures());
    if (!editing || editing->connectState().pendingLines.empty())
        return 0;
    object* line = editing->connectState().pendingLines.front();
    const juce::Rectangle<float> bounds = cord_juce_path(line).getBounds();
    // With the box's left edge at 100, a cord spanning 60 to 95 gives 1, one spanning 90 to 130
    // gives -1, and one spanning 85 to 95 gives 0. The left test comes first, so a cord from 60 to
    // 130 also gives 1.
    if (bounds.getX() < boxLeft - 20)
        return 1;
    if (bounds.getRight() > boxLeft)
        return -1;
    return 0;
}

// When this preference is off, the assistance goes to the clue window and the bubble is kept but
// paints nothing.
bool assistance_bubbles()
{
    return preference_long("assistance") != 0;
}

// The assistance text of the port (io 1 inlet, 2 outlet) and whether an inlet is cold.
juce::String assist_text(object* box, long io, long index, bool& cold)
{
    char text[ASSIST_STRING_MAX] = "";
    char c = 0;
    assist_getstring(box, io, index, text, &c);
    cold = c != 0;
    return kiv::utf8_string(text);
}

// An index of -1 takes the highlight away. It acts on the box that is near at the time of the
// call, so an exit has to arrive while the box being left is still the near one.
void set_hilited(PatcherComponent* owner, long index, bool outlet)
{
    if (auto* box = near_box(owner)) {
        (outlet ? box->hilitedOutlet : box->hilitedInlet) = static_cast<int>(index);
        box->repaint();
    }
}

}  // namespace

// JUCE maps this to Command on macOS and to Ctrl on other platforms.
bool command_held()
{
    return juce::ModifierKeys::currentModifiers.isCommandDown();
}

// The bubble is a desktop window and not a child, so it has to be deleted here. The safe pointer
// is null if the bubble is already gone. The clue window is cleared only in the mode where show()
// writes to it.
AssistanceComponent::~AssistanceComponent()
{
    if (auto* b = bubble.getComponent()) {
        delete b;
        if (!assistance_bubbles())
            jclue_clear();
    }
}

// Reads the port from the owner's near fields at the time of the call, not from when the mouse
// entered, and does nothing if these no longer name an inlet or outlet.
void AssistanceComponent::show()
{
    auto* boxView = near_box(owner);
    const long part = owner->nearPart, index = owner->nearIndex;
    if (!boxView || (part != HitTestInlet && part != HitTestOutlet))
        return;
    object* box = boxView->getObject();
    const bool outlet = part == HitTestOutlet;
    auto* zoom = owner->getZoomController();
    auto& layer = owner->getBoxesLayer();
    auto toScreen = [&](double x, double y) { return layer.localPointToGlobal(zoom->canvasToPixel(x, y)); };

    t_rect pr{};
    jbox_get_patching_rect(box, &pr);
    const auto boxScreen =
        juce::Rectangle<int>(toScreen(pr.x, pr.y), toScreen(pr.x + pr.width, pr.y + pr.height));
    t_rect io{};
    // The port's rectangle is relative to the box, so the box's origin is added to reach its
    // centre. A box at 100, 50 with a port at 10, 18 sized 8 by 4 gives the canvas point 114, 70,
    // which is then turned into screen coordinates.
    jbox_ioplacement(reinterpret_cast<t_jbox*>(box), nullptr, index, &io, nullptr, outlet ? 1 : 0);
    const auto point = toScreen(pr.x + io.x + io.width / 2, pr.y + io.y + io.height / 2);

    bool cold = false;
    const juce::String text = assist_text(box, outlet ? ASSIST_OUTLET : ASSIST_INLET, index, cold);
    // The cold flag matters for inlets alone; an outlet has a single colour.
    const juce::Colour pointColour =
        theme_colour(outlet ? "patcher_outlet" : cold ? "patcher_cool_inlet" : "patcher_hot_inlet");
    const juce::Colour background = theme_colour("assistance_background");

    auto* b = bubble.getComponent();
    if (!b) {
        b = new MyBubbleMessageComponent;
        bubble = b;
        b->addToDesktopOnce();
    }
    // With no fade the bubble appears at once at full opacity.
    b->fadeInMs = b->fadeOutMs = 0;
    b->pointMarker = true;
    b->pointRadius = 0;
    // The margin follows the zoom: 3 at zoom 1, 6 at zoom 2.
    b->outlineMargin = static_cast<float>(3 * zoom->zoom);
    b->highlight = (cold ? juce::Colours::blue : juce::Colours::red).withAlpha(0.3f);
    b->setShowArrow(false);
    b->side = bubble_side(owner, pr.x);
    // The text is written as user text under the class name, since it belongs to the object and
    // not to the application.
    if (!assistance_bubbles()) {
        b->drawSelf = false;
        symbol* cls = object_classname(box);
        jclue_writetext(false, cls ? cls->name : "", text.toRawUTF8());
    }
    // Text colour and indicator must be set before showAt: the layout takes the colour when it is
    // built, and the indicator adds to the measured width.
    b->textColour = theme_colour("assistance_text");
    b->setColours(background, background, background.darker(0.15f).withAlpha(1.0f));
    if (!b->indicator)
        b->indicator = std::make_unique<ActivityIndicator>(ActivityIndicator{juce::Colour(40, 40, 40), pointColour, true});
    b->setRound(4);
    b->showAt(point.x, point.y, boxScreen, text);
}

AssistancePatcherComponentListener::~AssistancePatcherComponentListener() = default;

// A second entry into the same box within the window waits 200 ms instead of 750, so moving along
// its ports feels quick. Each entry restarts the window. With the outlet window of 1000 ms, coming
// back after 400 ms is a repeat and after 1200 ms is not.
void AssistancePatcherComponentListener::schedule(Component* component, uint32_t windowMs)
{
    auto* owner = dynamic_cast<PatcherComponent*>(component);
    // Kept only to be compared with the next box, never dereferenced, so it does not matter if
    // that box is deleted meanwhile.
    const juce::Component* box = near_box(owner);
    const uint32_t now = systime_ms();
    scheduledDelay = box && box == lastBox && now < lastEnterTime + windowMs ? repeatDelayMs : firstDelayMs;
    pendingComponent = owner;
    // Starting a running timer restarts it, so a newly entered port replaces the one still
    // waiting.
    startTimer(scheduledDelay);
    lastBox = box;
    lastEnterTime = now;
}

// Picks one of three hints: not connecting, connecting by dragging with the button held, or
// connecting by clicks with the button up. The button is read once, on entry.
void AssistancePatcherComponentListener::writeHint(const char* buttonDown, const char* buttonUp,
                                                   const char* notConnecting)
{
    const char* text = !connecting                                        ? notConnecting
                       : juce::Component::isMouseButtonDownAnywhere() ? buttonDown
                                                                          : buttonUp;
    jclue_writetext(true, "connect", str_tr(text));
}

void AssistancePatcherComponentListener::mouseEnterOutletArea(Component* component)
{
    // With Command held there is neither a hint nor a scheduled bubble.
    if (command_held())
        return;
    schedule(component, outletWindowMs);
    writeHint("Release mouse button to connect to highlighted outlet", "Click and drag to connect to highlighted outlet",
              "Click and drag to connect from the outlet");
}

void AssistancePatcherComponentListener::mouseEnterInletArea(Component* component)
{
    if (command_held())
        return;
    schedule(component, inletWindowMs);
    writeHint("Release mouse button to connect to highlighted inlet", "Click to connect to highlighted inlet",
              "Drag to connect from this inlet");
}

// Does not stop the timer; if it still fires, show() looks at the near port again before
// displaying anything.
void AssistancePatcherComponentListener::exitArea()
{
    assistanceComponent.reset();
    jclue_clear();
}

void AssistancePatcherComponentListener::mouseExitOutletArea(Component*)
{
    exitArea();
}

void AssistancePatcherComponentListener::mouseExitInletArea(Component*)
{
    exitArea();
}

// Takes the bubble away as a connection starts; until mouseConnectEnd the hints speak of
// completing it.
void AssistancePatcherComponentListener::mouseConnectBegin(Component*)
{
    connecting = true;
    assistanceComponent.reset();
}

void AssistancePatcherComponentListener::mouseConnectEnd(Component*)
{
    connecting = false;
    assistanceComponent.reset();
}

void AssistancePatcherComponentListener::timerCallback()
{
    if (pendingComponent)
        makeAssistanceComponent(pendingComponent);
    // JUCE timers repeat, so this makes each scheduling fire once.
    stopTimer();
}

// No assistance is shown in presentation mode, and any bubble left from before is removed there
// too.
void AssistancePatcherComponentListener::makeAssistanceComponent(PatcherComponent* component)
{
    if (!component || component->getPresentation()) {
        assistanceComponent.reset();
        return;
    }
    assistanceComponent.reset();
    assistanceComponent = std::make_unique<AssistanceComponent>(component);
    assistanceComponent->setInterceptsMouseClicks(false, false);
    // Added as a child but left invisible: it serves as the holder, and what the user sees is the
    // bubble's own window. The unique_ptr keeps ownership, as a JUCE parent does not delete its
    // children.
    component->addChildComponent(assistanceComponent.get());
    assistanceComponent->show();
}

// The highlight appears at once, without the delay the bubble has.
void BoxIOComponentListener::mouseEnterOutletArea(Component* component)
{
    auto* owner = dynamic_cast<PatcherComponent*>(component);
    if (owner && !command_held())
        set_hilited(owner, owner->nearIndex, true);
}

void BoxIOComponentListener::mouseEnterInletArea(Component* component)
{
    auto* owner = dynamic_cast<PatcherComponent*>(component);
    if (owner && !command_held())
        set_hilited(owner, owner->nearIndex, false);
}

// Unlike entering, leaving ignores the Command key, so a highlight set before the key went down is
// still removed.
void BoxIOComponentListener::mouseExitOutletArea(Component* component)
{
    set_hilited(dynamic_cast<PatcherComponent*>(component), -1, true);
}

void BoxIOComponentListener::mouseExitInletArea(Component* component)
{
    set_hilited(dynamic_cast<PatcherComponent*>(component), -1, false);
}

}  // namespace kiv::patcherview
