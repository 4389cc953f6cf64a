// Lines, strings and text of the byte-order file object.
#include <gmock/gmock.h>
#include <limits>

#include "obfile_test_support.h"

namespace {

using kiv::test::L;
using kiv::test::ObfileTest;
using kiv::test::S;

// Text is read by line, by string or as a whole, and written with a chosen line break. The tests
// compare both the answered text and the position afterwards, because how many bytes a read
// consumes decides where the next one starts. Symbols end at a zero byte while the file does not,
// so the two can differ.
class ObfileText : public ObfileTest {
protected:
    // The answers of "readline" (with the maximum, when given) until one answers nothing.
    std::vector<std::string> lines(void* x, std::vector<atom> max = {})
    {
        std::vector<std::string> out;
        // The limit of ten keeps a readline that never runs out from hanging the test; the longest
        // list expected below has three lines.
        for (int i = 0; i < 10; ++i) {
            const atom rv = send(x, "readline", max);
            if (rv.a_type != atomtype_symbol)
                break;
            out.push_back(rv.a_w.w_sym->name);
        }
        return out;
    }
};

TEST_F(ObfileText, ReadlineEndsAtEitherBreakAndLeavesThePositionAfterIt)
{
    struct Case {
        std::string bytes;
        std::vector<atom> max;
        std::vector<std::string> lines;
    };
    // With a maximum of 3 the first read takes "ab" and the return, so the newline left behind is
    // read as an empty line of its own. A zero byte cuts the answered symbol to "a", but the read
    // still goes on to the break and the next line is "cd". A break at the very end adds no empty
    // line, and a maximum of zero answers nothing.
    const Case cases[] = {
        {"ab\r\ncd", {}, {"ab", "cd"}},
        {"ab\r\ncd", {L(3)}, {"ab", "", "cd"}},
        {"ab\rcd\nef", {}, {"ab", "cd", "ef"}},
        {"ab\n\ncd\r", {}, {"ab", "", "cd"}},
        {"abcdef", {L(4)}, {"abcd", "ef"}},
        {std::string("a\0b\ncd", 6), {}, {"a", "cd"}},
        {"", {}, {}},
        {"ab\ncd", {L(0)}, {}},
        {"ab\ncd", {L(std::numeric_limits<t_atom_long>::max())}, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        void* x = open(file("t.txt", c.bytes));
        EXPECT_EQ(lines(x, c.max), c.lines) << c.bytes;
    }
    void* x = open(file("t.txt", "ab\r\ncd"));
    send(x, "readline");
    // Two letters and both characters of the break were consumed: 2 + 2 = 4.
    EXPECT_EQ(attr_long(x, "position"), 4);
}

TEST_F(ObfileText, WritelineEndsWithTheChosenBreak)
{
    struct Case {
        const char* linebreak;
        std::string bytes;
    };
    const Case cases[] = {
        {"native", "ab\n"}, {"unix", "ab\n"}, {"dos", "ab\r\n"}, {"mac", "ab\r"}, {"DOS", "ab\n"},
    };
    for (const Case& c : cases) {
        void* x = open(file("w.txt", ""), "write");
        object_attr_setsym(x, gensym("linebreak"), gensym(c.linebreak));
        const atom rv = send(x, "writeline", {S("ab")});
        // The answer counts the text without its break, so it is 2 for "dos" as well, where four
        // bytes are written.
        EXPECT_EQ(rv.a_w.w_long, 2) << c.linebreak;
        send(x, "close");
        EXPECT_EQ(contents("w.txt"), c.bytes) << c.linebreak;
    }
}

TEST_F(ObfileText, StringsEndAtAZeroByte)
{
    void* x = open(file("s.bin", ""), "readwrite");
    EXPECT_EQ(send(x, "writestring", {S("hello")}).a_w.w_long, 5);
    EXPECT_EQ(send(x, "writebytes", {L(0), L('z')}).a_w.w_long, 2);
    object_attr_setlong(x, gensym("position"), 0);
    const atom rv = send(x, "readstring", {L(100)});
    ASSERT_EQ(rv.a_type, atomtype_symbol);
    EXPECT_EQ(rv.a_w.w_sym, gensym("hello"));
    // writestring adds no terminator, so the file is five letters, a zero and 'z'. The read
    // consumes all seven bytes although the symbol stops at the zero.
    EXPECT_EQ(attr_long(x, "position"), 7);
    EXPECT_EQ(send(x, "readstring", {L(-1)}).a_type, atomtype_none);
}

TEST_F(ObfileText, ReadtextGivesTheRestAsAString)
{
    void* x = open(file("t.txt", "skip\nline one\r\nline two"));
    send(x, "readline");
    const atom rv = send(x, "readtext");
    ASSERT_EQ(rv.a_type, atomtype_object);
    auto s = static_cast<t_string*>(rv.a_w.w_obj);
    // Reading starts after "skip", and the mixed breaks come out as plain newlines.
    EXPECT_STREQ(string_getptr(s), "line one\nline two");
    object_free(s);

    object_attr_setlong(x, gensym("position"), 0);
    // With this argument single newlines become pairs, and the existing pair is not doubled. The
    // answer is a string object that the caller has to free.
    const atom dos = send(x, "readtext", {L(TEXT_LB_PC)});
    ASSERT_EQ(dos.a_type, atomtype_object);
    EXPECT_STREQ(string_getptr(static_cast<t_string*>(dos.a_w.w_obj)), "skip\r\nline one\r\nline two");
    object_free(dos.a_w.w_obj);
}

}  // namespace
