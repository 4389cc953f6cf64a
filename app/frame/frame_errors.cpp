/*
 * Shows the patcher's first obtrusive error in the frame's message bar and answers clicks on that
 * bar. updateObtrusiveErrors reads error 0, fills the bar and slides its container open or shut; a
 * click on the bar fetches error 0 again and highlights its object in a view. The clear and link
 * buttons pass their action on to the patcher. No error is kept here: each handler gets the
 * patcher from view_ again and does nothing without one.
 */
#include "frame/patcher_frame_component.h"

#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jerrorbar.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "textedit/textfield_component.h"

namespace kiv::app {
namespace {

t_jpatcher* patcher_of_view(object* view)
{
    return view ? reinterpret_cast<t_jpatcher*>(patcherview_get_patcher(view)) : nullptr;
}

// Error texts come from any object: ill-formed UTF-8 becomes U+FFFD.
juce::String utf8(const char* s)
{
    return patcherview::text_from_utf8(s);
}

}  // namespace

void PatcherFrameComponent::updateObtrusiveErrors()
{
    t_jpatcher* patcher = patcher_of_view(view_);
    if (!patcher || !messageBar_)
        return;
    // All start as null, so whatever the call leaves unfilled reads as absent.
    object* o = nullptr;
    const char *message = nullptr, *linktext = nullptr, *hyperlink = nullptr;
    symbol* dontshowid = nullptr;
    jpatcher_get_obtrusiveerror(patcher, 0, &o, &message, nullptr, nullptr, &linktext, &hyperlink, &dontshowid);
    symbol* cls = o ? object_classname(o) : nullptr;
    juce::String key;
    const bool empty = messageBar_->setMessage(cls ? utf8(cls->name) : juce::String(), utf8(message),
                                               utf8(linktext), utf8(hyperlink), dontshowid, key);
    // setMessage returns true for an empty message, hence the negation.
    if (messageBar_->getHeight() > 0)
        containers_[2]->slide(!empty, barSlideTime);
    layout(0);
}

void PatcherFrameComponent::messageBarClicked(controls::MessageBarComponent*)
{
    t_jpatcher* patcher = patcher_of_view(view_);
    object* o = nullptr;
    if (!patcher || jpatcher_get_obtrusiveerror(patcher, 0, &o, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr) != 0 || !o)
        return;
    void* home = nullptr;
    // "#P" is the object's entry for the patcher that holds it.
    object_obex_lookup(o, gensym("#P"), &home);
    if (!home)
        return;
    object* target = nullptr;
    if (home == patcher) {
        target = view_;
    } else {
        // The object sits in another patcher, so it is revealed before that patcher is asked for
        // its first view.
        kivcore_object_reveal(o, 1);
        target = jpatcher_get_firstview(static_cast<object*>(home));
    }
    if (!target)
        return;
    // When set, this hook replaces the "tinge" message below.
    if (s_tinge) {
        s_tinge(target, o);
        return;
    }
    atom box;
    atom_setobj(&box, o);
    object_method(target, gensym("tinge"), reinterpret_cast<void*>(1), &box, nullptr, reinterpret_cast<void*>(1),
                  reinterpret_cast<void*>(1), reinterpret_cast<void*>(0));
}

void PatcherFrameComponent::messageBarClearButtonClicked(controls::MessageBarComponent*)
{
    if (t_jpatcher* patcher = patcher_of_view(view_))
        jpatcher_clear_obtrusiveerror(patcher, 0);
}

void PatcherFrameComponent::messageBarLinkButtonClicked(controls::MessageBarComponent*, juce::Button* button)
{
    t_jpatcher* patcher = patcher_of_view(view_);
    auto* link = dynamic_cast<juce::HyperlinkButton*>(button);
    if (!patcher || !link)
        return;
    // Kept in a variable because toRawUTF8 points into the string, which must outlive the call.
    const juce::String url = link->getURL().toString(false);
    jpatcher_obtrusiveerror_linkclicked(patcher, const_cast<char*>(link->getButtonText().toRawUTF8()),
                                        url.toRawUTF8());
}

}  // namespace kiv::app
