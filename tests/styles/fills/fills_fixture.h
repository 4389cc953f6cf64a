// Styled boxes with a fill ("tfilled": "bgfillcolor" with fill support, made from its saved
// entry as interface boxes are) on top of the style fixture, and dictionary readers.
#pragma once

#include <string>

#include "../styles/styles_fixture.h"
#include "kiv/jfill.h"
#include "kiv/jstylefill.h"

namespace kiv::test {

// The box must stay the first member: tfilled_new and the casts in filled() use one address both
// as a tfilled and as a plain object. The four doubles match the count given to
// attr_offset_array_new in filled_class().
struct tfilled {
    t_jbox b;
    double bgfillcolor[4];
};

// Made from its dictionary (which names the patcher under "#P"), as interface boxes are.
inline void* tfilled_new(symbol* s, t_atom_long argc, atom* argv)
{
    // The class is looked up by name, so filled_class() has to run before the first box is made.
    auto x = static_cast<tfilled*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    if (auto d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    // Saved entries are applied before this call, so the box becomes ready with its attributes
    // already set.
    jbox_ready(&x->b);
    return x;
}

// The attribute is added first, because the style and fill calls after it find it by name; the
// class is registered once it is complete.
inline void filled_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("tfilled", as_method(&tfilled_new), as_method(&tstyled_free), sizeof(tfilled), nullptr,
                            atomtype_gimme, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("bgfillcolor", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offsetof(tfilled, bgfillcolor))));
    class_attr_addattr_parse(c, "bgfillcolor", "style", sym("symbol"), 0, "rgba");
    class_attr_setstyle(c, "bgfillcolor");
    class_attr_setfill(c, "bgfillcolor", 1);
    class_register(sym("box"), c);
}

class FillTest : public StyleTest {
protected:
    void SetUp() override
    {
        StyleTest::SetUp();
        filled_class();
    }
    void TearDown() override
    {
        // The base teardown runs while "tfilled" is still registered; the class is forgotten only
        // afterwards.
        StyleTest::TearDown();
        forget_box_class("tfilled");
    }

    tfilled* filled(t_jpatcher* in = nullptr, const std::string& json = "{}")
    {
        t_dictionary* d = parse(json);
        dictionary_appendobject_flags(d, sym("#P"), reinterpret_cast<object*>(in ? in : p),
                                      DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        auto b = static_cast<tfilled*>(object_new_typed(sym("box"), sym("tfilled"), 1, &a));
        // The patcher is only lent to the dictionary. Its entry is taken out without freeing it,
        // so that freeing the dictionary leaves the patcher alive.
        dictionary_chuckentry(d, sym("#P"));
        object_free(d);
        return b;
    }

    // The box's fill as one dictionary (not a copy), or null.
    static t_dictionary* fill_of(void* x, const char* name = "bgfillcolor")
    {
        // Room for exactly one atom asks for the dictionary form; four atoms would ask for the
        // colour.
        atom one;
        atom* av = &one;
        t_atom_long ac = 1;
        if (object_attr_getvalueof(x, sym(name), &ac, &av) != 0 || ac != 1 || atom_gettype(av) != atomtype_object)
            return nullptr;
        return static_cast<t_dictionary*>(atom_getobj(av));
    }

    // A missing key or a null dictionary gives an empty Colour, so comparing with Colour{} tests
    // for absence. A single number gives one element: "angle": 90 reads as {90}.
    static Colour entry(t_dictionary* d, const char* key)
    {
        long n = 0;
        atom* av = nullptr;
        Colour out;
        if (d && dictionary_getatoms(d, sym(key), &n, &av) == 0)
            for (long i = 0; i < n; ++i)
                out.push_back(atom_getfloat(av + i));
        return out;
    }

    static symbol* type_of(t_dictionary* d)
    {
        symbol* s = nullptr;
        return d && dictionary_getsym(d, sym("type"), &s) == 0 ? s : nullptr;
    }
};

}  // namespace kiv::test
