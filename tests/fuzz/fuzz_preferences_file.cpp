// Fuzzes the reader of the preferences file: the input is the text of a
// "kivpreferences.kivpref", applied to a fresh object's attributes and rendered back. Every
// input must be read or refused cleanly, and each key it applied comes back in the rendering.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/preferences_file.h"

namespace {

kivclass* holder_class()
{
    static kivclass* const c = [] {
        attr_init();
        kivclass* k = class_new("fuzzprefsholder", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

bool obsolete(symbol* key)
{
    for (const char* k : {"fallback_fontname", "objectpalette_bgcolor", "setmixerasyncmode", "politeautocompletion"})
        if (std::strcmp(key->name, k) == 0)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (!kiv::fuzz::input_as_file(data, size, "kivpreferences.kivpref", &path, &name[0]))
        return 0;
    auto* x = static_cast<object*>(object_alloc(holder_class()));
    t_dictionary* read = nullptr;
    t_dictionary* prefs = nullptr;
    if (kiv::app::restore_attributes(x, false, name, "preferences", path, &read, &prefs) != 0) {
        if (read || prefs)
            std::abort();  // a refused file hands nothing out
        object_free(x);
        return 0;
    }
    t_dictionary* rendered = kiv::app::render_attributes(x, "preferences", 0);
    if (!rendered)
        std::abort();
    object* inner = nullptr;
    if (dictionary_getdictionary(rendered, gensym("preferences"), &inner) != 0 || !inner)
        std::abort();
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys(prefs, &count, &keys);
    for (long i = 0; i < count; ++i) {
        const bool kept = dictionary_hasentry(reinterpret_cast<t_dictionary*>(inner), keys[i]) != 0;
        if (kept == obsolete(keys[i]))
            std::abort();
    }
    if (keys)
        dictionary_freekeys(prefs, count, keys);
    object_free(rendered);
    object_free(read);
    object_free(x);
    return 0;
}
