// The "fcb" box: a data view over a grid of numbers that the user edits cell by cell, with one
// selected cell coloured by the box.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "classes/method_call.h"
#include "devboxes/datatest.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::controls::devboxes {
namespace {

using kiv::objects::as_method;

// Keeps a grid of doubles beside a table of selection flags of the same size and answers a data
// view's questions from them. Two ways of counting meet here: row objects count from 1, while the
// tables, the column names and the setcell and list messages count from 0. Callbacks turn a row
// object and a column name into indexes and go through fcb_value or fcb_flag, which give null
// outside the grid. Growing the grid replaces both tables, so no pointer into them may be kept
// across fcb_reallocate.
constexpr t_atom_ulong kFcbFlags = 71;
constexpr long kInitialSize = 10;
kivclass* s_fcb_class = nullptr;

// The number after a column name's first character ("c 3" is 3); -1 without one.
long column_number(symbol* name)
{
    long n = -1;
    // The empty name is ruled out first, because name + 1 would then start past its terminating
    // null. In "c 3" the scan itself skips the space.
    if (!name || !name->name[0] || std::sscanf(name->name + 1, "%ld", &n) != 1)
        return -1;
    return n;
}

// The number in the name is the column's table index, and column_number reads it back from there,
// so the two must agree on the format. Edits in the column come back as the message setcellvalue.
void add_column(t_fcb* x, long number)
{
    char name[32];
    std::snprintf(name, sizeof name, "c %ld", number);
    t_jcolumn* c = jdataview_addcolumn(x->dv, gensym(name), nullptr);
    if (!c)
        return;
    jcolumn_setsortable(c, 0);
    jcolumn_sethideable(c, 0);
    jcolumn_setdraggable(c, 0);
    jcolumn_setvaluemsg(c, gensym("setcellvalue"), nullptr, nullptr);
}

// New tables of the size; cells inside the old size keep their value and flag, new ones are 0.
void fcb_reallocate(t_fcb* x, long rows, long columns)
{
    // The new tables are filled before the old ones go, and the sizes in x change last, because
    // fcb_value needs the old width to find a cell. When 10 columns become 11, cell (2, 3) moves
    // from index 2 * 10 + 3 = 23 to 2 * 11 + 3 = 25.
    auto* values = new std::vector<double>(static_cast<std::size_t>(rows * columns), 0.0);
    auto* flags = new std::vector<unsigned char>(static_cast<std::size_t>(rows * columns), 0);
    // Bounding the loops by the smaller size keeps both indexes in range, so the pointers from
    // fcb_value and fcb_flag can be used untested.
    for (long i = 0; i < std::min(rows, x->rows); ++i)
        for (long j = 0; j < std::min(columns, x->columns); ++j) {
            (*values)[static_cast<std::size_t>(i * columns + j)] = *fcb_value(x, i, j);
            (*flags)[static_cast<std::size_t>(i * columns + j)] = *fcb_flag(x, i, j);
        }
    delete x->values;
    delete x->flags;
    x->values = values;
    x->flags = flags;
    x->rows = rows;
    x->columns = columns;
}

void clear_selection(t_fcb* x)
{
    std::fill(x->flags->begin(), x->flags->end(), 0);
}

void fcb_newpatcherview(t_fcb* x, object* view)
{
    jdataview_patchervis(x->dv, view, &x->b.b_ob);
}

void fcb_freepatcherview(t_fcb* x, object* view)
{
    jdataview_patcherinvis(x->dv, view);
}

void fcb_getcelltext(t_fcb* x, symbol* column, void* row, char* text, t_atom_long size)
{
    if (!text || size <= 0)
        return;
    // Emptied first, so that a row or column without a cell shows as blank.
    text[0] = 0;
    if (const double* v = fcb_value(x, row_number(row) - 1, column_number(column)))
        std::snprintf(text, static_cast<std::size_t>(size), "%.2f", *v);
}

// Takes only a float atom; a whole number or a symbol leaves the cell as it was.
void fcb_setcellvalue(t_fcb* x, symbol* column, void* row, t_atom_long count, atom* av)
{
    if (count <= 0 || !av || atom_gettype(av) != atomtype_float)
        return;
    if (double* v = fcb_value(x, row_number(row) - 1, column_number(column)))
        *v = atom_getfloat(av);
}

// Answers 0 for every cell; the numbers on screen come from fcb_getcelltext.
void fcb_getcellvalue(t_fcb*, symbol*, void*, t_atom_long* count, atom* av)
{
    if (!count || !av || *count < 1)
        return;
    atom_setlong(av, 0);
    *count = 1;
}

void fcb_getcellcolor(t_fcb* x, symbol* column, void* row, void*, t_jrgba* c)
{
    if (!c)
        return;
    const long r = row_number(row);
    const long col = column_number(column);
    const unsigned char* selected = fcb_flag(x, r - 1, col);
    if (selected && *selected) {
        *c = t_jrgba{0.67, 0.67, 0.67, 1};
        return;
    }
    // Unselected cells form a pattern: odd row objects are 1.0 and even ones 0.8, and an odd
    // column index takes 0.1 off the red. Row object 2 in column 3 gets 0.7, 0.8, 0.8.
    const double grey = r % 2 ? 1.0 : 0.8;
    *c = t_jrgba{col % 2 ? grey - 0.1 : grey, grey, grey, 1};
}

// Moves the single selection to the given cell. A cell outside the grid, or one already selected,
// changes nothing.
void fcb_selected(t_fcb* x, symbol* column, void* row)
{
    const long r = row_number(row) - 1;
    const long col = column_number(column);
    unsigned char* flag = fcb_flag(x, r, col);
    if (!flag || *flag)
        return;
    // Has to be found before clear_selection wipes the flags it looks at: it tells whether the old
    // selection was in this same row.
    bool same_row = false;
    for (long j = 0; j < x->columns; ++j)
        same_row = same_row || *fcb_flag(x, r, j);
    clear_selection(x);
    *flag = 1;
    if (same_row)
        jdataview_redrawrow(x->dv, row);
}

// The tables grow before the view hears of the row, so a question about it already finds its
// cells. From 10 rows, the new row object is 11 and its table index 10.
void fcb_addrow(t_fcb* x)
{
    fcb_reallocate(x, x->rows + 1, x->columns);
    jdataview_addrow(x->dv, as_row(x->rows));
}

void fcb_addcolumn(t_fcb* x)
{
    // The old count is also the index of the new column: ten columns run from 0 to 9, so the next
    // is "c 10".
    const long old = x->columns;
    fcb_reallocate(x, x->rows, old + 1);
    add_column(x, old);
}

void fcb_nothing(t_fcb*, t_atom_long) {}

void fcb_bang(t_fcb*) {}

// Three atoms (row, column, number, counting from 0) set a cell; indexes outside the table are
// refused.
bool set_cell(t_fcb* x, long ac, atom* av)
{
    // True means the atoms were dealt with, even if the cell was refused, so fcb_list stops there
    // and no second error is posted.
    if (ac != 3 || !av)
        return false;
    double* v = fcb_value(x, static_cast<long>(atom_getlong(av)), static_cast<long>(atom_getlong(av + 1)));
    if (!v) {
        object_error(&x->b.b_ob, "no cell at row %ld, column %ld", static_cast<long>(atom_getlong(av)),
                     static_cast<long>(atom_getlong(av + 1)));
        return true;
    }
    *v = atom_getfloat(av + 2);
    jdataview_redrawrow(x->dv, as_row(static_cast<long>(atom_getlong(av)) + 1));
    return true;
}

void fcb_setcell(t_fcb* x, symbol*, long ac, atom* av)
{
    set_cell(x, ac, av);
}

// Three atoms store a number. Two atoms ask for one: it goes out as row, column and value, and the
// cell becomes the selection. In a new box with its starting numbers, 3 and 4 send 3, 4 and 32.
// Other counts do nothing.
void fcb_list(t_fcb* x, symbol*, long ac, atom* av)
{
    if (set_cell(x, ac, av) || ac != 2 || !av)
        return;
    const long r = static_cast<long>(atom_getlong(av));
    const long col = static_cast<long>(atom_getlong(av + 1));
    const double* v = fcb_value(x, r, col);
    if (!v) {
        object_error(&x->b.b_ob, "no cell at row %ld, column %ld", r, col);
        return;
    }
    atom out[3];
    atom_setlong(out, r);
    atom_setlong(out + 1, col);
    atom_setfloat(out + 2, *v);
    outlet_list(x->outlet, nullptr, 3, out);
    // The flag is looked up only after the outlet call. If the list led back to fcb_addrow, the
    // tables would be replaced and an address taken earlier would dangle.
    clear_selection(x);
    *fcb_flag(x, r, col) = 1;
    jdataview_redrawrow(x->dv, as_row(r + 1));
}

void fcb_setscroll(t_fcb* x, t_atom_long vertical, t_atom_long horizontal)
{
    jdataview_setscrollvisible(x->dv, vertical, horizontal);
    object_post(&x->b.b_ob, "scroller call succeeded");
}

void* fcb_new(symbol*, long ac, atom* av)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(ac, av));
    if (!s_fcb_class || !d)
        return nullptr;
    auto* x = static_cast<t_fcb*>(object_alloc(s_fcb_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kFcbFlags, ac, av);
    x->b.b_firstin = &x->b.b_ob;
    // The sizes must be set before the fill below, since fcb_value gives null for cells outside
    // them and its result is written through at once.
    x->rows = kInitialSize;
    x->columns = kInitialSize;
    x->values = new std::vector<double>(static_cast<std::size_t>(kInitialSize * kInitialSize));
    x->flags = new std::vector<unsigned char>(static_cast<std::size_t>(kInitialSize * kInitialSize), 0);
    // The first row and the first column are all 20, and the last cell, (9, 9), is 20 + 81 = 101.
    for (long i = 0; i < kInitialSize; ++i)
        for (long j = 0; j < kInitialSize; ++j)
            *fcb_value(x, i, j) = 20.0 + static_cast<double>(i * j);
    attr_dictionary_process(x, d);
    x->dv = static_cast<t_jdataview*>(jdataview_new());
    jdataview_setclient(x->dv, &x->b.b_ob);
    jdataview_setcustomselectcolor(x->dv, 1);
    jdataview_setborderthickness(x->dv, 1);
    for (long j = 0; j < kInitialSize; ++j)
        add_column(x, j);
    for (long i = 1; i <= kInitialSize; ++i)
        jdataview_addrow(x->dv, as_row(i));
    x->outlet = outlet_new(x, nullptr);
    jbox_ready(&x->b);
    return x;
}

// The view is freed before the tables, so they are still there for any callback it makes while
// closing.
void fcb_free(t_fcb* x)
{
    jbox_free(&x->b);
    if (x->dv)
        object_free(x->dv);
    delete x->values;
    delete x->flags;
    x->dv = nullptr;
    x->values = nullptr;
    x->flags = nullptr;
}

}  // namespace

// Gives null for a missing table, for an index past the end and for a negative one, which covers
// the -1 of column_number. Otherwise the address stays good until the next fcb_reallocate.
double* fcb_value(t_fcb* x, long row, long column)
{
    if (!x->values || row < 0 || column < 0 || row >= x->rows || column >= x->columns)
        return nullptr;
    return &(*x->values)[static_cast<std::size_t>(row * x->columns + column)];
}

// Uses the same test and layout as fcb_value, so a cell has one index in both tables.
unsigned char* fcb_flag(t_fcb* x, long row, long column)
{
    if (!x->flags || row < 0 || column < 0 || row >= x->rows || column >= x->columns)
        return nullptr;
    return &(*x->flags)[static_cast<std::size_t>(row * x->columns + column)];
}

void fcb_initclass()
{
    if (s_fcb_class)
        return;
    kivclass* c =
        class_new("fcb", as_method(&fcb_new), as_method(&fcb_free), sizeof(t_fcb), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // Goes with fcb_new, which returns null when its arguments hold no dictionary.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x102000);
    const struct {
        method m;
        const char* name;
    } internal[] = {
        {as_method(&fcb_newpatcherview), "newpatcherview"}, {as_method(&fcb_freepatcherview), "freepatcherview"},
        {as_method(&fcb_getcelltext), "getcelltext"},       {as_method(&fcb_setcellvalue), "setcellvalue"},
        {as_method(&fcb_getcellvalue), "getcellvalue"},     {as_method(&fcb_getcellcolor), "getcellcolor"},
        {as_method(&fcb_selected), "selected"},
    };
    for (const auto& m : internal)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    class_addmethod(c, as_method(&fcb_addrow), "addrow", 0);
    class_addmethod(c, as_method(&fcb_addcolumn), "addcolumn", 0);
    class_addmethod(c, as_method(&fcb_nothing), "deleterow", atomtype_long, 0);
    class_addmethod(c, as_method(&fcb_nothing), "deletecolumn", atomtype_long, 0);
    class_addmethod(c, as_method(&fcb_setcell), "setcell", atomtype_gimme, 0);
    class_addmethod(c, as_method(&fcb_list), "list", atomtype_gimme, 0);
    class_addmethod(c, as_method(&fcb_bang), "bang", 0);
    class_addmethod(c, as_method(&fcb_setscroll), "setscroll", atomtype_long, atomtype_long, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    // On failure the class pointer stays null, so fcb_new returns null and a later call can try
    // again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_fcb_class = c;
}

}  // namespace kiv::controls::devboxes
