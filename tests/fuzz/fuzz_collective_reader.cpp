// Fuzz target of the collective reader: the input is a collective file held in memory. Its
// directory is read; every entry found is looked up and its bytes read; whatever was read is
// written as a new directory, which must read back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/collective.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

namespace {

constexpr t_fourcc kCollectiveType = 0x71764063;  // qv@c

class SilentCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
};

void set_up_once()
{
    static const bool done = [] {
        static SilentCore core;
        kiv::set_core_interface(&core);
        return true;
    }();
    (void)done;
}

t_filehandle memory_file(const void* data, size_t size, long flags)
{
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(size));
    if (!h)
        std::abort();
    if (size)
        std::memcpy(*h, data, size);
    t_filehandle fh = nullptr;
    if (sysfile_openhandle(h, flags | SYSFILE_OWNSMEM, &fh) != 0)
        std::abort();
    return fh;
}

struct Seen {
    std::string name;
    t_fourcc type;
    int64_t flags;
    uint32_t offset, size;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> entries_of(t_xpcoll* x)
{
    long n = 0;
    t_xpcentry** list = xpcoll_getentries(x, &n);
    std::vector<Seen> out;
    for (long i = 0; i < n; ++i)
        out.push_back({list[i]->filename ? list[i]->filename->name : "", list[i]->type, list[i]->flags,
                       list[i]->offset, list[i]->size});
    return out;
}

// Every entry's bytes through the search interface; reads stay within the data.
void read_entries(t_xpcoll* x)
{
    for (const Seen& s : entries_of(x)) {
        t_filehandle fh = nullptr;
        if (s.name.empty() || xpcoll_openfile(s.name.c_str(), xpcoll_getvol(x), &fh, 1) != 0)
            continue;
        char buf[256];
        t_ptr_int count = sizeof(buf);
        while (sysfile_read(fh, &count, buf) == 0 && count > 0)
            count = sizeof(buf);
        sysfile_close(fh);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    t_filehandle fh = memory_file(data, size, 0);
    t_xpcoll* x = xpcoll_opensysfile("fuzz.qvf", kCollectiveType, fh, 0, 0, nullptr);
    if (!x) {
        sysfile_close(fh);
        return 0;
    }
    xpcoll_reference(x);
    read_entries(x);
    const std::vector<Seen> read = entries_of(x);

    // Written again over an empty collective, the directory reads back the same.
    static const uint8_t empty[] = {'q', 'v', '@', 'c', 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 16,
                                    'd', 'l', 's', 't', 0, 0, 0, 8};
    t_filehandle wfh = memory_file(empty, sizeof(empty), SYSFILE_WRITEABLE | SYSFILE_GROWABLE);
    t_xpcoll* w = xpcoll_opensysfile("write.qvf", kCollectiveType, wfh, 0, 0, nullptr);
    if (!w)
        std::abort();
    long n = 0;
    t_xpcentry** list = xpcoll_getentries(x, &n);
    for (long i = 0; i < n; ++i) {
        t_xpcentry* e = xpcoll_newentry(w);
        const t_xpcentry keep = *e;
        *e = *list[i];
        e->coll = keep.coll;
    }
    if (xpcoll_writedirectory(w) != 0)
        std::abort();
    t_handle out = nullptr;
    sysfile_setpos(wfh, SYSFILE_FROMSTART, 0);
    if (sysfile_readtohandle(wfh, &out) != 0)
        std::abort();
    t_filehandle rfh = memory_file(*out, static_cast<size_t>(sysmem_handlesize(out)), 0);
    sysmem_freehandle(out);
    t_xpcoll* again = xpcoll_opensysfile("again.qvf", kCollectiveType, rfh, 0, 0, nullptr);
    if (!again || entries_of(again) != read)
        std::abort();
    xpcoll_free(again);
    xpcoll_free(w);
    xpcoll_dereference(x);
    return 0;
}
