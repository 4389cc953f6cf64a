// Class lookup by name without regard to case or the external suffix, the names that never
// cause a file lookup, and object creation from a loaded class.
#include <cstring>
#include <strings.h>

#include "classes/class_internal.h"
#include "classes/class_register.h"
#include "classes/dispatch_internal.h"
#include "kiv/classfind.h"
#include "kiv/fileformat.h"
#include "kiv/hashtab.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "objects/object_refs.h"

namespace kiv::objects {

namespace {

// Finds a class by name in steps of rising cost: the exact name, then a scan ignoring case, then
// that scan again without the external suffix, and last the loading of a file. find_or_load adds
// the loading to whichever lookup it is given and repeats the lookup afterwards, since the load
// reports only success or failure. In the box namespace some names are held back from the loader.
// The functions at the end turn the class found into an object, a name or a yes or no.
constexpr std::size_t kNameChars = 512;

// The first class of the table whose own name equals the text ignoring case.
kivclass* scan_casefree(t_hashtab* table, const char* text)
{
    void* found = nullptr;
    hashtab_findfirst(
        table, &found,
        [](void* value, void* arg) -> t_atom_long {
            // The class's own name is compared, not the key it is stored under. A nonzero result
            // ends the scan, so among names differing only in case the table's order decides.
            auto c = static_cast<kivclass*>(value);
            return c && c->name && strcasecmp(c->name->name, static_cast<const char*>(arg)) == 0;
        },
        const_cast<char*>(text));
    return static_cast<kivclass*>(found);
}

}  // namespace

bool strip_external_suffix(const char* name, char* out)
{
    // A name that does not fit is left whole: cut, it would name another class.
    if (!name || !std::strchr(name, '.') || std::strlen(name) >= kNameChars)
        return false;
    static const t_fourcc kExternal = 0x694C6158;  // 'iLaX'
    // The caller's buffer must hold kNameChars bytes. The length check above keeps the name to 511
    // characters, so it is copied whole.
    std::strncpy(out, name, kNameChars - 1);
    out[kNameChars - 1] = '\0';
    fileformat_stripsuffixnosub(out, &kExternal, 1, 0);
    // A dot alone is not enough: when the stripping changes nothing the answer is false, which
    // spares the caller a second, identical scan.
    return std::strcmp(out, name) != 0;
}

bool box_name_never_loads(symbol* classname)
{
    static symbol* const patcher = gensym("patcher");
    static symbol* const p = gensym("p");
    static symbol* const creation = gensym("#N");
    if (classname == patcher || classname == p)
        return true;
    bool garbage = false;
    void* receiver = refs_bound_object(creation, &garbage);
    if (garbage) {
        bug("zgetfn (%s): corrupt object", classname->name);
        // A corrupt receiver counts as "never loads", so its class is not consulted.
        return true;
    }
    kivclass* rc = receiver ? object_class(receiver) : nullptr;
    // A name the receiver bound to "#N" understands as a message is not looked for as a file.
    return rc && class_lookup_entry(rc, classname);
}

kivclass* find_or_load(symbol* name_space, symbol* classname, kivclass* (*lookup)(symbol*, symbol*))
{
    if (!classname)
        return nullptr;
    if (kivclass* c = lookup(name_space, classname))
        return c;
    // A null namespace is treated as the box namespace here.
    if ((!name_space || name_space == namespace_box()) && box_name_never_loads(classname))
        return nullptr;
    if (class_load(classname) != 0)
        return nullptr;
    return lookup(name_space, classname);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT kivclass* class_getifloaded_casefree(symbol* name_space, symbol* classname)
{
    if (kivclass* c = class_getifloaded(name_space, classname))
        return c;
    if (!classname)
        return nullptr;
    t_hashtab* table = class_table_of(name_space ? name_space : namespace_nobox(), true);
    if (!table)
        return nullptr;
    if (kivclass* c = scan_casefree(table, classname->name))
        return c;
    char stripped[kNameChars];
    return strip_external_suffix(classname->name, stripped) ? scan_casefree(table, stripped) : nullptr;
}

KIV_EXPORT kivclass* class_findbyname_casefree(symbol* name_space, symbol* classname)
{
    return find_or_load(name_space, classname, &class_getifloaded_casefree);
}

void* auxtable_search(long* found, symbol* name, long argc, atom* argv)
{
    // Unlike auxtable_checkname, this considers loaded classes only and never causes a file to be
    // loaded.
    kivclass* c = class_getifloaded_casefree(namespace_box(), name);
    // Tells whether the class was found; creating the object may still fail afterwards.
    if (found)
        *found = c ? 1 : 0;
    // The class's own name is passed on, so the spelling the caller used, with other case or a
    // suffix, does not matter.
    return c ? object_new_typed_flags(namespace_box(), c->name, argc, argv, 0) : nullptr;
}

void* auxtable_checkname(const char* name, long argc, atom* argv)
{
    kivclass* c = name ? class_findbyname_casefree(namespace_box(), gensym(name)) : nullptr;
    return c ? object_new_typed_flags(namespace_box(), c->name, argc, argv, 0) : nullptr;
}

KIV_EXPORT symbol* auxtable_checksym(symbol* name)
{
    kivclass* c = class_findbyname_casefree(namespace_box(), name);
    return c ? c->name : nullptr;
}

long classname_isexternal(symbol* name)
{
    kivclass* c = class_getifloaded(namespace_box(), name);
    // A nonzero folder number marks a class that came from a file.
    return c && class_getpath(c) != 0;
}

}  // extern "C"
