// Fuzzes the reader of collection files and collection lists (".kivcoll" files, the factory
// "factory_content.json" and the lists handed to collection_updatefromdictionary): the JSON text
// becomes a list of collections. Every name the list gives must find its collection, and the
// list written back to a dictionary and read again must give the same names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "fuzz_support.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

std::vector<symbol*> list_names(t_collectionlist* list)
{
    long n = 0;
    symbol** names = nullptr;
    collectionlist_getnames(list, &n, &names);
    std::vector<symbol*> out(names, names + (names ? n : 0));
    if (names)
        sysmem_freeptr(names);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    collection_initclass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (!d)
        return 0;
    // One collection's own file.
    if (t_collection* one = collection_fromdictionary(d)) {
        if (t_atomarray* contents = static_cast<t_atomarray*>(object_method(one, gensym("getcontents"))))
            object_free(contents);
        object_free(object_clone(one));
        object_free(one);
    }
    t_collectionlist* list = collectionlist_fromdictionary(d);
    object_free(d);
    if (!list)
        return 0;
    const std::vector<symbol*> names = list_names(list);
    for (symbol* name : names)
        if (!collectionlist_getnamed(list, name))
            abort();
    if (t_dictionary* back = collectionlist_todictionary(list)) {
        t_collectionlist* again = collectionlist_fromdictionary(back);
        if (!again || list_names(again) != names)
            abort();
        object_free(again);
        object_free(back);
    }
    object_free(list);
    return 0;
}
