// The "jdatatest" box: a data view in two sections whose five columns use every kind of client
// service (texts, numbers, custom paint, check boxes and a cell kind per row).
#include <cstdint>
#include <cstdio>

#include "classes/method_call.h"
#include "devboxes/datatest.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/devboxes.h"
#include "kiv/jgraphics.h"
#include "kiv/jnotify.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::controls::devboxes {
namespace {

using kiv::objects::as_method;

// Registers a box whose grid is filled by callbacks: it keeps no cell texts or numbers, and the
// data view asks it by message name for the text, value, colour and cell kind of a row.
// datatest_initclass binds each name to a function and build_dataview gives some of the same names
// to the columns, so a name changed in one place must be changed in the other. Row numbers travel
// packed in pointers, and row_number unpacks them. Edits land in datatest_shared(), one record for
// the whole process, so two boxes report the same edited state.
constexpr t_atom_ulong kDatatestFlags = 327;
// Null until registration has succeeded; datatest_new returns null before that, and
// datatest_initclass uses it to run only once.
kivclass* s_datatest_class = nullptr;

// The row when 1 to 4, else 0.
long shown(void* row)
{
    const long r = row_number(row);
    return r >= 1 && r <= 4 ? r : 0;
}

// Keeps the check table from being indexed outside 0 to 51. datatest_addrow can push row numbers
// past the table; such rows read as 0 and their edits are dropped.
bool in_check_table(long r)
{
    return r >= 0 && r < DatatestShared::kCheckRows;
}

object* self(t_jdatatest* x)
{
    return &x->b.b_ob;
}

// The column name, such as "four", is what the callbacks compare; the label, "checked?", is only
// the heading. The symbols paint3, check4, rowcomp5 and value5 are messages to this box and must
// be spelled as in datatest_initclass.
void build_dataview(t_jdatatest* x)
{
    x->dv = static_cast<t_jdataview*>(jdataview_new());
    t_jdataview* dv = x->dv;
    jdataview_setclient(dv, self(x));
    jdataview_setcolumnheaderheight(dv, 40);
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("one"), nullptr);
    jcolumn_setlabel(c, gensym("one"));
    c = jdataview_addcolumn(dv, gensym("two"), nullptr);
    jcolumn_setlabel(c, gensym("two"));
    // As text "10" would come before "8"; a numeric column is ordered by its numbers, which
    // datatest_getcellvalue supplies.
    jcolumn_setnumeric(c, 1);
    jcolumn_setinitiallysorted(c, 1);
    c = jdataview_addcolumn(dv, gensym("three"), nullptr);
    jcolumn_setlabel(c, gensym("three"));
    jcolumn_setcustompaint(c, gensym("paint3"));
    jcolumn_setsortable(c, 0);
    jcolumn_sethideable(c, 1);
    c = jdataview_addcolumn(dv, gensym("four"), nullptr);
    jcolumn_setlabel(c, gensym("checked?"));
    jcolumn_setcheckbox(c, gensym("check4"));
    c = jdataview_addcolumn(dv, gensym("five"), nullptr);
    jcolumn_setlabel(c, gensym("five"));
    // Each row of column five chooses its own component through datatest_rowcomp5, and an edit
    // comes back through datatest_value5.
    jcolumn_setrowcomponentmsg(c, gensym("rowcomp5"));
    jcolumn_setvaluemsg(c, gensym("value5"), nullptr, nullptr);
    jcolumn_setdraggable(c, 0);
    jdataview_setoverridefocus(dv, 1);
    // Rows 1 and 2 go in the first section, 3 and 4 in the second; these are exactly the rows that
    // shown() lets through.
    t_jdataview_section* one = jdataview_newsection(dv, "section one", nullptr, nullptr, 1, 1);
    jdataview_addrowtosection(dv, one, as_row(1));
    jdataview_addrowtosection(dv, one, as_row(2));
    t_jdataview_section* two = jdataview_newsection(dv, "section two", nullptr, nullptr, 1, 1);
    jdataview_addrowtosection(dv, two, as_row(3));
    jdataview_addrowtosection(dv, two, as_row(4));
}

// Pairs with datatest_freepatcherview, which takes the same view out of the data view again.
void datatest_newpatcherview(t_jdatatest* x, object* view)
{
    jdataview_patchervis(x->dv, view, self(x));
}

void datatest_freepatcherview(t_jdatatest* x, object* view)
{
    jdataview_patcherinvis(x->dv, view);
}

// Writes the column's number and the row, except in column two, which gives twice the row: row 3
// reads "1--3" in column one and "6" in column two. Rows past 4 count as 0, so row 7 gives "1--0".
// Columns four, five and added ones take the last branch and begin with 0.
void datatest_getcelltext(t_jdatatest*, symbol* column, void* row, char* text, t_atom_long size)
{
    // A negative size would turn into a huge one in the conversion to size_t below.
    if (!text || size <= 0)
        return;
    const auto n = static_cast<std::size_t>(size);
    const long r = shown(row);
    if (column == gensym("one"))
        std::snprintf(text, n, "%d--%ld", 1, r);
    else if (column == gensym("two"))
        std::snprintf(text, n, "%ld", 2 * r);
    else if (column == gensym("three"))
        std::snprintf(text, n, "%d--%ld", 3, r);
    else
        std::snprintf(text, n, "%d--%ld", 0, r);
}

// On entry count must offer room for at least one atom; on return it holds the number written.
// Columns one and three and added columns with other names match no branch, so count and av stay
// as the caller left them.
void datatest_getcellvalue(t_jdatatest*, symbol* column, void* row, t_atom_long* count, atom* av)
{
    if (!count || !av || *count < 1)
        return;
    DatatestShared& s = datatest_shared();
    const long r = row_number(row);
    if (column == gensym("two")) {
        atom_setlong(av, 2 * r);
        *count = 1;
    } else if (column == gensym("four")) {
        atom_setlong(av, in_check_table(r) ? s.check[r] : 0);
        *count = 1;
    } else if (column == gensym("five")) {
        // Rows 1 and 3 are the two whose edits datatest_value5 keeps; the rest report 0.
        atom_setlong(av, r == 1 ? s.rowone : r == 3 ? s.rowthree : 0);
        *count = 1;
    }
}

// Takes up to six optional atoms: name, label, width, minimum width, maximum width and a symbol
// handed to jdataview_addcolumn_hidden. In a view with five columns, the bare message makes "col
// 6", 100 wide with limits 50 and 200.
void datatest_addcolumn(t_jdatatest* x, symbol*, long ac, atom* av)
{
    char made[64];
    std::snprintf(made, sizeof made, "col %ld", static_cast<long>(jdataview_getnumcolumns(x->dv) + 1));
    // An atom that is absent or not a symbol gives the default, so a number in first place still
    // yields the made name.
    auto sym_at = [&](long i, symbol* missing) {
        return i < ac && atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i) : missing;
    };
    auto long_at = [&](long i, t_atom_long missing) { return i < ac ? atom_getlong(av + i) : missing; };
    symbol* name = sym_at(0, gensym(made));
    symbol* label = sym_at(1, gensym(made));
    // The column starts hidden and is made visible at the end, once its label and widths are in
    // place.
    t_jcolumn* c = jdataview_addcolumn_hidden(x->dv, name, sym_at(5, nullptr));
    if (!c)
        return;
    jcolumn_setlabel(c, label);
    jcolumn_setwidth(c, long_at(2, 100));
    jcolumn_setminwidth(c, long_at(3, 50));
    jcolumn_setmaxwidth(c, long_at(4, 200));
    jcolumn_setvisible(c, 1);
}

void datatest_addrow(t_jdatatest* x)
{
    ++x->rowcounter;
    jdataview_addrow(x->dv, as_row(x->rowcounter));
}

void datatest_bang(t_jdatatest* x)
{
    object_post(self(x), "test");
}

// Draws a light panel inset by 5 on every side and a cross over it. In a cell 60 by 40 the panel
// runs from 5 to 55 across and from 5 to 35 down.
void datatest_paint3(t_jdatatest*, object* view, symbol*, void*, t_atom_long, t_atom_long, double w, double h)
{
    // Without a view or its graphics context the cell is left undrawn.
    auto* g = view ? static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics"))) : nullptr;
    if (!g)
        return;
    jgraphics_set_source_rgba(g, 0.9, 0.9, 0.9, 1);
    jgraphics_rectangle(g, 5, 5, w - 10, h - 10);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_SQUARE);
    jgraphics_move_to(g, 1, 1);
    jgraphics_line_to(g, w - 1, h - 1);
    jgraphics_stroke(g);
    jgraphics_move_to(g, w - 1, 1);
    jgraphics_line_to(g, 1, h - 1);
    jgraphics_stroke(g);
}

t_atom_long datatest_sort3(void* a, void* b)
{
    t_jcolumn** record = datatest_shared().sortrecord;
    // With no recorded column the order is forward. The record is a pointer to a pointer, so the
    // column and its direction are looked up afresh at each comparison.
    const bool forward = !record || !*record || jcolumn_getsortdirection(*record) != 0;
    const bool less = row_number(a) < row_number(b);
    return forward ? less : !less;
}

void datatest_check4(t_jdatatest*, symbol*, void* row, t_atom_long count, atom* av)
{
    const long r = row_number(row);
    if (count < 1 || !av || !in_check_table(r))
        return;
    // Only the low byte is kept: 1 is stored as 1, but 256 would be stored as 0.
    datatest_shared().check[r] = static_cast<unsigned char>(atom_getlong(av) & 0xff);
}

// Stores the caller's pointer and not a copy, so what it points to must stay alive while
// datatest_sort3 may run. The record is shared, so the latest call from any box replaces it.
void datatest_sortdata(t_jdatatest*, symbol*, t_jcolumn** record)
{
    datatest_shared().sortrecord = record;
}

// The row number itself serves as the kind: rows 1 to 4 get kinds 1 to 4 and further rows get 0.
// Either output pointer may be null.
void datatest_rowcomp5(t_jdatatest*, symbol*, void* row, int* kind, long* flags, symbol**)
{
    if (flags)
        *flags = 0;
    if (kind)
        *kind = static_cast<int>(shown(row));
}

// An edit without atoms counts as 0. Rows 1 and 3 have a place for the value; for other rows the
// edit is posted and dropped, and datatest_getcellvalue goes on reporting 0.
void datatest_value5(t_jdatatest* x, symbol*, void* row, t_atom_long count, atom* av)
{
    DatatestShared& s = datatest_shared();
    const long r = row_number(row);
    const int value = count > 0 && av ? static_cast<int>(atom_getlong(av)) : 0;
    if (r == 1) {
        object_post(self(x), "row one value5");
        s.rowone = value;
    } else if (r == 3) {
        object_post(self(x), "row three value5");
        s.rowthree = value;
    } else {
        object_post(self(x), "some other value row %lx", r);
    }
}

// Changes the heading but not the name, so the column is still found as "three" and the message
// can be repeated. The symbol sent along is ignored.
void datatest_colname(t_jdatatest* x, symbol*)
{
    if (t_jcolumn* c = jdataview_getnamedcolumn(x->dv, gensym("three"))) {
        jcolumn_setlabel(c, gensym("oof!"));
        jcolumn_update(c, gensym("three"));
    }
}

// A name that matches no column leaves the view as it is.
void datatest_deletecolumn(t_jdatatest* x, symbol* name)
{
    if (t_jcolumn* c = jdataview_getnamedcolumn(x->dv, name))
        jdataview_deletecolumn(x->dv, c);
}

// One body for four messages: the setter is a template argument, so each instance is a function of
// its own whose address can go in the method table. The cast to char keeps the low byte, so a way
// of 256 acts as 0.
template <void (*Set)(t_jcolumn*, char)>
void datatest_columnflag(t_jdatatest* x, symbol* name, t_atom_long way)
{
    if (t_jcolumn* c = jdataview_getnamedcolumn(x->dv, name))
        Set(c, static_cast<char>(way));
}

void datatest_setcolumnwidth(t_jdatatest* x, symbol* name, t_atom_long width)
{
    if (t_jcolumn* c = jdataview_getnamedcolumn(x->dv, name))
        jcolumn_setwidth(c, width);
}

void datatest_setcolumnresizable(t_jdatatest*, symbol*, t_atom_long) {}

// The row is used as a row object without any shift, so it counts from 1 and not from 0.
void datatest_editcell(t_jdatatest* x, symbol* name, t_atom_long row)
{
    jdataview_editcell(x->dv, name, as_row(static_cast<long>(row)));
}

// Each getter returns 0 when it has filled the four values; after any other result v is not read,
// as it may be unset.
void datatest_scrollstuff(t_jdatatest* x)
{
    double v[4];
    if (jdataview_gethorizscrollvalues(x->dv, v, v + 1, v + 2, v + 3) == 0)
        object_post(self(x), "horiz %.2f %.2f %.2f %.2f", v[0], v[1], v[2], v[3]);
    if (jdataview_getvertscrollvalues(x->dv, v, v + 1, v + 2, v + 3) == 0)
        object_post(self(x), "vert %.2f %.2f %.2f %.2f", v[0], v[1], v[2], v[3]);
}

// Each setter takes two numbers, so the present values are read first: the fourth goes back
// unchanged and only h or vpos is new. A direction whose getter fails is left alone.
void datatest_setscroll(t_jdatatest* x, double h, double vpos)
{
    double v[4];
    if (jdataview_gethorizscrollvalues(x->dv, v, v + 1, v + 2, v + 3) == 0)
        jdataview_sethorizscrollvalues(x->dv, h, v[3]);
    if (jdataview_getvertscrollvalues(x->dv, v, v + 1, v + 2, v + 3) == 0)
        jdataview_setvertscrollvalues(x->dv, vpos, v[3]);
}

void datatest_key(t_jdatatest* x)
{
    object_post(self(x), "key!");
}

// The format is a template argument, so three messages share this body. A string literal cannot be
// such an argument, which is why the formats are named arrays.
template <const char* Format>
void datatest_boxmouse(t_jdatatest* x, void* first)
{
    object_post(self(x), Format, static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(first)));
}
constexpr char kEnter[] = "boxmouseenter %lx";
constexpr char kMove[] = "boxmousemove %lx";
constexpr char kLeave[] = "boxmouseleave %lx";

void datatest_getcellcolor(t_jdatatest*, symbol* column, void*, void* odd, t_jrgba* c)
{
    if (!c)
        return;
    int rgb[3] = {239, 211, 225};
    if (column == gensym("one"))
        rgb[0] = rgb[1] = rgb[2] = 198;
    else if (column == gensym("two"))
        rgb[0] = 215, rgb[1] = 232, rgb[2] = 137;
    else if (column == gensym("three"))
        rgb[0] = 185, rgb[1] = 206, rgb[2] = 226;
    // A non-null odd takes a tenth off the brightness: the 198 of column one becomes 0.9 * 198 /
    // 255, about 0.70, where a plain row has about 0.78.
    const double k = odd ? 0.9 : 1.0;
    *c = t_jrgba{k * rgb[0] / 255.0, k * rgb[1] / 255.0, k * rgb[2] / 255.0, 1.0};
}

// Row 2 changes its answer with each question: the shared flag starts false, so the first call
// returns 1 and the second 0. A question from another box flips it too.
t_atom_long datatest_getcelleditable(t_jdatatest*, symbol*, void* row)
{
    if (row_number(row) != 2)
        return 1;
    DatatestShared& s = datatest_shared();
    s.editable = !s.editable;
    return s.editable ? 1 : 0;
}

t_kiv_err datatest_notify(t_jdatatest* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

void* datatest_new(symbol*, long ac, atom* av)
{
    if (!s_datatest_class)
        return nullptr;
    auto* x = static_cast<t_jdatatest*>(object_alloc(s_datatest_class));
    if (!x)
        return nullptr;
    x->list = linklist_new();
    x->rowcounter = 3;
    build_dataview(x);
    const t_kiv_err err = jbox_new(&x->b, kDatatestFlags, ac, av);
    x->outlet = outlet_new(x, nullptr);
    x->b.b_firstin = self(x);
    // A box outside a patcher has nothing to listen to. datatest_free makes the same test, so
    // adding and removing stay paired.
    if (x->b.b_patcher)
        jpatcher_addboxlistener(reinterpret_cast<t_jpatcher*>(x->b.b_patcher), self(x));
    // After an error from jbox_new the box is still returned, but it is not announced as ready.
    if (err == 0)
        jbox_ready(&x->b);
    return x;
}

// The listener is removed while the box is still whole and b_patcher can be read; then the box
// part is freed, and last the view and the list that the box owns.
void datatest_free(t_jdatatest* x)
{
    if (x->b.b_patcher)
        jpatcher_removeboxlistener(reinterpret_cast<t_jpatcher*>(x->b.b_patcher), self(x));
    jbox_free(&x->b);
    if (x->dv)
        object_free(x->dv);
    if (x->list)
        object_free(x->list);
    x->dv = nullptr;
    x->list = nullptr;
}

}  // namespace

// The lambda fills the record on first use, and the language runs it once even with several
// threads. Callers get a reference to that one record, so a write through it is seen by all boxes.
DatatestShared& datatest_shared()
{
    static DatatestShared s = [] {
        DatatestShared d{};
        // Ticks the rows whose number ends in 1, 3, 6 or 8, so of the starting rows 1 and 3 are
        // checked. The entries past the loop keep the 0 given by the braces.
        for (long i = 0; i < 50; ++i)
            d.check[i] = (i % 5 == 1 || i % 5 == 3) ? 1 : 0;
        return d;
    }();
    return s;
}

// A repeated call returns at once. After a failure the class pointer is still null, so a later
// call tries again; the fcb class is registered only once this one has succeeded.
void datatest_initclass()
{
    if (s_datatest_class)
        return;
    kivclass* c = class_new("jdatatest", as_method(&datatest_new), as_method(&datatest_free), sizeof(t_jdatatest),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    jbox_initclass(c, 8192);
    // as_method hides the signatures from the compiler, so each function must take just the
    // arguments that the sender of its name passes.
    const struct {
        method m;
        const char* name;
    } internal[] = {
        {as_method(&datatest_newpatcherview), "newpatcherview"},
        {as_method(&datatest_freepatcherview), "freepatcherview"},
        {as_method(&datatest_getcelltext), "getcelltext"},
        {as_method(&datatest_getcellvalue), "getcellvalue"},
        {as_method(&datatest_paint3), "paint3"},
        {as_method(&datatest_sort3), "sort3"},
        {as_method(&datatest_check4), "check4"},
        {as_method(&datatest_sortdata), "sortdata"},
        {as_method(&datatest_rowcomp5), "rowcomp5"},
        {as_method(&datatest_value5), "value5"},
        {as_method(&datatest_key), "key"},
        {as_method(&datatest_boxmouse<kEnter>), "boxmouseenter"},
        {as_method(&datatest_boxmouse<kMove>), "boxmousemove"},
        {as_method(&datatest_boxmouse<kLeave>), "boxmouseleave"},
        {as_method(&datatest_getcellcolor), "getcellcolor"},
        {as_method(&datatest_getcelleditable), "getcelleditable"},
        {as_method(&datatest_notify), "notify"},
    };
    for (const auto& m : internal)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    // atomtype_gimme delivers the atoms as a count and an array, which is what lets addcolumn work
    // with none of them.
    class_addmethod(c, as_method(&datatest_addcolumn), "addcolumn", atomtype_gimme, 0);
    class_addmethod(c, as_method(&datatest_addrow), "addrow", 0);
    class_addmethod(c, as_method(&datatest_bang), "bang", 0);
    class_addmethod(c, as_method(&datatest_colname), "colname", atomtype_symbol, 0);
    class_addmethod(c, as_method(&datatest_deletecolumn), "deletecolumn", atomtype_symbol, 0);
    const struct {
        method m;
        const char* name;
    } named[] = {
        {as_method(&datatest_columnflag<jcolumn_setvisible>), "setcolumnvisible"},
        {as_method(&datatest_columnflag<jcolumn_setdraggable>), "setcolumndraggable"},
        {as_method(&datatest_columnflag<jcolumn_setsortable>), "setcolumnsortable"},
        {as_method(&datatest_columnflag<jcolumn_sethideable>), "setcolumnhideable"},
        {as_method(&datatest_setcolumnwidth), "setcolumnwidth"},
        {as_method(&datatest_setcolumnresizable), "setcolumnresizable"},
        {as_method(&datatest_editcell), "editcell"},
    };
    for (const auto& m : named)
        class_addmethod(c, m.m, m.name, atomtype_symbol, atomtype_long, 0);
    class_addmethod(c, as_method(&datatest_scrollstuff), "scrollstuff", 0);
    class_addmethod(c, as_method(&datatest_setscroll), "setscroll", atomtype_float, atomtype_float, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 320. 240.");
    // The pointer is published only after this test, so datatest_new cannot allocate from a class
    // that failed to register.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_datatest_class = c;
    fcb_initclass();
}

}  // namespace kiv::controls::devboxes

void jdatatest_initclass()
{
    kiv::controls::devboxes::datatest_initclass();
}
