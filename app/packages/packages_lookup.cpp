// Questions to the package table: names, folders, logical names and copies of the table.
#include "kiv/symbol.h"
#include "packages/packages_state.h"

using namespace kiv::app::packages;

extern "C" {

// Answers questions from the package table held in the module's state. Names are first matched
// exactly, then without regard to case, and the case-insensitive path lookup builds on that.
// Logical names are remembered in a map beside the table, while cloned info is a separate copy
// that can be changed without touching the table.
symbol* packages_verifypackagename(symbol* name)
{
    if (!name)
        return gensym("");
    if (info_of(name))
        return name;
    symbol* same = key_ignoring_case(name);
    return same ? same : gensym("");
}

short packages_getpackagepath(const char* name)
{
    // Packages of the current project would come next; no project keeps packages here.
    return name ? vol_of(info_of(gensym(name))) : 0;
}

short packages_getpackagepath_caseinsensitive(const char* name)
{
    // An unknown name comes back as the empty symbol, not null, so its name can be read directly.
    return name ? packages_getpackagepath(packages_verifypackagename(gensym(name))->name) : 0;
}

symbol* packages_getlogicalname(symbol* name)
{
    State& s = state();
    if (s.logical)
        if (const auto hit = s.logical->find(name); hit != s.logical->end())
            return hit->second;
    symbol* logical = name;
    // If B extends A, B's logical name is A when A's "extensible" is nonzero, otherwise B. Only
    // one step is followed.
    if (const char* extends = text_entry(info_of(name), "extends"); extends && *extends)
        if (long_entry(info_of(gensym(extends)), "extensible", 0) != 0)
            logical = gensym(extends);
    if (s.logical)
        (*s.logical)[name] = logical;
    return logical;
}

t_dictionary* packages_cloneinfo(long reduce)
{
    State& s = state();
    if (!s.table)
        return nullptr;
    t_dictionary* copy = dictionary_clone(s.table);
    if (!reduce || !copy)
        return copy;
    each_entry(copy, [copy](symbol* key, t_dictionary* info) {
        const char* version = text_entry(info, "version");
        // A missing "removable" counts as 1, so only an explicit 0 marks a built-in package.
        // Built-in packages without a version are left out; the others shrink to their version
        // text.
        const bool builtin = long_entry(info, "q52install", 0) == 1 && long_entry(info, "removable", 1) == 0;
        if (builtin && (!version || !*version))
            dictionary_deleteentry(copy, key);
        else
            dictionary_appendsym(copy, key, gensym(version ? version : ""));
        return true;
    });
    return copy;
}

long packages_hasupdates(void)
{
    return 0;
}

void* packages_getserverpackages(void)
{
    return nullptr;
}

void packages_handlesupportfolder(short) {}

}  // extern "C"
