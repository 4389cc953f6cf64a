// The inspector window: a locked patcher with the view tabs, a separator line and the inspector
// box; its layout, the category pop-up of the All tab, and the inspector preferences.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jdataview.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jinspector_controller.h"
#include "kiv/jnewobject.h"
#include "kiv/jpopupmenu.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"
#include "kiv/post.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "kiv/text.h"
#include "kiv/translate.h"

namespace {

// Builds the window of an attribute inspector from attribute text and keeps the preferences
// inspectors share. Text with quoted words is parsed into a dictionary, which becomes a patcher
// or, wrapped under "box", a box inside it. A caller makes the patcher first, then the inspector
// box, then the tab box, whose drag callback needs the inspector, and calls the layout function
// when the window's size changes. A drag on the All tab opens a category menu and folds the data
// view to the chosen section. Sections, columns, sort and scroll can be saved to a dictionary and
// restored from it.
symbol* sym(const char* s)
{
    return gensym(s);
}

// One copy for the whole process: jinspector_prefs hands out its address, the preference getters
// and setters work on it, and restoring a cached state writes its showheader. The rectangle is all
// zeros until a setter replaces it.
t_jinspector_prefs s_prefs{{0, 0, 0, 0}, -1, 0, 0, 0};
// These hooks start empty, so a reader must test setstate before calling it.
t_jinspector_menus s_menus{nullptr, nullptr, 0};
t_atom_long inspector_category_popup(t_jinspector* insp, object* tab, t_atom_long offset);
// What jinspector_tabdrag calls to get a category. It can be swapped through jinspector_setpopup,
// where null puts the built-in function back.
t_jinspector_popup_fn s_popup = &inspector_category_popup;

// A word of attribute text: quoted, with its quotes and backslashes escaped, when it holds
// blanks or characters the parser treats specially; the empty text becomes "".
std::string quoted(const char* text)
{
    const std::string s = text ? text : "";
    // Empty text must still give one token, or the attribute before it would be left without a
    // value. Text that already is two quote characters means the same and is not escaped again.
    if (s.empty() || s == "\"\"")
        return "\"\"";
    // A word without special characters goes out unchanged: Basic stays Basic, while View Selector
    // comes back inside quotes and so parses as one atom.
    if (s.find_first_of(" \t\r\n\"\\,;$") == std::string::npos)
        return s;
    atom a;
    atom_setsym(&a, gensym(s.c_str()));
    long size = 0;
    char* out = nullptr;
    // The buffer is allocated by atom_gettext, as size and pointer start at zero; it is copied
    // into the string and then released.
    if (atom_gettext(1, &a, &size, &out, ATOM_GETTEXT_QUOTE_ALL) != 0 || !out)
        return "\"\"";
    std::string result(out);
    sysmem_freeptr(out);
    return result;
}

bool is_number(const atom* a)
{
    return a && (atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float);
}

// Parses "@name value..." text into a dictionary of attributes.
t_dictionary* attributes_from_text(const std::string& text)
{
    long ac = 0;
    atom* av = nullptr;
    // A failed parse gives null, and callers then build nothing. On success the caller owns the
    // dictionary; the atoms are released here once it is filled.
    if (atom_setparse(&ac, &av, text.c_str()) != 0)
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (d)
        attr_args_dictionary(d, static_cast<short>(ac), av);
    sysmem_freeptr(av);
    return d;
}

// Ties the attribute to a colour by its name, not by its present value. A null object or an
// attribute without dynamic colour support is passed over, so callers need not check whether a box
// was made.
void link_theme(object* o, const char* attr, const char* colour)
{
    if (o && object_attr_dynamiccolor_supported(o, sym(attr)))
        object_attr_dynamiccolor_setname(o, sym(attr), sym(colour));
}

// Takes over boxdict on every path: it is freed directly when the outer dictionary can't be made,
// else it becomes a child of that dictionary and goes with it. Callers must not use or free it
// afterwards.
object* new_box(object* patcher, t_dictionary* boxdict)
{
    t_dictionary* outer = dictionary_new();
    if (!outer) {
        object_free(boxdict);
        return nullptr;
    }
    dictionary_appenddictionary(outer, sym("box"), reinterpret_cast<object*>(boxdict));
    auto* box = static_cast<object*>(newobject_fromdictionary(patcher, outer));
    object_free(outer);
    return box;
}

// The size comes from the first view if that has a width, else from the patcher's defrect, which
// also serves before a view exists. If both fail the size stays zero.
t_rect window_rect(object* patcher)
{
    t_rect r{0, 0, 0, 0};
    if (object* view = jpatcher_get_firstview(patcher))
        patcherview_get_rect(view, &r);
    if (r.width <= 0) {
        t_atom_long n = 0;
        atom* av = nullptr;
        // The rectangle is x, y, width and height. Only the last two are taken, because the layout
        // counts from the window's own corner.
        if (object_attr_getvalueof(patcher, sym("defrect"), &n, &av) == 0 && n >= 4) {
            r.width = atom_getfloat(av + 2);
            r.height = atom_getfloat(av + 3);
        }
        sysmem_freeptr(av);
    }
    return r;
}

// Makes room for n atoms on behalf of an attribute getter. The count is set only on success, and
// the caller then has to write all n values.
t_kiv_err get_atoms(t_atom_long* ac, atom** av, t_atom_long n)
{
    char alloc = 0;
    long count = 0;
    if (!ac || !av || atom_alloc_array(static_cast<long>(n), &count, av, &alloc) != 0 || !*av)
        return -1;
    *ac = n;
    return 0;
}

t_kiv_err get_long(t_atom_long value, t_atom_long* ac, atom** av)
{
    if (get_atoms(ac, av, 1) != 0)
        return -1;
    atom_setlong(*av, value);
    return 0;
}

// An empty list leaves the stored value alone instead of resetting it to 0; atoms after the first
// are ignored.
void set_long(t_atom_long& global, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        global = atom_getlong(av);
}

// The categories of the data view's sections in their order, numbered from 1 by section, below the tab box
// moved right by the offset and narrowed by it; the chosen number, 0 for none.
t_atom_long inspector_category_popup(t_jinspector* insp, object* tab, t_atom_long offset)
{
    object* view = tab ? jpatcher_get_firstview(jbox_get_patcher(tab)) : nullptr;
    t_rect r{};
    // Anything missing, or a tab box without a rectangle in this view, ends as 0, the same answer
    // as a menu closed without a choice. The order of the tests keeps a null view away from the
    // rectangle call.
    if (!insp || !insp->dv || !view || jbox_get_rect_for_view(tab, view, &r) != 0)
        return 0;
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    const t_atom_long n = jdataview_numsections(insp->dv);
    for (t_atom_long i = 0; i < n; ++i) {
        t_jdataview_section* section = jdataview_getnthsection(insp->dv, i);
        if (!jdataview_section_headervisible(insp->dv, section))
            continue;  // the rows without a category
        symbol* name = jdataview_section_getname(insp->dv, section);
        std::string text = name ? name->name : "";
        if (const size_t svg = text.find(".svg"); svg != std::string::npos && text.size() >= 4)
            text.resize(text.size() - 4);
        // The item number is the section index plus one, since 0 means no choice. Skipped sections
        // leave a gap: with section 0 hidden the items are 2, 3 and so on, and jinspector_tabdrag
        // still finds the right section.
        jpopupmenu_additem(menu, static_cast<long>(i + 1), text.c_str(), nullptr, 0, 0, nullptr);
    }
    t_atom_long sx = 0, sy = 0;
    patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy);
    // On a tab box 120 wide, an offset of 40 gives a rectangle 80 wide that starts 40 further
    // right; an offset of 200 is cut to 120 and leaves a width of 0. The clamp needs a width that
    // is not negative.
    const double shift = std::clamp(static_cast<double>(offset), 0.0, r.width);
    const t_rect below{static_cast<double>(sx) + shift, static_cast<double>(sy), r.width - shift, r.height};
    // With no sections the menu is not opened, but it exists all the same and is destroyed below
    // in either case.
    const int chosen = n > 0 ? jpopupmenu_popup_belowrect(menu, 0, below) : 0;
    jpopupmenu_destroy(menu);
    return chosen > 0 ? chosen : 0;
}

}  // namespace

extern "C" {

// Returns the live record, not a copy: a write through the pointer, as the showattrs command does,
// changes what the preference getters report.
t_jinspector_prefs* jinspector_prefs(void)
{
    return &s_prefs;
}

t_jinspector_menus* jinspector_menus(void)
{
    return &s_menus;
}

t_jinspector_views* jinspector_views(void)
{
    static t_jinspector_views views{};
    return &views;
}

// Writes the window's description as attribute text, with rect as x, y, width and height. The
// caller owns the buffer and frees it with sysmem_freeptr; null means there was no memory.
char* inspector_patchertext(const double rect[4], symbol* toolbarid)
{
    const std::string title = quoted(gensym_tr("inspector")->name);
    const std::string id = quoted(toolbarid ? toolbarid->name : "");
    char head[256];
    std::snprintf(head, sizeof head, "@defrect %.6f %.6f %.6f %.6f @title ", rect[0], rect[1], rect[2], rect[3]);
    // The identifier is followed by a stray word; a symbol attribute keeps only its first atom.
    const std::string text = std::string(head) + title + " @presentation 0 @noedit 1 @toolbarid " + id +
                             " inspector @defaultfocusbox insp";
    // One byte more than the length, so that the copy can take the closing zero along.
    char* out = sysmem_newptr(static_cast<long>(text.size() + 1));
    if (out)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    return out;
}

// Turns the text into a locked patcher without scroll bars. Text and dictionary are released here
// on the way, and the result is null if any of the three can't be made.
object* inspector_makepatcher(object* owner, const double rect[4], symbol* toolbarid)
{
    char* text = inspector_patchertext(rect, toolbarid);
    t_dictionary* d = text ? attributes_from_text(text) : nullptr;
    sysmem_freeptr(text);
    if (!d)
        return nullptr;
    atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<object*>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    object_free(d);
    if (!p)
        return nullptr;
    link_theme(p, "locked_bgcolor", "inspector_background");
    object_attr_setlong(p, sym("locked"), 1);
    object_attr_setlong(p, sym("enablehscroll"), 0);
    object_attr_setlong(p, sym("enablevscroll"), 0);
    for (const char* word : {"nomenu", "exec"}) {
        atom w;
        atom_setsym(&w, sym(word));
        if (zgetfn(p, sym("window")))
            object_method_typed(p, sym("window"), 1, &w, nullptr);
    }
    // Makes the owner hear when the patcher is freed. The single inspector depends on this to end
    // together with its window.
    if (owner)
        object_attach_byptr_register(owner, p, sym("nobox"));
    return p;
}

t_jinspector* inspector_makeinspector(object* owner, object* patcher, t_atom_long count, object** objects,
                                      const double frgba[4], const double brgba[4], double tabheight,
                                      t_atom_long boxtarget, char secondbar, t_atom_long attrvisible, char tabbar)
{
    const t_rect win = window_rect(patcher);
    // Each bar that is present takes one tabheight. With the tab bar alone at 30, a window of 300
    // by 400 gets an inspector at y 30 that is 370 high; with both bars it starts at 60.
    const double top = tabheight * ((tabbar ? 1 : 0) + (secondbar ? 1 : 0));
    char text[1024];
    std::snprintf(text, sizeof text,
                  "@kivclass inspector @patching_rect %.6f %.6f %.6f %.6f @autosize 1 @fontname %s "
                  "\t\t@fontsize 14. @rowheight 24. @frgba %.3f %.3f %.3f %.3f @brgba %.3f %.3f %.3f %.3f "
                  "@boxtarget %ld @attrvisible %ld",
                  0.0, top, win.width, win.height - top, quoted(systemfontname()).c_str(), frgba[0], frgba[1],
                  frgba[2], frgba[3], brgba[0], brgba[1], brgba[2], brgba[3], static_cast<long>(boxtarget),
                  static_cast<long>(attrvisible));
    t_dictionary* boxdict = attributes_from_text(text);
    t_jinspector* box = nullptr;
    if (boxdict) {
        // Object atoms: the box never reads pointers out of integers it did not make.
        std::vector<atom> members(static_cast<std::size_t>(std::max<t_atom_long>(count, 0)));
        for (t_atom_long i = 0; i < count; ++i)
            atom_setobj(&members[static_cast<std::size_t>(i)], objects[i]);
        // The objects stay the caller's: freeing the dictionary must not free them.
        dictionary_appendatoms_flags(boxdict, sym("inspectees"), static_cast<long>(members.size()), members.data(),
                                     DICTIONARY_FLAG_DATA);
        // new_box consumes boxdict, so nothing is left to free here, whether or not the box was
        // made.
        box = reinterpret_cast<t_jinspector*>(new_box(patcher, boxdict));
    }
    if (!box) {
        object_error(owner, "could not make inspector");
        return nullptr;
    }
    // Lets the owner learn that the box was freed, so that it can drop its pointer in time.
    object_attach_byptr_register(owner, box, sym("box"));
    box->controller = owner;
    // The name has to match the defaultfocusbox word written by inspector_patchertext, which
    // refers to this box.
    object_attr_setsym(box, sym("varname"), sym("insp"));
    return box;
}

void inspector_themecolors(double frgba[4], double brgba[4])
{
    // These starting values stand if a colour lookup leaves its argument untouched.
    t_jrgba fore{0, 0, 0, 1};
    t_jrgba back{1, 1, 1, 1};
    jcolor_getcolor(sym("inspector_background"), &fore, nullptr);
    jcolor_getcolor(sym("refbar_stripe2"), &back, nullptr);
    const double f[4] = {fore.red, fore.green, fore.blue, fore.alpha};
    const double b[4] = {back.red, back.green, back.blue, back.alpha};
    std::copy(f, f + 4, frgba);
    std::copy(b, b + 4, brgba);
}

// Gives the tab names in tab order, each quoted so that a translated name with a blank stays one
// tab. The owner may name the second tab through "getcommontabname"; without an answer it is
// Layout. The caller frees the buffer.
char* inspector_tabnames(object* owner)
{
    auto* common = owner ? static_cast<symbol*>(object_method(owner, sym("getcommontabname"))) : nullptr;
    const std::string names = quoted(gensym_tr("Basic")->name) + " " +
                              quoted(common ? common->name : gensym_tr("Layout")->name) + " " +
                              quoted(gensym_tr("Recent")->name) + " " + quoted(gensym_tr("All")->name);
    char* out = sysmem_newptr(static_cast<long>(names.size() + 1));
    if (out)
        std::copy(names.c_str(), names.c_str() + names.size() + 1, out);
    return out;
}

// Makes the separator line, if the caller gave a place for it, and then the tab box. The inspector
// is handed to the drag callback as its first argument, so it must be made before the tab box.
object* inspector_maketab(object* owner, object* patcher, t_jinspector* insp, object** line, const char* extra,
                          double tabheight)
{
    const t_rect win = window_rect(patcher);
    if (line) {
        char text[256];
        // At a tab height of 30 the line covers y 29 to 31, across the lower edge of the tabs.
        std::snprintf(text, sizeof text, "@kivclass arvo.line @patching_rect 0. %.2f %.2f 2.", tabheight - 1,
                      win.width);
        t_dictionary* d = attributes_from_text(text);
        *line = d ? new_box(patcher, d) : nullptr;
        link_theme(*line ? jbox_get_object(*line) : nullptr, "linecolor", "toolbar_disabled_active");
    }
    char* names = inspector_tabnames(owner);
    char head[256];
    std::snprintf(head, sizeof head,
                  "@kivclass tab @patching_rect 0. 0. %.6f %.6f @fontsize 11.6 @fontname ", win.width, tabheight);
    // The names are quoted already and go in unchanged; quoting them again would turn them into a
    // single tab. The extra text is appended raw as well, so it must have the "@name value" form.
    const std::string text = std::string(head) + quoted(systemfontname()) + " @fontface bold @tabs " +
                             (names ? names : "") + " @mode 1 @valign 1 @segmented 1 @colorselectedtext 1" +
                             " @annotation_name " + quoted(gensym_tr("View Selector")->name) + " @annotation " +
                             quoted(gensym_tr("Use this tab to filter the attributes you are viewing")->name) +
                             " " + (extra ? extra : "");
    sysmem_freeptr(names);
    t_dictionary* d = attributes_from_text(text);
    object* tab = d ? new_box(patcher, d) : nullptr;
    if (tab) {
        object* o = jbox_get_object(tab);
        link_theme(o, "tabcolor", "toolbar_enabled_off");
        link_theme(o, "htabcolor", "inspector_tab");
        if (zgetfn(o, sym("setdragcallback")))
            object_method(o, sym("setdragcallback"), reinterpret_cast<void*>(&jinspector_tabdrag), insp);
    }
    return tab;
}

// Stacks title, tab box and inspector from the top, and a null one takes no room. With title and
// tabs at 30 each in a window of 300 by 400, the inspector lands at y 60 and is 340 high.
void inspector_resized(object* patcher, t_jinspector* insp, object* title, object* tab, object* line,
                       double tabheight)
{
    const t_rect win = window_rect(patcher);
    double titleheight = 0;
    if (title) {
        t_rect r{0, 0, win.width, tabheight};
        jbox_set_rect(title, &r);
        titleheight = tabheight;
    }
    double bottom = titleheight;
    if (tab) {
        t_rect r{0, titleheight, win.width, tabheight};
        jbox_set_rect(tab, &r);
        bottom = titleheight + tabheight;
    }
    if (line) {
        t_rect r{0, tabheight - 1, win.width, 2};
        jbox_set_rect(line, &r);
    }
    if (insp) {
        // A window lower than its bars would give a negative height, so the height stops at 0.
        t_rect r{0, bottom, win.width, std::max(0.0, win.height - bottom)};
        jbox_set_rect(reinterpret_cast<object*>(insp), &r);
    }
}

void jinspector_setpopup(t_jinspector_popup_fn fn)
{
    s_popup = fn ? fn : &inspector_category_popup;
}

// A null tabname clears the waiting time, so the next drag can open the menu at once. Only the
// translated All tab has a menu; symbols are unique, so comparing pointers is enough.
void jinspector_tabdrag(t_jinspector* insp, object* tab, symbol* tabname, t_atom_long offset)
{
    if (!insp)
        return;
    if (!tabname) {
        insp->popuptime = 0;
        return;
    }
    if (tabname != gensym_tr("All"))
        return;
    const t_atom_long now = static_cast<t_atom_long>(systime_ms());
    // Holds the menu back for a second after the last one closed: with popuptime at 5000, a drag
    // at 5800 is ignored and one at 6001 opens it. Zero means there is nothing to wait for.
    if (insp->popuptime != 0 && now - insp->popuptime <= 1000)
        return;
    insp->popuptime = 1;
    const t_atom_long chosen = s_popup ? s_popup(insp, tab, offset) : 0;
    if (chosen > 0 && insp->dv) {
        // Opens the chosen category's section and closes the others.
        t_atom_long n = jdataview_numsections(insp->dv);
        // Menu numbers start at 1 and section indexes at 0, so a choice of 3 matches i = 2.
        for (t_atom_long i = 0; i < n; ++i)
            jdataview_section_setopen(insp->dv, jdataview_getnthsection(insp->dv, i), i + 1 == chosen ? 1 : 0);
    }
    // The time is taken again once the menu has returned, so the second counts from its closing,
    // however long it stayed open.
    insp->popuptime = static_cast<t_atom_long>(systime_ms());
}

// Records the open sections as view name, then section name, then 0 or 1. It has to run before the
// category changes, else the states are stored under the wrong view.
void jinspector_updatedisclosurestates(t_jinspector* insp)
{
    if (!insp || !insp->dv || !insp->rows.viewname)
        return;
    const t_atom_long n = jdataview_numsections(insp->dv);
    // A view without sections writes nothing, so states stored for it earlier survive.
    if (n <= 0)
        return;
    if (!insp->disclosure)
        insp->disclosure = dictionary_new();
    object* entry = nullptr;
    if (dictionary_getdictionary(insp->disclosure, insp->rows.viewname, &entry) != 0 || !entry) {
        entry = reinterpret_cast<object*>(dictionary_new());
        dictionary_appenddictionary(insp->disclosure, insp->rows.viewname, entry);
    }
    auto* d = reinterpret_cast<t_dictionary*>(entry);
    for (t_atom_long i = 0; i < n; ++i) {
        t_jdataview_section* s = jdataview_getnthsection(insp->dv, i);
        if (symbol* name = jdataview_section_getname(insp->dv, s))
            dictionary_appendlong(d, name, jdataview_section_isopen(insp->dv, s) ? 1 : 0);
    }
}

// The counterpart of jinspector_updatedisclosurestates, to be run once the rows of the new view
// are in place. A section without a stored state keeps the one it has.
void jinspector_restoredisclosurestates(t_jinspector* insp)
{
    if (!insp || !insp->dv || !insp->disclosure || !insp->rows.viewname)
        return;
    object* entry = nullptr;
    if (dictionary_getdictionary(insp->disclosure, insp->rows.viewname, &entry) != 0 || !entry)
        return;
    auto* d = reinterpret_cast<t_dictionary*>(entry);
    for (t_atom_long i = 0, n = jdataview_numsections(insp->dv); i < n; ++i) {
        t_jdataview_section* s = jdataview_getnthsection(insp->dv, i);
        t_atom_long open = 0;
        symbol* name = jdataview_section_getname(insp->dv, s);
        if (name && dictionary_getlong(d, name, &open) == 0)
            jdataview_section_setopen(insp->dv, s, open ? 1 : 0);
    }
}

// Gives null unless exactly one object is inspected. The caller owns the result and may keep it
// longer than this inspector lives.
t_dictionary* jinspector_getcachestate(t_jinspector* insp)
{
    if (!insp || !insp->dv || objectlist_count(insp->rows.inspectees) != 1)
        return nullptr;
    jinspector_updatedisclosurestates(insp);
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendsym(d, sym("filtertext"), insp->rows.filtertext ? insp->rows.filtertext : gensym(""));
    t_dictionary* disclosure = dictionary_new();
    // Copied, because the inspector goes on changing its own dictionary while the returned state
    // must stay as it was.
    if (insp->disclosure)
        dictionary_copyunique(disclosure, insp->disclosure);
    dictionary_appenddictionary(d, sym("disclosurestate"), reinterpret_cast<object*>(disclosure));
    double min = 0, max = 0, start = 0, size = 0;
    const t_atom_long scroll =
        jdataview_getvertscrollvalues(insp->dv, &min, &max, &start, &size) ? static_cast<t_atom_long>(start) : 0;
    dictionary_appendlong(d, sym("scrollposition"), scroll);
    dictionary_appendlong(d, sym("headervisible"), jdataview_getcolumnheaderheight(insp->dv) != 0 ? 1 : 0);
    const t_atom_long columns = jdataview_getnumcolumns(insp->dv);
    if (columns > 0) {
        t_dictionary* widths = dictionary_new();
        for (t_atom_long i = 0; i < columns; ++i) {
            t_jcolumn* c = jdataview_getnthcolumn(insp->dv, i);
            t_dictionary* col = dictionary_new();
            dictionary_appendlong(col, sym("visible"), jcolumn_getvisible(c));
            dictionary_appendlong(col, sym("width"), jcolumn_getwidth(c));
            dictionary_appenddictionary(widths, jcolumn_getname(c), reinterpret_cast<object*>(col));
        }
        dictionary_appenddictionary(d, sym("columnwidths"), reinterpret_cast<object*>(widths));
    }
    // An id of 0 means no sort column. No sort keys are written then, and a later restore leaves
    // the sorting alone.
    if (const t_atom_long id = jdataview_getsortcolumn(insp->dv)) {
        if (t_jcolumn* c = jdataview_id2column(insp->dv, id)) {
            dictionary_appendsym(d, sym("sortcolumn"), jcolumn_getname(c));
            dictionary_appendlong(d, sym("sortdirection"), jcolumn_getsortdirection(c));
        }
    }
    return d;
}

// Applies what jinspector_getcachestate packed. A missing key leaves that part of the view as it
// is, and the state itself is only read, so it stays the caller's.
void jinspector_restorecachestate(t_jinspector* insp, t_dictionary* state)
{
    if (!insp || !state || !insp->dv || objectlist_count(insp->rows.inspectees) != 1)
        return;
    object* widths = nullptr;
    if (dictionary_getdictionary(state, sym("columnwidths"), &widths) == 0 && widths) {
        auto* w = reinterpret_cast<t_dictionary*>(widths);
        long n = 0;
        symbol** keys = nullptr;
        dictionary_getkeys(w, &n, &keys);
        for (long i = n - 1; i >= 0; --i) {
            object* col = nullptr;
            // A saved column that the view does not have now is skipped.
            t_jcolumn* c = jdataview_getnamedcolumn(insp->dv, keys[i]);
            if (!c || dictionary_getdictionary(w, keys[i], &col) != 0 || !col)
                continue;
            t_atom_long width = 0, visible = 1;
            if (dictionary_getlong(reinterpret_cast<t_dictionary*>(col), sym("width"), &width) == 0)
                jcolumn_setwidth(c, width);
            if (dictionary_getlong(reinterpret_cast<t_dictionary*>(col), sym("visible"), &visible) == 0)
                jcolumn_setvisible(c, visible ? 1 : 0);
        }
        dictionary_freekeys(w, n, keys);
    }
    symbol* sortcolumn = nullptr;
    t_atom_long direction = 0;
    if (dictionary_getsym(state, sym("sortcolumn"), &sortcolumn) == 0 && sortcolumn &&
        dictionary_getlong(state, sym("sortdirection"), &direction) == 0)
        jdataview_sortcolumn(insp->dv, sortcolumn, direction);  // the header shows it, as a click does
    t_atom_long header = 0;
    if (dictionary_getlong(state, sym("headervisible"), &header) == 0) {
        jdataview_setcolumnheaderheight(insp->dv, header ? 24 : 0);
        // The header state also goes into the shared preference, so it is not private to this
        // inspector.
        s_prefs.showheader = header ? 1 : 0;
    }
    object* disclosure = nullptr;
    if (dictionary_getdictionary(state, sym("disclosurestate"), &disclosure) == 0 && disclosure) {
        if (insp->disclosure)
            object_free(insp->disclosure);
        // The copy goes into a fresh dictionary, so that the inspector and the saved state can be
        // freed independently.
        insp->disclosure = dictionary_new();
        dictionary_copyunique(insp->disclosure, reinterpret_cast<t_dictionary*>(disclosure));
        if (insp->rows.viewname && dictionary_hasentry(insp->disclosure, insp->rows.viewname))
            jinspector_restoredisclosurestates(insp);
    }
    t_atom_long scroll = 0;
    // Scrolling comes last, since opening or closing sections changes the height of the content.
    // The size is read just before and passed back, so that only the start moves.
    if (dictionary_getlong(state, sym("scrollposition"), &scroll) == 0) {
        double min = 0, max = 0, start = 0, size = 0;
        jdataview_getvertscrollvalues(insp->dv, &min, &max, &start, &size);
        jdataview_setvertscrollvalues(insp->dv, static_cast<double>(scroll), size);
    }
}

t_kiv_err jinspector_attr_getrect(void*, void*, t_atom_long* ac, atom** av)
{
    if (get_atoms(ac, av, 4) != 0)
        return -1;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, s_prefs.rect[i]);
    return 0;
}

t_kiv_err jinspector_attr_setrect(void*, void*, t_atom_long ac, atom* av)
{
    // Four numbers with a positive size, else the kept rectangle stays.
    if (ac < 4 || !av)
        return 0;
    // All atoms are checked before the first write, so a bad list can't leave the rectangle half
    // replaced.
    for (int i = 0; i < 4; ++i)
        if (!is_number(av + i))
            return 0;
    if (atom_getfloat(av + 2) <= 0 || atom_getfloat(av + 3) <= 0)
        return 0;
    for (int i = 0; i < 4; ++i)
        s_prefs.rect[i] = atom_getfloat(av + i);
    return 0;
}

t_kiv_err jinspector_attr_gettab(void*, void*, t_atom_long* ac, atom** av)
{
    return get_long(s_prefs.lasttab, ac, av);
}

t_kiv_err jinspector_attr_settab(void*, void*, t_atom_long ac, atom* av)
{
    set_long(s_prefs.lasttab, ac, av);
    return 0;
}

t_kiv_err jinspector_attr_getshowattrs(void*, void*, t_atom_long* ac, atom** av)
{
    return get_long(s_prefs.showattrs, ac, av);
}

t_kiv_err jinspector_attr_setshowattrs(void*, void*, t_atom_long ac, atom* av)
{
    set_long(s_prefs.showattrs, ac, av);
    return 0;
}

t_kiv_err jinspector_attr_getshowcolumnheader(void*, void*, t_atom_long* ac, atom** av)
{
    return get_long(s_prefs.showheader, ac, av);
}

t_kiv_err jinspector_attr_setshowcolumnheader(void*, void*, t_atom_long ac, atom* av)
{
    set_long(s_prefs.showheader, ac, av);
    return 0;
}

// Hands each preference with its getter and setter to the caller's function. These ignore their
// object and attribute arguments and work on s_prefs, so no inspector has to exist.
void jinspector_defineprefs(t_jinspector_definepref define)
{
    if (!define)
        return;
    using kiv::objects::as_method;
    define("inspectorwindow_rect", "float32", "Inspector Window Rectangle", "Inspector",
           as_method(&jinspector_attr_getrect), as_method(&jinspector_attr_setrect));
    define("inspector_tab", "long", "Inspector Tab", "Inspector", as_method(&jinspector_attr_gettab),
           as_method(&jinspector_attr_settab));
    define("inspector_showattrs", "long", "Show Attribute Names", "Inspector",
           as_method(&jinspector_attr_getshowattrs), as_method(&jinspector_attr_setshowattrs));
    define("inspector_showcolumnheader", "long", "Show Column Header", "Inspector",
           as_method(&jinspector_attr_getshowcolumnheader),
           as_method(&jinspector_attr_setshowcolumnheader));
}

}  // extern "C"
