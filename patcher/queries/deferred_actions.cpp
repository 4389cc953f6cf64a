// What the patcher's "write", "writeas", "dispose", "front", "frontnocheck" and
// "makemixerpatcherowner" messages run later on the main thread.
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/jfileformat.h"
#include "kiv/jviews.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "queries/queries_internal.h"

namespace {

// Carries out a patcher's saving, closing, showing and mixer ownership. Both save functions do
// nothing in a runtime target and leave the work to the patcher's first view when it has one.
bool runtime_target()
{
    return (kiv_target_flags_get() & KIV_TARGET_RUNTIME) != 0;
}

}  // namespace

extern "C" {

void jpatcher_dowrite(t_jpatcher* p)
{
    if (!p || runtime_target())
        return;
    if (object* view = jpatcher_getfirstview(p)) {
        object_method(view, gensym("rawwindsave"));
        return;
    }
    symbol* filepath = object_attr_getsym(p, gensym("filepath"));
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    // Without a view, the patcher is written only if its path splits into a folder and a name that
    // is not empty. Otherwise the call ends without a message.
    if (!filepath || !filepath->name[0] || path_frompathname(filepath->name, &path, name) != 0 || !name[0])
        return;
    jpatcher_saveto(p, nullptr, name, path, 0);
}

void jpatcher_dowriteas(t_jpatcher* p)
{
    if (!p || runtime_target())
        return;
    // There is no fallback here: without a view nothing is saved.
    if (object* view = jpatcher_getfirstview(p))
        object_method(view, gensym("rawwindsaveas"));
}

void jpatcher_dodispose(t_jpatcher* p)
{
    if (!p)
        return;
    // A patcher inside a box goes by way of that box, so no box is left holding a freed patcher.
    if (p->box)
        object_free(p->box);
    else
        object_free(p);
}

void jpatcher_dofront(t_jpatcher* p)
{
    jpatcher_vis_imp(p, 1);
}

void jpatcher_dofrontnocheck(t_jpatcher* p)
{
    jpatcher_vis_imp(p, 0);
}

void jpatcher_domakemixerpatcherowner(t_jpatcher* p)
{
    auto engine = static_cast<object*>(gensym("##mixerengineinstance##")->binding);
    t_jpatcher* top = p ? jpatcher_get_toppatcher(p) : nullptr;
    if (!engine || object_isnogood(engine) || !top)
        return;
    void* owner = nullptr;
    // An owner already found on the top patcher ends the call, so a repeated message makes no
    // second one.
    if (object_obex_lookup(top, gensym("##mixerpatcherowner##"), &owner) == 0 && owner)
        return;
    object_new(gensym("nobox"), gensym("mixerpatcherowner"), engine, top);
}

}
