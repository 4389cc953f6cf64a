/*
 * Loads clue texts from a dictionary into a two-level map, class name first and then id, and looks
 * them up again. A read from the JSON file ends in the same fill as a dictionary passed in
 * directly, so both add to what the table already holds. Head and text are translated while
 * loading, and a lookup then only searches the maps.
 */
#include "docs/clue_table.h"

#include <map>
#include <string>

#include "kiv/fileinfo.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "menus/interface_entries.h"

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

// Without an "id" the element is dropped; a missing head or text is stored as the empty symbol
// instead of null.
void add_element(t_dictionary* element, std::map<std::string, ClueEntry>* ids)
{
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
void add_class(t_dictionary* cls)
{
    symbol* name = read_symbol(cls, "class");
    if (!name)
        return;
    auto& ids = table()[name->name];
    ids.clear();
    each_dictionary(cls, "elements", [&ids](t_dictionary* element) { add_element(element, &ids); });
}

}  // namespace

void clue_table_fill(t_dictionary* clues)
{
    if (clues)
        each_dictionary(clues, "clues", &add_class);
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
    // The map holds copied names and symbols, nothing that points into the dictionary.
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
    // The pointer leads into the map: it holds until the class is filled again or the table is
    // cleared.
    return entry == cls->second.end() ? nullptr : &entry->second;
}

}  // namespace kiv::app::docs
