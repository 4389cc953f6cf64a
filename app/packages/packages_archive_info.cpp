// What a packed package says of itself, read without extracting it, and the check that a
// package name is one folder name. Needs only the kernel and the "kivzlib" class.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "packages/packages_install.h"
#include "packages/packages_state.h"

namespace {

constexpr const char* kArchiveInfoFile = "package-info.json";

// The first part of an archive's entry name, up to a separator.
std::string entry_first_part(const char* entry)
{
    const std::string e = entry;
    return e.substr(0, e.find_first_of("/\\:"));
}

}  // namespace

using kiv::app::packages::kMaxName;

extern "C" {

long packages_is_single_name(const char* name)
{
    return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           !std::strpbrk(name, "/\\:") && std::strlen(name) < kMaxName;
}

t_dictionary* packages_getpackageinfo_fromkivpack(const char* archive, char* toplevel, long* atroot)
{
    object* zip = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    if (!zip)
        return nullptr;
    if (toplevel)
        toplevel[0] = 0;
    if (atroot)
        *atroot = 0;
    t_dictionary* info = nullptr;
    auto* list = static_cast<t_atomarray*>(object_method(zip, gensym("getfilelist"), archive));
    long ac = 0;
    atom* av = nullptr;
    if (list)
        atomarray_getatoms(list, &ac, &av);
    std::string top;
    for (long i = 0; i < ac; ++i) {
        const char* entry = atom_gettype(av + i) == atomtype_object
                                ? string_getptr(static_cast<t_string*>(atom_getobj(av + i)))
                                : nullptr;
        if (!entry || !*entry)
            continue;
        const size_t n = std::strlen(entry);
        if (top.empty() && std::strchr("/:\\", entry[n - 1]))
            top = entry_first_part(entry);
        if (!std::strstr(entry, kArchiveInfoFile))
            continue;
        char* bytes = nullptr;
        t_atom_long size = 0;
        if (object_method(zip, gensym("getfiledata"), archive, entry, &bytes, &size) == nullptr && bytes) {
            const std::string text(bytes, static_cast<size_t>(size));
            t_dictionary* d = dictionary_fromjson(text.c_str());
            if (d && object_classname(d) == gensym("dictionary"))
                info = d;
            else if (d)
                object_free(d);
            sysmem_freeptr(bytes);
        }
        const bool root = std::strcmp(entry, kArchiveInfoFile) == 0;
        if (info && root && atroot)
            *atroot = 1;
        // An archive without folder entries still has its top-level folder in the name.
        if (top.empty() && !root)
            top = entry_first_part(entry);
        break;
    }
    if (toplevel)
        std::snprintf(toplevel, kMaxName, "%s", top.c_str());
    if (list)
        object_free(list);
    object_free(zip);
    return info;
}

}  // extern "C"
