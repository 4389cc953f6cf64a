// A one-box fixture patch driven by rows of steps: each step sends a message to an inlet and
// lists what every outlet sent, in order, as "outlet: message" ("1: bang", "0: int 5").
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "objects/objects_test_support.h"

namespace kiv::test {

struct TaggedCatcher {
    object ob;
    std::vector<std::string>* log;
    long outlet;
};

inline void tagged_add(TaggedCatcher* x, const std::string& text)
{
    x->log->push_back(std::to_string(x->outlet) + ": " + text);
}
inline void tagged_anything(TaggedCatcher* x, symbol* s, long ac, atom* av)
{
    std::string t = s->name;
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    tagged_add(x, t);
}
inline void tagged_bang(TaggedCatcher* x)
{
    tagged_add(x, "bang");
}
inline void tagged_int(TaggedCatcher* x, t_atom_long n)
{
    tagged_add(x, "int " + std::to_string(n));
}
// Ten significant digits: enough to tell 16777216 from 16777217.
inline void tagged_float(TaggedCatcher* x, double f)
{
    char buf[64];
    snprintf(buf, sizeof buf, "float %.10g", f);
    tagged_add(x, buf);
}

inline kivclass* tagged_catcher_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("objects_test_tagged_catcher", nullptr, nullptr, sizeof(TaggedCatcher), nullptr, 0);
        class_addmethod(k, to_method(&tagged_int), "int", atomtype_long, 0);
        class_addmethod(k, to_method(&tagged_float), "float", atomtype_float, 0);
        class_addmethod(k, to_method(&tagged_bang), "bang", 0);
        class_addmethod(k, to_method(&tagged_anything), "list", atomtype_gimme, 0);
        class_addmethod(k, to_method(&tagged_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A catcher recording into log with the tag n (an outlet number, or -1 for a named receiver).
inline TaggedCatcher* tagged_catcher(std::vector<std::string>* log, long n)
{
    auto* c = static_cast<TaggedCatcher*>(object_alloc(tagged_catcher_class()));
    c->log = log;
    c->outlet = n;
    return c;
}

// One box made from "class" and its argument text, every outlet caught into one log.
class BoxPatch {
public:
    BoxPatch(const char* cls, const char* args) : box_(make_box(cls, args))
    {
        if (!box_)
            return;
        for (long n = 0, count = outlet_count(box_); n < count; ++n) {
            catchers_.push_back(tagged_catcher(&log_, n));
            outlet_add(outlet_nth(box_, n), catchers_.back());
        }
    }
    ~BoxPatch()
    {
        if (box_)
            object_free(box_);
        for (TaggedCatcher* c : catchers_)
            object_free(c);
    }
    BoxPatch(const BoxPatch&) = delete;
    BoxPatch& operator=(const BoxPatch&) = delete;
    void* box() const { return box_; }
    // What the outlets sent for the message at the inlet.
    std::vector<std::string> send(const char* message, long inlet = 0)
    {
        log_.clear();
        kiv::test::send(box_, message, inlet);
        return log_;
    }
    // What the outlets sent for a message of any length given as atoms at the left inlet.
    std::vector<std::string> send(symbol* s, std::vector<atom>& av)
    {
        log_.clear();
        typedmess(box_, s, static_cast<t_atom_long>(av.size()), av.data());
        return log_;
    }

private:
    void* box_;
    std::vector<TaggedCatcher*> catchers_;
    std::vector<std::string> log_;
};

struct Step {
    long inlet;
    const char* message;
    std::vector<std::string> out;
};

struct BoxCase {
    const char* cls;
    const char* args;
    std::vector<Step> steps;
};

// Runs each case on a fresh box: every step's outputs must be exactly the listed ones.
inline void run_cases(std::initializer_list<BoxCase> cases)
{
    for (const BoxCase& c : cases) {
        BoxPatch p(c.cls, c.args);
        ASSERT_NE(p.box(), nullptr) << c.cls << " " << c.args;
        for (const Step& s : c.steps)
            EXPECT_EQ(p.send(s.message, s.inlet), s.out)
                << c.cls << " " << c.args << " | inlet " << s.inlet << ": " << s.message;
    }
}

}  // namespace kiv::test
