// The objects owner's boxes in the browser's patcher: the tree of packages and tags, filled when
// it shows and keeping which items are open for the run, and the "Show Math Operators" check box.
#include <cstdio>

#include "browser/objects_owner.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jediting.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "prefs/preferences.h"

namespace kiv::browser {
namespace {

// Builds and serves the owner's boxes in the browser's patcher. The layout calls create the tree
// and the check box once and register the owner for their notifications, which all arrive in
// objectsowner_notify. When the tree reports "vis" it is filled from the tabs that finalize built;
// a new selection or a changed check box asks the browser to send its query again. Which items are
// open is kept in a table for the whole run, so it outlives the boxes that close removes.
symbol* objtree_font()
{
    symbol* s = preferences_getsystemfontname();
    return s && *s->name ? s : gensym("DejaVu Sans");
}

// The box is passed by reference so that the owner's own field becomes null; the layout calls then
// know to create it again, and closing twice does no harm.
void objtree_freebox(t_objectsowner* x, object*& box)
{
    if (!box)
        return;
    // Detaching first keeps the owner from being notified by a box that is being deleted.
    object_detach_byptr(x, box);
    // A box that sits in a patcher is deleted through that patcher; only one without a patcher is
    // freed directly.
    object* patcher = jbox_get_patcher(box);
    if (patcher)
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher*>(patcher), reinterpret_cast<t_jbox*>(box));
    else
        object_free(box);
    box = nullptr;
}

void objtree_setcheck(t_objectsowner* x)
{
    atom a;
    atom_setlong(&a, x->operators);
    object_method_typed(jbox_get_object(x->checkbox), gensym("set"), 1, &a, nullptr);
}

// The items of a tab dictionary's "tabs" list.
void objtree_tabs(t_dictionary* d, long* ac, atom** av)
{
    *ac = 0;
    *av = nullptr;
    // A missing dictionary or list leaves the count at 0, so the caller's loop does not run.
    t_atomarray* list = nullptr;
    if (d && dictionary_getatomarray(d, gensym("tabs"), reinterpret_cast<object**>(&list)) == 0 && list)
        atomarray_getatoms(list, ac, av);
}

void objtree_restoreopen(object* item, symbol* name)
{
    // Using find avoids adding an entry for each name looked up. The key is the item's text alone,
    // so equal tag names under two packages share one entry.
    const auto it = objectsowner_openitems().find(name->name);
    if (it != objectsowner_openitems().end() && it->second)
        object_method(item, gensym("setopen"), 1L);
}

}  // namespace

std::map<std::string, long>& objectsowner_openitems()
{
    static std::map<std::string, long> items;
    return items;
}

void objectsowner_filtertab_layout(t_objectsowner* x, object* browser, object* patcher, object*, t_rect* r)
{
    // Stored even without a rectangle, because notify needs the browser to send queries.
    x->browser = browser;
    if (!r)
        return;
    // An existing tree is only moved; its items are added on "vis".
    if (x->tree) {
        jbox_set_rect(x->tree, r);
        return;
    }
    x->tree = static_cast<object*>(newobject_sprintf(patcher, "@kivclass jdtquery @patching_rect %.2f %.2f %.2f %.2f",
                                                     r->x, r->y, r->width, r->height));
    if (x->tree)
        object_attach_byptr_register(x, x->tree, gensym("box"));
}

void objectsowner_populate_dtquery(t_objectsowner* x)
{
    if (!x->tree)
        return;
    long ac = 0;
    atom* av = nullptr;
    objtree_tabs(x->tabs, &ac, &av);
    symbol* all = gensym_tr("All");
    for (long i = 0; i < ac; ++i) {
        auto* tab = static_cast<t_dictionary*>(atom_getobj(av + i));
        symbol* label = nullptr;
        if (!tab || dictionary_getsym(tab, gensym("label"), &label) != 0 || !label)
            continue;
        // The null parent makes a top-level item. Passing x->tabs as the associated object is what
        // lets objectsowner_query tell a package from a tag.
        auto* item = static_cast<object*>(object_method(x->tree, gensym("add"), nullptr, label, x->tabs));
        if (!item)
            continue;
        t_atomarray* subs = nullptr;
        long sc = 0;
        atom* sv = nullptr;
        if (dictionary_getatomarray(tab, gensym("subcategories"), reinterpret_cast<object**>(&subs)) == 0 && subs)
            atomarray_getatoms(subs, &sc, &sv);
        for (long k = 0; k < sc; ++k) {
            // The "All" entry is skipped because the package item itself stands for all its tags.
            symbol* sub = atom_getsym(sv + k);
            if (!sub || sub == all || !*sub->name)
                continue;
            auto* child = static_cast<object*>(object_method(x->tree, gensym("add"), item, sub, nullptr));
            // Both names must match, since two packages can have the same tag.
            if (child && label == x->selpackage && sub == x->seltag)
                object_method(child, gensym("select"));
            if (child)
                objtree_restoreopen(child, sub);
        }
        // An empty tag means that a whole package, or "All", was selected last.
        if (label == x->selpackage && (!x->seltag || !*x->seltag->name))
            object_method(item, gensym("select"));
        objtree_restoreopen(item, label);
    }
}

void objectsowner_option_layout(t_objectsowner* x, object* browser, object* patcher, object*, t_rect* r)
{
    x->browser = browser;
    // On a later layout only the check mark is brought up to date; the boxes keep their places.
    if (x->checkbox) {
        objtree_setcheck(x);
        return;
    }
    if (!r)
        return;
    // For r->x = 100 the check box spans 105 to 129 and the label starts at 123.
    x->checkbox = static_cast<object*>(newobject_sprintf(
        patcher, "@kivclass radiogroup @itemtype 1 @size 1 @patching_rect %.2f %.2f %.2f %.2f @bgcolor 0 0 0 0",
        r->x + 5, r->y + 2, 24.0, 24.0));
    if (x->checkbox)
        jcolor_linkcolor(x->checkbox, gensym("toolbar_enabled_off"), gensym("activecolor"));
    char label[256];
    std::snprintf(label, sizeof label, "%s", str_tr("Show Math Operators"));
    x->checklabel = static_cast<object*>(newobject_sprintf(
        patcher, "@kivclass comment @patching_rect %.2f %.2f %.2f %.2f @fontsize 11 @fontname %s @text %s", r->x + 23,
        r->y + 2, 115.0, 24.0, objtree_font()->name, mayquote(label)));
    if (x->checklabel)
        jcolor_linkcolor(x->checklabel, gensym("toolbar_enabled_off"), gensym("textcolor"));
    // The state is set before the owner is attached, so this first change cannot come back as
    // "modified" and send a query.
    if (x->checkbox) {
        objtree_setcheck(x);
        object_attach_byptr_register(x, x->checkbox, gensym("box"));
    }
}

void objectsowner_notify(t_objectsowner* x, symbol*, symbol* msg, void* sender, void* data)
{
    // Boxes not yet created are null, so a null sender would otherwise match one of them.
    if (!sender)
        return;
    if (sender == x->tree) {
        if (msg == gensym("vis")) {
            objectsowner_populate_dtquery(x);
        } else if (msg == gensym("selected")) {
            // The selection is not stored here; objectsowner_query reads it from the tree.
            if (x->browser)
                object_method(x->browser, gensym("sendquery"));
        } else if ((msg == gensym("itemopened") || msg == gensym("itemclosed")) && data) {
            auto* name = static_cast<symbol*>(object_method(static_cast<object*>(data), gensym("getname")));
            if (name)
                objectsowner_openitems()[name->name] = msg == gensym("itemopened") ? 1 : 0;
        }
        return;
    }
    if (sender == x->checkbox && msg == gensym("modified")) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_getvalueof(jbox_get_object(x->checkbox), &ac, &av) == 0 && av) {
            // Any nonzero value becomes 1. If the value cannot be read, the old setting stays, but
            // the query is still sent.
            x->operators = ac > 0 && atom_getlong(av) != 0 ? 1 : 0;
            // The atoms returned by object_getvalueof belong to the caller and must be freed.
            sysmem_freeptr(av);
        }
        if (x->browser)
            object_method(x->browser, gensym("sendquery"));
    }
}

void objectsowner_close(t_objectsowner* x)
{
    objtree_freebox(x, x->checkbox);
    objtree_freebox(x, x->checklabel);
    objtree_freebox(x, x->tree);
}

}  // namespace kiv::browser
