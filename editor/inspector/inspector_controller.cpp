// The patcher inspector controller: keeps an inspector window in step with a patcher view's
// selection and the active window, rebuilds the inspector box, and saves and restores the
// state of a single inspectee. One floating controller, and one per window holder for sidebars.
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "inspector/inspector_controller_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/command.h"
#include "classes/method_call.h"
#include "kiv/jdataview.h"
#include "kiv/jediting.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"
#include "kiv/objectnew.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "kiv/viewanswers.h"

namespace kiv::editor::inspector {
namespace {

// Also the mark that the class is set up: inspectorcontroller_initclass returns at once when it is
// not null.
kivclass* s_class = nullptr;
Controller* s_floating = nullptr;
// One controller per window holder. Entries are dropped when the controller is freed or its window
// patcher goes away.
std::map<object*, Controller*> s_sidebars;
// Addresses of the controllers that exist now. controller_alive looks a pointer up here before
// anyone follows it, which matters for deferred calls and for pointers kept by outside callers.
std::set<const Controller*> s_live;

bool is_patcher(object* o)
{
    return o && object_classname(o) == sym("jpatcher");
}

object* attr_obj(object* o, const char* name)
{
    return o ? static_cast<object*>(object_attr_getobj(o, sym(name))) : nullptr;
}

// The boxes selected in the view.
std::vector<object*> selected_boxes(object* view)
{
    // Null entries are skipped, so the result can be shorter than the attribute: 3 atoms with one
    // null give 2 boxes. No view, or a failed read, gives an empty list.
    std::vector<object*> boxes;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (view && object_attr_getvalueof(view, sym("selectedboxes"), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac; ++i)
            if (object* b = static_cast<object*>(atom_getobj(av + i)))
                boxes.push_back(b);
    sysmem_freeptr(av);
    return boxes;
}

// "window" words for the patcher's window, then "exec"; nothing when the patcher has no window
// scripting.
void send_window(object* patcher, long ac, atom* av)
{
    if (!zgetfn(patcher, sym("window")))
        return;
    object_method_typed(patcher, sym("window"), ac, av, nullptr);
    atom exec;
    atom_setsym(&exec, sym("exec"));
    object_method_typed(patcher, sym("window"), 1, &exec, nullptr);
}

// Ends the notifications from the followed view. The pointer is cleared too, so a second call does
// nothing.
void detach_target(Controller* x)
{
    if (x->target)
        object_detach_byptr(x, x->target);
    x->target = nullptr;
}

void free_pieces(Controller* x)
{
    if (x->tab)
        object_detach_byptr(x, x->tab);
    // Detached before it is deleted, so that its "free" notification does not come back into
    // controller_notify during the teardown.
    if (x->insp)
        object_detach_byptr(x, x->insp);
    object* patcher = x->windowpatcher;
    for (object** box : {reinterpret_cast<object**>(&x->insp), &x->tab, &x->line}) {
        // The field is cleared before the box is deleted, so code that runs during the deletion
        // finds no half-dead piece. A box inside the window patcher is deleted through that
        // patcher; without one it is freed directly.
        object* b = *box;
        *box = nullptr;
        if (b && patcher)
            jpatcher_deleteobj(reinterpret_cast<t_jpatcher*>(patcher), reinterpret_cast<t_jbox*>(b));
        else if (b)
            object_free(b);
    }
}

// Keeps the inspector's state on the inspected object itself, where restore_state finds it the
// next time that object is shown. With several inspectees there is no single owner for it, so
// nothing is kept. It reads x->insp, so it has to run before free_pieces.
void store_state(Controller* x)
{
    if (!x->insp || objectlist_count(x->inspectees) != 1)
        return;
    t_dictionary* state = jinspector_getcachestate(x->insp);
    if (!state)
        return;
    dictionary_appendlong(state, sym("tabview"), x->viewindex);
    object_obex_store(objectlist_getfirst(x->inspectees), sym("inspectorstate"), state);
}

void defer_refresh(Controller* x);

// The counterpart of store_state, run after a new inspector is built. With tabview 2 and filter
// text "col" stored, viewindex becomes 2, the filter is set, and view 2 is selected once with the
// filter in force.
void restore_state(Controller* x)
{
    if (!x->insp || objectlist_count(x->inspectees) != 1)
        return;
    void* found = nullptr;
    if (object_obex_lookup(objectlist_getfirst(x->inspectees), sym("inspectorstate"), &found) != 0 || !found)
        return;
    auto* state = static_cast<t_dictionary*>(found);
    t_atom_long tabview = 0;
    const bool hastab = dictionary_getlong(state, sym("tabview"), &tabview) == 0;
    if (hastab)
        x->viewindex = tabview;
    symbol* filter = nullptr;
    if (dictionary_getsym(state, sym("filtertext"), &filter) == 0 && filter && filter->name[0]) {
        // The filter must be in place before the view is selected, because selecting is what
        // applies it to the rows. The search bar is then given the same text, so that it shows why
        // rows are missing.
        x->insp->rows.filtertext = filter;
        jinspector_selectview(x->insp, x->viewindex);
        if (x->windowview && zgetfn(x->windowview, sym("setsearchbartext")))
            object_method(x->windowview, sym("setsearchbartext"), filter);
    } else if (hastab) {
        controller_selectview(x, x->viewindex);
    }
    // Comes last, once the rows of the restored view exist.
    jinspector_restorecachestate(x->insp, state);
}

// Shows a view: through the tab box when it is a real one (its "activetab" notification selects
// the rows), else on the inspector directly (a placeholder box answers nothing).
void show_view(Controller* x, object* tab, t_atom_long index)
{
    if (tab)
        object_method(tab, sym("int"), reinterpret_cast<void*>(index));
    else
        controller_selectview(x, index);
}

// Picks the first view in this order: the tab saved with a single inspectee, the last tab used,
// then a default. restore_state runs later and may still replace the choice.
void initial_tab(Controller* x)
{
    if (!x->insp)
        return;
    object* tab = x->tab ? jbox_get_object(x->tab) : nullptr;
    // The tab box may hold a placeholder of another class, which would not answer the messages
    // below. Treating it as missing sends the choice straight to the inspector.
    if (tab && object_classname(tab) != sym("tab"))
        tab = nullptr;
    t_objectlist* list = x->inspectees;
    if (x->insp->savelasttab) {
        void* holder = nullptr;
        if (objectlist_count(list) == 1 &&
            object_obex_lookup(objectlist_getfirst(list), sym("inspector_tab"), &holder) == 0 && holder) {
            auto* name = static_cast<symbol*>(object_method(holder, sym("getvalue")));
            if (tab)
                object_method(tab, sym("symbol"), name);
            else
                jinspector_selectcategory(x->insp, name);
            return;
        }
        // A lasttab of -1 means that no tab has been remembered yet.
        if (jinspector_prefs()->lasttab != -1) {
            show_view(x, tab, jinspector_prefs()->lasttab);
            return;
        }
    }
    // Without a remembered tab, view 1 opens when the inspector has object rows, otherwise view 0.
    show_view(x, tab, x->insp->rows.objects ? 1 : 0);
}

void make_window(Controller* x)
{
    const double* kept = jinspector_prefs()->rect;
    const double dflt[4] = {200, 200, 500, 400};
    // The kept rectangle is x, y, width, height, as forget_window writes it. It counts only when
    // width and height are both above 0; {10, 20, 0, 0} gives way to the default 500 by 400 at
    // 200, 200.
    x->windowpatcher = inspector_makepatcher(&x->ob, kept[2] > 0 && kept[3] > 0 ? kept : dflt,
                                             sym(x->sidebar ? "inspector" : "inspectorwindow_standalone"));
}

// Replaces the inspectee list and fills the window with a new inspector and tab box. The caller
// must have removed the old pieces with free_pieces, since the fields are simply overwritten here.
void build(Controller* x, t_atom_long count, object** objects)
{
    if (x->inspectees)
        object_free(x->inspectees);
    x->inspectees = objectlist_new(count, objects);
    if (!x->windowpatcher)
        return;
    double frgba[4];
    double brgba[4];
    inspector_themecolors(frgba, brgba);
    // One of the flags depends on x->patcher, so that field has to be right before the build;
    // inspectorcontroller_checkselection sets it before calling setup.
    x->insp = inspector_makeinspector(&x->ob, x->windowpatcher, count, objects, frgba, brgba, x->tabheight,
                                      x->patcher ? 0 : 1, 0, jinspector_prefs()->showattrs, 1);
    if (!x->insp)
        return;
    // Counts the inspectors really made, so setups that return early or build nothing don't raise
    // it.
    ++x->rebuilds;
    x->insp->objtype = 1;
    x->insp->showsaveable = x->insp->rows.showsaveable = 1;
    x->insp->savelasttab = 1;
    object_attr_setlong(x->insp, sym("top_inset"), 0);
    object_attr_setlong(x->insp, sym("bottom_inset"), 0);
    x->tab = inspector_maketab(&x->ob, x->windowpatcher, x->insp, &x->line, nullptr, x->tabheight);
    // The listener goes on the object inside the box, because that object sends the "activetab"
    // change on which controller_notify switches views.
    if (x->tab)
        object_attach_byptr_register(x, jbox_get_object(x->tab), sym("box"));
    initial_tab(x);
    controller_settitle(x);
    // The widths come from patcherview_invis, which saved them when the window was last hidden, so
    // a rebuilt inspector keeps the user's columns.
    if (x->columnwidths && x->insp->dv)
        jdataview_restorecolumnwidths(x->insp->dv, x->columnwidths);
}

void layout(Controller* x)
{
    if (x->windowpatcher)
        inspector_resized(x->windowpatcher, x->insp, nullptr, x->tab ? x->tab : nullptr, x->line, x->tabheight);
}

void refresh_toolbars(Controller* x, symbol*, short, atom*)
{
    // This runs later from the low-priority queue, when the controller may already be freed. The
    // live check must come first, as it is the only test that does not read x.
    if (controller_alive(x) && x->windowview)
        object_method(x->windowview, sym("refreshtoolbars"));
}

void defer_refresh(Controller* x)
{
    defer_low(x, kiv::objects::as_method(&refresh_toolbars), nullptr, 0, nullptr);
}

// Listens to the application object's "activewindow" once that object exists.
void attach_app(Controller* x)
{
    auto* app = static_cast<object*>(sym("kiv")->binding);
    // Does nothing once attached, so it can be called repeatedly. inspectorcontroller_setup tries
    // again each time, which covers a controller made before the application object.
    if (x->app || !app)
        return;
    x->app = app;
    object_attach_byptr_register(x, app, sym("nobox"));
}

void controller_init(Controller* x, char sidebar)
{
    x->tabheight = 30;
    x->viewindex = 0;
    x->sidebar = sidebar;
    x->showpatcher = static_cast<char>(jinspector_prefs()->showpatcher);
    // From here on the controller passes controller_alive; the entry leaves the set at the very
    // start of controller_free.
    s_live.insert(x);
    attach_app(x);
}

Controller* controller_new(char sidebar)
{
    // Setting up the class also creates the floating controller through this same function. The
    // nested call returns at once because s_class is already set by then.
    if (inspectorcontroller_initclass() != 0)
        return nullptr;
    auto* x = static_cast<Controller*>(object_alloc(s_class));
    if (x)
        controller_init(x, sidebar);
    return x;
}

// Runs when the window patcher is being freed from outside. The inspector, tab and line are boxes
// of that patcher and go with it, so their pointers are only cleared, not deleted.
void forget_window(Controller* x)
{
    if (x->windowpatcher) {
        if (object* view = jpatcher_get_firstview(x->windowpatcher)) {
            t_rect r{};
            // The floating window's place is remembered for make_window. A sidebar has no place of
            // its own, and a rectangle without width is not worth keeping.
            if (!x->sidebar && patcherview_get_rect(view, &r) == 0 && r.width > 0) {
                double* kept = jinspector_prefs()->rect;
                kept[0] = r.x, kept[1] = r.y, kept[2] = r.width, kept[3] = r.height;
            }
        }
    }
    if (x->windowview)
        object_detach_byptr(x, x->windowview);
    x->windowview = nullptr;
    x->insp = nullptr;
    x->tab = nullptr;
    x->line = nullptr;
    x->windowpatcher = nullptr;
    x->patcher = nullptr;
    detach_target(x);
    if (x->sidebar && x->holder)
        s_sidebars.erase(x->holder);
    if (x->inspectees)
        object_free(x->inspectees);
    x->inspectees = nullptr;
}

void controller_free(Controller* x)
{
    // First of all, so that anything called back during the teardown already sees this controller
    // as gone.
    s_live.erase(x);
    if (x->sidebar && x->holder) {
        auto it = s_sidebars.find(x->holder);
        // The entry is removed only if it still points here; another controller may have taken
        // over the same holder.
        if (it != s_sidebars.end() && it->second == x)
            s_sidebars.erase(it);
    }
    if (x == s_floating)
        s_floating = nullptr;
    detach_target(x);
    if (x->windowview)
        object_detach_byptr(x, x->windowview);
    x->windowview = nullptr;
    // The boxes go before the window patcher, because they are deleted through it.
    free_pieces(x);
    if (object* p = x->windowpatcher) {
        // Cleared and detached before it is freed. Otherwise the patcher's "free" would reach
        // controller_notify and start forget_window on a controller that is itself being freed.
        x->windowpatcher = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
    if (x->app)
        object_detach_byptr(x, x->app);
    if (x->inspectees)
        object_free(x->inspectees);
    if (x->columnwidths)
        object_free(x->columnwidths);
}

// An attr_modified notification carries the attribute object as its data. Missing data gives null,
// which matches none of the names compared below.
symbol* attr_name(void* data)
{
    return data ? static_cast<symbol*>(object_method(data, sym("getname"))) : nullptr;
}

// Sorts messages by sender as well as by name, since "attr_modified" and "free" arrive from
// several objects. "free" is handled first: the matching pointer is dropped, because the object is
// on its way out. Branches that free the controller must return at once.
t_kiv_err controller_notify(Controller* x, symbol*, symbol* msg, void* sender, void* data)
{
    auto* from = static_cast<object*>(sender);
    if (msg == sym("free")) {
        if (from == reinterpret_cast<object*>(x->insp)) {
            x->insp = nullptr;
        } else if (from == x->windowpatcher) {
            forget_window(x);
            // A sidebar's controller is reached only through its table entry, which is gone.
            if (x->sidebar) {
                object_free(x);
                return 0;
            }
        } else if (from == x->windowview) {
            x->windowview = nullptr;
        } else if (from == x->target) {
            // Cleared without detaching, as the view is already being freed. It also keeps
            // detach_target from touching the dead view when the controller is freed next.
            x->target = nullptr;
            if (x->sidebar) {
                // Frees itself: nothing of this controller is touched afterwards.
                object_free(x);
                return 0;
            }
            inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        } else if (x->tab && from == jbox_get_object(x->tab)) {
            x->tab = nullptr;
        }
        return 0;
    }
    if (from == x->target && x->target) {
        // Selection changes during a drag are not followed; one check at the end of the drag picks
        // up the final state.
        if (msg == sym("startdrag")) {
            x->dragging = 1;
        } else if (msg == sym("enddrag")) {
            x->dragging = 0;
            inspectorcontroller_checkselection(&x->ob, 0);
        } else if (msg == sym("begintransaction")) {
            // Changes inside a transaction only set pending. Three selection changes within one
            // transaction thus cause a single check when it ends, and a transaction without any
            // causes none.
            x->transaction = 1;
            x->pending = 0;
        } else if (msg == sym("endtransaction")) {
            x->transaction = 0;
            if (x->pending) {
                x->pending = 0;
                inspectorcontroller_checkselection(&x->ob, 0);
            }
        } else if (msg == sym("attr_modified") && attr_name(data) == sym("selectedboxes") && !x->dragging) {
            if (x->transaction)
                x->pending = 1;
            else
                inspectorcontroller_checkselection(&x->ob, 0);
        }
        return 0;
    }
    // The new window is read back from the application object, as the notification itself names
    // only the attribute.
    if (from == x->app && x->app && msg == sym("attr_modified") && attr_name(data) == sym("activewindow")) {
        inspectorcontroller_activewindow(&x->ob, attr_obj(x->app, "activewindow"));
        return 0;
    }
    if (x->tab && from == jbox_get_object(x->tab) && msg == sym("attr_modified") &&
        attr_name(data) == sym("activetab")) {
        // Reached both when the user picks a tab and when show_view sends the tab an index. The
        // index is remembered as the last tab, which initial_tab falls back on for the next
        // inspector.
        const t_atom_long index = object_attr_getlong(from, sym("activetab"));
        controller_selectview(x, index);
        if (x->insp && x->insp->savelasttab)
            jinspector_prefs()->lasttab = index;
        return 0;
    }
    if (from == x->windowview && x->windowview && msg == sym("attr_modified")) {
        symbol* name = attr_name(data);
        // A hidden sidebar skips selection checks, so it has to catch up when it becomes visible.
        if (name == sym("visible") && object_attr_getlong(from, sym("visible")))
            inspectorcontroller_checkselection(&x->ob, 0);
        if (name == sym("visible") || name == sym("rect"))
            layout(x);
        return 0;
    }
    if (from == reinterpret_cast<object*>(x->insp) && x->insp && msg == sym("redraw")) {
        // Selecting the current view again refreshes its rows without changing the tab.
        jinspector_selectview(x->insp, x->viewindex);
    } else if ((msg == sym("selectedrow") && from == reinterpret_cast<object*>(x->insp)) ||
               msg == sym("unselected")) {
        if (x->windowview)
            object_method(x->windowview, sym("commandupdate"));
    }
    return 0;
}

void controller_checkselection_msg(Controller* x)
{
    inspectorcontroller_checkselection(&x->ob, 0);
}

// Saves the column widths while the data view still exists; build puts them back. The previous
// record is freed first, because the save writes a new one into the same field.
void patcherview_invis(Controller* x)
{
    if (!x->insp || !x->insp->dv)
        return;
    if (x->columnwidths)
        object_free(x->columnwidths);
    x->columnwidths = nullptr;
    jdataview_savecolumnwidths(x->insp->dv, &x->columnwidths);
    if (zgetfn(reinterpret_cast<object*>(x->insp->dv), sym("obscuring")))
        object_method(x->insp->dv, sym("obscuring"), x->windowview);
}

void performsearch(Controller* x, symbol* text)
{
    if (!x->insp)
        return;
    // Selecting the view can rebuild the rows, so the open and closed sections are recorded before
    // it and put back afterwards.
    jinspector_updatedisclosurestates(x->insp);
    // A null text is replaced by a real symbol, so filtertext isn't left null.
    x->insp->rows.filtertext = text ? text : gensym("");
    jinspector_selectview(x->insp, x->viewindex);
    jinspector_restoredisclosurestates(x->insp);
}

symbol* getcommontabname(Controller*)
{
    return gensym_tr("Layout");
}

// Handed out as a plain pointer, so the caller has to know the filter's signature; nothing checks
// it at the call.
void* getcommontabfiltermethod(Controller*)
{
    return reinterpret_cast<void*>(&jinspector_filter_common);
}

t_atom_long matchinspectees(Controller* x, t_atom_long count, object** objects)
{
    return objectlist_matchlist(x->inspectees, count, objects);
}

object* getfontview(Controller* x)
{
    return x->target;
}

void updatelookandfeel(Controller* x)
{
    if (x->tab)
        object_attr_setsym(jbox_get_object(x->tab), sym("fontname"), gensym(systemfontname()));
}

// Only "sidebarpatcherinspector" depends on the state: it shows while nothing is inspected or
// while the first inspectee is a patcher, and is hidden while boxes are inspected.
t_atom_long toolbarcommandvisible(Controller* x, symbol* command)
{
    if (command != sym("sidebarpatcherinspector"))
        return 1;
    return objectlist_count(x->inspectees) == 0 || is_patcher(objectlist_getfirst(x->inspectees));
}

symbol* viewnameforindex(Controller* x, t_atom_long index)
{
    if (!x->tab)
        return gensym("");
    t_atom_long ac = 0;
    atom* av = nullptr;
    symbol* result = gensym("");
    // An index outside the tab list gets the common tab's name. With 4 tabs, index 3 gives the
    // fourth name and index 4 gives "Layout". The symbol stays valid after the atoms are freed, as
    // symbols are not owned by them.
    if (object_attr_getvalueof(jbox_get_object(x->tab), sym("tabs"), &ac, &av) == 0 && ac > 0)
        result = index >= 0 && index < ac ? atom_getsym(av + index) : gensym_tr("Layout");
    sysmem_freeptr(av);
    return result;
}

t_atom_long updatecommand(Controller* x, symbol* command, t_atom_long* handled)
{
    // The command counts as handled even when it turns out to be disabled; the return value alone
    // carries that.
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

}  // namespace

symbol* sym(const char* s)
{
    return gensym(s);
}

// Looks up the address without reading the object, so a pointer to a freed controller may be
// passed in.
bool controller_alive(const Controller* x)
{
    return x && s_live.count(x) != 0;
}

t_attreditor* selected_row(t_jinspector* insp)
{
    if (!insp || !insp->dv || jdataview_selectedrowcount(insp->dv) == 0)
        return nullptr;
    void** rows = jdataview_getselectedrows(insp->dv);
    t_attreditor* row = rows ? static_cast<t_attreditor*>(rows[0]) : nullptr;
    // Only the array belongs to the caller; the row in it stays with the inspector.
    sysmem_freeptr(rows);
    return row;
}

// Asks the first of the row's objects and takes its answer for the whole list. No row, or a row
// without objects, counts as not settable.
bool row_settable(t_attreditor* row)
{
    object* first = row ? attreditor_firstobject(row) : nullptr;
    return first && object_attr_usercanset(first, row->name);
}

void controller_selectview(Controller* x, t_atom_long index)
{
    // Without an inspector the index is only remembered, and restore_state or a later redraw uses
    // it.
    if (!x->insp) {
        x->viewindex = index;
        return;
    }
    // Recorded while the old view's rows are still there; after the switch they could no longer be
    // read.
    jinspector_updatedisclosurestates(x->insp);
    x->viewindex = index;
    jinspector_selectview(x->insp, index);
    jinspector_restoredisclosurestates(x->insp);
}

// The patcher's title setter joins its atoms as text (quoting a symbol with blanks): the title
// goes as its words.
void set_title(object* patcher, const char* title)
{
    // Empty values tell atom_setparse to allocate the atoms, which are freed below. "button
    // inspector" becomes two symbols, which the setter joins again with a blank and without
    // quotes.
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, title) == 0)
        object_attr_setvalueof(patcher, sym("title"), ac, av);
    sysmem_freeptr(av);
}

void controller_settitle(Controller* x)
{
    if (!x->windowpatcher)
        return;
    symbol* first = nullptr;
    bool same = true;
    for (t_atom_long i = 0; i < objectlist_count(x->inspectees); ++i) {
        object* o = x->inspectees->members[i];
        // While a patcher is inspected, the member is the object itself. Otherwise the members are
        // boxes, and the name comes from the object inside. A box without one gets a blank name.
        object* inner = x->patcher ? o : jbox_get_object(o);
        symbol* name = inner ? object_classname(inner) : gensym("");
        if (is_patcher(inner))
            name = sym("patcher");
        if (!first)
            first = name;
        else if (name != first)
            same = false;
    }
    char title[512];
    // Two buttons give "button inspector". A button and a toggle give "multiple objects inspector"
    // in the floating window and plain "inspector" in a sidebar; an empty list also gives the
    // plain form. The translated text serves as the format, so each translation must keep its
    // single %s. Long titles are cut to fit the buffer.
    if (same && first && first->name[0])
        snprintf(title, sizeof title, gensym_tr("%s inspector")->name, first->name);
    else if (same || x->sidebar)
        snprintf(title, sizeof title, "%s", gensym_tr("inspector")->name);
    else
        snprintf(title, sizeof title, gensym_tr("%s inspector")->name, gensym_tr("multiple objects")->name);
    set_title(x->windowpatcher, title);
}

}  // namespace kiv::editor::inspector

using namespace kiv::editor::inspector;

extern "C" {

t_kiv_err inspectorcontroller_initclass(void)
{
    using kiv::objects::as_method;
    if (s_class)
        return 0;
    // The controller builds inspector boxes, so their class has to exist first.
    if (jinspector_initclass() != 0)
        return -1;
    kivclass* c = class_new("inspectorcontroller", nullptr, as_method(&controller_free), sizeof(Controller),
                            nullptr, 0, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&controller_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&patcherview_invis), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&performsearch), "performsearch", atomtype_symbol, 0);
    class_addmethod(c, as_method(&controller_checkselection_msg), "checkselection", 0);
    class_addmethod(c, as_method(&getcommontabname), "getcommontabname", atomtype_cant, 0);
    class_addmethod(c, as_method(&getcommontabfiltermethod), "getcommontabfiltermethod", atomtype_cant, 0);
    class_addmethod(c, as_method(&matchinspectees), "matchinspectees", atomtype_cant, 0);
    class_addmethod(c, as_method(&getfontview), "getfontview", atomtype_cant, 0);
    class_addmethod(c, as_method(&updatelookandfeel), "updatelookandfeel", 0);
    class_addmethod(c, as_method(&toolbarcommandvisible), "toolbarcommandvisible", atomtype_cant, 0);
    class_addmethod(c, as_method(&viewnameforindex), "viewnameforindex", atomtype_cant, 0);
    controller_add_commands(c);
    if (class_register(sym("nobox"), c) != 0) {
        // An unregistered class is released here. s_class is still null, so a later call can try
        // again.
        class_free(c);
        return -1;
    }
    // Must be set before controller_new, which calls this function again and would otherwise
    // register the class a second time.
    s_class = c;
    s_floating = controller_new(0);
    return s_floating ? 0 : -1;
}

object* inspectorcontroller_floating(void)
{
    return s_floating ? &s_floating->ob : nullptr;
}

// Uses find, because indexing the map would leave an empty entry behind for each holder asked
// about.
object* inspectorcontroller_sidebar(object* holder)
{
    auto it = s_sidebars.find(holder);
    return it == s_sidebars.end() ? nullptr : &it->second->ob;
}

// This and the next three queries accept a controller pointer that may be out of date: one no
// longer in the live set gives null or 0.
object* inspectorcontroller_windowpatcher(object* controller)
{
    auto* x = reinterpret_cast<Controller*>(controller);
    return controller_alive(x) ? x->windowpatcher : nullptr;
}

t_jinspector* inspectorcontroller_inspector(object* controller)
{
    auto* x = reinterpret_cast<Controller*>(controller);
    return controller_alive(x) ? x->insp : nullptr;
}

object* inspectorcontroller_tab(object* controller)
{
    auto* x = reinterpret_cast<Controller*>(controller);
    return controller_alive(x) ? x->tab : nullptr;
}

t_atom_long inspectorcontroller_rebuilds(object* controller)
{
    auto* x = reinterpret_cast<Controller*>(controller);
    return controller_alive(x) ? x->rebuilds : 0;
}

// Points a controller at a target view and a set of objects, rebuilding only if they differ from
// what is shown. The order is fixed: save the old state, remove the old pieces, change the target,
// make sure of a window, build, then restore the state of the new inspectee. Returns null when no
// controller could be made.
object* inspectorcontroller_setup(object* target, t_atom_long count, object** objects, t_atom_long sidebar)
{
    if (inspectorcontroller_initclass() != 0)
        return nullptr;
    object* holder = target ? patcherview_get_holder(target) : nullptr;
    Controller* x = s_floating;
    if (sidebar) {
        auto it = s_sidebars.find(holder);
        if (it != s_sidebars.end()) {
            x = it->second;
        } else {
            // The first request for a holder makes its sidebar controller, and later ones find it
            // in the table.
            x = controller_new(1);
            if (!x)
                return nullptr;
            s_sidebars[holder] = x;
        }
    }
    if (!x)
        return nullptr;
    attach_app(x);
    // The same objects need no rebuild. The counts are compared as well, so a partial match
    // doesn't pass for the same selection.
    if (count > 0 && objectlist_matchlist(x->inspectees, count, objects) && objectlist_count(x->inspectees) == count)
        return &x->ob;
    // An empty request leaves a displayed patcher alone, since that is what an empty selection
    // shows anyway. A caller that really wants the window emptied has to clear x->patcher first,
    // as inspectorcontroller_checkselection does.
    if (count == 0 && (!x->sidebar || x->showpatcher) && x->patcher && x->inspectees &&
        objectlist_getfirst(x->inspectees) == x->patcher)
        return &x->ob;
    // The state is read from the inspector that the next line deletes, and stored on the inspectee
    // that build replaces.
    store_state(x);
    free_pieces(x);
    x->holder = holder;
    // The listener is moved only when the target really changes, so repeated setups don't attach
    // to the same view twice.
    if (target != x->target) {
        detach_target(x);
        x->target = target;
        if (target)
            object_attach_byptr(x, target);
    }
    if (!x->windowpatcher)
        make_window(x);
    if (count > 0 && objects) {
        build(x, count, objects);
    } else {
        if (x->windowpatcher)
            set_title(x->windowpatcher, gensym_tr("inspector")->name);
        if (x->inspectees)
            object_free(x->inspectees);
        // An empty list object, not null, so later counts and comparisons work as usual.
        x->inspectees = objectlist_new(0, nullptr);
    }
    defer_refresh(x);
    restore_state(x);
    return &x->ob;
}

object* inspectorcontroller_vis(object* controller, t_atom_long editname)
{
    auto* x = reinterpret_cast<Controller*>(controller);
    if (!controller_alive(x) || !x->windowpatcher)
        return nullptr;
    if (!x->sidebar) {
        object_method(x->windowpatcher, sym("ownervis"), x);
        object* view = jpatcher_get_firstview(x->windowpatcher);
        // Showing the window can give it a new view. The listener has to follow it, or changes of
        // visibility and size would go unnoticed.
        if (view != x->windowview) {
            if (x->windowview)
                object_detach_byptr(x, x->windowview);
            x->windowview = view;
            if (view)
                object_attach_byptr_register(x, view, sym("nobox"));
        }
        atom words[5];
        atom_setsym(words, sym("constraincontent"));
        // The loop fills in 310, 280, 3000 and 3000 after the first word.
        for (int i = 0; i < 4; ++i)
            atom_setlong(words + 1 + i, i < 2 ? (i == 0 ? 310 : 280) : 3000);
        send_window(x->windowpatcher, 5, words);
    } else {
        // The sidebar's view is made once and reused; it stays until it is freed or the window is
        // forgotten.
        if (!x->windowview) {
            atom args[2];
            atom_setobj(args, x->windowpatcher);
            atom_setsym(args + 1, gensym(""));
            x->windowview = static_cast<object*>(object_new_typed(sym("nobox"), sym("patcherview"), 2, args));
            if (x->windowview)
                object_attach_byptr_register(x, x->windowview, sym("nobox"));
        }
        object* root = x->target ? patcherview_get_rootview(x->target) : nullptr;
        if (root && x->windowview)
            object_method(root, sym("opendrawerwithpatcherview"), x->windowview);
    }
    layout(x);
    if (editname && x->insp && !x->insp->modal && x->tab) {
        // The tab's "activetab" notification switches the view, and only then is the "varname" row
        // looked up and its cell opened. The order matters because a cell can be edited only in
        // the view that shows it.
        object_method(jbox_get_object(x->tab), sym("int"), reinterpret_cast<void*>(3));
        if (t_attreditor* e = jinspector_editor(x->insp, sym("varname")); e && x->insp->dv)
            jdataview_editcell(x->insp->dv, sym("value"), e);
    }
    return x->windowview;
}

// Opens an inspector on the view's current selection and returns the view that shows it, or null
// if that failed.
object* inspectorcontroller_open(object* target, t_atom_long editname, t_atom_long sidebar)
{
    std::vector<object*> boxes = selected_boxes(target);
    object* controller =
        inspectorcontroller_setup(target, static_cast<t_atom_long>(boxes.size()), boxes.data(), sidebar);
    object* view = controller ? inspectorcontroller_vis(controller, editname) : nullptr;
    // With no boxes selected, this check falls back to the patcher. It has to come after the
    // window is shown, since a sidebar ignores the check while it isn't visible.
    if (controller && boxes.empty())
        object_method(controller, sym("checkselection"));
    return view;
}

// Brings the inspector in line with the target: selected boxes first, then the view's patcher,
// else nothing. It is called after selection changes, drags, transactions and window switches, so
// it returns early when the right objects are already shown. force overrides that for boxes only.
void inspectorcontroller_checkselection(object* controller, t_atom_long force)
{
    auto* x = reinterpret_cast<Controller*>(controller);
    if (!controller_alive(x))
        return;
    // A hidden sidebar does no work; the "visible" notification runs this check again when it
    // appears.
    if (x->sidebar && (!x->windowview || !object_attr_getlong(x->windowview, sym("visible"))))
        return;
    std::vector<object*> boxes = x->target ? selected_boxes(x->target) : std::vector<object*>{};
    if (x->target && !boxes.empty()) {
        // Cleared before the setups below, because setup would otherwise ignore the empty request
        // and build would take the boxes for a patcher.
        x->patcher = nullptr;
        const t_atom_long n = static_cast<t_atom_long>(boxes.size());
        const bool same = objectlist_count(x->inspectees) == n && objectlist_matchlist(x->inspectees, n, boxes.data());
        if (!force && same)
            return;
        // The inspector is emptied first, which saves the old state. It also makes a forced
        // refresh work: with the same objects still listed, the second setup would find a match
        // and return without rebuilding.
        if (objectlist_count(x->inspectees) > 0)
            inspectorcontroller_setup(x->target, 0, nullptr, x->sidebar);
        inspectorcontroller_setup(x->target, n, boxes.data(), x->sidebar);
        layout(x);
        return;
    }
    object* candidate = x->target ? attr_obj(x->target, "patcher") : nullptr;
    // showpatcher can turn this fallback off for sidebars; the floating inspector uses it
    // regardless.
    if (candidate && (x->showpatcher || !x->sidebar)) {
        if (objectlist_getfirst(x->inspectees) == candidate)
            return;
        // Set before setup, because build and controller_settitle read it to tell a patcher from a
        // box.
        x->patcher = candidate;
        inspectorcontroller_setup(x->target, 1, &candidate, x->sidebar);
        layout(x);
        return;
    }
    // With the patcher cleared, the empty setup goes through and leaves a bare window.
    x->patcher = nullptr;
    inspectorcontroller_setup(x->target, 0, nullptr, x->sidebar);
}

// Moves the inspector to the view of the newly active window. The many early returns name the
// cases in which it stays where it is.
void inspectorcontroller_activewindow(object* controller, object* window)
{
    auto* x = reinterpret_cast<Controller*>(controller);
    if (!controller_alive(x))
        return;
    object* view =
        window && zgetfn(window, sym("getassoc")) ? static_cast<object*>(object_method(window, sym("getassoc"))) : nullptr;
    // A sidebar follows only the views of its own holder, whereas the floating controller follows
    // any window.
    if (x->sidebar && (!window || !view || patcherview_get_holder(view) != x->holder))
        return;
    // An edit still open is ended first, and the target stays as it is this time, so the change is
    // closed on the objects it began on.
    if (x->insp && x->insp->valuechange) {
        if (zgetfn(reinterpret_cast<object*>(x->insp), sym("endchange")))
            object_method(x->insp, sym("endchange"));
        return;
    }
    // Activating the inspector's own window must not make it inspect itself, and a view already
    // followed needs no work.
    if (!x->windowpatcher || (view && view == jpatcher_get_firstview(x->windowpatcher)) || view == x->target)
        return;
    // The active window shows no patcher view, so the inspector lets go of its target and empties
    // itself. A modal one keeps its objects.
    if (!view || object_classname(view) != sym("patcherview")) {
        if (x->insp && x->insp->modal)
            return;
        detach_target(x);
        inspectorcontroller_checkselection(&x->ob, 0);
        if (!x->sidebar)
            inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        return;
    }
    // A locked view with an owner is not followed unless the owner is an "arvoowner"; a locked
    // view without an owner is followed like the rest.
    if (object_attr_getlong(view, sym("locked"))) {
        object* owner = attr_obj(view, "owner");
        if (owner && object_classname(owner) != sym("arvoowner"))
            return;
    }
    if (x->insp && x->insp->modal)
        return;
    object* patcher = attr_obj(view, "patcher");
    void* panel = nullptr;
    // A patcher that carries a "colorpanel" entry is a panel's own window. Following it would take
    // the inspector away from the objects being worked on.
    if (patcher && object_obex_lookup(patcher, sym("colorpanel"), &panel) == 0 && panel)
        return;
    // The old view is released before the new one is stored, because detach_target works on
    // whatever x->target holds.
    detach_target(x);
    x->target = view;
    object_attach_byptr(x, view);
    inspectorcontroller_checkselection(&x->ob, 0);
}

}  // extern "C"
