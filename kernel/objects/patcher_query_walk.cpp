// Subpatchers, the walk over every patcher of the program, and the test for code that runs
// while a patcher loads or a user-interface command runs.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objects/patcher_query.h"

namespace {

// One instance lives on patcher_eachdo's stack and is handed to the visitor for each window. fn is
// both the callback and the stop flag: once it is null, later windows are skipped. visited is one
// table for the whole walk, so all windows share it.
struct eachdo_context {
    patcher_visit_fn fn;
    void* argument;
    t_hashtab* visited;
};

// The "subpatcher" entry of the object's class message list, or null.
messlist* subpatcher_entry(void* x)
{
    static symbol* s_subpatcher = gensym("subpatcher");
    kivclass* c = object_class(x);
    if (!c || !c->message_list)
        return nullptr;
    // Entry 0 is the list's header; a null selector ends the list.
    for (messlist* e = c->message_list + 1; e->selector; ++e) {
        if (e->selector == s_subpatcher)
            return e->method ? e : nullptr;
    }
    return nullptr;
}

// The first argument type picks the calling convention. A gimmeback method gets the index as a
// single atom and answers through rv, which reads as null if left untouched; argument is not
// passed on to it. Any other method gets index and argument directly.
void* call_subpatcher(void* x, messlist* e, t_atom_long index, void* argument)
{
    using namespace kiv::objects;
    static symbol* s_subpatcher = gensym("subpatcher");
    if (e->types[0] == atomtype_gimmeback) {
        atom in;
        atom_setlong(&in, index);
        atom rv;
        atom_setobj(&rv, nullptr);
        rv.a_type = atomtype_none;
        call_method_gimme_result(e->method, x, s_subpatcher, 1, &in, &rv);
        return rv.a_type == atomtype_object ? atom_getobj(&rv) : nullptr;
    }
    return call_method_2(e->method, x, reinterpret_cast<void*>(index), argument);
}

// The method writes its answer through the pointer; when it writes nothing, the result stays null.
void* pointer_answer(void* x, symbol* selector)
{
    void* answer = nullptr;
    object_method(x, selector, &answer);
    return answer;
}

// The walk starts by asking the window for subpatcher 0. An answer other than current moves the
// walk to current's patcher attribute and restarts at 0. An answer equal to current is an object
// answering for itself: it is traversed unless it has a getvnewobj or getparent answer, and then
// position 1 is asked. The first null answer ends the walk for this window.
void patcher_doeachdo(void* window, void* context)
{
    auto ctx = static_cast<eachdo_context*>(context);
    static symbol* s_patcher = gensym("patcher");
    static symbol* s_getvnewobj = gensym("getvnewobj");
    static symbol* s_getparent = gensym("getparent");
    static symbol* s_traverseunique = gensym("traverseunique");
    void* current = window;
    t_atom_long position = 0;
    while (current) {
        void* answer = object_subpatcher(current, &position, ctx->argument);
        if (!answer)
            return;
        if (answer != current) {
            // Go on inside the object's own patcher, from its first subpatcher.
            current = object_attr_getobj(current, s_patcher);
            position = 0;
            continue;
        }
        if (pointer_answer(answer, s_getvnewobj) || pointer_answer(answer, s_getparent))
            continue;  // visited through its top-level patcher
        t_atom_long stop = 0;
        object_method(answer, s_traverseunique, reinterpret_cast<void*>(ctx->fn), ctx->argument,
                      ctx->visited, &stop);
        if (stop) {
            ctx->fn = nullptr;  // ends the whole walk
            return;
        }
    }
}

void patcher_doeachdo_guarded(void* window, void* context)
{
    // The visitor has no return value to stop iterate with, so windows that follow a stop still
    // arrive here and are passed over.
    if (static_cast<eachdo_context*>(context)->fn)
        patcher_doeachdo(window, context);
}

}  // namespace

extern "C" {

void* object_subpatcher(void* x, t_atom_long* index, void* argument)
{
    if (!x || !index || object_isnogood(x))
        return nullptr;
    messlist* e = subpatcher_entry(x);
    if (!e)
        return nullptr;
    // Advanced before the call, so a caller can loop until null: with *index at 0 the method gets
    // 0 and the next call passes 1. An object without a subpatcher method leaves *index untouched.
    t_atom_long n = *index;
    *index = n + 1;
    return call_subpatcher(x, e, n, argument);
}

void patcher_eachdo(patcher_visit_fn fn, void* argument)
{
    if (!fn)
        return;
    const bool plugin = (kiv_target_flags_get() & KIV_TARGET_PLUGIN) != 0;
    kivclass* window_class = class_findbyname(gensym("nobox"), gensym(plugin ? "arvowind" : "jwind"));
    if (!window_class)
        return;
    messlist* iterate = class_fastmess(window_class, gensym("iterate"));
    if (!iterate || !iterate->method)
        return;
    eachdo_context ctx{fn, argument, hashtab_new(0)};
    if (!ctx.visited)
        return;
    void (*visitor)(void*, void*) = patcher_doeachdo_guarded;
    kiv::objects::call_method_2(iterate->method, nullptr, reinterpret_cast<void*>(visitor), &ctx);
    // The table refers to patchers it does not own.
    hashtab_chuck(ctx.visited);
}

t_atom_long is_loading_patcher_or_in_ui_command(void)
{
    static symbol* s_D = gensym("#D");
    static symbol* s_P = gensym("#P");
    static symbol* s_toppatcher = gensym("toppatcher");
    static symbol* s_firstview = gensym("firstview");
    // Without a usable dictionary bound to #D the answer is 0 at once, and the event contexts are
    // not consulted.
    auto d = static_cast<t_dictionary*>(s_D->binding);
    if (!d || object_isnogood(d))
        return 0;
    atom a;
    if (dictionary_getatom(d, s_P, &a) != 0 || a.a_type != atomtype_object || !a.a_w.w_obj)
        return 0;
    void* patcher = a.a_w.w_obj;
    // A patcher with no top-level patcher, or whose top-level patcher has no first view yet,
    // counts as still loading.
    void* top = object_attr_getobj(patcher, s_toppatcher);
    if (!top || !object_attr_getobj(top, s_firstview))
        return 1;
    // The whole chain is searched, since a command or a load may lie beneath a more recent
    // context.
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous) {
        if ((ec->kind == EVENTCONTEXT_KIND_UI && ec->variant == EVENTCONTEXT_VARIANT_COMMAND) ||
            ec->kind == EVENTCONTEXT_KIND_LOADING)
            return 1;
    }
    return 0;
}

}  // extern "C"
