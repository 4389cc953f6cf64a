// Which drop actions a box offers: attribute and message drags, refused names, and colours.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "../component/component_fixture.h"
#include "kiv/attrargs.h"
#include "kiv/jbox_menus.h"
#include "kiv/jdrag.h"

namespace kiv::test {
namespace {

struct tdropped {
    object ob;
    symbol* name;
    symbol* dragrole;
    symbol* label;
};

void* tdropped_getname(tdropped* x, symbol** name)
{
    *name = x->name;
    return nullptr;
}

kivclass* dropped_class()
{
    using kiv::objects::as_method;
    static kivclass* c = [] {
        kivclass* k = class_new("tdropped", nullptr, nullptr, sizeof(tdropped), nullptr, 0);
        class_addmethod(k, as_method(&tdropped_getname), "getname", atomtype_cant, 0);
        class_addattr(k, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(tdropped, dragrole)));
        class_addattr(k, attr_offset_new("label", gensym("symbol"), 0, nullptr, nullptr, offsetof(tdropped, label)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class BoxDropTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        jdrag_initclass();
        object_attr_setlong(view, gensym("locked"), 0);
        ASSERT_EQ(object_attr_getlong(view, gensym("locked")), 0);
        b = reinterpret_cast<t_jbox*>(boxAt(20, 20));
        jbox_register_drag(object_class(b));
        // The box's colour as colour attributes are declared.
        class_attr_addattr_parse(object_class(b), "color", "style", gensym("symbol"), 0, "rgba");
    }
    void TearDown() override
    {
        jdrag_new();  // frees the previous drag's items
        for (object* o : made)
            object_free(o);
        ComponentTest::TearDown();
    }
    t_jdrag* drag(std::vector<const char*> names, const char* role, const char* label = "")
    {
        t_jdrag* d = jdrag_new();
        for (const char* n : names) {
            auto* x = static_cast<tdropped*>(object_alloc(dropped_class()));
            x->name = gensym(n);
            x->dragrole = gensym(role);
            x->label = gensym(label);
            made.push_back(&x->ob);
            jdrag_addsource(d, &x->ob, nullptr);
        }
        return d;
    }
    t_jbox* b = nullptr;
    std::vector<object*> made;
};

TEST_F(BoxDropTest, AttributesConnectAnAttributeBoxMethodsAMessageBoxOthersAreRefused)
{
    const struct {
        std::vector<const char*> names;
        const char* role;
        t_atom_long accepted;
    } cases[] = {
        {{"patching_rect", "patching_position"}, "message", 1},  // all attributes
        {{"int"}, "message", 1},                      // a method of the class
        {{"patching_rect", "frobnicate"}, "attribute", 0},
        {{}, "message", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.names.empty() ? "none" : k.names.back());
        t_jdrag* d = drag(k.names, k.role);
        EXPECT_EQ(jbox_acceptsdrag(b, d, reinterpret_cast<object*>(view)), k.accepted);
        EXPECT_EQ(jdrag_actioncount(d), k.accepted);
    }
}

TEST_F(BoxDropTest, ColourOffersOneSetPerRgbaAttributeAndAsksUnlessTheLabelMatches)
{
    t_jdrag* unmatched = drag({"red"}, "color", "nothing");
    ASSERT_EQ(jbox_acceptsdrag(b, unmatched, reinterpret_cast<object*>(view)), 1);
    EXPECT_GE(jdrag_actioncount(unmatched), 1);
    EXPECT_EQ(object_attr_getlong(unmatched, gensym("forcemenu")), 1);

    t_jdrag* matched = drag({"red"}, "color", "color");
    ASSERT_EQ(jbox_acceptsdrag(b, matched, reinterpret_cast<object*>(view)), 1);
    EXPECT_EQ(object_attr_getlong(matched, gensym("forcemenu")), 0);
}

TEST_F(BoxDropTest, HighlightFollowsEnterAndExit)
{
    jbox_dragenter(b);
    EXPECT_EQ(b->b_draghover, 1);
    jbox_dragexit(b);
    EXPECT_EQ(b->b_draghover, 0);
}

}  // namespace
}  // namespace kiv::test
