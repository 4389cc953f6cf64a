// The string box and stringwrap: the shared text behind a name, text from any message, and
// the messages that edit and send it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valueobj/string_box.h"
#include "valueobj_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Returns an owned box that the caller ends with object_free. A failed build is reported with its
// arguments but the null is still handed back, since ASSERT macros work only in functions
// returning void.
void* string_box(const char* args)
{
    void* x = make_box("string", args);
    EXPECT_NE(x, nullptr) << args;
    return x;
}

// Reads the box's string object directly instead of sending a message, so looking at the text
// cannot trigger output. A missing string object and a null buffer both read as empty text.
std::string string_text(void* x)
{
    t_string* v = static_cast<t_stringobj*>(x)->value;
    const char* t = v ? string_getptr(v) : nullptr;
    return t ? t : "";
}

TEST(StringBox, MessagesAtTheLeftSetTheTextAndSendIt)
{
    struct Row {
        const char* message;
        const char* text;  // after, from the text "world"
        bool sent;
    };
    const Row rows[] = {
        {"emptystring", "", true},
        {"list emptystring", "", true},
        {"list", "world", false},
        {"int 3", "3", true},
        {"float 2.5", "2.5", true},
        {"list 1 two", "1 two", true},
        {"foo bar", "foo bar", true},
        {"prepend hello", "helloworld", false},
        {"append hello", "worldhello", false},
        {"prepend", "world", false},
        {"clear", "", false},
        {"bang", "world", true},
    };
    for (const Row& r : rows) {
        // A fresh box per row makes "world" the starting text again, so the rows do not depend on
        // their order. The fixed name makes the expected output predictable: "string sb_left".
        void* x = string_box("world @name sb_left");
        ValuesCaught got(x);
        send(x, r.message);
        EXPECT_EQ(string_text(x), r.text) << r.message;
        EXPECT_EQ(got.log, r.sent ? Lines{"string sb_left"} : Lines{}) << r.message;
        object_free(x);
    }
}

TEST(StringBox, TheRightInletOnlySets)
{
    void* x = string_box("@name sb_right");
    ValuesCaught got(x);
    // The last argument picks inlet 1. At the left inlet a list such as "1 two" would be sent on
    // as well as stored.
    send(x, "list a b", 1);
    EXPECT_EQ(string_text(x), "a b");
    EXPECT_TRUE(got.log.empty());
    object_free(x);
}

TEST(StringBox, AtomsSendsTheWordsWithCommasAndSemicolonsPlain)
{
    struct Row {
        const char* text;
        Lines sent;
    };
    // One number leaves as an int and several as a list, while text starting with a word leaves
    // under that word. Empty text sends nothing.
    const Row rows[] = {
        {"a, b; 3", {"a, b; 3"}},
        {"7", {"int 7"}},
        {"1 2", {"list 1 2"}},
        {"", {}},
    };
    for (const Row& r : rows) {
        void* x = string_box("@name sb_atoms");
        // Replacing the text in the string object itself keeps the punctuation out of message
        // handling on the way in.
        string_replace(static_cast<t_stringobj*>(x)->value, r.text);
        Caught got(x, 1);
        send(x, "atoms");
        EXPECT_EQ(got.log, r.sent) << r.text;
        object_free(x);
    }
}

TEST(StringBox, LengthCountsCharacters)
{
    void* x = string_box("@name sb_length");
    // The two escaped bytes are one UTF-8 character, so the text has 6 bytes but 5 characters.
    string_replace(static_cast<t_stringobj*>(x)->value, "h\xc3\xa9llo");
    EXPECT_EQ(object_attr_getlong(x, gensym("length")), 5);
    object_free(x);
}

TEST(StringBox, DictionariesAndArraysAreNotUnderstood)
{
    void* x = string_box("@name sb_dict");
    for (const char* message : {"dictionary foo", "array foo"}) {
        // Discards earlier console output, so the single line expected below must come from this
        // message.
        console().take();
        send(x, message);
        const Lines lines = console().take();
        ASSERT_EQ(lines.size(), 1u) << message;
        EXPECT_NE(lines[0].find(std::string("doesn't understand '") + (message[0] == 'd' ? "dictionary" : "array") +
                                "'"),
                  std::string::npos)
            << lines[0];
    }
    object_free(x);
}

TEST(StringBox, BoxesOfOneNameShareTheText)
{
    void* a = string_box("hi @name sb_shared");
    void* b = string_box("@name sb_shared");
    EXPECT_EQ(string_text(b), "hi");
    // Text given at creation replaces the shared text, whereas b, created without any, took over
    // "hi".
    void* c = string_box("over @name sb_shared");
    EXPECT_EQ(string_text(a), "over");
    // A receiver without "string" gets the text as one word.
    Caught got(b);
    send(b, "bang");
    EXPECT_EQ(got.log, (Lines{"over"}));
    // Renaming detaches a from the shared text, so the list sent next must leave b at "over".
    object_attr_setsym(a, gensym("name"), gensym("sb_other"));
    send(a, "list moved");
    EXPECT_EQ(string_text(b), "over");
    object_free(a);
    object_free(b);
    object_free(c);
    // With a renamed and b and c freed, no box uses the name any more, and its registration must
    // be gone too.
    EXPECT_EQ(object_findregistered(gensym("string"), gensym("sb_shared")), nullptr);
}

TEST(StringBox, AnEmptyTextReachesPlainReceiversAsEmptystring)
{
    void* x = string_box("@name sb_empty");
    Caught got(x);
    send(x, "bang");
    EXPECT_EQ(got.log, (Lines{"emptystring"}));
    object_free(x);
}

// An empty arg means a call without arguments, so the last "set" row tests a missing argument. An
// object result belongs to the caller: its text is taken first, then it is freed.
std::pair<t_kiv_err, std::string> call_string(void* x, const char* method, const char* arg)
{
    atom a;
    atom_setsym(&a, gensym(arg));
    atom rv{};
    t_kiv_err err = object_method_typed(x, gensym(method), arg[0] ? 1 : 0, &a, &rv);
    std::string text = element_text(rv);
    if (rv.a_type == atomtype_object && rv.a_w.w_obj)
        object_free(rv.a_w.w_obj);
    return {err, text};
}

TEST(StringWrap, ValueCalls)
{
    void* x = object_new_typed(gensym("nobox"), gensym("stringwrap"), 0, nullptr);
    ASSERT_NE(x, nullptr);
    struct Row {
        const char* method;
        const char* arg;
        t_kiv_err err;
        const char* result;
        const char* text;
    };
    // The rows run in order on one object, each starting from the text the row before left:
    // "[1,2]" becomes "[1,2]z" and then "y[1,2]z". The literal before "b" is split because b is a
    // hex digit and would otherwise join the escape.
    const Row rows[] = {
        {"set", "say \"hi\"", 0, "<none>", "say \"hi\""},
        {"stringify", "", 0, "\"say \\\"hi\\\"\"", "say \"hi\""},
        {"get", "", 0, "\"say \"hi\"\"", "say \"hi\""},
        {"parse", "\"a\\u00e9b\"", 0, "<none>", "a\xc3\xa9" "b"},
        {"parse", "not json {", 0, "<none>", "not json {"},
        {"parse", "[1,2]", 0, "<none>", "[1,2]"},
        {"append", "z", 0, "<none>", "[1,2]z"},
        {"prepend", "y", 0, "<none>", "y[1,2]z"},
        {"clear", "", 0, "<none>", ""},
        {"set", "", -1, "<none>", ""},
    };
    for (const Row& r : rows) {
        auto [err, result] = call_string(x, r.method, r.arg);
        EXPECT_EQ(err, r.err) << r.method << " " << r.arg;
        EXPECT_EQ(result, r.result) << r.method << " " << r.arg;
        EXPECT_EQ(string_text(x), r.text) << r.method << " " << r.arg;
    }
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
