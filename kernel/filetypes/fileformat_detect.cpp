// A file's type from its name, its folder-ness and its content; the suffix a type list
// recognises on a name, and stripping it.
#include <algorithm>
#include <cstring>

#include "filetypes/fileformat_internal.h"
#include "kiv/filetypelist.h"
#include "kiv/symbol.h"

namespace kiv::files {

namespace {

// At most this many rows sharing a suffix take part in resolving it.
constexpr size_t kMaxAmbiguousRows = 16;

// Goes by the registry's rows, so a type without rows never matches. Only the type's first 64
// suffixes are compared, the default limit of registry_suffixes_of_type.
bool type_has_suffix(t_fourcc type, const char* suffix)
{
    for (symbol* s : registry_suffixes_of_type(type))
        if (equal_nocase(s->name, suffix))
            return true;
    return false;
}

}  // namespace

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

// Looks up the suffix before touching the disk, so the folder check runs only for a registered
// suffix. The suffix buffer must hold FILEFORMAT_MAX_SUFFIX characters; it is written only on
// success and keeps the name's own case, while type is zeroed at the start.
long fileformat_ispkg(const char* name, short path, char* suffix, t_fourcc* type)
{
    if (type)
        *type = 0;
    const std::string own = name_suffix(own_name(name));
    const t_fileformat_row* row = own.empty() ? nullptr : registry_find_suffix(own.c_str());
    if (!row || !is_folder(name, path))
        return 0;
    if (suffix)
        std::memcpy(suffix, own.c_str(), own.size() + 1);
    if (type)
        *type = row->type;
    return 1;
}

// Collects the types of the rows sharing this suffix, in registration order, and lets the content
// choose among them. For the built-in .pat rows the list is kivb, then TEXT, so the kivb sniffer
// is asked first. When none answers, type stays as it was.
long fileformat_sniffambiguous(const char* name, short path, t_fileformat_row* row, t_fourcc* type)
{
    if (!row)
        return 0;
    std::vector<t_fourcc> types;
    for (const t_fileformat_row* r : registry_rows())
        if (types.size() < kMaxAmbiguousRows && equal_nocase(r->suffix->name, row->suffix->name))
            types.push_back(r->type);
    return fileformat_sniff(name, path, type, types.data(), static_cast<short>(types.size()));
}

KIV_EXPORT long fileformat_filetype(const char* name, short path, t_fourcc* type, const t_fourcc* types,
                                    short count, long sniff)
{
    return fileformat_filetype_foldertest(name, path, type, types, count, sniff, 1);
}

long fileformat_filetype_foldertest(const char* name, short path, t_fourcc* type, const t_fourcc* types,
                                    short count, long sniff, long foldertest)
{
    if (!registry_exists() || !name || !type)
        return 0;
    char suffix[FILEFORMAT_MAX_SUFFIX] = "";
    t_fourcc package_type = 0;
    bool package = false;
    if (foldertest) {
        // The package test must come before the plain folder test, which would accept a package
        // too. Sniffing is switched off for a package because a folder has no bytes to read.
        if (fileformat_ispkg(name, path, suffix, &package_type)) {
            package = true;
            sniff = 0;
        } else if (is_folder(name, path)) {
            *type = FILEFORMAT_FOLDER_TYPE;
            return 1;
        }
    }
    if (!package)
        fileformat_suffix(own_name(name), suffix);
    if (suffix[0]) {
        fileformat_isxml_doublesuffix(own_name(name), suffix);
        lower_string(suffix);
        if (t_fileformat_row* row = registry_find_suffix(suffix)) {
            // The content is read only when several rows share the suffix. If no sniffer answers,
            // the type of the first registered row stands.
            if (!(sniff && row_ambiguous(row) && fileformat_sniffambiguous(name, path, row, type)))
                *type = row->type;
            return 1;
        }
    }
    if (!sniff) {
        // A suffix without a row still returns 1, with type 0, so a caller has to look at the type
        // as well. A package gets here when .xml was widened to a longer suffix that has no row;
        // the type found by the package test is then used.
        if (!suffix[0])
            return 0;
        *type = package ? package_type : 0;
        return 1;
    }
    return fileformat_sniff(name, path, type, types, count);
}

KIV_EXPORT void fileformat_typesuffix(const char* name, char* text, const t_fourcc* types, short count)
{
    bool doubled = false;
    const std::string suffix = lookup_suffix(name, &doubled);
    // A double suffix falls back to .xml when no listed type has it: patch.kivpat.xml gives
    // .kivpat.xml if a listed type has that suffix, else .xml. A name with a single unlisted
    // suffix gives an empty text.
    const char* result = doubled ? ".xml" : "";
    for (short i = 0; i < count && types && !suffix.empty(); ++i) {
        if (type_has_suffix(types[i], suffix.c_str())) {
            result = suffix.c_str();
            break;
        }
    }
    std::strcpy(text, result);
}

KIV_EXPORT void fileformat_stripsuffix(char* name, const t_fourcc* types, short count)
{
    fileformat_stripsuffixnosub(name, types, count, 0);
}

void fileformat_stripsuffixnosub(char* name, const t_fourcc* types, short count, long force)
{
    if (!name)
        return;
    char suffix[FILEFORMAT_MAX_SUFFIX];
    fileformat_typesuffix(name, suffix, types, count);
    if (!suffix[0])
        return;
    const t_fileformat_row* row = registry_find_suffix(suffix);
    if (row && (row->flags & FILEFORMAT_FLAG_NOSUBSTITUTE) && !force)
        return;
    // The .xml fallback can arrive here without belonging to a listed type, so the list is checked
    // again. Without a list it is cut all the same: a.b.xml becomes a.b.
    if (count > 0 && types) {
        bool listed = false;
        for (short i = 0; i < count && !listed; ++i)
            listed = type_has_suffix(types[i], suffix);
        if (!listed)
            return;
    }
    const size_t length = std::strlen(name);
    const size_t cut = std::strlen(suffix);
    if (cut <= length)
        name[length - cut] = '\0';
}

long fileformat_filetypelist_containsfiletype(const char* name, t_filetypelist_entry* entry,
                                              const t_filetypelist* list)
{
    symbol* suffix = nullptr;
    const t_fileformat_row* row = fileformat_typelist_findtype(name, &suffix);
    t_filetypelist_entry found{};
    if (list && list->count > 0) {
        const t_atom_long n = std::min<t_atom_long>(list->count, FILETYPELIST_MAX);
        for (t_atom_long i = 0; i < n; ++i) {
            const t_filetypelist_entry& e = list->entries[i];
            // Suffix entries are compared by symbol pointer, so an entry must hold the very symbol
            // that gensym gives for the lowered suffix.
            const bool match = e.kind == FILETYPELIST_ENTRY_TYPE ? row && row->type == e.value.type
                                                                 : e.kind == FILETYPELIST_ENTRY_SUFFIX && suffix &&
                                                                       e.value.suffix == suffix;
            if (match) {
                if (entry)
                    *entry = e;
                return 1;
            }
        }
        return 0;
    }
    // With a null or empty list the entry describes the name itself, by type when its suffix is
    // registered and otherwise by the lowered suffix.
    if (row) {
        found.kind = FILETYPELIST_ENTRY_TYPE;
        found.value.type = row->type;
    } else if (std::string own = name_suffix(name); !own.empty()) {
        lower_string(own.data());
        found.kind = FILETYPELIST_ENTRY_SUFFIX;
        found.value.suffix = gensym(own.c_str());
    } else {
        return 0;
    }
    if (entry)
        *entry = found;
    return 1;
}

}  // extern "C"
