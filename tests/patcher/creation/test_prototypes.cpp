// Class prototypes and the defaults they give new box dictionaries.
#include <gtest/gtest.h>

#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// An object that refuses to be cloned.
struct stubborn {
    object ob;
};

void* stubborn_clone(stubborn*)
{
    return nullptr;
}

class Prototypes : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        using kiv::objects::as_method;
        c = class_new("protobox", nullptr, nullptr, sizeof(tbox), nullptr, 0);
        jbox_initclass(c, 0);
        class_addattr(c, attribute_new("knob", sym("long"), 0, nullptr, nullptr));
        class_attr_addattr_parse(c, "knob", "default", sym("long"), 0, "7");
        class_addattr(c, attribute_new("shade", sym("symbol"), 0, nullptr, nullptr));
        class_attr_addattr_parse(c, "shade", "defaultname", sym("symbol"), 0, "bluish");
        class_addattr(c, attribute_new("plain", sym("long"), 0, nullptr, nullptr));
        class_register(sym("box"), c);
        sc = class_new("stubborn", nullptr, nullptr, sizeof(stubborn), nullptr, 0);
        class_addmethod(sc, as_method(&stubborn_clone), "object_clone", atomtype_cant, 0);
        class_register(sym("nobox"), sc);
    }
    kivclass* c = nullptr;
    kivclass* sc = nullptr;
};

TEST_F(Prototypes, DefaultsFillOnlyMissingKeys)
{
    ASSERT_EQ(class_buildprototype(c), 0);
    t_dictionary* proto = dictionary_prototypefromclass(c);
    t_atom_long knob = 0;
    EXPECT_EQ(dictionary_getlong(proto, sym("knob"), &knob), 0);
    EXPECT_EQ(knob, 7);
    symbol* shade = nullptr;
    EXPECT_EQ(dictionary_getsym(proto, sym("shade"), &shade), 0);
    EXPECT_EQ(shade, sym("bluish"));
    EXPECT_FALSE(dictionary_hasentry(proto, sym("plain")));

    // An object value of the prototype is cloned, never shared.
    t_dictionary* inner = dictionary_sprintf("@depth 2");
    dictionary_appenddictionary(proto, sym("nested"), reinterpret_cast<object*>(inner));

    t_dictionary* d = dictionary_sprintf("@kivclass protobox @knob 99");
    ASSERT_EQ(dictionary_copyunique_defaults(d, c), 0);
    EXPECT_EQ(dictionary_getlong(d, sym("knob"), &knob), 0);
    EXPECT_EQ(knob, 99);
    EXPECT_EQ(dictionary_getsym(d, sym("shade"), &shade), 0);
    EXPECT_EQ(shade, sym("bluish"));
    object* copy = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("nested"), &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, reinterpret_cast<object*>(inner));
    t_atom_long depth = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary*>(copy), sym("depth"), &depth), 0);
    EXPECT_EQ(depth, 2);
    object_free(d);

    t_dictionary* clone = class_cloneprototype(c);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, proto);
    EXPECT_TRUE(dictionary_hasentry(clone, sym("knob")));
    object_free(clone);
}

TEST_F(Prototypes, NonClonableValuesAreReported)
{
    t_dictionary* proto = dictionary_prototypefromclass(c);
    auto x = static_cast<stubborn*>(object_alloc(sc));
    dictionary_appendobject(proto, sym("thing"), reinterpret_cast<object*>(x));
    t_dictionary* d = dictionary_new();
    dictionary_copyunique_defaults(d, c);
    EXPECT_TRUE(console.posted("dictionary_copyunique_defaults_cb: non-clonable entity for key thing; class is stubborn"));
    object* stored = reinterpret_cast<object*>(1);
    EXPECT_EQ(dictionary_getobject(d, sym("thing"), &stored), 0);
    EXPECT_EQ(stored, nullptr);
    object_free(d);
}

}  // namespace
}  // namespace kiv::test
