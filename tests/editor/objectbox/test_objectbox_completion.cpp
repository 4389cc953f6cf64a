// The object box as completion provider of its own text: token modes, candidate names and the
// name put in place of the first word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jautocomplete.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "editor_layers.h"

namespace {

class ObjectBoxCompletion : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = kiv::test::load_patch(
            R"({"patcher": {"fileversion": 1, "boxes": [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "+ 5", "patching_rect": [10, 20, 60, 22]}}], "lines": []}})");
        ASSERT_NE(p, nullptr);
        b = reinterpret_cast<object*>(kiv::test::box_with_id(p, "obj-1"));
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        if (p)
            object_free(p);
    }

    t_jpatcher* p = nullptr;
    object* b = nullptr;
};

TEST_F(ObjectBoxCompletion, AnswersTokenModesFromTheCaretAndTheWords)
{
    EXPECT_EQ(object_method(b, gensym("autocompletion")), b);
    struct Case {
        const char* text;
        long caret;
        long mode;
        long start;
    };
    const std::vector<Case> cases = {
        {"metro", 3, AUTOCOMPLETE_TOKEN_NAME, 0},
        {"  metro 100", 4, AUTOCOMPLETE_TOKEN_NAME, 2},       // caret before the first blank
        {"metro 100", 9, AUTOCOMPLETE_TOKEN_ARGUMENTS, 0},
        {"metro 100 @active 1", 19, AUTOCOMPLETE_TOKEN_ATTRIBUTES, 0},
        {"metro a@b", 9, AUTOCOMPLETE_TOKEN_ARGUMENTS, 0},    // "@" only starts an attribute word
    };
    for (const auto& c : cases) {
        const char* start = nullptr;
        const auto mode = reinterpret_cast<t_ptr_int>(
            object_method(b, gensym("tokenmode"), c.text, reinterpret_cast<void*>(c.caret), &start));
        EXPECT_EQ(mode, c.mode) << c.text;
        EXPECT_EQ(start - c.text, c.start) << c.text;
    }
}

TEST_F(ObjectBoxCompletion, OffersLoadedClassNamesAndPutsTheChosenNameInPlace)
{
    t_atom_long count = 0, sort = 0;
    symbol** names = nullptr;
    symbol** kinds = nullptr;
    void* history = reinterpret_cast<void*>(1);
    object_method(b, gensym("autocompletion_query"), "TRIG", reinterpret_cast<void*>(0), &count, &names, &kinds,
                  &history, &sort);
    EXPECT_EQ(sort, 1);
    EXPECT_EQ(history, nullptr);
    std::vector<std::string> found;
    for (t_atom_long i = 0; i < count; ++i) {
        found.push_back(names[i]->name);
        EXPECT_EQ(kinds[i], gensym("object"));
    }
    sysmem_freeptr(names);
    sysmem_freeptr(kinds);
    EXPECT_NE(std::find(found.begin(), found.end(), "trigger"), found.end());

    char* text = nullptr;
    t_atom_long from = -1, to = -1;
    object_method(b, gensym("replacenametext"), "trigger", "  trig b i", reinterpret_cast<void*>(6), &text, &from,
                  &to);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "trigger b i");
    EXPECT_EQ(from, 7);
    EXPECT_EQ(to, 7);
    sysmem_freeptr(text);
    // The selection is in characters, as the caret is: "é" and "ü" are two bytes each.
    object_method(b, gensym("replacenametext"), "h\u00e9\u00fcx", "h\u00e9 1", reinterpret_cast<void*>(2), &text, &from,
                  &to);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "h\u00e9\u00fcx 1");
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 4);
    sysmem_freeptr(text);

    // Without reference information a class has no argument or attribute records.
    t_atom_long n = -1;
    t_autocomplete_argument* args = nullptr;
    object_method(b, gensym("getargumentinfo"), gensym("trigger"), &n, &args);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(args, nullptr);
}

}  // namespace
