// State shared by the dynamic-colour sources: the per-object entries and the class data.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "kiv/jdynamiccolor.h"
#include "kiv/symbol.h"

namespace kiv::styles::dynamic {

struct Syms {
    symbol* empty = gensym("");
    symbol* dynamiccolor = gensym("dynamiccolor");
    symbol* dynamiccolor_default = gensym("dynamiccolor_default");
    symbol* dynamiccolor_owner = gensym("dynamiccolor_owner");
    symbol* expression = gensym("expression");
    symbol* possible = gensym("possible_dynamic_colors");
    symbol* arvoonly = gensym("dynamiccolor_arvoonly");
    symbol* classflags = gensym("dynamiccolor_classflags");
    symbol* saved = gensym("saved_attribute_attributes");
    symbol* attr_attr_save = gensym("attr_attr_save");
    symbol* save = gensym("save");
    symbol* dflt = gensym("default");
    symbol* alias = gensym("alias");
    symbol* jpatcher = gensym("jpatcher");
    symbol* patchlinecolor = gensym("patchlinecolor");
    symbol* default_plcolor = gensym("default_plcolor");
    symbol* symbol_type = gensym("symbol");
    symbol* long_type = gensym("long");
};

const Syms& syms();

// Class flag bits (kept in the class's extra table).
enum : t_atom_long { kHasDynamic = 1, kBuildAll = 2, kHostOnly = 4 };

t_atom_long class_flags(void* x);
bool in_class_table(void* x, symbol* table, symbol* attr);
// Names of the class's possible dynamic colours, in table order.
std::vector<symbol*> possible_names(void* x);
// The default name for the object (see object_attr_dynamiccolor_getdefault_ext_plus), host
// found out.
symbol* default_name(void* x, symbol* attr);
bool in_host(void* x);
t_jrgba colour_of(symbol* id);
// The host's legacy value of a colour (its name without "arvo_").
bool legacy_rgba(symbol* name, t_jrgba* out);
// A label becomes its colour's id.
symbol* resolve(symbol* name);

// One attribute's state in an object.
struct Entry {
    bool on = false;
    symbol* name = nullptr;
    t_jrgba regular{0, 0, 0, 0};
    int filltype = -1;
};

// The runtime list: attribute name to an entry, or to no entry (not dynamic for this object).
struct RuntimeList {
    std::vector<std::pair<symbol*, std::unique_ptr<Entry>>> items;

    std::pair<symbol*, std::unique_ptr<Entry>>* find(symbol* attr);
    Entry* entry(symbol* attr);
    void put(symbol* attr, std::unique_ptr<Entry> e);
    void remove(symbol* attr);
};

// The object's list, built (with the dictionary, or none) on first use.
RuntimeList* runtime_list(void* x, t_dictionary* d);
// The box dictionary saves the attribute's "expression" as the empty symbol (not following).
bool saved_not_following(t_dictionary* d, symbol* attr);
std::unique_ptr<Entry> new_entry(symbol* defname);
// The entry of a supported attribute; with create, made when allowed.
Entry* getinfo(void* x, symbol* attr, bool create);
// False when the patcher exception forbids an entry for the attribute.
bool patcher_allows(void* x, RuntimeList& list, symbol* attr);

// The object's own copy of the attribute once allocated, else null.
void* allocated_attr(void* x, symbol* attr);
void attr_alloc(void* x, symbol* attr);
// Stores the name, dropping the link to a different earlier one.
void store_name(void* x, symbol* attr, Entry& e, symbol* name);
void install_ext_hooks(void* classattr);

}  // namespace kiv::styles::dynamic
