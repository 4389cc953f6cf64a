// "dictwrap": the dict operations as value methods answering through a result atom.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "dict_test_support.h"

namespace kiv::test {
namespace {

// Makes a "dictwrap" without a patcher box; the caller frees it. The check is EXPECT because
// ASSERT can't be used in a function that returns a value, so the tests go on even after a null
// result.
t_dictobj* wrap(const char* args)
{
    std::vector<atom> av = parse(args);
    auto x = static_cast<t_dictobj*>(
        object_new_typed(gensym("nobox"), gensym("dictwrap"), static_cast<long>(av.size()), av.data()));
    EXPECT_NE(x, nullptr) << args;
    return x;
}

// Calls the value method with the atoms; its result and the result atom.
t_kiv_err call(t_dictobj* x, const char* selector, const char* args, atom* rv)
{
    std::vector<atom> av = parse(args);
    // A value none of the tests expects: a method that returns without writing its answer shows up
    // as -99 and not as a leftover from the call before.
    atom_setlong(rv, -99);
    return object_method_typed(x, gensym(selector), static_cast<long>(av.size()), av.data(), rv);
}

TEST(DictWrap, ArgumentsAfterTheNameAreDictionarySyntax)
{
    // The first atom is the name, and the remaining ones are read as one piece of syntax.
    t_dictobj* x = wrap("wrap_made a : 1 b : two");
    EXPECT_STREQ(x->name->name, "wrap_made");
    EXPECT_EQ(box_json(x), R"({"a":1,"b":"two"})");
    object_free(x);
}

TEST(DictWrap, GetAnswersWithValuesAndCopies)
{
    t_dictobj* x = wrap("wrap_get");
    // One value of each kind that get answers differently: a plain array, a dictionary, a string,
    // and an array that holds a dictionary.
    set_contents(x, R"({"k":[1,2,3],"n":{"m":1},"s":"word","objs":[{"a":1},2]})");
    atom rv;
    ASSERT_EQ(call(x, "get", "k", &rv), 0);
    ASSERT_EQ(rv.a_type, atomtype_object);
    EXPECT_EQ(object_classname(rv.a_w.w_obj), gensym("atomarray"));
    EXPECT_EQ(atomarray_getsize(static_cast<t_atomarray*>(rv.a_w.w_obj)), 3);
    ASSERT_EQ(call(x, "get", "k[2]", &rv), 0);
    EXPECT_EQ(atom_getlong(&rv), 3);
    // Indexes count from zero, so 3 is one past the end of the three values and fails just as a
    // missing key does.
    EXPECT_EQ(call(x, "get", "k[3]", &rv), -1);
    ASSERT_EQ(call(x, "get", "s", &rv), 0);
    EXPECT_EQ(atom_getsym(&rv), gensym("word"));
    EXPECT_EQ(call(x, "get", "missing", &rv), -1);
    // A nested dictionary comes as a new dictwrap holding a copy.
    ASSERT_EQ(call(x, "get", "n", &rv), 0);
    ASSERT_EQ(rv.a_type, atomtype_object);
    ASSERT_EQ(object_classname(rv.a_w.w_obj), gensym("dictwrap"));
    auto copy = static_cast<t_dictobj*>(rv.a_w.w_obj);
    EXPECT_EQ(box_json(copy), R"({"m":1})");
    atom ignored;
    // Changes the copy to prove that it shares nothing with the dictionary it came from; the
    // original must still have m at 1.
    call(copy, "set", "m 5", &ignored);
    EXPECT_EQ(box_json(x), R"({"k":[1,2,3],"n":{"m":1},"s":"word","objs":[{"a":1},2]})");
    // The new dictwrap belongs to the caller, and so does the arraywrap below.
    object_free(copy);
    // An array holding objects comes as an arraywrap.
    ASSERT_EQ(call(x, "get", "objs", &rv), 0);
    // k above has only numbers and came as an atomarray; the dictionary inside objs is what makes
    // the difference.
    ASSERT_EQ(rv.a_type, atomtype_object);
    EXPECT_EQ(object_classname(rv.a_w.w_obj), gensym("arraywrap"));
    object_free(rv.a_w.w_obj);
    object_free(x);
}

TEST(DictWrap, EditsTakeAnAtomArrayForTheirArguments)
{
    t_dictobj* x = wrap("wrap_edit");
    std::vector<atom> words = parse("k 5");
    // The array holds the key and the value together, and set unpacks it as if "k 5" had been
    // sent.
    t_atomarray* arr = atomarray_new(static_cast<long>(words.size()), words.data());
    atom arg, rv;
    atom_setobj(&arg, arr);
    EXPECT_EQ(object_method_typed(x, gensym("set"), 1, &arg, &rv), 0);
    EXPECT_EQ(box_json(x), R"({"k":5})");
    // The array stays with the caller after the call.
    object_free(arr);
    // replace makes the missing level a, and append turns the single 5 into [5,6].
    call(x, "replace", "a::b 1", &rv);
    call(x, "append", "k 6", &rv);
    EXPECT_EQ(box_json(x), R"({"k":[5,6],"a":{"b":1}})");
    object_free(x);
}

TEST(DictWrap, QueriesAnswerInTheResultAtom)
{
    t_dictobj* x = wrap("wrap_query");
    set_contents(x, R"({"b":[1,2],"a":"x"})");
    atom rv;
    struct Row {
        const char* selector;
        const char* args;
        const char* result;
    };
    // The calls succeed for missing keys too, and the answer is 0: for the size, for contains, and
    // for the type, where a name would stand otherwise.
    const Row rows[] = {
        {"getsize", "b", "2"},   {"getsize", "missing", "0"}, {"gettype", "b", "array"},
        {"gettype", "missing", "0"}, {"contains", "a", "1"},   {"contains", "z", "0"},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(call(x, r.selector, r.args, &rv), 0) << r.selector;
        EXPECT_EQ(atom_text(rv), r.result) << r.selector << " " << r.args;
    }
    // The argument 1 sorts the keys: a comes first although b was stored before it.
    ASSERT_EQ(call(x, "getkeys", "1", &rv), 0);
    auto keys = static_cast<t_atomarray*>(rv.a_w.w_obj);
    ASSERT_EQ(atomarray_getsize(keys), 2);
    atom first;
    atomarray_getindex(keys, 0, &first);
    EXPECT_EQ(atom_getsym(&first), gensym("a"));
    // The key list is the caller's to free.
    object_free(keys);
    call(x, "clear", "", &rv);
    // With no keys left the call fails and does not answer with an empty array.
    EXPECT_EQ(call(x, "getkeys", "", &rv), -1);
    object_free(x);
}

TEST(DictWrap, StringifyKeepsOneTextObjectAndCompressedTextReadsBack)
{
    t_dictobj* x = wrap("wrap_text");
    set_contents(x, R"({"a":[1,2],"b":{"c":"d"}})");
    atom first, second, packed;
    ASSERT_EQ(call(x, "stringify", "", &first), 0);
    // Changes the contents between the two calls, so that the second text has to differ from the
    // first.
    call(x, "set", "z 1", &second);
    ASSERT_EQ(call(x, "stringify_unformatted", "", &second), 0);
    // The later call reuses the object of the earlier one. A caller who keeps it sees the new
    // text, and one who needs the old text has to copy it in time.
    EXPECT_EQ(first.a_w.w_obj, second.a_w.w_obj);
    const std::string unformatted = string_getptr(static_cast<t_string*>(second.a_w.w_obj));
    EXPECT_EQ(unformatted.find('\n'), std::string::npos) << unformatted;
    EXPECT_NE(unformatted.find("\"z\" : 1"), std::string::npos) << unformatted;
    // The packed text goes back in as a single symbol, the form in which compressed JSON is
    // recognised.
    ASSERT_EQ(call(x, "stringify_compressed", "", &packed), 0);
    atom text;
    atom_setsym(&text, gensym(string_getptr(static_cast<t_string*>(packed.a_w.w_obj))));
    t_dictionary* back = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&back, nullptr, 1, &text), 0);
    EXPECT_EQ(compact_json(back), box_json(x));
    if (back)
        object_free(back);
    object_free(x);
}

TEST(DictWrap, ExportYamlStillWritesJsonForANameWithoutSuffix)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps the file apart from those of other runs.
    const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/dictwrap_export_" + std::to_string(::getpid());
    t_dictobj* x = wrap("wrap_export a : 1");
    atom rv;
    // The name has no suffix, so the file expected is the one with .json added, holding JSON text
    // in spite of the selector.
    call(x, "export_yaml", base.c_str(), &rv);
    std::ifstream in(base + ".json");
    // A file that was not written reads as empty text, and the search below then fails.
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("\"a\" : 1"), std::string::npos) << text;
    std::remove((base + ".json").c_str());
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
