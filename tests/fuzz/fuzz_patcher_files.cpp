// Fuzz target of patcher files: the text written to a patcher file and loaded as `kiv FILE`
// loads one (box and cord entries checked and parsed one by one as the boxes are made, or the
// whole text parsed when it is not laid out for that), with the objects layer's classes, then
// freed; the same text is also read whole as a JSON document. The kernel starts once, in a home
// folder of its own.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jloadbang.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/object.h"
#include "kiv/objects.h"
#include "kiv/path.h"

namespace {

short& patcher_home()
{
    static short path = 0;
    return path;
}

void start()
{
    static const bool done = [] {
        const std::string& pattern = kiv::fuzz::private_home("kiv_fuzz_patchers_");
        kiv::fuzz::start_quiet();
        if (kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME) != 0 || kiv_patcher_init() != 0 ||
            kiv_objects_init() != 0)
            abort();
        static kiv::fuzz::SilentCore core;
        kiv::set_core_interface(&core);
        char name[MAX_FILENAME_CHARS];
        if (path_frompathname(pattern.c_str(), &patcher_home(), name) != 0)
            abort();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    start();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(kiv::fuzz::private_home("kiv_fuzz_patchers_") + "/input.kivpat", std::ios::binary) << text;
    if (void* made = fileload("input.kivpat", patcher_home()))
        object_free(static_cast<object*>(made));
    loadbang_clearqueue();
    if (t_dictionary* d = dictionary_fromjson(text.c_str()))
        object_free(d);
    return 0;
}
