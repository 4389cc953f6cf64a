// What the owners that list object classes share (the Wom operators and the Wusk objects):
// the class names of a namespace, the results they hand out themselves, and their methods'
// common parts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "browser/categoryowner.h"

namespace kiv::browser {

// The class names of the namespace but "newobj", sorted by name in byte order.
std::vector<symbol*> classowner_classnames(symbol* name_space);
// The candidates that pass the in-memory name filter, in order.
std::vector<symbol*> classowner_passing(const std::vector<symbol*>& candidates, symbol* search);
// The dictionary bound to the symbol, or null.
t_dictionary* classowner_bound_dictionary(symbol* s);
// The query dictionary's "category" as a symbol (symbol or string), else the empty symbol.
symbol* classowner_querycategory(t_dictionary* q);
// The text with "&", "<" and ">" escaped for markup, at most 511 characters.
std::string classowner_escaped(const char* text);

// A class owner's class: its constructor, size and own methods; the others are shared.
struct ClassOwnerClass {
    const char* classname;
    const char* category;
    t_categoryowner_creator creator;
    method free;
    size_t size;
    method results;
    method filtertab;
    method ouc_dictionary;
    method finalize;
    method makedetails;
    method filter;
};
// Makes and registers the class, once.
void classowner_initclass(const ClassOwnerClass& own);

// The state "query", "results" and "nthresult" share; each owner's struct begins with it.
struct t_classowner {
    t_categoryowner base;
    symbol* name_space;
    symbol* category;
    symbol* search;
    std::vector<symbol*>* results;
    char finalized;
};

template <typename F>
method classowner_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

}  // namespace kiv::browser
