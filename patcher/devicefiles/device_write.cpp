// Writing a device file: the saved patcher file is read back and written again, as tagged
// blocks, under the same name with the device suffix.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/fileops.h"
#include "kiv/jdevicefile.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

constexpr t_fourcc kAqvdType = 0x61717664;  // 'aqvd'

// The name with its suffix (after the last dot past the first character) replaced.
std::string device_name(const char* name)
{
    std::string base(name);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0 && base.find('/', dot) == std::string::npos)
        base.resize(dot);
    return base + ".aqvd";
}

bool write_all(t_filehandle fh, t_handle h)
{
    t_ptr_int count = static_cast<t_ptr_int>(sysmem_handlesize(h));
    const t_ptr_int wanted = count;
    return sysfile_write(fh, &count, *h) == 0 && count == wanted && sysfile_seteof(fh, wanted) == 0;
}

}  // namespace

extern "C" {

t_fourcc aqvd_kindcode(symbol* kindname)
{
    const char* k = kindname ? kindname->name : "";
    if (!std::strcmp(k, "midi") || !std::strcmp(k, "m"))
        return AQVD_KIND_MIDI;
    if (!std::strcmp(k, "instrument") || !std::strcmp(k, "i"))
        return AQVD_KIND_INSTRUMENT;
    if (!std::strcmp(k, "notealgorithm_generator"))
        return AQVD_KIND_NOTEGEN;
    if (!std::strcmp(k, "notealgorithm_transformation"))
        return AQVD_KIND_NOTETRANS;
    return AQVD_KIND_AUDIO;
}

t_kiv_err aqvd_makefile(symbol* kindname, const char* name, short path, symbol* browsertext)
{
    if (!name || !*name)
        return -1;
    t_handle saved = nullptr;
    t_filehandle in = nullptr;
    if (path_opensysfile(name, path, &in, 1) != 0 || !in)
        return -1;
    const t_kiv_err readerr = sysfile_readtohandle(in, &saved);
    sysfile_close(in);
    const t_atom_long length = saved ? sysmem_handlesize(saved) : 0;
    if (readerr != 0 || length <= 0) {
        if (saved)
            sysmem_freehandle(saved);
        return -1;
    }
    t_handle blocks = aqvd_makeblocks(aqvd_kindcode(kindname), browsertext, *saved, length);
    sysmem_freehandle(saved);
    if (!blocks)
        return -1;
    const std::string target = device_name(name);
    t_filehandle out = nullptr;
    if (path_createsysfile(target.c_str(), path, kAqvdType, &out) != 0 || !out) {
        out = nullptr;
        if (path_opensysfile(target.c_str(), path, &out, 3) != 0 || !out) {
            error("Could not open %s for writing", target.c_str());
            sysmem_freehandle(blocks);
            return -1;
        }
    }
    const bool written = write_all(out, blocks);
    sysfile_close(out);
    sysmem_freehandle(blocks);
    if (!written) {
        error("%s: could not write the device file", target.c_str());
        return -1;
    }
    return 0;
}

}  // extern "C"
