// Writing a collective in one pass: the header, each entry's bytes as it is added, then the
// directory. A file named by the caller is written beside that name and renamed over it at
// the end.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "collective/coll_chunk.h"
#include "collective/coll_internal.h"
#include "files/fileops_internal.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "platform/sysfile.h"

using namespace kiv::collective;

namespace {

// The header of a collective whose directory is not written yet (offset 0).
constexpr uint8_t kOpenHeader[16] = {'q', 'v', '@', 'c', 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0};

// The position where the next entry's bytes go, when size more bytes still fit the format's
// 32-bit offsets and sizes.
bool data_position(t_xpcoll* x, t_ptr_uint size, t_ptr_uint* pos)
{
    if (!x || !x->file || sysfile_getpos(x->file, pos) != 0)
        return false;
    // The position is tested first, so the subtraction cannot wrap. At position 4294967290 a size
    // of 5 passes and a size of 6 is refused.
    return *pos <= UINT32_MAX && size <= UINT32_MAX - *pos;
}

t_xpcentry* add_entry(t_xpcoll* x, const char* name, t_fourcc type, t_ptr_uint offset, t_ptr_uint size,
                      int64_t flags, int64_t moddate)
{
    t_xpcentry* e = xpcoll_newentry(x);
    if (!e)
        return nullptr;
    xpcentry_setname(e, name);
    e->offset = static_cast<t_uint32>(offset);
    e->size = static_cast<t_uint32>(size);
    e->type = type;
    e->flags = flags;
    e->moddate = moddate;
    return e;
}

}  // namespace

namespace kiv::collective {

// A write_tmp that is still set names a file that did not reach its target, so it is removed here.
// Both pointers end null, so a second call has nothing left to remove or free.
void discard_write(t_xpcoll* x)
{
    if (x->write_tmp)
        ::unlink(x->write_tmp->c_str());
    delete x->write_tmp;
    delete x->write_target;
    x->write_tmp = nullptr;
    x->write_target = nullptr;
}

}  // namespace kiv::collective

extern "C" {

short xpcoll_beginwrite(const char* name, short path, t_xpcoll** out)
{
    if (out)
        *out = nullptr;
    std::string target;
    std::string tmp;
    if (!name || !out || !kiv::files::native_item(path, name, target) || target.empty()) {
        error("%s: can't create file error %d", name ? name : "", -1);
        return -1;
    }
    // The temporary file sits beside the target so that the rename in xpcoll_endwrite stays on one
    // file system; rename fails across two.
    const int fd = kiv::files::create_sibling(target, tmp);
    t_filehandle fh = nullptr;
    if (fd < 0 || kiv::sysfile::open_fd(fd, 0, &fh) != 0) {
        const int err = fd < 0 ? errno : -1;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
        }
        error("%s: can't create file error %d", name, err);
        return -1;
    }
    if (xpcoll_beginwritetofilehandle(name, path, fh, out) != 0) {
        sysfile_close(fh);
        ::unlink(tmp.c_str());
        error("%s: can't create file error %d", name, -1);
        return -1;
    }
    (*out)->write_tmp = new std::string(tmp);
    (*out)->write_target = new std::string(target);
    return 0;
}

short xpcoll_beginwritetofilehandle(const char* name, short path, t_filehandle fh, t_xpcoll** out)
{
    if (out)
        *out = nullptr;
    // Old contents are cut off and the position set to 0, because entry offsets are later read
    // from the file position and must count from the start.
    if (!fh || !out || sysfile_seteof(fh, 0) != 0 || sysfile_setpos(fh, SYSFILE_FROMSTART, 0) != 0)
        return -1;
    t_xpcoll* x = make_record(name ? gensym(name) : gensym(""), path, fh, false);
    if (!x)
        return -1;
    // These 16 bytes also move the position on, so the first entry's offset is 16.
    if (write_bytes(fh, kOpenHeader, sizeof(kOpenHeader)) != 0) {
        // Detached before the record is freed, so the handle stays open for the caller, which
        // closes it as xpcoll_beginwrite does.
        x->file = nullptr;
        xpcoll_free(x);
        return -1;
    }
    *out = x;
    return 0;
}

t_xpcentry* xpcoll_addhandle(t_xpcoll* x, t_handle data, const char* name, t_fourcc type, t_fourcc rsrctype,
                             long rsrcid, int64_t flags, int64_t moddate)
{
    // A null handle gives an entry of size 0, and the data pointer is then not touched.
    const t_ptr_uint size = data ? static_cast<t_ptr_uint>(sysmem_handlesize(data)) : 0;
    t_ptr_uint pos = 0;
    if (!name || !data_position(x, size, &pos))
        return nullptr;
    // A failed write is not reported: the entry records what it was given.
    if (size)
        write_bytes(x->file, *data, size);
    // pos was taken before the write, which moves the file position past the new bytes. A nonzero
    // rsrctype also marks the entry hidden.
    t_xpcentry* e = add_entry(x, name, type, pos, size, flags | (rsrctype ? XPCOLL_FLAG_HIDDEN : 0), moddate);
    if (e) {
        e->rsrctype = rsrctype;
        e->rsrcid = static_cast<int16_t>(rsrcid);
    }
    return e;
}

t_xpcentry* xpcoll_addfilehandle(t_xpcoll* x, const char* name, t_filehandle fh, t_fourcc type, int64_t moddate,
                                 int64_t flags)
{
    t_ptr_uint size = 0;
    t_ptr_uint pos = 0;
    if (!name || !fh || sysfile_geteof(fh, &size) != 0 || !data_position(x, size, &pos))
        return nullptr;
    // The size came from the end of fh, so the copy has to begin at its start, wherever the caller
    // left the position.
    if (size && sysfile_setpos(fh, SYSFILE_FROMSTART, 0) == 0)
        sysfile_spoolcopy(fh, x->file, size);
    return add_entry(x, name, type, pos, size, flags, moddate);
}

t_kiv_err xpcoll_endwrite(t_xpcoll* x)
{
    if (!live(x) || !x->file)
        return -1;
    t_kiv_err err = xpcoll_writedirectory(x);
    if (x->closeclock)
        freeobject(reinterpret_cast<object*>(x->closeclock));
    x->closeclock = nullptr;
    sysfile_setobject(x->file, nullptr);
    // Closed before the rename, so the target name gets a finished file. A close can report a late
    // write failure, which must stop the rename.
    if (sysfile_close(x->file) != 0)
        err = -1;
    x->file = nullptr;
    // xpcoll_beginwrite sets write_tmp; a collective on the caller's own handle has none and is
    // not renamed. After an earlier error the old target stays as it was.
    if (x->write_tmp && !err && std::rename(x->write_tmp->c_str(), x->write_target->c_str()) != 0)
        err = -1;
    if (!err) {
        // With this name gone, discard_write just frees the target's name. After a failure it is
        // still set and the temporary file is unlinked.
        delete x->write_tmp;
        x->write_tmp = nullptr;
    }
    discard_write(x);
    return err;
}

}  // extern "C"
