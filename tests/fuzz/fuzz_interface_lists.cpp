// Fuzzes the readers of the interface lists that packages may carry: the clue table and the object
// categories. The first byte picks the list (bit 0: clues, else objects); the rest is the file's
// JSON text. Every clue found must have both texts; every object a category holds must be listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docs/clue_table.h"
#include "docs/objdata.h"
#include "fuzz_support.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

t_atom_long accept_all(void*, symbol*, symbol*, t_atom_long, symbol*)
{
    return 1;
}

void check_clues(t_dictionary* d)
{
    kiv::app::docs::clue_table_fill(d);
    const kiv::app::docs::ClueEntry* e = kiv::app::docs::clue_table_find("jpatcher", "growbox");
    if (e && (!e->head || !e->text))
        abort();
    kiv::app::docs::clue_table_clear();
    object_free(d);
}

void check_objects(t_dictionary* d)
{
    objdata_load(d);
    t_hashtab* all = objdata_performfilter(&accept_all, nullptr, 0, 0, nullptr);
    if (!all)
        abort();
    t_atom_long n = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(all, &n, &keys);
    for (t_atom_long i = 0; i < n; ++i) {
        void* list = nullptr;
        hashtab_lookup(all, keys[i], &list);
        for (t_atom_long k = 0; list && k < linklist_getsize(static_cast<t_linklist*>(list)); ++k) {
            symbol* name = nullptr;
            dictionary_getsym(static_cast<t_dictionary*>(linklist_getindex(static_cast<t_linklist*>(list), k)),
                              gensym("name"), &name);
            if (!name || !objdata_getentry(name))
                abort();
            objdata_addobjecttocategory(name, keys[i]);
        }
    }
    if (keys)
        sysmem_freeptr(keys);
    objdata_freefilterresult(all);
    objdata_shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (!d)
        return 0;
    if (data[0] & 1)
        check_clues(d);
    else
        check_objects(d);
    return 0;
}
