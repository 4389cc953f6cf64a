// The kernel test classes "obex_tester" and "obex_tester_subclass". The long "task" method
// is not run here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "object_test_support.h"
#include "objects/creation_receiver.h"
#include "classes/method_call.h"
#include "objects/obex_tester.h"
#include "support/atoms.h"
#include "test_dispatch_support.h"

using kiv::test::F;
using kiv::test::L;
using kiv::test::O;
using kiv::test::S;

namespace {

// These tests exercise the two tester classes through the kernel's ordinary routes: creation by
// name, typed and untyped messages, and attribute calls. The classes are set up once by a global
// environment; each test then gets a fresh dictionary, from which make builds its object. Results
// are read from the object's fields, from returned atoms and from the lines captured in posts.
// That recorder gathers everything posted during a test, so it is cleared before a step whose
// output must be told from earlier output.
class ObjectLayer : public kiv::test::ObjectLayerEnvironment {
public:
    // The object layer must be up before the classes are registered. A fatal failure here keeps
    // GoogleTest from running the tests at all.
    void SetUp() override
    {
        ObjectLayerEnvironment::SetUp();
        ASSERT_EQ(obex_tester_initclass(), 0);
    }
};
// Initialising this variable registers the environment before main runs. GoogleTest takes
// ownership, so nothing here deletes it.
const auto* const g_tester_env = ::testing::AddGlobalTestEnvironment(new ObjectLayer);

class Tester : public kiv::test::PostRecorderTest {
protected:
    void SetUp() override
    {
        PostRecorderTest::SetUp();
        d = dictionary_new();
        dictionary_appendlong(d, gensym("attrint"), 7);
    }
    // Undoes SetUp in reverse, freeing the dictionary before the recorder is taken down.
    void TearDown() override
    {
        object_free(d);
        PostRecorderTest::TearDown();
    }

    // Passes the fixture's dictionary as the only argument, so objects start with attrint 7. The
    // dictionary still belongs to the fixture, while the caller frees the object.
    void* make(const char* name)
    {
        atom a = O(d);
        return object_new_typed(gensym("nobox"), gensym(name), 1, &a);
    }

    // Copies the text of every recorded line in order, whatever its kind, for tests that check an
    // exact sequence rather than the presence of one line.
    std::vector<std::string> post_texts() const
    {
        std::vector<std::string> out;
        for (const auto& l : posts.lines())
            out.push_back(l.text);
        return out;
    }

    t_dictionary* d = nullptr;
};

TEST_F(Tester, ConstructorWithoutDictionaryGivesNullSilently)
{
    kivclass* c = class_getifloaded(gensym("nobox"), gensym("obex_tester"));
    ASSERT_NE(c, nullptr);
    // Both bits of the mask must be set; other flags are left open.
    EXPECT_EQ(c->flags & 0x6, 0x6u);
    // Called directly, so the constructor's own null is seen rather than the answer of the
    // creation call around it.
    method ctor = c->constructor->method;
    // Two wrong arguments in one array: a long, and an object that is a class rather than a
    // dictionary. Passing not_dict + 1 with a count of 1 selects the second.
    atom not_dict[2] = {L(1), O(c)};
    EXPECT_EQ(kiv::objects::call_constructor_gimme(ctor, gensym("obex_tester"), 0, nullptr), nullptr);
    EXPECT_EQ(kiv::objects::call_constructor_gimme(ctor, gensym("obex_tester"), 1, not_dict), nullptr);
    EXPECT_EQ(kiv::objects::call_constructor_gimme(ctor, gensym("obex_tester"), 1, not_dict + 1), nullptr);
    EXPECT_TRUE(posts.lines().empty());
}

TEST_F(Tester, DictionaryValuesAndInitialValuesAreApplied)
{
    auto x = static_cast<t_obex_tester*>(make("obex_tester"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->attrint, 7);
    EXPECT_EQ(x->attrsym, gensym(""));
    // Expects 0, 10, 20, 30, which come from the class's initial values, as the dictionary holds
    // only attrint.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(x->attrintarray[i], 10 * i);
    EXPECT_EQ(object_attr_getlong(x, gensym("attrint")), 7);
    object_free(x);
}

TEST_F(Tester, GimmebackAnswersTheSquare)
{
    auto x = make("obex_tester");
    ASSERT_NE(x, nullptr);
    struct square_case {
        const char* name;
        std::vector<atom> args;
        t_atom_long answer;
        const char* bad_number;  // the warning, if any
    };
    // Only the first argument counts, and floats are cut to integers first: 3.9 gives 3, then 9.
    // The square of 3037000499 is the last to fit in 64 bits; 3037000500 would give
    // 9223372037000250000, above INT64_MAX, so the answer is held at that limit. An oversized
    // float is held there too, but an oversized symbol is a bad number and gives 0.
    const square_case cases[] = {
        {"long", {L(7), L(100)}, 49, nullptr},
        {"symbol number", {S("12")}, 144, nullptr},
        {"float", {F(3.9)}, 9, nullptr},
        {"symbol word", {S("abc")}, 0, "abc: bad number"},
        {"none", {}, -1, nullptr},
        {"largest square", {L(3037000499)}, 9223372030926249001, nullptr},
        {"square beyond the range", {L(3037000500)}, INT64_MAX, nullptr},
        {"negative square beyond the range", {L(INT64_MIN)}, INT64_MAX, nullptr},
        {"float beyond the range", {F(1e300)}, INT64_MAX, nullptr},
        {"symbol beyond the range", {S("-99999999999999999999")}, 0, "-99999999999999999999: bad number"},
    };
    for (const square_case& k : cases) {
        SCOPED_TRACE(k.name);
        posts.clear();
        atom rv;
        // The case is const while the call is given writable atoms, so it works on a copy.
        std::vector<atom> args = k.args;
        EXPECT_EQ(object_method_typed(x, gensym("gimmeback"), t_atom_long(args.size()), args.data(), &rv), 0);
        EXPECT_EQ(atom_getlong(&rv), k.answer);
        // Without an expected warning it searches for "bad number" and requires that none is
        // found, so a stray warning fails the case too.
        EXPECT_EQ(posts.has(POST_KIND_WARNING, k.bad_number ? k.bad_number : "bad number"), k.bad_number != nullptr);
    }
    object_free(x);
}

TEST_F(Tester, MethodsReportWhatTheyReceive)
{
    auto x = make("obex_tester");
    ASSERT_NE(x, nullptr);
    struct report_case {
        const char* selector;
        std::vector<atom> args;
        const char* line;
    };
    // A missing int argument is reported as 0. The last two selectors end up in the "anything"
    // method, which reports the selector it was called by.
    const report_case cases[] = {
        {"int", {}, "obex tester int 0"},
        {"int", {L(12)}, "obex tester int 12"},
        {"float", {F(1.5)}, "obex tester float 1.500000"},
        {"symbol", {S("hi")}, "obex tester symbol hi"},
        {"bang", {}, "obex tester bang"},
        {"gimme", {L(1), L(2), L(3)}, "obex tester gimme: ac 3"},
        {"whatever", {L(1)}, "obex tester anything: whatever"},
        {"myhiddenmess", {}, "obex tester anything: myhiddenmess"},
    };
    for (const report_case& k : cases) {
        SCOPED_TRACE(k.line);
        posts.clear();
        std::vector<atom> args = k.args;
        typedmess(x, gensym(k.selector), t_atom_long(args.size()), args.data());
        EXPECT_TRUE(posts.has(POST_KIND_POST, k.line, nullptr));
    }
    posts.clear();
    // Sent untyped through object_method, unlike the typed messages in the table.
    object_method(x, gensym("cant"));
    EXPECT_TRUE(posts.has(POST_KIND_POST, "obex tester CANT"));
    object_free(x);
}

TEST_F(Tester, SubclassIntCallsSuperIntThenItsOwnFakebang)
{
    auto x = static_cast<t_obex_tester_subclass*>(make("obex_tester_subclass"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("obex_tester_subclass"));
    // The subclass's own initial value, while the 7 below shows that the dictionary also reaches
    // the embedded base part.
    EXPECT_EQ(x->anotherattrint, 93);
    EXPECT_EQ(x->base.attrint, 7);
    // Removes anything posted during creation, since the next check compares the complete list.
    posts.clear();
    object_method(x, gensym("int"), t_atom_long(5));
    // The order matters: the super call must finish its own line before the fakebang step begins.
    EXPECT_EQ(post_texts(), (std::vector<std::string>{"SUBCLASS int 5", "SUBCLASS calling super int",
                                                      "obex tester int 5", "SUBCLASS calling fakebang",
                                                      "obex tester bang"}));
    // Inherited selectors answer with the superclass's methods.
    posts.clear();
    typedmess(x, gensym("symbol"), 0, nullptr);
    EXPECT_TRUE(posts.has(POST_KIND_POST, "obex tester symbol "));
    object_free(x);
}

TEST_F(Tester, AttrcharStoresTheLowByte)
{
    auto x = static_cast<t_obex_tester*>(make("obex_tester"));
    ASSERT_NE(x, nullptr);
    struct char_case {
        atom value;
        t_atom_long stored;
    };
    // Values become integers and keep their low byte, read back as unsigned: 300 - 256 = 44, and
    // -1 becomes 255. The symbol "65" is read as a number, not as character codes.
    const char_case cases[] = {{L(300), 44}, {S("65"), 65}, {F(66.9), 66}, {L(-1), 255}};
    for (const char_case& k : cases) {
        atom v = k.value;
        object_attr_setvalueof(x, gensym("attrchar"), 1, &v);
        EXPECT_EQ(object_attr_getlong(x, gensym("attrchar")), k.stored);
    }
    // Setting with no atoms changes nothing, so the 255 of the last case must remain; reordering
    // the cases would change this expectation.
    object_attr_setvalueof(x, gensym("attrchar"), 0, nullptr);
    EXPECT_EQ(object_attr_getlong(x, gensym("attrchar")), 255);
    object_free(x);
}

TEST_F(Tester, AttributeAttributesAndStickyCategories)
{
    auto x = make("obex_tester");
    ASSERT_NE(x, nullptr);
    struct sticky_case {
        const char* attr;
        const char* category;  // null: none
        bool anotherthing;
    };
    // A null category means the lookup itself must answer null. For "anotherthing" only its
    // presence is checked, not its value.
    const sticky_case cases[] = {
        {"attrchar", "group1", true},  {"attrint", "group1", true},  {"attrfloat", "group2", true},
        {"attrsym", "group2", true},   {"attrintarray", nullptr, true}, {"attratomarray", nullptr, false},
    };
    for (const sticky_case& k : cases) {
        SCOPED_TRACE(k.attr);
        symbol* category = object_attr_attr_getsym(x, gensym(k.attr), gensym("category"));
        EXPECT_EQ(category, k.category ? gensym(k.category) : nullptr);
        EXPECT_EQ(object_attr_attr_getsym(x, gensym(k.attr), gensym("anotherthing")) != nullptr, k.anotherthing);
    }
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("attrint"), gensym("save")), 1);
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("attrchar"), gensym("default")), 5);
    EXPECT_NE(object_attr_attr_get(x, gensym("attratomarray"), gensym("squigglestuff")), nullptr);

    kivclass* c = object_class(x);
    // Method objects carry attributes as well, read with the same call as those of any object.
    method_object* hidden = class_getmethod_object(c, gensym("myhiddenmess"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(object_attr_getlong(hidden, gensym("undocumented")), 1);
    EXPECT_EQ(object_attr_getlong(hidden, gensym("obsolete")), 1);
    method_object* cant = class_getmethod_object(c, gensym("cant"));
    ASSERT_NE(cant, nullptr);
    EXPECT_EQ(object_attr_getlong(cant, gensym("documentable")), 1);
    object_free(x);
}

TEST_F(Tester, NotifyReportsSenderMessageAndClass)
{
    auto x = make("obex_tester");
    ASSERT_NE(x, nullptr);
    // The tester is passed as its own sender, which gives the report a known class name. The data
    // is a plain number in pointer form, expected back as hexadecimal 2a.
    object_method(x, gensym("notify"), gensym("sender"), gensym("changed"), x, reinterpret_cast<void*>(0x2a));
    // Stops at "obj=" because the address after it differs between runs; the data part is checked
    // separately.
    EXPECT_TRUE(posts.has(POST_KIND_POST, "obex tester NOTIFY: sender=sender, msg=changed, class=obex_tester, obj="));
    EXPECT_TRUE(posts.has(POST_KIND_POST, "data=2a"));
    object_free(x);
}

TEST_F(Tester, CompleteFreesTheObject)
{
    auto x = make("obex_tester");
    ASSERT_NE(x, nullptr);
    typedmess(x, gensym("complete"), 0, nullptr);
    EXPECT_TRUE(posts.has(POST_KIND_POST, "obex tester backgroundtask COMPLETE"));
    // The "complete" message has already freed the object, so the pointer is stale and this call
    // answers -2 instead of freeing again.
    EXPECT_EQ(object_free(x), -2);
}

}  // namespace
