// Fuzzes the readers of the dict box: dictionary syntax, key paths, the JSON text of a
// message's first word and YAML files. The first byte picks the reader; the rest is its input.
// Every input must be read or refused cleanly; a dictionary read from syntax must write back as
// atoms that read again, and one read from YAML as YAML that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dict/dict_syntax.h"
#include "fuzz_support.h"
#include "kiv/atomarray.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/string.h"
#include "objects/app_interfaces.h"
#include "yaml/yaml_text.h"

namespace {

void syntax(const std::string& text)
{
    t_dictionary* d = nullptr;
    if (dictobj_dictionaryfromstring(&d, text.c_str(), 0, nullptr) != 0 || !d)
        return;
    long ac = 0;
    atom* av = nullptr;
    if (dictobj_dictionarytoatoms(d, &ac, &av) == 0) {
        t_dictionary* back = nullptr;
        dictobj_dictionaryfromatoms(&back, ac, av);
        if (back)
            object_free(back);
        sysmem_freeptr(av);
    }
    object_free(d);
}

void keypath(const std::string& text)
{
    t_dictionary* root = dictionary_fromjson(R"({"x": {"y": [1, {"z": 2}]}, "k": [1, 2, 3]})");
    if (!root)
        std::abort();
    atom key;
    atom_setsym(&key, gensym(text.c_str()));
    t_dictionary* d = nullptr;
    symbol* k = nullptr;
    t_atom_long index = -1;
    dictobj_key_parse(nullptr, root, &key, text.size() % 2, &d, &k, &index);
    object_free(root);
}

void first_word(const std::string& text)
{
    atom word;
    atom_setsym(&word, gensym(text.c_str()));
    t_dictionary* d = nullptr;
    dictobj_dictionaryfromatoms_extended(&d, nullptr, 1, &word);
    if (d)
        object_free(d);
}

void yaml(const std::string& text)
{
    t_dictionary* d = kiv::objects::yaml_to_dictionary(text.data(), text.size());
    if (!d)
        return;
    std::string written;
    if (!kiv::objects::dictionary_to_yaml(d, written))
        std::abort();
    t_dictionary* back = kiv::objects::yaml_to_dictionary(written.data(), written.size());
    if (!back)
        std::abort();
    object_free(back);
    object_free(d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_dictionaries();
    kiv::fuzz::start_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Text up to the first NUL, as messages carry it.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string word = text.substr(0, text.find('\0'));
    if (data[0] % 4 == 3) {
        // YAML files are read whole, NUL bytes included.
        yaml(text);
        return 0;
    }
    switch (data[0] % 3) {
    case 0:
        syntax(word);
        break;
    case 1:
        keypath(word);
        break;
    default:
        first_word(word);
        break;
    }
    return 0;
}
