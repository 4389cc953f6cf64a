// The drawer controller: one per patcher view. It knows the sidebar's tabs, makes the panel
// views on first use and asks the view to open the drawer with them.
#include "drawer/drawer_controller.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jinspector_controller.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/snapshotwindow.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "kiv/viewanswers.h"

namespace {

using kiv::objects::as_method;

// Runs the sidebar of one patcher view. A tab request finds or makes a panel view, keeps it in the
// controller and sends it to the patcher view, whose "opendrawerwithpatcherview" handler opens the
// drawer and sets "activeview" back here. Panels of other subsystems come through a table of
// function pointers that the program fills in. The tab titles and the preferences are shared by
// all controllers, and the titles exist only after drawercontroller_initclass has run. Panel
// pointers are plain references, so the "free" notification has to clear them.
kivclass* s_class = nullptr;
symbol* s_titles[7] = {};
t_atom_long s_width = 400;
t_atom_long s_newshows = 1;
t_atom_long s_helpshows = 1;
// Starts with null pointers; each call through the table tests its entry first, so a subsystem can
// be absent.
t_drawer_services s_services{};

symbol* sym(const char* s)
{
    return gensym(s);
}

// The order must match the titles in drawercontroller_initclass. The view's "keepopenkivsidebar"
// handler also relies on it, since it asks for the console title by the index 2.
enum Tab { inspectorTab, referenceTab, consoleTab, lessonsTab, snapshotsTab, mappingsTab, searchTab };

object* current_tab_view(t_drawercontroller* x)
{
    if (!x->view)
        return nullptr;
    auto* v = patcherview_get_currenttab(x->view);
    return v ? v : x->view;
}

object* patcher_of(object* view)
{
    return view ? static_cast<object*>(object_attr_getobj(view, sym("patcher"))) : nullptr;
}

object* assoc_of(object* patcher)
{
    return patcher ? static_cast<object*>(object_method(patcher, sym("getassoc"))) : nullptr;
}

// A null panel has to stop here. The view's handler takes null as a request for the active view or
// the default tab, and the default tab leads back to drawercontroller_clicked, so a missing
// console service could loop.
void open_with(t_drawercontroller* x, object* panel)
{
    if (x->view && panel)
        object_method(x->view, sym("opendrawerwithpatcherview"), panel);
}

// The slot is emptied before the view is told to close, so anything that runs during the close
// finds no pointer to a dying view.
void close_view(object*& v)
{
    object* view = v;
    v = nullptr;
    if (view)
        object_method(view, sym("close"));
}

void* drawer_new(symbol*, t_atom_long argc, atom* argv)
{
    object* view = argc > 0 ? static_cast<object*>(atom_getobj(argv)) : nullptr;
    return drawercontroller_new(view);
}

void drawer_free(t_drawercontroller* x)
{
    // The controller detaches before it closes any panel, because the active view can be one of
    // those panels and its end should not notify a controller that is being freed.
    if (x->activeview)
        object_detach_byptr(x, x->activeview);
    x->activeview = nullptr;
    if (x->view)
        object_detach_byptr(x, x->view);
    close_view(x->consoleview);
    close_view(x->referenceview);
    close_view(x->panels[0]);
    close_view(x->panels[1]);
    close_view(x->mappingsview);
    close_view(x->searchview);
    close_view(x->snapshotsview);
    if (object* window = x->snapshotswindow) {
        x->snapshotswindow = nullptr;
        object_detach_byptr(x, window);
        object_free(window);
    }
}

t_kiv_err drawer_notify(t_drawercontroller* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg != sym("free"))
        return 0;
    // The active view is often held in a panel slot as well, so the loop below runs whichever
    // branch was taken here.
    if (sender == x->activeview)
        x->activeview = nullptr;
    else if (sender == x->view)
        x->view = nullptr;
    // A panel view that goes by itself is forgotten.
    for (object** slot : {&x->consoleview, &x->referenceview, &x->mappingsview, &x->searchview, &x->inspector,
                           &x->snapshotsview, &x->snapshotswindow})
        if (*slot == sender)
            *slot = nullptr;
    return 0;
}

// The snapshots window's holder: the window of the controller's view, its current tab, and the
// window's view handed back to be shown in the drawer.
void holder_getholder(t_drawercontroller* x, object** out)
{
    if (out)
        *out = x->view ? patcherview_get_window(x->view) : nullptr;
}

void holder_currenttab(t_drawercontroller* x, object** out)
{
    if (out)
        *out = current_tab_view(x);
}

void holder_setdocwindowview(t_drawercontroller* x, object* view)
{
    // Storing the view lets drawercontroller_snapshots show it again on the next visit instead of
    // making another window.
    x->snapshotsview = view;
    open_with(x, view);
}

t_kiv_err set_activeview(t_drawercontroller* x, void*, t_atom_long ac, atom* av)
{
    auto* v = ac > 0 && av ? static_cast<object*>(atom_getobj(av)) : nullptr;
    // The old view is detached before the new one is attached, so setting the same view twice
    // leaves one attachment. An empty or null value just clears the field.
    if (x->activeview)
        object_detach_byptr(x, x->activeview);
    x->activeview = v;
    if (v)
        object_attach_byptr(x, v);
    return 0;
}

t_kiv_err alloc_atoms(t_atom_long n, t_atom_long* ac, atom** av)
{
    char alloc = 0;
    long count = 0;
    if (!ac || !av || atom_alloc_array(static_cast<long>(n), &count, av, &alloc) != 0 || !*av)
        return -1;
    *ac = n;
    return 0;
}

t_kiv_err get_tabs(t_drawercontroller* x, void*, t_atom_long* ac, atom** av)
{
    object* assoc = assoc_of(patcher_of(x->view));
    t_atom_long n = 0;
    atom* given = nullptr;
    // A list from the patcher's associate replaces the standard tabs, and its atoms pass to the
    // caller as they are. An empty or failed answer is freed below and the seven titles are used.
    if (assoc && object_attr_get(assoc, sym("drawertabs")) &&
        object_attr_getvalueof(assoc, sym("drawertabs"), &n, &given) == 0 && n > 0) {
        *ac = n;
        *av = given;
        return 0;
    }
    sysmem_freeptr(given);
    if (alloc_atoms(7, ac, av) != 0)
        return -1;
    for (int i = 0; i < 7; ++i)
        atom_setsym(*av + i, s_titles[i]);
    return 0;
}

// A drawer width given as a positive number, else 0.
t_atom_long width_of(t_atom_long ac, const atom* av)
{
    // A float of 350.7 gives 350, while -20, a symbol or an empty list gives 0, which the setters
    // take as no width.
    if (ac < 1 || !av || (atom_gettype(av) != atomtype_long && atom_gettype(av) != atomtype_float))
        return 0;
    return std::max<t_atom_long>(atom_getlong(av), 0);
}

t_atom_long own_width(t_drawercontroller* x)
{
    return x->view ? object_attr_getlong(x->view, sym("drawerwidth")) : 0;
}

t_kiv_err get_drawerwidth(t_drawercontroller* x, void*, t_atom_long* ac, atom** av)
{
    if (alloc_atoms(1, ac, av) != 0)
        return -1;
    // A view's own width wins and 0 means it has none: with a shared width of 400, an own width of
    // 520 reads as 520 and an own width of 0 as 400.
    const t_atom_long own = own_width(x);
    atom_setlong(*av, own != 0 ? own : s_width);
    return 0;
}

t_kiv_err set_drawerwidth(t_drawercontroller* x, void*, t_atom_long ac, atom* av)
{
    // Only a view without a width of its own changes the shared width. The preference setter
    // further down has no such condition.
    if (const t_atom_long w = width_of(ac, av); w > 0 && own_width(x) == 0)
        s_width = w;
    return 0;
}

t_kiv_err get_option(t_atom_long value, t_atom_long* ac, atom** av)
{
    if (alloc_atoms(1, ac, av) != 0)
        return -1;
    atom_setlong(*av, value);
    return 0;
}

t_kiv_err get_newshows(void*, void*, t_atom_long* ac, atom** av)
{
    return get_option(s_newshows, ac, av);
}

t_kiv_err set_newshows(void*, void*, t_atom_long ac, atom* av)
{
    // Any nonzero number is stored as 1; a message without a value leaves the option alone.
    if (ac > 0 && av)
        s_newshows = atom_getlong(av) != 0;
    return 0;
}

t_kiv_err get_helpshows(void*, void*, t_atom_long* ac, atom** av)
{
    return get_option(s_helpshows, ac, av);
}

t_kiv_err set_helpshows(void*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        s_helpshows = atom_getlong(av) != 0;
    return 0;
}

// The selected object's name for the reference page, or the patcher's file name without suffix.
symbol* reference_name(object* tabview, symbol* name_space, object** selected)
{
    *selected = nullptr;
    t_atom_long ac = 0;
    atom* av = nullptr;
    symbol* name = gensym("");
    // Only the first selected box counts. In the "box" namespace its help file name is used when
    // that service is present; in other namespaces the class name is used.
    if (tabview && object_attr_getvalueof(tabview, sym("selectedboxes"), &ac, &av) == 0 && ac > 0) {
        object* box = static_cast<object*>(atom_getobj(av));
        object* o = box ? jbox_get_object(box) : nullptr;
        *selected = o;
        if (o && name_space == sym("box"))
            name = s_services.helpfilename ? s_services.helpfilename(o) : object_classname(o);
        else if (o)
            name = object_classname(o);
        sysmem_freeptr(av);
        // The result is never null, so drawercontroller_reference can read its text without a
        // test.
        return name ? name : gensym("");
    }
    sysmem_freeptr(av);
    object* patcher = patcher_of(tabview);
    symbol* file = patcher ? object_attr_getsym(patcher, sym("filename")) : nullptr;
    if (file && file->name[0]) {
        std::string base = file->name;
        const auto dot = base.rfind('.');
        // Only the last suffix goes, so "filter.v2.txt" becomes "filter.v2". A name whose only dot
        // comes first, such as ".setup", stays whole.
        if (dot != std::string::npos && dot > 0)
            base.erase(dot);
        name = gensym(base.c_str());
    }
    return name;
}

}  // namespace

extern "C" {

t_drawer_services* drawercontroller_services(void)
{
    return &s_services;
}

t_atom_long* drawercontroller_globalwidth(void)
{
    // Hands out the variable itself, so a write through the pointer skips the check for a positive
    // number that the setters make.
    return &s_width;
}

t_atom_long* drawercontroller_newpatchershowsdrawer(void)
{
    return &s_newshows;
}

t_atom_long* drawercontroller_helppatchershowsdrawer(void)
{
    return &s_helpshows;
}

t_kiv_err drawercontroller_attrget_drawerwidth_pref(void*, void*, t_atom_long* ac, atom** av)
{
    return get_option(s_width, ac, av);
}

t_kiv_err drawercontroller_attrset_drawerwidth_pref(void*, void*, t_atom_long ac, atom* av)
{
    if (const t_atom_long w = width_of(ac, av); w > 0)
        s_width = w;
    return 0;
}

void drawercontroller_defineprefs(t_drawer_definepref define)
{
    if (!define)
        return;
    define("newpatchershowsdrawer", "long", "New Patcher Shows Sidebar", "Interface", as_method(&get_newshows),
           as_method(&set_newshows));
    define("helppatchershowsdrawer", "long", "Help Patcher Shows Sidebar", "Interface", as_method(&get_helpshows),
           as_method(&set_helpshows));
    define("drawerwidth", "long", "Patcher Drawer Width", "Drawer", as_method(&drawercontroller_attrget_drawerwidth_pref),
           as_method(&drawercontroller_attrset_drawerwidth_pref));
}

symbol* drawercontroller_tabtitle(t_atom_long index)
{
    // Besides an index outside 0 to 6, a call before drawercontroller_initclass also gives null,
    // since the titles are not filled in yet.
    return index >= 0 && index < 7 ? s_titles[index] : nullptr;
}

t_kiv_err drawercontroller_initclass(void)
{
    // The class pointer is set only after registration succeeds, so later calls return here and a
    // failed attempt is tried again.
    if (s_class)
        return 0;
    const char* titles[7] = {"Inspector", "Reference", "Kiv", "Lessons", "Snapshots", "Mappings", "Search"};
    // Tabs are told apart by comparing these symbols, so callers must pass the translated title,
    // as the view's tab commands do with gensym_tr.
    for (int i = 0; i < 7; ++i)
        s_titles[i] = gensym_tr(titles[i]);
    kivclass* c = class_new("drawercontroller", as_method(&drawer_new), as_method(&drawer_free),
                            sizeof(t_drawercontroller), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&drawer_notify), "notify", atomtype_cant, 0);
    // The view's "showmappings" opens the tab by message.
    class_addmethod(c, as_method(&drawercontroller_mappings), "mappings", atomtype_cant, 0);
    class_addmethod(c, as_method(&holder_getholder), "getholder", atomtype_cant, 0);
    class_addmethod(c, as_method(&holder_currenttab), "currenttabpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&holder_setdocwindowview), "setdocwindowview", atomtype_cant, 0);
    // The setter keeps the attachment in step with the field, so a new active view should be set
    // through the attribute and not written into the struct.
    class_addattr(c, attr_offset_new("activeview", sym("object"), 0, nullptr, as_method(&set_activeview),
                                     static_cast<t_atom_long>(offsetof(t_drawercontroller, activeview))));
    class_addattr(c, attr_offset_new("activeviewname", sym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_drawercontroller, activeviewname))));
    class_addattr(c, attribute_new("tabs", sym("symbol"), 0x200, as_method(&get_tabs), nullptr));
    class_addattr(c, attribute_new("drawerwidth", sym("long"), 0, as_method(&get_drawerwidth),
                                   as_method(&set_drawerwidth)));
    if (class_register(sym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_class = c;
    return 0;
}

t_drawercontroller* drawercontroller_new(object* view)
{
    if (drawercontroller_initclass() != 0)
        return nullptr;
    auto* x = static_cast<t_drawercontroller*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->view = view;
    x->activeviewname = gensym("");
    // The attachment brings the view's "free" to drawer_notify, which clears the pointer. A
    // controller without a view is allowed; its panels then have nowhere to open.
    if (view)
        object_attach_byptr(x, view);
    return x;
}

symbol* drawercontroller_defaulttab(t_drawercontroller* x)
{
    // Makes sure the titles exist, because a title is returned even for a null controller.
    drawercontroller_initclass();
    if (x && x->view && object_commandenabled(x->view, sym("dialog")))
        return s_titles[inspectorTab];
    return s_titles[consoleTab];
}

void drawercontroller_clicked(t_drawercontroller* x, symbol* tab)
{
    if (!x || !tab)
        return;
    object* tabview = current_tab_view(x);
    // The patcher's associate is offered the click first. When it sets the result to anything but
    // null, the click counts as handled and no standard panel opens.
    if (object* assoc = assoc_of(patcher_of(tabview))) {
        x->activeviewname = tab;
        void* result = nullptr;
        if (zgetfn(assoc, sym("drawertabclicked")))
            object_method(assoc, sym("drawertabclicked"), tabview, tab, &result);
        if (result)
            return;
    }
    // Mappings, snapshots and search have functions of their own and are not opened from here, so
    // for those titles only the associate can act.
    if (tab == s_titles[inspectorTab]) {
        x->activeviewname = tab;
        x->inspector = inspectorcontroller_open(current_tab_view(x), 0, 1);
    } else if (tab == s_titles[referenceTab]) {
        drawercontroller_reference(x);
    } else if (tab == s_titles[consoleTab]) {
        // The view is made on the first click and kept. When the service is missing or returns
        // null the slot stays empty, and the next click tries again.
        if (!x->consoleview && s_services.consoleview)
            x->consoleview = s_services.consoleview(&x->ob);
        x->activeviewname = tab;
        open_with(x, x->consoleview);
    }
}

void drawercontroller_reference(t_drawercontroller* x)
{
    if (!x)
        return;
    x->activeviewname = s_titles[referenceTab];
    object* tabview = current_tab_view(x);
    object* patcher = patcher_of(tabview);
    symbol* name_space = sym("box");
    // The patcher's namespace replaces "box" only when it is a nonempty symbol; without a patcher
    // the lookup is skipped.
    if (symbol* ns = patcher ? object_attr_getsym(patcher, sym("classnamespace")) : nullptr; ns && ns->name[0])
        name_space = ns;
    object* selected = nullptr;
    symbol* name = reference_name(tabview, name_space, &selected);
    // With no name to look up, as with no selection in a patcher without a file name, the page
    // already open is shown again. In other cases the panel is rebuilt, since its page depends on
    // the name.
    if (!name->name[0] && x->referenceview) {
        open_with(x, x->referenceview);
        return;
    }
    close_view(x->referenceview);
    symbol* page = nullptr;
    if (selected && s_services.refpagefilename) {
        // An empty page name is turned into null, so the panel sees one form of "no page" and has
        // the name to go by.
        page = s_services.refpagefilename(selected, name_space);
        if (page && !page->name[0])
            page = nullptr;
    }
    if (selected && name_space != sym("box"))
        name = object_classname(selected);
    object* panel = static_cast<object*>(object_new_imp(sym("nobox"), sym("refbarwindow"), name, page, nullptr,
                                                        x->view, nullptr, nullptr, nullptr, nullptr));
    object* view = panel ? static_cast<object*>(object_method(panel, sym("makepatcherview"), reinterpret_cast<void*>(1)))
                         : nullptr;
    // The old reference view is closed by now, so on failure the slot stays null. A panel that
    // gave no view is freed, and the view is asked to put away what the drawer shows.
    if (!view) {
        if (panel)
            object_free(panel);
        if (x->view)
            object_method(x->view, sym("deactivatedrawerview"));
        return;
    }
    x->referenceview = view;
    open_with(x, view);
}

void drawercontroller_mappings(t_drawercontroller* x)
{
    if (!x)
        return;
    if (!x->mappingsview) {
        object* window = s_services.showmappings ? s_services.showmappings(patcher_of(current_tab_view(x))) : nullptr;
        object* view = window ? static_cast<object*>(object_method(window, sym("makepatcherview"),
                                                                   reinterpret_cast<void*>(1)))
                              : nullptr;
        if (!window || !view)
            return;
        // The slot is filled only once both the window and its view exist. Until then the function
        // returns early, with the active tab name unchanged, and a later call starts afresh.
        x->mappingsview = view;
        if (x->view)
            object_obex_store(x->view, sym("##mappingswindow##"), window);
    }
    x->activeviewname = s_titles[mappingsTab];
    open_with(x, x->mappingsview);
}

void drawercontroller_snapshots(t_drawercontroller* x)
{
    if (!x)
        return;
    x->activeviewname = s_titles[snapshotsTab];
    // A new window hands its view over through "setdocwindowview", which shows it.
    if (!x->snapshotsview)
        snapshotwindow_new(patcher_of(current_tab_view(x)), &x->ob);
    else
        open_with(x, x->snapshotsview);
}

void drawercontroller_togglesnapshotswindow(t_drawercontroller* x)
{
    if (!x)
        return;
    // A filled slot means the window is open, so this call closes it. Clearing and detaching come
    // before the free, so the controller is not notified of an end it causes itself.
    if (object* window = x->snapshotswindow) {
        x->snapshotswindow = nullptr;
        object_detach_byptr(x, window);
        object_free(window);
        return;
    }
    // The null holder keeps this window out of the drawer, unlike the one made in
    // drawercontroller_snapshots, which gets the controller as its holder.
    x->snapshotswindow = snapshotwindow_new(patcher_of(current_tab_view(x)), nullptr);
    // When the window goes by itself, drawer_notify empties the slot, and the next toggle opens a
    // new window instead of freeing a dead one.
    if (x->snapshotswindow)
        object_attach_byptr_register(x, x->snapshotswindow, sym("nobox"));
}

void drawercontroller_search(t_drawercontroller* x)
{
    if (!x)
        return;
    x->activeviewname = s_titles[searchTab];
    // Made once like the console panel; without the service the tab name still changes, but
    // open_with gets null and shows nothing.
    if (!x->searchview && s_services.searchview)
        x->searchview = s_services.searchview(&x->ob);
    open_with(x, x->searchview);
}

}  // extern "C"
