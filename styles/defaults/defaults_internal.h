// The defaults object's record and the helpers its sources share.
#pragma once

#include <map>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jclassdefaults.h"
#include "kiv/symbol.h"

struct kivclass;

namespace kiv::styles::defaults {

// One pending change of an update transaction, owning its atoms.
struct Pending {
    t_defaults_update record{};
    std::vector<atom> oldv;
    std::vector<atom> newv;
};

// class name -> attribute name -> pending change.
using PendingTable = std::map<symbol*, std::map<symbol*, Pending>>;

}  // namespace kiv::styles::defaults

struct _defaults {
    object ob;
    void* obex;
    t_hashtab* classes;  // class name -> table (attribute name -> defaults attribute)
    t_atom_long transaction;
    kiv::styles::defaults::PendingTable* pending;  // null outside transactions
    t_atom_long changed;                           // a default of the program-wide object changed
};

namespace kiv::styles::defaults {

struct Syms {
    symbol* nobox = gensym("nobox");
    symbol* defaults = gensym("defaults");
    symbol* defs = gensym("defs");
    symbol* value = gensym("value");
    symbol* label = gensym("label");
    symbol* style = gensym("style");
    symbol* classname = gensym("classname");
    symbol* attrname = gensym("attrname");
    symbol* enumvals = gensym("enumvals");
    symbol* category = gensym("category");
    symbol* category_first = gensym("category_first");
    symbol* defaultname = gensym("defaultname");
    symbol* nodefaultname = gensym("nodefaultname");
    symbol* attributes = gensym("attributes");
    symbol* atomarray = gensym("atomarray");
    symbol* jpatcher = gensym("jpatcher");
    symbol* patcher_category = gensym("Patcher");
    symbol* object = gensym("object");
    symbol* atom = gensym("atom");
    symbol* empty = gensym("");
    symbol* box_patcher = gensym("#P");
    symbol* defaultvaluechanged = gensym("defaultvaluechanged");
    symbol* defaultupdatetransaction = gensym("defaultupdatetransaction");
};
const Syms& syms();

// The "defaults" class of this kernel run, made on first use.
kivclass* defaults_class();
// A new defaults object: registered in "nobox" under a unique name and attached to itself.
t_defaults* defaults_new();
// Whether the object is a live defaults object.
bool is_defaults(void* x);
// The per-class table of the defaults object (made when asked), or null.
t_hashtab* class_table(t_defaults* d, symbol* classname, bool create);

// The value attribute-attribute of a defaults attribute: an atom array that the defaults
// attribute owns, or atoms.
t_atomarray* value_object(void* defattr);
// A copy of the value's atoms (empty when there is none); false without a value.
bool value_atoms(void* defattr, std::vector<atom>& out);
// Replaces the value with a copy of the atoms (an atom array value keeps its object).
void value_store(void* defattr, long ac, const atom* av);
// Makes the "value" attribute-attribute of a new defaults attribute from a prototype atom:
// an atom array is copied, anything else kept as one atom.
void* value_attr_new(const atom* a);

// The atoms the object holds in the attribute; false when it cannot be read.
bool object_value(void* obj, symbol* attrname, std::vector<atom>& out);
bool same_atoms(long ac, const atom* av, const std::vector<atom>& other);

// Hands atoms out as an attribute getter does (into the caller's array, else a new block).
t_kiv_err give_out(const std::vector<atom>& values, t_atom_long* ac, atom** av);

// The defaults class's prototype dictionary: the factory values.
t_dictionary* factory_values();

}  // namespace kiv::styles::defaults
