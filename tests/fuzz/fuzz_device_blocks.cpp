// Fuzz target of the device block reader: the input is a device file held in memory. Blocks
// are read one after another, then searched by tag; every block read must lie inside the
// file, and a search must never move past the file's end. The device reader (kind, note and
// patcher block under a limit for the leading blocks) keeps to the file and its limit.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "kiv/jdevicefile.h"
#include "kiv/sysmem.h"

namespace {

constexpr t_fourcc kTags[] = {0x72656461, 0x70746368, 0x616E6E6F, 0};  // reda ptch anno, any

// Reads blocks (of the tag) until the reader refuses; checks each against the bytes left.
void read_all(char* data, size_t size, t_fourcc wanted)
{
    t_filehandle fh = nullptr;
    if (sysfile_openptrsize(data, size, 0, &fh) != 0 || !fh)
        std::abort();
    for (;;) {
        t_ptr_uint before = 0;
        sysfile_getpos(fh, &before);
        t_fourcc tag = wanted;
        t_uint32 length = 0;
        t_handle h = nullptr;
        if (loader_loadaqvd_nextblock_oftype(fh, &tag, &length, &h) != 0) {
            if (h || length || tag)
                std::abort();  // a refusal leaves nothing behind
            break;
        }
        t_ptr_uint after = 0;
        sysfile_getpos(fh, &after);
        if (after > size || after < before + 8 + length)
            std::abort();
        if (wanted && tag != wanted)
            std::abort();
        if ((length == 0) != (h == nullptr) || (h && sysmem_handlesize(h) != static_cast<t_atom_long>(length)))
            std::abort();
        if (h && std::memcmp(*h, data + after - length, length) != 0)
            std::abort();
        if (h)
            sysmem_freehandle(h);
    }
    sysfile_close(fh);
}

void read_device(char* data, size_t size, t_uint32 limit)
{
    t_filehandle fh = nullptr;
    if (sysfile_openptrsize(data, size, 0, &fh) != 0 || !fh)
        std::abort();
    t_fourcc kind = 1;
    t_handle note = nullptr, patcher = nullptr;
    const t_kiv_err err = aqvd_readdevice(fh, limit, &kind, &note, &patcher);
    sysfile_close(fh);
    if (err) {
        if (kind || note || patcher)
            std::abort();  // a refusal leaves nothing behind
        return;
    }
    const t_atom_long notesize = note ? sysmem_handlesize(note) : 0;
    const t_atom_long patchersize = patcher ? sysmem_handlesize(patcher) : 0;
    if (!kind || notesize + 8 > t_atom_long(limit) || size_t(notesize + patchersize) + 20 > size)
        std::abort();
    if (note)
        sysmem_freehandle(note);
    if (patcher)
        sysmem_freehandle(patcher);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    char* copy = static_cast<char*>(std::malloc(size ? size : 1));
    if (!copy)
        return 0;
    if (size)
        std::memcpy(copy, data, size);
    for (t_fourcc wanted : kTags)
        read_all(copy, size, wanted);
    for (t_uint32 limit : {0u, 12u, 128u, 0xFFFFFFFFu})
        read_device(copy, size, limit);
    std::free(copy);
    return 0;
}
