// Popups from any thread.
#include "popup/popper.h"

#include "kiv/jaccess.h"
#include "kiv/juce_text.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/popup.h"
#include "kiv/symbol.h"

namespace kiv::controls {

// The box is held through a SafePointer, so getBoxComponent gives null once the box's component is
// deleted.
PopupComponent::PopupComponent(juce::Component* box) : box_(box)
{
    setInterceptsMouseClicks(true, true);
    indicator = std::make_unique<toolkit::ActivityIndicator>(*this, juce::Colour(255, 230, 128),
                                                            juce::Colour(153, 153, 153), false);
    setFadeTimes(0, fadeOutTime);
    setLifetime(lifetime);
    setShowArrow(true);
    gap = 1;
}

// A component must be deleted on the message thread, which release arranges. The SafePointer is
// already null when handleAsyncUpdate has removed the bubble, so it is not deleted twice.
Popper::~Popper()
{
    if (auto* p = popup_.getComponent())
        delete p;
    cancelPendingUpdate();
}

// The caller must not use the popper afterwards: it is deleted either before this returns or later
// by the main thread. An update already running there finishes first, because the queued deletion
// runs on that same thread.
void Popper::release()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (!messages || messages->isThisTheMessageThread()) {
        delete this;
        return;
    }
    // Off the main thread its bubble cannot go here: nothing more is shown, and the main thread
    // deletes both.
    {
        const juce::ScopedLock hold(lock_);
        retired_ = true;
        pendingObject_ = nullptr;
    }
    cancelPendingUpdate();
    if (!juce::MessageManager::callAsync([this] { delete this; }))
        delete this;  // the main thread's loop is gone
}

// Only the latest object and text are kept. Two calls before the main thread gets round to it
// cause one update, which shows the second text.
void Popper::show(object* x, const juce::String& text)
{
    {
        const juce::ScopedLock hold(lock_);
        pendingObject_ = x;
        pendingText_ = text;
    }
    triggerAsyncUpdate();
}

// boxFound turns true as soon as the view has a patcher component, even if the box itself has
// none. The result can therefore be null with boxFound set.
juce::Component* box_component_of(object* x, bool* boxFound)
{
    *boxFound = false;
    void* box = nullptr;
    if (!x || object_obex_lookup(x, gensym("#B"), &box) != 0 || !box)
        return nullptr;
    object* patcher = jbox_get_patcher(static_cast<object*>(box));
    object* view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    if (!view)
        return nullptr;
    void* patcherComponent = nullptr;
    object_method(view, gensym("patchercomponent"), &patcherComponent);
    if (!patcherComponent)
        return nullptr;
    *boxFound = true;
    void* component = nullptr;
    object_method(view, gensym("boxcomponent"), box, &component);
    return static_cast<juce::Component*>(component);
}

void Popper::handleAsyncUpdate()
{
    juce::String text;
    object* x = nullptr;
    {
        // The lock covers only the copying, so a thread calling show does not wait while the
        // bubble is built and drawn.
        const juce::ScopedLock hold(lock_);
        if (retired_)
            return;
        text = pendingText_;
        x = pendingObject_;
    }
    ++updates_;
    PopupComponent* popup = popup_.getComponent();
    // The object is looked up only when there is no bubble. An existing one takes the new text and
    // stays at the box it was made for.
    if (!popup && x) {
        bool found = false;
        juce::Component* boxComponent = box_component_of(x, &found);
        if (found) {
            popup = new PopupComponent(boxComponent);
            popup_ = popup;
        }
    }
    if (!popup)
        return;
    if (!popup->isOnDesktop())
        popup->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    // showAt may lead to the bubble's deletion, so it is checked through a SafePointer before
    // being touched again.
    juce::Component::SafePointer<PopupComponent> alive(popup);
    popup->showAt(popup->getBoxComponent(), text);
    // Not shown (no box component, the box covered, or the program in the background): it goes
    // at once, so that the next text tries again.
    if (alive && !alive->isVisible())
        delete alive.getComponent();
}

}  // namespace kiv::controls

extern "C" {

void* popup_new(void)
{
    return new kiv::controls::Popper();
}

void popup_free(void* popper)
{
    if (popper)
        static_cast<kiv::controls::Popper*>(popper)->release();
}

// A null text is shown as an empty one. The text becomes a juce::String before the call returns,
// so the caller's buffer need not outlive it.
void popup_show(void* popper, object* x, const char* text)
{
    if (popper)
        static_cast<kiv::controls::Popper*>(popper)->show(x, kiv::utf8_string(text ? text : ""));
}

}
