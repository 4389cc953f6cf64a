// Sections of a data view, the row maps that hold their rows, and display lines.
#include <algorithm>
#include <cstring>

#include "dataview/dataview_internal.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::toolkit::dataview;

// Stores the sections and their rows and converts between rows and display lines. A RowMap holds
// its rows in order together with an index from row to position, and each change ends by bringing
// the index up to date. Lines are not stored: section_line adds them up from the header and open
// flags and the row counts, so they follow each change at once. The section list has a shared lock
// and each section's rows have their own, and row_index takes them in that order.
long RowMap::find(void* row) const
{
    auto found = index.find(row);
    return found == index.end() ? -1 : found->second;
}

// Positions before the given one have not moved, so only the tail is written again.
void RowMap::reindex(long from)
{
    for (long i = from; i < size(); ++i)
        index[rows[static_cast<std::size_t>(i)]] = i;
}

void RowMap::insert(long at, void* row)
{
    // A negative or too large position appends, which is how add_rows uses -1.
    if (at < 0 || at > size())
        at = size();
    rows.insert(rows.begin() + at, row);
    reindex(at);
}

void RowMap::remove(void* const* gone, long count)
{
    std::vector<char> drop(rows.size(), 0);
    long from = size();
    for (long i = 0; i < count; ++i) {
        auto found = index.find(gone[i]);
        // Skips unknown rows, and also a row listed twice, because its index entry is erased the
        // first time.
        if (found == index.end())
            continue;
        drop[static_cast<std::size_t>(found->second)] = 1;
        from = std::min(from, found->second);
        index.erase(found);
    }
    // One pass over the rows after the first removed one, however many go.
    long kept = from;
    // Removing B and D from A B C D starts at 1, moves C to position 1 and ends with two rows. If
    // nothing was found, the start equals the size and the loop does not run.
    for (long i = from; i < size(); ++i)
        if (!drop[static_cast<std::size_t>(i)])
            rows[static_cast<std::size_t>(kept++)] = rows[static_cast<std::size_t>(i)];
    rows.resize(static_cast<std::size_t>(kept));
    reindex(from);
}

void RowMap::clear()
{
    rows.clear();
    index.clear();
}

namespace kiv::toolkit::dataview {

// Takes no lock itself, so row_index can call it while already holding the section list.
t_jdataview_section* first_section(t_jdataview* dv)
{
    return dv && !dv->state->sections.empty() ? dv->state->sections.front().get() : nullptr;
}

long row_index(t_jdataview* dv, void* row, t_jdataview_section** section)
{
    if (!dv) {
        if (section)
            *section = nullptr;
        return 0;
    }
    std::shared_lock<std::shared_mutex> list(dv->state->sectionlock);
    // Set before the search, so a row found in no section answers index 0 in the first section.
    if (section)
        *section = first_section(dv);
    for (auto& s : dv->state->sections) {
        std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
        const long at = s->rows.find(row);
        if (at >= 0) {
            if (section)
                *section = s.get();
            return at;
        }
    }
    return 0;
}

long section_line(t_jdataview* dv, t_jdataview_section* section)
{
    long line = 0;
    for (auto& s : dv->state->sections) {
        if (s.get() == section)
            break;
        line += (s->headervisible ? 1 : 0) + (s->open ? s->rows.size() : 0);
    }
    return line;
}

long row_line(t_jdataview* dv, t_jdataview_section* section, long index)
{
    if (!section || !section->open)
        return -1;
    return section_line(dv, section) + (section->headervisible ? 1 : 0) + index;
}

long line_count(t_jdataview* dv)
{
    // Null matches no section, so the sum runs over the whole list.
    return section_line(dv, nullptr);
}

long line_of_row(t_jdataview* dv, void* row)
{
    t_jdataview_section* s = nullptr;
    const long index = row_index(dv, row, &s);
    return row_line(dv, s, index);
}

}  // namespace kiv::toolkit::dataview

extern "C" {

t_jdataview_section* jdataview_newsection(t_jdataview* dv, const char* name, void* assoc, void* icon, char open,
                                          char headervisible)
{
    if (!dv)
        return nullptr;
    auto s = std::make_unique<_jdataview_section>();
    s->name = gensym(name ? name : "");
    s->open = open;
    s->headervisible = headervisible;
    s->assoc = assoc;
    s->icon = icon;
    // The section is filled in before the exclusive lock is taken, which keeps the locked part
    // short. The returned pointer survives later growth of the list, since the list holds
    // unique_ptrs.
    std::lock_guard<std::shared_mutex> list(dv->state->sectionlock);
    dv->state->sections.push_back(std::move(s));
    return dv->state->sections.back().get();
}

t_atom_long jdataview_numsections(t_jdataview* dv)
{
    return dv ? static_cast<t_atom_long>(dv->state->sections.size()) : 0;
}

t_jdataview_section* jdataview_getnthsection(t_jdataview* dv, t_atom_long index)
{
    if (!dv || index < 0 || index >= jdataview_numsections(dv))
        return nullptr;
    return dv->state->sections[static_cast<std::size_t>(index)].get();
}

symbol* jdataview_section_getname(t_jdataview*, t_jdataview_section* s)
{
    return read(s, &_jdataview_section::name);
}

void* jdataview_section_geticon(t_jdataview*, t_jdataview_section* s)
{
    return read(s, &_jdataview_section::icon);
}

char jdataview_section_isopen(t_jdataview*, t_jdataview_section* s)
{
    return read(s, &_jdataview_section::open);
}

char jdataview_section_headervisible(t_jdataview*, t_jdataview_section* s)
{
    return read(s, &_jdataview_section::headervisible);
}

void jdataview_section_setheadervisible(t_jdataview*, t_jdataview_section* s, char way)
{
    store(s, &_jdataview_section::headervisible, way);
}

t_atom_long jdataview_section_getnumrows(t_jdataview*, t_jdataview_section* s)
{
    return s ? s->rows.size() : 0;
}

void jdataview_section_setopen(t_jdataview* dv, t_jdataview_section* s, char way)
{
    // Compares truth values, so going from 1 to 2 is no change and sends no notice.
    if (!dv || !s || (s->open != 0) == (way != 0))
        return;
    DataViewComponentBase* v = first_view(dv);
    // Read before the flag changes, because opening or closing moves the lines of the rows below.
    void** selected = v ? v->getSelection() : nullptr;
    s->open = way;
    notify(dv, "numrowschanged");
    if (!selected)
        return;
    // The selection keeps the rows that still have a line.
    v = first_view(dv);
    // Fetched again because handling the notice may have removed the view.
    if (v) {
        v->selectLine(0, true);
        for (void** r = selected; *r; ++r) {
            // The line is worked out anew for each row, and rows in a section that is now closed
            // give -1 and are left out.
            const long line = line_of_row(dv, *r);
            if (line >= 0)
                v->selectLine(line, false);
        }
    }
    sysmem_freeptr(selected);
}

// The array holds one flag per section plus a zero byte, and it passes to the caller. With no
// sections it is still one byte long.
void jdataview_getsectionopenness(t_jdataview* dv, char** state)
{
    if (!dv || !state)
        return;
    const t_atom_long n = jdataview_numsections(dv);
    *state = reinterpret_cast<char*>(sysmem_newptrclear(static_cast<t_ptr_uint>(n + 1)));
    if (!*state)
        return;
    for (t_atom_long i = 0; i < n; ++i)
        (*state)[i] = dv->state->sections[static_cast<std::size_t>(i)]->open;
}

// The array must hold at least as many flags as there are sections now. Only sections whose flag
// differs send a notice.
void jdataview_setsectionopenness(t_jdataview* dv, char* state)
{
    if (!dv || !state)
        return;
    const t_atom_long n = jdataview_numsections(dv);
    for (t_atom_long i = 0; i < n; ++i)
        jdataview_section_setopen(dv, jdataview_getnthsection(dv, i), state[i]);
}

void jdataview_deletesections(t_jdataview* dv, char all)
{
    if (!dv)
        return;
    // Cached entries may point at rows of the sections about to go.
    free_navcache(dv);
    std::lock_guard<std::shared_mutex> list(dv->state->sectionlock);
    auto& sections = dv->state->sections;
    // Otherwise the first section stays with its rows, and a list of one section is left as it is.
    if (all)
        sections.clear();
    else if (sections.size() > 1)
        sections.erase(sections.begin() + 1, sections.end());
}

}  // extern "C"
