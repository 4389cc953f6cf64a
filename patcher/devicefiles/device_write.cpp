// Writing a device file: the saved patcher file is read back and written again, as tagged
// blocks, under the same name with the device suffix. The new file is written beside the old
// one and renamed over it, so a failed write leaves the old device file whole.
#include <cstdio>
#include <cstring>
#include <string>

#include "files/fileops_internal.h"
#include "kiv/fileops.h"
#include "kiv/jdevicefile.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// The name with its suffix (after the last dot past the first character) replaced.
std::string device_name(const char* name)
{
    std::string base(name);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0 && base.find('/', dot) == std::string::npos)
        base.resize(dot);
    return base + ".aqvd";
}

// The native path of the device file: a path name, or an item of the folder.
bool native_target(const std::string& name, short path, std::string& out)
{
    return kiv::files::native_pathname(path, name.c_str(), out) || kiv::files::native_item(path, name.c_str(), out);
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
    std::string native;
    if (!native_target(target, path, native)) {
        error("Could not open %s for writing", target.c_str());
        sysmem_freehandle(blocks);
        return -1;
    }
    const short err = kiv::files::replace_native(native, *blocks, static_cast<size_t>(sysmem_handlesize(blocks)));
    sysmem_freehandle(blocks);
    if (err != 0) {
        error("%s: could not write the device file", target.c_str());
        return -1;
    }
    return 0;
}

}  // extern "C"
