// The Conflicts window's table box "rcviewer": the columns Name, Device Version, Action and
// Disk Version over the collective's conflicts, the action menu and the versions opened.
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "conflicts/conflicts_internal.h"
#include "conflicts/conflicts_text.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jtypes.h"
#include "kiv/jloading.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "paramswindow/table_box.h"
#include "tablewindows/table_window.h"

namespace kiv::app::conflicts {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;
namespace tw = kiv::app::tablewindow;

// Shows the conflicting entries of a collective as table rows and lets the user pick, per row,
// which version to keep. The table holds bare row numbers, and each cell method turns its number
// back into an entry through entry_of, which asks for the list of conflicts afresh. A choice made
// in the action menu is written to the entry itself, and the text, colour, style and menu value of
// that cell are all read back from there. The class must be registered before a box is made, and
// the box needs its owner set before its rows can reach a collective.
kivclass* s_rcviewer_class = nullptr;
constexpr int kMenuCellKind = 5;

// Row handles are numbers carried in a pointer, not addresses, so they must never be dereferenced.
// Numbering starts at 1, which leaves null free to mean that there is no row.
t_atom_long row_number(void* row)
{
    return static_cast<t_atom_long>(reinterpret_cast<intptr_t>(row));
}

void* row_of(t_atom_long n)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

// A row number means a position in the present list of conflicts, not a fixed entry. With three
// conflicts, rows 1 to 3 give entries[0] to entries[2], while 0 and 4 give null, which callers
// must check.
t_xpcentry* entry_of(t_rcviewer* x, void* row)
{
    const auto entries = conflicting_entries(editor_collective(x->owner));
    const t_atom_long n = row_number(row);
    return n >= 1 && n <= static_cast<t_atom_long>(entries.size()) ? entries[static_cast<size_t>(n - 1)] : nullptr;
}

void make_dataview(t_rcviewer* x)
{
    x->dv = pw::table_box_dataview(reinterpret_cast<object*>(x), x->rowheight > 0 ? x->rowheight : 14);
    if (!x->dv)
        return;
    jdataview_setcanselectmultiple(x->dv, 1);
    tw::use_box_font(x->dv, reinterpret_cast<object*>(x));
    struct Column {
        const char* name;
        const char* label;
        t_atom_long width, least, most;
    };
    // The three numbers are the starting, least and greatest width.
    for (const Column& c : {Column{"name", "Name", 200, 35, 450}, Column{"device", "Device Version", 160, 35, 250},
                            Column{"action", "Action", 140, 35, 250}, Column{"disk", "Disk Version", 160, 35, 250}}) {
        t_jcolumn* col = tw::add_column(x->dv, c.name, c.label, c.width, c.least, c.most, true);
        if (!col)
            continue;
        // The table calls these back by name, so each symbol must match a method name added in
        // rcviewer_initclass.
        if (std::strcmp(c.name, "action") == 0) {
            jcolumn_setrowcomponentmsg(col, gensym("action_rowcomponent"));
            jcolumn_setvaluemsg(col, gensym("action_setvalue"), nullptr, nullptr);
            jcolumn_setcelltextcolormsg(col, gensym("getcelltextcolor"));
            jcolumn_setcelltextstylemsg(col, gensym("getcelltextstyle"));
        }
        if (std::strcmp(c.name, "disk") == 0)
            jcolumn_setautosize(col, 1);
    }
}

void* rcviewer_new(symbol*, t_atom_long argc, atom* argv)
{
    return pw::table_box_new<t_rcviewer>(s_rcviewer_class, argc, argv, &make_dataview);
}

void rcviewer_free(t_rcviewer* x)
{
    pw::table_box_free(x);
}

void getcelltext(t_rcviewer* x, symbol* column, void* row, char* text, t_atom_long maxlen)
{
    t_xpcentry* e = entry_of(x, row);
    if (!e)
        return;
    // Uses the key where the entry has no file name, and empty text where it has neither.
    if (column == gensym("name")) {
        symbol* name = e->filename ? e->filename : e->key;
        tw::copy_cell_text(name ? name->name : "", text, maxlen);
    } else if (column == gensym("device") || column == gensym("disk")) {
        tw::copy_cell_text(version_text(e, column == gensym("disk")).c_str(), text, maxlen);
    } else if (column == gensym("action")) {
        tw::copy_cell_text(action_text(xpcentry_mergeaction(e)).c_str(), text, maxlen);
    }
}

void getcellmenu(t_rcviewer* x, symbol* column, void* row, t_atom_long* count, atom* items, char** enabled,
                 t_atom_long* current)
{
    // On entry *count is the room in items, on return the number written. It is read before being
    // zeroed, so every early return leaves an empty menu.
    const t_atom_long room = count ? *count : 0;
    if (count)
        *count = 0;
    if (enabled)
        *enabled = nullptr;
    t_xpcentry* e = entry_of(x, row);
    if (!e || column != gensym("action") || !count || !items)
        return;
    const auto texts = action_menu(e);
    // Never writes past the caller's array: room for 2 and three texts gives 2 items.
    const t_atom_long n = std::min<t_atom_long>(room, static_cast<t_atom_long>(texts.size()));
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(items + i, gensym(texts[static_cast<size_t>(i)].c_str()));
    *count = n;
    // Marks the version already chosen, or 0 while none is.
    if (current)
        *current = action_value(xpcentry_mergeaction(e));
}

void getcellvalue(t_rcviewer* x, symbol* column, void* row, t_atom_long* argc, atom* argv)
{
    t_xpcentry* e = entry_of(x, row);
    // *argc works both ways here too: at least one atom of room coming in, and 0 going out when
    // the cell has no value.
    if (!argc || !argv || *argc < 1 || !e || column != gensym("action")) {
        if (argc)
            *argc = 0;
        return;
    }
    atom_setlong(argv, action_value(xpcentry_mergeaction(e)));
    *argc = 1;
}

void getcelltextcolor(t_rcviewer* x, symbol* column, void* row, t_jrgba* color)
{
    // For other columns and resolved entries *color keeps what the caller put there.
    t_xpcentry* e = entry_of(x, row);
    if (color && e && column == gensym("action") && action_unresolved(xpcentry_mergeaction(e)))
        *color = t_jrgba{1, 0, 0, 1};
}

void getcelltextstyle(t_rcviewer* x, symbol* column, void* row, t_atom_long* style, symbol**)
{
    t_xpcentry* e = entry_of(x, row);
    if (style && e && column == gensym("action") && action_unresolved(xpcentry_mergeaction(e)))
        *style = 1;
}

void action_rowcomponent(t_rcviewer*, symbol*, void*, int* kind, t_atom_ulong* options, symbol**)
{
    if (kind)
        *kind = kMenuCellKind;
    if (options)
        *options = 5;
}

void action_setvalue(t_rcviewer* x, symbol* column, void* row, t_atom_long argc, atom* argv)
{
    t_xpcentry* e = entry_of(x, row);
    if (!e || argc < 1 || !argv)
        return;
    // The atom holds the menu value, not the merge action, so it is converted before it is stored.
    // The row is then redrawn because its action text, colour and style all follow from the stored
    // action.
    xpcentry_setmergeaction(e, action_of_value(atom_getlong(argv)));
    if (x->dv)
        jdataview_redrawrow(x->dv, row);
}

// The version of the entry in the folder, shown: loaded once and sent "vis".
void open_version(t_xpcentry* e, short path)
{
    symbol* name = e->filename ? e->filename : e->key;
    if (!name)
        return;
    // A null document means that nothing was loaded, and then nothing is shown.
    if (auto* doc = static_cast<object*>(fileload_unique(name->name, path, e->type, 1)))
        object_method(doc, gensym("vis"));
}

void doubleclick(t_rcviewer* x, symbol* column, void* row)
{
    t_xpcentry* e = entry_of(x, row);
    if (!e)
        return;
    // Both columns open the same name and type; just the folder differs, the collective's own for
    // the device version and the entry's diskpath for the one on disk.
    if (column == gensym("device"))
        open_version(e, xpcoll_getpath(e->coll));
    else if (column == gensym("disk"))
        open_version(e, static_cast<short>(e->diskpath));
}

t_kiv_err rcviewer_notify(t_rcviewer*, symbol*, symbol*, void*, void*)
{
    return 0;
}

}  // namespace

t_rcviewer* as_viewer(object* box)
{
    return tw::table_box_of<t_rcviewer>(box, "rcviewer");
}

void update_rows(t_rcviewer* x)
{
    if (!x->dv)
        return;
    const auto n = static_cast<t_atom_long>(conflicting_entries(editor_collective(x->owner)).size());
    // Compares the rows the view holds with the conflicts there are now, and adds or deletes at
    // the end so that the numbers stay 1 to n. Going from 4 rows to 2 deletes row 4, then row 3.
    // With equal counts the rows are redrawn, since their contents may differ.
    if (x->rows < n) {
        for (t_atom_long r = x->rows + 1; r <= n; ++r) {
            jdataview_addrow(x->dv, row_of(r));
            jdataview_showrow(x->dv, row_of(r));
        }
    } else if (x->rows > n) {
        for (t_atom_long r = x->rows; r > n; --r)
            jdataview_deleterow(x->dv, row_of(r));
    } else {
        for (t_atom_long r = 1; r <= n; ++r)
            jdataview_redrawrow(x->dv, row_of(r));
    }
    // The next call works out its difference from this count, so it must match the rows in the
    // view.
    x->rows = n;
    jdataview_resort(x->dv);
}

t_xpcentry* selected_entry(t_rcviewer* x)
{
    if (!x->dv)
        return nullptr;
    // Only the first selected row counts, though the table allows several. The returned array is
    // ours to free, after the row has been read from it.
    void** rows = jdataview_getselectedrows(x->dv);
    t_xpcentry* e = rows && rows[0] ? entry_of(x, rows[0]) : nullptr;
    sysmem_freeptr(rows);
    return e;
}

t_kiv_err rcviewer_initclass()
{
    // The class is kept only once registration has succeeded, so a failed call can be repeated and
    // later calls return at once.
    if (s_rcviewer_class)
        return 0;
    kivclass* c = tw::new_table_box_class<t_rcviewer>("rcviewer", as_method(&rcviewer_new), as_method(&rcviewer_free),
                                                      "0.96 0.96 0.96 1.", "14");
    if (!c)
        return -1;
    // These methods take raw pointers and not atoms, hence atomtype_cant.
    auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&rcviewer_notify, "notify");
    add(&getcelltext, "getcelltext");
    add(&getcellmenu, "getcellmenu");
    add(&getcellvalue, "getcellvalue");
    add(&getcelltextcolor, "getcelltextcolor");
    add(&getcelltextstyle, "getcelltextstyle");
    add(&action_setvalue, "action_setvalue");
    add(&action_rowcomponent, "action_rowcomponent");
    add(&doubleclick, "doubleclick");
    s_rcviewer_class = tw::register_table_box_class(c);
    return s_rcviewer_class ? 0 : -1;
}

}  // namespace kiv::app::conflicts
