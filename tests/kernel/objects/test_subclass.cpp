// Subclassing: what a subclass takes from its superclass and what stays its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "object_test_support.h"
#include "objects/creation_receiver.h"
#include "classes/method_call.h"

using kiv::objects::as_method;

namespace {

// Checks what class_subclass copies from a superclass into a subclass. One registered base class
// is built on first use and shared by the tests, while each test gets a fresh, unregistered
// subclass of it. The test then either inspects the subclass and hands it to class_free, or
// registers it and makes an object. The callbacks append to one shared log, which shows which
// level answered and in what order.
const auto* const g_subclass_env = ::testing::AddGlobalTestEnvironment(new kiv::test::ObjectLayerEnvironment);

struct base_obj {
    object ob;
    void* obex;
    t_atom_long level;
};
// The base part comes first, so the offsets of obex and level taken from base_obj hold in a
// derived_obj too.
struct derived_obj {
    base_obj base;
    t_atom_long extra[2];
};

std::vector<std::string> g_subclass_calls;
kivclass* g_base = nullptr;

void* base_new()
{
    return object_alloc(g_base);
}
void base_free(void*)
{
    g_subclass_calls.push_back("base free");
}
void base_int(void*, t_atom_long n)
{
    g_subclass_calls.push_back("base int " + std::to_string(n));
}
void base_bang(void*)
{
    g_subclass_calls.push_back("base bang");
}
void derived_int(void*, t_atom_long n)
{
    g_subclass_calls.push_back("derived int " + std::to_string(n));
}

kivclass* make_base()
{
    kivclass* c = class_new(kiv::test::unique_name("base").c_str(), as_method(&base_new), as_method(&base_free),
                            sizeof(base_obj), nullptr, 0);
    class_obexoffset_set(c, offsetof(base_obj, obex));
    class_addmethod(c, as_method(&base_int), "int", atomtype_long, 0);
    class_addmethod(c, as_method(&base_bang), "bang", 0);
    class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(base_obj, level)));
    // The extra entry and the flags below give a subclass something to take besides methods and
    // attributes; a test compares both.
    class_extra_storeflags(c, gensym("originalfreefun"), reinterpret_cast<void*>(&base_free), HASHTAB_FLAG_DATA);
    c->flags |= CLASS_FLAG_NOT_ZEROED | CLASS_FLAG_PACKAGES;
    class_register(gensym("nobox"), c);
    return c;
}

class Subclass : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_subclass_calls.clear();
        if (!g_base)
            g_base = make_base();
        // Constructor and free function are null so that the tests can see which of them
        // class_subclass fills in: the constructor is taken over, the free function stays null.
        sub = class_new(kiv::test::unique_name("derived").c_str(), nullptr, nullptr, sizeof(derived_obj), nullptr, 0);
        ASSERT_EQ(class_subclass(g_base, sub), 0);
    }
    kivclass* sub = nullptr;
};

TEST_F(Subclass, TakesShapeAndFunctionsButKeepsItsSizeAndName)
{
    EXPECT_EQ(sub->superclass, g_base);
    EXPECT_EQ(sub->flags, g_base->flags);
    EXPECT_EQ(sub->obex_offset, t_atom_long(offsetof(base_obj, obex)));
    EXPECT_EQ(sub->tiny, g_base->tiny);
    EXPECT_EQ(sub->instance_size, t_atom_long(sizeof(derived_obj)));
    // Freed by the superclass's free function through the chain, so never twice.
    EXPECT_EQ(sub->free_method, nullptr);
    ASSERT_NE(sub->constructor, nullptr);
    EXPECT_EQ(sub->constructor->method, as_method(&base_new));
    EXPECT_EQ(sub->constructor->selector, sub->name);
    EXPECT_EQ(class_extra_lookup(sub, gensym("originalfreefun")), reinterpret_cast<void*>(&base_free));
    class_free(sub);
}

TEST_F(Subclass, OwnMethodOverridesAndOthersAreInheritedAndFreeIsTheSuperclasses)
{
    class_addmethod(sub, as_method(&derived_int), "int", atomtype_long, 0);
    class_register(gensym("nobox"), sub);
    void* x = object_alloc(sub);
    ASSERT_NE(x, nullptr);
    atom five;
    atom_setlong(&five, 5);
    typedmess(x, gensym("int"), 1, &five);
    typedmess(x, gensym("bang"), 0, nullptr);
    object_free(x);
    // The whole log is compared: a single "int" entry means that base_int did not run as well, and
    // a single "base free" that the inherited free function ran once.
    EXPECT_EQ(g_subclass_calls, (std::vector<std::string>{"derived int 5", "base bang", "base free"}));
    // The superclass keeps its own.
    void* b = object_alloc(g_base);
    typedmess(b, gensym("int"), 1, &five);
    object_free(b);
    EXPECT_EQ(g_subclass_calls.back(), "base free");
    // By now the log holds five entries, three from the subclass object and two from this one, so
    // size minus 2 is index 3.
    EXPECT_EQ(g_subclass_calls[g_subclass_calls.size() - 2], "base int 5");
}

TEST_F(Subclass, OwnFreeFunctionAndConstructorAreKept)
{
    // The two functions serve only as distinct addresses to compare. Their parameters do not fit a
    // constructor or a free function, so no object of this class may be made.
    kivclass* own = class_new(kiv::test::unique_name("own").c_str(), as_method(&base_bang), as_method(&derived_int),
                              sizeof(derived_obj), nullptr, 0);
    class_subclass(g_base, own);
    EXPECT_EQ(own->free_method, as_method(&derived_int));
    EXPECT_EQ(own->constructor->method, as_method(&base_bang));
    class_free(own);
    class_free(sub);
}

TEST_F(Subclass, AttributesAreIndependentCopies)
{
    void* mine = class_attr_get(sub, gensym("level"));
    void* theirs = class_attr_get(g_base, gensym("level"));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    const t_atom_ulong before = static_cast<t_attr*>(theirs)->flags;
    static_cast<t_attr*>(mine)->flags |= attrflag_nouserset;
    EXPECT_EQ(static_cast<t_attr*>(theirs)->flags, before);
    EXPECT_EQ(attr_addfilterset_clip(mine, 0, 10, 1, 1), 0);
    EXPECT_EQ(static_cast<t_attr*>(theirs)->filterset, nullptr);

    class_register(gensym("nobox"), sub);
    auto x = static_cast<derived_obj*>(object_alloc(sub));
    // 50 is clipped to the filter's upper bound, 10, before it is stored in the base part. The
    // nouserset flag set above does not stop a set made from code.
    EXPECT_EQ(object_attr_setlong(x, gensym("level"), 50), 0);
    EXPECT_EQ(x->base.level, 10);
    object_free(x);
}

TEST_F(Subclass, SuperclassWithOnlyClassnameGivesNoMethods)
{
    kivclass* bare = class_new(kiv::test::unique_name("bare").c_str(), nullptr, nullptr, sizeof(object), nullptr, 0);
    kivclass* child = class_new(kiv::test::unique_name("child").c_str(), nullptr, nullptr, sizeof(object), nullptr, 0);
    class_subclass(bare, child);
    // The count takes in slots 0 to 2: classname sits at 1 and an entry with a null selector at 2,
    // so no method follows classname.
    EXPECT_EQ(child->message_count, 3);
    EXPECT_EQ(child->message_list[1].selector, gensym("classname"));
    EXPECT_EQ(child->message_list[2].selector, nullptr);
    EXPECT_EQ(class_subclass(nullptr, child), -2);
    class_free(child);
    class_free(bare);
    class_free(sub);
}

}  // namespace
