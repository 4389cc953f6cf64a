// Fixture of the string operator tests: a box made from its text whose outlets all write into
// one log, named string values by their text and named arrays by their elements.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/objects_test_support.h"
#include "valueobj/valueobj.h"

namespace kiv::test {

using Log = std::vector<std::string>;

struct OutletCatcher {
    object ob;
    Log* log;
    long outlet;
};

inline std::string quoted_text(t_string* s)
{
    const char* t = s ? string_getptr(s) : nullptr;
    return "\"" + std::string(t ? t : "") + "\"";
}

// A float that never reads as an integer: "1.", "2.5", "2.0000000001".
inline std::string float_text(double f)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.12g", f);
    std::string t = buf;
    return t.find_first_of(".en") == std::string::npos ? t + "." : t;
}

// "[1 2. foo \"text\" [2 3]]": strings quoted, nested arrays in brackets.
inline std::string elements_text(t_atomarray* a)
{
    std::string t = "[";
    atomarray_rdlock(a);
    for (t_atom_long i = 0; i < a->count; ++i) {
        const atom& e = a->atoms[i];
        symbol* cn = e.a_type == atomtype_object && e.a_w.w_obj ? object_classname(e.a_w.w_obj) : nullptr;
        t += i ? " " : "";
        if (cn == gensym("string"))
            t += quoted_text(static_cast<t_string*>(e.a_w.w_obj));
        else if (cn == gensym("atomarray"))
            t += elements_text(static_cast<t_atomarray*>(e.a_w.w_obj));
        else if (e.a_type == atomtype_float)
            t += float_text(e.a_w.w_float);
        else
            t += atom_text(e);
    }
    atomarray_rdunlock(a);
    return t + "]";
}

inline void outlet_catcher_write(OutletCatcher* x, const std::string& what)
{
    x->log->push_back(std::to_string(x->outlet) + ": " + what);
}

// "string <name>": the text, quoted; "array <name>": the elements' texts, in brackets.
inline void outlet_catcher_value(OutletCatcher* x, symbol* s, long ac, atom* av)
{
    if (ac != 1 || av[0].a_type != atomtype_symbol) {
        outlet_catcher_write(x, std::string(s->name) + " <bad>");
        return;
    }
    if (s == gensym("string")) {
        t_string* v = stringobj_findregistered_retain(av[0].a_w.w_sym);
        outlet_catcher_write(x, v ? quoted_text(v) : "<no string>");
        if (v)
            stringobj_release(v);
        return;
    }
    t_atomarray* a = arrayobj_findregistered_retain(av[0].a_w.w_sym);
    outlet_catcher_write(x, a ? elements_text(a) : "[]");
    if (a)
        arrayobj_release(a);
}

inline void outlet_catcher_anything(OutletCatcher* x, symbol* s, long ac, atom* av)
{
    std::string t = std::string("<") + s->name + ">";
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    outlet_catcher_write(x, t);
}

inline void outlet_catcher_int(OutletCatcher* x, t_atom_long n)
{
    outlet_catcher_write(x, std::to_string(n));
}

inline void outlet_catcher_float(OutletCatcher* x, double f)
{
    outlet_catcher_write(x, "<float> " + float_text(f));
}

inline void outlet_catcher_bang(OutletCatcher* x)
{
    outlet_catcher_write(x, "bang");
}

inline kivclass* outlet_catcher_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("strings_test_catcher", nullptr, nullptr, sizeof(OutletCatcher), nullptr, 0);
        class_addmethod(k, to_method(&outlet_catcher_int), "int", atomtype_long, 0);
        class_addmethod(k, to_method(&outlet_catcher_float), "float", atomtype_float, 0);
        class_addmethod(k, to_method(&outlet_catcher_bang), "bang", 0);
        class_addmethod(k, to_method(&outlet_catcher_value), "string", atomtype_gimme, 0);
        class_addmethod(k, to_method(&outlet_catcher_value), "array", atomtype_gimme, 0);
        class_addmethod(k, to_method(&outlet_catcher_anything), "list", atomtype_gimme, 0);
        class_addmethod(k, to_method(&outlet_catcher_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A box made from its text ("string.split 2"), every outlet caught into log as
// "<outlet>: <message>": "1: \"cde\"", "0: 5", "0: <c>" (a message with its selector).
class OpBox {
public:
    explicit OpBox(const std::string& text)
    {
        const size_t space = text.find(' ');
        const std::string cls = text.substr(0, space);
        box = make_box(cls.c_str(), space == std::string::npos ? "" : text.c_str() + space + 1);
        EXPECT_NE(box, nullptr) << text;
        for (long n = 0; box && outlet_nth(box, n); ++n) {
            auto c = static_cast<OutletCatcher*>(object_alloc(outlet_catcher_class()));
            c->log = &log;
            c->outlet = n;
            outlet_add(outlet_nth(box, n), c);
            catchers_.push_back(c);
        }
    }
    ~OpBox()
    {
        if (box)
            object_free(box);
        for (OutletCatcher* c : catchers_)
            object_free(c);
    }
    OpBox(const OpBox&) = delete;
    OpBox& operator=(const OpBox&) = delete;

    // One word of any bytes, as a message with that selector, into inlet n.
    void word(const std::string& text, long n = 0)
    {
        static void* sender = [] {
            kivclass* k = class_new("strings_test_sender", nullptr, nullptr, sizeof(object), nullptr, 0);
            class_register(gensym("nobox"), k);
            void* x = object_alloc(k);
            outlet_new(x, nullptr);
            return x;
        }();
        void* out = outlet_nth(sender, 0);
        void* to = n == 0 ? box : inlet_nth(box, n);
        outlet_add(out, to);
        outlet_anything(out, gensym(text.c_str()), 0, nullptr);
        outlet_rm(out, to);
    }
    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }

    void* box = nullptr;
    Log log;

private:
    std::vector<OutletCatcher*> catchers_;
};

// One step of a case: a message parsed from text, or (word set) one word of any bytes.
struct Step {
    long inlet;
    std::string message;
    bool word = false;
};

// A case: the box's text, the steps, and everything its outlets sent.
struct OpCase {
    std::string box;
    std::vector<Step> steps;
    Log sent;
};

inline void run_cases(const std::vector<OpCase>& cases)
{
    for (const OpCase& c : cases) {
        OpBox x(c.box);
        if (!x.box)
            continue;
        std::string steps;
        for (const Step& s : c.steps) {
            if (s.word)
                x.word(s.message, s.inlet);
            else
                send(x.box, s.message.c_str(), s.inlet);
            steps += " | " + std::to_string(s.inlet) + ": " + s.message;
        }
        EXPECT_EQ(x.take(), c.sent) << c.box << steps;
    }
}

// Shorthands: a word into the left inlet, a message into inlet n.
inline Step W(const std::string& text, long n = 0)
{
    return {n, text, true};
}

inline Step M(const std::string& message, long n = 0)
{
    return {n, message, false};
}

}  // namespace kiv::test
