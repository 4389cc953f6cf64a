// The named colours by category and label, for the colour menus.
#include <array>
#include <cstring>
#include <string_view>

#include "colors/jcolor_internal.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

constexpr std::string_view kThemeColors = "Kiv Theme Colors";

constexpr std::array<std::string_view, 5> kEssentialCategories = {
    "Kiv Theme Colors", "Patching", "Toolbar", "Arvo Theme Colors", "Kiv Console"};

// Null matches nothing, so a colour without a visibility is neither "essential" nor "hidden".
bool is(const char* text, std::string_view what)
{
    return text && what == text;
}

bool listed(const t_jcolor* c, bool essential)
{
    // Category and label both become dictionary keys below, so a colour lacking either cannot be
    // placed in a menu.
    if (!c->category || !c->label || !c->label[0])
        return false;
    // The short menu needs both a category from the list and the visibility "essential"; the full
    // one takes everything not explicitly excluded.
    if (essential) {
        for (std::string_view category : kEssentialCategories) {
            if (is(c->category, category))
                return is(c->visibility, "essential");
        }
        return false;
    }
    return !is(c->category, "Unused") && !is(c->visibility, "hidden");
}

// Byte order, except that the theme colours' key comes after every other key. Answers whether
// the left entry may stay in front of the right one.
t_atom_long menu_order(void* a, void* b)
{
    const char* left = dictionary_entry_getkey(static_cast<t_dictionary_entry*>(a))->name;
    const char* right = dictionary_entry_getkey(static_cast<t_dictionary_entry*>(b))->name;
    // The right side is tested first, so comparing the theme key with itself answers 1, as for
    // other equal keys.
    if (right == kThemeColors)
        return 1;
    if (left == kThemeColors)
        return 0;
    return std::strcmp(left, right) <= 0;
}

void sort_category(t_dictionary_entry* e, void*)
{
    atom value;
    dictionary_entry_getvalue(e, &value);
    // Only values that are objects are cast and sorted; these are the label dictionaries built
    // below.
    if (atom_gettype(&value) == atomtype_object)
        dictionary_sortentries(static_cast<t_dictionary*>(atom_getobj(&value)), &menu_order);
}

}  // namespace

extern "C" t_dictionary* jcolor_get_categorized_labels(t_atom_long essential)
{
    t_hashtab* table = kiv::styles::id_table();
    // Null means that no colours exist at all. When colours exist but none qualifies, the result
    // is an empty dictionary.
    if (hashtab_getsize(table) == 0)
        return nullptr;
    t_atom_long count = 0;
    symbol** ids = nullptr;
    hashtab_getkeys(table, &count, &ids);
    t_dictionary* result = dictionary_new();
    for (t_atom_long i = 0; i < count; ++i) {
        const t_jcolor* c = jcolor_lookup(ids[i]);
        if (!c || !listed(c, essential != 0))
            continue;
        symbol* category = gensym(c->category);
        object* labels = nullptr;
        // The first colour of a category makes its dictionary, and later ones find it there. The
        // result has the shape category, then label, then id name.
        if (dictionary_getdictionary(result, category, &labels) != 0 || !labels) {
            labels = reinterpret_cast<object*>(dictionary_new());
            dictionary_appenddictionary(result, category, labels);
        }
        dictionary_appendstring(reinterpret_cast<t_dictionary*>(labels), gensym(c->label), c->id->name);
    }
    // The key array belongs to the caller, while the symbols in it do not.
    if (ids)
        sysmem_freeptr(ids);
    // Labels are sorted within each category first, then the categories themselves, both with
    // menu_order.
    dictionary_funall(result, &sort_category, nullptr);
    dictionary_sortentries(result, &menu_order);
    return result;
}
