#include "docs/clue_table.h"

#include <map>
#include <string>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/fileinfo.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::app::docs {
namespace {

constexpr const char* kFileName = "kivclues.json";

std::map<std::string, std::map<std::string, ClueEntry>>& table()
{
    static std::map<std::string, std::map<std::string, ClueEntry>> t;
    return t;
}

symbol* read_symbol(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    dictionary_getsym(d, gensym(key), &s);
    return s;
}

void each_dictionary(t_dictionary* d, const char* key, void (*fn)(t_dictionary*, void*), void* arg)
{
    object* array = nullptr;
    if (!d || dictionary_getatomarray(d, gensym(key), &array) != 0 || !array)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object)
            if (object* o = static_cast<object*>(atom_getobj(av + i)); o && object_classname(o) == gensym("dictionary"))
                fn(reinterpret_cast<t_dictionary*>(o), arg);
}

void add_element(t_dictionary* element, void* arg)
{
    auto* ids = static_cast<std::map<std::string, ClueEntry>*>(arg);
    symbol* id = read_symbol(element, "id");
    if (!id)
        return;
    symbol* head = read_symbol(element, "head");
    symbol* text = read_symbol(element, "text");
    ClueEntry entry;
    entry.head = head && head->name[0] ? symbol_tr(head) : gensym("");
    entry.text = text ? symbol_tr(text) : gensym("");
    (*ids)[id->name] = entry;
}

// A class entry without a "class" is skipped; a later entry of a class replaces the earlier one.
void add_class(t_dictionary* cls, void*)
{
    symbol* name = read_symbol(cls, "class");
    if (!name)
        return;
    auto& ids = table()[name->name];
    ids.clear();
    each_dictionary(cls, "elements", &add_element, &ids);
}

}  // namespace

void clue_table_fill(t_dictionary* clues)
{
    each_dictionary(clues, "clues", &add_class, nullptr);
}

void clue_table_read(short folder)
{
    t_fileinfo info{};
    if (path_fileinfo(kFileName, folder, &info) != 0)
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read(kFileName, folder, &d) != 0 || !d)
        return;
    clue_table_fill(d);
    object_free(d);
}

void clue_table_clear()
{
    table().clear();
}

const ClueEntry* clue_table_find(const char* classname, const char* id)
{
    if (!classname || !id)
        return nullptr;
    const auto cls = table().find(classname);
    if (cls == table().end())
        return nullptr;
    const auto entry = cls->second.find(id);
    return entry == cls->second.end() ? nullptr : &entry->second;
}

}  // namespace kiv::app::docs
