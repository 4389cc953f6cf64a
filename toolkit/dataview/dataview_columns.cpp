// The columns of a data view: adding, deleting and moving them, look-ups, and saving and
// restoring their widths.
#include <algorithm>

#include "dataview/dataview_internal.h"
#include "kiv/dictionary.h"
#include "kiv/jdocs.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::toolkit::dataview;

namespace {

// Both kinds of adding come here and differ only in the hidden flag and the name of the notice.
t_jcolumn* add(t_jdataview* dv, symbol* name, symbol* before, bool hidden)
{
    if (!dv || !name)
        return nullptr;
    t_jcolumn* c = column_new(dv, name, before, hidden);
    if (!c)
        return nullptr;
    State& st = *dv->state;
    // The end is the default place, also when no column is called before. With columns a, b, c and
    // before set to b, the order becomes a, new, b, c.
    auto at = st.columns.end();
    if (before) {
        auto found = std::find_if(st.columns.begin(), st.columns.end(), [before](t_jcolumn* k) { return k->name == before; });
        if (found != st.columns.end())
            at = found;
    }
    // The list keeps the order, and the two maps find the same pointer by name and by id. All
    // three are filled before the notice, so a component can look the column up while it handles
    // it.
    st.columns.insert(at, c);
    st.byname[name] = c;
    st.byid[c->id] = c;
    notify(dv, hidden ? "columnadded_hidden" : "columnadded", c);
    return c;
}

}  // namespace

namespace kiv::toolkit::dataview {

// Must run before a column is freed, since these fields hold bare pointers to it. The navigation
// cache goes along with the search column.
void forget_column(t_jdataview* dv, t_jcolumn* c)
{
    if (dv->pendingsort == c)
        dv->pendingsort = nullptr;
    if (dv->searchcolumn == c) {
        dv->searchcolumn = nullptr;
        free_navcache(dv);
    }
    if (dv->returnkeycolumn == c)
        dv->returnkeycolumn = nullptr;
}

void columns_free(t_jdataview* dv)
{
    State& st = *dv->state;
    // The maps are emptied and the list is swapped out before the first column is freed, so a
    // look-up made during the freeing finds nothing instead of a dead column. No "columndeleted"
    // notice is sent on this path.
    st.byname.clear();
    st.byid.clear();
    std::vector<t_jcolumn*> columns;
    columns.swap(st.columns);
    for (t_jcolumn* c : columns) {
        forget_column(dv, c);
        object_free(c);
    }
}

}  // namespace kiv::toolkit::dataview

extern "C" {

t_jcolumn* jdataview_addcolumn(t_jdataview* dv, symbol* name, symbol* before)
{
    return add(dv, name, before, false);
}

t_jcolumn* jdataview_addcolumn_hidden(t_jdataview* dv, symbol* name, symbol* before)
{
    return add(dv, name, before, true);
}

void jdataview_deletecolumn(t_jdataview* dv, t_jcolumn* col)
{
    if (!dv || !col)
        return;
    State& st = *dv->state;
    // The pointer is only compared until it is found in the list, so a column that does not belong
    // to this data view is ignored without being read.
    auto found = std::find(st.columns.begin(), st.columns.end(), col);
    if (found == st.columns.end())
        return;
    // The components still see the column.
    notify(dv, "columndeleted", col);
    st.columns.erase(found);
    st.byname.erase(col->name);
    st.byid.erase(col->id);
    // Runs while the column is still alive, so that no field of the data view points to it once it
    // is freed.
    forget_column(dv, col);
    object_free(col);
}

void jdataview_colname_delete(t_jdataview* dv, symbol* name)
{
    if (!dv || !name)
        return;
    t_jcolumn* c = jdataview_getnamedcolumn(dv, name);
    if (!c) {
        error("jdataview: no column %s to delete", name->name);
        return;
    }
    jdataview_deletecolumn(dv, c);
}

// The index counts places in the list without the moved column: in a, b, c, d, moving a to 2 gives
// b, c, a, d.
void jdataview_movecolumn(t_jdataview* dv, t_jcolumn* col, t_atom_long index)
{
    if (!dv || !col)
        return;
    std::vector<t_jcolumn*>& columns = dv->state->columns;
    auto found = std::find(columns.begin(), columns.end(), col);
    if (found == columns.end())
        return;
    const auto n = static_cast<t_atom_long>(columns.size());
    col->insertbefore = index >= 0 && index < n ? columns[static_cast<std::size_t>(index)]->name : nullptr;
    columns.erase(found);
    // The limit is the size after the removal. With three columns left, an index of 9 becomes 3,
    // the end, and -1 becomes 0, the front.
    const auto at = std::clamp<t_atom_long>(index, 0, static_cast<t_atom_long>(columns.size()));
    columns.insert(columns.begin() + at, col);
    notify(dv, "columnmoved", col);
}

// Names are compared as symbol pointers, not as text, so the name must be the interned symbol.
t_jcolumn* jdataview_getnamedcolumn(t_jdataview* dv, symbol* name)
{
    if (!dv || !name)
        return nullptr;
    auto found = dv->state->byname.find(name);
    return found == dv->state->byname.end() ? nullptr : found->second;
}

t_jcolumn* jdataview_id2column(t_jdataview* dv, t_atom_long id)
{
    if (!dv)
        return nullptr;
    auto found = dv->state->byid.find(static_cast<long>(id));
    return found == dv->state->byid.end() ? nullptr : found->second;
}

symbol* jdataview_id2colname(t_jdataview* dv, t_atom_long id)
{
    t_jcolumn* c = jdataview_id2column(dv, id);
    return c ? c->name : nullptr;
}

// Gives -1 for an unknown name.
t_atom_long jdataview_colname2id(t_jdataview* dv, symbol* name)
{
    t_jcolumn* c = jdataview_getnamedcolumn(dv, name);
    return c ? c->id : -1;
}

t_atom_long jdataview_getnumcolumns(t_jdataview* dv)
{
    return dv ? static_cast<t_atom_long>(dv->state->columns.size()) : 0;
}

t_jcolumn* jdataview_getnthcolumn(t_jdataview* dv, t_atom_long index)
{
    if (!dv)
        return nullptr;
    // The first component's order is asked first, as it may differ from the stored one. An id of 0
    // or less falls back to the stored list.
    if (DataViewComponentBase* v = first_view(dv)) {
        const int id = v->getColumnIdOfIndex(static_cast<int>(index), false);
        if (id > 0)
            return jdataview_id2column(dv, id);
    }
    const std::vector<t_jcolumn*>& columns = dv->state->columns;
    return index >= 0 && index < static_cast<t_atom_long>(columns.size()) ? columns[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// The place is known only to a component, so without one the result is -1.
t_atom_long jdataview_column2visibleindex(t_jdataview* dv, t_jcolumn* col)
{
    DataViewComponentBase* v = first_view(dv);
    return v ? v->getVisibleIndexOfColumn(col) : -1;
}

void jdataview_colname_setvisible(t_jdataview*, symbol*, t_atom_long) {}

t_atom_long jdataview_colname_getvisible(t_jdataview*, symbol*)
{
    return 1;
}

// The caller receives a new dictionary and must release it. With no component it stays without
// column entries.
void jdataview_savecolumnwidths(t_jdataview* dv, t_dictionary** d)
{
    if (!dv || !d)
        return;
    *d = dictionary_new();
    if (DataViewComponentBase* v = first_view(dv))
        v->appendColumnInfo(*d);
}

// Each key is a column name and its value a width, where 0 means hidden: name 120 and size 0 show
// "name" at 120 and hide "size". Unknown columns and values that cannot be read as integers are
// skipped, so their columns stay as they are.
void jdataview_restorecolumnwidths(t_jdataview* dv, t_dictionary* d)
{
    if (!dv || !d)
        return;
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0)
        return;
    for (long i = 0; i < n; ++i) {
        t_jcolumn* c = jdataview_getnamedcolumn(dv, keys[i]);
        t_atom_long width = 0;
        if (!c || dictionary_getlong(d, keys[i], &width) != 0)
            continue;
        if (width == 0) {
            jcolumn_setvisible(c, 0);
            continue;
        }
        jcolumn_setvisible(c, 1);
        jcolumn_setwidth(c, width);
    }
    // The key array is the caller's to free, but the symbols in it are not.
    if (keys)
        sysmem_freeptr(keys);
}

void jdataview_getcolumnheaderclue(t_jdataview* dv, t_jcolumn* col, symbol** name, char** text)
{
    if (name)
        *name = nullptr;
    if (text)
        *text = nullptr;
    // The client is asked only when the caller wants both outputs. Those given have already been
    // set to null.
    if (!dv || !dv->client || !dv->headercluemsg || !name || !text)
        return;
    char ismessage = 0;
    object_method(dv->client, dv->headercluemsg, col, nullptr, name, text, &ismessage);
    // With ismessage set, the name and text are a key for jclue_getmessage. If the look-up finds
    // nothing, the client's own text stands.
    if (*name && *text && ismessage) {
        char* looked = nullptr;
        if (jclue_getmessage((*name)->name, *text, nullptr, &looked) == 0 && looked)
            *text = looked;
    }
}

}  // extern "C"
