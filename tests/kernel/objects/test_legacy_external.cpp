// Externals loaded from shared objects and installed in the fixed order: c_setup, the entry
// (ext_main, else main), check_alias, c_install(null).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/legacy.h"
#include "object_test_support.h"
#include "classes/legacy_class.h"
#include "classes/legacy_loader_seam.h"
#include "test_dispatch_support.h"

namespace {

using kiv::objects::legacy_loader_install;

std::string external_path(const char* file)
{
    return std::string(KIV_TEST_EXTERNALS_DIR) + "/" + file;
}

// Each external is installed once per process (its shared object stays loaded); the result of
// the first install and what it posted are kept, and posted again to later cases' recorder.
t_kiv_err install_once(kiv::test::PostRecorder& posts, const char* file, const char* classname, short path_id)
{
    struct Installed {
        t_kiv_err result;
        std::vector<kiv::test::PostedLine> posted;
    };
    static std::map<std::string, Installed> done;
    // The key is the file alone: the class name and path id of the first call decide the result,
    // and later calls with other values get it unchanged. Tests that share an external must
    // therefore pass the same arguments.
    auto it = done.find(file);
    if (it != done.end()) {
        // Each test has a fresh recorder, so the saved lines are posted to it again; without that,
        // a test running after the first install would find no messages. The source object is
        // passed as 0.
        for (const kiv::test::PostedLine& line : it->second.posted)
            posts.object_poststring(line.source, line.kind, 0, line.text.c_str());
        return it->second.result;
    }
    // Lines recorded before the install belong to the test itself. Remembering how many there were
    // lets only the ones from the install be saved.
    const size_t before = posts.lines().size();
    const t_kiv_err r = legacy_loader_install(external_path(file).c_str(), gensym(classname), path_id);
    const std::vector<kiv::test::PostedLine> all = posts.lines();
    done[file] = {r, {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}};
    return r;
}

kivclass* box_class(const char* name)
{
    return class_getifloaded(gensym("box"), gensym(name));
}

// The counter external's instance layout.
struct counter {
    // This must match the layout the external uses for its instances, because the tests read value
    // and right straight from the object's memory.
    object header;
    t_atom_long value;
    t_atom_long right;
};

using LegacyExternal = kiv::test::PostRecorderTest;

TEST_F(LegacyExternal, OldStyleEntryGivesBoxClassWithMethodsInOrderThenSendbox)
{
    ASSERT_EQ(install_once(posts, "oldstyle_counter.so", "kivtest_counter", 7), 0);
    kivclass* c = box_class("kivtest_counter");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->flags & CLASS_FLAG_BOX);
    // Five methods, sendbox included, plus the header and the closing entry make seven. The
    // methods fill indexes 1 to 5 in the order they were added, and 6 is the end.
    EXPECT_EQ(c->message_count, 7);
    ASSERT_NE(c->message_list, nullptr);
    EXPECT_EQ(reinterpret_cast<kivclass*>(c->message_list[0].selector), c);

    struct expected_entry {
        const char* selector;
        char first_type;
    };
    const expected_entry order[] = {
        {"int", atomtype_long}, {"set", atomtype_gimme}, {"reset", 0}, {"in3", atomtype_long},
        {"sendbox", atomtype_gimme},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(order[i].selector);
        ASSERT_NE(c->message_list[i + 1].selector, nullptr);
        EXPECT_STREQ(c->message_list[i + 1].selector->name, order[i].selector);
        EXPECT_EQ(c->message_list[i + 1].types[0], order[i].first_type);
    }
    EXPECT_EQ(c->message_list[6].selector, nullptr);

    // The class keeps its own copy of the loader's constructor entry (freed after install).
    ASSERT_NE(c->constructor, nullptr);
    EXPECT_EQ(c->constructor->selector, gensym("kivtest_counter"));
    EXPECT_EQ(c->constructor->types[0], atomtype_long_or_zero);
    // The path id given to the loader is kept in the class under filevolume, stored as a
    // pointer-sized number, so the 7 passed above comes back by a cast.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(class_extra_lookup(c, gensym("filevolume"))), 7);
    EXPECT_EQ(kiv::objects::legacy_current(), nullptr);
}

TEST_F(LegacyExternal, InstancesAnswerTheAddedMethods)
{
    ASSERT_EQ(install_once(posts, "oldstyle_counter.so", "kivtest_counter", 7), 0);
    auto x = static_cast<counter*>(object_new(gensym("box"), gensym("kivtest_counter"), t_atom_long(42)));
    ASSERT_NE(x, nullptr);
    // The argument of object_new reaches the external's constructor, which sets the starting
    // value.
    EXPECT_EQ(x->value, 42);
    EXPECT_EQ(object_class(x), box_class("kivtest_counter"));

    atom a;
    atom_setlong(&a, 5);
    typedmess(x, gensym("int"), 1, &a);
    EXPECT_EQ(x->value, 5);
    atom_setlong(&a, 9);
    typedmess(x, gensym("in3"), 1, &a);
    // The in3 method writes right, where int wrote value, so the two inputs can be told apart.
    EXPECT_EQ(x->right, 9);
    typedmess(x, gensym("reset"), 0, nullptr);
    EXPECT_EQ(x->value, 0);
    EXPECT_EQ(object_free(x), 0);
}

TEST_F(LegacyExternal, FileNameOtherThanClassNameRegistersAlias)
{
    ASSERT_EQ(install_once(posts, "oldstyle_counter.so", "kivtest_counter", 7), 0);
    kivclass* c = box_class("kivtest_counter");
    kivclass* alias = box_class("oldstyle_counter");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(alias, nullptr);
    // The alias is a separate class object under the file's name without its suffix, and it shares
    // the original's method list. Only the copy carries the alias flag, and the full name with .so
    // is not registered.
    EXPECT_NE(alias, c);
    EXPECT_TRUE(alias->flags & CLASS_FLAG_ALIAS);
    EXPECT_FALSE(c->flags & CLASS_FLAG_ALIAS);
    EXPECT_EQ(alias->message_list, c->message_list);
    EXPECT_EQ(box_class("oldstyle_counter.so"), nullptr);
}

TEST_F(LegacyExternal, MainIsTheEntryWhenThereIsNoExtMain)
{
    ASSERT_EQ(install_once(posts, "oldstyle_main.so", "oldstyle_main", 3), 0);
    kivclass* c = box_class("oldstyle_main");
    ASSERT_NE(c, nullptr);
    // Header, bang, sendbox and end: the external adds one method and the box class brings the
    // other.
    EXPECT_EQ(c->message_count, 4);
    EXPECT_STREQ(c->message_list[1].selector->name, "bang");
    EXPECT_STREQ(c->message_list[2].selector->name, "sendbox");
    // Same file and class name: no alias copy.
    EXPECT_FALSE(c->flags & CLASS_FLAG_ALIAS);
}

TEST_F(LegacyExternal, MenuFunctionRefusesTheClassAndTheNextDefinitionWorks)
{
    ASSERT_EQ(install_once(posts, "oldstyle_menu.so", "kivtest_menu", 2), 0);
    EXPECT_TRUE(posts.has(POST_KIND_ERROR, "kivtest_menu: old user interface objects not supported"));
    EXPECT_EQ(box_class("kivtest_menu"), nullptr);
    EXPECT_EQ(box_class("oldstyle_menu"), nullptr);
    EXPECT_EQ(kiv::objects::legacy_current(), nullptr);

    // After a refused class the definition state has to be usable again. A complete new definition
    // is made and installed here, and its first method must be its own bang.
    messlist* list = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym(kiv::test::unique_name("after_menu").c_str()), nullptr, sizeof(object), 0, 0);
    addbang(reinterpret_cast<method>(&method_true));
    c_install(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[1].selector->name, "bang");
}

TEST_F(LegacyExternal, SelfRegisteredClassUnderOtherNameGetsNoAliases)
{
    ASSERT_EQ(install_once(posts, "newstyle_self.so", "kivtest_self", 4), 0);
    // The loader was told kivtest_self, but the external registers its class as selfnamed. The
    // class is found under that name alone, with no alias for the file or for the name given.
    ASSERT_NE(box_class("selfnamed"), nullptr);
    EXPECT_EQ(box_class("newstyle_self"), nullptr);
    EXPECT_EQ(box_class("kivtest_self"), nullptr);
}

TEST_F(LegacyExternal, SelfRegisteredClassRecordsTheFileItCameFrom)
{
    ASSERT_EQ(install_once(posts, "newstyle_self.so", "kivtest_self", 4), 0);
    kivclass* c = box_class("selfnamed");
    ASSERT_NE(c, nullptr);
    // The class registers itself while the install is running, and so receives the file name
    // without its suffix and the path id 4, just as an old-style class does.
    EXPECT_EQ(c->file_name, gensym("newstyle_self"));
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(class_extra_lookup(c, gensym("filevolume"))), 4);

    // Outside an install nothing is recorded: the class keeps its own name as its file.
    kivclass* plain = class_new(kiv::test::unique_name("plainbox").c_str(), nullptr, nullptr, sizeof(object),
                                nullptr, 0);
    ASSERT_EQ(class_register(gensym("box"), plain), 0);
    EXPECT_EQ(plain->file_name, plain->name);
    EXPECT_EQ(class_extra_lookup(plain, gensym("filevolume")), nullptr);
}

TEST_F(LegacyExternal, LoaderRefusesWhatItCannotInstall)
{
    // A null path or class name gives -2, while a path where no external can be loaded gives -1.
    // None of these calls may leave a definition open, as the last check shows.
    EXPECT_EQ(legacy_loader_install(nullptr, gensym("x"), 0), -2);
    EXPECT_EQ(legacy_loader_install(external_path("oldstyle_main.so").c_str(), nullptr, 0), -2);
    EXPECT_EQ(legacy_loader_install(external_path("missing_external.so").c_str(), gensym("missing"), 0), -1);
    EXPECT_EQ(kiv::objects::legacy_current(), nullptr);
}

}  // namespace
