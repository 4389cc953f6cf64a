// Finding entries and collectives, typing and opening what is found, and the collective
// lookup made while a patcher loads from a collective.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "collective/coll_internal.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/fileops.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "platform/sysfile.h"

using namespace kiv::collective;

namespace {

// The kind of event context begun while a patcher that came from a collective builds.
constexpr t_atom_long kCollectiveBuildContext = 10;

// A null or empty list accepts every type.
bool type_listed(t_fourcc type, const t_fourcc* types, long count)
{
    if (!types || count <= 0)
        return true;
    for (long i = 0; i < count; ++i)
        if (types[i] == type)
            return true;
    return false;
}

// Null and the empty string both count as no name, which find_entry takes as a request for the
// main entry.
bool has_name(const char* name)
{
    return name && *name;
}

// The first collective, in opening order, open to searches without a volume, that has the
// entry or whose temporary folder holds the file.
t_xpcoll* find_by_name(const char* name)
{
    for (t_xpcoll* x : open_list()) {
        // Bit 1 of the search flags hides a collective from these searches only; it can still be
        // reached by its volume.
        if ((x->searchflags & 1) || !x->volume)
            continue;
        if (find_entry(x, name, 0) || (has_name(name) && tempcache_locate(x, name)))
            return x;
    }
    return nullptr;
}

// The type of a file of the temporary folder.
t_fourcc cached_type(const char* name, short folder)
{
    t_fourcc type = 0;
    fileformat_filetype(name, folder, &type, nullptr, 0, 0);
    return type;
}

// The path is either the path id of a temporary folder or the volume of the collective. Both can
// be given to callers as the place of the file.
struct Found {
    short path = 0;
    t_fourcc type = 0;
    short low = 0;
};

// Where the collective has the name: a file of its temporary folder, else an entry of a listed
// type (never an external in a standalone program).
bool locate(t_xpcoll* x, const char* name, const t_fourcc* types, long count, Found& out)
{
    if (!x)
        return false;
    if (has_name(name)) {
        // A file in the temporary folder wins over an entry of the same name. It is accepted
        // without checking the list of types and is never low priority.
        if (const short folder = tempcache_locate(x, name)) {
            out = {folder, cached_type(name, folder), 0};
            return true;
        }
    }
    // Only the first visible entry with the name is considered. If its type is not listed, a later
    // entry of the same name is not tried.
    t_xpcentry* e = find_entry(x, name, 0);
    if (!e || !type_listed(e->type, types, count) || (e->type == kExternal && standalone()))
        return false;
    out = {x->volume, e->type, short((e->flags & XPCOLL_FLAG_LOWPRIORITY) ? 1 : 0)};
    return true;
}

// Whether the name ends in a suffix registered for one of the types.
bool has_wanted_suffix(const char* name, const t_fourcc* types, long count)
{
    const size_t n = std::strlen(name);
    for (long i = 0; i < count; ++i) {
        symbol* suffixes[64];
        long found = 0;
        fileformat_typetosuffix(types[i], suffixes, &found);
        for (long k = 0; k < found; ++k) {
            const size_t len = std::strlen(suffixes[k]->name);
            // At least one character must come before the suffix. With ".txt" registered, "a.txt"
            // matches (4 < 5, compared from position 1), but ".txt" alone does not (4 < 4 fails).
            if (len && len < n && strcasecmp(name + n - len, suffixes[k]->name) == 0)
                return true;
        }
    }
    return false;
}

// Step 3 of the lookup during a load: the name with each suffix of each wanted type. 0 when
// found and not low priority (the name replaced), 1 otherwise.
short try_suffixes(char* name, short volume, short* outpath, t_fourcc* outtype, const t_fourcc* types, long count)
{
    for (long i = 0; i < count; ++i) {
        symbol* suffixes[64];
        long found = 0;
        fileformat_typetosuffix(types[i], suffixes, &found);
        for (long k = 0; k < found; ++k) {
            if (!fileformat_subok(suffixes[k]))
                continue;
            const std::string tried = std::string(name) + suffixes[k]->name;
            // Keeps room for the terminating null: the copy into name below writes at most
            // MAX_FILENAME_CHARS bytes, so the caller's buffer must be that large.
            if (tried.size() >= MAX_FILENAME_CHARS)
                continue;
            short low = 0;
            // The hit may have any of the wanted types, not just the one that supplied the suffix.
            if (xpcoll_filesearch(tried.c_str(), volume, outpath, outtype, types, count, &low) != 0)
                continue;
            // The first hit ends the search. Even for a low-priority one, which returns 1, the
            // name and the outputs have been filled in.
            std::strcpy(name, tried.c_str());
            return low ? 1 : 0;
        }
    }
    return 1;
}

}  // namespace

namespace kiv::collective {

bool standalone()
{
    return kivcore_single_check() != 0;
}

// Finds the first visible entry, ignoring case. A type of 0 matches any type. Without a name the
// entry flagged as main is returned and the type is not looked at.
t_xpcentry* find_entry(t_xpcoll* x, const char* name, t_fourcc type)
{
    if (!x || !x->entries)
        return nullptr;
    symbol* key = nullptr;
    if (has_name(name)) {
        std::string lowered(name);
        lower_string(lowered.data());
        // xpcentry_setname builds keys with the same lowering and gensym, so equal names share one
        // symbol and comparing pointers is enough.
        key = gensym(lowered.c_str());
    }
    for (t_xpcentry* e : *x->entries) {
        if (e->flags & XPCOLL_FLAG_HIDDEN)
            continue;
        if (!key) {
            if (e->flags & XPCOLL_FLAG_MAIN)
                return e;
            continue;
        }
        if (e->key == key && (!type || e->type == type))
            return e;
    }
    return nullptr;
}

short open_entry(t_xpcoll* x, t_xpcentry* e, t_filehandle* fh)
{
    *fh = nullptr;
    if (x->resfile || !x->file)
        return -1;
    // Added in 64 bits so that the sum cannot wrap. In 32 bits, offset 0xFFFFFFF0 with size 0x20
    // would give 0x10 and pass the bounds checks below.
    const uint64_t end = uint64_t(e->offset) + e->size;
    if (x->path == XPCOLL_MEMORY_PATH) {
        const char* data = kiv::sysfile::memory_data(x->file);
        if (!data || end > kiv::sysfile::memory_size(x->file) ||
            sysfile_openptrsize(const_cast<char*>(data) + e->offset, e->size, 0, fh) != 0)
            return -1;
    } else {
        t_ptr_uint eof = 0;
        // The entry gets a file handle of its own, so limiting it to the entry's bytes leaves
        // x->file as it was.
        if (path_opensysfile(x->name->name, x->path, fh, PATH_READ_PERM) != 0)
            return -1;
        // An entry that claims bytes past the end of the file is refused.
        if (sysfile_geteof(*fh, &eof) != 0 || end > eof) {
            sysfile_close(*fh);
            *fh = nullptr;
            return -1;
        }
        sysfile_subfile(*fh, e->offset, e->size);
    }
    // The reference keeps the collective, and any memory the entry is read from, until the handle
    // closes. Attaching x to the handle lets that close reach xpcoll_dereference, registered as
    // "fclose", so the two lines belong together.
    xpcoll_reference(x);
    sysfile_setobject(*fh, x);
    return 0;
}

}  // namespace kiv::collective

extern "C" {

short xpcoll_filesearch(const char* name, short volume, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                        long count, short* lowpriority)
{
    // Without a volume the first collective holding the name decides: if locate then rejects its
    // type, the search fails without going on to later collectives. The outputs are written only
    // on success.
    t_xpcoll* x = volume ? xpcoll_fromvolid(volume) : find_by_name(name);
    Found f;
    if (!x || !x->volume || !locate(x, name, types, count, f))
        return -1;
    if (outtype)
        *outtype = f.type;
    if (outpath)
        *outpath = f.path;
    if (lowpriority)
        *lowpriority = f.low;
    return 0;
}

// Unlike xpcoll_filesearch, this needs a real volume: 0 finds nothing.
short xpcoll_gettype(const char* name, short volume, const t_fourcc* types, long count, t_fourcc* outtype)
{
    Found f;
    if (!locate(xpcoll_fromvolid(volume), name, types, count, f))
        return -1;
    if (outtype)
        *outtype = f.type;
    return 0;
}

short xpcoll_openfile(const char* name, short volume, t_filehandle* fh, short perm)
{
    if (!fh)
        return -1;
    *fh = nullptr;
    t_xpcoll* x = xpcoll_fromvolid(volume);
    if (!x)
        return -1;
    if (has_name(name)) {
        if (const short folder = tempcache_locate(x, name)) {
            // An error here is final, with no fall back to an entry of the same name. The
            // permission applies only to files of the temporary folder; open_entry does not
            // receive it.
            const short err = path_opensysfile(name, folder, fh, perm);
            if (err)
                return err;
            xpcoll_reference(x);
            sysfile_setobject(*fh, x);
            return 0;
        }
    }
    t_xpcentry* e = find_entry(x, name, 0);
    if (!e || (e->type == kExternal && standalone()))
        return -1;
    return open_entry(x, e, fh);
}

short xpcoll_voltoname(short volume, char* name)
{
    t_xpcoll* x = xpcoll_fromvolid(volume);
    if (!x || !name)
        return -1;
    // A longer name is cut to fit. The buffer must hold MAX_FILENAME_CHARS bytes.
    std::snprintf(name, MAX_FILENAME_CHARS, "%s", x->name->name);
    return 0;
}

short xpcoll_sourcetype(const char*, short volume)
{
    t_xpcoll* x = xpcoll_fromvolid(volume);
    return x && x->resfile ? 1 : 0;
}

t_xpcentry* xpcoll_getnamedentry(t_xpcoll* x, const char* name)
{
    return find_entry(x, name, 0);
}

// Returns 0 when the file was found in the collective being loaded, and 1 when the caller should
// not take it from there.
short event_locatefile_collectiveload(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                      long count)
{
    t_eventcontext* ec = eventcontext_get();
    if (!ec || !name)
        return 1;
    // Walks from the innermost context outwards. The first usable build context with a positive
    // volume settles the result, and contexts further out are not asked.
    for (; ec; ec = ec->previous) {
        if (ec->kind != kCollectiveBuildContext || !ec->data || object_isnogood(ec->data))
            continue;
        const short volume = static_cast<short>(object_attr_getlong(ec->data, gensym("vol")));
        if (volume <= 0) {
            symbol* file = object_attr_getsym(ec->data, gensym("filename"));
            post("bad trigger of collective load for patcher %s\n", file ? file->name : "");
            continue;
        }
        short low = 0;
        const bool found = xpcoll_filesearch(name, volume, outpath, outtype, types, count, &low) == 0;
        if (found && !low)
            return 0;
        // Suffixes are tried only for a name that was not found and does not already end in a
        // wanted one, so "a.json" does not become "a.json.json". A low-priority hit returns 1,
        // with the outputs already set.
        if (has_wanted_suffix(name, types, count) || found)
            return 1;
        return try_suffixes(name, volume, outpath, outtype, types, count);
    }
    return 1;
}

}  // extern "C"
