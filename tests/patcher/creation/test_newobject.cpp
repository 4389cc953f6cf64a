// "newobject" and its wrappers: the box dictionary forms, placeholders, the placement offset,
// what one call binds and gives back, and the text of object boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creation/creation_internal.h"
#include "patcher/creation/dictionary_box_class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jloadbang.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// A box class that constructs from its dictionary: it records the "#P" binding it saw and,
// as the box constructor does when it substitutes arguments, replaces "text" and keeps the
// unsubstituted value under "replaced_args".
struct dbox {
    // Must stay the first member: the constructor returns a dbox pointer, and the tests use the
    // same address as a t_jbox.
    t_jbox b;
};

// Written by dbox_new and read by the bindings test, which clears it before each creation to drop
// the value of an earlier one.
void* seen_binding = nullptr;

void* dbox_new(symbol*, t_atom_long argc, atom* argv)
{
    auto x = static_cast<dbox*>(object_alloc(class_findbyname(sym("box"), sym("dbox"))));
    // Read before any other box work, so it shows what the creation call had bound when it entered
    // the constructor.
    seen_binding = sym("#P")->binding;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    auto d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    const char* text = nullptr;
    if (d && dictionary_getstring(d, sym("text"), &text) == 0) {
        t_dictionary* replaced = dictionary_new();
        // The old text becomes a symbol before the entry it was read from is replaced below, so
        // the saved copy does not depend on that entry.
        dictionary_appendsym(replaced, sym("text"), sym(text));
        // The box dictionary takes over the new one here, which is why it is not freed in this
        // function.
        dictionary_appenddictionary(d, sym("replaced_args"), reinterpret_cast<object*>(replaced));
        dictionary_appendsym(d, sym("text"), sym("substituted"));
    }
    // Comes last, once the box is set up and its dictionary has its final entries.
    jbox_ready(&x->b);
    return x;
}

// Only the box part needs releasing, since a dbox holds nothing else.
void dbox_free(dbox* x)
{
    jbox_free(&x->b);
}

class NewObject : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        using kiv::objects::as_method;
        // SetUp runs for each test, but a static local is initialised once, so the class is
        // registered a single time per process.
        static kivclass* c =
            dictionary_box_class("dbox", as_method(&dbox_new), as_method(&dbox_free), sizeof(dbox));
        (void)c;
    }

    // "newobject" with the dictionary; the error code and the result box.
    std::pair<t_kiv_err, t_jbox*> send(t_dictionary* d)
    {
        atom a, rv;
        atom_setobj(&a, d);
        // Cleared first, so that a call that leaves the result alone reads as a null box and not
        // as a stray pointer.
        atom_setobj(&rv, nullptr);
        const t_kiv_err err = jpatcher_newobject(p, sym("newobject"), 1, &a, &rv);
        return {err, static_cast<t_jbox*>(atom_getobj(&rv))};
    }

    // Hands a dictionary to the fixture and returns it, so that it can be made inside the call
    // that sends it. The test must not free it as well.
    t_dictionary* owned(t_dictionary* d)
    {
        dicts.push_back(d);
        return d;
    }
    void TearDown() override
    {
        // The base goes first, so the dictionaries outlive everything it tears down.
        BoxTest::TearDown();
        for (t_dictionary* d : dicts)
            object_free(d);
    }
    std::vector<t_dictionary*> dicts;
};

TEST_F(NewObject, WrappedAndBareDictionariesMakeTheSameBox)
{
    for (bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped);
        t_dictionary* inner = dictionary_sprintf("@kivclass tbox @patching_rect 5 6 70 22 @outlets 2");
        t_dictionary* d = inner;
        if (wrapped) {
            // Only the outer dictionary is handed over: it owns the inner one once that is
            // appended, and listing both would free the inner one twice.
            d = owned(dictionary_new());
            dictionary_appenddictionary(d, sym("box"), reinterpret_cast<object*>(inner));
        } else {
            owned(inner);
        }
        auto [err, box] = send(d);
        ASSERT_EQ(err, 0);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(jbox_getclassname(box), sym("tbox"));
        EXPECT_EQ(attr_numbers(box, "patching_rect"), (std::vector<double>{5, 6, 70, 22}));
        EXPECT_EQ(jbox_numoutlets(box), 2);
        EXPECT_EQ(p->lastnewbox, reinterpret_cast<object*>(box));
        // A second box from the same dictionary: creation leaves it usable, and this function
        // takes the wrapped and the bare form too.
        EXPECT_EQ(newobject_fromdictionary(p, d) != nullptr, true);
    }
}

TEST_F(NewObject, ErrorsAndPlaceholders)
{
    // No "kivclass": no box at all, the dictionary's error.
    auto [err, box] = send(owned(dictionary_sprintf("@patching_rect 1 2 3 4")));
    EXPECT_EQ(err, -1);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(linklist_getsize(p->boxes), 0);

    // A first atom that is neither a dictionary nor a symbol.
    atom n, rv;
    atom_setlong(&n, 3);
    EXPECT_EQ(jpatcher_newobject(p, sym("newobject"), 1, &n, &rv), -1);
    // rv was not cleared beforehand, so the null here was written by the failing call.
    EXPECT_EQ(atom_getobj(&rv), nullptr);

    // A missing class with only a position: a placeholder with a default size, result 0.
    t_dictionary* d = owned(dictionary_sprintf("@kivclass nosuchbox @patching_position 30 40 @colour blue"));
    std::tie(err, box) = send(d);
    EXPECT_EQ(err, 0);
    ASSERT_NE(box, nullptr);
    // The placeholder has a class of its own and keeps the name that was asked for in "realclass".
    EXPECT_EQ(object_classname(box), sym("juibogus"));
    EXPECT_EQ(jbox_get_bogus(box), 1);
    EXPECT_EQ(object_attr_getsym(box, sym("realclass")), sym("nosuchbox"));
    // The corner comes from patching_position, and 100 by 20 is the default size.
    EXPECT_EQ(attr_numbers(box, "patching_rect"), (std::vector<double>{30, 40, 100, 20}));
    long ac = 0;
    atom* av = nullptr;
    // The dictionary came with a position only; creation has written the full rectangle back into
    // it.
    ASSERT_EQ(dictionary_getatoms(d, sym("patching_rect"), &ac, &av), 0);
    EXPECT_EQ(ac, 4);
    // The console puts the box's missing class before the text: the text does not repeat it.
    EXPECT_TRUE(console.posted("no such object"));
    EXPECT_FALSE(console.posted("nosuchbox"));
}

TEST_F(NewObject, PlacementOffset)
{
    struct Case {
        t_pt offset;
        const char* presentation;
        std::vector<double> position;
        std::vector<double> presentation_rect;
    };
    // The offset moves both corners and leaves the sizes alone: with (-5, 2.5), 10 20 becomes 5
    // 22.5 and 50 60 becomes 45 62.5. A presentation rectangle of zero width is not taken at all,
    // so it stays all zeros instead of being shifted to 60 70.
    const Case cases[] = {
        {{0, 0}, "50 60 20 10", {10, 20}, {50, 60, 20, 10}},
        {{10, 10}, "50 60 20 10", {20, 30}, {60, 70, 20, 10}},
        {{10, 10}, "50 60 0 10", {20, 30}, {0, 0, 0, 0}},
        {{-5, 2.5}, "50 60 20 10", {5, 22.5}, {45, 62.5, 20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presentation);
        jpatcher_setoffset(p, c.offset.x, c.offset.y);
        t_pt got{};
        jpatcher_getoffset(p, &got);
        EXPECT_EQ(got.x, c.offset.x);
        const std::string text = std::string("@kivclass tbox @patching_rect 10 20 40 20 @presentation_rect ") +
                                 c.presentation;
        auto [err, box] = send(owned(dictionary_fromtext(text.c_str())));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(attr_numbers(box, "patching_position"), c.position);
        const t_rect& pr = box->b_presentation_rect;
        EXPECT_EQ((std::vector<double>{pr.x, pr.y, pr.width, pr.height}), c.presentation_rect);
    }
}

TEST_F(NewObject, BindingsAndSuspensionAreGivenBackOnEveryPath)
{
    // Stands for a binding set by an outer creation; the test compares only its address.
    int sentinel = 0;
    sym("#P")->binding = &sentinel;
    const short path = path_getdefault();
    const long suspended = loadbang_suspend();
    // One text for each way out: a box is made, a placeholder is made, and an error without a box.
    const char* texts[] = {"@kivclass dbox @patching_rect 1 1 20 20", "@kivclass nosuchbox", "@patching_rect 1 2 3 4"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        seen_binding = nullptr;
        send(owned(dictionary_fromtext(text)));
        EXPECT_EQ(sym("#P")->binding, &sentinel);
        EXPECT_EQ(path_getdefault(), path);
        // Suspending returns a running count, so it serves as a probe. If the first call gave 1,
        // this one must give 2; a suspension left behind by the creation would make it 3. The
        // resume below undoes the probe.
        EXPECT_EQ(loadbang_suspend(), suspended + 1);
        loadbang_resume();
    }
    // The loop cleared seen_binding for the later texts, which never reach dbox_new, so the first
    // text is sent again to see that the patcher was bound during construction.
    send(owned(dictionary_fromtext(texts[0])));
    EXPECT_EQ(seen_binding, p);
    loadbang_resume();
    // The sentinel is a local, so the symbol must let go of it before the test returns.
    sym("#P")->binding = nullptr;
}

// dbox_new leaves "substituted" as the text and "foo #1" under "replaced_args". Afterwards the
// caller's dictionary must hold the text as typed, with neither the helper entry nor a "#P" entry
// left in it.
TEST_F(NewObject, ReplacedArgumentsAreFoldedBack)
{
    t_dictionary* d = owned(dictionary_sprintf("@kivclass dbox @text \"foo #1\""));
    auto [err, box] = send(d);
    ASSERT_NE(box, nullptr);
    symbol* text = nullptr;
    ASSERT_EQ(dictionary_getsym(d, sym("text"), &text), 0);
    EXPECT_STREQ(text->name, "foo #1");
    EXPECT_FALSE(dictionary_hasentry(d, sym("replaced_args")));
    EXPECT_FALSE(dictionary_hasentry(d, sym("#P")));
}

TEST(BoxText, AttributeListsForTheObjectBox)
{
    using kiv::patcher::boxtext_attributes;
    // Plain text is wrapped as the quoted value of @text with its own quotes escaped, while text
    // that already has the form of a newobj attribute list only gains the class key.
    EXPECT_EQ(boxtext_attributes("metro 100"), "@kivclass newobj @text \"metro 100\"");
    EXPECT_EQ(boxtext_attributes("print \"a b\""), "@kivclass newobj @text \"print \\\"a b\\\"\"");
    EXPECT_EQ(boxtext_attributes("newobj @text \"metro 5\" @fontsize 14"),
              "@kivclass newobj @text \"metro 5\" @fontsize 14");

    // Long text is cut so that the closing quote and the terminating zero fit 4,096 bytes; an
    // escaped quote is never split from its backslash.
    for (char fill : {'a', '"'}) {
        SCOPED_TRACE(fill);
        const std::string cut = boxtext_attributes(std::string(5000, fill).c_str());
        EXPECT_LE(cut.size(), 4095u);
        // One byte may stay unused, because an escaped quote takes two and is dropped whole when
        // only one is left.
        EXPECT_GE(cut.size(), 4094u);
        EXPECT_EQ(cut.back(), '"');
        // The part before the text, with its opening quote, is 24 characters long; the 25th one
        // taken off is the closing quote.
        const std::string body = cut.substr(24, cut.size() - 25);
        if (fill == '"') {
            // Each quote became two bytes, so an odd length would mean that a pair was cut in
            // half.
            EXPECT_EQ(body.size() % 2, 0u);
            EXPECT_EQ(body.find("\\\"\\\""), 0u);
        }
    }
}

TEST_F(NewObject, BoxTextKeepsItsQuotes)
{
    // No object box class here: the placeholder keeps the text as it was parsed.
    void* box = newobject_fromboxtext(p, "message \"hello world\"");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_attr_getsym(box, sym("realclass")), sym("newobj"));
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(box, sym("text"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_STREQ(atom_getsym(av)->name, "message \"hello world\"");
    // The attribute getter allocated the atoms for the caller, who has to free them.
    sysmem_freeptr(av);

    // Here the text is read as an attribute list, so the font size becomes an attribute instead of
    // part of the text.
    void* attr = newobject_fromboxtext(p, "newobj @text \"metro 5\" @fontsize 14");
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr_numbers(attr, "fontsize"), std::vector<double>{14});

    EXPECT_EQ(newobject_fromboxtext(nullptr, "x"), nullptr);
    void* formatted = newobject_sprintf(p, "@kivclass tbox @patching_rect %d %d 50 20", 7, 8);
    ASSERT_NE(formatted, nullptr);
    EXPECT_EQ(attr_numbers(formatted, "patching_position"), (std::vector<double>{7, 8}));
}

TEST_F(NewObject, NewObjectsLogAndHiddenCreation)
{
    p->newobjlog = linklist_new();
    // The log only refers to boxes that belong to the patcher; without this flag, freeing the log
    // below would free the box too.
    linklist_flags(p->newobjlog, LINKLIST_FLAG_REFERENCE);
    p->hiddenmode = 1;
    auto [err, box] = send(owned(dictionary_sprintf("@kivclass tbox")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(jpatcher_getnewobjectssize(p), 1);
    EXPECT_EQ(box->b_hidden, 1);
    p->hiddenmode = 0;
    object_free(p->newobjlog);
    // The pointer must be cleared along with the list, since the size is read through it next; a
    // patcher without a log counts 0.
    p->newobjlog = nullptr;
    EXPECT_EQ(jpatcher_getnewobjectssize(p), 0);
    EXPECT_EQ(jpatcher_getnewobjectssize(nullptr), 0);
}

TEST_F(NewObject, ClassFactories)
{
    // Without a patcher, or in the box namespace, the factory is the one bound to "#N".
    EXPECT_EQ(jpatcher_getclassfactory(nullptr), sym("#N")->binding);
    EXPECT_EQ(jpatcher_getclassfactory(p), sym("#N")->binding);
    EXPECT_EQ(jpatcher_is_box_namespace(p), 1);
    p->classnamespace = sym("otherns");
    EXPECT_EQ(jpatcher_is_box_namespace(p), 0);
    void* f = jpatcher_getclassfactory(p);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, sym("#N")->binding);
    // Asking again must give the same factory, not a new one for each call.
    EXPECT_EQ(jpatcher_getclassfactory(p), f);
    p->classnamespace = sym("box");
}

}  // namespace
}  // namespace kiv::test
