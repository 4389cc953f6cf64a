// The collection filter tabs of the image, snippet and video owners.
#include "browser/collection_tabs.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/categoryowner.h"
#include "collections/collection.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::browser {
namespace {

// Gathers collection names into two lists, turns them into filter tabs, and tests files against
// the tab that was picked. Names are added while the lists are being built; finalize with 1 sorts
// them and marks the browser open, and tab numbers then index the sorted order. A change to the
// collections clears finalized lists at once when the browser is closed; otherwise resetpending
// holds the work until collectiontabs_close. Clearing also drops the finalized flag, so the lists
// can be gathered again.
t_linklist* colltabs_newlist()
{
    t_linklist* l = linklist_new();
    if (l)
        linklist_flags(l, LINKLIST_FLAG_DATA);
    return l;
}

symbol* colltabs_name(t_linklist* l, t_atom_long i)
{
    return l ? static_cast<symbol*>(linklist_getindex(l, i)) : nullptr;
}

}  // namespace

void collectiontabs_init(CollectionTabs* t, long most)
{
    t->lists[0] = colltabs_newlist();
    t->lists[1] = colltabs_newlist();
    t->most = most;
    t->finalized = t->browserclosed = t->resetpending = 0;
}

void collectiontabs_free(CollectionTabs* t)
{
    for (t_linklist*& l : t->lists) {
        if (l)
            linklist_chuck(l);
        // Null afterwards, so a second free skips the list.
        l = nullptr;
    }
}

void collectiontabs_empty(CollectionTabs* t)
{
    collectiontabs_free(t);
    t->lists[0] = colltabs_newlist();
    t->lists[1] = colltabs_newlist();
}

void collectiontabs_finalize(CollectionTabs* t, t_atom_long flag)
{
    if (flag) {
        t->finalized = 1;
        t->browserclosed = 0;
        for (t_linklist* l : t->lists)
            if (l)
                linklist_sort(l, &categoryowner_symsort);
    } else if (t->finalized) {
        collectiontabs_empty(t);
        t->finalized = 0;
    }
}

void collectiontabs_addmember(CollectionTabs* t, int list, const char* filename)
{
    if (filename && *filename && t->lists[list])
        categoryowner_membership(t->lists[list], gensym(filename));
}

t_dictionary* collectiontabs_tabs(CollectionTabs* t, int list)
{
    std::vector<symbol*> names;
    const t_atom_long n = t->lists[list] ? linklist_getsize(t->lists[list]) : 0;
    for (t_atom_long i = 0; i < n; ++i)
        names.push_back(colltabs_name(t->lists[list], i));
    return categoryowner_tabdictionary_most(static_cast<long>(names.size()), names.data(), t->most);
}

t_dictionary* collectiontabs_query(CollectionTabs* t, int list, t_atom_long tab)
{
    if (tab <= 0)
        return dictionary_new();
    // Tab 0 is "All", so tab 3 reads list index 2; a tab beyond the limit passes a null name.
    symbol* name = tab - 1 < t->most ? colltabs_name(t->lists[list], tab - 1) : nullptr;
    return categoryowner_categorydictionary(name);
}

void collectiontabs_notify(CollectionTabs* t, symbol* msg, void* sender, void* data)
{
    if (!sender || sender != collection_manager())
        return;
    auto* name = static_cast<symbol*>(data);
    cpost("collections_categoryowner_notify: collection %s: %s\n", name ? name->name : "",
          msg ? msg->name : "");
    // The testers are rebuilt even while the browser is open; only the lists wait.
    categoryowner_resetcollections();
    categoryowner_setupcollections();
    if (!t->browserclosed)
        t->resetpending = 1;
    else if (t->finalized) {
        collectiontabs_empty(t);
        t->finalized = 0;
    }
}

void collectiontabs_close(CollectionTabs* t)
{
    t->browserclosed = 1;
    if (t->resetpending && t->finalized) {
        collectiontabs_empty(t);
        t->finalized = 0;
    }
    // Cleared even when nothing was finalized, so an old change is not carried over to the next
    // opening.
    t->resetpending = 0;
}

long collectiontabs_passes(t_dictionary* query, const char* filename)
{
    symbol* category = nullptr;
    // The category may be stored as a symbol or a string; a missing or empty one means no filter,
    // and the file passes.
    if (!query || dictionary_getsym(query, gensym("category"), &category) != 0 || !category || !*category->name) {
        const char* text = nullptr;
        if (!query || dictionary_getstring(query, gensym("category"), &text) != 0 || !text || !*text)
            return 1;
        category = gensym(text);
    }
    t_dictionary* tester = categoryowner_collectiontester(category);
    t_atom_long held = 0;
    // With a category set, a missing tester or a null file name fails the row.
    return tester && filename && dictionary_getlong(tester, gensym(filename), &held) == 0 && held ? 1 : 0;
}

const char* collectiontabs_displayname(const char* filename, char* out, size_t size)
{
    if (!out || !size)
        return out;
    std::snprintf(out, size, "%s", filename ? filename : "");
    // The cut comes after the copy: "a.b.png" becomes "a.b" and ".png" becomes empty. A name too
    // long for the buffer is shortened first, so the cut then falls on the last dot that still
    // fits.
    if (char* dot = std::strrchr(out, '.'))
        *dot = 0;
    return out;
}

}  // namespace kiv::browser
