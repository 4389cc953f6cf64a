// The data view's questions to the inspector about its cells, and the value changes it reports.
#include <algorithm>
#include <cstring>

#include "classes/method_call.h"
#include "inspector/inspector_box_internal.h"
#include "inspector/inspector_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jattrtools.h"
#include "kiv/jcolor.h"
#include "kiv/jdataview.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jtree.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::inspector {
namespace {

// Symbols are interned, so two names are equal exactly when their pointers are. That is why the
// functions below compare column names, attribute names and class names with ==, without comparing
// text.
symbol* sym(const char* s)
{
    return gensym(s);
}

// Where several objects are inspected, this one answers for all of them: the cell values, menus
// and font questions below read from it.
object* first_inspectee(t_jinspector* x)
{
    return objectlist_getfirst(x->rows.inspectees);
}

t_jpatchercontroller* controller_of_patcher(object* p)
{
    return p ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p)) : nullptr;
}

// The patcher controller a boxtarget inspector edits through: the first inspectee's patcher's.
t_jpatchercontroller* box_controller(t_jinspector* x)
{
    object* first = first_inspectee(x);
    return first ? controller_of_patcher(jbox_get_patcher(first)) : nullptr;
}

// The class name is compared after a null test, so an empty inspection counts as "not a patcher"
// and callers need no check of their own.
bool is_patcher(object* o)
{
    return o && object_classname(o) == sym("jpatcher");
}

void getcelltext(t_jinspector* x, symbol* colname, t_attreditor* row, char* text, t_atom_long maxlen)
{
    if (!text || maxlen <= 0)
        return;
    char* s = jinspector_celltext(row, colname);
    // Copies at most maxlen - 1 characters, and the next line sets the terminator, which strncpy
    // leaves out when the text fills the space. With maxlen 8, "fontname" arrives as "fontnam"
    // plus the zero; with maxlen 1 only the zero is written.
    std::strncpy(text, s ? s : "", static_cast<size_t>(maxlen - 1));
    text[maxlen - 1] = 0;
    // The cell text is a fresh block on each request, so both this function and the length query
    // release it after use.
    sysmem_freeptr(s);
}

void getcelltextlength(t_jinspector* x, symbol* colname, t_attreditor* row, t_atom_long* length)
{
    char* s = jinspector_celltext(row, colname);
    if (length)
        *length = s ? static_cast<t_atom_long>(std::strlen(s)) : 0;
    sysmem_freeptr(s);
}

// argc works both ways: on entry it holds the room in argv, on return the number of atoms written.
// It is zeroed before the other checks, so an early return reads as an empty value.
void getcellvalue(t_jinspector* x, symbol* colname, t_attreditor* row, t_atom_long* argc, atom* argv)
{
    const t_atom_long room = argc ? *argc : 0;
    if (argc)
        *argc = 0;
    if (!row || !argc || !argv)
        return;
    // Both name columns answer with one symbol, the label for "name" and the raw attribute name
    // for "attrname". With no room nothing is written and the count stays 0.
    if (colname == sym("name") || colname == sym("attrname")) {
        if (room > 0) {
            atom_setsym(argv, colname == sym("name") ? attreditor_label(row) : row->name);
            *argc = 1;
        }
        return;
    }
    if (colname != sym("value"))
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(first_inspectee(x), row->name, &ac, &av);
    // The copy stops at the caller's room. An attribute of 4 atoms asked for with room for 2 gives
    // the first 2 and a count of 2, with no sign that more exist.
    const t_atom_long n = ac < room ? ac : room;
    for (t_atom_long i = 0; i < n; ++i)
        argv[i] = av[i];
    *argc = n;
    sysmem_freeptr(av);
}

// The items go into the caller's room of *count atoms; the enabled flags, when any, into a block
// the caller frees.
void getcellmenu(t_jinspector* x, symbol* colname, t_attreditor* row, t_atom_long* count, atom* items,
                 char** enabled, t_atom_long* current)
{
    // The room has to be read before the count is reset. From here on an early return means an
    // empty menu, no flags and no current item.
    const t_atom_long room = *count;
    *count = 0;
    *enabled = nullptr;
    *current = -1;
    if (colname != sym("value") || !row || !items || room <= 0)
        return;
    object* first = first_inspectee(x);
    long n = 0;
    atom* vals = nullptr;
    // The choices come from the "enumvals" attribute of the row's attribute, as the first
    // inspectee has it. An attribute without such a list has no menu.
    if (object_attr_attr_getvalueof(first, row->name, sym("enumvals"), &n, &vals) != 0 || n <= 0) {
        sysmem_freeptr(vals);
        return;
    }
    // From here n is the number of items handed out, and the flag block and the search for the
    // current item both keep to it, so neither reaches past what the caller received.
    n = static_cast<long>(std::min<t_atom_long>(n, room));
    std::copy(vals, vals + n, items);
    sysmem_freeptr(vals);
    *count = n;
    t_atom_long ec = 0;
    atom* ev = nullptr;
    if (object_attr_getenumenabled(first, row->name, &ec, &ev) == 0 && ec > 0) {
        *enabled = static_cast<char*>(sysmem_newptrclear(static_cast<t_ptr_uint>(n)));
        // The block has one byte per item and starts cleared, so items beyond the flag list stay
        // 0. With 4 items and 3 flags, the fourth item's flag is 0. If the allocation failed, the
        // loop does not run and enabled stays null.
        for (t_atom_long i = 0; *enabled && i < n && i < ec; ++i)
            (*enabled)[i] = static_cast<char>(atom_getlong(ev + i));
    }
    sysmem_freeptr(ev);
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(first, row->name, &ac, &av);
    symbol* type = object_attr_geteditortype(first, row->name);
    if (ac > 0 && av) {
        // These two types store the chosen value itself, so the current item is found by searching
        // the list. If the value isn't among the items, current stays -1.
        if (type == sym("enum") || type == sym("fontsize")) {
            for (long i = 0; i < n; ++i) {
                // The item's own type picks the comparison: symbols by pointer, the rest as
                // floats, so an integer 12 in the list matches a stored 12.0.
                const bool same = atom_gettype(items + i) == atomtype_symbol
                                      ? atom_getsym(items + i) == atom_getsym(av)
                                      : atom_getfloat(items + i) == atom_getfloat(av);
                if (same) {
                    *current = i;
                    break;
                }
            }
        } else if (type == sym("enumindex")) {
            *current = atom_getlong(av);
        }
    }
    sysmem_freeptr(av);
}

// The row editor serves as its own object, so the data view gets the same pointer it passed in.
void* getrowobject(t_jinspector*, symbol*, t_attreditor* row)
{
    return row;
}

void selected(t_jinspector* x, symbol*, t_attreditor* row)
{
    // The row travels as the notification's data. The inspector controller answers this message,
    // and "unselected" below, by having its window's view update its commands.
    object_notify(x, sym("selectedrow"), row);
}

void unselected(t_jinspector* x, symbol*, t_attreditor*)
{
    object_notify(x, sym("unselected"), nullptr);
}

void getcellfiletypes(t_jinspector*, symbol*, t_attreditor* row, t_atom_long* count, t_fourcc** types, char* flag)
{
    if (count && types && flag)
        jinspector_cellfiletypes(row, count, types, flag);
}

void getcelldescription(t_jinspector*, symbol*, t_attreditor* row, symbol** out)
{
    if (out && row)
        *out = attreditor_label(row);
}

// Asked by the data view as (column, row, row parity, colour out): odd rows take the foreground.
void getcellcolor(t_jinspector* x, symbol*, t_attreditor*, t_atom_long parity, t_jrgba* color)
{
    const double* c = parity ? x->frgba : x->brgba;
    if (color)
        *color = t_jrgba{c[0], c[1], c[2], c[3]};
}

// Reads "filterval", an attribute of the row's attribute, from the row's own first object and not
// from the inspector's. Without a row the answer is null.
void* getcellfilterval(t_jinspector*, symbol*, t_attreditor* row)
{
    return row ? object_attr_attr_getsym(attreditor_firstobject(row), row->name, sym("filterval")) : nullptr;
}

// Raw names are always indented by one level. Labels are indented only while attrvisible is off,
// and the remaining columns not at all.
t_atom_long getcellindentlevel(t_jinspector* x, symbol* colname, t_attreditor*)
{
    if (colname == sym("attrname"))
        return 1;
    return (colname == sym("name") && !x->attrvisible) ? 1 : 0;
}

void name_rowcomponent(t_jinspector* x, symbol*, t_attreditor* row, int* kind, t_atom_ulong* options,
                       symbol** label)
{
    // Attributes that belong to the instance answer kind 2 with option 1; those of the class, or a
    // missing row, answer 0 and 0. The first inspectee decides.
    const bool instance = row && object_attr_instanceattr(first_inspectee(x), row->name);
    if (kind)
        *kind = instance ? 2 : 0;
    if (options)
        *options = instance ? 1 : 0;
    if (label && row)
        *label = row->name;
}

// Renames an instance attribute by adding a new one with the old value and deleting the old one,
// then moves the row over to the new name. An edit that is not a symbol, or that leaves the name
// as it was, is ignored.
void name_setvalue(t_jinspector* x, symbol*, t_attreditor* row, t_atom_long ac, atom* av)
{
    if (!row || ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return;
    symbol* renamed = atom_getsym(av);
    symbol* old = row->name;
    if (renamed == old)
        return;
    t_atom_long vc = 0;
    atom* vv = nullptr;
    // The value must be fetched while the old attribute still exists, because it becomes the
    // starting value of the new one.
    object_attr_getvalueof(attreditor_firstobject(row), old, &vc, &vv);
    atom names[2];
    atom_setsym(&names[0], old);
    atom_setsym(&names[1], renamed);
    // The pair goes out as old name, then new name, before either attribute is added or deleted,
    // so listeners can carry over what they keep under the old name.
    objectlist_notify(row->list, sym("attr_renamed"), names);
    objectlist_addattr(x->rows.inspectees, renamed, sym("atom"), 0, static_cast<long>(vc), vv);
    sysmem_freeptr(vv);
    objectlist_deleteattr(row->list, old);
    // The row keeps its place under the new key.
    hashtab_chuckkey(x->rows.editors, old);
    // The row listens to its attribute object. That link has to move along with the name, or the
    // row would stay tied to the deleted attribute and miss changes to the new one.
    if (row->attr)
        object_detach_byptr(row, row->attr);
    row->name = renamed;
    row->attr = object_attr_get(attreditor_firstobject(row), renamed);
    if (row->attr)
        object_attach_byptr_register(row, row->attr, sym("nobox"));
    // Stored only now that name and attr agree, so a lookup by the new name finds a row that is
    // complete.
    hashtab_store(x->rows.editors, renamed, row);
    if (x->dv)
        jdataview_redrawrow(x->dv, row);
}

void name_textcolor(t_jinspector*, symbol*, t_attreditor* row, t_jrgba* color)
{
    if (color && row)
        jcolor_getcolor(jinspector_name_textcolorname(row), color, nullptr);
}

// style is read as well as written: the data view's present style goes in and the result replaces
// it.
void name_textstyle(t_jinspector*, symbol*, t_attreditor* row, t_atom_long* style, symbol**)
{
    if (style && row)
        *style = jinspector_name_textstyle(row, *style);
}

void value_rowcomponent(t_jinspector*, symbol*, t_attreditor* row, int* kind, t_atom_ulong* options, symbol** label)
{
    // The shared routine fills these wider locals, and kind is narrowed to the int the data view
    // expects. Without a row both answers are 0.
    t_atom_long k = 0;
    t_atom_ulong opt = 0;
    if (row)
        jinspector_value_rowcomponent(row, &k, &opt);
    if (kind)
        *kind = static_cast<int>(k);
    if (options)
        *options = opt;
    if (label && row)
        *label = row->name;
}

void value_setvalue(t_jinspector* x, symbol*, t_attreditor* row, t_atom_long ac, atom* av)
{
    jinspector_value_setvalue(x, row, ac, av);
}

// Opens a value edit, and inspector_value_endchange closes it. The flag set here lets the end call
// act, and it also keeps the controller from changing its target in the middle of an edit.
void value_beginchange(t_jinspector* x, symbol*, t_attreditor* row)
{
    x->valuechange = 1;
    // The old value is saved once, for a row that edits a single object. revertcount is 0 only
    // while nothing is saved, so later changes in the same edit don't overwrite the first value.
    if (row && row->revertcount == 0 && row->list && row->list->count == 1) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof_ext(attreditor_firstobject(row), row->name, &ac, &av) == 0 && ac > 0) {
            // The row takes over the block, so it is not freed here; the other branch frees what
            // it doesn't keep.
            row->revert = av;
            row->revertcount = ac;
        } else {
            sysmem_freeptr(av);
        }
    }
    object* first = first_inspectee(x);
    // Box edits open the transaction on the patcher that holds the first box, patcher edits on the
    // patcher itself. Other inspectees get none. The end call makes the same choice, and the two
    // must stay alike for transactions to pair up.
    if (x->boxtarget) {
        if (t_jpatchercontroller* c = box_controller(x))
            jpatchercontroller_begintransaction(c, "attrchange");
    } else if (is_patcher(first)) {
        if (t_jpatchercontroller* c = controller_of_patcher(first))
            jpatchercontroller_begintransaction(c, "patcherattrchange");
    }
}

void value_textcolor(t_jinspector*, symbol*, t_attreditor* row, t_jrgba* color)
{
    if (color && row && object_attr_getdisabled(attreditor_firstobject(row), row->name))
        jcolor_getcolor(sym("inspector_disabled_text"), color, nullptr);
}

// The data view hands its sort state: the sorted column first, then the direction.
struct dataview_sort {
    t_jcolumn* column;
    t_atom_long direction;
};

void sortdata(t_jinspector*, symbol*, dataview_sort* record)
{
    // No record clears the stored sort. A record without a column still counts as a sort state,
    // with a null name, and any direction other than 0 is stored as 1.
    if (!record) {
        jinspector_setsortrecord(nullptr);
        return;
    }
    t_jinspector_sortrecord r{record->column ? jcolumn_getname(record->column) : nullptr,
                              static_cast<char>(record->direction != 0)};
    jinspector_setsortrecord(&r);
}

t_atom_long name_sort(void* a, void* b)
{
    return attreditor_sort(static_cast<t_attreditor*>(a), static_cast<t_attreditor*>(b));
}

// This and the next two answers let the data view draw with the font of the first inspectee.
void clientfontsize(t_jinspector* x, double* size)
{
    if (size)
        *size = object_attr_getfloat(first_inspectee(x), sym("fontsize"));
}

void clientfontname(t_jinspector* x, symbol** name)
{
    if (name)
        *name = object_attr_getsym(first_inspectee(x), sym("fontname"));
}

void clientfontface(t_jinspector* x, char* face)
{
    if (face)
        *face = object_attr_getchar(first_inspectee(x), sym("fontface"));
}

void attr_deleted(t_jinspector* x, symbol* name)
{
    if (t_attreditor* e = jinspector_editor(x, name)) {
        // The view drops the row while its editor is still in the table; the table entry goes
        // second. A row that isn't shown has nothing to take out of the view.
        if (x->dv && e->shown)
            jdataview_deleterow(x->dv, e);
        hashtab_delete(x->rows.editors, name);
    }
}

void attr_added(t_jinspector* x, symbol* name)
{
    if (t_attreditor* e = attreditor_new(&x->rows, x->rows.inspectees, name, 1, 0))
        if (x->dv)
            jdataview_addrow(x->dv, e);
}

// Asked by the data view with (column, null, class out, key out, lookup flag out): the hint of a
// column's caption is the inspector's entry for that column.
void columnheaderclue(t_jinspector*, t_jcolumn* column, void*, symbol** classname, char** key, char* lookup)
{
    symbol* colname = column ? jcolumn_getname(column) : nullptr;
    if (classname)
        *classname = sym("inspector");
    if (lookup)
        *lookup = 1;
    // The key points at a string literal, so the caller must neither write to it nor free it,
    // unlike the text from cell_clue. A column other than the two name columns, or none, gets
    // "valueheader".
    if (key)
        *key = const_cast<char*>(colname == sym("attrname") ? "attrnameheader"
                                                            : (colname == sym("name") ? "nameheader" : "valueheader"));
}

void cell_clue(t_jinspector* x, symbol* colname, t_attreditor* row, symbol** title, char** text, char* lookup,
               char* second)
{
    // Cleared ahead of the early return below, which leaves the other outputs as the caller set
    // them.
    if (second)
        *second = 0;
    if (colname == sym("tool") || !row)
        return;
    symbol* t = nullptr;
    symbol* description = nullptr;
    symbol* digest = nullptr;
    const t_kiv_err found = attreditor_cluefromobjref(row, &t, &description, &digest);
    const char* body = description ? description->name : "";
    // When the object's reference page has no entry and the inspector allows a lookup, the answer
    // becomes a class and attribute name, and the lookup flag tells the caller to treat them as
    // keys.
    if (found != 0 && x->cluelookupattr) {
        t = x->clueclass;
        body = row->name->name;
        if (lookup)
            *lookup = 1;
    }
    if (title)
        *title = t;
    if (text) {
        // The text is copied, terminator included, into a block of the caller's. A missing
        // description gives a block of one byte holding just the zero.
        const size_t n = std::strlen(body);
        *text = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(n + 1)));
        if (*text)
            std::memcpy(*text, body, n + 1);
    }
}

// Returns 0 with the first selected row, or -1 with a null row when there is no view or no
// selection; further selected rows are passed over.
t_atom_long getselected(t_jinspector* x, t_attreditor** out)
{
    void** rows = x->dv ? jdataview_getselectedrows(x->dv) : nullptr;
    t_attreditor* first = rows ? static_cast<t_attreditor*>(rows[0]) : nullptr;
    if (out)
        *out = first;
    return first ? 0 : -1;
}

void editattr(t_jinspector* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || !x->dv)
        return;
    t_attreditor* e = jinspector_editor(x, atom_getsym(av));
    // An attribute filtered out of the current view has an editor but no visible cell, so there is
    // nothing to open.
    if (e && e->shown)
        jdataview_editcell(x->dv, sym("value"), e);
}

// A double click on the label opens the value cell of the same row, not the label itself.
void doubleclick(t_jinspector* x, symbol* colname, t_attreditor* row)
{
    if (colname == sym("name") && row && x->dv)
        jdataview_editcell(x->dv, sym("value"), row);
}

void selectview_msg(t_jinspector* x, t_atom_long index)
{
    jinspector_selectview(x, index);
}

void selectcategory_msg(t_jinspector* x, symbol* name)
{
    jinspector_selectcategory(x, name);
}

void newpatcherview(t_jinspector* x, object* pv)
{
    if (x->dv)
        jdataview_patchervis(x->dv, pv, reinterpret_cast<object*>(x));
}

void freepatcherview(t_jinspector* x, object* pv)
{
    if (x->dv)
        jdataview_patcherinvis(x->dv, pv);
}

}  // namespace

void inspector_value_endchange(t_jinspector* x, symbol*, t_attreditor*)
{
    // An end without a matching begin must not close a transaction that someone else opened. The
    // flag is cleared before anything else runs, so a second end call does nothing.
    if (!x->valuechange)
        return;
    x->valuechange = 0;
    object* first = first_inspectee(x);
    if (x->boxtarget) {
        if (t_jpatchercontroller* c = box_controller(x)) {
            // This must be asked before the transaction ends, since ending it can change the
            // answer. The boxes are redrawn only if a transaction was open and the inspector has a
            // controller.
            const bool inside = jpatchercontroller_insidetransaction(c) != 0;
            jpatchercontroller_endtransaction(c);
            if (inside && x->controller)
                objectlist_redraw(x->rows.inspectees);
        }
    } else if (is_patcher(first)) {
        if (t_jpatchercontroller* c = controller_of_patcher(first))
            jpatchercontroller_endtransaction(c);
    }
}

void add_cell_methods(kivclass* c)
{
    using kiv::objects::as_method;
    // atomtype_cant methods are called directly, without typed atoms, so each function's
    // parameters must match the caller's by hand; the compiler can't check them here. The names
    // are what the data view and others look up, so renaming one breaks the call.
    auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&getcelltext, "getcelltext");
    add(&getcelltextlength, "getcelltextlength");
    add(&getcellvalue, "getcellvalue");
    add(&getcellmenu, "getcellmenu");
    add(&getrowobject, "getrowobject");
    add(&selected, "selected");
    add(&unselected, "unselected");
    add(&getcellfiletypes, "getcellfiletypes");
    add(&getcelldescription, "getcelldescription");
    add(&getcellcolor, "getcellcolor");
    add(&getcellfilterval, "getcellfilterval");
    add(&getcellindentlevel, "getcellindentlevel");
    add(&name_rowcomponent, "name_rowcomponent");
    add(&name_setvalue, "name_setvalue");
    add(&name_textcolor, "name_textcolor");
    add(&name_textstyle, "name_textstyle");
    add(&doubleclick, "doubleclick");
    add(&value_rowcomponent, "value_rowcomponent");
    add(&value_setvalue, "value_setvalue");
    add(&value_beginchange, "value_beginchange");
    add(&inspector_value_endchange, "value_endchange");
    add(&value_textcolor, "value_textcolor");
    add(&sortdata, "sortdata");
    add(&name_sort, "name_sort");
    add(&clientfontsize, "clientfontsize");
    add(&clientfontname, "clientfontname");
    add(&clientfontface, "clientfontface");
    add(&attr_deleted, "attr_deleted");
    add(&attr_added, "attr_added");
    add(&columnheaderclue, "columnheaderclue");
    add(&cell_clue, "cell_clue");
    add(&getselected, "getselected");
    add(&newpatcherview, "newpatcherview");
    add(&freepatcherview, "freepatcherview");
    add(&selectview_msg, "selectview");
    add(&selectcategory_msg, "selectcategory");
    // Registered as gimme, unlike the rest, because it takes a list of atoms and can be sent as an
    // ordinary message.
    class_addmethod(c, as_method(&editattr), "editattr", atomtype_gimme, 0);
}

}  // namespace kiv::editor::inspector

// Every value edit from the data view ends up here through value_setvalue. It returns 0 when the
// value went out and the inspector is still there, otherwise -1.
extern "C" t_kiv_err jinspector_value_setvalue(t_jinspector* x, t_attreditor* row, t_atom_long ac, atom* av)
{
    using namespace kiv::editor::inspector;
    if (!x || !row)
        return -1;
    // Taken before the set, so that box_alive can tell afterwards whether this same inspector
    // still exists.
    const std::uint64_t serial = box_serial(x);
    t_atom_long kind = 0;
    t_atom_ulong options = 0;
    jinspector_value_rowcomponent(row, &kind, &options);
    // Kept in a local because the notification at the end needs it, and after the set the row
    // should no longer be read.
    symbol* name = row->name;
    // For boxes the patcher's controller is passed along with the set; without one, the value is
    // set directly on the list.
    if (x->boxtarget) {
        if (t_jpatchercontroller* c = box_controller(x))
            objectlist_setattr(row->list, name, reinterpret_cast<object*>(c), ac, av);
        else
            objectlist_attr_setvalueof(row->list, name, ac, av);
    } else {
        objectlist_attr_setvalueof(row->list, name, ac, av);
    }
    // The set may have freed this box (a rebuilt selection): nothing of it is touched then.
    if (!box_alive(x, serial))
        return -1;
    if (!x->boxtarget && x->client)
        object_notify(x->client, sym("inspectorchange"), name);
    return 0;
}
