// Fuzzes the readers of interface translation files. The first byte picks the form (bit 0: comma-
// separated lines, else quoted pairs); the rest is the file's text. Every entry stored must be
// valid UTF-8 in both its source and its translation, whatever bytes the file held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "kiv/charset.h"
#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "text/translate.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    charset_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    t_hashtab* map = hashtab_new(0);
    hashtab_flags(map, HASHTAB_FLAG_REFERENCE);
    if (data[0] & 1)
        translation_processcsvfile(text.c_str(), map);
    else
        translation_processfile(text.c_str(), map);
    t_atom_long count = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(map, &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        void* value = nullptr;
        if (hashtab_lookup(map, keys[i], &value) != 0 || !value)
            abort();
        const char* translated = static_cast<symbol*>(value)->name;
        if (!charset_isvalidutf8(keys[i]->name, -1, nullptr) || !charset_isvalidutf8(translated, -1, nullptr))
            abort();
    }
    if (keys)
        sysmem_freeptr(keys);
    hashtab_chuck(map);
    return 0;
}
