// Closing a window: kept open while retained, refused by the owner, or after asking to save;
// dirty windows of the patcher's subpatchers are offered first.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/translate.h"
#include "window/jwind_internal.h"
#include "window/jwind_watch.h"

using kiv::toolkit::set_no_cancel_request;
using kiv::toolkit::TopLevelWindow;
using kiv::toolkit::window::FreeWatch;
using namespace kiv::toolkit::window;

namespace {

t_atom_long as_long(void* answer)
{
    return reinterpret_cast<t_atom_long>(answer);
}

t_atom_long canceled(object* owner)
{
    if (owner)
        object_method(owner, sym("close_canceled"));
    return -1;
}

t_atom_long done(object* owner)
{
    if (owner)
        object_method(owner, sym("close"));
    set_no_cancel_request(false);
    return 0;
}

symbol* document_name(object* owner)
{
    for (const char* attr : {"filename", "name"})
        if (symbol* s = owner_symbol(owner, attr); has_text(s))
            return s;
    symbol* title = owner_symbol(owner, "title");
    return title ? title : gensym("");
}

std::string question_for(object* owner)
{
    static const char* const format = "Save changes to %s before closing?";
    const char* name = document_name(owner)->name;
    // A translation is used only when its conversions match the format's: the one name.
    std::vector<char> text(std::strlen(str_tr(format)) + std::strlen(format) + std::strlen(name) + 1);
    sprintf_tr(text.data(), format, name);
    return text.data();
}

bool shows_subpatcher_of(object* other_owner, object* patcher)
{
    for (auto* p = reinterpret_cast<t_jpatcher*>(patcherview_get_patcher(other_owner)); p;
         p = jpatcher_get_parentpatcher(p))
        if (reinterpret_cast<object*>(p) == patcher)
            return true;
    return false;
}

// Closes the other windows whose dirty owners show the patcher or one of its subpatchers; -1
// when one of those closes is cancelled. Sets gone when a nested close deleted this window:
// x is not read after that.
t_atom_long close_subwindows(t_jwind* x, bool& gone)
{
    object* patcher = patcherview_get_patcher(x->owner);
    if (!patcher)
        return 0;
    const juce::Component::SafePointer<TopLevelWindow> self(x->component);
    const bool has_window = self != nullptr;
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows() - 1; i >= 0; --i) {
        // A nested close may have deleted windows: stay within the current list.
        i = std::min(i, juce::TopLevelWindow::getNumTopLevelWindows() - 1);
        if (i < 0)
            break;
        auto* other = dynamic_cast<TopLevelWindow*>(juce::TopLevelWindow::getTopLevelWindow(i));
        if (!other || other == self.getComponent())
            continue;
        t_jwind* w = other->windowObject();
        object* o = w ? w->owner : nullptr;
        if (o && owner_flag(o, "dirty") && shows_subpatcher_of(o, patcher) && jwind_close(w) == -1)
            return -1;
        if (has_window && !self) {
            gone = true;
            return 0;
        }
    }
    return 0;
}

// Only hides the window; 0.
t_atom_long hide(t_jwind* x)
{
    if (x->component) {
        if (answers(x->owner, sym("hidewindow")))
            object_method(x->owner, sym("hidewindow"));
        else
            x->component->makeInvisible();
    }
    set_no_cancel_request(false);
    return 0;
}

}  // namespace

extern "C" t_atom_long jwind_close(t_jwind* x)
{
    if (!x)
        return -1;
    object* owner = x->owner;
    const t_atom_long refcount_override = owner ? as_long(object_method(owner, sym("refcountoverride"))) : 0;

    if (x->component && x->component->isCurrentlyBlockedByAnotherModalComponent()) {
        if (auto* modal = juce::Component::getCurrentlyModalComponent()) {
            set_no_cancel_request(false);
            modal->inputAttemptWhenModal();
            return canceled(owner);
        }
    }
    if (refcount_override == 0 && x->refcount != 0)
        return hide(x);
    if (owner && as_long(object_method(owner, sym("forbidclose"))) != 0) {
        set_no_cancel_request(false);
        return canceled(owner);
    }
    if (owner_flag(owner, "dirty")) {
        if (x->component)
            x->component->toFront(true);
        const std::string question = question_for(owner);
        const FreeWatch watch(x);
        // Freed while asked (its owner with it, or the owner alone): nothing is left to close.
        const auto freed = [&] { return watch.gone() || x->owner != owner; };
        short answer = 0;
        if (answers(owner, sym("okclose")))
            object_method(owner, sym("okclose"), const_cast<char*>(question.c_str()), &answer);
        if (freed()) {
            set_no_cancel_request(false);
            return 0;
        }
        if (answer == 4) {
            set_no_cancel_request(false);
            return canceled(owner);
        }
        if (answer == 3)
            return done(owner);
        if (answer == 2) {
            object_attr_setchar(owner, sym("dirty"), 0);
            return done(owner);
        }
        const short answer_asked = advise(x, question.c_str());
        if (freed()) {
            set_no_cancel_request(false);
            return 0;
        }
        switch (answer_asked) {
        case 3:
            return canceled(owner);
        case 2:
            object_attr_setchar(owner, sym("dirty"), 0);
            break;
        case 1:
            if (jwind_save(x) != 0 || freed()) {
                if (!freed())
                    return -1;
                set_no_cancel_request(false);
                return 0;
            }
            break;
        default:
            break;
        }
    }
    bool gone = false;
    if (owner && close_subwindows(x, gone) == -1)
        return -1;
    if (gone) {
        // Closed from within the pass, together with whatever its owner freed.
        set_no_cancel_request(false);
        return 0;
    }
    return done(owner);
}
