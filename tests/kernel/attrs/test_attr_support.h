// Shared fixture of the attribute tests: the attribute classes, and an owner class whose
// instances hold fields for offset attributes and record the notifications they hear.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kernel/objects/object_test_support.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"

namespace kiv::test {

// The fields offset and array attributes point into.
struct attr_owner {
    object ob;
    t_atom_long lval;
    double fval;
    symbol* sval;
    t_atom_long arr[4];
    t_atom_long arrcount;
    std::vector<std::pair<symbol*, void*>>* heard;  // (message, data) of notifications
};

inline void* attr_owner_notify(attr_owner* x, symbol*, symbol* msg, void*, void* data)
{
    if (x->heard)
        x->heard->emplace_back(msg, data);
    return nullptr;
}

inline void attr_owner_free(attr_owner* x)
{
    delete x->heard;
    x->heard = nullptr;
}

// Puts an attribute into a class's attribute table (made on first use).
inline void put_class_attr(kivclass* c, void* attr)
{
    if (!c->attributes)
        c->attributes = hashtab_new(101);
    hashtab_store(c->attributes, static_cast<t_attr*>(attr)->name, attr);
}

// A fresh owner class (unregistered) with the notify method.
inline kivclass* make_owner_class(const std::string& base)
{
    attr_init();
    kivclass* c = class_new(unique_name(base).c_str(), nullptr, kiv::objects::as_method(&attr_owner_free),
                            sizeof(attr_owner), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&attr_owner_notify), "notify", atomtype_cant, 0);
    return c;
}

// An owner that hears its own notifications.
inline attr_owner* make_owner(kivclass* c)
{
    auto x = static_cast<attr_owner*>(object_alloc(c));
    x->heard = new std::vector<std::pair<symbol*, void*>>();
    object_obex_enforce(x);
    object_obex_autostimulate_set(x, 1);
    return x;
}

inline int count_heard(const attr_owner* x, const char* msg, void* data = nullptr)
{
    int n = 0;
    for (auto& h : *x->heard) {
        if (h.first == gensym(msg) && (!data || h.second == data))
            ++n;
    }
    return n;
}

// Reads a value through the attribute's "get" message into a vector of atoms.
inline std::vector<atom> get_atoms(void* attr, void* owner)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_method(attr, gensym("get"), owner, &ac, &av);
    std::vector<atom> out(av, av + (av ? ac : 0));
    sysmem_freeptr(av);
    return out;
}

inline void set_atoms(void* attr, void* owner, std::vector<atom> atoms)
{
    object_method(attr, gensym("set"), owner, reinterpret_cast<void*>(static_cast<t_atom_long>(atoms.size())),
                  atoms.data());
}

}  // namespace kiv::test
