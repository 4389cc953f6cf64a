// The Mappings window controller: building the window patcher, its view, tab and separator,
// the filter, the rows from the map and the notifications of the objects it is attached to.
#include "mappings/mappings_window.h"

#include <cstdio>
#include <string>

#include "classes/method_call.h"
#include "drawer/drawer_controller.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcherview.h"
#include "kiv/jtree.h"
#include "kiv/objectnew.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/jconvert.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "mappings/mappings_box_window.h"
#include "mappings/mapping_cells.h"
#include "mappings/mappings_window_internal.h"

namespace kiv::app::mappings {
namespace {

using kiv::objects::as_method;

// The code below controls a window that lists the mappings of a top-level patcher.
// parameter_map_showmappings finds the map, builds the controller with its window patcher and
// table, then loads the rows; the view, tab and line come later, from
// parameter_map_window_makepatcherview. Rows travel from the map into x->rows through refresh, and
// from there into the data view through show_rows, which applies x->filter. Changes in the
// attached objects come back through window_notify, which refreshes, refilters or lays out again.
// The data view holds pointers into x->rows, so it must be cleared before those rows are freed.
kivclass* s_window_class = nullptr;
constexpr double kTabHeight = 30;

// A box of the class, made from attribute text; none when the class is not there (no
// placeholder box stands in for it).
object* new_box(object* patcher, const char* kivclass, const char* text)
{
    if (!class_findbyname(gensym("box"), gensym(kivclass)))
        return nullptr;
    return static_cast<object*>(newobject_sprintf(patcher, "@kivclass %s %s", kivclass, text));
}

void link_theme(object* o, const char* attr, const char* colour)
{
    if (o && object_attr_dynamiccolor_supported(o, gensym(attr)))
        object_attr_dynamiccolor_setname(o, gensym(attr), gensym(colour));
}

// Subscribes the window to the object's notifications, which arrive in window_notify; a null
// object is skipped, so callers can pass boxes that failed to build.
void attach(t_parameter_map_window* x, object* o)
{
    if (o)
        object_attach_byptr_register(x, o, gensym("nobox"));
}

// Takes the slot by reference and nulls it, so detaching the same slot twice does nothing the
// second time. The object itself is not freed; a caller that wants to free it must save the
// pointer first.
void detach(t_parameter_map_window* x, object*& o)
{
    if (o)
        object_detach_byptr(x, o);
    o = nullptr;
}

// Leaves a null array and a zero count, so the loops over the rows stay valid afterwards. Clear
// the data view before calling this while the table is alive, as it still points at these
// dictionaries.
void free_rows(t_parameter_map_window* x)
{
    for (t_atom_long i = 0; i < x->rowcount; ++i)
        object_free(x->rows[i]);
    sysmem_freeptr(x->rows);
    x->rows = nullptr;
    x->rowcount = 0;
}

// Gives the same translated symbols that make_tab puts on the tab, so a label can be compared with
// activetabname by pointer. A type other than midi or key serves as its own label.
symbol* tab_label(symbol* type)
{
    if (type == gensym("midi"))
        return gensym_tr("MIDI");
    if (type == gensym("key"))
        return gensym_tr("Keyboard");
    return type;
}

// A mapping mode already running decides the type. Otherwise key is chosen only when it has
// mappings and midi has none: 0 midi and 3 key give key, while 2 and 3, or 0 and 0, give midi.
symbol* initial_filter(object* patcher)
{
    symbol* type = nullptr;
    if (parameter_map_ismapping(patcher, &type) && type && type->name[0])
        return type;
    if (parameter_map_mapcount_forsource(patcher, gensym("midi")) == 0 &&
        parameter_map_mapcount_forsource(patcher, gensym("key")) > 0)
        return gensym("key");
    return gensym("midi");
}

// Reads the name of x->patcher, so that pointer must not be null here; both paths that lead to
// make check it first.
object* make_window_patcher(t_parameter_map_window* x)
{
    symbol* name = object_attr_getsym(x->patcher, gensym("name"));
    const std::string format = gensym_tr("Mappings in %s")->name;
    std::string title = format;
    // The name is spliced in by hand, so a translation without the placeholder is used unchanged.
    // With "Mappings in %s" and a patcher named foo, the placeholder is at 12 and the title
    // becomes "Mappings in foo".
    if (const auto at = format.find("%s"); at != std::string::npos)
        title = format.substr(0, at) + (name ? name->name : "") + format.substr(at + 2);
    t_dictionary* d = dictionary_sprintf("@defrect 600 100 600 600 @presentation 0 @noedit 1 @toolbarid mappings");
    if (!d)
        return nullptr;
    atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // The dictionary is freed before the result is tested, so it is released whether or not the
    // patcher could be made.
    object_free(d);
    if (!p)
        return nullptr;
    // The title attribute keeps words: a symbol holding blanks would keep quotes.
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, title.c_str()) == 0)
        object_attr_setvalueof(p, gensym("title"), ac, av);
    sysmem_freeptr(av);
    link_theme(p, "bgcolor", "inspector_background");
    link_theme(p, "locked_bgcolor", "inspector_background");
    object_attr_setlong(p, gensym("locked"), 1);
    object_attr_setlong(p, gensym("enablehscroll"), 0);
    object_attr_setlong(p, gensym("enablevscroll"), 0);
    for (const char* word : {"nomenu", "exec"}) {
        atom w;
        atom_setsym(&w, gensym(word));
        if (zgetfn(p, gensym("window")))
            object_method_typed(p, gensym("window"), 1, &w, nullptr);
    }
    return p;
}

// Runs from parameter_map_window_new, and again from parameter_map_window_makepatcherview when the
// window patcher is gone. Tab and line are left out because their width depends on a view.
void make(t_parameter_map_window* x)
{
    x->windowpatcher = make_window_patcher(x);
    if (!x->windowpatcher)
        return;
    attach(x, x->windowpatcher);
    auto* box = new_box(x->windowpatcher, "parameter_map_windata", "@patching_rect 0. 30. 600. 570. "
                                          "@fontname Arial @fontsize 12. @rowheight 18. "
                                          "@selectcolor 0.57 0.54 0.31 1.");
    x->table = reinterpret_cast<t_parameter_map_windata*>(box);
    if (x->table) {
        // The table box reaches its controller through this back pointer.
        x->table->owner = &x->ob;
        attach(x, box);
    }
}

// The rectangle starts at 600 by 600, the size given to the window patcher, and keeps that size
// when there is no view.
t_rect view_area(object* view)
{
    t_rect r{0, 0, 600, 600};
    if (view)
        patcherview_getvisiblecanvasrect(view, &r);
    return r;
}

// A negative height becomes 0: in a view 20 high the table would get 20 - 30 = -10.
void set_rect(object* box, double x, double y, double w, double h)
{
    t_rect r{x, y, w, h < 0 ? 0 : h};
    if (box)
        jbox_set_rect(box, &r);
}

// Lays the boxes out from the view's rectangle. At 600 by 600 the tab takes y 0 to 30, the table
// starts at 30 and is 570 high, and the line covers 29 to 31, across the border between them.
// Without a view, or when its rectangle can't be read, the boxes stay where they are.
void resized(t_parameter_map_window* x)
{
    t_rect r{0, 0, 0, 0};
    if (!x->view || patcherview_get_rect(x->view, &r) != 0)
        return;
    set_rect(reinterpret_cast<object*>(x->table), 0, kTabHeight, r.width, r.height - kTabHeight);
    set_rect(x->line, 0, kTabHeight - 1, r.width, 2);
    set_rect(x->tab, 0, 0, r.width, kTabHeight);
}

void make_tab(t_parameter_map_window* x)
{
    const t_rect area = view_area(x->view);
    char head[160];
    std::snprintf(head, sizeof head, "@patching_rect 0. 29. %.2f 2. @linecolor 0.5 0.5 0.5 1.",
                  area.width);
    x->line = new_box(x->windowpatcher, "arvo.line", head);
    std::snprintf(head, sizeof head,
                  "@patching_rect 0. 0. %.2f 30. @fontsize 11.6 @fontface bold @mode 1 @valign 1 "
                  "@segmented 1 @colorselectedtext 1",
                  area.width);
    x->tab = new_box(x->windowpatcher, "tab", head);
    if (x->tab) {
        // Texts with blanks are set as symbols, never parsed.
        object_attr_setsym(x->tab, gensym("fontname"), gensym(systemfontname()));
        atom tabs[2];
        atom_setsym(tabs, gensym_tr("MIDI"));
        atom_setsym(tabs + 1, gensym_tr("Keyboard"));
        object_attr_setvalueof(jbox_get_object(x->tab), gensym("tabs"), 2, tabs);
        object_attr_setsym(x->tab, gensym("annotation_name"), gensym_tr("View Selector"));
        object_attr_setsym(x->tab, gensym("annotation"),
                           gensym_tr("Use this tab to filter the mappings you are viewing"));
    }
    // The window attaches to the object inside the tab box, not to the box, so comparisons with
    // the sender and detaching must go through jbox_get_object as well.
    if (object* o = x->tab ? jbox_get_object(x->tab) : nullptr) {
        link_theme(o, "tabcolor", "toolbar_enabled_off");
        link_theme(o, "htabcolor", "inspector_tab");
        attach(x, o);
    }
}

// The tab chose a source type: the rows of that type show, and mapping mode learns it.
void tab_changed(t_parameter_map_window* x, object* tab)
{
    const t_atom_long index = object_attr_getlong(tab, gensym("activetab"));
    // The first two tabs are matched by position because their labels are translated; at any other
    // index the tab's name is itself the type.
    symbol* type = index == 0 ? gensym("midi") : index == 1 ? gensym("key") : object_attr_getsym(tab, gensym("activetabname"));
    if (!type)
        return;
    x->filter = type;
    show_rows(x);
    symbol* learned = nullptr;
    // Mapping mode is only switched to another type, never started here: the call needs a mode
    // that is already on and learning a different type.
    if (x->patcher && parameter_map_ismapping(x->patcher, &learned) && learned != type)
        parameter_map_mappingenabled(x->patcher, type, 1);
}

}  // namespace

// The order matters: the view drops its row pointers, the old dictionaries are freed, then new
// ones are fetched and filtered. Call it when the mappings change; for a new filter show_rows is
// enough, since x->rows holds the rows of each type.
void refresh(t_parameter_map_window* x)
{
    if (x->table && x->table->dv)
        jdataview_clear(x->table->dv);
    free_rows(x);
    x->rows = parameter_map_getmappings(x->patcher, &x->rowcount);
    show_rows(x);
}

namespace {

symbol* attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, gensym("getname"))) : nullptr;
}

// Handles the notifications of the objects passed to attach. Messages are matched by both name and
// sender, so the same message from another object is ignored.
t_kiv_err window_notify(t_parameter_map_window* x, symbol*, symbol* msg, void* sender, void* data)
{
    // Looked up before the branches because the tab's notifications carry the inner object as
    // sender, while x->tab holds the box.
    object* tabobject = x->tab ? jbox_get_object(x->tab) : nullptr;
    if (msg == gensym("free")) {
        // Without its patcher the window has nothing to list, so the view is emptied first and the
        // rows are freed after it.
        if (sender == x->patcher) {
            x->patcher = nullptr;
            if (x->table && x->table->dv)
                jdataview_clear(x->table->dv);
            free_rows(x);
        }
        // Slots of a dying object are nulled so that window_free and later calls don't touch it.
        // Table and tab are handled apart: one has another pointer type, the other is compared by
        // its inner object.
        for (object** slot : {&x->windowpatcher, &x->patcher, &x->view, &x->map, &x->line})
            if (*slot == sender)
                *slot = nullptr;
        if (sender == x->table)
            x->table = nullptr;
        if (sender == tabobject)
            x->tab = nullptr;
    } else if (msg == gensym("selectedrow") && sender == x->table) {
        if (x->patcher && data)
            parameter_map_setlearning_forparameter(x->patcher, static_cast<symbol*>(data));
    } else if (msg == gensym("updatewindow") && sender == x->map) {
        refresh(x);
    } else if (msg == gensym("updatefilter") && sender == x->map && data) {
        parameter_map_window_updatefilter(&x->ob, static_cast<symbol*>(data));
    } else if (msg == gensym("attr_modified")) {
        symbol* name = attr_name(data);
        if (sender == x->view && name == gensym("rect"))
            resized(x);
        else if (sender == tabobject && tabobject && name == gensym("activetab"))
            tab_changed(x, tabobject);
    }
    return 0;
}

void* window_getviewer(t_parameter_map_window* x)
{
    return x->table;
}

void* window_getpatcherview(t_parameter_map_window* x)
{
    return x->view;
}

t_atom_long window_updatecommand(t_parameter_map_window* x, symbol* command, t_atom_long* handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

void* window_makepatcherview(t_parameter_map_window* x, t_atom_long inDrawer)
{
    return parameter_map_window_makepatcherview(&x->ob, inDrawer);
}

void window_addsomerows(t_parameter_map_window* x)
{
    show_rows(x);
}

void window_clear(t_parameter_map_window* x)
{
    if (x->table && x->table->dv)
        jdataview_clear(x->table->dv);
    free_rows(x);
}

// Detaches everything before freeing the window patcher, so its boxes no longer notify a
// half-destroyed window. The patcher and the map are only detached, as the window doesn't own
// them. The rows go last, after the window patcher.
void window_free(t_parameter_map_window* x)
{
    detach(x, x->patcher);
    detach(x, x->map);
    if (x->tab)
        object_detach_byptr(x, jbox_get_object(x->tab));
    x->tab = nullptr;
    detach(x, x->line);
    if (x->table)
        object_detach_byptr(x, x->table);
    x->table = nullptr;
    detach(x, x->view);
    // Saved because detach nulls the slot before the patcher can be freed.
    object* wp = x->windowpatcher;
    detach(x, x->windowpatcher);
    if (wp)
        object_free(wp);
    free_rows(x);
}

}  // namespace

// Rebuilds the visible list from x->rows without asking the map. Types are compared as symbol
// pointers, and a null or empty filter leaves the list empty. The view receives the window's own
// row pointers, not copies.
void show_rows(t_parameter_map_window* x)
{
    t_jdataview* dv = x->table ? x->table->dv : nullptr;
    if (!dv)
        return;
    jdataview_clear(dv);
    for (t_atom_long i = 0; i < x->rowcount; ++i) {
        if (x->filter && read_row(x->rows[i]).srctype == x->filter && x->filter->name[0])
            jdataview_addrow(dv, x->rows[i]);
    }
}

// Compares symbols by pointer over all rows, whatever the filter. The result still belongs to the
// window and is valid only until the next refresh.
t_dictionary* find_row(t_parameter_map_window* x, const MappingRow& want)
{
    for (t_atom_long i = 0; i < x->rowcount; ++i) {
        const MappingRow r = read_row(x->rows[i]);
        if (r.srctype == want.srctype && r.srcname == want.srcname && r.dstname == want.dstname)
            return x->rows[i];
    }
    return nullptr;
}

}  // namespace kiv::app::mappings

using namespace kiv::app::mappings;

extern "C" {

// Repeated calls return 0 at once. The static is set only after registration succeeds, so a failed
// attempt can be repeated.
t_kiv_err parameter_map_window_initclass(void)
{
    if (s_window_class)
        return 0;
    kivclass* c = class_new("parameter_map_window", nullptr, as_method(&window_free), sizeof(t_parameter_map_window),
                            nullptr, 0);
    if (!c)
        return -1;
    auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&window_notify, "notify");
    add(&window_getviewer, "getviewer");
    add(&window_getpatcherview, "getpatcherview");
    add(&window_updatecommand, "updatecommand");
    add(&window_makepatcherview, "makepatcherview");
    add(&window_addsomerows, "addsomerows");
    add(&window_clear, "clear");
    add_commands(c);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_window_class = c;
    drawercontroller_services()->showmappings = &parameter_map_showmappings;
    register_mappings_box_window();
    return 0;
}

// The rows stay empty and the map slot unset until parameter_map_showmappings fills them in.
object* parameter_map_window_new(object* patcher)
{
    // The table box class needs the box layer, which starts after the window classes.
    if (!patcher || parameter_map_window_initclass() != 0 || parameter_map_windata_initclass() != 0)
        return nullptr;
    auto* x = static_cast<t_parameter_map_window*>(object_alloc(s_window_class));
    if (!x)
        return nullptr;
    x->patcher = patcher;
    x->filter = initial_filter(patcher);
    make(x);
    attach(x, patcher);
    return &x->ob;
}

object* parameter_map_showmappings(object* patcher)
{
    object* top = patcher ? reinterpret_cast<object*>(jpatcher_gettoppatcher(reinterpret_cast<t_jpatcher*>(patcher)))
                          : nullptr;
    object* map = top ? parameter_map_getmap(top, 1) : nullptr;
    object* window = map ? parameter_map_window_new(top) : nullptr;
    if (!window)
        return nullptr;
    auto* x = reinterpret_cast<t_parameter_map_window*>(window);
    x->map = map;
    attach(x, map);
    refresh(x);
    return window;
}

// Replaces any earlier view, rebuilding tab and line while keeping the table box. Returns null
// when the patcher is gone or the view can't be made.
object* parameter_map_window_makepatcherview(object* window, t_atom_long inDrawer)
{
    auto* x = reinterpret_cast<t_parameter_map_window*>(window);
    if (!x || !x->patcher)
        return nullptr;
    if (x->view) {
        object* old = x->view;
        // Detached before it is freed, so the old view's end sends no notification to this window.
        detach(x, x->view);
        object_free(old);
    }
    if (!x->windowpatcher)
        make(x);
    if (!x->windowpatcher)
        return nullptr;
    atom args[2];
    atom_setobj(args, x->windowpatcher);
    atom_setsym(args + 1, gensym(""));
    if (!inDrawer)
        object_attr_setsym(x->windowpatcher, gensym("toolbarid"), gensym("mappings_notitle"));
    // The second argument is passed only for the sidebar; otherwise the count of 1 hides it.
    x->view = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), inDrawer ? 2 : 1, args));
    if (!x->view)
        return nullptr;
    object_attr_setobj(x->view, gensym("owner"), &x->ob);
    attach(x, x->view);
    if (x->tab) {
        object_detach_byptr(x, jbox_get_object(x->tab));
        object_free(x->tab);
        x->tab = nullptr;
    }
    if (x->line) {
        object* line = x->line;
        detach(x, x->line);
        object_free(line);
    }
    make_tab(x);
    resized(x);
    // The new tab knows nothing of the current filter, so it is selected again here, which also
    // fills the table.
    parameter_map_window_updatefilter(&x->ob, x->filter);
    return x->view;
}

void parameter_map_window_updatefilter(object* window, symbol* type)
{
    auto* x = reinterpret_cast<t_parameter_map_window*>(window);
    if (!x || !type)
        return;
    x->filter = type;
    object* tab = x->tab ? jbox_get_object(x->tab) : nullptr;
    symbol* label = tab_label(type);
    // The tab is messaged only when its label differs, which avoids a needless round trip through
    // tab_changed. With key as the type and Keyboard already active, only the rows are rebuilt.
    if (tab && object_attr_getsym(tab, gensym("activetabname")) != label) {
        atom a;
        atom_setsym(&a, label);
        object_method_typed(tab, gensym("symbol"), 1, &a, nullptr);
    }
    show_rows(x);
}

}  // extern "C"
