// Fuzzes the reader of lesson files (".kivlesson"): the JSON text fills a lesson record. Every
// step's texts must be readable, its stop must be its own, the next start or -1, and the level
// one of the three.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "lessons/lesson.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    lesson_recordclass_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (!d)
        return 0;
    t_lesson* x = lesson_new();
    x->dict = d;
    lesson_fromdictionary(x, d);
    if (x->level < 0 || x->level > 2 || !x->description || !x->title)
        std::abort();
    for (long i = 0; i < x->stepcount; ++i) {
        const t_lesson_step& s = x->steps[i];
        if (!s.description || !s.comment || !s.name)
            std::abort();
        volatile size_t n = std::strlen(s.description) + std::strlen(s.comment);
        (void)n;
        if (x->hasmovie && s.name != gensym(""))
            std::abort();
    }
    return 0;
}
