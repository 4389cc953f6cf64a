// Tool files: a 512-byte buffered byte stream over a file, or a read stream over memory.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "files/path_seam.h"
#include "files/toolfile_internal.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace kiv::files {

namespace {

kivclass* g_toolfile_class = nullptr;
std::once_flag g_toolfile_class_once;
std::once_flag g_register_once;

kivclass* toolfile_class()
{
    // Made on first use, so streams can be created before toolfile_initclass has registered the
    // class.
    std::call_once(g_toolfile_class_once, [] {
        using kiv::objects::as_method;
        // The constructor takes machine arguments: no box or message can call it.
        kivclass* c = class_new("toolfile", as_method(&toolfile_new), as_method(&toolfile_free), sizeof(toolfile),
                                nullptr, atomtype_cant, 0);
        if (c)
            class_obexoffset_set(c, -1);
        g_toolfile_class = c;
    });
    return g_toolfile_class;
}

SysFile* file_of(toolfile* t)
{
    return static_cast<SysFile*>(t->file);
}

// Takes over f: when no object can be allocated the file is closed here, and the callers need no
// clean-up of their own.
toolfile* wrap(SysFile* f, short path, bool writing)
{
    auto* t = static_cast<toolfile*>(object_alloc(toolfile_class()));
    if (!t) {
        sysfile_seam_close(f);
        return nullptr;
    }
    t->file = f;
    t->path = path;
    t->writing = writing ? 1 : 0;
    t->position = t->buffer;
    t->dataend = t->buffer;
    // A writer gets the whole buffer as room. A reader gets none, and its dataend equal to
    // position makes the first read call fill.
    t->bufend = writing ? t->buffer + TOOLFILE_BUFFER_SIZE : t->buffer;
    return t;
}

bool in_memory(const toolfile* t)
{
    return !t->file && t->memory;
}

// Writes the waiting bytes to the file; false when that failed (the error is then -1).
bool flush(toolfile* t)
{
    if (!t->writing || !t->file)
        return t->error == 0;
    long count = static_cast<long>(t->position - t->buffer);
    // Rewound before the write, so bytes of a failed write are dropped and not tried again. The
    // error stays set, and later flushes return false even if their own write works.
    t->position = t->buffer;
    if (count > 0 && sysfile_seam_write(file_of(t), &count, t->buffer) != 0)
        t->error = -1;
    return t->error == 0;
}

// Makes bytes available to read; false at the end.
bool fill(toolfile* t)
{
    if (t->position < t->dataend)
        return true;
    // A memory stream has no file to refill from, so it ends once position reaches dataend. The
    // end mark lasts until a seek clears it.
    if (t->atend || t->writing || !t->file) {
        t->atend = 1;
        return false;
    }
    long count = TOOLFILE_BUFFER_SIZE;
    // A failed read is only noted; bytes that arrived with it are still handed out.
    if (sysfile_seam_read(file_of(t), &count, t->buffer) != 0)
        t->readfailed = 1;
    t->position = t->buffer;
    t->dataend = t->buffer + count;
    if (count <= 0) {
        t->atend = 1;
        return false;
    }
    return true;
}

void release_memory(toolfile* t)
{
    if (!t->memory)
        return;
    // An owned handle is freed. A borrowed one goes back to its owner, unlocked only if lockstate,
    // kept from the lock call, says it was not locked before.
    if (t->ownsmemory) {
        sysmem_freehandle(t->memory);
    } else if (!t->lockstate) {
        sysmem_lockhandle(t->memory, 0);
    }
    t->memory = nullptr;
    t->ownsmemory = 0;
    t->position = t->dataend = t->buffer;
}

}  // namespace

toolfile* toolfile_new_exclusive(const char* name, short path)
{
    SysFile* f = sysfile_seam_create_new(name, path);
    return f ? wrap(f, path, true) : nullptr;
}

// Writes the waiting bytes and then syncs the file, the sync only if no write has failed so far.
// The stream stays open, and the caller still has to free it.
long toolfile_finish(toolfile* t)
{
    if (!t)
        return -1;
    if (flush(t) && t->file && sysfile_seam_sync(file_of(t)) != 0)
        t->error = -1;
    return t->error;
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

// A type of 0 opens for reading; any other value creates the file for writing.
KIV_EXPORT toolfile* toolfile_new(char* name, short path, long type)
{
    SysFile* f = type ? sysfile_seam_create(name, path) : sysfile_seam_open_read(name, path);
    return f ? wrap(f, path, type != 0) : nullptr;
}

// The stream reads straight from the caller's handle, without a copy, so the handle must outlive
// it or be given up through toolfile_freedata.
KIV_EXPORT toolfile* toolfile_fromhandle(char** h, long size)
{
    if (!h)
        return nullptr;
    auto* t = static_cast<toolfile*>(object_alloc(toolfile_class()));
    if (!t)
        return nullptr;
    const long available = static_cast<long>(sysmem_handlesize(h));
    // For a handle of 100 bytes, a size of 500 becomes 100 and a size of -1 becomes 0.
    size = std::clamp(size, 0L, available);
    t->memory = h;
    t->lockstate = sysmem_lockhandle(h, 1);
    t->memsource = 1;
    t->position = *h;
    t->dataend = *h ? *h + size : *h;
    t->bufend = t->buffer;
    return t;
}

// Moves the unread rest of a file into memory and closes the file; writers and memory streams are
// left alone.
KIV_EXPORT void toolfile_burp(toolfile* t)
{
    if (!t || !t->file || t->writing)
        return;
    // Starts with the buffered bytes not yet read, so offset 0 of the memory is the reading
    // position at the time of the call, not the start of the file.
    std::vector<char> data(t->position, std::max(t->position, t->dataend));
    char chunk[8192];
    for (;;) {
        long count = sizeof chunk;
        const bool failed = sysfile_seam_read(file_of(t), &count, chunk) != 0;
        data.insert(data.end(), chunk, chunk + count);
        if (failed)
            t->readfailed = 1;
        if (failed || count == 0)
            break;
    }
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(data.size()));
    if (!h)
        return;  // stays on the file; what was buffered is lost only from the copy
    if (!data.empty())
        std::memcpy(*h, data.data(), data.size());
    // Closed only after the copy is complete, since the file is the only other source of the data.
    sysfile_seam_close(file_of(t));
    t->file = nullptr;
    t->memory = h;
    t->lockstate = sysmem_lockhandle(h, 1);
    t->memsource = 1;
    t->ownsmemory = 1;
    t->position = *h;
    t->dataend = *h ? *h + data.size() : *h;
}

KIV_EXPORT short toolfile_getc(toolfile* t)
{
    if (!t || !fill(t))
        return -1;
    // The unsigned cast keeps a byte of 0xFF at 255, apart from the -1 that marks the end.
    return static_cast<unsigned char>(*t->position++);
}

KIV_EXPORT long toolfile_fread(toolfile* t, char* buf, long n)
{
    if (!t || !buf || n <= 0)
        return 0;
    long done = 0;
    while (done < n && fill(t)) {
        // A read of 600 bytes from a fresh file stream takes 512 from the first full buffer and 88
        // from the next.
        const long take = std::min(n - done, static_cast<long>(t->dataend - t->position));
        std::memcpy(buf + done, t->position, static_cast<size_t>(take));
        t->position += take;
        done += take;
    }
    return done;
}

KIV_EXPORT short toolfile_putc(toolfile* t, long c)
{
    if (!t || !t->writing)
        return -1;
    // A full buffer is written only when the next byte comes: byte 513 sends out the first 512. A
    // write error therefore shows up later than the call that supplied the data.
    if (t->position >= t->bufend && !flush(t))
        return -1;
    *t->position++ = static_cast<char>(c);
    return 0;
}

KIV_EXPORT long toolfile_fwrite(toolfile* t, char* p, long n)
{
    if (!t || !t->writing || !p || n <= 0)
        return 0;
    long done = 0;
    while (done < n) {
        if (t->position >= t->bufend && !flush(t))
            return done;
        const long take = std::min(n - done, static_cast<long>(t->bufend - t->position));
        std::memcpy(t->position, p + done, static_cast<size_t>(take));
        t->position += take;
        done += take;
    }
    // Counts bytes accepted into the buffer; the last of them may not have reached the file yet.
    return done;
}

KIV_EXPORT void toolfile_seek(toolfile* t, long pos)
{
    if (!t)
        return;
    if (pos < 0)
        pos = 0;
    if (t->writing) {
        // The waiting bytes belong at the old position, so they must go out before the file
        // position moves.
        flush(t);
        if (t->file && sysfile_seam_setpos(file_of(t), pos) != 0)
            t->error = -1;
    } else if (in_memory(t)) {
        char* start = *t->memory;
        // A position past the end stops at the end: with 100 bytes of data, 250 becomes 100.
        t->position = start ? start + std::min(pos, static_cast<long>(t->dataend - start)) : start;
    } else if (t->file) {
        sysfile_seam_setpos(file_of(t), pos);
        // Emptying the buffer makes the next fill read from the new position instead of handing
        // out old bytes.
        t->position = t->dataend = t->buffer;
    }
    t->atend = 0;
    t->readfailed = 0;
}

KIV_EXPORT long toolfile_error(toolfile* t)
{
    return t ? t->error : -1;
}

KIV_EXPORT long toolfile_length(toolfile* t)
{
    if (!t)
        return 0;
    // The size of the whole handle, which can be more than the size given to toolfile_fromhandle.
    if (t->memory)
        return static_cast<long>(sysmem_handlesize(t->memory));
    long length = 0;
    if (t->file && sysfile_seam_geteof(file_of(t), &length) != 0)
        return 0;
    return length;
}

// Also the free method of the class. An error in this last flush goes unreported, so a writer that
// needs the result calls toolfile_finish first.
KIV_EXPORT void toolfile_free(toolfile* t)
{
    if (!t)
        return;
    if (t->writing)
        flush(t);
    release_memory(t);
    if (t->file) {
        sysfile_seam_close(file_of(t));
        t->file = nullptr;
    }
}

// Frees the handle even when it was borrowed, so the caller must not use it afterwards. The stream
// itself remains and reads as ended.
KIV_EXPORT void toolfile_freedata(toolfile* t)
{
    if (!t || !t->memory)
        return;
    sysmem_lockhandle(t->memory, 0);
    sysmem_freehandle(t->memory);
    t->memory = nullptr;
    t->ownsmemory = 0;
    t->position = t->dataend = t->buffer;
}

KIV_EXPORT short toolfile_check(toolfile* t, long version)
{
    if (t)
        t->header = version;
    // Versions 2 and 3 give 0, others 1; the version is stored in the stream either way.
    return version == 2 || version == 3 ? 0 : 1;
}

KIV_EXPORT void toolfile_initclass(void)
{
    std::call_once(g_register_once, [] {
        if (kivclass* c = toolfile_class())
            class_register(gensym("box"), c);
    });
}

}  // extern "C"
