// The older class interface inside the kernel: definitions, method tables, installation and
// instances.
#include <gtest/gtest.h>

#include <string>

#include "kiv/kernel.h"
#include "kiv/legacy.h"
#include "object_test_support.h"
#include "classes/legacy_class.h"
#include "test_dispatch_support.h"

namespace {

using kiv::objects::legacy_current;
using kiv::test::unique_name;

// Does nothing but hand back its argument; the tests compare its address and register it under
// many selectors and signatures.
void* noop(void* x)
{
    return x;
}

method m()
{
    return reinterpret_cast<method>(&noop);
}

// The size of this struct is what the tests give as instance size, and its header comes first so
// that an instance can be used as an object.
struct two_words {
    object header;
    t_atom_long a;
    t_atom_long b;
};

class Legacy : public kiv::test::PostRecorderTest {
protected:
    // The open definition is state shared by the whole process, and definitions nest, so a test
    // that stops early may leave several. All are closed in a loop here, or later tests would add
    // methods to them.
    void TearDown() override
    {
        while (legacy_current())
            kiv::objects::legacy_close_current();
        PostRecorderTest::TearDown();
    }

    // Opens a named definition of a plain (not tiny) class.
    symbol* open(const std::string& base)
    {
        // Registered classes outlast the test, so each definition gets a fresh name and a lookup
        // cannot find a class from an earlier test or loop round.
        symbol* name = gensym(unique_name(base).c_str());
        c_setup(nullptr, nullptr, 0, nullptr);
        c_new(name, nullptr, sizeof(two_words), 0, 0);
        return name;
    }
};

TEST_F(Legacy, InletNumbersOutOfRangeUseTheFirst)
{
    struct inlet_case {
        short n;
        bool float_form;
        const char* selector;
        bool range_error;
    };
    // Numbers 1 to 9 are kept, so 9 gives in9 or ft9. Outside that range, as with 0, 10 or -1, an
    // error is posted but the method is still added, as in1 or ft1.
    const inlet_case cases[] = {
        {0, false, "in1", true},  {10, false, "in1", true}, {-1, false, "in1", true},
        {1, false, "in1", false}, {9, false, "in9", false}, {4, false, "in4", false},
        {0, true, "ft1", true},   {10, true, "ft1", true},  {9, true, "ft9", false},
    };
    for (const inlet_case& k : cases) {
        SCOPED_TRACE(std::to_string(k.n) + (k.float_form ? " ft" : " in"));
        // Without this, the error from an earlier case would still be found and the in-range cases
        // would fail.
        posts.clear();
        open("inx");
        if (k.float_form)
            addftx(m(), k.n);
        else
            addinx(m(), k.n);
        kiv::objects::install_record* r = legacy_current();
        ASSERT_EQ(r->count, 1);
        EXPECT_STREQ(r->methods[0].selector->name, k.selector);
        EXPECT_EQ(r->methods[0].types[0], k.float_form ? atomtype_float : atomtype_long);
        EXPECT_EQ(r->methods[0].types[1], 0);
        EXPECT_EQ(posts.has(POST_KIND_ERROR, "inlet method out of range"), k.range_error);
        kiv::objects::legacy_close_current();
    }
}

TEST_F(Legacy, MethodTableStartsAtTenAndGrowsByTen)
{
    open("grow");
    kiv::objects::install_record* r = legacy_current();
    EXPECT_EQ(r->capacity, 10);
    for (int i = 0; i < 10; ++i)
        addmess(m(), ("m" + std::to_string(i)).c_str(), atomtype_long, 0);
    EXPECT_EQ(r->capacity, 10);
    // Ten methods fill the table exactly, and it grows only when the eleventh needs room. The loop
    // below then brings the total to 21, one more than 20, which forces the step to 30.
    addmess(m(), "eleventh", 0);
    EXPECT_EQ(r->capacity, 20);
    EXPECT_EQ(r->count, 11);
    for (int i = 11; i < 21; ++i)
        addbang(m());
    EXPECT_EQ(r->capacity, 30);

    messlist* list = nullptr;
    c_install(&list);
    ASSERT_NE(list, nullptr);
    // The first entry of an installed list is a header whose selector field holds the class
    // pointer, not a symbol, so it must not be read as a name.
    kivclass* c = reinterpret_cast<kivclass*>(list[0].selector);
    // The count covers the header, the 21 methods and the closing empty entry. Methods therefore
    // start at index 1, the eleventh sits at 11 and the end at 22.
    EXPECT_EQ(c->message_count, 23);
    EXPECT_STREQ(list[1].selector->name, "m0");
    EXPECT_STREQ(list[11].selector->name, "eleventh");
    EXPECT_EQ(list[22].selector, nullptr);
}

TEST_F(Legacy, TypeCodesAreStoredUntilZeroAtMostEight)
{
    open("types");
    addmess(m(), "two", atomtype_long, atomtype_symbol, 0);
    // Nine codes are passed before the zero and eight are stored. They are compared one by one
    // below, since a full array leaves no room to count on a closing zero.
    addmess(m(), "many", 1, 2, 3, 1, 2, 3, 1, 2, 3, 0);
    c_addmess(m(), gensym("bysym"), atomtype_gimme, 0);
    addint(m());
    addfloat(m());
    kiv::objects::install_record* r = legacy_current();
    ASSERT_EQ(r->count, 5);
    EXPECT_EQ(std::string(r->methods[0].types), std::string("\x01\x03"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r->methods[1].types[i], "\x01\x02\x03\x01\x02\x03\x01\x02"[i]);
    EXPECT_STREQ(r->methods[2].selector->name, "bysym");
    EXPECT_STREQ(r->methods[3].selector->name, "int");
    EXPECT_EQ(r->methods[3].types[0], atomtype_long);
    EXPECT_STREQ(r->methods[4].selector->name, "float");
    EXPECT_EQ(r->methods[4].types[0], atomtype_float);
}

TEST_F(Legacy, InstallRegistersByBoxFlagAndBuildsTheList)
{
    struct install_case {
        bool box;
        const char* name_space;
        t_atom_long count;  // header, methods (and "sendbox" for box classes), end
    };
    // Two methods are added, so a nobox class has header, bang, int and end, which is 4. A box
    // class gets sendbox as well and reaches 5.
    const install_case cases[] = {{false, "nobox", 4}, {true, "box", 5}};
    for (const install_case& k : cases) {
        SCOPED_TRACE(k.name_space);
        symbol* name = open("install");
        addbang(m());
        addint(m());
        // The definition came from c_new, which does not make a box class here, so the flag is set
        // on the open image before c_install chooses the name space.
        if (k.box)
            legacy_current()->image.flags |= CLASS_FLAG_BOX;
        messlist* list = nullptr;
        c_install(&list);
        ASSERT_NE(list, nullptr);
        // Installing also closes the definition, so nothing is left open for the next round.
        EXPECT_EQ(legacy_current(), nullptr);
        kivclass* c = class_getifloaded(gensym(k.name_space), name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->message_list, list);
        EXPECT_EQ(reinterpret_cast<kivclass*>(list[0].selector), c);
        EXPECT_EQ(c->message_count, k.count);
        EXPECT_EQ(c->name, name);
        EXPECT_EQ(c->file_name, name);
        EXPECT_EQ(c->instance_size, t_atom_long(sizeof(two_words)));
        // No constructor entry: the header entry stands in for one.
        EXPECT_EQ(c->constructor, list);
        // The last method stands just before the closing entry, at count - 2: int at index 2 for
        // the nobox class, sendbox at index 3 for the box class.
        EXPECT_EQ(std::string(list[k.count - 2].selector->name), k.box ? "sendbox" : "int");
        EXPECT_EQ(list[k.count - 1].selector, nullptr);
    }
}

TEST_F(Legacy, SetupWithoutConstructorEntryIsABugAndMenuSkipsInstall)
{
    c_setup(nullptr, gensym("noentry"), 0, nullptr);
    messlist* location = nullptr;
    // c_setup was given no constructor entry, so setup has nowhere to put the constructor and
    // posts a bug. No c_install follows, so the definition is closed by hand.
    setup(&location, m(), nullptr, sizeof(object), nullptr, 0);
    EXPECT_TRUE(posts.has(POST_KIND_BUG, "extern class install: no newmess defined"));
    kiv::objects::legacy_close_current();

    symbol* name = gensym(unique_name("menuclass").c_str());
    messlist entry{};
    entry.selector = name;
    c_setup(&entry, name, 0, nullptr);
    // The second m() stands in the menu function's place. That alone makes c_install refuse the
    // class: the location stays null, neither name space knows the name, yet the definition is
    // closed.
    setup(&location, m(), nullptr, sizeof(object), m(), 0);
    addbang(m());
    c_install(nullptr);
    EXPECT_TRUE(posts.has(POST_KIND_ERROR, std::string(name->name) + ": old user interface objects not supported"));
    EXPECT_EQ(location, nullptr);
    EXPECT_EQ(class_getifloaded(gensym("box"), name), nullptr);
    EXPECT_EQ(class_getifloaded(gensym("nobox"), name), nullptr);
    EXPECT_EQ(legacy_current(), nullptr);
}

TEST_F(Legacy, SetupMakesABoxClassWithItsOwnConstructorEntry)
{
    symbol* name = gensym(unique_name("setupclass").c_str());
    messlist entry{};
    entry.selector = name;
    c_setup(&entry, name, 0, "setupfile.so");
    messlist* location = nullptr;
    setup(&location, m(), m(), sizeof(two_words), nullptr, atomtype_long, atomtype_float, 1, 2, 1, 2, 1, 0);
    EXPECT_EQ(entry.method, m());
    // Seven type codes are passed and six are kept, so a constructor entry holds fewer than the
    // eight that addmess stores for a method.
    EXPECT_EQ(std::string(entry.types), std::string("\x01\x02\x01\x02\x01\x02"));
    c_install(nullptr);
    ASSERT_NE(location, nullptr);
    kivclass* c = class_getifloaded(gensym("box"), name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags & (CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES), CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES);
    ASSERT_NE(c->constructor, nullptr);
    // The entry lives on this test's stack, so the class must not point to it; the class has a
    // separate constructor entry with the same method.
    EXPECT_NE(c->constructor, &entry);
    EXPECT_EQ(c->constructor->method, m());
    EXPECT_EQ(c->free_method, m());
    // The alias comes from check_alias, which the loader calls; without it there is none.
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym("setupfile")), nullptr);
}

TEST_F(Legacy, CheckAliasAddsStrippedFileNameWhenItDiffers)
{
    struct alias_case {
        const char* file;
        const char* classname;
        const char* alias;  // null: none
    };
    // The suffix is stripped before the comparison: other.so gives the alias other, while named.so
    // becomes named, equals the class name and adds nothing.
    const alias_case cases[] = {
        {"other.so", "named", "other"},
        {"named.so", "named", nullptr},
        {"named", "named", nullptr},
        {"plain", "named", "plain"},
    };
    for (const alias_case& k : cases) {
        SCOPED_TRACE(k.file);
        c_setup(nullptr, gensym(k.classname), 0, k.file);
        check_alias(k.file, k.classname);
        // A null file name must leave the alias list as the call above made it.
        check_alias(nullptr, k.classname);
        kiv::objects::install_record* r = legacy_current();
        ASSERT_EQ(r->aliases.size(), k.alias ? 1u : 0u);
        if (k.alias) {
            EXPECT_STREQ(r->aliases[0]->name, k.alias);
        }
        kiv::objects::legacy_close_current();
    }
}

TEST_F(Legacy, AliasesAreRegisteredAsFlaggedCopies)
{
    symbol* name = open("aliased");
    symbol* alias = gensym(unique_name("aliasname").c_str());
    addbang(m());
    // The alias is put into the record directly, so this tests what c_install does with it, apart
    // from how check_alias derives it.
    legacy_current()->aliases.push_back(alias);
    messlist* list = nullptr;
    c_install(&list);
    kivclass* c = class_getifloaded(gensym("nobox"), name);
    kivclass* copy = class_getifloaded(gensym("nobox"), alias);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->flags & CLASS_FLAG_ALIAS);
    // The copy is a class of its own with the alias flag, but it shares the method list with the
    // original instead of duplicating it.
    EXPECT_EQ(copy->message_list, list);
}

TEST_F(Legacy, DefinitionsNest)
{
    symbol* outer = open("outer");
    addbang(m());
    symbol* inner = open("inner");
    addint(m());
    messlist* inner_list = nullptr;
    c_install(&inner_list);
    // Installing the inner class closes only that definition, and the outer one becomes current
    // again. Each list ends up with its own method: int in the inner, bang in the outer.
    ASSERT_NE(legacy_current(), nullptr);
    EXPECT_EQ(legacy_current()->image.name, outer);
    messlist* outer_list = nullptr;
    c_install(&outer_list);
    EXPECT_EQ(legacy_current(), nullptr);
    EXPECT_STREQ(inner_list[1].selector->name, "int");
    EXPECT_STREQ(outer_list[1].selector->name, "bang");
    EXPECT_NE(class_getifloaded(gensym("nobox"), inner), nullptr);
}

// Definition functions for obj_new and box_obj_new.
symbol* g_definition_name = nullptr;
int g_definition_calls = 0;

// Serves as the callback of obj_new and box_obj_new. It only names the class and adds a method,
// reading the name from the global since its one argument is a long; c_setup and c_install are
// left to the caller.
void define_two_words(long)
{
    ++g_definition_calls;
    c_new(g_definition_name, nullptr, sizeof(two_words), 0, 0);
    addint(m());
}

TEST_F(Legacy, ObjNewInstallsOnFirstUseOnly)
{
    struct new_case {
        void* (*make)(messlist**, void (*)(long));
        const char* name_space;
    };
    const new_case cases[] = {{&obj_new, "nobox"}, {&box_obj_new, "box"}};
    for (const new_case& k : cases) {
        SCOPED_TRACE(k.name_space);
        g_definition_name = gensym(unique_name("objnew").c_str());
        g_definition_calls = 0;
        messlist* location = nullptr;
        auto a = static_cast<two_words*>(k.make(&location, &define_two_words));
        // By now location holds the installed list, so this call makes another instance without
        // running the definition again, which the count of 1 confirms.
        auto b = static_cast<two_words*>(k.make(&location, &define_two_words));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(g_definition_calls, 1);
        kivclass* c = class_getifloaded(gensym(k.name_space), g_definition_name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(object_class(a), c);
        // Instances point past the header entry, so their first entry is already a method.
        EXPECT_EQ(a->header.message_list, location + 1);
        EXPECT_EQ(a->a, 0);
        EXPECT_EQ(object_free(a), 0);
        EXPECT_EQ(object_free(b), 0);
    }
    // Without a place to keep the list, no instance is made.
    EXPECT_EQ(obj_new(nullptr, &define_two_words), nullptr);
}

// An instance made from the list of the class's definition after methods were added to the
// class: the class takes that list again with its count, so a method added later is copied
// with the list's entries and no more (a longer count read past the list's end).
TEST_F(Legacy, NewobjectFromTheDefinitionsListAfterTheClassGrew)
{
    g_definition_name = gensym(unique_name("regrow").c_str());
    messlist* location = nullptr;
    void* first = obj_new(&location, &define_two_words);
    ASSERT_NE(first, nullptr);
    kivclass* c = object_class(first);
    // Header, int and end make this 3. The three grown methods raise the class's own count above
    // it, and c_newobject must bring it back along with the list.
    const t_atom_long defined = c->message_count;
    for (const char* name : {"grown1", "grown2", "grown3"})
        class_addmethod(c, m(), name, 0);
    void* second = c_newobject(location);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(c->message_list, location);
    EXPECT_EQ(c->message_count, defined);
    class_addmethod(c, m(), "later", 0);
    EXPECT_EQ(c->message_count, defined + 1);
    // A method added later goes before the closing entry, so it is found at count - 2 and the list
    // still ends with a null selector.
    EXPECT_EQ(c->message_list[c->message_count - 2].selector, gensym("later"));
    EXPECT_EQ(c->message_list[c->message_count - 1].selector, nullptr);
    void* third = object_alloc(c);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(object_getmethod(third, gensym("later")), m());
    for (void* x : {first, second, third})
        object_free(x);
}

TEST_F(Legacy, NewobjectWithoutListMakesAnEmptyClass)
{
    // The empty class has no instance size, so no instance can be made.
    EXPECT_EQ(newobject(nullptr), nullptr);
    // The failed call must not leave the empty definition open.
    EXPECT_EQ(legacy_current(), nullptr);
    EXPECT_EQ(c_newobject(nullptr), nullptr);
}

TEST_F(Legacy, NewinstanceWithoutCreatorGivesNull)
{
    EXPECT_EQ(newinstance(gensym(unique_name("nocreator").c_str()), 0, nullptr), nullptr);
    EXPECT_EQ(newinstance(nullptr, 0, nullptr), nullptr);
}

TEST_F(Legacy, CallsWithoutOpenDefinitionDoNothing)
{
    // The calls below are no-ops only while nothing is open, so this is asserted first. The
    // location staying null shows that c_install had nothing to install.
    ASSERT_EQ(legacy_current(), nullptr);
    addbang(m());
    addinx(m(), 2);
    c_new(gensym("none"), nullptr, 0, 0, 0);
    messlist* location = nullptr;
    setup(&location, m(), nullptr, 0, nullptr, 0);
    c_install(&location);
    check_alias("a", "b");
    EXPECT_EQ(location, nullptr);
}

}  // namespace
