// Asynchronous files and their requests: what the asynchronous file thread does with each
// kind, the waiting length and close calls, and the parameter blocks.
#include "kiv/asyncfile.h"
#include "kiv/fileops.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "platform/asyncfile_internal.h"
#include "platform/sysfile.h"

namespace kiv::asyncfile {

namespace {

// Reads and writes of files skip the system's cache.
constexpr long kUncached = 0;

void read(t_asyncfile_params* p, t_filehandle fh)
{
    // n goes in as the bytes wanted and comes back as the bytes read; a failed seek reports 0
    // instead of the requested count.
    t_ptr_int n = p->count;
    p->result = sysfile_setpos(fh, SYSFILE_FROMSTART, p->position);
    if (p->result == 0)
        p->result = sysfile_read_possibly_unbuffered(fh, &n, p->buffer, kUncached);
    else
        n = 0;
    p->actual = n;
}

void write(t_asyncfile_params* p, t_filehandle fh)
{
    // A handle backed by memory is refused before the seek, so its position does not move.
    if (fh->memory) {
        p->actual = 0;
        p->result = -1;
        return;
    }
    t_ptr_int n = p->count;
    p->result = sysfile_setpos(fh, SYSFILE_FROMSTART, p->position);
    if (p->result == 0)
        p->result = sysfile_write_possibly_unbuffered(fh, &n, p->buffer, kUncached);
    p->actual = p->count;
}

// The handle is cleared only when the close succeeds, so perform then refuses later requests on
// this file. The t_asyncfile itself stays allocated; asyncfile_close frees it.
void close(t_asyncfile_params* p)
{
    p->result = sysfile_close(p->file->fh);
    if (p->result == 0)
        p->file->fh = nullptr;
}

void get_length(t_asyncfile_params* p, t_filehandle fh)
{
    t_ptr_uint length = 0;
    p->result = sysfile_geteof(fh, &length);
    // position doubles as the output here; asyncfile_geteof reads the length back from it.
    p->position = static_cast<t_ptr_int>(length);
}

void call_method(t_asyncfile_params* p)
{
    if (!p->object || !p->method) {
        p->result = -1;
        return;
    }
    // The method gets the whole parameter block, and nothing here sets result after the call, so
    // reporting success or failure is left to the method.
    object_method(p->object, p->method, p);
}

}  // namespace

void perform(t_asyncfile_params* p)
{
    // This relies on the numeric order of the kinds: a file kind valued outside this range would
    // reach p->file->fh below without the null check.
    const bool on_file = p->kind >= ASYNCFILE_READ && p->kind <= ASYNCFILE_SETEOF;
    if (on_file && (!p->file || !p->file->fh)) {
        p->result = -1;
        return;
    }
    switch (p->kind) {
    case ASYNCFILE_READ:
        read(p, p->file->fh);
        break;
    case ASYNCFILE_WRITE:
        write(p, p->file->fh);
        break;
    case ASYNCFILE_CLOSE:
        close(p);
        break;
    case ASYNCFILE_GETEOF:
        get_length(p, p->file->fh);
        break;
    case ASYNCFILE_SETEOF:
        p->result = sysfile_seteof(p->file->fh, static_cast<t_ptr_uint>(p->position));
        break;
    case ASYNCFILE_OBJECT_METHOD:
        call_method(p);
        break;
    default:
        p->result = -1;
        break;
    }
}

}  // namespace kiv::asyncfile

namespace {

// A waiting request of the kind on the file; its result stays -1 when it is not queued.
t_asyncfile_params waiting_request(t_asyncfile* f, t_int32 kind, t_ptr_int position)
{
    // The ring keeps only a pointer to this stack block, which is why the wait flag is set:
    // otherwise the thread could write to it after this function has returned.
    t_asyncfile_params p{};
    p.file = f;
    p.kind = kind;
    p.flags = ASYNCFILE_FLAG_WAIT;
    p.position = position;
    p.result = -1;
    asyncfile_makerequest(&p);
    return p;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err asyncfile_create(const char* name, short path, long permission, t_uint32 type,
                                      t_asyncfile** out, long value)
{
    // The ring refuses requests until it has been started, so making a file is what starts it.
    kiv::asyncfile::ensure_started();
    if (!out)
        return -1;  // nowhere to hand the file out
    // Cleared memory leaves fh null until a file is opened. *out is set before the remaining
    // checks, so after a null name or a failed open the caller still holds the block and has to
    // release it with asyncfile_close.
    auto f = reinterpret_cast<t_asyncfile*>(sysmem_newptrclear(sizeof(t_asyncfile)));
    *out = f;
    if (!f)
        return -1;
    f->value = static_cast<t_int32>(value);
    f->permission = static_cast<t_int32>(permission);
    if (!name)
        return -1;
    // Only the permissions that include writing create the file, and only then is type used.
    if (permission == PATH_WRITE_PERM || permission == PATH_RW_PERM)
        return path_createsysfile(name, path, type, &f->fh);
    return path_opensysfile(name, path, &f->fh, static_cast<short>(permission));
}

KIV_EXPORT t_kiv_err asyncfile_seteof(t_asyncfile* f, t_ptr_uint length)
{
    return waiting_request(f, ASYNCFILE_SETEOF, static_cast<t_ptr_int>(length)).result;
}

KIV_EXPORT t_kiv_err asyncfile_geteof(t_asyncfile* f, t_ptr_uint* length)
{
    // The starting position of -1 survives a request that is refused, and *length then becomes the
    // largest unsigned value. Callers should use the length only when the result is 0.
    const t_asyncfile_params p = waiting_request(f, ASYNCFILE_GETEOF, -1);
    if (length)
        *length = static_cast<t_ptr_uint>(p.position);
    return p.result;
}

KIV_EXPORT t_kiv_err asyncfile_close(t_asyncfile* f)
{
    if (!f)
        return 0;
    // Once the thread has quit nothing else can be using the handle: close it here rather
    // than leave the file open.
    if (f->fh && kiv::asyncfile::closed())
        sysfile_close(f->fh);
    else if (f->fh)
        waiting_request(f, ASYNCFILE_CLOSE, 0);
    // Freed last, because the close request reaches the handle through f. The return value is 0
    // whatever the close reported.
    sysmem_freeptr(f);
    return 0;
}

KIV_EXPORT t_asyncfile_params* asyncfile_params_new(void)
{
    return reinterpret_cast<t_asyncfile_params*>(sysmem_newptrclear(sizeof(t_asyncfile_params)));
}

KIV_EXPORT void asyncfile_params_default(t_asyncfile_params* p)
{
    if (p)
        *p = t_asyncfile_params{};
}

KIV_EXPORT void asyncfile_params_free(t_asyncfile_params* p)
{
    sysmem_freeptr(p);
}

// The callback is handed back as it is, with nothing allocated, so asyncfile_callback_free has
// nothing to release.
KIV_EXPORT t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn)
{
    return fn;
}

KIV_EXPORT void asyncfile_callback_free(t_asyncfile_callback) {}

}  // extern "C"
