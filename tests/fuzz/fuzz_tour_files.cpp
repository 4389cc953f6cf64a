// Fuzzes the reader of tour files (".kivtour"): the JSON text fills a guide's title, size, lock
// state, colours and stops. Every stop must have its texts, a 0 or 1 transparency, and be found
// under its id as a stop of that id; a size is taken only from exactly two numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "tours/tourguide.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (!d)
        return 0;
    t_tourguide x{};
    x.width = 800;
    x.height = 600;
    x.title = gensym("Welcome");
    x.locked = 1;
    x.stopsbyid = hashtab_new(0);
    hashtab_flags(x.stopsbyid, HASHTAB_FLAG_DATA);
    long ac = 0;
    atom* av = nullptr;
    const bool sized = dictionary_getatoms(d, gensym("size"), &ac, &av) == 0 && ac == 2;
    tourguide_fromdictionary(&x, d);
    if (!x.title || (!sized && (x.width != 800 || x.height != 600)))
        std::abort();
    if (x.stopcount < 0 || (x.stopcount > 0) != (x.stops != nullptr))
        std::abort();
    for (long i = 0; i < x.stopcount; ++i) {
        const t_tourstop& s = x.stops[i];
        if (!s.id || !s.patcher || !s.subpatcher || (s.transparent != 0 && s.transparent != 1))
            std::abort();
        const t_tourstop* found = tourguide_stop(&x, s.id);
        if (!found || found->id != s.id || found < x.stops || found >= x.stops + x.stopcount)
            std::abort();
    }
    object_free(x.stopsbyid);
    if (x.stops)
        sysmem_freeptr(x.stops);
    object_free(d);
    return 0;
}
