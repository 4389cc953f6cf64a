// Registered-object selectors: "obj:<namespace>:<name>" names an object in the registry.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace {

constexpr std::size_t kMaxPart = 2047;  // characters of the namespace and of the name
constexpr std::size_t kPrefix = 4;      // "obj:"

}  // namespace

extern "C" {

symbol* reg_object_singlesym(symbol* name_space, symbol* name)
{
    // A selector is made only for an object that is registered at this moment; otherwise the
    // answer is null.
    if (!name_space || !name || !object_findregistered(name_space, name))
        return nullptr;
    char text[kMaxPart + 1];
    std::snprintf(text, sizeof text, "obj:%s:%s", name_space->name, name->name);
    return gensym(text);
}

// Succeeds only when the named object is registered. Both names are cleared once the arguments
// pass and filled in at the end, so a failed lookup leaves them null.
t_kiv_err reg_object_singlesym_split_resolve(symbol* s, symbol** name_space, symbol** name, void** obj)
{
    if (!s || !name_space || !name)
        return -1;
    *name_space = nullptr;
    *name = nullptr;
    if (obj)
        *obj = nullptr;
    const char* text = s->name;
    if (!text || std::strncmp(text, "obj:", kPrefix) != 0)
        return -1;
    // The first colon after the prefix splits the text, so "obj:dictionary:a:b" gives namespace
    // "dictionary" and name "a:b".
    const char* colon = std::strchr(text + kPrefix, ':');
    if (!colon)
        return -1;
    std::string ns(text + kPrefix, colon);
    std::string rest(colon + 1);
    if (ns.size() > kMaxPart)
        ns.resize(kMaxPart);
    if (rest.size() > kMaxPart)
        rest.resize(kMaxPart);
    // Both parts become symbols before the registry is asked, even if nothing is registered under
    // them.
    symbol* ns_sym = gensym(ns.c_str());
    symbol* name_sym = gensym(rest.c_str());
    void* found = object_findregistered(ns_sym, name_sym);
    if (!found)
        return -1;
    *name_space = ns_sym;
    *name = name_sym;
    if (obj)
        *obj = found;
    return 0;
}

}  // extern "C"
