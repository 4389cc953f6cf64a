// Fixtures of the tests of named messages: stand-in patchers whose boxes live in a chosen
// scheduler, schedulers with a logical time set by hand, receivers that record what reaches
// them with a tag and the logical time, and messages sent straight to a box's methods.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "hub/through_internal.h"
#include "kiv/through.h"
#include "objects/objects_test_support.h"

namespace kiv::test {

// An unchained scheduler whose logical time is its own, moved by run().
class Sched {
public:
    explicit Sched(double start = 10.0)
    {
        s = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(s);
        run(start);
    }
    ~Sched() { freeobject(s); }
    Sched(const Sched&) = delete;
    Sched& operator=(const Sched&) = delete;
    // Runs the clocks due up to the time and leaves the scheduler there.
    void run(double until) { scheduler_run(s, until); }
    double now() const
    {
        double t = 0;
        scheduler_gettime(s, &t);
        return t;
    }
    t_scheduler* s;
};

// A stand-in patcher: boxes made through it record it as their patcher, and so live in its
// scheduler.
class Patch {
public:
    explicit Patch(t_scheduler* s)
    {
        static kivclass* c = [] {
            kivclass* k = class_new("named_test_patcher", nullptr, nullptr, sizeof(Stub), nullptr, 0);
            class_obexoffset_set(k, offsetof(Stub, obex));
            class_register(gensym("nobox"), k);
            return k;
        }();
        stub_ = object_alloc(c);
        object_obex_store(stub_, gensym("#S"), s);
    }
    ~Patch() { object_free(stub_); }
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;
    void* make(const char* cls, const char* args)
    {
        symbol* p = gensym("#P");
        void* was = p->binding;
        p->binding = stub_;
        void* x = make_box(cls, args);
        p->binding = was;
        return x;
    }

private:
    struct Stub {
        object ob;
        void* obex;
    };
    void* stub_;
};

// A nobox class of instances of the given size with the methods (function, selector, the one
// argument type or 0), registered under the name.
struct TestMethod {
    method fn;
    const char* name;
    int type;
};

inline kivclass* test_class(const char* name, long size, std::initializer_list<TestMethod> methods)
{
    kivclass* k = class_new(name, nullptr, nullptr, size, nullptr, 0);
    for (const TestMethod& m : methods) {
        if (m.type)
            class_addmethod(k, m.fn, m.name, m.type, 0);
        else
            class_addmethod(k, m.fn, m.name, 0);
    }
    class_register(gensym("nobox"), k);
    return k;
}

// Records "tag: message @time" for every message, in one log shared by several taggers.
struct Tagger {
    object ob;
    std::vector<std::string>* log;
    const char* tag;
    bool with_time;
};

inline void tagger_note(Tagger* x, const std::string& text)
{
    std::string line = std::string(x->tag) + ": " + text;
    if (x->with_time) {
        double t = 0;
        clock_getftime(&t);
        line += " @" + std::to_string(static_cast<long>(t));
    }
    x->log->push_back(line);
}
inline void tagger_int(Tagger* x, t_atom_long n)
{
    tagger_note(x, "int " + std::to_string(n));
}
inline void tagger_bang(Tagger* x)
{
    tagger_note(x, "bang");
}
inline void tagger_anything(Tagger* x, symbol* s, long ac, atom* av)
{
    std::string t = s->name;
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    tagger_note(x, t);
}

inline kivclass* tagger_class()
{
    static kivclass* c = test_class("named_test_tagger", sizeof(Tagger),
                                    {{to_method(&tagger_int), "int", atomtype_long},
                                     {to_method(&tagger_bang), "bang", 0},
                                     {to_method(&tagger_anything), "list", atomtype_gimme},
                                     {to_method(&tagger_anything), "anything", atomtype_gimme}});
    return c;
}

// A tagger cabled below outlet 0 of the box, freed with the Tag.
class Tag {
public:
    Tag(void* box, std::vector<std::string>& log, const char* tag, bool with_time = false)
    {
        t_ = static_cast<Tagger*>(object_alloc(tagger_class()));
        t_->log = &log;
        t_->tag = tag;
        t_->with_time = with_time;
        outlet_add(outlet_nth(box, 0), t_);
    }
    ~Tag() { object_free(t_); }
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;
    void* object() const { return t_; }

private:
    Tagger* t_;
};

// Sends the message parsed from the text ("int 5", "foo 1 2") to the box's method, as a
// thread of a scheduler would: no cord involved.
inline void message(void* box, const char* text)
{
    std::vector<atom> av = parse(text);
    if (av.empty() || av[0].a_type != atomtype_symbol)
        return;
    typedmess(box, av[0].a_w.w_sym, static_cast<short>(av.size() - 1), av.data() + 1);
}

// The hub bound to the name, or null.
inline t_through* hub_of(const char* name)
{
    void* b = gensym(name)->binding;
    return b && object_classname(b) == gensym("through") ? static_cast<t_through*>(b) : nullptr;
}

// The schedulers of the hub's peers, in list order.
inline std::vector<t_scheduler*> peer_schedulers(t_through* hub)
{
    std::vector<t_scheduler*> out;
    if (hub)
        for (t_through* p : *hub->peers)
            out.push_back(p->scheduler);
    return out;
}

}  // namespace kiv::test
