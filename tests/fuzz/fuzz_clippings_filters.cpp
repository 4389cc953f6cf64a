// Fuzzes the clippings menus' filters on a snippet file: the input is the file's text. Every
// input reads as a type or as none, and each domain's answer follows that type.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "appobject/clippings_filters.h"
#include "fuzz_support.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (!kiv::fuzz::input_as_file(data, size, "clip.kivsnip", &path, &name[0]))
        return 0;
    symbol* type = kiv::app::snippet_type(name, path);
    if (!type)
        std::abort();
    constexpr unsigned int kText = 0x54455854;  // 'TEXT'
    const long box = kiv::app::clippings_filter_box(kText, name, path);
    const long dsp = kiv::app::clippings_filter_dsp(kText, name, path);
    const long zyt = kiv::app::clippings_filter_zyt(kText, name, path);
    if (box != (type->name[0] ? 1 : 0) || dsp != (type == gensym("womaudio") ? 0 : 1) ||
        zyt != (type == gensym("womvexlin") ? 0 : 1))
        std::abort();
    return 0;
}
