// Kinds of patcher: code-generation and export patchers, and files embedding a bpatcher.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "queries/queries_internal.h"

namespace kiv::patcher {
namespace {

// Answers questions about patchers with 1 or 0. A loaded patcher is judged by the class of its
// associated object, or by its own namespace and those of its parents. A file is located, read
// into a dictionary, searched for its first bpatcher and freed again. A null patcher, a missing
// file and an unreadable one all count as no.
t_atom_long assoc_is(t_jpatcher* p, const char* cls)
{
    return p && p->assoc && !object_isnogood(p->assoc) && object_classname(p->assoc) == gensym(cls) ? 1 : 0;
}

t_dictionary* sub(t_dictionary* d, const char* key)
{
    // The dictionary handed back still belongs to d and must not be freed by the caller.
    object* o = nullptr;
    return d && dictionary_getdictionary(d, gensym(key), &o) == 0 ? reinterpret_cast<t_dictionary*>(o) : nullptr;
}

// The first bpatcher entry decides; entries stand alone or under "box".
t_atom_long first_bpatcher_embeds(t_dictionary* file)
{
    object* list = nullptr;
    if (dictionary_getatomarray(sub(file, "patcher"), gensym("boxes"), &list) != 0 || !list)
        return 0;
    long count = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(list), &count, &av);
    for (long i = 0; i < count; ++i) {
        // A nested list is an object too: only dictionaries are read as entries.
        auto held = static_cast<object*>(atom_gettype(av + i) == atomtype_object ? atom_getobj(av + i) : nullptr);
        if (!held || object_classname(held) != gensym("dictionary"))
            continue;
        auto entry = reinterpret_cast<t_dictionary*>(held);
        if (t_dictionary* inner = sub(entry, "box"))
            entry = inner;
        symbol* cls = nullptr;
        if (dictionary_getsym(entry, gensym("kivclass"), &cls) != 0 || cls != gensym("bpatcher"))
            continue;
        // Stays 0 when the entry has no "embed". The return below ends the search, so a first
        // bpatcher with 0 and a second with 1 give 0.
        t_atom_long embed = 0;
        dictionary_getlong(entry, gensym("embed"), &embed);
        return embed ? 1 : 0;
    }
    return 0;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

using namespace kiv::patcher;

t_atom_long jpatcher_is_wom_patcher(t_jpatcher* p)
{
    return assoc_is(p, "wom.patcher");
}

t_atom_long jpatcher_is_wusk_patcher(t_jpatcher* p)
{
    return assoc_is(p, "wuskpatcher");
}

t_atom_long jpatcher_is_inside_wusk_patcher(t_jpatcher* p)
{
    static symbol* s_wusk = gensym("wusk");
    // The patcher itself is tested before its parents. The limit of 4096 levels ends the walk even
    // if the parent links form a ring.
    for (int depth = 0; p && depth < 4096; ++depth, p = jpatcher_get_parentpatcher(p))
        if (p->classnamespace == s_wusk)
            return 1;
    return 0;
}

t_atom_long jpatcher_file_contains_bpatcher(const char* name)
{
    // A name of exactly MAX_FILENAME_CHARS is refused too, since the copy below also needs room
    // for the terminator.
    if (!name || std::strlen(name) >= MAX_FILENAME_CHARS)
        return 0;
    char found[MAX_FILENAME_CHARS];
    std::strcpy(found, name);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0)
        return 0;
    t_dictionary* d = nullptr;
    if (dictionary_read(found, path, &d) != 0 || !d)
        return 0;
    // The answer is taken before the dictionary is freed, as the entries searched belong to it.
    const t_atom_long embeds = first_bpatcher_embeds(d);
    object_free(d);
    return embeds;
}

}
