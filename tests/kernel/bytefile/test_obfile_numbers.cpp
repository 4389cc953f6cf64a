// Bytes, characters and numbers written and read in each byte order, and counts that reach
// past the end of the file.
#include <cstdint>
#include <cstring>
#include <limits>

#include "obfile_test_support.h"

namespace {

using kiv::test::F;
using kiv::test::L;
using kiv::test::ObfileTest;
using kiv::test::S;

// Numbers go to and from small files through messages to the file object, and the raw bytes or the
// answered atoms are compared with tables. A write case opens an empty file, sets the byte order,
// sends the message, closes and then reads the file back; a read case starts from given bytes. The
// byte order is set after opening and applies to the messages that follow. The "native" rows hold
// low byte first, so the tables expect a little-endian machine.
class ObfileNumbers : public ObfileTest {};

// Copies the double's representation in memory, so the bytes come out in the machine's own order
// and match the "native" cases.
std::string bytes_of_double(double v)
{
    std::string out(sizeof v, '\0');
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

TEST_F(ObfileNumbers, WritesInTheChosenByteOrder)
{
    struct Case {
        const char* order;
        const char* message;
        std::vector<atom> values;
        // The answer counts atoms, not bytes: two values through writeint32 answer 2 although 8
        // bytes are written.
        t_atom_long answer;
        std::string bytes;
    };
    // Byte strings carry an explicit length because a zero byte would otherwise end them. 258 is
    // 0x0102, so its two bytes swap with the order. The word "0.1" passes through single precision
    // even for a 64-bit write. For bytes, 257 keeps its low byte 1, 3.9 is cut to 3, "65" is
    // parsed to 0x41 and -1.0 becomes 0xff. writechars takes the first character of a word and
    // writes zero for a number or an empty word. 1e300 does not fit in 32 bits and becomes
    // infinity.
    const Case cases[] = {
        {"big", "writeint16", {L(258)}, 1, std::string("\x01\x02", 2)},
        {"native", "writeint16", {L(258)}, 1, std::string("\x02\x01", 2)},
        {"little", "writeint16", {L(258)}, 1, std::string("\x02\x01", 2)},
        {"big", "writeint32", {L(258), L(-1)}, 2, std::string("\x00\x00\x01\x02\xff\xff\xff\xff", 8)},
        {"big", "writefloat32", {F(1.0)}, 1, std::string("\x3f\x80\x00\x00", 4)},
        {"native", "writefloat64", {S("0.1")}, 1, bytes_of_double(static_cast<double>(0.1f))},
        {"native", "writefloat64", {L(2)}, 1, bytes_of_double(2.0)},
        {"native", "writebytes", {L(257), F(3.9), S("65"), F(-1.0)}, 4, std::string("\x01\x03\x41\xff", 4)},
        {"big", "writechars", {S("ab"), S("c"), L(7), S("")}, 4, std::string("ac\0\0", 4)},
        {"native", "writefloat32", {F(1e300)}, 1, std::string("\x00\x00\x80\x7f", 4)},
    };
    for (const Case& c : cases) {
        void* x = open(file("w.bin", ""), "write");
        ASSERT_EQ(attr_long(x, "isopen"), 1);
        object_attr_setsym(x, gensym("byteorder"), gensym(c.order));
        std::vector<atom> values = c.values;
        const atom rv = send(x, c.message, values);
        EXPECT_EQ(rv.a_type, atomtype_long) << c.message;
        EXPECT_EQ(rv.a_w.w_long, c.answer) << c.order << " " << c.message;
        // The object is closed before the file is read back, so the comparison sees the finished
        // file; the next case writes the same name anew.
        send(x, "close");
        EXPECT_EQ(contents("w.bin"), c.bytes) << c.order << " " << c.message;
    }
}

TEST_F(ObfileNumbers, ReadsWholeItemsInTheChosenByteOrder)
{
    struct Case {
        const char* order;
        const char* message;
        std::string bytes;
        atom count;
        std::vector<t_atom_long> values;
    };
    // Only whole items are answered: ten bytes asked for as three 32-bit numbers give two, and the
    // last two bytes give none. 16-bit and 32-bit items are signed (0x8000 is -32768), while bytes
    // are unsigned (0xff is 255). A count of 1.7 is cut to 1 and the word "5" counts as 5. A count
    // of zero or below, or a file shorter than one item, gives no answer.
    const Case cases[] = {
        {"native", "readint16", "\xff\xff", L(1), {-1}},
        {"big", "readint16", std::string("\x01\x02\x80\x00", 4), L(2), {258, -32768}},
        {"native", "readint16", std::string("\x01\x02", 2), L(1), {513}},
        {"native", "readint32", std::string(10, '\x01'), L(3), {0x01010101, 0x01010101}},
        {"big", "readint32", std::string("\xff\xff\xff\xfe", 4), F(1.7), {-2}},
        {"native", "readbytes", std::string("\x00\xff\x10", 3), S("5"), {0, 255, 16}},
        {"native", "readbytes", "abc", L(0), {}},
        {"native", "readbytes", "abc", L(-1), {}},
        {"native", "readint32", "abc", L(1), {}},
    };
    for (const Case& c : cases) {
        void* x = open(file("r.bin", c.bytes));
        object_attr_setsym(x, gensym("byteorder"), gensym(c.order));
        const atom rv = send(x, c.message, {c.count});
        EXPECT_EQ(longs_of(rv), c.values) << c.order << " " << c.message << " " << c.bytes.size();
        // longs_of returns an empty list both for an empty array and for no array, so the type is
        // checked to tell the two apart.
        if (c.values.empty()) {
            EXPECT_EQ(rv.a_type, atomtype_none) << c.message;
        }
    }
}

TEST_F(ObfileNumbers, ReadsFloatsAndCharacters)
{
    // The file holds 4 + 8 + 3 bytes, and each read continues where the last one ended. The order
    // is switched from big to native between the two numbers, so the double at offset 4 is read in
    // the machine's order.
    void* x = open(file("f.bin", std::string("\x3f\x80\x00\x00", 4) + bytes_of_double(-2.5) + std::string("a\0b", 3)));
    object_attr_setsym(x, gensym("byteorder"), gensym("big"));
    std::vector<atom> f32 = kiv::test::ObfileTest::array_of(send(x, "readfloat32", {L(1)}));
    ASSERT_EQ(f32.size(), 1u);
    EXPECT_EQ(atom_getfloat(&f32[0]), 1.0);
    object_attr_setsym(x, gensym("byteorder"), gensym("native"));
    std::vector<atom> f64 = array_of(send(x, "readfloat64", {L(1)}));
    ASSERT_EQ(f64.size(), 1u);
    EXPECT_EQ(atom_getfloat(&f64[0]), -2.5);
    // Ten characters are asked for and three are left. The zero byte still takes a place in the
    // answer, as an empty symbol.
    std::vector<atom> chars = array_of(send(x, "readchars", {L(10)}));
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(atom_getsym(&chars[0]), gensym("a"));
    EXPECT_EQ(atom_getsym(&chars[1]), gensym(""));
    EXPECT_EQ(atom_getsym(&chars[2]), gensym("b"));
}

TEST_F(ObfileNumbers, AWordForACountWarnsAndReadsNothing)
{
    void* x = open(file("r.bin", "abc"));
    const atom rv = send(x, "readbytes", {S("many")});
    EXPECT_EQ(rv.a_type, atomtype_none);
    EXPECT_TRUE(posts.has(POST_KIND_WARNING, "many: bad number"));
    // The position is still 0, so the refused count has not consumed any of the file.
    EXPECT_EQ(attr_long(x, "position"), 0);
}

// Huge counts read what the file holds, without asking for memory of the count's size.
TEST_F(ObfileNumbers, HugeCountsAreBoundedByTheFile)
{
    const t_atom_long huge = std::numeric_limits<t_atom_long>::max();
    struct Case {
        const char* message;
        atom count;
        size_t items;
    };
    // Six bytes hold six bytes or characters, three 16-bit numbers, one 32-bit number and no
    // 64-bit one. Multiplying such a count by the item size would overflow, and the float and the
    // twenty-digit word lie beyond the integer range even before that.
    const Case cases[] = {
        {"readbytes", L(huge), 6},      {"readint16", L(huge), 3},     {"readint32", F(1e300), 1},
        {"readfloat64", L(huge / 2), 0}, {"readchars", S("99999999999999999999"), 6},
    };
    for (const Case& c : cases) {
        void* x = open(file("small.bin", "abcdef"));
        EXPECT_EQ(array_of(send(x, c.message, {c.count})).size(), c.items) << c.message;
    }
    void* x = open(file("small.bin", "abcdef"));
    // readstring answers one symbol instead of an array, so its huge count is checked apart from
    // the table.
    const atom s = send(x, "readstring", {L(huge)});
    ASSERT_EQ(s.a_type, atomtype_symbol);
    EXPECT_EQ(s.a_w.w_sym, gensym("abcdef"));
}

TEST_F(ObfileNumbers, ClosedObjectsWriteNothingAndAnswerNoReads)
{
    // Without atoms the object is made but has no file, which is the closed state the messages
    // below are sent in.
    void* x = make({});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(attr_long(x, "isopen"), 0);
    for (const char* message : {"writebytes", "writeint32", "writefloat64", "writechars"}) {
        const atom rv = send(x, message, {L(1)});
        EXPECT_EQ(rv.a_type, atomtype_long) << message;
        EXPECT_EQ(rv.a_w.w_long, 0) << message;
    }
    for (const char* message : {"readbytes", "readint16", "readfloat32", "readstring", "readline"})
        EXPECT_EQ(send(x, message, {L(4)}).a_type, atomtype_none) << message;
    atom rv;
    // Called directly because send drops the returned error; unlike the other reads, readtext
    // reports -1 on a closed object.
    EXPECT_EQ(object_method_typed(x, gensym("readtext"), 0, nullptr, &rv), -1);
    EXPECT_EQ(attr_long(x, "position"), 0);
    EXPECT_EQ(attr_long(x, "eof"), 0);
}

}  // namespace
