// Handles: a record whose first field is the pointer to the bytes, so the handle
// (a pointer to that field) is a pointer to a pointer. The record also holds the size
// and the state byte with the lock bit. Resizing reallocates, so the bytes may move.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace {

struct HandleRecord {
    char* bytes;  // first: the handle is &bytes
    t_atom_long size;
    unsigned char state;
};

// Error of the last handle allocation or resize on this thread (0 none).
thread_local t_kiv_err last_error = KIV_ERR_NONE;

HandleRecord* record_of(t_handle handle)
{
    return reinterpret_cast<HandleRecord*>(handle);
}

// Bytes are never a null pointer, even for an empty handle.
size_t storage_size(t_atom_long size)
{
    return size > 0 ? static_cast<size_t>(size) : 1;
}

HandleRecord* handle_record_new(t_atom_long size)
{
    if (size < 0) {
        last_error = KIV_ERR_GENERIC;
        return nullptr;
    }
    auto* record = static_cast<HandleRecord*>(std::malloc(sizeof(HandleRecord)));
    char* bytes = static_cast<char*>(std::malloc(storage_size(size)));
    if (!record || !bytes) {
        std::free(record);
        std::free(bytes);
        last_error = KIV_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    new (record) HandleRecord{bytes, size, 0};
    last_error = KIV_ERR_NONE;
    return record;
}

// Sets the size; on failure the handle keeps its bytes and size.
void handle_record_setsize(HandleRecord* record, t_atom_long size)
{
    if (size < 0) {
        last_error = KIV_ERR_GENERIC;
        return;
    }
    char* bytes = static_cast<char*>(std::realloc(record->bytes, storage_size(size)));
    if (!bytes) {
        last_error = KIV_ERR_OUT_OF_MEMORY;
        return;
    }
    record->bytes = bytes;
    record->size = size;
    last_error = KIV_ERR_NONE;
}

// Grows the handle by count bytes (count > 0), through sysmem_resizehandle.
t_kiv_err grow(t_handle handle, t_atom_long count)
{
    const t_atom_long size = sysmem_handlesize(handle);
    if (count > INT64_MAX - size)
        return KIV_ERR_GENERIC;
    return sysmem_resizehandle(handle, size + count);
}

// Offset of source in the handle's current bytes, or -1 when it lies outside them. A copy
// from the handle's own bytes is taken from this offset after a resize, which may move them.
t_atom_long offset_in(t_handle handle, const void* source)
{
    const auto from = reinterpret_cast<uintptr_t>(*handle);
    const auto at = reinterpret_cast<uintptr_t>(source);
    return at >= from && at - from < static_cast<uintptr_t>(sysmem_handlesize(handle))
               ? static_cast<t_atom_long>(at - from)
               : -1;
}

// source, or the same bytes at their offset in the handle's (possibly moved) bytes.
const char* after_resize(t_handle handle, const void* source, t_atom_long offset)
{
    return offset < 0 ? static_cast<const char*>(source) : *handle + offset;
}

}  // namespace

extern "C" {

KIV_EXPORT t_handle sysmem_newhandle(t_atom_long size)
{
    HandleRecord* record = handle_record_new(size);
    const t_atom_long actual = record ? record->size : 0;
    if (actual != size)
        cpost("sysmem_newhandle: allocsize %lld is not equal to requested size %lld\n",
              static_cast<long long>(actual), static_cast<long long>(size));
    return record ? &record->bytes : nullptr;
}

KIV_EXPORT t_handle sysmem_newhandleclear(t_atom_long size)
{
    t_handle handle = sysmem_newhandle(size);
    if (!handle)
        return nullptr;
    sysmem_hlock(handle);
    std::memset(*handle, 0, static_cast<size_t>(sysmem_handlesize(handle)));
    sysmem_hunlock(handle);
    return handle;
}

KIV_EXPORT void sysmem_freehandle(t_handle handle)
{
    if (!handle)
        return;
    HandleRecord* record = record_of(handle);
    std::free(record->bytes);
    std::free(record);
}

KIV_EXPORT t_atom_long sysmem_handlesize(t_handle handle)
{
    return handle ? record_of(handle)->size : 0;
}

KIV_EXPORT short sysmem_lockhandle(t_handle handle, t_atom_long flag)
{
    if (!handle)
        return 0;
    HandleRecord* record = record_of(handle);
    const short previous = record->state & SYSMEM_HANDLE_LOCKED;
    if (flag)
        record->state |= SYSMEM_HANDLE_LOCKED;
    else
        record->state &= static_cast<unsigned char>(~SYSMEM_HANDLE_LOCKED);
    return previous;
}

KIV_EXPORT void sysmem_hlock(t_handle handle)
{
    sysmem_lockhandle(handle, 1);
}

KIV_EXPORT void sysmem_hunlock(t_handle handle)
{
    sysmem_lockhandle(handle, 0);
}

KIV_EXPORT t_kiv_err sysmem_resizehandle(t_handle handle, t_atom_long newsize)
{
    if (!handle)
        return KIV_ERR_INVALID_PTR;
    const short locked = sysmem_lockhandle(handle, 0);
    handle_record_setsize(record_of(handle), newsize);
    if (locked)
        sysmem_hlock(handle);
    const t_atom_long actual = sysmem_handlesize(handle);
    if (actual != newsize) {
        cpost("sysmem_resizehandle: allocsize %lld is not equal to requested size %lld\n",
              static_cast<long long>(actual), static_cast<long long>(newsize));
        return KIV_ERR_GENERIC;
    }
    return last_error;
}

KIV_EXPORT t_kiv_err sysmem_ptrandhand(const void* source, t_handle handle, t_atom_long count)
{
    if (!source || !handle || count <= 0)
        return KIV_ERR_GENERIC;
    const t_atom_long oldsize = sysmem_handlesize(handle);
    const t_atom_long offset = offset_in(handle, source);
    if (t_kiv_err err = grow(handle, count))
        return err;
    sysmem_hlock(handle);
    std::memmove(*handle + oldsize, after_resize(handle, source, offset), static_cast<size_t>(count));
    sysmem_hunlock(handle);
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err sysmem_ptrbeforehand(const void* source, t_handle handle, t_atom_long count)
{
    if (!source || !handle || count <= 0)
        return KIV_ERR_GENERIC;
    const t_atom_long oldsize = sysmem_handlesize(handle);
    const t_atom_long offset = offset_in(handle, source);
    if (t_kiv_err err = grow(handle, count))
        return err;
    sysmem_hlock(handle);
    std::memmove(*handle + count, *handle, static_cast<size_t>(oldsize));
    // Bytes of the handle itself now lie count further on.
    std::memmove(*handle, after_resize(handle, source, offset < 0 ? offset : offset + count), static_cast<size_t>(count));
    sysmem_hunlock(handle);
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err sysmem_appendtextptrtohand(const char* text, t_handle handle)
{
    if (!text || !handle)
        return KIV_ERR_GENERIC;
    const t_atom_long length = static_cast<t_atom_long>(std::strlen(text));
    const t_atom_long oldsize = sysmem_handlesize(handle);
    const bool terminated = oldsize > 0 && (*handle)[oldsize - 1] == 0;
    const t_atom_long at = terminated ? oldsize - 1 : oldsize;
    const t_atom_long offset = offset_in(handle, text);
    if (t_kiv_err err = grow(handle, terminated ? length : length + 1))
        return err;
    std::memmove(*handle + at, after_resize(handle, text, offset), static_cast<size_t>(length) + 1);
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err sysmem_nullterminatehandle(t_handle handle)
{
    if (!handle)
        return KIV_ERR_GENERIC;
    const t_atom_long size = sysmem_handlesize(handle);
    if (size > 0 && (*handle)[size - 1] == 0)
        return KIV_ERR_NONE;
    if (t_kiv_err err = grow(handle, 1))
        return err;
    (*handle)[size] = 0;
    return KIV_ERR_NONE;
}

}  // extern "C"
