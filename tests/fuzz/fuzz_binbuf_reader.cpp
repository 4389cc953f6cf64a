// Fuzz target of the binary binbuf reader: the input is a binary file held in memory, read
// into a binbuf (header check, records, symbol references), then written out as text.
#include <cstdint>
#include <cstring>

#include "kiv/binbuf.h"
#include "kiv/sysmem.h"
#include "kiv/toolfile.h"
#include "fuzz_support.h"
#include "binbuf/binbuf_binary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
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
