// Boxes in their patcher: the box list, box ids and the notifications to the patcher's views.
#include <cstring>
#include <string>

#include "box/box_id_index.h"
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/hashtab.h"
#include "kiv/jnotify.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

bool has_id(t_jpatcher* p, symbol* id)
{
    return box_from_id(p, id) != nullptr;
}

// True when the id index shows b linked in p; false also when it cannot tell (no id).
bool indexed_in(t_jpatcher* p, t_jbox* b)
{
    return p->boxids && b->b_id && b->b_id->name[0] && b != p->takenout && p->boxids->find(b->b_id) == b;
}

}  // namespace

void box_notify(t_jbox* b, const char* what)
{
    t_jpatcher* p = patcher_of(b);
    if (p && !p->constructing)
        jpatcher_boxnotify(p, b, gensym(what));
}

void line_notify(t_jpatcher* p, void* cord, symbol* what)
{
    jpatcher_linenotify(p, static_cast<t_jpatchline*>(cord), what);
}

symbol* new_box_id(t_jpatcher* p)
{
    // An id cut short would lose its number, and every later try would give the same id: the
    // text is built whole, and a prefix too long for a symbol is left out.
    std::string text;
    for (;;) {
        const long n = static_cast<long>(p->nextboxid++);
        text = "obj-";
        if (p->boxidprefix && p->boxidprefix->name[0])
            text.append(p->boxidprefix->name).append("-");
        text += std::to_string(n);
        symbol* id = gensym(text.c_str());
        if (id && std::strlen(id->name) < text.size())
            id = gensym(("obj-" + std::to_string(n)).c_str());
        if (!has_id(p, id))
            return id;
    }
}

t_jbox* box_from_id(t_jpatcher* p, symbol* id)
{
    if (!p || !id || !id->name[0] || !p->boxes)
        return nullptr;
    // Linked boxes are all in the index: a miss is final (no walk, which made loads quadratic).
    if (p->boxids)
        return p->boxids->find(id);
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i) {
        auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        if (jbox_isbox(b) && b->b_id == id)
            return b;
    }
    return nullptr;
}

t_jbox* box_from_varname(t_jpatcher* p, symbol* name)
{
    if (!p || !name || !name->name[0] || !p->boxes)
        return nullptr;
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i) {
        auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        if (jbox_isbox(b) && b->b_name == name)
            return b;
    }
    return nullptr;
}

t_jbox* box_of_object(t_jpatcher* p, void* o)
{
    if (!p || !o || !p->boxes)
        return nullptr;
    // The box itself, or the box its object names under "#B", found through the id index.
    if (jbox_isbox(o)) {
        if (indexed_in(p, static_cast<t_jbox*>(o)))
            return static_cast<t_jbox*>(o);
    } else if (!object_isnogood(o)) {
        static symbol* const s_box = gensym("#B");
        void* held = nullptr;
        if (object_obex_lookup(o, s_box, &held) == 0 && jbox_isbox(held)) {
            auto b = static_cast<t_jbox*>(held);
            if (jbox_getobject(b) == o && indexed_in(p, b))
                return b;
        }
    }
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i) {
        auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        if (b == o || (jbox_isbox(b) && jbox_getobject(b) == o))
            return b;
    }
    return nullptr;
}

void link_box(t_jpatcher* p, t_jbox* b)
{
    if (!p || !p->boxes)
        return;
    t_atom_long at = 0;
    if (!b->b_background) {
        for (t_atom_long n = linklist_getsize(p->boxes); at < n; ++at) {
            auto other = static_cast<t_jbox*>(linklist_getindex(p->boxes, at));
            if (!jbox_isbox(other) || !other->b_background)
                break;
        }
    }
    linklist_insertindex(p->boxes, b, at);
    if (p->boxids && b->b_id && b->b_id->name[0])
        p->boxids->put(b->b_id, b);
}

void unlink_box(t_jpatcher* p, t_jbox* b)
{
    if (!p)
        return;
    if (p->boxes && p->takenout != b)
        linklist_chuckobject(p->boxes, b);
    if (p->boxids && b->b_id)
        p->boxids->erase(b->b_id, b);
    void* held = nullptr;
    if (p->varnames && b->b_name && hashtab_lookup(p->varnames, b->b_name, &held) == 0 && held == b)
        hashtab_chuckkey(p->varnames, b->b_name);
    if (p->lastnewbox == reinterpret_cast<object*>(b))
        p->lastnewbox = nullptr;
}

}  // namespace kiv::patcher
