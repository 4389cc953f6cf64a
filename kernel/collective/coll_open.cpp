// Opening collectives from files, handles and data, and the load pass that runs their
// start-up entries.
#include <cstring>
#include <string>
#include <vector>

#include "collective/coll_internal.h"
#include "kiv/fileops.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::collective;

namespace {

constexpr t_fourcc kCollective = fourcc("qv@c");
constexpr t_fourcc kText = fourcc("TEXT");

// Checked by load_pass only for entries that carry XPCOLL_FLAG_LOADATOPEN. Other types stay in the
// collective even with the flag set.
bool loaded_at_open(const t_xpcentry* e)
{
    return e->type == fourcc("JSON") || e->type == kText || e->type == fourcc("kivb");
}

// The key is the lowercased name, so "Init*Setup" qualifies as well. The asterisk is an ordinary
// character here: all five characters must match, so "initial" does not.
bool startup_text(const t_xpcentry* e)
{
    return e->type == kText && e->key && std::strncmp(e->key->name, "init*", 5) == 0;
}

void load_one(t_xpcoll* x, t_xpcentry* e, t_fourcc type)
{
    const auto load = hooks().fileload_type;
    void* loaded = load && e->filename ? load(e->filename->name, x->volume, type) : nullptr;
    // A client callback replaces the default handling and is called even when nothing could be
    // loaded, with a null result. Without one, "frontcoll" goes only to an object that was loaded.
    if (x->clientfn) {
        x->clientfn(x->client, x, loaded);
    } else if (loaded) {
        const long flag = standalone() && cantclosetoplevel() ? 1 : 0;
        object_method(loaded, gensym("frontcoll"), x, reinterpret_cast<void*>(flag));
    }
}

void load_pass(t_xpcoll* x, t_atom_long loadarg, void* loaddata)
{
    // The loaded code may ask to free this collective. While busy is above zero, xpcoll_free only
    // sets free_pending, so x and its entries stay valid through the loop. The free then happens
    // when the outermost scope ends.
    const BusyScope busy(x);
    x->loadarg = loadarg;
    x->loaddata = loaddata;
    x->loading = 1;
    // Loading may add entries; the pass runs over those there when it began.
    const std::vector<t_xpcentry*> entries = *x->entries;
    for (t_xpcentry* e : entries) {
        if (startup_text(e))
            load_one(x, e, kText);
        else if ((e->flags & XPCOLL_FLAG_LOADATOPEN) && loaded_at_open(e))
            load_one(x, e, e->type);
    }
    x->loading = 0;
}

// Frees a half-made collective; the file handle stays with the caller when keep is set.
void discard(t_xpcoll* x, bool keep)
{
    // Clearing the field keeps xpcoll_objfree from closing a handle that the caller still owns.
    if (keep)
        x->file = nullptr;
    xpcoll_free(x);
}

}  // namespace

extern "C" {

t_xpcoll* xpcoll_open(const char* name, short path, t_fourcc type, long load, t_atom_long loadarg, void* loaddata)
{
    t_filehandle fh = nullptr;
    // Collectives kept in resource forks cannot be read here.
    if (!name || type != kCollective || path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0) {
        error("%s: error opening file", name ? name : "");
        return nullptr;
    }
    t_xpcoll* x = make_record(gensym(name), path, fh, true);
    if (!x) {
        // No record took the handle, so it is closed here. Once make_record succeeds the
        // collective owns it, and discard closes it along with the rest.
        sysfile_close(fh);
        error("%s: error opening file", name);
        return nullptr;
    }
    if (const t_kiv_err err = xpcoll_loaddirectory(x)) {
        error("%s: error %d making directory", name, static_cast<int>(err));
        discard(x, false);
        return nullptr;
    }
    {
        // The scope must end before the return below: a free requested during loading is carried
        // out by its destructor, and live then tells whether x may still be handed out.
        const BusyScope busy(x);
        copy_assets(x);
        if (load)
            load_pass(x, loadarg, loaddata);
    }
    return live(x) ? x : nullptr;
}

// The collective takes over fh. The null returns before the load step leave the handle open for
// the caller.
t_xpcoll* xpcoll_opensysfile(const char* name, t_fourcc type, t_filehandle fh, long load, t_atom_long loadarg,
                             void* loaddata)
{
    if (!fh || !name)
        return nullptr;
    t_xpcoll* x = make_record(gensym(name), XPCOLL_MEMORY_PATH, fh, true);
    if (!x)
        return nullptr;
    // These types have a directory to read. For any other type the whole file becomes a single
    // entry, at offset 0 because entries are allocated cleared.
    if (type == fourcc("kivc") || type == kCollective || type == fourcc("qvfr")) {
        if (const t_kiv_err err = xpcoll_loaddirectory(x)) {
            error("%s: error %d making directory", name, static_cast<int>(err));
            discard(x, true);
            return nullptr;
        }
    } else {
        t_ptr_uint length = 0;
        t_xpcentry* e = xpcoll_newentry(x);
        // Entry sizes are 32-bit, so a longer file is refused before the cast below could cut its
        // length.
        if (!e || sysfile_geteof(fh, &length) != 0 || length > UINT32_MAX) {
            discard(x, true);
            return nullptr;
        }
        xpcentry_setname(e, name);
        e->type = type;
        e->size = static_cast<t_uint32>(length);
        e->flags = XPCOLL_FLAG_LOADATOPEN;
    }
    {
        const BusyScope busy(x);
        copy_assets(x);
        if (load)
            load_pass(x, loadarg, loaddata);
    }
    return live(x) ? x : nullptr;
}

void xpcoll_load(t_xpcoll* x, t_atom_long loadarg, void* loaddata)
{
    if (!live(x))
        return;
    const BusyScope busy(x);
    copy_assets(x);
    load_pass(x, loadarg, loaddata);
}

// Returns an open collective that already has the name, whatever its data. A new one is made only
// when make is set and data is given.
t_xpcoll* xpcoll_fromnameddata(t_handle data, long make, const char* name)
{
    if (!name || !*name)
        return nullptr;
    for (t_xpcoll* x : open_list())
        if (x->volume && find_entry(x, name, 0))
            return x;
    if (!data || !make)
        return nullptr;
    const auto size = static_cast<t_ptr_uint>(sysmem_handlesize(data));
    if (size > UINT32_MAX)
        return nullptr;
    // The collective keeps its own copy of the data.
    t_handle copy = sysmem_newhandle(static_cast<t_atom_long>(size));
    t_filehandle fh = nullptr;
    // A null data pointer is accepted for an empty handle, since nothing will be copied into it.
    if (!copy || (size && !*copy)) {
        if (copy)
            sysmem_freehandle(copy);
        return nullptr;
    }
    if (size)
        std::memcpy(*copy, *data, size);
    // On success the file owns the copy, so the later failure paths close only the file. On
    // failure the copy still has to be freed here.
    if (sysfile_openhandle(copy, SYSFILE_OWNSMEM, &fh) != 0) {
        sysmem_freehandle(copy);
        return nullptr;
    }
    t_xpcoll* x = make_record(symbol_unique(), XPCOLL_MEMORY_PATH, fh, true);
    t_xpcentry* e = x ? xpcoll_newentry(x) : nullptr;
    // With the clock in place, xpcoll_dereference delays the close when the last reference goes
    // instead of freeing at once.
    if (!e || !give_close_clock(x)) {
        if (x)
            xpcoll_free(x);
        else
            sysfile_close(fh);
        return nullptr;
    }
    xpcentry_setname(e, name);
    symbol* suffix = nullptr;
    char text[FILEFORMAT_MAX_SUFFIX];
    if (fileformat_suffix(name, text))
        suffix = gensym(text);
    e->type = suffix ? fileformat_suffixtotype(suffix) : 0;
    e->size = static_cast<t_uint32>(size);
    return x;
}

// The collective gets volume 0, so neither xpcoll_fromvolid nor a search by name finds it.
t_xpcoll* xpcoll_newfile(const char* name, short path, short perm)
{
    t_filehandle fh = nullptr;
    if (!name || path_opensysfile(name, path, &fh, perm) != 0)
        return nullptr;
    t_xpcoll* x = make_record(gensym(name), path, fh, false);
    if (!x)
        sysfile_close(fh);
    return x;
}

}  // extern "C"
