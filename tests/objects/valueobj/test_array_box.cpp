// The array box and arraywrap: the shared array behind a name, element messages at indices
// and paths, plain atoms out, JSON text in and out.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "valueobj_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// An array box of the name holding the JSON contents.
void* array_box(const char* name, const char* json = nullptr)
{
    // The name goes in as an attribute, so two calls with one name give two boxes on one array.
    // The check is an EXPECT because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns one; callers may therefore get null.
    void* x = make_box("array", ("@name " + std::string(name)).c_str());
    EXPECT_NE(x, nullptr);
    // Without JSON the contents are left alone, which lets a second box join a filled array
    // without overwriting it.
    if (x && json)
        set_json(x, json);
    return x;
}

TEST(ArrayBox, BoxesOfOneNameShareTheArray)
{
    void* a = array_box("ab_shared");
    void* b = array_box("ab_shared");
    EXPECT_EQ(box_array(a), box_array(b));
    send(a, "append 1 2");
    // The catcher is attached after the append and before the get, so its log holds the reply to
    // get and nothing earlier.
    Caught dump(b, 2);
    send(b, "get 0");
    EXPECT_EQ(dump.log, (Lines{"get 0 1"}));
    // The array outlives the first box and goes with the last.
    object_free(a);
    EXPECT_EQ(array_text(box_array(b)), "1 2");
    object_free(b);
    // With both boxes freed the name finds no array, so neither box left a reference behind.
    EXPECT_EQ(object_findregistered(gensym("array"), gensym("ab_shared")), nullptr);
}

TEST(ArrayBox, GetReportsTheElementOrTheBareIndex)
{
    struct Row {
        const char* json;
        const char* message;
        Lines reported;
    };
    // A negative index counts from the end: -1 in three elements is 3 - 1 = 2, the element 3,
    // while -4 gives -1 and is out of range. A path goes down one level per index, so 1[1] takes
    // [20,30] and then its 30; 0[1] fails because element 0 is the number 10. A failed get repeats
    // its argument with no value after it.
    const Row rows[] = {
        {"[1,2,3]", "get -1", {"get -1 3"}},
        {"[1,2,3]", "get 0", {"get 0 1"}},
        {"[1,2,3]", "get 5", {"get 5"}},
        {"[1,2,3]", "get -4", {"get -4"}},
        {"[10,[20,30]]", "get 1[1]", {"get 1[1] 30"}},
        {"[10,[20,30]]", "get [1][0]", {"get [1][0] 20"}},
        {"[10,[20,30]]", "get 0[1]", {"get 0[1]"}},
        {"[10,[20,30]]", "get nothing", {"get nothing"}},
        {"[\"x\", 2.5]", "get 1", {"get 1 2.5"}},
    };
    for (const Row& r : rows) {
        void* x = array_box("ab_get", r.json);
        Caught dump(x, 2);
        send(x, r.message);
        EXPECT_EQ(dump.log, r.reported) << r.json << " " << r.message;
        object_free(x);
    }
}

TEST(ArrayBox, GetOfANestedValueSendsItsReference)
{
    void* x = array_box("ab_getnested", "[[1,2],\"text\"]");
    Caught dump(x, 2);
    send(x, "get 0");
    send(x, "get 1");
    ASSERT_EQ(dump.log.size(), 2u);
    // The text before the reference, "get 0 ", is six characters long, so substr(6) leaves the
    // reference alone. A string element is sent by reference as well, not as its text.
    EXPECT_TRUE(is_unique_reference(dump.log[0].substr(6), "array")) << dump.log[0];
    EXPECT_TRUE(is_unique_reference(dump.log[1].substr(6), "string")) << dump.log[1];
    object_free(x);
}

TEST(ArrayBox, EditingMessages)
{
    symbol* dname = gensym("ab_dict");
    t_dictionary* d = dictionary_new();
    // The dictionary has to be registered before the rows run, since "append dictionary ab_dict"
    // finds it by this name.
    ASSERT_EQ(dictobj_register(d, &dname), d);
    struct Row {
        const char* json;
        const char* message;
        const char* after;
    };
    // Out of range means different things here. Insert past the end appends, so 99 puts x last,
    // but insert at -9 changes nothing, and neither do delete 3 and replace 3 on three elements.
    // Insert at -1 puts x before the last element, giving 1 2 x 3. An insert with no value is
    // ignored, and emptyarray after append is kept as a plain symbol.
    const Row rows[] = {
        {"[10,[20,30]]", "delete 1[0]", "10 [30]"},
        {"[1,2,3]", "delete -1", "1 2"},
        {"[1,2,3]", "delete 3", "1 2 3"},
        {"[1,2,3]", "insert 99 x", "1 2 3 x"},
        {"[1,2,3]", "insert 0 x", "x 1 2 3"},
        {"[1,2,3]", "insert -1 x", "1 2 x 3"},
        {"[1,2,3]", "insert -9 x", "1 2 3"},
        {"[1,2,3]", "insert 1", "1 2 3"},
        {"[10,[20,30]]", "insert 1[1] x", "10 [20 x 30]"},
        {"[1,2,3]", "replace 3 x", "1 2 3"},
        {"[1,2,3]", "replace 1 x", "1 x 3"},
        {"[10,[20,30]]", "replace 1 x", "10 x"},
        {"[1]", "append 2 3", "1 2 3"},
        {"[1]", "prepend 2 3", "2 3 1"},
        {"[1]", "append dictionary ab_dict", "1 {dict}"},
        {"[1]", "append emptyarray", "1 emptyarray"},
        {"[1,[2]]", "clear", ""},
    };
    for (const Row& r : rows) {
        void* x = array_box("ab_edit", r.json);
        Caught out(x);
        send(x, r.message);
        EXPECT_EQ(array_text(box_array(x)), r.after) << r.json << " " << r.message;
        // Edits are silent: the array changes, but nothing is sent where this catcher listens.
        EXPECT_TRUE(out.log.empty()) << r.message;
        object_free(x);
    }
    // The appended dictionary is a copy of the named one.
    void* x = array_box("ab_edit");
    send(x, "append dictionary ab_dict");
    t_atomarray* arr = box_array(x);
    // The count is 1 because the loop freed its last ab_edit box, so this one starts with a new,
    // empty array under the same name.
    ASSERT_EQ(arr->count, 1);
    // The pointers must differ because the two are freed separately: the copy goes with the box's
    // array, and the test frees d itself.
    EXPECT_NE(arr->atoms[0].a_w.w_obj, d);
    object_free(x);
    object_free(d);
}

TEST(ArrayBox, AtomsSendsThePlainContents)
{
    struct Row {
        const char* json;
        Lines sent;
    };
    // The first element decides the message. A leading symbol becomes the message name with the
    // rest as arguments, a single number goes out as int or float, several elements that start
    // with a number go as a list, and an empty array sends nothing.
    const Row rows[] = {
        {"[\"foo\",1,2]", {"foo 1 2"}},
        {"[1]", {"int 1"}},
        {"[2.5]", {"float 2.5"}},
        {"[1,2]", {"list 1 2"}},
        {"[]", {}},
    };
    for (const Row& r : rows) {
        void* x = array_box("ab_atoms", r.json);
        Caught got(x, 1);
        send(x, "atoms");
        EXPECT_EQ(got.log, r.sent) << r.json;
        object_free(x);
    }
    // Nested values go as references that are valid while the message is delivered.
    void* x = array_box("ab_atoms", "[1,[2]]");
    Caught got(x, 1);
    send(x, "atoms");
    ASSERT_EQ(got.log.size(), 1u);
    // The reference is the last word of "list 1 obj:array:...", so the text after the last space
    // is taken.
    const std::string ref = got.log[0].substr(got.log[0].rfind(' ') + 1);
    ASSERT_TRUE(is_unique_reference(ref, "array")) << got.log[0];
    // Dropping the ten characters of "obj:array:" leaves the bare name. It finds nothing once send
    // has returned, so a receiver that wants the value later must retain or copy it during
    // delivery.
    EXPECT_EQ(object_findregistered(gensym("array"), gensym(ref.substr(10).c_str())), nullptr);
    object_free(x);
}

// Elements that only read like references (a plain symbol, a string's text) name another
// box's array: sending them takes no reference, so none is given back.
TEST(ArrayBox, AtomsLeavesArraysNamedByPlainTextAlone)
{
    void* holder = array_box("ab_atoms_holder");
    // This element is a plain symbol that was never resolved, as no array has that name yet. The
    // JSON text below gives a string element with the same characters, so both kinds of lookalike
    // are covered.
    send(holder, "append obj:array:ab_atoms_other 7");
    void* other = array_box("ab_atoms_other", "[1,2]");
    void* texts = array_box("ab_atoms_texts", "[\"obj:array:ab_atoms_other\", 5]");
    Caught from_holder(holder, 1);
    Caught from_texts(texts, 1);
    // Several rounds matter: a surplus release for each message would add up until the array was
    // taken from the box that still holds it.
    for (int i = 0; i < 3; ++i) {
        send(holder, "atoms");
        send(texts, "atoms");
    }
    // The element is a symbol in first place, so it becomes the message name itself and 7 is its
    // argument.
    EXPECT_EQ(from_holder.log.at(0), "obj:array:ab_atoms_other 7");
    EXPECT_EQ(from_texts.log.at(0), "obj:array:ab_atoms_other 5");
    EXPECT_EQ(object_findregistered(gensym("array"), gensym("ab_atoms_other")), box_array(other));
    EXPECT_EQ(array_text(box_array(other)), "1 2");
    object_free(holder);
    object_free(texts);
    object_free(other);
}

// A receiver that does not take values by name gets the contents as plain atoms and gives
// back a reference for each "obj:" name in them, the texts of elements included.
TEST(ArrayBox, PlainReceiversLeaveArraysNamedByElementTextsAlone)
{
    void* other = array_box("ab_plain_other", "[1,2]");
    void* holders[] = {
        array_box("ab_plain_array", "[\"obj:array:ab_plain_other\", 5]"),
        make_box("string", "obj:array:ab_plain_other @name ab_plain_string"),
    };
    const Lines sent[] = {{"obj:array:ab_plain_other 5"}, {"obj:array:ab_plain_other"}};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(holders[i], nullptr);
        Caught got(holders[i]);
        for (int n = 0; n < 3; ++n)
            send(holders[i], "bang");
        // One message for each of the three bangs. This is an ASSERT because the next check reads
        // the first log entry.
        ASSERT_EQ(got.log.size(), 3u);
        EXPECT_EQ(got.log[0], sent[i][0]);
        // Comparing with box_array shows that the name still leads to the same array, not just to
        // some array registered under it.
        EXPECT_EQ(object_findregistered(gensym("array"), gensym("ab_plain_other")), box_array(other)) << i;
        object_free(holders[i]);
    }
    EXPECT_EQ(array_text(box_array(other)), "1 2");
    object_free(other);
}

TEST(ArrayBox, ValuesAtTheLeftSetAndSendAtTheRightOnlySet)
{
    void* x = array_box("ab_input");
    ValuesCaught got(x);
    // The last argument sends the list to the right inlet, where it replaces the contents and no
    // output follows. The other sends in this test use the left.
    send(x, "list 1 2", 1);
    EXPECT_TRUE(got.log.empty());
    EXPECT_EQ(array_text(box_array(x)), "1 2");
    // With no arguments after it, nestedarray still replaces the 1 2 set before, and at the left
    // inlet the new contents go out at once.
    send(x, "nestedarray");
    EXPECT_EQ(got.log, (Lines{"array ab_input"}));
    EXPECT_EQ(got.contents, (Lines{"[]"}));
    // A bang sends the current contents again, so the log grows from one entry to two.
    send(x, "bang");
    EXPECT_EQ(got.log.size(), 2u);
    object_free(x);
}

TEST(ArrayBox, ABoxGivenItsOwnArrayKeepsItsContents)
{
    void* a = array_box("ab_self", "[1,[2,3],\"s\"]");
    void* b = array_box("ab_self");
    ValuesCaught got(b);
    // The boxes share one array, so the bang makes a send b the name of the array that b already
    // holds. Clearing the destination before copying from the source would empty both.
    outlet_add(outlet_nth(a, 0), b);
    send(a, "bang");
    EXPECT_EQ(array_text(box_array(b)), "1 [2 3] \"s\"");
    EXPECT_EQ(got.log, (Lines{"array ab_self"}));
    object_free(a);
    object_free(b);
}

// A value that is an element of the box's own array is freed when the contents are replaced
// by its own: its elements survive, and nothing of it is read afterwards.
TEST(ArrayBox, SetValueOfAnElementOfItsOwnArray)
{
    void* x = array_box("ab_setvalue_nested", "[[1,[2]],3]");
    ValuesCaught got(x);
    // This copies the atom, not the array it points to. The box's array still owns the nested one,
    // so the pointer must not be used after the call below.
    atom nested = box_array(x)->atoms[0];
    // object_method takes its arguments as pointers, so the count 1 is passed cast to one. The
    // contents [[1,[2]],3] become those of element 0, which gives 1 [2]; the outer 3 is gone.
    object_method(x, gensym("setvalueof"), reinterpret_cast<void*>(1), &nested);
    EXPECT_EQ(array_text(box_array(x)), "1 [2]");
    EXPECT_EQ(got.log, (Lines{"array ab_setvalue_nested"}));
    object_free(x);
}

// The value interface's callers read the answers as error codes: keeping a parameter's value
// depends on them.
TEST(ValueBoxes, GetValueOfAnswersNoErrorAndOneObjectThatSetValueOfTakes)
{
    for (const char* cls : {"array", "string"}) {
        SCOPED_TRACE(cls);
        void* x = make_box(cls, "1 2");
        ASSERT_NE(x, nullptr);
        t_atom_long ac = 0;
        atom* av = nullptr;
        // A zero count and a null pointer leave it to the callee to allocate the atom list, which
        // the caller frees below with sysmem_freeptr. That frees the atom's memory, not the object
        // in it.
        EXPECT_EQ(object_getvalueof(x, &ac, &av), KIV_ERR_NONE);
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(atom_gettype(av), atomtype_object);
        // The box is given back its own value here, so this also goes through setting a box from
        // what it already holds.
        EXPECT_EQ(object_setvalueof(x, 1, av), KIV_ERR_NONE);
        sysmem_freeptr(av);
        object_free(x);
    }
}

TEST(ArrayBox, CreationArgumentsAndNames)
{
    void* x = make_box("array", "@name ab_attr");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(static_cast<t_arrayobj*>(x)->name->name, "ab_attr");
    object_free(x);
    void* unnamed = make_box("array", "");
    ASSERT_NE(unnamed, nullptr);
    // A made-up name has ten characters, a "u" followed by nine digits.
    EXPECT_EQ(std::string(static_cast<t_arrayobj*>(unnamed)->name->name).size(), 10u);
    // Renaming through the attribute registers the array the box already has under the new name;
    // it does not start a new one.
    object_attr_setsym(unnamed, gensym("name"), gensym("ab_renamed"));
    EXPECT_EQ(object_findregistered(gensym("array"), gensym("ab_renamed")), box_array(unnamed));
    object_free(unnamed);
    // Arguments before the first attribute are the initial contents.
    void* seeded = make_box("array", "1 2 @name ab_seeded");
    ASSERT_NE(seeded, nullptr);
    EXPECT_EQ(array_text(box_array(seeded)), "1 2");
    object_free(seeded);
}

// Reads of one box from another thread while "reserve" grows the shared array.
TEST(ArrayBox, ReserveWhileAnotherThreadReads)
{
    void* x = array_box("ab_reserve", "[1,2,3]");
    // The reader goes through its own box, so the two threads meet only in the array that the
    // boxes share by name.
    void* reader_box = array_box("ab_reserve");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            atom a{};
            atom index;
            atom_setlong(&index, 2);
            // Index 2 holds 3 throughout, since neither reserve nor shrink may change the
            // elements. A failed call or another value means that the read saw the array halfway
            // through a change.
            if (kiv::objects::arrayobj_get(static_cast<t_arrayobj*>(reader_box), &index, &a) != 0 ||
                a.a_w.w_long != 3)
                ++wrong;
        }
    });
    // The sizes run from 4 to 3994 in steps of 7, which is 571 rounds. The shrink after each
    // reserve keeps the storage changing instead of letting it settle at a large size.
    for (t_atom_long n = 4; n < 4000; n += 7) {
        atom size;
        atom_setlong(&size, n);
        object_method_typed(x, gensym("reserve"), 1, &size, nullptr);
        send(x, "shrink");
    }
    // The flag must be set before the join, or the reader never leaves its loop. The boxes are
    // freed after the join because the reader uses one of them until then.
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(array_text(box_array(x)), "1 2 3");
    object_free(reader_box);
    object_free(x);
}

void* wrap(const char* args)
{
    std::vector<atom> av = parse(args);
    return object_new_typed(gensym("nobox"), gensym("arraywrap"), static_cast<long>(av.size()), av.data());
}

// Calls a value method with the atoms of the text (one symbol for "parse"); the result code
// and the result atom's text.
std::pair<t_kiv_err, std::string> call(void* x, const char* method, const char* args)
{
    std::vector<atom> av = parse(args);
    // The text for parse may contain spaces and commas, so it has to reach the method whole. The
    // atoms split from it are cut or padded to one, which is then overwritten with a symbol of the
    // full text.
    if (std::string(method) == "parse") {
        av.resize(1);
        atom_setsym(&av[0], gensym(args));
    }
    atom rv{};
    t_kiv_err err = object_method_typed(x, gensym(method), static_cast<long>(av.size()), av.data(), &rv);
    // The text is taken before the string object is freed below, as it is read from that object.
    std::string text = element_text(rv);
    if (rv.a_type == atomtype_object && rv.a_w.w_obj && object_classname(rv.a_w.w_obj) == gensym("string"))
        object_free(rv.a_w.w_obj);
    return {err, text};
}

TEST(ArrayWrap, ValueMethods)
{
    void* x = wrap("@name aw_values");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(call(x, "parse", "[1,2]").first, 0);
    EXPECT_EQ(array_text(arraywrap_value(x)), "1 2");
    struct Row {
        const char* method;
        const char* args;
        t_kiv_err err;
        const char* result;
        const char* after;
    };
    // The rows work on one wrapper in turn, each starting from the contents the row before left,
    // so they cannot be reordered or removed singly. Unlike get on the box, at refuses -1. Delete
    // with an index past the end answers 0 and changes nothing, and set leaves out the <undefined>
    // atom, so three atoms give 4 5.
    const Row rows[] = {
        {"at", "1", 0, "2", "1 2"},
        {"at", "-1", -1, "<none>", "1 2"},
        {"at", "2", -1, "<none>", "1 2"},
        {"append", "3", 0, "<none>", "1 2 3"},
        {"prepend", "0", 0, "<none>", "0 1 2 3"},
        {"insert", "1 x", 0, "<none>", "0 x 1 2 3"},
        {"replace", "0 y", 0, "<none>", "y x 1 2 3"},
        {"delete", "9", 0, "<none>", "y x 1 2 3"},
        {"delete", "0", 0, "<none>", "x 1 2 3"},
        {"set", "4 <undefined> 5", 0, "<none>", "4 5"},
        {"clear", "", 0, "<none>", ""},
    };
    for (const Row& r : rows) {
        auto [err, text] = call(x, r.method, r.args);
        EXPECT_EQ(err, r.err) << r.method << " " << r.args;
        EXPECT_EQ(text, r.result) << r.method << " " << r.args;
        EXPECT_EQ(array_text(arraywrap_value(x)), r.after) << r.method << " " << r.args;
    }
    auto [err, text] = call(x, "get", "");
    EXPECT_EQ(err, 0);
    object_free(x);
}

TEST(ArrayWrap, StringifyAndParse)
{
    void* x = wrap("@name aw_json");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(call(x, "parse", "[1,[2,\"s\"]]").first, 0);
    auto [err, json] = call(x, "stringify", "");
    EXPECT_EQ(err, 0);
    // The text parses back to the same contents.
    void* y = wrap("@name aw_json_back");
    atom text;
    // The result text shows a string object in quotes, so the first and last characters are cut
    // off before parsing.
    atom_setsym(&text, gensym(json.substr(1, json.size() - 2).c_str()));
    atom rv{};
    EXPECT_EQ(object_method_typed(y, gensym("parse"), 1, &text, &rv), 0);
    EXPECT_EQ(array_text(arraywrap_value(y)), "1 [2 \"s\"]");
    object_free(y);

    // Text that is not JSON is read as plain atoms, words as strings.
    atom plain;
    atom_setsym(&plain, gensym("hello 3 4.5"));
    // The answer is -1 although the contents are replaced, so the code tells that the text was not
    // JSON, not that nothing happened.
    EXPECT_EQ(object_method_typed(x, gensym("parse"), 1, &plain, &rv), -1);
    EXPECT_EQ(array_text(arraywrap_value(x)), "\"hello\" 3 4.5");

    // A JSON object becomes the one element.
    atom dict;
    atom_setsym(&dict, gensym("{\"k\": 1}"));
    EXPECT_EQ(object_method_typed(x, gensym("parse"), 1, &dict, &rv), 0);
    EXPECT_EQ(array_text(arraywrap_value(x)), "{dict}");

    // A bare number is the one element.
    atom five;
    atom_setsym(&five, gensym("5"));
    EXPECT_EQ(object_method_typed(x, gensym("parse"), 1, &five, &rv), 0);
    EXPECT_EQ(array_text(arraywrap_value(x)), "5");

    // JSON of no kind that an array holds leaves the contents.
    console().take();
    atom none;
    atom_setsym(&none, gensym("null"));
    // Here -1 goes with unchanged contents: null is valid JSON but no element. The console was
    // emptied just before, so the first error found below comes from this call.
    EXPECT_EQ(object_method_typed(x, gensym("parse"), 1, &none, &rv), -1);
    EXPECT_EQ(console().first_error(), "could not parse text to arrayobj");
    EXPECT_EQ(array_text(arraywrap_value(x)), "5");
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
