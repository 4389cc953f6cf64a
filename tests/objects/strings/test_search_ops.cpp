// Operators that search, compare, replace, split and route texts.
#include <gtest/gtest.h>

#include "../valueobj/valueobj_test_support.h"
#include "strings_test_support.h"

namespace kiv::test {
namespace {

// Indexof counts characters, not bytes: in "éb" the b is found at 1 though it is the third byte.
// An empty text is found nowhere and gives -1.
TEST(StringSearchOps, IndexofStartswithReplace)
{
    // Replacement runs from the left without overlaps, so aa in aaa is replaced once and leaves
    // Xa. With no replacement text the matches are deleted, and with no search text the input
    // passes unchanged.
    run_cases({
        // The left text is looked for in the right one; positions count characters.
        {"string.indexof", {W("hello", 1), W("ll")}, {"0: 2"}},
        {"string.indexof", {W("hello", 1), M("emptystring")}, {"0: -1"}},
        {"string.indexof", {W("hello", 1), W("lo!")}, {"0: -1"}},
        {"string.indexof", {W("hello", 1), W("z")}, {"0: -1"}},
        {"string.indexof", {W("\xc3\xa9" "b", 1), W("b")}, {"0: 1"}},
        {"string.indexof", {W("a\xc3\xa9x" "b", 1), W("\xc3\xa9x")}, {"0: 1"}},
        {"string.indexof", {W("aab", 1), W("ab")}, {"0: 1"}},
        {"string.startswith ab", {W("abc")}, {"0: 1"}},
        {"string.startswith bc", {W("abc")}, {"0: 0"}},
        {"string.startswith", {W("abc")}, {"0: 0"}},
        {"string.endswith bc", {W("abc")}, {"0: 1"}},
        {"string.endswith abcd", {W("cd")}, {"0: 0"}},
        {"string.contains b", {W("abc")}, {"0: 1"}},
        {"string.contains x", {W("abc")}, {"0: 0"}},
        {"string.replaceall aa X", {W("aaaa")}, {"0: \"XX\""}},
        {"string.replaceall aa X", {W("aaa")}, {"0: \"Xa\""}},
        {"string.replace aa X", {W("aaaa")}, {"0: \"Xaa\""}},
        {"string.replaceall a", {W("banana")}, {"0: \"bnn\""}},
        {"string.replaceall", {W("abc")}, {"0: \"abc\""}},
        {"string.replaceall \xc3\xa9 e", {W("h\xc3\xa9ll\xc3\xa9")}, {"0: \"helle\""}},
        {"string.replace", {W("b", 1), W("BB", 2), W("abc")}, {"0: \"aBBc\""}},
    });
}

// With cmpmode 1 the result is the difference of the first unequal bytes, left minus right: a
// against c is 97 - 99 = -2. A text that has ended counts as 0, so ab against a gives 98. Bytes
// are unsigned: z against é is 122 - 195 = -73.
TEST(StringSearchOps, CompareAndChange)
{
    // Change sends its flag from outlet 1 before the text, and sends the text only when it
    // differs.
    run_cases({
        {"string.compare @cmpmode 1", {W("c", 1), W("a")}, {"0: -2"}},
        {"string.compare @cmpmode 1", {W("a", 1), W("ab")}, {"0: 98"}},
        {"string.compare @cmpmode 1 @casemode 1", {W("abc", 1), W("ABC")}, {"0: 0"}},
        {"string.compare @cmpmode 0 @casemode 1", {W("abc", 1), W("ABC")}, {"0: 1"}},
        {"string.compare", {W("abc", 1), W("ABC")}, {"0: 0"}},
        {"string.compare abc", {W("abc")}, {"0: 1"}},
        {"string.compare @cmpmode 1", {W("\xc3\xa9", 1), W("z")}, {"0: -73"}},
        // The right inlet keeps the previous left text.
        {"string.change", {W("x"), W("x"), W("y")}, {"1: 1", "0: \"x\"", "1: 0", "1: 1", "0: \"y\""}},
        {"string.change", {W("x", 1), W("x")}, {"1: 0"}},
    });
}

// Empty pieces between separators are kept, but one after a final separator is dropped. The
// leftmost match wins, so a::b:::c ends in the piece ":c". The separator emptystring cuts between
// characters.
TEST(StringSearchOps, ToarrayTolistPasscmp)
{
    // Tolist turns number texts back into numbers, and a first element that is no number becomes
    // the selector. Passcmp matches at the start of the text, so ab accepts abc but not a, while
    // emptystring accepts only an empty text.
    run_cases({
        {"string.toarray ,", {W("a,,b")}, {"0: [\"a\" \"\" \"b\"]"}},
        {"string.toarray ,", {W("a,b,")}, {"0: [\"a\" \"b\"]"}},
        {"string.toarray ,", {W("ab")}, {"0: [\"ab\"]"}},
        {"string.toarray ,", {M("emptystring")}, {"0: [\"\"]"}},
        {"string.toarray ::", {W("a::b:::c")}, {"0: [\"a\" \"b\" \":c\"]"}},
        {"string.toarray emptystring", {W("a\xc3\xa9")}, {"0: [\"a\" \"\xc3\xa9\"]"}},
        {"string.toarray emptystring", {M("emptystring")}, {"0: []"}},
        {"string.toarray", {M("list a b")}, {"0: [\"a\" \"b\"]"}},
        // "clear" keeps the text whole until a separator arrives again.
        {"string.toarray", {M("clear"), M("list a b"), W("-", 1), W("a-b")},
         {"0: [\"a b\"]", "0: [\"a\" \"b\"]"}},
        {"string.tolist", {M("list 1 two 3.5")}, {"0: <list> 1 two 3.5"}},
        {"string.tolist", {M("foo 2")}, {"0: <foo> 2"}},
        {"string.tolist ,", {M("emptystring")}, {"0: <>"}},
        {"string.tolist emptystring", {M("emptystring")}, {}},
        {"string.tolist ,", {W("a b,2")}, {"0: <a b> 2"}},
        {"string.passcmp ab emptystring", {W("abc")}, {"0: \"abc\""}},
        {"string.passcmp ab emptystring", {M("emptystring")}, {"1: \"\""}},
        {"string.passcmp ab emptystring", {W("x")}, {"2: \"x\""}},
        {"string.passcmp ab emptystring", {W("a")}, {"2: \"a\""}},
    });
}

// Every match text gets its outlet, however many there are.
TEST(StringSearchOps, PasscmpWithManyMatchTexts)
{
    // Nine match texts give outlets 0 to 8, and outlet 9 takes the rest. The text ia leaves by 8
    // because it begins with i; the a inside it doesn't count.
    run_cases({
        {"string.passcmp a b c d e f g h i", {W("ia")}, {"8: \"ia\""}},
        {"string.passcmp a b c d e f g h i", {W("z")}, {"9: \"z\""}},
        {"string.passcmp a b c d e f g h i", {W("bz")}, {"1: \"bz\""}},
    });
}

// A list longer than one message can carry goes out cut to the longest message, not with
// its count wrapped around.
TEST(StringSearchOps, TolistOfMoreAtomsThanOneMessageCarries)
{
    // The text has to come from a named value, since a message holding the numbers as atoms would
    // meet the same count limit.
    void* value = make_box("string", "@name tolist_many_atoms");
    ASSERT_NE(value, nullptr);
    std::string chunk;
    // Four chunks of 8192 make 32768 numbers, one more than the 32767 a short can count. The space
    // ending each chunk keeps the numbers of neighbouring chunks apart.
    for (int i = 0; i < 8192; ++i)
        chunk += "1 ";
    atom a;
    atom_setsym(&a, gensym(chunk.c_str()));
    for (int i = 0; i < 4; ++i)
        object_method_typed(value, gensym("append"), 1, &a, nullptr);
    OpBox x("string.tolist");
    send(x.box, "string tolist_many_atoms");
    std::string expected = "0: <list>";
    for (int i = 0; i < 32767; ++i)
        expected += " 1";
    EXPECT_EQ(x.take(), Log{expected});
    // The box finds the value by name when the message arrives, so the value is freed only after
    // the output was checked.
    object_free(value);
}

// The array of string.toarray keeps its name: every output names the same value.
TEST(StringSearchOps, ToarrayResultKeepsItsName)
{
    OpBox x("string.toarray");
    // The contents have to be read as each message arrives: the second output overwrites the array
    // that the first one named.
    ValuesCaught got(x.box);
    x.word("a");
    x.word("b");
    ASSERT_EQ(got.log.size(), 2u);
    EXPECT_EQ(got.log[0], got.log[1]);
    EXPECT_EQ(got.contents, (Log{"\"a\"", "\"b\""}));
}

}  // namespace
}  // namespace kiv::test
