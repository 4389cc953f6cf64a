// The collection filter tabs that the image, snippet and video owners share: the names of the
// collections holding the category's files, gathered in the base pass, with the flags that defer
// a collection change while a browser is open until that browser closes.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

namespace kiv::browser {

struct CollectionTabs {
    t_linklist* lists[2];  // collection names (not owned); an owner uses one or both
    long most;             // the most tabs besides "All"
    char finalized;
    char browserclosed;
    char resetpending;
};

void collectiontabs_init(CollectionTabs* t, long most);
void collectiontabs_free(CollectionTabs* t);
// Replaces both lists by empty ones.
void collectiontabs_empty(CollectionTabs* t);
// 0: empties the lists (when finalized) and clears the flag; 1: sets it, marks the browser open
// and sorts the lists.
void collectiontabs_finalize(CollectionTabs* t, t_atom_long flag);
// Adds the names of the collections that hold the file to the list.
void collectiontabs_addmember(CollectionTabs* t, int list, const char* filename);
// "All" and one tab per name of the list.
t_dictionary* collectiontabs_tabs(CollectionTabs* t, int list);
// Tab 0: an empty dictionary; tab i: "category" = name i - 1 of the list.
t_dictionary* collectiontabs_query(CollectionTabs* t, int list, t_atom_long tab);
// A collection-manager notification: the testers are made again; a browser that is open
// gets the reset at "close", else it happens now.
void collectiontabs_notify(CollectionTabs* t, symbol* msg, void* sender, void* data);
// "close": the browser is closed and a pending reset is done.
void collectiontabs_close(CollectionTabs* t);
// 1 when the row passes the tab of the query dictionary: no "category", or a collection whose
// tester holds the file name.
long collectiontabs_passes(t_dictionary* query, const char* filename);
// The file name cut at its last ".", into the buffer.
const char* collectiontabs_displayname(const char* filename, char* out, size_t size);

}  // namespace kiv::browser
