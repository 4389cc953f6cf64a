// Shared by the dictionary tests: kernel classes, values that report their frees, and helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dictionary/dictionary_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace kiv::test {

// The kernel classes the dictionary relies on, in start-up order.
class DictionaryEnvironment : public ::testing::Environment {
public:
    // GoogleTest calls this once, after main starts and before the first test, so no test body
    // runs ahead of the class registrations.
    void SetUp() override
    {
        linklist_initclass();
        hashtab_initclass();
        atomarray_init();
        string_initclass();
        dictionary_initclass();
    }
};

// Being inline, this is a single variable however many test sources include the header, so the
// environment is registered once. GoogleTest takes ownership of the pointer; nothing here may
// delete it.
inline ::testing::Environment* const dictionary_environment =
    ::testing::AddGlobalTestEnvironment(new DictionaryEnvironment);

inline symbol* S(const char* text)
{
    return gensym(text);
}

// Values that record their frees by id. "clonable" objects answer "object_clone" with a new
// object whose id is 1000 more; "plain" objects cannot be cloned.
struct tracked {
    // Must stay the first member: the kernel handles the value as an object*, and the casts back
    // to tracked* rely on both having the same address.
    object ob;
    int id;
};

class Frees {
public:
    void add(int id)
    {
        std::lock_guard<std::mutex> lk(mutex_);
        ids_.push_back(id);
    }
    // Tells a leak from a double free: 0 means never freed since the last clear(), 1 freed once, 2
    // freed twice.
    int count(int id) const
    {
        std::lock_guard<std::mutex> lk(mutex_);
        int n = 0;
        for (int i : ids_)
            n += i == id;
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lk(mutex_);
        ids_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> ids_;
};

inline Frees& frees()
{
    // One record shared by the whole process, so ids from earlier tests stay in it until a test
    // calls clear().
    static Frees f;
    return f;
}

inline void tracked_free(tracked* x)
{
    frees().add(x->id);
}

// Declared early because tracked_clone calls it, while its own definition needs tracked_class,
// which registers tracked_clone.
tracked* make_clonable(int id);

inline tracked* tracked_clone(tracked* x)
{
    // Cloning id 7 gives 1007, and cloning that gives 2007, so frees of a copy are counted apart
    // from frees of its source.
    return make_clonable(x->id + 1000);
}

inline kivclass* tracked_class(bool clonable)
{
    using kiv::objects::as_method;
    static kivclass* plain =
        class_new("test_dict_plain", nullptr, as_method(&tracked_free), sizeof(tracked), nullptr, 0);
    static kivclass* cloning = [] {
        kivclass* c = class_new("test_dict_clonable", nullptr, as_method(&tracked_free), sizeof(tracked), nullptr, 0);
        class_addmethod(c, as_method(&tracked_clone), "object_clone", atomtype_cant, 0);
        return c;
    }();
    return clonable ? cloning : plain;
}

inline tracked* make_tracked(int id, bool clonable)
{
    auto x = static_cast<tracked*>(object_alloc(tracked_class(clonable)));
    x->id = id;
    return x;
}

inline tracked* make_clonable(int id)
{
    return make_tracked(id, true);
}

inline tracked* make_plain(int id)
{
    return make_tracked(id, false);
}

// A dictionary freed at the end of the scope.
struct DictDeleter {
    void operator()(t_dictionary* d) const { object_free(d); }
};
using Dict = std::unique_ptr<t_dictionary, DictDeleter>;

inline Dict make_dict(t_atom_long slots = 0)
{
    return Dict(dictionary_new_hashsize(slots));
}

inline std::vector<std::string> ordered_keys(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    std::vector<std::string> out;
    // A failed call returns an empty list, which callers cannot tell from an empty dictionary.
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0)
        return out;
    for (long i = 0; i < n; ++i)
        out.push_back(keys[i]->name);
    dictionary_freekeys(d, n, keys);
    return out;
}

// The argument's type picks the overload. A plain int converts equally well to t_atom_long and
// double, so the call is ambiguous: write A(t_atom_long{3}).
inline atom A(t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return a;
}

inline atom A(double v)
{
    atom a;
    atom_setfloat(&a, v);
    return a;
}

inline atom A(symbol* s)
{
    atom a;
    atom_setsym(&a, s);
    return a;
}

inline atom A(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

inline std::vector<t_atom_long> longs_of(long ac, const atom* av)
{
    std::vector<t_atom_long> out;
    for (long i = 0; i < ac; ++i)
        out.push_back(atom_getlong(&av[i]));
    return out;
}

}  // namespace kiv::test
