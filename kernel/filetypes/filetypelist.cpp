// Plain type lists, file-type list records and types-and-suffixes records, and the
// conversions between them.
#include <algorithm>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/filetypelist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Builds and converts sets of file types in three forms: a plain array of type codes, a fixed-size
// list whose entries are tagged as type or suffix, and a record with separate type and suffix
// arrays. Flags select groups of built-in codes for the plain array, which can then be wrapped in
// a list. Lists are also filled from atoms, read back as symbols and matched against files. Counts
// are clamped or checked against FILETYPELIST_MAX before entries are touched, as a list cannot
// grow.
struct Group {
    long flag;
    const char* types[8];
};

// In the order they are appended.
constexpr Group kGroups[] = {
    {TYPELIST_EXTERNALS, {"iLaX"}},
    {TYPELIST_PATCHERS, {"JSON", "kivb", "TEXT", "WomX", "mPrj", "mZip", "mLsn", "mPak"}},
    {TYPELIST_COLLECTIVES, {"qv@c"}},
    {TYPELIST_DEVICES, {"aqvd"}},
    {TYPELIST_SNAPSHOTS, {"qv@s"}},
    {TYPELIST_GENPATCHERS, {"gDSP", "gZYT"}},
    {TYPELIST_SNIPPETS, {"mSnp"}},
};

t_filetypelist* new_list()
{
    return reinterpret_cast<t_filetypelist*>(sysmem_newptrclear(sizeof(t_filetypelist)));
}

// Null means either that nothing was asked for or that memory failed, so callers must look at n to
// tell which. The elements are not initialised.
template <typename T>
T* new_array(t_atom_long n)
{
    return n > 0 ? reinterpret_cast<T*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(T))) : nullptr;
}

bool valid_suffix(const t_filetypelist_entry& e)
{
    return e.kind == FILETYPELIST_ENTRY_SUFFIX && e.value.suffix;
}

}  // namespace

extern "C" {

// The caller's array needs room for up to TYPELIST_SIZE codes; further ones are dropped.
// TYPELIST_PATCHERS with TYPELIST_GENPATCHERS gives 8 + 2 = 10 codes if that limit allows, in
// table order and not in the order of the flags.
KIV_EXPORT void typelist_make(t_fourcc* types, long flags, short* count)
{
    short n = 0;
    for (const Group& g : kGroups) {
        if (!(flags & g.flag))
            continue;
        for (const char* text : g.types)
            if (text && n < TYPELIST_SIZE)
                fileformat_cstrtofiletype(text, &types[n++]);
        if (count)
            *count = n;
    }
    if (count)
        *count = n;
}

long typelist_included(t_fourcc type, const t_fourcc* types, short count)
{
    // An empty or absent list sets no restriction, so every type counts as included.
    if (count <= 0 || !types)
        return 1;
    return std::find(types, types + count, type) != types + count ? 1 : 0;
}

KIV_EXPORT t_filetypelist* filetypelist_from_types(const t_fourcc* types, t_atom_long count)
{
    t_filetypelist* list = new_list();
    if (!list)
        return nullptr;
    // Callers outside the kernel may pass more than a list holds: the rest is dropped.
    const t_atom_long n = types ? std::clamp<t_atom_long>(count, 0, FILETYPELIST_MAX) : 0;
    for (t_atom_long i = 0; i < n; ++i) {
        list->entries[i].kind = FILETYPELIST_ENTRY_TYPE;
        list->entries[i].value.type = types[i];
    }
    list->count = n;
    return list;
}

KIV_EXPORT long filetypelist_from_types_and_suffixes(const t_types_and_suffixes* record, t_filetypelist** list)
{
    // Each count is bounded first so that their sum cannot overflow.
    if (!list || !record || record->typecount < 0 || record->suffixcount < 0 ||
        record->typecount > FILETYPELIST_MAX || record->suffixcount > FILETYPELIST_MAX ||
        record->typecount + record->suffixcount > FILETYPELIST_MAX)
        return 0;
    t_filetypelist* made = new_list();
    if (!made)
        return 0;
    t_atom_long n = 0;
    // Types go first, then suffixes: 2 types and 3 suffixes fill entries 0 to 1 and 2 to 4. A null
    // array adds nothing whatever its count says, which is why the list's count is taken from n.
    for (t_atom_long i = 0; i < record->typecount && record->types; ++i, ++n) {
        made->entries[n].kind = FILETYPELIST_ENTRY_TYPE;
        made->entries[n].value.type = record->types[i];
    }
    for (t_atom_long i = 0; i < record->suffixcount && record->suffixes; ++i, ++n) {
        made->entries[n].kind = FILETYPELIST_ENTRY_SUFFIX;
        made->entries[n].value.suffix = record->suffixes[i];
    }
    made->count = n;
    *list = made;
    return 1;
}

KIV_EXPORT long filetypelist_to_types_and_suffixes(const t_filetypelist* list, t_types_and_suffixes** record)
{
    if (!list || !record)
        return 0;
    auto* made = reinterpret_cast<t_types_and_suffixes*>(sysmem_newptrclear(sizeof(t_types_and_suffixes)));
    if (!made)
        return 0;
    const t_atom_long count = std::clamp<t_atom_long>(list->count, 0, FILETYPELIST_MAX);
    t_atom_long types = 0, suffixes = 0;
    // The first pass only counts, so that each array gets its exact size. The second keeps the
    // order within types and within suffixes, but how the two were mixed is lost, and entries of
    // another kind are dropped.
    for (t_atom_long i = 0; i < count; ++i) {
        types += list->entries[i].kind == FILETYPELIST_ENTRY_TYPE;
        suffixes += list->entries[i].kind == FILETYPELIST_ENTRY_SUFFIX;
    }
    made->types = new_array<t_fourcc>(types);
    made->suffixes = new_array<symbol*>(suffixes);
    // A null array is an error only if its count is not zero. The record was cleared when made, so
    // it can be freed with just one array in place.
    if ((types && !made->types) || (suffixes && !made->suffixes)) {
        types_and_suffixes_free(made);
        return 0;
    }
    for (t_atom_long i = 0; i < count; ++i) {
        const t_filetypelist_entry& e = list->entries[i];
        if (e.kind == FILETYPELIST_ENTRY_TYPE)
            made->types[made->typecount++] = e.value.type;
        else if (e.kind == FILETYPELIST_ENTRY_SUFFIX)
            made->suffixes[made->suffixcount++] = e.value.suffix;
    }
    *record = made;
    return 1;
}

// Size is the room in each array, not in both together: 4 allows 4 types and 4 suffixes. There is
// no result, so a caller has to test the arrays for null before filling them.
KIV_EXPORT void types_and_suffixes_setup(t_types_and_suffixes* record, t_atom_long size)
{
    if (!record)
        return;
    record->types = new_array<t_fourcc>(size);
    record->suffixes = new_array<symbol*>(size);
    record->typecount = 0;
    record->suffixcount = 0;
}

// For a record in the caller's own storage: frees the arrays and resets the fields, but leaves the
// record itself. types_and_suffixes_free is for records allocated on their own, as
// filetypelist_to_types_and_suffixes makes them.
KIV_EXPORT void types_and_suffixes_cleanup(t_types_and_suffixes* record)
{
    if (!record)
        return;
    sysmem_freeptr(record->types);
    sysmem_freeptr(record->suffixes);
    *record = {};
}

KIV_EXPORT void types_and_suffixes_free(t_types_and_suffixes* record)
{
    types_and_suffixes_cleanup(record);
    sysmem_freeptr(record);
}

KIV_EXPORT long filetypelist_addtypes(t_filetypelist* list, long count, const atom* atoms, long replace)
{
    if (!list)
        return 0;
    // A count out of range is taken as the nearest bound: new entries always land inside the list.
    list->count = replace ? 0 : std::clamp<t_atom_long>(list->count, 0, FILETYPELIST_MAX);
    const long room = static_cast<long>(FILETYPELIST_MAX - list->count);
    // With 2 places left and a count of 5, only the first 2 atoms are read. The rest are dropped
    // without a sign in the result, which reports only atoms that are not symbols.
    const long taken = atoms ? std::clamp(count, 0L, room) : 0;
    long all_symbols = 1;
    for (long i = 0; i < taken; ++i) {
        if (atom_gettype(atoms + i) != atomtype_symbol) {
            all_symbols = 0;
            continue;
        }
        symbol* s = atom_getsym(atoms + i);
        t_filetypelist_entry& e = list->entries[list->count++];
        // A leading dot marks a suffix, and the symbol is kept with its dot; other symbols are
        // converted to type codes.
        if (s->name[0] == '.') {
            e.kind = FILETYPELIST_ENTRY_SUFFIX;
            e.value.suffix = s;
        } else {
            e.kind = FILETYPELIST_ENTRY_TYPE;
            fileformat_symtofiletype(s, &e.value.type);
        }
    }
    return all_symbols;
}

// An index outside the list and an entry of unknown kind both give null.
KIV_EXPORT symbol* filetypelist_gettypesym(const t_filetypelist* list, t_atom_long index)
{
    if (!list || index < 0 || index >= std::min<t_atom_long>(list->count, FILETYPELIST_MAX))
        return nullptr;
    const t_filetypelist_entry& e = list->entries[index];
    if (e.kind == FILETYPELIST_ENTRY_SUFFIX)
        return e.value.suffix;
    if (e.kind == FILETYPELIST_ENTRY_TYPE)
        return fileformat_filetypetosym(e.value.type, nullptr);
    return nullptr;
}

KIV_EXPORT long filetypelist_gettypes(const t_filetypelist* list, long count, atom* atoms)
{
    if (!list || list->count <= 0 || count <= 0)
        return 1;
    const t_atom_long n = std::min<t_atom_long>({count, list->count, FILETYPELIST_MAX});
    long clean = 1;
    for (t_atom_long i = 0; i < n; ++i) {
        const t_filetypelist_entry& e = list->entries[i];
        symbol* s = nullptr;
        if (valid_suffix(e))
            s = e.value.suffix;
        else if (e.kind == FILETYPELIST_ENTRY_TYPE)
            s = fileformat_filetypetosym(e.value.type, nullptr);
        if (!s) {
            // The placeholder keeps atoms and entries at the same index; the result of 0 tells the
            // caller that at least one was put in.
            s = gensym("????");
            clean = 0;
        }
        if (atoms)
            atom_setsym(atoms + i, s);
    }
    return clean;
}

// A missing or empty list accepts every file and leaves the index at -1, so a result of 1 does not
// promise a valid index. Otherwise the first matching entry wins.
KIV_EXPORT long filetypelist_file_matches(const t_filetypelist* list, const char* name, t_fourcc type,
                                          t_atom_long* index)
{
    if (index)
        *index = -1;
    if (!list || list->count <= 0)
        return 1;
    char suffix[FILEFORMAT_MAX_SUFFIX];
    fileformat_suffix(name, suffix);
    const t_atom_long n = std::min<t_atom_long>(list->count, FILETYPELIST_MAX);
    for (t_atom_long i = 0; i < n; ++i) {
        const t_filetypelist_entry& e = list->entries[i];
        // Suffixes must match exactly, including case. A file without a suffix matches no suffix
        // entry, and a type of 0 matches no type entry, so unknown values cannot match by
        // accident.
        const bool match = valid_suffix(e) ? suffix[0] && std::strcmp(e.value.suffix->name, suffix) == 0
                                           : e.kind == FILETYPELIST_ENTRY_TYPE && type && e.value.type == type;
        if (match) {
            if (index)
                *index = i;
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
