// The kernel and the patcher layer started as the program starts them, plus small fakes of
// the boxes and cords that later layers make.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "classes/class_register.h"
#include "classes/method_call.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

inline symbol* sym(const char* s)
{
    return gensym(s);
}

// Started in the constructor, shut down in the destructor.
class PatcherLayer {
public:
    explicit PatcherLayer(t_atom_ulong flags = KIV_TARGET_EDITOR)
    {
        core = kiv_core_init(flags);
        patcher = kiv_patcher_init();
    }
    ~PatcherLayer()
    {
        obex_shutdown();
        kiv_core_deinit();
    }
    PatcherLayer(const PatcherLayer&) = delete;
    PatcherLayer& operator=(const PatcherLayer&) = delete;

    t_kiv_err core = -1;
    t_kiv_err patcher = -1;
};

// Takes a class a test registered out of its namespace, so that the name is free again for
// the next case. The record is kept for the program, as a registered class's is (a registered
// class's tables are frozen: class_free would not free what they hold).
inline void forget_class(const char* name_space, const char* name)
{
    static std::vector<void*> kept;
    t_hashtab* table = kiv::objects::class_table_of(sym(name_space), false);
    void* c = nullptr;
    if (!table || hashtab_lookup(table, sym(name), &c) != 0 || !c)
        return;
    hashtab_chuckkey(table, sym(name));
    kept.push_back(c);
}

// forget_class when the scope ends.
struct ClassForgotten {
    const char* name_space;
    const char* name;
    ~ClassForgotten() { forget_class(name_space, name); }
};

// A patcher made by name with the given atoms, as loaders and externals make one.
inline t_jpatcher* new_patcher(std::vector<atom> args = {})
{
    return static_cast<t_jpatcher*>(
        object_new_typed(sym("nobox"), sym("jpatcher"), static_cast<t_atom_long>(args.size()), args.data()));
}

// A patcher made while "#P" names the parent, as one made inside the parent's construction or
// load; "#P" is given back afterwards.
inline t_jpatcher* new_patcher_in(void* parent, std::vector<atom> args = {})
{
    symbol* bound = sym("#P");
    void* before = bound->binding;
    bound->binding = parent;
    t_jpatcher* made = new_patcher(std::move(args));
    bound->binding = before;
    return made;
}

inline std::vector<atom> numbers(std::initializer_list<double> values)
{
    std::vector<atom> out;
    for (double v : values) {
        atom a;
        atom_setfloat(&a, v);
        out.push_back(a);
    }
    return out;
}

// The attribute's value as doubles (symbols and objects are not numbers: NaN).
inline std::vector<double> attr_numbers(void* x, const char* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(x, sym(name), &ac, &av) == 0) {
        for (t_atom_long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
        sysmem_freeptr(av);
    }
    return out;
}

// Journal of frees and freebangs of the fakes, in order.
inline std::vector<std::string>& journal()
{
    static std::vector<std::string> entries;
    return entries;
}

// A box or cord stand-in: its name goes to the journal when it is freed or gets "freebang";
// `sub` is a patcher it shows (answered through "subpatcher").
struct fake_item {
    object ob;
    const char* name;
    t_jpatcher* sub;
};

inline void fake_item_free(fake_item* x)
{
    journal().push_back(std::string("free ") + x->name);
    if (x->sub)
        object_free(x->sub);
}

inline void fake_item_freebang(fake_item* x)
{
    journal().push_back(std::string("freebang ") + x->name);
}

inline void* fake_item_subpatcher(fake_item* x, t_atom_long index, void*)
{
    return index == 0 ? x->sub : nullptr;
}

inline kivclass* fake_item_class()
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("fake_item", nullptr, as_method(&fake_item_free), sizeof(fake_item), nullptr, 0);
        class_addmethod(k, as_method(&fake_item_freebang), "freebang", 0);
        class_addmethod(k, as_method(&fake_item_subpatcher), "subpatcher", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

inline fake_item* new_fake_item(const char* name, t_jpatcher* sub = nullptr)
{
    auto x = static_cast<fake_item*>(object_alloc(fake_item_class()));
    x->name = name;
    x->sub = sub;
    return x;
}

// Boxes are their own objects.
class BoxesAreObjects : public kiv::CoreInterface {
public:
    BoxesAreObjects() { kiv::set_core_interface(this); }
    ~BoxesAreObjects() { kiv::set_core_interface(nullptr); }
    void object_poststring(object*, long, long, const char*) override {}
    object* jbox_get_object(object* box) override { return box; }
};

}  // namespace kiv::test
