// The single inspector: a window of its own showing the attributes of one client object (the
// preferences, the colour editor, ...). At most one per client; the client shapes the window
// through optional messages and receives the window's commands.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "classes/method_call.h"
#include "inspector/inspector_controller_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jdataview.h"
#include "kiv/jinspector_controller.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"
#include "kiv/objectnew.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace {

using kiv::objects::as_method;

// Runs a separate inspector window for a client object. single_new brings back the client's
// existing window or builds patcher, inspector box and tab box, then restores the state saved on
// the client. After that single_notify drives it: tab changes select rows, font changes on the
// client refresh the kept values, a resized view redoes the layout, and the end of the window or
// the client frees the inspector. Commands act on the selected row or go to the client. The static
// containers hold plain pointers, so entries must be removed when an inspector or client goes.
struct Single {
    // Must stay the first member, because a Single pointer is cast to an object pointer.
    object ob;
    // Null once forget_client has run.
    object* inspectee;
    object* patcher;
    // The first view that take_view saw last; it is compared there to notice a change.
    object* windowview;
    t_jinspector* insp;
    object* tab;
    object* line;
    // The name of the current tab, saved by single_invis and selected again after a search.
    symbol* category;
    // Holds just the client, for making the editor row of a newly added attribute.
    t_objectlist* list;
    double tabheight;
    // Exposed as a class attribute; the showattrs command is enabled only while it is nonzero.
    char canshowattrs;
    symbol* fontattrs[3];        // name, size, face
    // The font values fontupdate read last from the client, which single_fontinfochanged writes
    // back to it.
    symbol* fontname;
    double fontsize;
    t_atom_long fontface;
};

kivclass* s_class = nullptr;
// An entry is made at the end of single_new and removed when the inspector or the client goes. It
// does not own the inspector.
std::map<object*, Single*> s_clients;
// Rectangles outlast their windows, so a reopened inspector returns to its place. The keys are
// addresses, and a later object may get the same one, so forget_client has to erase the entry.
std::map<object*, std::array<double, 4>> s_rects;
// Lets cmd_setdefault find out whether its inspector survived a call. The pointers are only
// compared, not followed.
std::set<const Single*> s_live;

symbol* sym(const char* s)
{
    return gensym(s);
}

// A null object counts as having no method, so a forgotten client can be passed in.
bool has(object* o, const char* m)
{
    return o && zgetfn(o, sym(m));
}

t_attreditor* selected(Single* x)
{
    return kiv::editor::inspector::selected_row(x->insp);
}

// Needs both the patcher and the client, so it must run before either pointer is cleared. The
// width test keeps a view without a size from replacing a good rectangle.
void keep_rect(Single* x)
{
    object* view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    t_rect r{};
    if (view && x->inspectee && patcherview_get_rect(view, &r) == 0 && r.width > 0)
        s_rects[x->inspectee] = {r.x, r.y, r.width, r.height};
}

void layout(Single* x)
{
    if (x->patcher)
        inspector_resized(x->patcher, x->insp, nullptr, x->tab, x->line, x->tabheight);
}

// Moves the attachment from the old first view to the current one and makes this inspector the
// view's owner. It runs after "vis", when the window may have a new view. An unchanged view
// returns early, so it is not attached twice.
void take_view(Single* x)
{
    object* view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    if (view == x->windowview)
        return;
    if (x->windowview)
        object_detach_byptr(x, x->windowview);
    x->windowview = view;
    if (view) {
        object_attr_setobj(view, sym("owner"), x);
        object_attach_byptr_register(x, view, sym("nobox"));
    }
}

// The client's font attribute names: those set by "fontmenu_attrname", else its answer.
void client_fontattrs(Single* x, symbol* names[3])
{
    for (int i = 0; i < 3; ++i)
        names[i] = x->fontattrs[i];
    // The client is asked only when all three names are unset. A partial set, such as a name
    // without a size, is used as it stands.
    if (!names[0] && !names[1] && !names[2] && has(x->inspectee, "inspector_fontattr"))
        object_method(x->inspectee, sym("inspector_fontattr"), &names[0], &names[1], &names[2]);
}

// Reads the font values again from the client. A null name reads them regardless, and a name that
// is no font attribute returns early. The result is nonzero only for a standard font name the
// client does not list as its own, which tells single_notify to redraw that row.
t_atom_long fontupdate(Single* x, symbol* name)
{
    symbol* names[3];
    client_fontattrs(x, names);
    const bool standard = name == sym("fontname") || name == sym("fontsize") || name == sym("fontface");
    const bool theirs = name && (name == names[0] || name == names[1] || name == names[2]);
    if (name && !theirs && !standard)
        return 0;
    if (names[0])
        x->fontname = object_attr_getsym(x->inspectee, names[0]);
    if (names[1])
        x->fontsize = object_attr_getfloat(x->inspectee, names[1]);
    if (names[2])
        x->fontface = object_attr_getlong(x->inspectee, names[2]);
    return standard && !theirs;
}

// Shows a category: through the tab box when it is a real one (its "activetab" notification
// selects the rows), else on the inspector directly (a placeholder box answers nothing).
void show_category(Single* x, symbol* category)
{
    object* tab = x->tab ? jbox_get_object(x->tab) : nullptr;
    if (tab && object_classname(tab) == sym("tab"))
        object_method(tab, sym("symbol"), category);
    else if (x->insp)
        jinspector_selectcategory(x->insp, category);
}

// Brings back what single_invis stored on the client. A saved filter or category is shown before
// the rest of the state is applied; with neither, the rest is applied and All is shown.
void restore(Single* x)
{
    void* found = nullptr;
    t_dictionary* state = nullptr;
    if (object_obex_lookup(x->inspectee, sym("inspectorstate"), &found) == 0)
        state = static_cast<t_dictionary*>(found);
    symbol* category = nullptr;
    if (state && dictionary_getsym(state, sym("tabcategory"), &category) == 0 && category)
        x->category = category;
    symbol* filter = nullptr;
    if (state && dictionary_getsym(state, sym("filtertext"), &filter) == 0 && filter && filter->name[0]) {
        // The filter must be in place before the category is shown, because selecting the category
        // is what applies it to the rows.
        if (x->insp)
            x->insp->rows.filtertext = filter;
        show_category(x, x->category);
        jinspector_restorecachestate(x->insp, state);
        return;
    }
    if (category) {
        show_category(x, category);
        jinspector_restorecachestate(x->insp, state);
        return;
    }
    if (state)
        jinspector_restorecachestate(x->insp, state);
    show_category(x, sym("All"));
}

// The first argument must be an object atom holding the client; without it nothing is made. A
// client that already has an inspector gets its window shown instead of a second one.
void* single_new(symbol*, t_atom_long argc, atom* argv)
{
    object* client = argc > 0 ? static_cast<object*>(atom_getobj(argv)) : nullptr;
    if (!client)
        return nullptr;
    if (auto it = s_clients.find(client); it != s_clients.end()) {
        Single* x = it->second;
        if (x->patcher)
            object_method(x->patcher, sym("vis"));
        take_view(x);
        // The caller owns what it is given: the existing inspector answers again.
        return x;
    }
    auto* x = static_cast<Single*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    s_live.insert(x);
    x->tabheight = 30;
    x->inspectee = client;
    x->category = sym("All");
    object_attach_byptr(x, client);
    object_register(sym("nobox"), symbol_unique(), x);
    // The attachment runs both ways, and single_free has to undo both.
    object_attach_byptr(client, x);
    std::array<double, 4> r{0, 0, 0, 0};
    // A rectangle kept from an earlier window wins over the one the client proposes.
    if (auto kept = s_rects.find(client); kept != s_rects.end())
        r = kept->second;
    else if (has(client, "inspector_rect"))
        object_method(client, sym("inspector_rect"), &r[0], &r[1], &r[2], &r[3]);
    // Each zero is filled in on its own: {0, 0, 500, 0} becomes {100, 100, 500, 400}.
    if (r[2] == 0)
        r[2] = 300;
    if (r[3] == 0)
        r[3] = 400;
    if (r[0] == 0)
        r[0] = 100;
    if (r[1] == 0)
        r[1] = 100;
    // Two quote characters stand for no identifier; the text builder passes them through as an
    // empty value.
    symbol* toolbarid = sym("\"\"");
    if (has(client, "inspector_toolbarid"))
        object_method(client, sym("inspector_toolbarid"), &toolbarid);
    x->patcher = inspector_makepatcher(&x->ob, r.data(), toolbarid);
    x->list = objectlist_new(1, &client);
    double frgba[4];
    double brgba[4];
    inspector_themecolors(frgba, brgba);
    // The final 1 leaves room for the tab bar, so the box starts at y 30 although the tab box is
    // only made further down.
    if (x->patcher)
        x->insp = inspector_makeinspector(&x->ob, x->patcher, 1, &client, frgba, brgba, x->tabheight, 0, 0, 0, 1);
    if (x->insp) {
        x->insp->objtype = 0;
        object_attr_setlong(x->insp, sym("top_inset"), 0);
        object_attr_setlong(x->insp, sym("bottom_inset"), 0);
        // The client gets the inspector box before any category is chosen, so what it sets up
        // there is in place when restore selects the rows.
        object_method(client, sym("inspector_editor"), x->insp);
        if (has(client, "inspector_clueclass")) {
            symbol* clue = nullptr;
            object_method(client, sym("inspector_clueclass"), &clue);
            if (clue) {
                x->insp->clueclass = clue;
                x->insp->cluelookupattr = 1;
            }
        }
        x->tab = inspector_maketab(&x->ob, x->patcher, x->insp, &x->line, nullptr, x->tabheight);
        x->insp->client = &x->ob;
        // Must come before restore, which picks the category through the tab box and counts on its
        // "activetab" notification to fill the rows.
        if (x->tab)
            object_attach_byptr_register(x, jbox_get_object(x->tab), sym("box"));
    }
    if (has(client, "inspector_title")) {
        symbol* title = nullptr;
        object_method(client, sym("inspector_title"), &title);
        if (title && x->patcher)
            object_attr_setsym(x->patcher, sym("title"), title);
    }
    restore(x);
    if (x->patcher)
        object_method(x->patcher, sym("vis"));
    take_view(x);
    // The window has been shown by now, so the layout can use the size of the view itself and not
    // just the defrect.
    layout(x);
    fontupdate(x, nullptr);
    s_clients[client] = x;
    return x;
}

// Cuts the ties when the client dies. single_free then finds a null inspectee and skips its own
// detaching. The map entry is removed only if it still points at this inspector.
void forget_client(Single* x)
{
    object* client = x->inspectee;
    if (!client)
        return;
    if (auto it = s_clients.find(client); it != s_clients.end() && it->second == x)
        s_clients.erase(it);
    s_rects.erase(client);
    object_detach_byptr(x, client);
    x->inspectee = nullptr;
}

// Leaves the containers first, then drops the attachments, and only then frees the window and the
// list, so that parts going away can't notify a half-freed inspector.
void single_free(Single* x)
{
    s_live.erase(x);
    if (auto it = s_clients.find(x->inspectee); it != s_clients.end() && it->second == x)
        s_clients.erase(it);
    if (x->tab)
        object_detach_byptr(x, jbox_get_object(x->tab));
    if (x->inspectee) {
        object_detach_byptr(x, x->inspectee);
        object_detach_byptr(x->inspectee, x);
    }
    if (x->insp)
        object_detach_byptr(x, x->insp);
    if (x->windowview)
        object_detach_byptr(x, x->windowview);
    if (object* p = x->patcher) {
        // Cleared and detached before the free: the patcher's "free" notice would otherwise make
        // single_notify free this inspector a second time.
        x->patcher = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
    if (x->list)
        object_free(x->list);
    object_unregister(x);
}

// Null data gives a null name, which fontupdate takes as a request to read all the font values.
symbol* attr_name(void* data)
{
    return data ? static_cast<symbol*>(object_method(data, sym("getname"))) : nullptr;
}

t_kiv_err single_notify(Single* x, symbol*, symbol* msg, void* sender, void* data)
{
    auto* from = static_cast<object*>(sender);
    object* tab = x->tab ? jbox_get_object(x->tab) : nullptr;
    if (msg == sym("free")) {
        if (from == reinterpret_cast<object*>(x->insp)) {
            // A part that is freed on its own only loses its pointer here; the other functions
            // test for null and go on without it.
            x->insp = nullptr;
        } else if (tab && from == tab) {
            x->tab = nullptr;
        } else if (from == x->windowview) {
            x->windowview = nullptr;
        } else if (from == x->patcher) {
            // Comes first, since it needs the patcher and client pointers that are cleared below
            // and in single_free.
            keep_rect(x);
            // The window's view outlives this inspector by a little: it must not ask it.
            if (x->windowview && object_attr_getobj(x->windowview, sym("owner")) == reinterpret_cast<object*>(x))
                object_attr_setobj(x->windowview, sym("owner"), nullptr);
            // Box, tab and view go with the patcher. With their pointers cleared, single_free
            // neither touches them nor frees the patcher again.
            x->patcher = nullptr;
            x->insp = nullptr;
            x->tab = nullptr;
            x->windowview = nullptr;
            // x is gone after this call, so nothing below may use it before the return.
            object_free(x);
        } else if (from == x->inspectee) {
            // The client goes: nothing may find this inspector, or a rectangle, under its address.
            forget_client(x);
            object_free(x);
        }
        return 0;
    }
    if (msg != sym("attr_modified"))
        return 0;
    symbol* name = attr_name(data);
    if (tab && from == tab && name == sym("activetab")) {
        x->category = object_attr_getsym(tab, sym("activetabname"));
        if (x->insp) {
            // The open sections are saved while the old view is still current, then the category
            // changes, then the new view's own states are applied. In another order the two views
            // would mix.
            jinspector_updatedisclosurestates(x->insp);
            jinspector_selectcategory(x->insp, x->category);
            jinspector_restoredisclosurestates(x->insp);
        }
    } else if (from == x->inspectee) {
        // Only a row that is on show is redrawn, and of it only the value cell.
        if (fontupdate(x, name) && x->insp && x->insp->dv)
            if (t_attreditor* e = jinspector_editor(x->insp, name); e && e->shown)
                jdataview_redrawcell(x->insp->dv, sym("value"), e);
    } else if (from == x->windowview && name == sym("rect")) {
        layout(x);
    }
    return 0;
}

// Stores the state on the client under the key that restore reads, so it outlasts this window. If
// no state can be made, the one stored earlier stays.
void single_invis(Single* x)
{
    if (!x->insp || !x->inspectee)
        return;
    if (t_dictionary* state = jinspector_getcachestate(x->insp)) {
        dictionary_appendsym(state, sym("tabcategory"), x->category);
        object_obex_store(x->inspectee, sym("inspectorstate"), state);
    }
}

// Null clears the filter. The current category is selected again, because that is what applies the
// new filter to the rows.
void single_performsearch(Single* x, symbol* text)
{
    if (!x->insp)
        return;
    x->insp->rows.filtertext = text ? text : gensym("");
    if (x->tab)
        object_method(jbox_get_object(x->tab), sym("symbol"), x->category);
    else
        jinspector_selectcategory(x->insp, x->category);
}

// A name without a row, or a missing data view, does nothing.
void single_selectrow(Single* x, symbol* name)
{
    if (t_attreditor* e = x->insp ? jinspector_editor(x->insp, name) : nullptr; e && x->insp->dv)
        jdataview_selectrow(x->insp->dv, e, 1);
}

// Names the second tab when inspector_tabnames asks its owner; a client without an answer gets the
// translated Color.
symbol* single_commontabname(Single* x)
{
    symbol* name = nullptr;
    if (has(x->inspectee, "inspector_getcommontabname"))
        object_method(x->inspectee, sym("inspector_getcommontabname"), &name);
    return name ? name : gensym_tr("Color");
}

// Belongs with single_commontabname: the fallback filter passes colours, as the fallback name
// says.
void* single_commontabfilter(Single* x)
{
    void* fn = nullptr;
    if (has(x->inspectee, "inspector_getcommontabfiltermethod"))
        object_method(x->inspectee, sym("inspector_getcommontabfiltermethod"), &fn);
    return fn ? fn : reinterpret_cast<void*>(&jinspector_filter_color);
}

void single_fontinfochanged(Single* x)
{
    symbol* names[3];
    client_fontattrs(x, names);
    if (!names[0] && !names[1] && !names[2])
        return;
    // Each set notifies this inspector, which reads the client's values again: the values to
    // write are taken first.
    symbol* const fontname = x->fontname;
    const double fontsize = x->fontsize;
    const t_atom_long fontface = x->fontface;
    if (names[0] && fontname)
        object_attr_setsym(x->inspectee, names[0], fontname);
    // A size of 0 is not written, as it would mean no size was read; the face is written even when
    // it is 0.
    if (names[1] && fontsize != 0)
        object_attr_setfloat(x->inspectee, names[1], fontsize);
    if (names[2])
        object_attr_setlong(x->inspectee, names[2], fontface);
}

object* single_getfontview(Single* x)
{
    return &x->ob;
}

void single_updatelookandfeel(Single* x)
{
    if (x->tab)
        object_attr_setsym(jbox_get_object(x->tab), sym("fontname"), gensym(systemfontname()));
}

// An index outside the tab list gives the common tab's name, while a missing tab box or an empty
// list gives the empty symbol.
symbol* single_viewnameforindex(Single* x, t_atom_long index)
{
    if (!x->tab)
        return gensym("");
    t_atom_long ac = 0;
    atom* av = nullptr;
    symbol* result = gensym("");
    if (object_attr_getvalueof(jbox_get_object(x->tab), sym("tabs"), &ac, &av) == 0 && ac > 0)
        result = index >= 0 && index < ac ? atom_getsym(av + index) : single_commontabname(x);
    // Only the atom array is released; the symbol taken from it stays valid.
    sysmem_freeptr(av);
    return result;
}

// "fontname" in the given name replaced by another word, and what follows that word dropped.
symbol* derived_fontattr(object* client, const char* name, const char* word)
{
    char buf[1024];
    // With the word "fontsize", "textfontname" becomes "textfontsize", and "textfontname2" becomes
    // "textfontsize" too.
    const char* at = std::strstr(name, "fontname");
    if (!at)
        return nullptr;
    const std::size_t head = static_cast<std::size_t>(at - name);
    // Counts the text before the match, the new word and the closing zero. A name that would not
    // fit gives null, since a shortened one could match some other attribute.
    if (head + std::strlen(word) + 1 > sizeof buf)
        return nullptr;
    std::memcpy(buf, name, head);
    std::snprintf(buf + head, sizeof buf - head, "%s", word);
    symbol* s = gensym(buf);
    return object_attr_get(client, s) ? s : nullptr;
}

// A name without "fontname" in it leaves size and face null, so only that one attribute is
// followed. The values are read at once through fontupdate.
void single_fontmenu_attrname(Single* x, symbol* name)
{
    if (!name || !x->inspectee)
        return;
    x->fontattrs[0] = name;
    x->fontattrs[1] = derived_fontattr(x->inspectee, name->name, "fontsize");
    x->fontattrs[2] = derived_fontattr(x->inspectee, name->name, "fontface");
    fontupdate(x, nullptr);
}

t_atom_long single_updatecommand(Single* x, symbol* command, t_atom_long* handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

// --- commands

const char* const kForwarded[] = {"loadskin",  "saveskin",        "loadcolorfile",  "savecolors",
                                  "listpaths", "defaultdefaults", "showprefsfolder"};

// Passes the command to the client under its own name with at most one argument. The result atom
// goes in holding the selected row's name, or the empty symbol without a row, for the client to
// read; its answer is not used.
void* cmd_forward(void* p, symbol* s, void* a, void*, void*)
{
    auto* x = static_cast<Single*>(p);
    if (!x->inspectee)
        return nullptr;
    atom result;
    t_attreditor* row = selected(x);
    atom_setsym(&result, row ? row->name : gensym(""));
    auto* args = static_cast<atom*>(a);
    object_method_typed(x->inspectee, s, args ? 1 : 0, args, &result);
    return nullptr;
}

// "savecolors" is enabled without asking. The other commands need a client with "command_enable",
// which is given the selected row's name or null.
t_atom_long en_forward(void* p, symbol* s)
{
    auto* x = static_cast<Single*>(p);
    if (s == sym("savecolors"))
        return 1;
    if (!has(x->inspectee, "command_enable"))
        return 0;
    t_attreditor* row = selected(x);
    return reinterpret_cast<t_atom_long>(
        object_method(x->inspectee, sym("command_enable"), s, row ? row->name : nullptr));
}

void* cmd_addattr_single(void* p, symbol*, void* a, void*, void*)
{
    auto* x = static_cast<Single*>(p);
    if (!x->inspectee || !x->insp)
        return nullptr;
    atom result;
    // Starts as an integer, so a client that gives no answer is told apart from one that answers
    // with the new attribute's name as a symbol.
    atom_setlong(&result, 0);
    auto* args = static_cast<atom*>(a);
    object_method_typed(x->inspectee, sym("addattr"), args ? 1 : 0, args, &result);
    if (atom_gettype(&result) == atomtype_symbol) {
        attreditor_new(&x->insp->rows, x->list, atom_getsym(&result), 1, 0);
        // Selecting the same category again brings the new row into the view.
        jinspector_selectcategory(x->insp, x->category);
    }
    return nullptr;
}

t_atom_long en_addattr_single(void* p, symbol*)
{
    auto* x = static_cast<Single*>(p);
    return has(x->inspectee, "addattr_enable") &&
           reinterpret_cast<t_atom_long>(object_method(x->inspectee, sym("addattr_enable")));
}

void* cmd_removeattr_single(void* p, symbol*, void*, void*, void*)
{
    auto* x = static_cast<Single*>(p);
    t_attreditor* row = selected(x);
    if (!row || !x->inspectee)
        return nullptr;
    atom name, result;
    atom_setsym(&name, row->name);
    atom_setlong(&result, 0);
    object_method_typed(x->inspectee, sym("removeattr"), 1, &name, &result);
    if (atom_getlong(&result) != 0 && x->insp->dv) {
        // The order matters: the row leaves the data view, then the table of editors, and is freed
        // last, because both steps still use it and its name.
        jdataview_deleterowfromsection(x->insp->dv, static_cast<t_jdataview_section*>(jinspector_sectionfromattreditor(x->insp, row)), row);
        hashtab_chuckkey(x->insp->rows.editors, row->name);
        attreditor_free(row);
    }
    return nullptr;
}

t_atom_long en_removeattr_single(void* p, symbol*)
{
    auto* x = static_cast<Single*>(p);
    t_attreditor* row = selected(x);
    return row && has(x->inspectee, "removeattr_enable") &&
           reinterpret_cast<t_atom_long>(object_method(x->inspectee, sym("removeattr_enable"), row->name));
}

// Flips the attribute name column and writes the outcome to the shared preference, which the
// preference getter then reports.
void* cmd_showattrs(void* p, symbol*, void*, void*, void*)
{
    auto* x = static_cast<Single*>(p);
    if (x->insp && x->insp->dv) {
        const t_atom_long shown = jdataview_colname_getvisible(x->insp->dv, sym("attrname")) ? 0 : 1;
        jdataview_colname_setvisible(x->insp->dv, sym("attrname"), shown);
        jinspector_prefs()->showattrs = shown;
    }
    return nullptr;
}

// Besides answering whether the command is enabled, this passes the column's present state to the
// menu hook, unless updates are switched off.
t_atom_long en_showattrs(void* p, symbol* s)
{
    auto* x = static_cast<Single*>(p);
    t_jinspector_menus* m = jinspector_menus();
    if (m->setstate && !m->updates_off)
        m->setstate(s, x->insp && x->insp->dv && jdataview_colname_getvisible(x->insp->dv, sym("attrname")));
    return x->insp && x->canshowattrs;
}

// Only a client that is itself a patcher has a view to undo in; for other clients undo and redo
// are disabled.
object* client_view(Single* x)
{
    return x->inspectee && object_classname(x->inspectee) == sym("jpatcher") ? jpatcher_get_firstview(x->inspectee)
                                                                             : nullptr;
}

void* cmd_undoredo(void* p, symbol* s, void* ac, void* av, void* rv)
{
    object* view = client_view(static_cast<Single*>(p));
    return view ? kiv::editor::inspector::pass_typed(view, s, ac, av, rv) : reinterpret_cast<void*>(-1);
}

t_atom_long en_undoredo(void* p, symbol* s)
{
    object* view = client_view(static_cast<Single*>(p));
    return view ? object_commandenabled(view, s) : 0;
}

void* cmd_revert(void* p, symbol*, void*, void*, void*)
{
    auto* x = static_cast<Single*>(p);
    t_attreditor* row = selected(x);
    if (row && row->revert)
        jinspector_value_setvalue(x->insp, row, row->revertcount, row->revert);
    return nullptr;
}

// Stricter than the handler: the row must also differ from its revert value and be settable.
t_atom_long en_revert(void* p, symbol*)
{
    t_attreditor* row = selected(static_cast<Single*>(p));
    return row && row->revert && attreditor_changed(row) && kiv::editor::inspector::row_settable(row);
}

t_atom_long en_copyattribute(void* p, symbol*)
{
    t_attreditor* row = selected(static_cast<Single*>(p));
    return row && row->revert;
}

t_atom_long en_setdefault(void* p, symbol*)
{
    t_attreditor* row = selected(static_cast<Single*>(p));
    return row && row->hasprototype && kiv::editor::inspector::row_settable(row);
}

void* cmd_setdefault(void* p, symbol* s, void*, void*, void*)
{
    auto* x = static_cast<Single*>(p);
    t_attreditor* row = selected(x);
    // Tests the enabler itself, so a direct call on an unfit row does nothing.
    if (!row || !en_setdefault(p, s))
        return nullptr;
    t_jinspector* insp = x->insp;
    const bool patcher = x->inspectee && object_classname(x->inspectee) == sym("jpatcher");
    kiv::editor::inspector::row_set_to_default(insp, row, patcher);
    // Setting the default can lead to code that closes the window or changes the selection. s_live
    // must be asked first, since x may be freed, and only then may its members be read.
    if (s_live.count(x) && x->insp == insp && selected(x) == row && insp->dv)
        jdataview_redrawrow(insp->dv, row);
    return nullptr;
}

// The selected text of the edited cell, or else the row's attribute.
void* cmd_copyattribute(void* p, symbol*, void*, void*, void*)
{
    auto* x = static_cast<Single*>(p);
    t_attreditor* row = selected(x);
    if (!row)
        return nullptr;
    // Stays 0 when there is no data view, so the whole attribute is copied then.
    char text = 0;
    if (x->insp->dv)
        jdataview_iscelltextselected(x->insp->dv, &text);
    if (text)
        jdataview_cellcopy(x->insp->dv);
    else
        kiv::editor::inspector::row_copy(row);
    return nullptr;
}

void* cmd_nothing(void*, symbol*, void*, void*, void*)
{
    return nullptr;
}

t_atom_long en_always(void*, symbol*)
{
    return 1;
}

void add_commands(kivclass* c)
{
    // One handler serves all these names; it learns which command was called from its symbol
    // argument.
    for (const char* name : kForwarded)
        class_addcommand(c, as_method(&cmd_forward), as_method(&en_forward), nullptr,
                         name);
    struct Entry {
        const char* name;
        command_handler_fn handler;
        command_enabler_fn enabler;
    };
    const Entry entries[] = {
        {"addattr_single", &cmd_addattr_single, &en_addattr_single},
        {"removeattr_single", &cmd_removeattr_single, &en_removeattr_single},
        {"copyattribute", &cmd_copyattribute, &en_copyattribute},
        {"revert", &cmd_revert, &en_revert},
        {"setdefault", &cmd_setdefault, &en_setdefault},
        {"undo", &cmd_undoredo, &en_undoredo},
        {"redo", &cmd_undoredo, &en_undoredo},
        {"showattrs", &cmd_showattrs, &en_showattrs},
        {"sidebarsearchbarenabler", &cmd_nothing, &en_always},
    };
    for (const Entry& e : entries)
        class_addcommand(c, kiv::objects::as_method(e.handler), kiv::objects::as_method(e.enabler), nullptr,
                         e.name);
}

}  // namespace

extern "C" {

// Safe to call repeatedly: once registered it returns 0 at once. The inspector's own class is set
// up first, because single_new makes a box of it.
t_kiv_err singleinspector_initclass(void)
{
    if (s_class)
        return 0;
    if (jinspector_initclass() != 0)
        return -1;
    kivclass* c = class_new("singleinspector", as_method(&single_new), as_method(&single_free), sizeof(Single),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&single_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&single_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&single_invis), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&single_performsearch), "performsearch", atomtype_symbol, 0);
    class_addmethod(c, as_method(&single_selectrow), "selectrow", atomtype_symbol, 0);
    class_addmethod(c, as_method(&single_commontabname), "getcommontabname", atomtype_cant, 0);
    class_addmethod(c, as_method(&single_commontabfilter), "getcommontabfiltermethod", atomtype_cant, 0);
    class_addmethod(c, as_method(&single_fontinfochanged), "fontinfochanged", 0);
    class_addmethod(c, as_method(&single_getfontview), "getfontview", atomtype_cant, 0);
    class_addmethod(c, as_method(&single_updatelookandfeel), "updatelookandfeel", 0);
    class_addmethod(c, as_method(&single_viewnameforindex), "viewnameforindex", atomtype_cant, 0);
    class_addmethod(c, as_method(&single_fontmenu_attrname), "fontmenu_attrname", atomtype_symbol, 0);
    class_addattr(c, attr_offset_new("canshowattrs", sym("char"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(Single, canshowattrs))));
    add_commands(c);
    if (class_register(sym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only after registration succeeds, so a failed attempt can be repeated and single_new
    // never allocates from a freed class.
    s_class = c;
    return 0;
}

// Null when the client has no inspector. The pointer stays valid only until the window or the
// client goes.
object* singleinspector_forclient(object* client)
{
    auto it = s_clients.find(client);
    return it == s_clients.end() ? nullptr : &it->second->ob;
}

}  // extern "C"
