// Sorting the sections of a data view by a column. The comparisons answer whether the first row
// may stand before the second, for the list's merge sort, which keeps the first of two rows
// first exactly when they answer true.
#include <strings.h>

#include <cstring>

#include "classes/method_call.h"
#include "dataview/dataview_internal.h"
#include "kiv/atom.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

using kiv::objects::method_as;
using namespace kiv::toolkit::dataview;

namespace {

// One sort at a time, process-wide; a custom sort reads the column through the slot it is given.
struct SortState {
    t_jcolumn* column = nullptr;
    t_atom_long direction = 1;
    t_jdataview* dataview = nullptr;
    object* client = nullptr;
};
SortState s_sort;

double cell_number(void* row)
{
    t_atom_long count = 1;
    atom a{};
    atom_setlong(&a, 0);
    object_method(s_sort.client, gensym("getcellvalue"), s_sort.column->name, row, &count, &a);
    return atom_getfloat(&a);
}

void cell_text(void* row, char (&text)[512])
{
    text[0] = 0;
    object_method(s_sort.client, gensym("getcelltext"), s_sort.column->name, row, text,
                  reinterpret_cast<void*>(static_cast<t_atom_long>(sizeof text)));
    text[sizeof text - 1] = 0;
}

// Equal values change places in an ascending sort and keep them in a descending one.
t_atom_long numeric_order(void* a, void* b)
{
    const double first = cell_number(a);
    const double second = cell_number(b);
    return s_sort.direction ? first < second : !(second > first);
}

t_atom_long text_order(void* a, void* b)
{
    char first[512];
    char second[512];
    cell_text(a, first);
    cell_text(b, second);
    const int d = s_sort.column->casesensitive ? std::strcmp(first, second) : strcasecmp(first, second);
    return s_sort.direction ? d <= 0 : d >= 0;
}

void sort_section(t_jdataview_section* s, t_cmpfn order)
{
    std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
    const long n = s->rows.size();
    if (n < 2)
        return;
    t_linklist* list = linklist_new();
    linklist_flags(list, LINKLIST_FLAG_DATA);
    for (void* row : s->rows.rows)
        linklist_append(list, row);
    linklist_sort(list, order);
    linklist_makearray(list, s->rows.rows.data(), n);
    s->rows.reindex(0);
    object_free(list);
}

}  // namespace

namespace kiv::toolkit::dataview {

void forget_sort_column(t_jcolumn* c)
{
    if (s_sort.column == c)
        s_sort = SortState{};
}

}  // namespace kiv::toolkit::dataview

extern "C" {

void jdataview_sort(t_jdataview* dv, symbol* colname, t_atom_long fwd)
{
    t_jcolumn* c = jdataview_getnamedcolumn(dv, colname);
    if (!c || !c->sortable)
        return;
    s_sort = SortState{c, fwd, dv, dv->client};
    for (auto& section : dv->state->sections) {
        if (c->customsort) {
            if (!implements(dv->client, c->customsort))
                continue;
            object_method(dv->client, gensym("sortdata"), colname, &s_sort.column);
            if (!c->overridesort)
                sort_section(section.get(), method_as<t_cmpfn>(object_getmethod(dv->client, c->customsort)));
            object_method(dv->client, gensym("sortdata"), colname, nullptr);
        } else if (dv->client) {
            sort_section(section.get(), c->numeric ? &numeric_order : &text_order);
        }
    }
    c->sortdirection = fwd;
}

void jdataview_sortcolumn(t_jdataview* dv, symbol* colname, t_atom_long fwd)
{
    t_jcolumn* c = jdataview_getnamedcolumn(dv, colname);
    if (!c)
        return;
    c->sortdirection = fwd;
    if (first_view(dv))
        notify(dv, "sortcolumn", c);
    else
        dv->pendingsort = c;
}

void jdataview_resort(t_jdataview* dv)
{
    notify(dv, "resort");
}

t_atom_long jdataview_getsortcolumn(t_jdataview* dv)
{
    DataViewComponentBase* v = first_view(dv);
    return v ? v->getSortColumn() : 0;
}

}  // extern "C"
