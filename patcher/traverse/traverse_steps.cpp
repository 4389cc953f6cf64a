// Per-object steps of the patcher's walks: enabling, preview notices, imbedding, edited
// abstractions, and closing.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/msgstack.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "traverse/traverse_internal.h"

namespace {

// A null object, a missing method and a method that answers 0 all give 0, so callers cannot tell
// them apart.
t_atom_long call_if_present(object* o, const char* selector, void* argument)
{
    if (!o)
        return 0;
    method m = zgetfn(o, gensym(selector));
    return m ? reinterpret_cast<t_atom_long>(kiv::objects::call_method_1(m, o, argument)) : 0;
}

}  // namespace

extern "C" {

// The value is an integer carried in the pointer argument, not an address; it is turned back into
// a number for the atom.
t_atom_long jpatcher_setenable_iterfun(void* value, object* o)
{
    static symbol* const s_enable = gensym("enable");
    if (o && zgetfn(o, s_enable)) {
        atom a;
        atom_setlong(&a, reinterpret_cast<t_atom_long>(value));
        typedmess(o, s_enable, 1, &a);
    }
    return 0;
}

t_atom_long jpatcher_notifypreview_fun(void* value, object* o)
{
    call_if_present(o, "notifypreview", value);
    return 0;
}

t_atom_long jpatcher_imbedboxes(t_jbox* b, t_jbox* enclosing)
{
    return call_if_present(reinterpret_cast<object*>(b), "imbed", enclosing);
}

t_atom_long jpatcher_allowmod_fun(t_jpatcher* p, void*)
{
    // Only a patcher without a path is marked. The 0 returned below keeps a traversal going.
    if (p && !p->path)
        p->editedabstraction = 1;
    return 0;
}

t_atom_long jpatcher_forbid_cb(void* result, object* o)
{
    if (!o || !result)
        return 0;
    auto& answer = *static_cast<t_atom_long*>(result);
    // The debugger test comes first, so an object on the message stack is reported without being
    // sent forbidclose.
    if (msg_stack_contains_object(o)) {
        const char* text = "patcher cannot be closed because objects are in use by debugger";
        // The hook may be unset, since the hooks start out zeroed; the text then goes out as an
        // ordinary object error.
        if (auto report = jtraverse_hooks()->error_obtrusive)
            report(o, text);
        else
            object_error(o, "%s", text);
        answer = 1;
    } else if (call_if_present(o, "forbidclose", nullptr)) {
        object_warn(o, "patcher cannot be closed at this time");
        answer = 1;
    }
    // Returning the shared answer makes the first refusal nonzero, which ends the iterate walk.
    // One closing attempt thus reports one object, and the objects after it are not asked.
    return answer;
}

// Closing frees the whole tree, so nested objects are asked too.
t_atom_long jpatcher_forbidclose(t_jpatcher* p)
{
    t_atom_long answer = 0;
    // OBJECTS without BOXES hands the callback the objects themselves and passes over boxes that
    // have none.
    kiv::patcher::iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_OBJECTS,
                               [&](void* o) { return jpatcher_forbid_cb(&answer, static_cast<object*>(o)); });
    return answer;
}

t_atom_long jpatcher_close_canceled_cb(void*, object* o)
{
    call_if_present(o, "close_canceled", nullptr);
    return 0;
}

void jpatcher_close_canceled(t_jpatcher* p)
{
    // The callback always returns 0, so this walk does not stop where the refusal came from:
    // objects that were never asked about closing hear of the cancel too.
    kiv::patcher::iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_OBJECTS,
                               [](void* o) { return jpatcher_close_canceled_cb(nullptr, static_cast<object*>(o)); });
}

}  // extern "C"
