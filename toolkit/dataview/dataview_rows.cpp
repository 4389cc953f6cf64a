// Rows of a data view: adding, inserting, deleting and finding them, and the rows as the first
// view shows them.
#include <algorithm>
#include <vector>

#include "dataview/dataview_internal.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::toolkit::dataview;

namespace {

// Keeps the row pointers of each section and answers questions about them. The adding and deleting
// calls funnel into add_rows and delete_rows, which change one section's RowMap under its lock and
// release that lock before they send "numrowschanged", so handlers run without it. Calls that take
// no section work on the first one. Counts and lookups by index read the RowMap directly, while
// the calls that return all rows ask the first view and give null when there is none.
void add_rows(t_jdataview* dv, t_jdataview_section* s, t_atom_long count, void** rows)
{
    if (!dv || !s || count < 0 || (count > 0 && !rows))
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
        for (t_atom_long i = 0; i < count; ++i)
            s->rows.insert(-1, rows[i]);
    }
    notify(dv, "numrowschanged");
}

void delete_rows(t_jdataview* dv, t_jdataview_section* s, t_atom_long count, void** rows)
{
    if (!dv || !s || count < 0 || (count > 0 && !rows))
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
        // Rows that are not in this section are passed over, yet the notice is sent all the same.
        s->rows.remove(rows, static_cast<long>(count));
    }
    // The typing sequence's cache must not hand out a deleted row.
    free_navcache(dv);
    notify(dv, "numrowschanged");
}

// Row arrays from a view end with a null pointer, so the count is the position of the first null.
t_atom_long count_of(void** rows)
{
    t_atom_long n = 0;
    while (rows && rows[n])
        ++n;
    return n;
}

}  // namespace

extern "C" {

void jdataview_addrowtosection(t_jdataview* dv, t_jdataview_section* s, void* row)
{
    add_rows(dv, s, 1, &row);
}

void jdataview_addrow(t_jdataview* dv, void* row)
{
    add_rows(dv, first_section(dv), 1, &row);
}

void jdataview_addrowstosection(t_jdataview* dv, t_jdataview_section* s, t_atom_long count, void** rows)
{
    add_rows(dv, s, count, rows);
}

void jdataview_addrows(t_jdataview* dv, t_atom_long count, void** rows)
{
    add_rows(dv, first_section(dv), count, rows);
}

void jdataview_insertrow(t_jdataview* dv, t_atom_long index, void* row)
{
    t_jdataview_section* s = first_section(dv);
    if (!s)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
        // RowMap::insert takes a negative index as "append", so it is raised to 0 here: -5 puts
        // the row at the front, while 9 in a section of three rows appends it.
        s->rows.insert(static_cast<long>(std::max<t_atom_long>(index, 0)), row);
    }
    notify(dv, "numrowschanged");
}

void jdataview_deleterowfromsection(t_jdataview* dv, t_jdataview_section* s, void* row)
{
    delete_rows(dv, s, 1, &row);
}

void jdataview_deleterow(t_jdataview* dv, void* row)
{
    delete_rows(dv, first_section(dv), 1, &row);
}

void jdataview_deleterowsfromsection(t_jdataview* dv, t_jdataview_section* s, t_atom_long count, void** rows)
{
    delete_rows(dv, s, count, rows);
}

void jdataview_deleterows(t_jdataview* dv, t_atom_long count, void** rows)
{
    delete_rows(dv, first_section(dv), count, rows);
}

void jdataview_deleteselectedrowsforview(t_jdataview* dv, object* pv)
{
    DataViewComponentBase* v = view_for(dv, pv);
    // The selection array is a copy that this function has to free.
    void** selected = v ? v->getSelection() : nullptr;
    if (!selected)
        return;
    delete_rows(dv, first_section(dv), count_of(selected), selected);
    if (DataViewComponentBase* first = first_view(dv))
        first->deselect();
    sysmem_freeptr(selected);
}

void jdataview_deleteselectedrows(t_jdataview* dv)
{
    jdataview_deleteselectedrowsforview(dv, nullptr);
}

void jdataview_clear(t_jdataview* dv)
{
    if (!dv)
        return;
    for (auto& s : dv->state->sections) {
        std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
        s->rows.clear();
    }
    // Keeps the first section, now empty, and releases the search cache, which still points at the
    // cleared rows.
    jdataview_deletesections(dv, 0);
    // True only if the list was empty to begin with, since the call above spares the first
    // section. It ensures that rows can be added afterwards.
    if (dv->state->sections.empty())
        jdataview_newsection(dv, "default", nullptr, nullptr, 1, 0);
    notify(dv, "numrowschanged");
}

// Rows of closed sections count too, unlike in line_count.
t_atom_long jdataview_getnumrows(t_jdataview* dv)
{
    t_atom_long n = 0;
    if (dv)
        for (auto& s : dv->state->sections)
            n += s->rows.size();
    return n;
}

t_atom_long jdataview_row2id(t_jdataview* dv, void* row, t_jdataview_section** section)
{
    return row_index(dv, row, section);
}

void* jdataview_id2row(t_jdataview*, t_jdataview_section* s, t_atom_long index)
{
    if (!s)
        return nullptr;
    // The lock covers both the range check and the read, so the row list cannot shrink between
    // them.
    std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
    return index >= 0 && index < s->rows.size() ? s->rows.rows[static_cast<std::size_t>(index)] : nullptr;
}

// The count is set to 0 first, so it is valid on the early returns as well. The array passes to
// the caller.
void** jdataview_section_getallrows(t_jdataview* dv, t_jdataview_section* s, t_atom_long* count)
{
    if (count)
        *count = 0;
    DataViewComponentBase* v = first_view(dv);
    if (!v || !s)
        return nullptr;
    long n = 0;
    void** rows = v->getRowsForSection(s, &n);
    if (count)
        *count = n;
    return rows;
}

void** jdataview_getallrows(t_jdataview* dv)
{
    DataViewComponentBase* v = first_view(dv);
    if (!v)
        return nullptr;
    // Gathered first because the total is known only after every section has been asked. Each
    // section's array is freed once copied.
    std::vector<void*> all;
    for (auto& s : dv->state->sections) {
        long n = 0;
        void** rows = v->getRowsForSection(s.get(), &n);
        for (long i = 0; rows && i < n && rows[i]; ++i)
            all.push_back(rows[i]);
        if (rows)
            sysmem_freeptr(rows);
    }
    // The extra slot stays zero and ends the array: three rows take four slots, and no rows still
    // give an array of one null.
    auto** out = reinterpret_cast<void**>(sysmem_newptrclear(static_cast<t_ptr_uint>((all.size() + 1) * sizeof(void*))));
    if (out)
        for (std::size_t i = 0; i < all.size(); ++i)
            out[i] = all[i];
    return out;
}

void* jdataview_getrowobject(t_jdataview* dv, void* p)
{
    return dv && dv->client ? object_method(dv->client, gensym("getrowobject"), p) : nullptr;
}

}  // extern "C"
