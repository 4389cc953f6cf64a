// The coll shared data and its "coll" box.
#include "dict/coll_data.h"

#include "common/method_cast.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Keeps keyed lists of atoms that several "coll" boxes can share under one name. The name's
// binding slot leads to the data: coll_new looks there, creates and binds the data if the slot is
// empty, and counts itself in holders, while coll_free counts down and frees the data with the
// last box. coll_init has to run first, since allocation and the class check in coll_data_of both
// use these pointers.
kivclass* s_coll_data_class = nullptr;
kivclass* s_coll_class = nullptr;

struct t_coll {
    object ob;
    t_coll_data* data;
};

t_coll_data* coll_data_new(symbol* name)
{
    auto x = static_cast<t_coll_data*>(object_alloc(s_coll_data_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->entries = new std::vector<t_coll_entry>();
    return x;
}

void coll_data_free(t_coll_data* x)
{
    // The slot is cleared only while it still points here, so a later binding of the name
    // survives.
    if (x->name && x->name->binding == x)
        x->name->binding = nullptr;
    delete x->entries;
}

void* coll_new(symbol*, long ac, atom* av)
{
    if (ac < 1 || av[0].a_type != atomtype_symbol || !av[0].a_w.w_sym->name[0])
        return nullptr;
    symbol* name = av[0].a_w.w_sym;
    t_coll_data* data = kiv::objects::coll_data_of(name);
    if (!data) {
        // A slot held by an object of another class is not overwritten; the box is refused
        // instead.
        if (name->binding)
            return nullptr;
        data = coll_data_new(name);
        if (!data)
            return nullptr;
        name->binding = data;
    }
    auto x = static_cast<t_coll*>(object_alloc(s_coll_class));
    if (!x)
        return nullptr;
    x->data = data;
    ++data->holders;
    return x;
}

void coll_free(t_coll* x)
{
    if (x->data && --x->data->holders <= 0)
        object_free(x->data);
}

void coll_store_message(t_coll* x, symbol*, long ac, atom* av)
{
    // A key with nothing after it is stored as an entry without atoms.
    if (ac >= 1 && x->data)
        kiv::objects::coll_store(x->data, av[0], ac - 1, av + 1);
}

}  // namespace

namespace kiv::objects {

void coll_init()
{
    static const bool done = [] {
        s_coll_data_class = class_new("coll_data", nullptr, as_method(coll_data_free), sizeof(t_coll_data), nullptr, 0);
        class_register(gensym("nobox"), s_coll_data_class);
        s_coll_class = class_new("coll", as_method(coll_new), as_method(coll_free), sizeof(t_coll), nullptr,
                                 atomtype_gimme, 0);
        add_method(s_coll_class, coll_store_message, "store", atomtype_gimme);
        class_register(gensym("box"), s_coll_class);
        return true;
    }();
    (void)done;
}

t_coll_data* coll_data_of(symbol* name)
{
    void* bound = name ? name->binding : nullptr;
    // The object is checked for validity before its class is read, and the cast relies on the
    // class matching.
    if (!bound || object_isnogood(bound) || object_class(bound) != s_coll_data_class)
        return nullptr;
    return static_cast<t_coll_data*>(bound);
}

void coll_store(t_coll_data* data, const atom& key, long ac, const atom* av)
{
    // Zeroing sets the key field that is not used to 0 or null, so the search below can compare
    // both fields for either kind of key.
    t_coll_entry entry{};
    if (key.a_type == atomtype_long) {
        entry.flags = COLL_ENTRY_INT_KEY;
        entry.int_key = key.a_w.w_long;
    } else if (key.a_type == atomtype_symbol) {
        entry.flags = COLL_ENTRY_SYM_KEY;
        entry.sym_key = key.a_w.w_sym;
    } else {
        return;
    }
    entry.atoms.assign(av, av + (ac > 0 ? ac : 0));
    for (t_coll_entry& e : *data->entries) {
        if (e.flags == entry.flags && e.int_key == entry.int_key && e.sym_key == entry.sym_key) {
            e.atoms = entry.atoms;
            return;
        }
    }
    // New keys go to the end and replaced ones keep their place: storing 3, 1 and 3 again leaves
    // the order 3, 1.
    data->entries->push_back(entry);
}

}  // namespace kiv::objects
