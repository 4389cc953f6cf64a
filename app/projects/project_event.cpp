// The project of the current event, found through the event contexts, and a package folder
// inside it.
#include "kiv/attr.h"
#include "kiv/collective.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "projects/project.h"

namespace {

// Works out which project the running event belongs to by walking the event contexts from the
// current one outwards. For each, the context's object is either a project itself or is mapped by
// owner_of to an object whose top patcher is asked for its project. project_getpackagepath builds
// on this to resolve a package by name.
object* ask_owner(void* x)
{
    return static_cast<object*>(object_method_imp(x, gensym("getowner"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr));
}

// The object whose patcher the event belongs to: a clock's or a deferred call's owner, or a
// video object's wrapper box.
object* owner_of(object* x, t_atom_long kind)
{
    symbol* cls = object_classname(x);
    if ((kind == EVENTCONTEXT_KIND_SCHEDULER && (cls == gensym("time") || cls == gensym("pipelink"))) ||
        (kind == EVENTCONTEXT_KIND_QUEUE && cls == gensym("zyt_usurp")))
        return ask_owner(x);
    // The method's presence is checked before it is called. Without a wrapper box the object
    // itself is the answer.
    if (zgetfn(x, gensym("class_vexlin")) &&
        object_method_imp(x, gensym("class_vexlin"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr)) {
        void* wrapper = nullptr;
        if (object_obex_lookup(x, gensym("kivwrapper"), &wrapper) == 0 && wrapper)
            return static_cast<object*>(wrapper);
    }
    return x;
}

object* project_of_patcher(object* patcher)
{
    // The attribute is asked first; the value stored on the object is the fallback.
    if (auto* p = static_cast<object*>(object_attr_getobj(patcher, gensym("project"))))
        return p;
    void* stored = nullptr;
    if (object_obex_lookup(patcher, gensym("project"), &stored) == 0 && stored)
        return static_cast<object*>(stored);
    return nullptr;
}

}  // namespace

// Returns the first project found, or null. The patcher argument is optional and is written only
// if a top patcher was reached; that can happen with a null result, and it is otherwise left as
// the caller set it.
object* event_getproject(object** patcher)
{
    object* found_patcher = nullptr;
    object* answer = nullptr;
    for (t_eventcontext* ec = eventcontext_get(); ec && !answer; ec = ec->previous) {
        auto* x = static_cast<object*>(ec->data);
        if (!x || object_isnogood(x))
            continue;
        if (project_isproject(x)) {
            answer = x;
            break;
        }
        object* owner = owner_of(x, ec->kind);
        if (!owner || object_isnogood(owner))
            continue;
        object* top = object_top_patcher(owner);
        if (!top)
            continue;
        // Kept even if this patcher has no project, so after an unsuccessful walk the outermost
        // patcher reached is reported.
        found_patcher = top;
        answer = project_of_patcher(top);
    }
    if (patcher && found_patcher)
        *patcher = found_patcher;
    return answer;
}

short project_getpackagepath(const char* name)
{
    auto* x = reinterpret_cast<t_project*>(event_getproject(nullptr));
    if (!x || !name || !*name)
        return 0;
    short folder = project_getprojectfolder_impl(x, 1);
    object* coll = nullptr;
    // A frozen device has no folder of its own here, so the temporary folder of its collective
    // instance is used in its place.
    if (!folder && project_is_frozendevice(x, &coll))
        folder = xpcoll_gettemppath_forinstance(reinterpret_cast<t_xpcoll*>(coll));
    short packages = 0;
    short package = 0;
    // Resolves "packages" first and then name inside it; a failed step gives 0.
    if (!folder || path_getpath(folder, "packages", &packages) != 0 || path_getpath(packages, name, &package) != 0)
        return 0;
    return package;
}
