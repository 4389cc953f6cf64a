// The JSON writer: layout, values, escapes, output handling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kiv/attrargs.h"
#include "test_json_support.h"

namespace {

using kiv::test::write_object;
using kiv::test::write_value;

// The dictionary of the layout example: a = 1, b = {c = 2.5}, d = [1, "x"].
t_dictionary* layout_dictionary()
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("a"), 1);
    t_dictionary* b = dictionary_new();
    dictionary_appendfloat(b, gensym("c"), 2.5);
    // Hands b over to d: the tests free only the outer dictionary, so neither b nor the string
    // object below may be freed on its own.
    dictionary_appenddictionary(d, gensym("b"), reinterpret_cast<object*>(b));
    atom items[2];
    atom_setlong(&items[0], 1);
    atom_setobj(&items[1], string_new("x"));
    dictionary_appendatoms(d, gensym("d"), 2, items);
    return d;
}

TEST(JsonWriterLayout, IndentedAndOneLine)
{
    t_dictionary* d = layout_dictionary();
    // A nested dictionary writes the tabs of its own depth even after its key, and its closing
    // brace ends with a newline, which puts the following comma on a line of its own.
    EXPECT_EQ(write_object(d), "{\n\t\"a\" : 1,\n\t\"b\" : \t{\n\t\t\"c\" : 2.5\n\t}\n,\n\t\"d\" : [ 1, \"x\" ]\n}\n");
    // In one line, the newline after a closing brace becomes a space, hence the space before the
    // comma and the one at the very end.
    EXPECT_EQ(write_object(d, 0), "{ \"a\" : 1, \"b\" : { \"c\" : 2.5 } , \"d\" : [ 1, \"x\" ] } ");
    freeobject(d);

    t_dictionary* empty = dictionary_new();
    // The body of an empty dictionary still has both of its separators: two newlines when
    // indented, two spaces in one line.
    EXPECT_EQ(write_object(empty), "{\n\n}\n");
    EXPECT_EQ(write_object(empty, 0), "{  } ");
    freeobject(empty);
}

TEST(JsonWriterLayout, ArraysAndDictionariesInArrays)
{
    t_atomarray* empty = atomarray_new(0, nullptr);
    // Arrays stay on one line even in the indented layout and, unlike dictionaries, have nothing
    // after the closing bracket.
    EXPECT_EQ(write_object(empty), "[  ]");
    freeobject(empty);

    // An array holding a dictionary, itself at depth 1.
    t_dictionary* inner = dictionary_new();
    dictionary_appendlong(inner, gensym("k"), 7);
    atom items[2];
    atom_setobj(&items[0], inner);
    atom_setlong(&items[1], 2);
    t_dictionary* d = dictionary_new();
    dictionary_appendatoms(d, gensym("list"), 2, items);
    // The dictionary inside the array counts as depth 2: two tabs stand before its braces and
    // three before its key.
    EXPECT_EQ(write_object(d), "{\n\t\"list\" : [ \t\t{\n\t\t\t\"k\" : 7\n\t\t}\n, 2 ]\n}\n");
    freeobject(d);
}

TEST(JsonWriterLayout, DeepNestingCapsIndentation)
{
    t_dictionary* top = dictionary_new();
    t_dictionary* d = top;
    // The innermost dictionary ends up at depth 600, so its entry would need 601 tabs, well past
    // the limit of 511.
    for (int k = 0; k < 600; ++k) {
        t_dictionary* next = dictionary_new();
        dictionary_appenddictionary(d, gensym("n"), reinterpret_cast<object*>(next));
        d = next;
    }
    dictionary_appendlong(d, gensym("leaf"), 1);
    const std::string text = write_object(top);
    EXPECT_NE(text.find(std::string(511, '\t') + "\"leaf\" : 1"), std::string::npos);
    // The search above would also succeed with more than 511 tabs before the leaf; finding no run
    // of 512 proves the limit is exact.
    EXPECT_EQ(text.find(std::string(512, '\t')), std::string::npos);

    const std::string line = write_object(top, 0);
    EXPECT_EQ(line.find_first_of("\t\n"), std::string::npos);
    freeobject(top);
}

TEST(JsonWriterValues, Floats)
{
    // The expected texts follow from 15 decimals with trailing zeros dropped down to one. So 1.0 /
    // 3.0 stops after 15 threes, 1e-15 still shows in the last place, and 1e-20 falls below it and
    // becomes 0.0. Large values are written out without an exponent, and negative zero keeps its
    // sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {2.0, "2.0"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e-20, "0.0"},
        {1e20, "100000000000000000000.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {123456789.125, "123456789.125"},
        {1e-15, "0.000000000000001"},
    };
    for (const auto& c : cases) {
        atom a{};
        atom_setfloat(&a, c.value);
        EXPECT_EQ(write_value(a), c.text) << c.value;
    }
}

TEST(JsonWriterValues, NonFiniteFloatsBecomeZeroWithWarning)
{
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // A new capture for each value makes each of the three give its own warning.
        kiv::test::LogCapture log;
        atom a{};
        atom_setfloat(&a, v);
        // Starts at a value the writer is not expected to return, so the 0 checked below must come
        // from the write. Replacing the number counts as success.
        t_kiv_err err = -9;
        EXPECT_EQ(write_value(a, 1, &err), "0.0");
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(log.contains(
            "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0"));
    }
    EXPECT_EQ(illegalfloat(std::nan("")), 1);
    EXPECT_EQ(illegalfloat(1e308), 0);
}

TEST(JsonWriterValues, AtomKinds)
{
    auto sym = [](const char* name) {
        atom a{};
        atom_setsym(&a, name ? gensym(name) : nullptr);
        // Sets the null symbol by hand, so the case does not depend on what atom_setsym makes of a
        // null argument.
        if (!name)
            a.a_w.w_sym = nullptr;
        return a;
    };
    // Fills type and word directly, so a case can pair a type with a bare number, such as
    // atomtype_dollar with 2.
    auto typed = [](short type, t_atom_long w) {
        atom a{};
        a.a_type = type;
        a.a_w.w_long = w;
        return a;
    };
    // The symbol holds the text after the dollar sign: 1x is written as $1x.
    atom dsym{};
    dsym.a_type = atomtype_dollar_symbol;
    dsym.a_w.w_sym = gensym("1x");
    atom dsym_null{};
    dsym_null.a_type = atomtype_dollar_symbol;

    // Text and result are checked apart, because message atoms and the unsupported type still
    // produce text but return -1. Among symbols, only those that would read back as message atoms
    // have their first character escaped: $1 and $1x do, while $12 and a double semicolon stay as
    // they are.
    const struct {
        atom value;
        const char* text;
        t_kiv_err result;
    } cases[] = {
        {typed(atomtype_none, 0), "null", 0},
        {typed(atomtype_long, -42), "-42", 0},
        {typed(atomtype_long, INT64_MIN), "-9223372036854775808", 0},
        {sym("plain"), "\"plain\"", 0},
        {sym(nullptr), "\"\"", 0},
        {sym(";"), "\"\\u003b\"", 0},
        {sym(","), "\"\\u002c\"", 0},
        {sym("$"), "\"\\u0024\"", 0},
        // Symbols a reader would take for message atoms keep apart from them too.
        {sym("$1"), "\"\\u00241\"", 0},
        {sym("$1x"), "\"\\u00241x\"", 0},
        {sym("$12"), "\"$12\"", 0},
        {sym(";;"), "\";;\"", 0},
        {typed(atomtype_semicolon, 0), "\";\"", -1},
        {typed(atomtype_comma, 0), "\",\"", -1},
        {typed(atomtype_dollar, 2), "\"$2\"", -1},
        {dsym, "\"$1x\"", -1},
        {dsym_null, "\"\"", -1},
        {typed(atomtype_gimme, 0), "null", -1},
    };
    for (const auto& c : cases) {
        t_kiv_err err = -9;
        EXPECT_EQ(write_value(c.value, 1, &err), c.text);
        EXPECT_EQ(err, c.result) << c.text;
    }
}

TEST(JsonWriterValues, UnsupportedTypeIsReported)
{
    kiv::test::LogCapture log;
    atom a{};
    a.a_type = atomtype_gimme;
    write_value(a);
    // The number in the message is the type's numeric value, 8 for atomtype_gimme.
    EXPECT_TRUE(log.contains("jsonwriter_writeatom: unsupported atom type: 8"));
}

TEST(JsonWriterValues, Objects)
{
    t_string* s = string_new("say \"hi\"");
    EXPECT_EQ(write_object(s), "\"say \\\"hi\\\"\"");
    freeobject(s);
    // A string object with a message atom's text stays a string when read back.
    for (const char* text : {";", ",", "$3"}) {
        t_string* m = string_new(text);
        const std::string written = write_object(m);
        // The first three characters are the opening quote, a backslash and u, which shows that
        // the first character of the text was escaped.
        EXPECT_EQ(written.substr(0, 3), "\"\\u") << text;
        freeobject(m);
    }
    t_string* none = string_new(nullptr);
    EXPECT_EQ(write_object(none), "\"\"");
    freeobject(none);

    // An object of a class without a JSON form is written as its class name in quotes, and the
    // write returns -1.
    t_linklist* other = linklist_new();
    atom a{};
    atom_setobj(&a, other);
    t_kiv_err err = 0;
    EXPECT_EQ(write_value(a, 1, &err), "\"linklist\"");
    EXPECT_EQ(err, -1);
    freeobject(other);
}

TEST(JsonWriterValues, StringEscapes)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendstring(d, gensym("k\"\\"), "\b\t\n\r\x0c\x01\x1f/\x7f\xC3\xA9");
    EXPECT_EQ(write_object(d, 0), "{ \"k\\\"\\\\\" : \"\\b\\t\\n\\r\\u000c\\u0001\\u001f/\x7f\xC3\xA9\" } ");
    freeobject(d);
}

TEST(JsonWriterOutput, WritesAccumulateAndOutputCanBeDetached)
{
    t_jsonwriter* w = jsonwriter_new();
    ASSERT_NE(w, nullptr);
    t_dictionary* d = layout_dictionary();
    w->format = 0;
    EXPECT_EQ(jsonwriter_writedictionary(w, d), 0);
    // The depth must be back at 0, or the next write would start as if it were nested.
    EXPECT_EQ(w->depth, 0);
    EXPECT_EQ(jsonwriter_writedictionary(w, d), 0);
    t_handle h = nullptr;
    EXPECT_EQ(jsonwriter_getoutput(w, &h), 0);
    ASSERT_NE(h, nullptr);
    const std::string one = "{ \"a\" : 1, \"b\" : { \"c\" : 2.5 } , \"d\" : [ 1, \"x\" ] } ";
    EXPECT_EQ(std::string(*h), one + one);
    // The size of the handle includes the terminating NUL, hence the extra 1.
    EXPECT_EQ(sysmem_handlesize(h), static_cast<t_atom_long>(2 * one.size() + 1));
    // Once detached, the output outlives the writer, and the test has to free the handle itself.
    jsonwriter_detachoutput(w, 1);
    freeobject(w);
    EXPECT_EQ(std::string(*h), one + one);
    sysmem_freehandle(h);

    EXPECT_EQ(jsonwriter_writedictionary(nullptr, d), -1);
    t_handle blob = nullptr;
    // The blob comes in the indented layout and belongs to the caller, who frees it.
    EXPECT_EQ(dictionary_serializeblob(d, &blob), 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::string(*blob), "{\n\t\"a\" : 1,\n\t\"b\" : \t{\n\t\t\"c\" : 2.5\n\t}\n,\n\t\"d\" : [ 1, \"x\" ]\n}\n");
    sysmem_freehandle(blob);
    EXPECT_EQ(dictionary_serializeblob(nullptr, &blob), -1);
    freeobject(d);
}

TEST(JsonWriterOutput, MadeAndDrivenByName)
{
    // Makes the writer from its class name alone and then calls its methods by name, so the test
    // depends on what jsonwriter_initclass registered and not on the C functions.
    void* w = object_new_imp(gensym("nobox"), gensym("jsonwriter"), nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    t_dictionary* d = layout_dictionary();
    object_method(w, gensym("writedictionary"), d);
    t_handle h = nullptr;
    object_method(w, gensym("getoutput"), &h);
    ASSERT_NE(h, nullptr);
    // Eleven characters reach just past the first entry and are enough to show that the indented
    // layout is the default.
    EXPECT_EQ(std::string(*h).substr(0, 11), "{\n\t\"a\" : 1,");
    freeobject(w);
    freeobject(d);
}

TEST(JsonWriterOutput, FormatIsAClassAttribute)
{
    t_jsonwriter* w = jsonwriter_new();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->format, 1);
    EXPECT_NE(class_attr_get(object_class(w), gensym("format")), nullptr);
    freeobject(w);
}

TEST(JsonAtomArrayLayer, SerializesThroughInstalledFunctions)
{
    atom items[3];
    atom_setlong(&items[0], 1);
    atom_setfloat(&items[1], 0.5);
    atom_setsym(&items[2], gensym("s"));
    t_atomarray* arr = atomarray_new(3, items);
    t_handle h = nullptr;
    // The array goes out as JSON text in a handle that the caller frees.
    ASSERT_EQ(atomarray_serializeblob(arr, &h), 0);
    EXPECT_EQ(std::string(*h), "[ 1, 0.5, \"s\" ]");
    sysmem_freehandle(h);

    t_atomarray* target = atomarray_new(0, nullptr);
    EXPECT_EQ(atomarray_deserializeblob(target, 0, "[ 4, \"t\" ]"), 0);
    ASSERT_EQ(atomarray_getsize(target), 2);
    atom a{};
    atomarray_getindex(target, 1, &a);
    // A JSON string comes back as a symbol atom here, not as a string object.
    EXPECT_EQ(a.a_type, atomtype_symbol);
    EXPECT_STREQ(a.a_w.w_sym->name, "t");
    freeobject(target);
    freeobject(arr);
}

}  // namespace
