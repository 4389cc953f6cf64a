// What the owners that list object classes share (the Wom operators and the Wusk objects):
// the class names of a namespace, the results they hand out themselves, and their methods'
// common parts.
#pragma once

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

// Registers the methods every class owner has, with the class's own "results", "filtertab",
// "ouc_dictionary", "finalize" and "makedetails" given by the caller.
struct ClassOwnerMethods {
    method results;
    method filtertab;
    method ouc_dictionary;
    method finalize;
    method makedetails;
    method filter;
};
void classowner_addmethods(kivclass* c, const ClassOwnerMethods& own);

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
