// Fuzz target of style dictionaries: the saved form of a style (a style file, or each entry of
// a patcher file's "styles") read into a style, written back and read again, and merged into a
// patcher. The input is JSON text; the kernel starts once, in a home folder of its own.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_styles_start.h"
#include "fuzz_support.h"
#include "kiv/atom.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"

namespace {

void start()
{
    kiv::fuzz::start_styles("kiv_fuzz_styles_");
}

void read_style(t_dictionary* d, t_jpatcher* p)
{
    t_style* s = style_fromdictionary(d);
    if (s == nullptr)
        return;
    t_dictionary* saved = dictionary_new();
    style_appendtodictionary(s, saved);
    t_style* again = style_fromdictionary(saved);
    if (again != nullptr) {
        style_equal(s, again);
        style_free(again);
    }
    object_free(saved);
    style_free(s);
    t_atom_long conflict = 0;
    style_mergetopatcher(p, d, &conflict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start();
    const std::string text(reinterpret_cast<const char*>(data), size);
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (d == nullptr)
        return 0;
    auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    read_style(d, p);
    long count = 0;
    atom* entries = nullptr;
    if (dictionary_getatoms(d, gensym("styles"), &count, &entries) == 0)
        for (long i = 0; i < count; ++i)
            if (auto* entry = static_cast<t_dictionary*>(atom_getobj(entries + i));
                entry != nullptr && object_classname(entry) == gensym("dictionary"))
                read_style(entry, p);
    if (p != nullptr)
        object_free(p);
    object_free(d);
    return 0;
}
