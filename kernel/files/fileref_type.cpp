// The kind of a file reference: package or not, and its four-character type.
#include <cstring>
#include <string>

#include "files/fileref_internal.h"
#include "files/path_table.h"
#include "kiv/symbol.h"

using namespace kiv::files;

namespace {

// The length test comes first because s + n - m would point before the string for a suffix longer
// than s. Case counts: ".QVO" does not match ".qvo".
bool ends_with(const char* s, const char* suffix)
{
    const size_t n = std::strlen(s);
    const size_t m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace

extern "C" {

short fileref_ispackage(t_fileref* ref)
{
    if (!ref)
        return 0;
    if (ref->flags & FILEREF_PACKAGE)
        return 1;
    if (ref->package != FILEREF_PACKAGE_UNKNOWN)
        return ref->package == FILEREF_PACKAGE_YES ? 1 : 0;
    if (ref->name) {
        const char* name = ref->name->name;
        // A name without a dot is answered without asking the hook, and the package field stays
        // unknown.
        if (!std::strchr(name, '.'))
            return 0;
        // These two suffixes are settled here, before the hook: "Reverb.component" becomes a
        // package of type AUpi.
        for (const auto& [suffix, type] : {std::pair{".qvo", fourcc("iLaX")}, std::pair{".component", fourcc("AUpi")}})
            if (ends_with(name, suffix)) {
                ref->package = FILEREF_PACKAGE_YES;
                ref->type = type;
                return 1;
            }
    }
    uint32_t type = 0;
    const auto ispackage = fileref_hooks().ispackage;
    if (ispackage && ispackage(ref->name ? ref->name->name : "", ref->ref.path, &type)) {
        ref->package = FILEREF_PACKAGE_YES;
        if (ref->name)
            ref->type = type;
        return 1;
    }
    ref->package = FILEREF_PACKAGE_NO;
    return 0;
}

uint32_t fileref_getfiletype(t_fileref* ref, short sniff)
{
    if (!ref)
        return 0;
    // The first answer is kept, so a later call with another sniff value gets the same type.
    if (ref->flags & FILEREF_TYPEKNOWN)
        return ref->type;
    if (ref->flags & FILEREF_FOLDER) {
        // For a package the type stays as fileref_ispackage or an earlier step left it.
        if (!fileref_ispackage(ref))
            ref->type = fourcc("fold");
    } else {
        // The filetype hook takes a folder id, which references made from a path name lack; it is
        // derived from the path and kept in ref.
        if (!ref->folder) {
            char folder[MAX_PATH_CHARS];
            native_split(ref->ref.path, folder, nullptr);
            t_pathobject parent;
            if (folder[0] && pathobject_fromstring(&parent, folder) == 0)
                ref->folder = pathobject_genpath_dir(&parent);
        }
        char name[MAX_FILENAME_CHARS] = "";
        fileref_getname(ref, name);
        const auto filetype = fileref_hooks().filetype;
        ref->type = filetype ? filetype(name, ref->folder, ref->ref.path, sniff != 0) : 0;
    }
    ref->flags |= FILEREF_TYPEKNOWN;
    return ref->type;
}

}  // extern "C"
