// The Parameters window object ("param_hub_window"): a locked patcher with a separator and the
// table of the hub's parameters; its commands on the hub's patcher, its search, and its kept
// rectangle and column layout.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jdevicefile.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jnewobject.h"
#include "kiv/jparams_window.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "paramswindow/params_window_internal.h"
#include "paramswindow/window_patcher.h"

namespace kiv::editor::paramswindow {

namespace {

using kiv::objects::as_method;

// Builds a window around one hub, passes commands to the patcher that owns it, and tears the
// window down from either end. window_new makes the patcher, fills it with a line and the table,
// shows it, and attaches itself to patcher, owner, table and view; window_notify then reacts to
// their changes and to their being freed. Successive windows share one rectangle through
// s_saverect, while the column layout is read from the stored dictionary for each new window.
// param_hub_window_initclass has to run first, since window_new returns null until the class
// pointer is set.
kivclass* s_window_class = nullptr;
// Left, top, width and height, not right and bottom: the default is 1050 wide and 300 high at 50,
// 100. It is refilled from the view when a window's patcher is freed, so the next window opens
// there.
double s_saverect[4] = {50, 100, 1050, 300};
bool s_saverect_restored = false;

// Reads x->owner for the title, so window_new sets that field first. Attaching to the patcher is
// what lets window_notify hear it being freed.
object* make_patcher(t_param_hub_window* x)
{
    symbol* name = x->owner ? object_attr_getsym(x->owner, sym("name")) : nullptr;
    char title[1024];
    std::snprintf(title, sizeof title, gensym_tr("Parameter Objects in %s")->name, name ? name->name : "");
    object* p = make_window_patcher(s_saverect, title, "parameterwindow");
    if (p) {
        link_theme(p, "locked_bgcolor", "inspector_background");
        object_attach_byptr_register(x, p, sym("nobox"));
    }
    return p;
}

// Writes the rectangle as s_saverect holds it, without asking the view; a caller that wants the
// present position runs view_rect first.
void save_state(t_param_hub_window* x)
{
    if (!x->table)
        return;
    t_dictionary* d = window_state_to_dictionary(s_saverect, x->table->dv);
    window_state_write(d);
    if (d)
        object_free(d);
}

// True when the owning patcher is itself the holder of its hub. The snapshot commands and the
// autosave state act only then.
bool owns_hub(t_param_hub_window* x)
{
    auto* p = reinterpret_cast<t_jpatcher*>(x->owner);
    return p && jpatcher_get_hubholder(p) == p;
}

void* window_new(object* hub)
{
    if (!s_window_class || !hub)
        return nullptr;
    auto* x = static_cast<t_param_hub_window*>(object_alloc(s_window_class));
    if (!x)
        return nullptr;
    // The flag is set whether or not a file is found, so the stored rectangle is tried once and
    // later windows use the one in memory.
    if (!s_saverect_restored) {
        s_saverect_restored = true;
        if (t_dictionary* d = window_state_read()) {
            const WindowState state = window_state_from_dictionary(d);
            if (state.has_rect)
                std::copy(state.rect, state.rect + 4, s_saverect);
            object_free(d);
        }
    }
    x->hub = hub;
    x->owner = static_cast<object*>(object_method(hub, sym("getowner")));
    x->patcher = make_patcher(x);
    if (!x->patcher)
        return x;
    char text[256];
    std::snprintf(text, sizeof text, "@kivclass arvo.line @patching_rect 0. 0. %.2f 1.", s_saverect[2]);
    // Without the line class the box would be a placeholder drawn over the table's header.
    if (class_findbyname(sym("box"), sym("arvo.line")))
        x->separator = new_box(x->patcher, text);
    link_theme(x->separator ? jbox_get_object(x->separator) : nullptr, "linecolor", "toolbar_disabled_active");
    // The table starts one unit down, under the line, and is one unit shorter: 1050 by 300 gives 0
    // 1 1050 299. The font name is joined on as a std::string, so the 256-byte buffer cannot cut
    // it.
    std::snprintf(text, sizeof text, "@kivclass param_hub_windata @patching_rect 0. 1. %.6f %.6f @fontname ",
                  s_saverect[2], s_saverect[3] - 1);
    object* box = new_box(x->patcher, std::string(text) + quoted(systemfontname()) + " @fontsize 12. @rowheight 18.");
    t_param_hub_windata* table = box ? as_windata(box) : nullptr;
    if (table) {
        link_theme(box, "frgba", "inspector_background");
        link_theme(box, "brgba", "refbar_stripe2");
    }
    object_method(x->patcher, sym("vis"));
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view)
        object_attr_setobj(x->view, sym("owner"), x);
    if (table) {
        // The kept columns are applied before this object attaches to the table below, so a
        // visibility message sent meanwhile does not reach window_notify and write the file.
        x->table = table;
        if (t_dictionary* d = window_state_read()) {
            const WindowState state = window_state_from_dictionary(d);
            if (state.has_state)
                window_state_apply(table, state);
            object_free(d);
        }
    }
    if (x->owner)
        object_attach_byptr_register(x, x->owner, sym("nobox"));
    if (x->table) {
        object_attach_byptr_register(x->table, hub, sym("nobox"));
        object_attach_byptr_register(x, x->table, sym("box"));
        x->table->floatprecision = static_cast<char>(object_attr_getlong(hub, sym("floatprecision")));
    }
    if (x->view)
        object_attach_byptr_register(x, x->view, sym("nobox"));
    return x;
}

// Serves two cases: freed on its own, the window still has its patcher and frees it; freed from
// window_notify, patcher, table and view are already null and only the owner is left to detach.
void window_free(t_param_hub_window* x)
{
    if (x->table)
        object_detach_byptr(x, x->table);
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->owner)
        object_detach_byptr(x, x->owner);
    if (object* p = x->patcher) {
        if (x->table && x->hub)
            object_detach_byptr(x->table, x->hub);
        // The pointer is cleared and the link cut before the patcher is freed; otherwise its free
        // message would come back to window_notify, which would free this object again.
        x->patcher = nullptr;
        if (x->view)
            object_attr_setobj(x->view, sym("owner"), nullptr);
        object_detach_byptr(x, p);
        object_free(p);
    }
}

void addsomerows(t_param_hub_window* x, t_atom_long count, object** params)
{
    if (!x->table)
        return;
    // Without an owner the window counts as saveable, so the table stays enabled.
    const t_atom_long cansave = x->owner ? object_attr_getlong(x->owner, sym("cansave")) : 1;
    x->table->disabled = cansave == 0 ? 1 : 0;
    windata_addrows(x->table, count, params);
}

// Filters the hub's full list each time, not the rows on show, so a shorter text brings back rows
// that an earlier search removed.
void performsearch(t_param_hub_window* x, symbol* text)
{
    if (!x->table || !x->table->dv || !x->hub)
        return;
    t_atom_long count = 0;
    object** params = nullptr;
    if (param_hub_parameters(x->hub, &count, &params) != 0 || count <= 0) {
        sysmem_freeptr(params);
        return;
    }
    std::vector<object*> kept;
    const char* find = text ? text->name : "";
    for (t_atom_long i = 0; i < count; ++i) {
        symbol* longname = object_attr_getsym(params[i], sym("parameter_longname"));
        symbol* shortname = object_attr_getsym(params[i], sym("parameter_shortname"));
        // A substring test that heeds case, on either name: "cut" finds "Filter cutoff" but not
        // "Cutoff". An empty text keeps every parameter.
        if (!*find || (longname && std::strstr(longname->name, find)) || (shortname && std::strstr(shortname->name, find)))
            kept.push_back(params[i]);
    }
    sysmem_freeptr(params);
    jdataview_clear(x->table->dv);
    windata_addrows(x->table, static_cast<t_atom_long>(kept.size()), kept.data());
}

// Runs when the view's rect changes. Only its size is used, as the boxes are placed inside the
// patcher: a view of 800 by 400 gives a line of 800 by 1.
void resize(t_param_hub_window* x)
{
    t_rect r{};
    if (!x->view || patcherview_get_rect(x->view, &r) != 0)
        return;
    if (x->table) {
        t_rect t{0, 0, r.width, r.height};
        jbox_set_rect(reinterpret_cast<object*>(x->table), &t);
    }
    if (x->separator) {
        t_rect s{0, 0, r.width, 1};
        jbox_set_rect(x->separator, &s);
    }
}

t_kiv_err window_notify(t_param_hub_window* x, symbol*, symbol* msg, void* sender, void* data)
{
    const auto attr_name = [data] {
        return data ? static_cast<symbol*>(object_method(data, sym("getname"))) : nullptr;
    };
    if (msg == sym("free")) {
        // Position and columns are saved while view and table can still be read. The pointers are
        // then cleared so that window_free does not free the patcher again, and x must not be used
        // after object_free.
        if (sender == x->patcher) {
            // With no view, or one without a size, s_saverect keeps its last values and those are
            // saved.
            view_rect(x->view, s_saverect);
            save_state(x);
            // The view outlives this object by a little: it must not ask a freed owner.
            if (x->view)
                object_attr_setobj(x->view, sym("owner"), nullptr);
            if (x->table && x->hub)
                object_detach_byptr(x->table, x->hub);
            object_detach_byptr(x, x->patcher);
            x->patcher = nullptr;
            x->table = nullptr;
            x->view = nullptr;
            x->separator = nullptr;
            object_free(x);
        } else if (sender == x->view) {
            x->view = nullptr;
        } else if (sender == x->owner) {
            x->owner = nullptr;
        } else if (sender == x->table) {
            x->table = nullptr;
        }
        return 0;
    }
    if (msg == sym("attr_modified") && sender == x->view && attr_name() == sym("rect")) {
        resize(x);
    } else if (msg == sym("attr_modified") && sender == x->owner) {
        // autosavesnapshot lives in the owner, so its change is passed on to this object's own
        // listeners. cansave is turned round for the table: 0 becomes disabled 1.
        symbol* name = attr_name();
        if (name == sym("autosavesnapshot"))
            object_notify(x, sym("updateautosavesnapshotstate"), nullptr);
        else if (name == sym("cansave") && x->table)
            windata_setdisabled(x->table, object_attr_getlong(x->owner, sym("cansave")) == 0 ? 1 : 0);
    } else if (msg == sym("visibilitychanged") && sender == x->table) {
        save_state(x);
    }
    return 0;
}

void* getviewer(t_param_hub_window* x, object** out)
{
    if (out)
        *out = reinterpret_cast<object*>(x->table);
    return x->table;
}

void* getpatcherview(t_param_hub_window* x)
{
    return x->view;
}

t_atom_long updatecommand(t_param_hub_window* x, symbol* command, t_atom_long* handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

// Turns the command name into the owner's message. Any name but the first two sends
// "backtodefault", so a further command registered with this method needs its own case.
void* send_owner(t_param_hub_window* x, symbol* name, void*, void*, void*)
{
    if (x->owner && owns_hub(x)) {
        const char* message = name == sym("snapshotpatcher") ? "snapshot" : name == sym("restorepatchersnapshot") ? "restore" : "backtodefault";
        object_method(x->owner, sym(message));
    }
    return nullptr;
}

t_atom_long owner_enabled(t_param_hub_window* x, symbol* name)
{
    if (!x->owner || !owns_hub(x))
        return 0;
    if (name == sym("restorepatchersnapshot"))
        return object_method(x->owner, sym("restoreenabled")) ? 1 : 0;
    return 1;
}

// Paired with always() for command names that are to be enabled but have no action in this class.
void* do_nothing(t_param_hub_window*, symbol*, void*, void*, void*)
{
    return nullptr;
}

t_atom_long always(t_param_hub_window*, symbol*)
{
    return 1;
}

// Flips the flag, redraws the two value columns and stores the result in the hub, from which
// window_new sets the next table's flag.
void* floatprecision(t_param_hub_window* x, symbol*, void*, void*, void*)
{
    if (!x->table)
        return nullptr;
    x->table->floatprecision = x->table->floatprecision ? 0 : 1;
    if (x->table->dv) {
        jdataview_redrawcolumn(x->table->dv, sym("parameter_arvoval"));
        jdataview_redrawcolumn(x->table->dv, sym("parameter_kivval"));
    }
    if (x->hub)
        object_attr_setlong(x->hub, sym("floatprecision"), x->table->floatprecision);
    return nullptr;
}

// Besides answering, this sets the command's state from the table's flag, so the query has a side
// effect.
t_atom_long floatprecision_enabled(t_param_hub_window* x, symbol* name)
{
    jparams_window_command_setstate(name, x->table && x->table->floatprecision ? 1 : 0);
    return 1;
}

t_atom_long getautosavesnapshotstate(t_param_hub_window* x)
{
    return x->owner && owns_hub(x) ? object_attr_getlong(x->owner, sym("autosavesnapshot")) : 0;
}

void setautosavesnapshotstate(t_param_hub_window* x, t_atom_long value)
{
    if (x->owner && owns_hub(x))
        object_attr_setlong(x->owner, sym("autosavesnapshot"), value);
}

}  // namespace

// Hides all columns first, so those the state does not name stay hidden. The initializing flag is
// 1 throughout the changes and must return to 0 on the way out.
void window_state_apply(t_param_hub_windata* table, const WindowState& state)
{
    t_jdataview* dv = table->dv;
    if (!dv)
        return;
    table->initializing = 1;
    for (t_atom_long i = 0, n = jdataview_getnumcolumns(dv); i < n; ++i)
        jcolumn_setvisible(jdataview_getnthcolumn(dv, i), 0);
    t_atom_long position = 0;
    for (const ColumnState& c : state.columns) {
        t_jcolumn* col = jdataview_getnamedcolumn(dv, c.name);
        if (!col)
            continue;
        jcolumn_setwidth(col, c.width);
        // The column is shown before its index among the visible columns is asked for and
        // compared.
        jcolumn_setvisible(col, 1);
        if (jdataview_column2visibleindex(dv, col) != position)
            jdataview_movecolumn(dv, col, position);
        // Counts only the columns found: for stored names a, b, c with b unknown to the table, a
        // goes to 0 and c to 1, leaving no gap.
        ++position;
    }
    if (state.sortcolumn && jdataview_getnamedcolumn(dv, state.sortcolumn))
        jdataview_sortcolumn(dv, state.sortcolumn, state.sortdirection);
    table->initializing = 0;
    windata_enable_rows(table);
}

}  // namespace kiv::editor::paramswindow

using namespace kiv::editor::paramswindow;

extern "C" void param_hub_window_initclass(void)
{
    if (s_window_class || param_hub_windata_initclass() != 0)
        return;
    kivclass* c = class_new("param_hub_window", as_method(&window_new), as_method(&window_free),
                            sizeof(t_param_hub_window), nullptr, atomtype_object, 0);
    if (!c)
        return;
    const auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&window_notify, "notify");
    add(&getviewer, "getviewer");
    add(&getpatcherview, "getpatcherview");
    add(&updatecommand, "updatecommand");
    add(&addsomerows, "addsomerows");
    add(&getautosavesnapshotstate, "getautosavesnapshotstate");
    add(&setautosavesnapshotstate, "setautosavesnapshotstate");
    class_addmethod(c, as_method(&performsearch), "performsearch", atomtype_symbol, 0);
    for (const char* name : {"snapshotpatcher", "restorepatchersnapshot", "backtodefault"})
        class_addcommand(c, as_method(&send_owner), as_method(&owner_enabled), nullptr, name);
    for (const char* name : {"sidebarsearchbarenabler", "autosavesnapshotenabler"})
        class_addcommand(c, as_method(&do_nothing), as_method(&always), nullptr, name);
    class_addcommand(c, as_method(&floatprecision), as_method(&floatprecision_enabled), nullptr, "floatprecision");
    class_register(sym("nobox"), c);
    // Set last, because window_new takes a non-null pointer to mean that the class is ready.
    s_window_class = c;
}
