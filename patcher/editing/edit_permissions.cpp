// Embedding a patcher in a box, and the switches that allow or forbid editing.
#include "box/jbox_internal.h"
#include "editing/editing_internal.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/jediting.h"
#include "kiv/jnotify.h"
#include "kiv/jtraverse.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "marks/marks_internal.h"

namespace kiv::patcher {
namespace {

// Marks every patcher beneath p without a file of its own as an edited abstraction.
void mark_edited(t_jpatcher* p)
{
    each_subpatcher(p, [](t_jpatcher* sub) {
        jpatcher_allowmod_fun(sub, nullptr);
        mark_edited(sub);
    });
}

// Takes the flag from the containing patcher while its own is off.
void inherit(char& own, char from)
{
    if (!own)
        own = from;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jpatcher_imbed(t_jpatcher* p, t_jbox* box)
{
    using namespace kiv::patcher;
    if (!p)
        return;
    if (p->box && !p->editedabstraction) {
        object_error(nullptr, "patcher: already in a box");
        return;
    }
    p->box = reinterpret_cast<object*>(box);
    each_box(p, [box](t_jbox* b) { jpatcher_imbedboxes(b, box); });
    jpatcher_patchernotify(p, gensym("imbed"));
    object_notify(p, gensym("imbed"), nullptr);
    if (t_jpatcher* outer = patcher_of(box)) {
        inherit(p->noedit, outer->noedit);
        inherit(p->abstraction, outer->abstraction);
        inherit(p->editedabstraction, outer->editedabstraction);
        if (p->tabrecord)
            object_method(p->tabrecord, gensym("addtab"), outer);
    }
}

void jpatcher_allowmod(t_jpatcher* p)
{
    t_jpatcher* q = p;
    while (q && !q->path)
        q = jpatcher_get_parentpatcher(q);
    if (!q)
        return;
    q->editedabstraction = 1;
    kiv::patcher::mark_edited(q);
}

void jpatcher_noedit(t_jpatcher* p)
{
    jpatcher_setnoedit(p, 1);
}

void jpatcher_allowedit(t_jpatcher* p, symbol* word)
{
    if (word == gensym("please"))
        jpatcher_setnoedit(p, 0);
}

}
