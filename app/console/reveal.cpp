// Bringing an object into view: the patcher that holds it, a view of that patcher opened or
// fronted (through a bpatcher's own window or the patcher's owner where there is one), the view's
// tab selected, and then the object's box tinged, selected or inspected.
#include "console/reveal.h"

#include "console/kivviewerbox.h"
#include <algorithm>
#include <vector>

#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/viewanswers.h"

namespace kiv::app {
namespace {

constexpr long kMaxShown = 256;

symbol* sym(const char* s)
{
    return gensym(s);
}

object* obex_patcher(object* x)
{
    void* p = nullptr;
    object_obex_lookup(x, sym("#P"), &p);
    return static_cast<object*>(p);
}

// The holding patcher, without the validity test.
object* holding_patcher(object* x)
{
    if (!x)
        return nullptr;
    if (object* p = obex_patcher(x))
        return p;
    kivclass* c = object_class(x);
    // An x without a patcher of its own may be a box, known by its class name or UI flag; the
    // object inside it is then asked instead.
    const bool boxed = object_classname(x) == sym("newobj") || (c && (c->flags & CLASS_FLAG_UI));
    if (boxed)
        if (object* inner = jbox_get_object(x))
            return obex_patcher(inner);
    return nullptr;
}

bool answers(object* x, const char* message)
{
    return x && zgetfn(x, sym(message));
}

object* open_through_owner(object* patcher)
{
    auto* assoc = reinterpret_cast<object*>(object_method(patcher, sym("getassoc")));
    if (!answers(assoc, "openassoc"))
        return nullptr;
    return static_cast<object*>(object_method(assoc, sym("openassoc"), patcher));
}

// A view of the patcher inside a bpatcher that is not the bpatcher's embedded one.
object* own_view_of_embedded(object* patcher)
{
    // Candidates come in this order: an existing view whose holder is not a bpatcher_holder, a
    // view opened by the owner, a newly made patcherview, and last the first embedded view. With
    // an embedded view at index 0 and one in another holder at index 1, the loop returns the
    // second and opens nothing. A view without a holder is passed over.
    object* fallback = nullptr;
    const t_atom_long count = object_attr_getlong(patcher, sym("numviews"));
    for (t_atom_long i = 0; i < count; ++i) {
        auto* view = static_cast<object*>(object_method(patcher, sym("getnthview"), reinterpret_cast<void*>(i)));
        if (!view)
            continue;
        object* holder = nullptr;
        object_method(view, sym("getholder"), &holder);
        if (holder && object_classname(holder) != sym("bpatcher_holder"))
            return view;
        if (holder && !fallback)
            fallback = view;
    }
    object* made = open_through_owner(patcher);
    if (!made) {
        atom a;
        atom_setobj(&a, patcher);
        made = static_cast<object*>(object_new_typed(sym("nobox"), sym("patcherview"), 1, &a));
    }
    return made ? made : fallback;
}

// With open false this just looks up the patcher's first view and brings nothing up. With open
// true it may open or front windows, so null means that no patcher was found or that no view came
// of it.
object* view_of(object* x, bool open)
{
    object* patcher = holding_patcher(x);
    if (!patcher)
        return nullptr;
    if (!open)
        return jpatcher_get_firstview(patcher);
    object* view = nullptr;
    if (jpatcher_containedwithin(reinterpret_cast<t_jpatcher*>(patcher), sym("bpatcher"), 1))
        view = own_view_of_embedded(patcher);
    else
        view = jpatcher_get_firstview(patcher);
    // The owner's answer wins over the view found above, so that view is a fallback for patchers
    // whose owner does not open them.
    if (object* opened = open_through_owner(patcher))
        return opened;
    if (view) {
        // A view that cannot be shown as a tab of a frame is sent vis instead.
        if (patcherview_showtab(view) != 0)
            object_method(view, sym("vis"));
        return view;
    }
    object_method(patcher, sym("vis"));
    return jpatcher_get_firstview(patcher);
}

void tinge(object* view, long count, object** objects, atom* caption)
{
    // At most 256 objects are passed on: a count of 1000 becomes 256, both for the array and for
    // the number sent, and the rest are left out.
    const long n = std::min(count, kMaxShown);
    std::vector<atom> av(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i)
        atom_setobj(&av[i], objects[i]);
    object_method(view, sym("tinge"), reinterpret_cast<void*>(n), av.data(), caption, reinterpret_cast<void*>(1),
                  reinterpret_cast<void*>(1), reinterpret_cast<void*>(0));
}

object* revealed_box_of(object* x)
{
    void* box = nullptr;
    object_obex_lookup(x, sym("#B"), &box);
    return static_cast<object*>(box);
}

}  // namespace

}  // namespace kiv::app

using namespace kiv::app;

extern "C" void object_select(void*, object** objects);

extern "C" {

object* object_patcher(object* x)
{
    if (!x || object_isnogood(x))
        return nullptr;
    return holding_patcher(x);
}

object* object_reveal(void* x, t_atom_long open)
{
    return view_of(static_cast<object*>(x), open != 0);
}

void object_show(t_atom_long count, object** objects, atom* caption)
{
    if (!objects || count < 1)
        return;
    // The first object decides which view is opened; the others are passed to that same view.
    if (object* view = view_of(objects[0], true))
        tinge(view, static_cast<long>(count), objects, caption);
}

void object_show_ifvisible(t_atom_long count, object** objects, atom* caption)
{
    if (!objects || count < 1)
        return;
    if (object* view = view_of(objects[0], false))
        tinge(view, static_cast<long>(count), objects, caption);
}

void object_select(void*, object** objects)
{
    if (!objects || !objects[0])
        return;
    object* view = view_of(objects[0], true);
    object* box = revealed_box_of(objects[0]);
    if (!view || !box)
        return;
    patcherview_set_locked(view, 0);
    atom a;
    atom_setobj(&a, box);
    object_attr_setvalueof(view, sym("selectedboxes"), 1, &a);
}

void object_inspect(t_atom_long count, object** objects)
{
    if (!objects || count < 1)
        return;
    object* view = view_of(objects[0], true);
    if (!view)
        return;
    std::vector<atom> boxes;
    // Null objects and objects without a box are skipped, so 3 objects of which one is null give
    // at most 2 atoms.
    for (t_atom_long i = 0; i < count; ++i)
        if (object* box = objects[i] ? revealed_box_of(objects[i]) : nullptr) {
            atom a;
            atom_setobj(&a, box);
            boxes.push_back(a);
        }
    // The view's "inspector" answers with a result atom: without one it is never called.
    atom result;
    atom_setlong(&result, 0);
    object_method_typed(view, sym("inspector"), static_cast<long>(boxes.size()), boxes.data(), &result);
}

// Answers 0 when the frame has shown the view's tab and -1 in every other case; view_of takes the
// -1 as the sign to send vis.
t_kiv_err patcherview_showtab(object* view)
{
    object* root = view ? patcherview_get_rootview(view) : nullptr;
    if (!root)
        return -1;
    patcherview_set_visible(root, 1);
    void* frame = nullptr;
    object_method(root, sym("getframecomponent_nosearch"), &frame);
    // The pointer came through a void*, so it is cast back to juce::Component first; the
    // dynamic_cast then gives null for another kind of component, which ends in -1.
    auto* component = dynamic_cast<PatcherFrameComponent*>(static_cast<juce::Component*>(frame));
    return component && component->showTabOfView(view) ? 0 : -1;
}

}  // extern "C"

namespace kiv::app {

void postrow_reveal(Postrow* row)
{
    object* referent = row ? referent_of(row) : nullptr;
    if (!referent)
        return;
    // The row points at its source; what gets shown is the object that the source names as its
    // post reference, which may be another one.
    object* x = kivwindow_getpostreference(referent);
    object* view = view_of(x, true);
    if (!view)
        return;
    t_string* text = string_new(row->text ? row->text : "");
    atom caption;
    atom_setobj(&caption, text);
    tinge(view, 1, &x, &caption);
    // The string is freed right after the call, so the caption is valid during the tinge message
    // and not after it.
    if (text)
        freeobject(reinterpret_cast<object*>(text));
}

void postrow_select(Postrow* row)
{
    object* referent = row ? referent_of(row) : nullptr;
    if (!referent)
        return;
    object* x = kivwindow_getpostreference(referent);
    object_select(nullptr, &x);
}

void kivwindow_showoutput(object* x)
{
    constexpr long kObjectCriterion = 3;
    object* patcher = x ? obex_patcher(x) : nullptr;
    object* view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    if (!view)
        return;
    // The view answers with its console, and that console's owner is the controller to filter.
    // Nothing is opened for a patcher that has no view.
    auto* console = static_cast<object*>(object_method(view, sym("keepopenkivsidebar")));
    object* controller = console ? static_cast<object*>(object_attr_getobj(console, sym("owner"))) : nullptr;
    if (controller && kivviewerbox_filter_helper)
        kivviewerbox_filter_helper(controller, kObjectCriterion, x);
}

}  // namespace kiv::app
