// Help categories: class names, box texts, patcher tags and general help names map to
// categories, and categories to general help files with their item names.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/attr.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "nametab/nametab_internal.h"
#include "objects/app_interfaces.h"

namespace kiv::nametab {

namespace {

using SymbolLists = std::unordered_map<symbol*, std::vector<symbol*>>;

// One lock covers all the maps, so a lookup that goes from key to categories to help files sees a
// consistent state.
struct Categories {
    std::mutex lock;
    SymbolLists by_table[kHelpTableCount];
    SymbolLists helpfiles;  // category -> help file names
    SymbolLists helpitems;  // category -> item names, parallel to helpfiles
};

Categories& categories()
{
    static Categories* c = new Categories;
    return *c;
}

// The help files and items of each category listed under key in the table.
void collect(HelpTable table, symbol* key, std::vector<symbol*>& files, std::vector<symbol*>& items)
{
    if (!key)
        return;
    Categories& c = categories();
    std::lock_guard<std::mutex> hold(c.lock);
    auto found = c.by_table[table].find(key);
    if (found == c.by_table[table].end())
        return;
    // Categories come in the order they were added, and a file listed under two of them appears
    // twice.
    for (symbol* category : found->second) {
        // A category without help gets an empty list inserted here, so even this lookup writes to
        // the maps and needs the lock.
        const std::vector<symbol*>& f = c.helpfiles[category];
        const std::vector<symbol*>& i = c.helpitems[category];
        files.insert(files.end(), f.begin(), f.end());
        items.insert(items.end(), i.begin(), i.end());
    }
}

// The first word of an object box's text: blank, tab, return and line feed end it.
symbol* first_word(object* box)
{
    void* field = object_attr_getobj(box, gensym("textfield"));
    if (!field)
        return nullptr;
    char* text = nullptr;
    t_atom_long size = 0;
    object_method(field, gensym("gettextptr"), &text, &size);
    if (!text)
        return nullptr;
    // At most 1023 bytes are read, which also bounds the length of the word.
    std::string word(text, strnlen(text, 1023));
    // Without a delimiter find_first_of gives npos, and erase throws for a position past the end,
    // hence the clamp to the size. For "metro 500" the position is 5 and "metro" remains; a
    // leading blank gives 0, an empty word and so a null result.
    word.erase(std::min(word.find_first_of(" \t\r\n"), word.size()));
    return word.empty() ? nullptr : gensym(word.c_str());
}

// One slot is enough, as later tags are not used. A missing or empty tag becomes null, which
// collect skips.
symbol* first_tag(object* patcher)
{
    symbol* tags[1] = {nullptr};
    if (object_attr_getsym_array(patcher, gensym("tags"), 1, tags) < 1 || !tags[0] || !*tags[0]->name)
        return nullptr;
    return tags[0];
}

// The result belongs to the caller and is null when the allocation fails. An empty list is not
// expected: nametab_generalhelpforbox returns before it gets here.
symbol** block_of(const std::vector<symbol*>& v)
{
    auto block = reinterpret_cast<symbol**>(sysmem_newptr(v.size() * sizeof(symbol*)));
    if (block)
        std::memcpy(block, v.data(), v.size() * sizeof(symbol*));
    return block;
}

}  // namespace

void helpcategory_add(HelpTable table, symbol* key, symbol* category)
{
    Categories& c = categories();
    std::lock_guard<std::mutex> hold(c.lock);
    c.by_table[table][key].push_back(category);
}

// Both lists grow under one hold of the lock, because the file at index i is matched with the item
// at index i.
void categoryhelp_add(symbol* category, symbol* helpfile, symbol* item)
{
    Categories& c = categories();
    std::lock_guard<std::mutex> hold(c.lock);
    c.helpfiles[category].push_back(helpfile);
    c.helpitems[category].push_back(item);
}

}  // namespace kiv::nametab

using namespace kiv::nametab;

// Results are gathered in a fixed order: class name, general help name, first word, first tag.
// With a null box or no match the two array pointers are left unwritten, so callers must go by the
// count.
extern "C" void nametab_generalhelpforbox(object* box, t_atom_long* count, symbol*** filenames, symbol*** itemnames)
{
    if (count)
        *count = 0;
    if (!box)
        return;
    std::vector<symbol*> files;
    std::vector<symbol*> items;
    object* inside = kivcore_jbox_get_object(box);
    // A box that holds no object is looked up by its own class.
    collect(kClassName, object_classname(inside ? inside : box), files, items);
    if (inside)
        collect(kGeneralHelp, static_cast<symbol*>(object_method(inside, gensym("generalhelpname"))), files, items);
    if (object_classname(box) == gensym("newobj"))
        collect(kText, first_word(box), files, items);
    if (inside && object_classname(inside) == gensym("jpatcher"))
        collect(kTag, first_tag(inside), files, items);
    // Keeps both arrays the length that count reports, with the empty symbol for a file without an
    // item.
    items.resize(files.size(), gensym(""));
    if (count)
        *count = static_cast<t_atom_long>(files.size());
    if (files.empty())
        return;
    if (filenames)
        *filenames = block_of(files);
    if (itemnames)
        *itemnames = block_of(items);
}
