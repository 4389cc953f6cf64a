// Binary data in dictionaries: the text encoding, round trips and refused values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/binarydata.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "test_dictionary_support.h"

namespace {

// The stored text of the key's binary data value.
std::string stored_text(t_dictionary* d, const char* key)
{
    object* arr = nullptr;
    if (dictionary_getatomarray(d, gensym(key), &arr) != 0 || !arr)
        return "<none>";
    // The value is [count, tag, string], so the encoded text is the atom at index 2.
    atom third;
    atomarray_getindex(reinterpret_cast<t_atomarray*>(arr), 2, &third);
    const char* text = string_getptr(static_cast<t_string*>(atom_getobj(&third)));
    return text ? text : "";
}

// An atom array [n, tag, string(text)], owning its string.
t_atomarray* value_of(t_atom_long n, const char* text)
{
    atom av[3];
    atom_setlong(&av[0], n);
    atom_setsym(&av[1], gensym("tag"));
    atom_setobj(&av[2], string_new(text));
    t_atomarray* arr = atomarray_new(3, av);
    // With the flag set, the single object_free(arr) in DecodingTable also releases the string
    // made above.
    atomarray_flags(arr, 1);
    return arr;
}

// bytes stays empty when err is not 0, so the refused rows of a table can expect {}.
struct Decoded {
    t_kiv_err err;
    std::vector<unsigned char> bytes;
};

// Runs the decoder and checks its outputs on both outcomes. n starts at -1, so a refusal has to
// write 0 to pass. The array stays the caller's to free.
Decoded decode(t_atomarray* arr)
{
    char* bytes = nullptr;
    t_atom_long n = -1;
    symbol* tag = nullptr;
    Decoded out{atomarray_decodebinarydata(arr, &bytes, &n, &tag), {}};
    if (out.err == 0) {
        // The bytes are copied here because the decoder's block is released before returning.
        out.bytes.assign(bytes, bytes + n);
        EXPECT_EQ(tag, gensym("tag"));
    } else {
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(tag, nullptr);
    }
    sysmem_freeptr(bytes);
    return out;
}

// Every case writes to the same key, so each pass also replaces the value before it; that is why
// the entry count is 1 after five writes.
TEST(BinaryData, EncodingAndRoundTrip)
{
    struct Case {
        std::vector<unsigned char> bytes;
        const char* text;  // null: only the length is checked
        std::size_t chars;
    };
    // A character carries six bits and the length is rounded up: 3 bytes are 24 bits and 4
    // characters, 4 bytes are 32 bits and 6, and 256 bytes are 2048 bits and 342.
    const Case cases[] = {
        {{0xFF}, "+C", 2},
        {{0x00}, "..", 2},
        {{1, 2, 3}, nullptr, 4},
        {{1, 2, 3, 4}, nullptr, 6},
        {std::vector<unsigned char>(256, 0xA5), nullptr, 342},
    };
    t_dictionary* d = dictionary_new();
    for (const Case& c : cases) {
        ASSERT_EQ(binarydata_appendtodictionary(c.bytes.data(), static_cast<t_atom_long>(c.bytes.size()),
                                                gensym("data"), gensym("tag"), d),
                  0);
        const std::string text = stored_text(d, "data");
        EXPECT_EQ(text.size(), c.chars);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        object* arr = nullptr;
        ASSERT_EQ(dictionary_getatomarray(d, gensym("data"), &arr), 0);
        const Decoded back = decode(reinterpret_cast<t_atomarray*>(arr));
        EXPECT_EQ(back.err, 0);
        EXPECT_EQ(back.bytes, c.bytes);
    }
    EXPECT_EQ(dictionary_getentrycount(d), 1) << "each write replaced the value";
    object_free(d);
}

// The count decides how many bytes come out, not the text's length. Surplus characters are still
// checked: in "+C=" the first two are enough for one byte, yet the third makes the value refused.
// A short text is filled up with zeros, as when 2 bytes are asked of "+C", but a count of
// 1000000000000 over the same text is refused.
TEST(BinaryData, DecodingTable)
{
    struct Case {
        const char* name;
        t_atom_long n;
        const char* text;
        t_kiv_err err;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"one byte", 1, "+C", 0, {0xFF}},
        {"longer text than needed", 1, "+C+C+C", 0, {0xFF}},
        {"shorter text leaves zeros", 2, "+C", 0, {0xFF, 0}},
        {"a space", 1, "+ ", -1, {}},
        {"a slash", 1, "/C", -1, {}},
        {"an equals sign", 1, "+C=", -1, {}},
        {"count zero", 0, "+C", -1, {}},
        {"count negative", -3, "+C", -1, {}},
        {"count beyond what the text carries", 1000000000000, "+C", -1, {}},
    };
    for (const Case& c : cases) {
        t_atomarray* arr = value_of(c.n, c.text);
        const Decoded back = decode(arr);
        EXPECT_EQ(back.err, c.err) << c.name;
        EXPECT_EQ(back.bytes, c.bytes) << c.name;
        object_free(arr);
    }
}

TEST(BinaryData, MalformedValuesAndArguments)
{
    // Atoms are filled through setter calls, so small lambdas build them in place and the array
    // can be const.
    const atom two[] = {[] { atom a; atom_setlong(&a, 1); return a; }(),
                        [] { atom a; atom_setsym(&a, gensym("tag")); return a; }()};
    t_atomarray* short_array = atomarray_new(2, two);
    EXPECT_EQ(decode(short_array).err, -1);
    // Three atoms, but the third is a symbol where the string object belongs, so the length alone
    // does not make a value valid.
    atom no_string[3] = {two[0], two[1], two[1]};
    t_atomarray* symbol_third = atomarray_new(3, no_string);
    EXPECT_EQ(decode(symbol_third).err, -1);
    object_free(short_array);
    object_free(symbol_third);

    // The outputs start with junk, so the checks below show that a refusal clears them even when
    // the array is null. The pointer value 1 is only compared.
    char* bytes = reinterpret_cast<char*>(1);
    t_atom_long n = 5;
    symbol* tag = gensym("x");
    EXPECT_EQ(atomarray_decodebinarydata(nullptr, &bytes, &n, &tag), -1);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(tag, nullptr);

    t_dictionary* d = dictionary_new();
    const unsigned char one = 1;
    EXPECT_EQ(binarydata_appendtodictionary(&one, -1, gensym("k"), gensym("t"), d), -1);
    EXPECT_EQ(binarydata_appendtodictionary(nullptr, 1, gensym("k"), gensym("t"), d), -1);
    EXPECT_EQ(binarydata_appendtodictionary(&one, 1, gensym("k"), gensym("t"), nullptr), -1);
    // The negative count and the null bytes were both refused before anything was stored under the
    // key.
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

}  // namespace
