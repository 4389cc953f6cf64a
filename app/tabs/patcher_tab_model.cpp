// The tab entries of patchers shown on tabs, and the host patchers' tab lists.
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jnotify.h"
#include "kiv/jqueries.h"
#include "kiv/linklist.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "tabs/patcher_tabs.h"

namespace {

using kiv::objects::as_method;

kivclass* s_class = nullptr;

t_patchertabimpl* own_entry(t_jpatcher* p)
{
    return static_cast<t_patchertabimpl*>(p->tabrecord);
}

object* box_of(t_jpatcher* p)
{
    // The patcher's own box comes first; otherwise its assoc object is asked for one. Null means
    // the patcher sits in no box that can be found.
    if (p->box)
        return p->box;
    return p->assoc ? static_cast<object*>(object_method(p->assoc, gensym("parentbox"))) : nullptr;
}

void attach_box(t_patchertabimpl* x)
{
    // The box is looked up once and then kept, so later calls do not attach a second time.
    // entry_free detaches it.
    if (x->box)
        return;
    x->box = box_of(x->tabpatcher);
    if (x->box)
        object_attach_byptr_register(x, x->box, gensym("box"));
}

bool in_order(t_linklist* list)
{
    // Each entry is compared with the one before it. The list is out of order as soon as a later
    // entry belongs before its neighbour; boxes at the same position count as ordered.
    for (t_atom_long i = 1, n = linklist_getsize(list); i < n; ++i)
        if (jpatcher_addtab_cmpfun(linklist_getindex(list, i), linklist_getindex(list, i - 1)))
            return false;
    return true;
}

void place(t_patchertabimpl* x, t_jpatcher* host)
{
    // An entry is on one list at a time, so it leaves its old host before it joins another.
    if (x->host)
        jpatcher_removetab(x->host, x);
    // Mode 0 or a null host ends here, which makes place serve as plain removal as well.
    if (x->mode == 0 || !host)
        return;
    attach_box(x);
    // jpatcher_addtab does not set the host itself. It must be known before the host's
    // "tabschanged" goes out, because the tab's name and later removal depend on it.
    x->host = host;
    jpatcher_addtab(host, x);
}

// Sets the mode of the patcher's own entry (made when missing); a changed mode re-places an
// entry that is on a list.
t_patchertabimpl* entry_with_mode(t_jpatcher* p, t_atom_long mode)
{
    t_patchertabimpl* e = own_entry(p);
    if (!e) {
        e = patchertabimpl_new(p, mode);
        p->tabrecord = e;
    } else if (e->mode != mode) {
        // Only an entry already on a list is placed again, and on the same host. Going from mode 1
        // to 2 therefore keeps the old host here; set_showontab then moves the entry to the
        // top-level patcher.
        t_jpatcher* host = e->host;
        e->mode = mode;
        if (host)
            place(e, host);
    }
    return e;
}

// One atom for a getter, in the caller's place when it has one.
atom* one_atom(t_atom_long* ac, atom** av)
{
    char allocated = 0;
    long n = static_cast<long>(*ac);
    if (atom_alloc(&n, av, &allocated) != 0)
        return nullptr;
    *ac = 1;
    return *av;
}

void* entry_new(symbol*, t_atom_long, atom*)
{
    return object_alloc(s_class);
}

void entry_free(t_patchertabimpl* x)
{
    // The host's list only refers to its entries, so an entry must take itself off before its
    // memory goes.
    if (x->host)
        jpatcher_removetab(x->host, x);
    if (x->box)
        object_detach_byptr(x, x->box);
    x->box = nullptr;
}

t_kiv_err get_tabname(t_patchertabimpl* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = one_atom(ac, av);
    if (!a)
        return -1;
    atom_setsym(a, patchertabimpl_tabname(x));
    return 0;
}

void entry_notify(t_patchertabimpl* x, symbol*, symbol* msg, void* sender, void* data)
{
    // Only changes of the entry's own box matter, and only while the entry is on a list.
    if (!x->host || sender != x->box || msg != gensym("attr_modified") || !data)
        return;
    if (object_method(data, gensym("getname")) != gensym("patching_rect"))
        return;
    // The sort and the notice are needed only when the move changed the order. With boxes at x 10
    // and 50, moving the first to 40 does nothing, while moving it to 60 swaps the two tabs.
    if (x->host->tabs && !in_order(x->host->tabs) && !x->host->freed) {
        linklist_sort(x->host->tabs, &jpatcher_addtab_cmpfun);
        jpatcher_patchernotify(x->host, gensym("tabschanged"));
    }
}

void entry_updatename(t_patchertabimpl* x)
{
    // The entry stores no name; patchertabimpl_tabname works it out on each call, so a rename only
    // has to tell the host.
    if (x->host)
        jpatcher_patchernotify(x->host, gensym("tabschanged"));
}

// The patcher layer places the entry when its patcher goes into a box of outer.
void entry_addtab(t_patchertabimpl* x, t_jpatcher* outer)
{
    // Mode 2 climbs from outer to its top-level patcher; other modes use outer itself, and place
    // drops the entry when the mode is 0.
    place(x, x->mode == 2 && outer ? jpatcher_get_toppatcher(outer) : outer);
}

void entry_removetab(t_patchertabimpl* x)
{
    if (x->host)
        jpatcher_removetab(x->host, x);
}

t_kiv_err get_showontab(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = one_atom(ac, av);
    if (!a)
        return -1;
    atom_setlong(a, own_entry(x) ? own_entry(x)->mode : 0);
    return 0;
}

t_kiv_err set_showontab(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    const t_atom_long v = ac > 0 && av ? atom_getlong(av) : 0;
    t_jpatcher* host = nullptr;
    // Without a box there is no host yet: only the mode is stored, and entry_addtab can place the
    // entry later.
    if (box_of(x))
        host = v == 2 ? jpatcher_get_toppatcher(x) : jpatcher_get_parentpatcher(x);
    // A patcher is not listed on itself through this attribute; its root tab comes from
    // jpatcher_set_showrootpatcherontab.
    if (host == x)
        host = nullptr;
    // The mode must be set before place runs, since place reads it to decide between adding and
    // removing.
    t_patchertabimpl* e = entry_with_mode(x, v);
    if (host)
        place(e, host);
    return 0;
}

t_kiv_err get_showroot(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = one_atom(ac, av);
    if (!a)
        return -1;
    atom_setlong(a, x->showrootpatcherontab);
    return 0;
}

t_kiv_err set_showroot(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    jpatcher_set_showrootpatcherontab(x, ac > 0 && av && atom_getlong(av) != 0);
    return 0;
}

void* gettabpatcherbyname(t_jpatcher* x, symbol* name)
{
    return jpatcher_gettabpatcherbyname(x, name);
}

void* gettabpatcherbyindex(t_jpatcher* x, t_atom_long index)
{
    return jpatcher_gettabpatcherbyindex(x, index);
}

}  // namespace

extern "C" {

t_kiv_err patchertabimpl_initclass(void)
{
    if (s_class)
        return 0;
    kivclass* c = class_new("patchertabimpl", as_method(&entry_new), as_method(&entry_free),
                            sizeof(t_patchertabimpl), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_addattr(c, attribute_new("tabname", gensym("symbol"), 0x202, as_method(&get_tabname), nullptr));
    class_addattr(c, attr_offset_new("tabpatcher", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(t_patchertabimpl, tabpatcher)));
    class_addmethod(c, as_method(&entry_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&entry_updatename), "updatename", atomtype_cant, 0);
    class_addmethod(c, as_method(&entry_addtab), "addtab", atomtype_cant, 0);
    class_addmethod(c, as_method(&entry_removetab), "removetab", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0)
        return -1;
    // The class is remembered only once it is registered, so after a failure the next call tries
    // again.
    s_class = c;
    return 0;
}

t_patchertabimpl* patchertabimpl_new(t_jpatcher* tabpatcher, t_atom_long mode)
{
    // The class is made on first use, so entries can be created before install_patcher_tabs has
    // run.
    if (patchertabimpl_initclass() != 0)
        return nullptr;
    auto* x = static_cast<t_patchertabimpl*>(object_alloc(s_class));
    if (x) {
        x->mode = mode;
        x->tabpatcher = tabpatcher;
    }
    return x;
}

symbol* patchertabimpl_tabname(t_patchertabimpl* x)
{
    symbol* title = x && x->tabpatcher ? jpatcher_get_windowtitle(x->tabpatcher, nullptr) : nullptr;
    const char* text = title && title->name[0] ? title->name : "unnamed";
    // An entry whose patcher is also its host is the root tab: the title "main" becomes "main
    // (root)". An entry on no list has a null host and keeps the plain title.
    if (!x || x->tabpatcher != x->host)
        return gensym(text);
    char root[2048];
    std::snprintf(root, sizeof root, "%s (root)", text);
    return gensym(root);
}

t_atom_long jpatcher_addtab_cmpfun(void* a, void* b)
{
    object* ba = box_of(static_cast<t_patchertabimpl*>(a)->tabpatcher);
    // An entry without a box goes first, which puts the root tab of a boxless top-level patcher in
    // front.
    if (!ba)
        return 1;
    object* bb = box_of(static_cast<t_patchertabimpl*>(b)->tabpatcher);
    if (!bb)
        return 0;
    t_rect ra{}, rb{};
    jbox_get_patching_rect(ba, &ra);
    jbox_get_patching_rect(bb, &rb);
    // The result is a yes or no to "a goes before b", not a three-way value. Order is left to
    // right, then top to bottom: (10, 50) comes before (20, 0), and (10, 5) before (10, 30).
    return ra.x < rb.x || (ra.x == rb.x && ra.y < rb.y);
}

void jpatcher_addtab(t_jpatcher* host, t_patchertabimpl* entry)
{
    if (!host || !entry)
        return;
    if (!host->tabs) {
        host->tabs = linklist_new();
        if (!host->tabs)
            return;
        // The list holds references, so freeing it leaves the entries alive.
        linklist_flags(host->tabs, LINKLIST_FLAG_REFERENCE);
        // Applies the stored root flag now that there is a list. This comes back into
        // jpatcher_addtab for the root entry, but the list is already set, so this block is not
        // entered again.
        jpatcher_set_showrootpatcherontab(host, host->showrootpatcherontab);
        // The patcher's single tabrecord now serves as its root tab entry, and "showontab" would
        // change that same record.
        object_attr_setdisabled(host, gensym("showontab"), 1);
    }
    // An entry already on the list is not added twice, though the notice below still goes out.
    if (linklist_objptr2index(host->tabs, entry) < 0)
        linklist_insert_sorted(host->tabs, entry, &jpatcher_addtab_cmpfun);
    jpatcher_patchernotify(host, gensym("tabschanged"));
}

void jpatcher_removetab(t_jpatcher* host, t_patchertabimpl* entry)
{
    if (!host || !entry || !host->tabs)
        return;
    linklist_chuckobject(host->tabs, entry);
    // The back link is cleared only if it points to this host, so an entry that belongs elsewhere
    // keeps its link.
    if (entry->host == host)
        entry->host = nullptr;
    t_patchertabimpl* own = own_entry(host);
    const t_atom_long left = linklist_getsize(host->tabs);
    // With the root tab and one other listed, removing the other leaves 1 entry, the host's own,
    // and the list is given up.
    if (left == 0 || (own && left == 1 && linklist_getindex(host->tabs, 0) == own)) {
        // Only the root tab (or nothing) is left: the host stops hosting. Take the list away
        // first, so the root entry's own removal finds nothing to do.
        t_linklist* list = host->tabs;
        host->tabs = nullptr;
        if (own) {
            // With the record cleared, entry_with_mode makes a new entry when the patcher hosts
            // again. The root choice survives in showrootpatcherontab, which jpatcher_addtab
            // applies.
            host->tabrecord = nullptr;
            own->host = nullptr;
            object_free(own);
        }
        object_free(list);
    }
    // A host that is itself being freed gets no notice.
    if (!host->freed)
        jpatcher_patchernotify(host, gensym("tabschanged"));
}

void jpatcher_set_showrootpatcherontab(t_jpatcher* x, t_atom_long flag)
{
    if (!x)
        return;
    // The flag is stored even when there is no tab list; it takes effect when the first tab
    // arrives.
    x->showrootpatcherontab = flag ? 1 : 0;
    if (!x->tabs)
        return;
    t_patchertabimpl* e = entry_with_mode(x, x->showrootpatcherontab);
    if (e->host)
        jpatcher_removetab(e->host, e);
    if (e->mode == 0 || !x->tabs)
        return;
    attach_box(e);
    // Being its own host is what marks the entry as the root tab in patchertabimpl_tabname.
    e->host = x;
    jpatcher_addtab(x, e);
}

t_atom_long jpatcher_matchtabname(t_patchertabimpl* entry, symbol* name)
{
    t_jpatcher* p = entry ? entry->tabpatcher : nullptr;
    if (!p || !name)
        return 0;
    // A title that is not empty hides the name: a patcher titled "Mixer" and named "p1" matches
    // only "Mixer". Symbols are unique per text, so comparing pointers is enough, and the "(root)"
    // suffix plays no part.
    if (p->title && p->title->name[0])
        return p->title == name;
    return p->name == name;
}

t_jpatcher* jpatcher_gettabpatcherbyname(t_jpatcher* x, symbol* name)
{
    // The search follows tab order, so of two tabs with the same name the earlier one is found.
    for (t_atom_long i = 0, n = x && x->tabs ? linklist_getsize(x->tabs) : 0; i < n; ++i) {
        auto* e = static_cast<t_patchertabimpl*>(linklist_getindex(x->tabs, i));
        if (jpatcher_matchtabname(e, name))
            return e->tabpatcher;
    }
    return nullptr;
}

t_jpatcher* jpatcher_gettabpatcherbyindex(t_jpatcher* x, t_atom_long index)
{
    auto* e = x && x->tabs ? static_cast<t_patchertabimpl*>(linklist_getindex(x->tabs, index)) : nullptr;
    return e ? e->tabpatcher : nullptr;
}

void jpatcher_register_tab(kivclass* c)
{
    // The method added near the end of this function marks a class that already has the tab
    // attributes, so a second call adds nothing.
    if (!c || class_mess(c, gensym("gettabpatcherbyname")))
        return;
    patchertabimpl_initclass();
    class_addattr(c, attribute_new("showontab", gensym("atom"), 0, as_method(&get_showontab),
                                   as_method(&set_showontab)));
    class_attr_addattr_format(c, "showontab", "label", gensym("symbol"), 0, "s",
                              gensym(str_tr("Show on Patcher Tab")));
    class_attr_addattr_parse(c, "showontab", "style", gensym("symbol"), 0, "enumindex");
    // The order of these names is the meaning of the stored number: 0 none, 1 parent, 2 top-level,
    // as set_showontab and place read it.
    class_attr_addattr_format(c, "showontab", "enumvals", gensym("atom"), 0, "sss", gensym(str_tr("none")),
                              gensym(str_tr("parent")), gensym(str_tr("top-level")));
    class_attr_addattr_parse(c, "showontab", "selfsave", gensym("long"), 0, "1");
    class_attr_addattr_format(c, "showontab", "category", gensym("symbol"), 0, "s", gensym(str_tr("View")));
    class_addattr(c, attribute_new("showrootpatcherontab", gensym("char"), 0, as_method(&get_showroot),
                                   as_method(&set_showroot)));
    class_attr_addattr_parse(c, "showrootpatcherontab", "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_format(c, "showrootpatcherontab", "label", gensym("symbol"), 0, "s",
                              gensym(str_tr("Show Root Patcher on Tab")));
    class_attr_addattr_parse(c, "showrootpatcherontab", "invisible", gensym("long"), 0, "1");
    class_addmethod(c, as_method(&gettabpatcherbyname), "gettabpatcherbyname", atomtype_cant, 0);
    class_addmethod(c, as_method(&gettabpatcherbyindex), "gettabpatcherbyindex", atomtype_cant, 0);
}

}

namespace kiv::app {

t_kiv_err install_patcher_tabs()
{
    if (patchertabimpl_initclass() != 0)
        return -1;
    register_class_registration_hook("jpatcher", &jpatcher_register_tab);
    // The hook serves a later registration of the class; this call serves one that already exists,
    // and does nothing when the class is not found.
    jpatcher_register_tab(class_findbyname(gensym("nobox"), gensym("jpatcher")));
    return 0;
}

}  // namespace kiv::app
