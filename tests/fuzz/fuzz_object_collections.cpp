// Fuzzes the reading back of the object collections: the input is the text of the simple
// preferences ("kivsimplepreferences.json"), whose "objectcollection" entry is restored, recorded
// into and saved. Whatever the entry holds, the saved form must restore to the same lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collections/objectcollection.h"
#include "console/reveal.h"
#include "fuzz_support.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcollection_hooks.h"
#include "kiv/jtextfield.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "prefs/simpleprefs.h"

namespace {

t_dictionary* s_fuzz_simpleprefs = nullptr;

t_dictionary* saved_collections()
{
    object* d = nullptr;
    if (dictionary_getdictionary(s_fuzz_simpleprefs, gensym("objectcollection"), &d) != 0 || !d)
        std::abort();  // saving always stores a dictionary
    return reinterpret_cast<t_dictionary*>(d);
}

bool same_atoms(long ac, const atom* av, long bc, const atom* bv)
{
    if (ac != bc)
        return false;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) != atom_gettype(bv + i) || av[i].a_w.w_long != bv[i].a_w.w_long)
            return false;
    return true;
}

// Every key of a names a dictionary of lists that b holds the same.
bool same_collections(t_dictionary* a, t_dictionary* b)
{
    if (dictionary_getentrycount(a) != dictionary_getentrycount(b))
        return false;
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys(a, &n, &keys);
    bool same = true;
    for (long i = 0; same && i < n; ++i) {
        object* la = nullptr;
        object* lb = nullptr;
        if (dictionary_getdictionary(a, keys[i], &la) != 0 || dictionary_getdictionary(b, keys[i], &lb) != 0) {
            same = false;
            break;
        }
        auto* da = reinterpret_cast<t_dictionary*>(la);
        auto* db = reinterpret_cast<t_dictionary*>(lb);
        long m = 0;
        symbol** lists = nullptr;
        dictionary_getkeys(da, &m, &lists);
        same = dictionary_getentrycount(da) == dictionary_getentrycount(db);
        for (long j = 0; same && j < m; ++j) {
            long ac = 0, bc = 0;
            atom* av = nullptr;
            atom* bv = nullptr;
            same = dictionary_getatoms(da, lists[j], &ac, &av) == 0 && dictionary_getatoms(db, lists[j], &bc, &bv) == 0 &&
                   same_atoms(ac, av, bc, bv);
        }
        if (lists)
            dictionary_freekeys(da, m, lists);
    }
    if (keys)
        dictionary_freekeys(a, n, keys);
    return same;
}

}  // namespace

// What the collections use of the preferences, the editor and the inspector.
extern "C" t_dictionary* simpleprefs_dictionary(void)
{
    return s_fuzz_simpleprefs;
}
extern "C" void jeditor_setcollectionhooks(const t_jeditor_collection_hooks*) {}
extern "C" void object_show(t_atom_long, object**, atom*) {}
extern "C" object* jbox_get_textfield(object*)
{
    return nullptr;
}
extern "C" char* textfield_getptr(object*)
{
    return nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    s_fuzz_simpleprefs = dictionary_fromjson(text.c_str());
    if (!s_fuzz_simpleprefs)
        return 0;
    objectcollection_initclass();
    for (const char* list : {"recent", "favorite"})
        objectcollection_addtext(gensym("box"), gensym("newobj"), gensym(list), gensym("fuzz"));
    objectcollection_save();
    t_dictionary* first = dictionary_clone(saved_collections());
    objectcollection_shutdown();
    objectcollection_initclass();
    objectcollection_save();
    if (!same_collections(first, saved_collections()))
        std::abort();
    object_free(first);
    objectcollection_shutdown();
    object_free(s_fuzz_simpleprefs);
    s_fuzz_simpleprefs = nullptr;
    return 0;
}
