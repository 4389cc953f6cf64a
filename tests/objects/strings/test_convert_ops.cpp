// Operators between texts and bytes, UTF-8 codes, words and lengths, with stray and cut-off
// UTF-8 sequences.
#include <gtest/gtest.h>

#include "strings_test_support.h"

namespace kiv::test {
namespace {

TEST(StringConvertOps, BytesCodesAndCharacters)
{
    run_cases({
        {"string.bytes", {W("\xc3\xa9")}, {"0: 195", "0: 169", "0: 0"}},
        {"string.utf8", {W("\xc3\xa9")}, {"0: 50089", "0: 0"}},
        {"string.utf8", {W("a\xe2\x82\xac")}, {"0: 97", "0: 14844588", "0: 0"}},
        {"string.chars", {W("\xc3\xa9")}, {"0: <\xc3\xa9>"}},
        {"string.iter", {W("ab")}, {"0: <a>", "0: <b>"}},
        {"string.bytes", {M("emptystring")}, {"0: 0"}},
        {"string.utf8", {M("emptystring")}, {"0: 0"}},
        {"string.iter", {M("emptystring")}, {}},
        {"string.frombytes", {M("list 72 105 0 256 33")}, {"0: \"Hi!\""}},
        {"string.frombytes", {M("int 65"), M("bang")}, {"0: \"A\"", "0: \"A\""}},
        {"string.fromutf8", {M("int 50089")}, {"0: \"\xc3\xa9\""}},
        {"string.fromutf8", {M("list 104 50089 0")}, {"0: \"h\xc3\xa9\""}},
        {"string.fromsymlist", {M("a b c")}, {"0: \"abc\""}},
        {"string.fromchars", {M("list x 1 y")}, {"0: \"x1y\""}},
        {"string.tosymbol", {M("list a b")}, {"0: <a b>"}},
        {"string.tosymbol", {M("emptystring")}, {"0: <>"}},
        {"string.length", {W("h\xc3\xa9llo")}, {"0: 5"}},
        {"string.length", {W("abc"), M("clear"), M("bang")}, {"0: 3", "0: 0"}},
    });
}

// Counting stops at a stray continuation byte; a sequence cut off by the end of the text keeps
// the bytes that are there. No operator reads past the end (the sanitizers watch).
TEST(StringConvertOps, StrayAndCutOffSequences)
{
    run_cases({
        {"string.length", {W("ab\x80" "c")}, {"0: 2"}},
        {"string.reverse", {W("ab\x80" "c")}, {"0: \"ba\""}},
        {"string.chars", {W("ab\x80" "c")}, {"0: <a>", "0: <b>"}},
        {"string.length", {W("a\xc3")}, {"0: 2"}},
        {"string.length", {W("a\xf0\x9f")}, {"0: 2"}},
        {"string.reverse", {W("a\xe2\x82")}, {"0: \"\xe2\x82" "a\""}},
        {"string.utf8", {W("a\xf0\x9f")}, {"0: 97", "0: 61599", "0: 0"}},
        {"string.substring -1", {W("a\xc3")}, {"0: \"\xc3\""}},
        {"string.rotate 1", {W("a\xf0")}, {"0: \"\xf0" "a\""}},
        {"string.index -1", {W("ab\xc3")}, {"1: \"ab\"", "0: <\xc3>"}},
        {"string.split 5", {W("\xe2\x82")}, {"1: \"\"", "0: \"\xe2\x82\""}},
    });
}

// Bytes made by string.frombytes reach the position operators through a cord.
TEST(StringConvertOps, CutOffTextFromBytesIntoLength)
{
    OpBox from("string.frombytes");
    OpBox length("string.length");
    outlet_add(outlet_nth(from.box, 0), length.box);
    send(from.box, "list 97 195");
    EXPECT_EQ(length.take(), (Log{"0: 2"}));
    send(from.box, "list 97 128 98");
    EXPECT_EQ(length.take(), (Log{"0: 1"}));
    outlet_rm(outlet_nth(from.box, 0), length.box);
}

}  // namespace
}  // namespace kiv::test
