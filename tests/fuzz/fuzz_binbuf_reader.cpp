// Fuzz target of the binary binbuf reader: the input is a binary file held in memory, read
// into a binbuf (header check, records, symbol references), then written out as text.
#include <cstdint>
#include <cstring>

#include "kiv/binbuf.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/sysmem.h"
#include "kiv/toolfile.h"
#include "objects/app_interfaces.h"
#include "binbuf/binbuf_binary.h"

namespace {

// Console lines are dropped: refusals are expected here.
class SilentCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
};

void set_up_once()
{
    static const bool done = [] {
        linklist_initclass();
        hashtab_initclass();
        static SilentCore core;
        kiv::set_core_interface(&core);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(size));
    if (!h)
        return 0;
    if (size)
        std::memcpy(*h, data, size);
    toolfile* t = toolfile_fromhandle(h, static_cast<long>(size));
    binbuf* b = binbuf_new();
    kiv::binbufs::read_binary(b, t, "fuzz");
    freeobject(t);
    sysmem_freehandle(h);

    t_handle text = sysmem_newhandle(0);
    long length = 0;
    binbuf_totext(b, text, &length);
    sysmem_freehandle(text);
    freeobject(b);
    kiv::binbufs::nounlock_set(0);
    return 0;
}
