// The patcher layer with styles, named colours and dynamic colours, in a temporary home. Box
// classes: "tdyn" ("bgcolor" follows "tbg", "fgcolor" the host colour "arvo_fg", "textcolor"
// nothing until told) and
// "panel" ("bgfillcolor" follows "tbg"). The host answers come from fakes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jcolor.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jrgba.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "styles/added_colours.h"
#include "styles/temp_home.h"

namespace kiv::test {

// Registers small box classes whose colour attributes are t_jrgba fields of one shared struct, and
// runs them on a started patcher layer. SetUp installs the host shell, starts the core, makes the
// named colours and registers the classes before it creates the patcher that holds the boxes;
// TearDown undoes this. Tests make a box from JSON, send it messages or change a named colour,
// then read the result through the attribute or from the saved dictionary. The t_jbox member comes
// first, so a pointer to the object is also a pointer to its box.
struct tdyn {
    t_jbox b;
    t_jrgba bgcolor;
    t_jrgba fgcolor;
    t_jrgba bgfillcolor;
    t_jrgba textcolor;
};

inline void tdyn_free(tdyn* x)
{
    jbox_free(&x->b);
}

// As interface boxes do: the box, then its dictionary's attributes, then ready.
inline void* tdyn_new(symbol* s, t_atom_long argc, atom* argv)
{
    // The class is looked up by the name the box is made under, so this one constructor serves
    // "tdyn", "panel" and others registered with it.
    auto x = static_cast<tdyn*>(object_alloc(class_findbyname(gensym("box"), s)));
    // The first atom is the patcher and the second the box's entry; with fewer than two atoms, or
    // a second one that is no object, d stays null.
    auto d = argc > 1 && atom_gettype(argv + 1) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(argv + 1))
                                                                    : nullptr;
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

struct DynamicAttr {
    const char* name;
    std::size_t offset;
    const char* follows;
};

inline void dynamic_class(const char* name, std::vector<DynamicAttr> attrs)
{
    using kiv::objects::as_method;
    kivclass* c = class_new(name, as_method(&tdyn_new), as_method(&tdyn_free), sizeof(tdyn), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    for (const DynamicAttr& a : attrs) {
        // Four float64 values at the given offset cover the red, green, blue and alpha of one
        // t_jrgba field, so offset must be that of such a field in tdyn.
        class_addattr(c, attr_offset_array_new(a.name, gensym("float64"), 4, 0, as_method(&jgraphics_attr_getrgba),
                                               as_method(&jgraphics_attr_setrgba), 0,
                                               static_cast<t_atom_long>(a.offset)));
        class_attr_addattr_parse(c, a.name, "save", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, a.name, "style", gensym("symbol"), 0, "rgba");
        class_attr_addattr_parse(c, a.name, "dynamiccolor_default", gensym("symbol"), 0, a.follows);
        // Takes the attribute by name, so it comes after class_addattr and after the default
        // colour name has been attached.
        class_attr_dynamiccolor_init(c, gensym(a.name), 0);
    }
    class_register(gensym("box"), c);
}

// The console and the class-registration services the program's shell gives.
class Shell : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    // The leading :: reaches the library function; without it the name would resolve to this
    // method, which would call itself without end.
    void object_dynamiccolor_postprocess(object* x, t_dictionary* d) override { ::object_dynamiccolor_postprocess(x, d); }
    t_kiv_err class_attr_dynamiccolor_init(kivclass* c, symbol* attr, t_atom_long flags) override
    {
        return ::class_attr_dynamiccolor_init(c, attr, flags);
    }
    std::vector<std::string> lines;
};

using Colour = std::vector<double>;

// Reads through the attribute's getter, not the struct field. A failed read gives an empty vector,
// which equals no four-part colour.
inline Colour colour(void* x, const char* attr)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    Colour out;
    if (object_attr_getvalueof(x, gensym(attr), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
    sysmem_freeptr(av);
    return out;
}

// Gives the components in the order colour() returns them, so the two can be compared directly.
inline Colour as_colour(const t_jrgba& c)
{
    return {c.red, c.green, c.blue, c.alpha};
}

// Makes one atom per component, so a vector of three gives a colour without alpha.
inline std::vector<atom> numbers(const Colour& c)
{
    std::vector<atom> out(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        atom_setfloat(&out[i], c[i]);
    return out;
}

class DynamicColours : public ::testing::Test {
protected:
    static inline const t_jrgba kBg{0.25, 0.5, 0.75, 1};
    // Tests compare colours with no tolerance, so 0.1 must stay a double all the way; a trip
    // through float would change it.
    static inline const t_jrgba kOther{0.1, 0.2, 0.3, 1};
    static inline const t_jrgba kArvoFg{0.9, 0.9, 0.9, 1};

    void SetUp() override
    {
        // Installed before the core starts, so that the core has its host from the beginning;
        // TearDown takes it out last.
        kiv::set_core_interface(&shell);
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        style_initclass();
        jcolor_initclass();
        jcolorlistener_initclass();
        dynamiccolor_init();
        colours.note();
        jcolor_new(gensym("tbg"), &kBg, nullptr, JCOLOR_FLAG_NOOFFCOLOR, "Test Background", "Patching", nullptr);
        // The label differs from the id, so a test can send "Other Label" and check that the
        // attribute ends up following "tother".
        jcolor_new(gensym("tother"), &kOther, nullptr, JCOLOR_FLAG_NOOFFCOLOR, "Other Label", "Patching", nullptr);
        jcolor_new(gensym("arvo_fg"), &kArvoFg, nullptr, JCOLOR_FLAG_NOOFFCOLOR, "Host Text", "Arvo", nullptr);
        dynamic_class("tdyn", {{"bgcolor", offsetof(tdyn, bgcolor), "tbg"}, {"fgcolor", offsetof(tdyn, fgcolor), "arvo_fg"},
                               {"textcolor", offsetof(tdyn, textcolor), ""}});
        // Both classes share the tdyn layout but register different fields: this one exposes only
        // bgfillcolor, which "tdyn" leaves out.
        dynamic_class("panel", {{"bgfillcolor", offsetof(tdyn, bgfillcolor), "tbg"}});
        p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        gensym("##loader_appversion##")->binding = nullptr;
        dynamiccolor_sethooks(nullptr);
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, and p is then still
        // null. The patcher goes first, while the colours and the core it was made with still
        // exist.
        if (p)
            object_free(p);
        colours.remove();
        obex_shutdown();
        kiv_core_deinit();
        kiv::set_core_interface(nullptr);
    }

    // A box of the class made from its entry in a patcher file (JSON text; empty: a new box).
    void* box(const std::string& json = "{}", const char* cls = "tdyn")
    {
        t_dictionary* d = dictionary_fromjson(json.c_str());
        // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns a pointer.
        EXPECT_NE(d, nullptr) << json;
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        void* b = object_new_typed(gensym("box"), gensym(cls), 2, av);
        // The dictionary is owned here, and tdyn_new reads it during construction, so it can be
        // freed only after object_new_typed has returned.
        object_free(d);
        return b;
    }

    // The box's saved entry as a dictionary (the caller frees it).
    static t_dictionary* saved(void* b)
    {
        t_dictionary* d = dictionary_new();
        jbox_appendtodictionary(static_cast<t_jbox*>(b), d);
        return d;
    }

    // The saved "expression" of the attribute, or "(none)".
    static std::string saved_expression(t_dictionary* d, const char* attr)
    {
        object* all = nullptr;
        object* one = nullptr;
        symbol* expr = nullptr;
        // Each lookup searches the dictionary found by the one before: all attributes, then this
        // attribute, then its expression. The || stops at the first miss, so all and one are not
        // used while still null.
        if (dictionary_getdictionary(d, gensym("saved_attribute_attributes"), &all) != 0 ||
            dictionary_getdictionary(reinterpret_cast<t_dictionary*>(all), gensym(attr), &one) != 0 ||
            dictionary_getsym(reinterpret_cast<t_dictionary*>(one), gensym("expression"), &expr) != 0 || !expr)
            return "(none)";
        return expr->name;
    }

    // The atoms are taken by value because the call wants a writable array; the caller's vector
    // stays as it was.
    static void send(void* b, const char* selector, std::vector<atom> av)
    {
        object_method_typed(b, gensym(selector), static_cast<t_atom_long>(av.size()), av.data(), nullptr);
    }

    static atom sym_atom(const char* s)
    {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }

    // Declared first, so it is constructed before the other members and destroyed after them; both
    // SetUp and TearDown run within its lifetime.
    TempHome home;
    Shell shell;
    AddedColours colours;
    t_jpatcher* p = nullptr;
};

}  // namespace kiv::test
