// Objects for the outlet, inlet and proxy tests: a recording receiver, a float-only one, a
// plain sender, and a fake patcher interface.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kernel/objects/object_test_support.h"
#include "kiv/inlet.h"
#include "kiv/kernel.h"
#include "kiv/outlet.h"
#include "objects/app_patcher_interface.h"
#include "classes/method_call.h"

namespace kiv::test {

using kiv::objects::as_method;

// Every call a test object receives, as text ("in1 2", "int 1", "anything foo 1 2").
inline std::vector<std::string>& calls()
{
    static std::vector<std::string> c;
    return c;
}

inline std::string atoms_text(short ac, const atom* av)
{
    std::string t;
    for (short i = 0; i < ac; ++i) {
        t += ' ';
        if (av[i].a_type == atomtype_long)
            t += std::to_string(av[i].a_w.w_long);
        else if (av[i].a_type == atomtype_float)
            t += std::to_string(av[i].a_w.w_float);
        else if (av[i].a_type == atomtype_symbol)
            t += av[i].a_w.w_sym->name;
        else
            t += '?';
    }
    return t;
}

// A receiver with bang, int, float, in1, in2, ft1 and anything methods and a few outlets.
struct recorder {
    object ob;
    void* out;
    t_atom_long tag;
};

inline void* rec_bang(recorder*)
{
    calls().push_back("bang");
    return nullptr;
}
inline void* rec_int(recorder*, t_atom_long n)
{
    calls().push_back("int " + std::to_string(n));
    return nullptr;
}
inline void* rec_float(recorder*, double f)
{
    calls().push_back("float " + std::to_string(f));
    return nullptr;
}
inline void* rec_in1(recorder*, t_atom_long n)
{
    calls().push_back("in1 " + std::to_string(n));
    return nullptr;
}
inline void* rec_in2(recorder*, t_atom_long n)
{
    calls().push_back("in2 " + std::to_string(n));
    return nullptr;
}
inline void* rec_ft1(recorder*, double f)
{
    calls().push_back("ft1 " + std::to_string(f));
    return nullptr;
}
inline void* rec_anything(recorder*, symbol* s, short ac, atom* av)
{
    calls().push_back("anything " + std::string(s->name) + atoms_text(ac, av));
    return nullptr;
}

inline kivclass* recorder_class()
{
    static kivclass* c = registered_class("outlet_test_recorder", sizeof(recorder),
                                          {{as_method(&rec_bang), "bang", 0},
                                           {as_method(&rec_int), "int", atomtype_long},
                                           {as_method(&rec_float), "float", atomtype_float},
                                           {as_method(&rec_in1), "in1", atomtype_long},
                                           {as_method(&rec_in2), "in2", atomtype_long},
                                           {as_method(&rec_ft1), "ft1", atomtype_float},
                                           {as_method(&rec_anything), "anything", atomtype_gimme}});
    return c;
}

// A receiver that only has "float".
inline kivclass* float_only_class()
{
    static kivclass* c = registered_class("outlet_test_floatonly", sizeof(recorder),
                                          {{as_method(&rec_float), "float", atomtype_float}});
    return c;
}

// A receiver that only has "anything".
inline kivclass* anything_only_class()
{
    static kivclass* c = registered_class("outlet_test_anythingonly", sizeof(recorder),
                                          {{as_method(&rec_anything), "anything", atomtype_gimme}});
    return c;
}

// A sender with no methods.
inline kivclass* plain_class()
{
    static kivclass* c = registered_class("outlet_test_plain", sizeof(recorder), {});
    return c;
}

inline recorder* make(kivclass* c)
{
    return static_cast<recorder*>(object_alloc(c));
}

// A patcher interface whose top-level patcher of any object is the object itself (the
// object stored under "#P" is found first by the kernel), keeping the disabled bytes and the
// obtrusive errors shown.
class FakePatchers : public kiv::PatcherInterface {
public:
    FakePatchers() { kiv::set_patcher_interface(this); }
    ~FakePatchers() override { kiv::set_patcher_interface(nullptr); }

    object* jpatcher_get_toppatcher(object* x) override { return x; }
    char jpatcher_get_outletsdisabled(object* p) override { return disabled[p]; }
    void jpatcher_set_outletsdisabled(object* p, char v) override { disabled[p] = v; }
    void jpatcher_error_obtrusive_owner(_jpatcher* patcher, object* owner, const char* text, object* listener,
                                        t_atom_long, const char*, const char*, symbol*) override
    {
        shown.push_back({reinterpret_cast<object*>(patcher), owner, text, listener});
    }

    struct shown_error {
        object* patcher;
        object* owner;
        std::string text;
        object* listener;
    };
    std::map<object*, char> disabled;
    std::vector<shown_error> shown;
};

// An object whose "int" method counts and sends the value plus one out of `out`: connected
// to itself, a feedback loop.
struct looper {
    object ob;
    void* out;
    t_atom_long count;
};

inline void* looper_int(looper* x, t_atom_long n)
{
    ++x->count;
    outlet_int(x->out, n + 1);
    return nullptr;
}

inline kivclass* looper_class()
{
    static kivclass* c =
        registered_class("outlet_test_looper", sizeof(looper), {{as_method(&looper_int), "int", atomtype_long}});
    return c;
}

}  // namespace kiv::test
