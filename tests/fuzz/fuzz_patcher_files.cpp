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

#include "fuzz_patcher_start.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jloadbang.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/object.h"
#include "kiv/objects.h"
#include "kiv/path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const short home = kiv::fuzz::start_patcher_runtime("kiv_fuzz_patchers_", kiv_objects_init);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(kiv::fuzz::private_home("kiv_fuzz_patchers_") + "/input.kivpat", std::ios::binary) << text;
    if (void* made = fileload("input.kivpat", home))
        object_free(static_cast<object*>(made));
    loadbang_clearqueue();
    if (t_dictionary* d = dictionary_fromjson(text.c_str()))
        object_free(d);
    return 0;
}
