// Finding a row by typing: a cache of the search column's texts, upper-cased and sorted, and a
// search for the typed key in it.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "dataview/dataview_internal.h"
#include "kiv/symbol.h"

using namespace kiv::toolkit::dataview;

namespace {

// Turns typed text into a row. The first key of a typing sequence makes build_navcache collect the
// search column's text for each row in an open section, upper-cased and sorted. Later keys reuse
// that cache, and search picks the entry that shares the longest beginning with the typed text.
// jdataview_keynavigate then scrolls the views to the row and selects its cell. The cache holds
// plain row pointers, so it has to be released when rows are deleted.
void upper_copy(const char* from, char* to, std::size_t room)
{
    std::size_t i = 0;
    // Stops one byte short of the room to leave space for the terminator, so a 64-byte key keeps
    // 63 characters.
    for (; from[i] && i + 1 < room; ++i)
        to[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(from[i])));
    to[i] = 0;
}

void build_navcache(t_jdataview* dv)
{
    auto cache = std::make_unique<std::vector<NavEntry>>();
    symbol* colname = dv->searchcolumn ? dv->searchcolumn->name : nullptr;
    for (auto& s : dv->state->sections) {
        // Rows of a closed section have no display line to scroll to.
        if (!s->open)
            continue;
        std::lock_guard<std::recursive_mutex> hold(s->rows.lock);
        for (void* row : s->rows.rows) {
            char text[512];
            // Leaves an empty text for the row when there is no search column.
            text[0] = 0;
            if (colname)
                jdataview_getcelltext(dv, colname, row, text, sizeof text);
            NavEntry e{};
            upper_copy(text, e.text, sizeof e.text);
            e.row = row;
            cache->push_back(e);
        }
    }
    // A stable sort keeps rows with equal texts in section and row order, so the first of them is
    // the one found.
    std::stable_sort(cache->begin(), cache->end(),
                     [](const NavEntry& a, const NavEntry& b) { return strcasecmp(a.text, b.text) < 0; });
    dv->state->navcache = std::move(cache);
}

// The entry the key leads to. When no entry shares the key's first character or follows it by
// first letter, the key lies before every entry (answer the first) or after every entry (answer
// the last), as the insertion point by first letter would.
void* search(const std::vector<NavEntry>& cache, const char* text)
{
    char key[64];
    upper_copy(text, key, sizeof key);
    const std::size_t keylen = std::strlen(key);
    long best = -1;
    std::size_t bestlen = 0;
    char keyfirst = 0;
    char prevfirst = 0;
    for (std::size_t k = 0; k < cache.size(); ++k) {
        const char* entry = cache[k].text;
        if (k == 0)
            keyfirst = key[0];
        for (std::size_t i = 0; i < keylen; ++i) {
            if (entry[i] == key[i]) {
                // Only a longer match replaces the best one, so the first of equals wins. With
                // ALPHA, BASS, BETA, GAMMA and the key BE, BASS sets a length of 1 and BETA raises
                // it to 2.
                if (i >= bestlen || best < 0) {
                    best = static_cast<long>(k);
                    bestlen = i + 1;
                }
                continue;
            }
            // Sorted order means no later entry can match better once one differs within the
            // matched length: GAMMA differs at 0, below 2, so BETA is returned.
            if (i < bestlen && best >= 0 && best != static_cast<long>(k))
                return cache[static_cast<std::size_t>(best)].row;
            break;
        }
        // Without a shared first letter, the entry after the gap is taken: the key C falls between
        // BETA and GAMMA and leads to GAMMA. Entry 0 has no predecessor and is handled after the
        // loop.
        if (k > 0 && best < 0 && entry[0] >= keyfirst && prevfirst <= keyfirst) {
            best = static_cast<long>(k);
            bestlen = 0;
        }
        prevfirst = entry[0];
    }
    if (best >= 0)
        return cache[static_cast<std::size_t>(best)].row;
    if (cache.empty())
        return nullptr;
    return keyfirst < cache.front().text[0] ? cache.front().row : cache.back().row;
}

}  // namespace

namespace kiv::toolkit::dataview {

void free_navcache(t_jdataview* dv)
{
    dv->state->navcache.reset();
}

}  // namespace kiv::toolkit::dataview

extern "C" {

void jdataview_setsearchcolumn(t_jdataview* dv, t_jcolumn* col)
{
    if (!dv)
        return;
    // The cache holds texts of the former column, so it goes with it.
    dv->searchcolumn = col;
    free_navcache(dv);
}

void* jdataview_keynavigate(t_jdataview* dv, const char* text)
{
    if (!dv || !dv->searchcolumn)
        return nullptr;
    // An empty text ends the typing sequence, and the next key builds a new cache.
    if (!text || !text[0]) {
        free_navcache(dv);
        return nullptr;
    }
    if (!dv->state->navcache)
        build_navcache(dv);
    if (dv->state->navcache->empty())
        return nullptr;
    void* row = search(*dv->state->navcache, text);
    if (!row)
        return nullptr;
    const long line = line_of_row(dv, row);
    const int column = jdataview_getnumcolumns(dv) > 1 ? static_cast<int>(dv->searchcolumn->id) : 0;
    for (auto& v : dv->state->views)
        v->scrollToLine(line, column);
    jdataview_selectcell(dv, dv->searchcolumn->name, row);
    return row;
}

void jdataview_showrow(t_jdataview* dv, void* row)
{
    notify(dv, "showrow", row);
}

void jdataview_forcecellvisible(t_jdataview* dv, symbol* colname, void* row)
{
    if (!dv)
        return;
    const long line = line_of_row(dv, row);
    const int column = jdataview_getnumcolumns(dv) > 1 ? static_cast<int>(jdataview_colname2id(dv, colname)) : 0;
    for (auto& v : dv->state->views)
        v->scrollToLine(line, column);
}

void jdataview_scrolltosection(t_jdataview* dv, t_jdataview_section* s)
{
    if (!dv || !s)
        return;
    const long n = line_count(dv);
    const long target = section_line(dv, s);
    for (auto& v : dv->state->views) {
        const long visible = v->visibleLineCount();
        // The proportion is taken over the lines that can scroll off: with 100 lines, 20 visible
        // and a target of 40, it is 40 / 80 = 0.5. If everything fits, 0 avoids dividing by zero
        // or a negative number.
        v->setVerticalProportion(n > visible ? static_cast<double>(target) / static_cast<double>(n - visible) : 0.0);
    }
}

void jdataview_scrolltotop(t_jdataview* dv)
{
    jdataview_scrolltosection(dv, first_section(dv));
}

}  // extern "C"
