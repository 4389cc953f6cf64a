// The inspector's data view: its set-up, columns, and the rows of the current view.
#include "inspector/inspector_box_internal.h"
#include "inspector/inspector_internal.h"
#include "kiv/attr.h"
#include "kiv/jcolor.h"
#include "kiv/jdataview.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::inspector {
namespace {

// Builds the table an inspector displays and fills it with the rows of the chosen view.
// make_dataview creates the view and its columns, and apply_columns then shows and sizes them from
// the inspector's fields. jinspector_selectview clears the table and hands add_shown_row to
// jinspector_selectview_rows, which picks the rows and calls back for each shown one, grouped by
// category. The table is optional: x->dv may be null, and the functions that use it after set-up
// test it first.
symbol* sym(const char* s)
{
    return gensym(s);
}

t_jrgba rgba(const double* c)
{
    return t_jrgba{c[0], c[1], c[2], c[3]};
}

// Widths are kept as doubles but the columns take whole numbers; the cast drops the fraction, so
// 120.7 becomes 120.
void set_widths(t_jcolumn* col, double width, double minwidth, double maxwidth)
{
    jcolumn_setwidth(col, static_cast<t_atom_long>(width));
    jcolumn_setminwidth(col, static_cast<t_atom_long>(minwidth));
    jcolumn_setmaxwidth(col, static_cast<t_atom_long>(maxwidth));
}

// Both columns made here share their cell messages, whose names must match methods the view's
// client answers to. Returns null when the column can't be added; the callers then skip its
// further set-up.
t_jcolumn* add_name_column(t_jinspector* x, const char* name, const char* label)
{
    t_jcolumn* col = jdataview_addcolumn_hidden(x->dv, sym(name), nullptr);
    if (!col)
        return nullptr;
    jcolumn_setlabel(col, sym(label));
    jcolumn_setdraggable(col, 0);
    jcolumn_setrowcomponentmsg(col, sym("name_rowcomponent"));
    jcolumn_setvaluemsg(col, sym("name_setvalue"), nullptr, nullptr);
    jcolumn_setcellcluemsg(col, sym("cell_clue"));
    jcolumn_setcelltextcolormsg(col, sym("name_textcolor"));
    jcolumn_setcelltextstylemsg(col, sym("name_textstyle"));
    jcolumn_setindentspacing(col, 20);
    jcolumn_setcustomsort(col, sym("name_sort"));
    return col;
}

// State carried from one add_shown_row call to the next during a single fill. The null category
// makes the first row open a section.
struct view_fill {
    t_jinspector* x;
    symbol* category = nullptr;
    t_jdataview_section* section = nullptr;
};

void add_shown_row(void* arg, symbol* category, t_attreditor* e)
{
    auto* fill = static_cast<view_fill*>(arg);
    t_jinspector* x = fill->x;
    // Rows arrive grouped, so a change of category is enough to start a section: rows in A, A, B
    // make two sections, while A, B, A would make three.
    if (category != fill->category) {
        fill->category = category;
        t_atom_long isicon = 0;
        symbol* title = jinspector_section_title(category, &isicon);
        fill->section = jdataview_newsection(x->dv, title->name, category, nullptr, 1, 1);
        void* found = nullptr;
        if (x->rows.sections && hashtab_lookup(x->rows.sections, category, &found) == 0 && found)
            static_cast<t_jinspector_section*>(found)->section = fill->section;
    }
    // Without a section the row is still added, straight to the view, so it isn't lost.
    if (fill->section)
        jdataview_addrowtosection(x->dv, fill->section, e);
    else
        jdataview_addrow(x->dv, e);
}

}  // namespace

void make_dataview(t_jinspector* x)
{
    x->dv = static_cast<t_jdataview*>(jdataview_new());
    if (!x->dv)
        return;
    t_jdataview* dv = x->dv;
    jdataview_setclient(dv, reinterpret_cast<object*>(x));
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 0);
    jdataview_setheight(dv, static_cast<t_atom_long>(x->rowheight > 0 ? x->rowheight : 24));
    if (symbol* font = object_attr_getsym(x, sym("fontname")))
        jdataview_setfontname(dv, font);
    jdataview_setfontsize(dv, object_attr_getfloat(x, sym("fontsize")));
    jdataview_setdragenabled(dv, 1);
    jdataview_setcolumnheadercluemsg(dv, sym("columnheaderclue"));
    jdataview_setcolumnheaderheight(dv, 0);
    jdataview_setrowinset(dv, x->top_inset, x->bottom_inset);
    jdataview_setpaintcellseparator(dv, 0);
    jdataview_setdrawheadertopline(dv, 1);
    jdataview_setdrawheaderbottomline(dv, 0);
    t_jrgba selected{};
    jcolor_getcolor(sym("inspector_selectedrow"), &selected, nullptr);
    jdataview_setselectcolor(dv, &selected);
    t_jrgba c1 = rgba(x->brgba);
    t_jrgba c2 = rgba(x->frgba);
    jdataview_setrowcolor1(dv, &c1);
    jdataview_setrowcolor2(dv, &c2);
    t_jrgba header{};
    jcolor_getcolor(sym("kivwindow_posttext"), &header, nullptr);
    jdataview_setheadertextcolor(dv, &header);
    jdataview_setheadersolidcolor(dv, 1);
    jdataview_setdrawgrid(dv, 0);
    if (t_jcolumn* col = add_name_column(x, "attrname", "Attribute")) {
        set_widths(col, x->attrname_width, x->attrname_minwidth, x->attrname_maxwidth);
        jcolumn_sethideable(col, 1);
    }
    if (t_jcolumn* col = add_name_column(x, "name", "Setting")) {
        set_widths(col, x->name_width, x->name_minwidth, x->name_maxwidth);
        jdataview_setsearchcolumn(dv, col);
        jcolumn_setshowinfobutton(col, 1);
    }
    if (t_jcolumn* col = jdataview_addcolumn_hidden(dv, sym("value"), nullptr)) {
        jcolumn_setlabel(col, sym("Value"));
        jcolumn_setdraggable(col, 0);
        set_widths(col, x->value_width, x->value_minwidth, x->value_maxwidth);
        jcolumn_setrowcomponentmsg(col, sym("value_rowcomponent"));
        jcolumn_setvaluemsg(col, sym("value_setvalue"), sym("value_beginchange"), sym("value_endchange"));
        jcolumn_setcellcluemsg(col, sym("cell_clue"));
        jdataview_setreturnkeycolumn(dv, col);
        jcolumn_setcelltextcolormsg(col, sym("name_textcolor"));
    }
    jdataview_setautosizerightcolumn(dv, 1);
    jdataview_setcontext(dv, objectlist_getfirst(x->rows.inspectees));
}

// make_dataview adds the columns hidden, so this makes them visible. The name and value columns
// are always shown; attrname follows attrvisible and takes its width only while shown.
void apply_columns(t_jinspector* x)
{
    if (!x->dv)
        return;
    if (t_jcolumn* col = jdataview_getnamedcolumn(x->dv, sym("attrname"))) {
        jcolumn_setvisible(col, x->attrvisible);
        if (x->attrvisible)
            jcolumn_setwidth(col, static_cast<t_atom_long>(x->attrname_width));
    }
    if (t_jcolumn* col = jdataview_getnamedcolumn(x->dv, sym("name"))) {
        jcolumn_setvisible(col, 1);
        jcolumn_setwidth(col, static_cast<t_atom_long>(x->name_width));
    }
    if (t_jcolumn* col = jdataview_getnamedcolumn(x->dv, sym("value"))) {
        jcolumn_setvisible(col, 1);
        jcolumn_setwidth(col, static_cast<t_atom_long>(x->value_width));
    }
}

// Always attached, rows or none: a freed inspectee must leave the lists.
void attach_lists(t_jinspector* x)
{
    if (!x->rows.inspectees)
        return;
    objectlist_attach(x->rows.inspectees, reinterpret_cast<object*>(x));
    if (x->rows.objects)
        objectlist_attach(x->rows.objects, reinterpret_cast<object*>(x));
}

// Each list is tested separately, and both must still exist here, so call this before
// jinspector_rows_free releases the objects list.
void detach_lists(t_jinspector* x)
{
    if (x->rows.inspectees)
        objectlist_detach(x->rows.inspectees, reinterpret_cast<object*>(x));
    if (x->rows.objects)
        objectlist_detach(x->rows.objects, reinterpret_cast<object*>(x));
}

}  // namespace kiv::editor::inspector

using namespace kiv::editor::inspector;

extern "C" {

void jinspector_selectview(t_jinspector* x, t_atom_long index)
{
    if (!x)
        return;
    view_fill fill{x};
    if (x->dv) {
        // Notifications are held from before the clear until after the resort, so the refill
        // counts as one change.
        jdataview_init_nonotify_begin(x->dv);
        jdataview_clear(x->dv);
    }
    // With no table a null callback is passed: shown flags, markers and the remembered tab are
    // still updated.
    jinspector_selectview_rows(&x->rows, index, x->dv ? &add_shown_row : nullptr, &fill);
    if (x->dv) {
        jdataview_resort(x->dv);
        jdataview_init_nonotify_end(x->dv);
        jdataview_scrolltotop(x->dv);
    }
}

// The position in fixed is the view index that view_name and filter_for switch on, so its order
// must stay: "Recent" gives 2. Symbols are unique per string, so comparing pointers is enough.
// Other names use index 4, the category filter.
void jinspector_selectcategory(t_jinspector* x, symbol* name)
{
    static const char* const fixed[] = {"Basic", "Common", "Recent", "All"};
    for (t_atom_long i = 0; i < 4; ++i) {
        if (name == gensym(fixed[i])) {
            jinspector_selectview(x, i);
            return;
        }
    }
    x->rows.viewname = name;
    jinspector_selectview(x, 4);
    if (x->dv)
        jdataview_resort(x->dv);
    // jinspector_selectview_rows remembers the tab only for indexes below 4, so the category case
    // does it here.
    remember_tab(&x->rows, name);
}

// Searches every section's rows in turn; null when there is no table or the editor isn't in it.
void* jinspector_sectionfromattreditor(t_jinspector* x, t_attreditor* e)
{
    if (!x || !x->dv)
        return nullptr;
    for (t_atom_long i = 0, n = jdataview_numsections(x->dv); i < n; ++i) {
        t_jdataview_section* s = jdataview_getnthsection(x->dv, i);
        t_atom_long count = 0;
        void** rows = jdataview_section_getallrows(x->dv, s, &count);
        bool found = false;
        for (t_atom_long k = 0; k < count && !found; ++k)
            found = rows[k] == e;
        // Each pass gets its own row array, so it is freed before the early return too.
        sysmem_freeptr(rows);
        if (found)
            return s;
    }
    return nullptr;
}

}  // extern "C"
