// Commands with handlers and enablers, transforms on method objects, attribute lists and
// freezing.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/method_call.h"

using kiv::objects::as_method;

namespace {

// Tests commands, transforms and per-object attribute state on a small class with an obex pointer
// and two numbers. make_command_class builds and registers the class once, and the fixture gives
// each test a fresh instance and an empty g_handled. Commands report through the shared handler,
// transforms are read back from method objects, and the last test changes attributes of the
// instance and checks that the class's own attribute is not affected.
struct command_target {
    object ob;
    void* obex;
    t_atom_long level;
    t_atom_long autosave;
};

// Handler calls in order, shared by all tests and emptied in SetUp.
std::vector<std::string> g_handled;
void* handle(command_target*, symbol* name, void* a, void*, void*)
{
    g_handled.push_back(name->name);
    // Returning the first argument lets a test tell a handled command from an unknown one, which
    // yields null.
    return a;
}
t_atom_long enable_when_level(command_target* x, symbol*)
{
    return x->level > 0;
}

kivclass* make_command_class()
{
    // The class is built on the first call and kept for the whole program. Tests should change the
    // instance and not the class, or the change would carry over to later tests.
    static kivclass* c = nullptr;
    if (c)
        return c;
    obex_init();
    attr_init();
    c = class_new(kiv::test::unique_name("cmd_thing").c_str(), nullptr, nullptr, sizeof(command_target), nullptr, 0);
    class_obexoffset_set(c, offsetof(command_target, obex));
    class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(command_target, level)));
    // tidy has an enabler that depends on level, while plain has none. The pair covers both
    // answers to whether a command is enabled.
    class_addcommand(c, as_method(&handle), as_method(&enable_when_level), nullptr, "tidy");
    class_addcommand(c, as_method(&handle), nullptr, nullptr, "plain");
    // The first label is plain text, the second carries its own quotes; both are expected to read
    // back without quotes.
    class_addtransform(c, nullptr, "toargs", "enable_me", "Changed Attributes to Arguments", "@size 3 @name a b");
    class_addtransform(c, nullptr, "quoted", nullptr, "\"Already quoted\"", nullptr);
    class_register(gensym("nobox"), c);
    return c;
}

struct Command : ::testing::Test {
    void SetUp() override
    {
        x = static_cast<command_target*>(object_alloc(make_command_class()));
        g_handled.clear();
    }
    void TearDown() override { object_free(x); }
    command_target* x = nullptr;
};

TEST_F(Command, HandlersAndEnablers)
{
    EXPECT_EQ(object_handlecommand(x, gensym("tidy"), x, nullptr, nullptr), x);
    // An unknown command returns null and runs no handler, so g_handled holds just tidy.
    EXPECT_EQ(object_handlecommand(x, gensym("never"), x, nullptr, nullptr), nullptr);
    EXPECT_EQ(g_handled, std::vector<std::string>{"tidy"});

    // Without a message method, the command's own name reaches the handler as a message.
    atom rv;
    EXPECT_EQ(object_method_typed(x, gensym("plain"), 0, nullptr, &rv), 0);
    EXPECT_EQ(g_handled.back(), "plain");

    EXPECT_EQ(object_commandenabled(x, gensym("tidy")), 0);
    x->level = 2;
    EXPECT_EQ(object_commandenabled(x, gensym("tidy")), 1);
    EXPECT_EQ(object_commandenabled(x, gensym("plain")), 0) << "no enabler";

    // Starts out non-null so that the clearing can be seen: the call fails with -1 but still sets
    // the pointer to null.
    method fn = as_method(&handle);
    EXPECT_EQ(object_getenabler(x, gensym("plain"), &fn), -1);
    EXPECT_EQ(fn, nullptr) << "cleared once the table is found";
    EXPECT_EQ(object_getcommand(x, gensym("tidy"), nullptr), -1);
    EXPECT_EQ(object_getcommand(nullptr, gensym("tidy"), &fn), -1);
}

TEST_F(Command, TransformsLiveOnTheMethodObject)
{
    method_object* mo = class_getmethod_object(object_class(x), gensym("toargs"));
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(object_attr_getsym(mo, gensym("transformlabel")), gensym("Changed Attributes to Arguments"));
    EXPECT_EQ(object_attr_getsym(mo, gensym("transformenabler")), gensym("enable_me"));
    method_object* quoted = class_getmethod_object(object_class(x), gensym("quoted"));
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(object_attr_getsym(quoted, gensym("transformlabel")), gensym("Already quoted"));
    EXPECT_EQ(object_attr_getsym(quoted, gensym("transform")), nullptr);

    void* d = nullptr;
    // This transform was added without argument text, so there is nothing to parse and no
    // dictionary is made.
    EXPECT_EQ(object_transform_parse(x, gensym("quoted"), &d), nullptr);
    ASSERT_NE(object_transform_parse(x, gensym("toargs"), &d), nullptr);
    auto dict = static_cast<t_dictionary*>(d);
    t_atom_long size = 0;
    // The text @size 3 @name a b becomes one entry per @ word: size holds the number 3, and name
    // holds the two atoms a and b. The caller frees the dictionary.
    EXPECT_EQ(dictionary_getlong(dict, gensym("size"), &size), 0);
    EXPECT_EQ(size, 3);
    long ac = 0;
    atom* av = nullptr;
    EXPECT_EQ(dictionary_getatoms(dict, gensym("name"), &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    object_free(dict);
}

TEST_F(Command, AttrListFiltersAndFreezing)
{
    // This attribute is added to the instance and not to the class, so the object now has
    // attributes from both sources.
    ASSERT_EQ(object_addattr(x, attr_offset_new("autosave", gensym("long"), 0, nullptr, nullptr,
                                                offsetof(command_target, autosave))),
              0);
    t_linklist* all = nullptr;
    ASSERT_EQ(object_getattrlist(x, 0, &all), 0);
    ASSERT_NE(all, nullptr);
    EXPECT_GE(linklist_getsize(all), 2);
    t_linklist* own = nullptr;
    ASSERT_EQ(object_getattrlist(x, 2, &own), 0);
    EXPECT_EQ(linklist_getsize(own), 0) << "flag 2: own attributes only, never autosave";
    linklist_chuck(all);
    linklist_chuck(own);

    EXPECT_EQ(object_attr_getinvisible(x, gensym("level")), 0);
    object_attr_setinvisible(x, gensym("level"), 1);
    EXPECT_EQ(object_attr_getinvisible(x, gensym("level")), 1);
    t_linklist* visible = nullptr;
    object_getattrlist(x, 0, &visible);
    // An index of -1 means not found: an invisible attribute is left out of the list made with
    // flag 0.
    EXPECT_EQ(linklist_objptr2index(visible, gensym("level")), -1);
    linklist_chuck(visible);

    EXPECT_EQ(object_attr_freeze(x, gensym("nothing"), 1), -1);
    EXPECT_EQ(object_attr_freeze(x, gensym("level"), 0), -1) << "never frozen";
    x->level = 4;
    EXPECT_EQ(object_attr_freeze(x, gensym("level"), 1), 0);
    x->level = 9;
    // Freezing again while frozen succeeds and stores the current value, so the kept value moves
    // from 4 to 9.
    EXPECT_EQ(object_attr_freeze(x, gensym("level"), 1), 0);
    EXPECT_EQ(object_attr_frozen(x, gensym("level")), 1);
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("level"), gensym("freezevalue")), 9) << "last value kept";
    EXPECT_EQ(object_attr_freeze(x, gensym("level"), 0), 0);
    EXPECT_EQ(object_attr_frozen(x, gensym("level")), 0);
    // The frozen state set on the instance must not reach the attribute that all instances of the
    // class share.
    EXPECT_EQ(class_attr_attr_get(object_class(x), gensym("level"), gensym("frozen")), nullptr)
        << "the class's attribute stays untouched";
}

}  // namespace
