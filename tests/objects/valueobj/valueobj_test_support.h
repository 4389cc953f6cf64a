// Fixtures of the value-class tests: the contents of arrays as text, a receiver that takes
// values by name, and arrays made from JSON text.
#pragma once

#include <string>
#include <vector>

#include "objects/objects_test_support.h"
#include "valueobj/array_box.h"
#include "valueobj/value_atoms.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

namespace kiv::test {

// "1 2.5 foo [3 [4]] \"text\" {dict}": nested arrays in brackets, strings quoted.
inline std::string value_text(long ac, const atom* av);

inline std::string element_text(const atom& a)
{
    if (a.a_type != atomtype_object)
        return a.a_type == atomtype_none ? "<none>" : atom_text(a);
    void* x = a.a_w.w_obj;
    if (!x)
        return "<null>";
    symbol* cn = object_classname(x);
    if (cn == gensym("atomarray")) {
        auto arr = static_cast<t_atomarray*>(x);
        return "[" + value_text(static_cast<long>(arr->count), arr->atoms) + "]";
    }
    if (cn == gensym("string"))
        return "\"" + std::string(string_getptr(static_cast<t_string*>(x))) + "\"";
    if (cn == gensym("dictionary"))
        return "{dict}";
    return "<" + std::string(cn->name) + ">";
}

inline std::string value_text(long ac, const atom* av)
{
    std::string t;
    for (long i = 0; i < ac; ++i)
        t += (i ? " " : "") + element_text(av[i]);
    return t;
}

inline std::string array_text(t_atomarray* x)
{
    if (!x)
        return "<no array>";
    atomarray_rdlock(x);
    std::string t = value_text(static_cast<long>(x->count), x->atoms);
    atomarray_rdunlock(x);
    return t;
}

// The box's own array.
inline t_atomarray* box_array(void* box)
{
    return static_cast<t_arrayobj*>(box)->array;
}

// Records "array <name>" and "string <name>" for each named value it receives, with an
// array's contents read during delivery, and every other message as Catcher does.
struct ValueCatcher {
    object ob;
    std::vector<std::string>* log;
    std::vector<std::string>* contents;
};

inline void value_catcher_array(ValueCatcher* x, symbol* s, long ac, atom* av)
{
    std::string t = s->name;
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    x->log->push_back(t);
    if (ac == 1 && av[0].a_type == atomtype_symbol) {
        t_atomarray* a = arrayobj_findregistered_retain(av[0].a_w.w_sym);
        x->contents->push_back(array_text(a));
        if (a)
            arrayobj_release(a);
    }
}

inline void value_catcher_anything(ValueCatcher* x, symbol* s, long ac, atom* av)
{
    std::string t = s->name;
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    x->log->push_back(t);
}

inline kivclass* value_catcher_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("valueobj_test_catcher", nullptr, nullptr, sizeof(ValueCatcher), nullptr, 0);
        class_addmethod(k, to_method(&value_catcher_array), "array", atomtype_gimme, 0);
        class_addmethod(k, to_method(&value_catcher_anything), "string", atomtype_gimme, 0);
        class_addmethod(k, to_method(&value_catcher_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A value receiver connected to outlet n of the box.
class ValuesCaught {
public:
    ValuesCaught(void* box, long n = 0)
    {
        catcher_ = static_cast<ValueCatcher*>(object_alloc(value_catcher_class()));
        catcher_->log = &log;
        catcher_->contents = &contents;
        outlet_ = outlet_nth(box, n);
        if (outlet_)
            outlet_add(outlet_, catcher_);
    }
    ~ValuesCaught() { object_free(catcher_); }
    ValuesCaught(const ValuesCaught&) = delete;
    ValuesCaught& operator=(const ValuesCaught&) = delete;
    std::vector<std::string> log;
    std::vector<std::string> contents;

private:
    ValueCatcher* catcher_;
    void* outlet_ = nullptr;
};

// Sets the box's array from JSON text.
inline void set_json(void* box, const char* json)
{
    atom text;
    atom_setsym(&text, gensym(json));
    ASSERT_EQ(arrayobj_parse_impl(static_cast<t_arrayobj*>(box), &text, 1), 0) << json;
}

// Whether the text is "obj:<ns>:u" followed by nine digits.
inline bool is_unique_reference(const std::string& text, const std::string& ns)
{
    const std::string head = "obj:" + ns + ":u";
    if (text.rfind(head, 0) != 0 || text.size() != head.size() + 9)
        return false;
    return text.find_first_not_of("0123456789", head.size()) == std::string::npos;
}

}  // namespace kiv::test
