// Dictionary copies (clones, merges, chosen entries) and key paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "test_dictionary_support.h"

namespace {

using namespace kiv::test;

// The result code of dictionary_getlong is dropped and v starts at -1, so a failed lookup shows up
// only as a wrong number. The values these tests look for are positive and can't be mistaken for
// that start value.
t_atom_long long_of(t_dictionary* d, const char* key)
{
    t_atom_long v = -1;
    dictionary_getlong(d, S(key), &v);
    return v;
}

// Each row runs through the same body with a source of a=10, b=20 and a destination of a=1, c=3.
// Key a is in both, b only in the source and c only in the destination, so these three keys are
// enough to tell the operations apart.
TEST(DictionaryCopy, ChosenEntriesDependOnTheOperation)
{
    const struct {
        const char* name;
        // The source comes first here. dictionary_copyunique takes the destination first, so its
        // row wraps it in a lambda that swaps the two; a lambda without captures converts to this
        // plain function pointer.
        t_kiv_err (*copy)(t_dictionary* src, t_dictionary* dst);
        t_atom_long a;  // the destination's a afterwards (it held 1, the source 10)
        bool has_b;     // whether the source's b arrived
        bool keeps_c;   // whether the destination kept its own c
        // Whether copying a dictionary onto itself gives -1 instead of 0. In both cases its
        // entries must survive.
        bool refuses_self;
    } cases[] = {
        {"copyunique", [](t_dictionary* s, t_dictionary* d) { return dictionary_copyunique(d, s); }, 1, true, true,
         false},
        {"copy_nonunique", dictionary_copy_nonunique_to_existing, 10, false, true, true},
        {"merge", dictionary_merge_to_existing, 10, true, true, true},
        {"copy_to_existing", dictionary_copy_to_existing, 10, true, true, true},
        {"clone_to_existing", dictionary_clone_to_existing, 10, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dict src = make_dict();
        dictionary_appendlong(src.get(), S("a"), 10);
        dictionary_appendlong(src.get(), S("b"), 20);
        Dict dst = make_dict();
        dictionary_appendlong(dst.get(), S("a"), 1);
        dictionary_appendlong(dst.get(), S("c"), 3);
        EXPECT_EQ(c.copy(src.get(), dst.get()), 0);
        // With copyunique the destination's own 1 stays, because a is already there. The other
        // rows overwrite it with the source's 10.
        EXPECT_EQ(long_of(dst.get(), "a"), c.a);
        EXPECT_EQ(dictionary_hasentry(dst.get(), S("b")), c.has_b ? 1 : 0);
        EXPECT_EQ(dictionary_hasentry(dst.get(), S("c")), c.keeps_c ? 1 : 0);
        EXPECT_EQ(long_of(src.get(), "a"), 10);
        // Source and destination are the same dictionary here. An operation that dropped the
        // destination's entries first would lose what it is about to read, so the next line checks
        // that a is still 10.
        EXPECT_EQ(c.copy(src.get(), src.get()), c.refuses_self ? -1 : 0);
        EXPECT_EQ(long_of(src.get(), "a"), 10);
        EXPECT_EQ(c.copy(nullptr, dst.get()), -1);
        EXPECT_EQ(c.copy(src.get(), nullptr), -1);
    }
}

TEST(DictionaryCopy, CopyEntriesTakesTheListedKeys)
{
    Dict src = make_dict();
    dictionary_appendlong(src.get(), S("a"), 1);
    dictionary_appendlong(src.get(), S("b"), 2);
    dictionary_appendlong(src.get(), S("c"), 3);
    Dict dst = make_dict();
    // The list has no count and ends at the null pointer, which must stay last. The source has no
    // zz, and such a key is passed over without turning the result into an error.
    symbol* keys[] = {S("c"), S("a"), S("zz"), nullptr};
    EXPECT_EQ(dictionary_copyentries(src.get(), dst.get(), keys), 0);
    // Source order, not list order.
    EXPECT_EQ(ordered_keys(dst.get()), (std::vector<std::string>{"a", "c"}));
}

TEST(DictionaryCopy, CloneToExistingTakesTheSourceSlotCount)
{
    // 113 is the slot count asked for; the destination below is made without one, so finding 113
    // there later shows that the count came from the source.
    Dict src = make_dict(113);
    dictionary_appendlong(src.get(), S("x"), 1);
    dictionary_appendlong(src.get(), S("y"), 2);
    Dict dst = make_dict();
    // An entry the source lacks, to show that the clone replaces the old contents instead of
    // adding to them.
    dictionary_appendlong(dst.get(), S("old"), 0);
    ASSERT_EQ(dictionary_clone_to_existing(src.get(), dst.get()), 0);
    EXPECT_EQ(kiv::data::dictionary_slotcount(dst.get()), 113);
    EXPECT_EQ(ordered_keys(dst.get()), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(long_of(dst.get(), "y"), 2);

    // dictionary_clone makes a new dictionary, which Dict takes over and frees. It carries the
    // slot count as well, and a null source gives null instead of an empty dictionary.
    Dict copy(dictionary_clone(src.get()));
    EXPECT_EQ(kiv::data::dictionary_slotcount(copy.get()), 113);
    EXPECT_EQ(dictionary_clone(nullptr), nullptr);
}

// The source is an entry of the destination: it goes with the destination's old entries, after
// it was read.
TEST(DictionaryCopy, CloneOfAHeldDictionaryIntoItsHolder)
{
    Dict holder = make_dict();
    // A raw pointer, since the holder takes the dictionary over when it is appended below. The
    // same goes for deeper, which inner takes over.
    t_dictionary* inner = dictionary_new();
    dictionary_appendlong(inner, S("x"), 1);
    t_dictionary* deeper = dictionary_new();
    dictionary_appendlong(deeper, S("y"), 2);
    dictionary_appenddictionary(inner, S("deeper"), reinterpret_cast<object*>(deeper));
    dictionary_appenddictionary(holder.get(), S("inner"), reinterpret_cast<object*>(inner));
    // inner must not be used after this call, so the checks below go through the holder only.
    ASSERT_EQ(dictionary_clone_to_existing(inner, holder.get()), 0);
    EXPECT_EQ(ordered_keys(holder.get()), (std::vector<std::string>{"x", "deeper"}));
    object* copy = nullptr;
    ASSERT_EQ(dictionary_getdictionary(holder.get(), S("deeper"), &copy), 0);
    // Reading y through the holder shows that the nested dictionary was copied in full and does
    // not point into the freed source.
    EXPECT_EQ(long_of(reinterpret_cast<t_dictionary*>(copy), "y"), 2);
}

// The source is the destination's value under a key that the source has too: storing that
// entry frees the source, whose later entries are still copied.
TEST(DictionaryCopy, CopyIntoTheHolderReplacingTheSource)
{
    // Static, so that the lambda in the table can use it without a capture; with a capture it
    // would no longer convert to the function pointer. The const_cast there is needed because
    // dictionary_copyentries takes a list of non-const pointers.
    static symbol* const keys[] = {gensym("k"), gensym("z"), nullptr};
    const struct {
        const char* name;
        t_kiv_err (*copy)(t_dictionary* src, t_dictionary* dst);
        // The keys expected in the holder afterwards. The nonunique row has only k, because the
        // holder had no z for that operation to overwrite.
        std::vector<std::string> keys;
    } cases[] = {
        {"copy", dictionary_copy_to_existing, {"k", "z"}},
        {"nonunique", dictionary_copy_nonunique_to_existing, {"k"}},
        {"entries", [](t_dictionary* s, t_dictionary* d) { return dictionary_copyentries(s, d, const_cast<symbol**>(keys)); },
         {"k", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dict holder = make_dict();
        t_dictionary* src = dictionary_new();
        dictionary_appendlong(src, S("k"), 1);
        t_dictionary* z = dictionary_new();
        dictionary_appendlong(z, S("y"), 2);
        dictionary_appenddictionary(src, S("z"), reinterpret_cast<object*>(z));
        // From here the holder owns src under k, the same key that src uses for its number 1.
        dictionary_appenddictionary(holder.get(), S("k"), reinterpret_cast<object*>(src));
        ASSERT_EQ(c.copy(src, holder.get()), 0);
        EXPECT_EQ(ordered_keys(holder.get()), c.keys);
        // k held the source dictionary and must now hold the source's own number, so the old value
        // really was replaced.
        EXPECT_EQ(long_of(holder.get(), "k"), 1);
        object* copy = nullptr;
        // The nonunique row has no z, so the lookup fails and the nested check is skipped. The key
        // comparison above has already settled which rows must have it.
        if (dictionary_getdictionary(holder.get(), S("z"), &copy) == 0) {
            EXPECT_EQ(long_of(reinterpret_cast<t_dictionary*>(copy), "y"), 2);
        }
    }
}

// The source gets one entry of each kind: a dictionary, an atom list, a referenced object, an
// owned clonable object and a string. The clone must make its own copy of all but the referenced
// one, and the counts of freed objects at the end show who owned what.
TEST(DictionaryCopy, CloneIsDeepExceptForReferencedValues)
{
    // The record of freed ids outlives a single test, so it is emptied first to make the counts at
    // the end belong to this test alone.
    frees().clear();
    tracked* shared = make_plain(50);
    Dict src = make_dict();
    {
        Dict inner = make_dict();
        dictionary_appendlong(inner.get(), S("n"), 1);
        // release() gives up the smart pointer's ownership as src takes the dictionary over;
        // otherwise it would be freed a second time at the end of the block.
        dictionary_appenddictionary(src.get(), S("inner"), reinterpret_cast<object*>(inner.release()));
    }
    atom list[2] = {A(t_atom_long{1}), A(t_atom_long{2})};
    dictionary_appendatoms(src.get(), S("list"), 2, list);
    // With the reference flag the dictionary does not own the object, so the test has to free it
    // itself at the end.
    dictionary_appendobject_flags(src.get(), S("shared"), &shared->ob, DICTIONARY_FLAG_REFERENCE);
    dictionary_appendobject(src.get(), S("owned"), &make_clonable(51)->ob);
    dictionary_appendstring(src.get(), S("text"), "words");

    Dict copy(dictionary_clone(src.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(ordered_keys(copy.get()), ordered_keys(src.get()));
    // Takes the object pointer out of the stored atom, so entries are compared by identity and not
    // by contents.
    auto object_at = [](t_dictionary* d, const char* key) {
        atom a;
        dictionary_getatom_unchanged(d, S(key), &a);
        return a.a_w.w_obj;
    };
    for (const char* key : {"inner", "list", "owned", "text"})
        EXPECT_NE(object_at(copy.get(), key), object_at(src.get(), key)) << key;
    EXPECT_EQ(object_at(copy.get(), "shared"), &shared->ob);
    // The cloned object has an id 1000 above its original: 51 becomes 1051. This tells the two
    // apart in the record of freed ids.
    EXPECT_EQ(reinterpret_cast<tracked*>(object_at(copy.get(), "owned"))->id, 1051);
    EXPECT_EQ(dictionary_entryisstring(copy.get(), S("text")), 1);

    // Changing the copy leaves the source alone.
    object* inner_copy = nullptr;
    ASSERT_EQ(dictionary_getdictionary(copy.get(), S("inner"), &inner_copy), 0);
    dictionary_appendlong(reinterpret_cast<t_dictionary*>(inner_copy), S("n"), 99);
    // Deletes the whole list from the copy. The source must still read 1 and 2 from its own list
    // below.
    dictionary_deleteentry_ex(copy.get(), S("list"), 0);
    object* inner_src = nullptr;
    dictionary_getdictionary(src.get(), S("inner"), &inner_src);
    EXPECT_EQ(long_of(reinterpret_cast<t_dictionary*>(inner_src), "n"), 1);
    long n = 0;
    atom* av = nullptr;
    dictionary_getatoms(src.get(), S("list"), &n, &av);
    EXPECT_EQ(longs_of(n, av), (std::vector<t_atom_long>{1, 2}));

    // Both dictionaries are released by hand, because the smart pointers would free them only at
    // the end of the scope, after the counts below.
    copy.reset();
    src.reset();
    // Neither dictionary may free the referenced object 50, while the owned 51 and its clone 1051
    // go exactly once each.
    EXPECT_EQ(frees().count(50), 0);
    EXPECT_EQ(frees().count(51), 1);
    EXPECT_EQ(frees().count(1051), 1);
    object_free(shared);
}

// A value that cannot be cloned does not make the copy fail: the result is 0, the key arrives with
// a null object, and a message in the log names the key and the class.
TEST(DictionaryCopy, NonClonableValuesBecomeNullObjects)
{
    const struct {
        const char* name;
        const char* message;
        t_kiv_err (*copy)(t_dictionary* src, t_dictionary* dst);
    } cases[] = {
        {"clone", "dictionary_clone_cb: non-clonable entity for key k; class is test_dict_plain",
         dictionary_clone_to_existing},
        {"copyunique", "dictionary_copyunique_cb: non-clonable entity for key k; class is test_dict_plain",
         [](t_dictionary* s, t_dictionary* d) { return dictionary_copyunique(d, s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dict src = make_dict();
        dictionary_appendobject(src.get(), S("k"), &make_plain(60)->ob);
        // An entry that holds a null object from the start is reported the same way, with <NULL>
        // in place of a class name.
        atom nothing = A(static_cast<void*>(nullptr));
        dictionary_appendatom(src.get(), S("null"), &nothing);
        Dict dst = make_dict();
        kiv::test::LogCapture log;
        ASSERT_EQ(c.copy(src.get(), dst.get()), 0);
        EXPECT_TRUE(log.contains(c.message));
        // Checked without the function name in front, since that part differs between the rows.
        EXPECT_TRUE(log.contains("non-clonable entity for key null; class is <NULL>"));
        // Starts as a non-null pointer, so the null found below must have been written by the
        // call.
        object* o = reinterpret_cast<object*>(1);
        EXPECT_EQ(dictionary_getobject(dst.get(), S("k"), &o), 0);
        EXPECT_EQ(o, nullptr);
    }
}

// A document for the key-path cases:
// a: {b: 5}, list: [{k: 100}, {k: 200}], mixed: [{k: 1}, 7], vals: [1 2 3], flat: 9
Dict key_path_document()
{
    Dict doc = make_dict();
    Dict a = make_dict();
    dictionary_appendlong(a.get(), S("b"), 5);
    dictionary_appenddictionary(doc.get(), S("a"), reinterpret_cast<object*>(a.release()));
    // Gives an atom that holds a new dictionary. Nothing here frees it, as the atom carries it
    // into the document.
    auto dict_with_k = [](t_atom_long v) {
        t_dictionary* d = dictionary_new();
        dictionary_appendlong(d, S("k"), v);
        return A(static_cast<void*>(d));
    };
    atom list[2] = {dict_with_k(100), dict_with_k(200)};
    dictionary_appendatoms(doc.get(), S("list"), 2, list);
    // The second element is a number on purpose: a path through mixed[1] finds the element but
    // cannot go on into it.
    atom mixed[2] = {dict_with_k(1), A(t_atom_long{7})};
    dictionary_appendatoms(doc.get(), S("mixed"), 2, mixed);
    atom vals[3] = {A(t_atom_long{1}), A(t_atom_long{2}), A(t_atom_long{3})};
    dictionary_appendatoms(doc.get(), S("vals"), 3, vals);
    dictionary_appendlong(doc.get(), S("flat"), 9);
    return doc;
}

TEST(DictionaryKeyPath, GetExResolvesPaths)
{
    Dict doc = key_path_document();
    const struct {
        const char* path;
        // An index outside a list in the last part of a path, such as vals[7], is a success
        // without atoms. In an earlier part, such as list[5]::k, it is an error, because there is
        // no dictionary to go on with.
        t_kiv_err result;
        // Indexes start at 0 and negative ones count from the end: with 1 2 3, vals[-1] gives 3
        // and vals[-4] lies before the start. In vals[1][2] the first index decides, giving 2. A
        // single value acts as a list of one, so flat[0] gives 9.
        std::vector<t_atom_long> values;  // when the atoms are plain numbers
        // Text is written only when the way to the last key breaks. z::b names the missing
        // dictionary z, while a::x reaches a and fails on its last key without a message.
        const char* error;                // "" for none
    } cases[] = {
        {"a::b", 0, {5}, ""},
        {"a::x", -1, {}, ""},
        {"z::b", -1, {}, "no dictionary named z, cannot get value"},
        {"list[1]::k", 0, {200}, ""},
        {"list[0]::k", 0, {100}, ""},
        {"list[5]::k", -1, {}, "index 5 out of range for dictionary named list"},
        {"mixed[1]::k", -1, {}, "index 1 for dictionary named mixed is not itself a dictionary"},
        {"nothere[0]::k", -1, {}, "no dictionary named nothere, cannot get value"},
        {"vals[-1]", 0, {3}, ""},
        {"vals[0]", 0, {1}, ""},
        {"vals[1][2]", 0, {2}, ""},
        {"vals[7]", 0, {}, ""},
        {"vals[-4]", 0, {}, ""},
        {"flat", 0, {9}, ""},
        {"flat[0]", 0, {9}, ""},
        {"absent", -1, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char err[DICTIONARY_ERRSTR_SIZE] = "";
        // n and av start with values that no row expects, so a success without atoms has to set
        // them to 0 and null itself.
        long n = 99;
        atom* av = reinterpret_cast<atom*>(1);
        EXPECT_EQ(dictionary_get_ex(doc.get(), S(c.path), &n, &av, err), c.result);
        EXPECT_STREQ(err, c.error);
        if (c.result == 0) {
            EXPECT_EQ(longs_of(n, av), c.values);
            if (c.values.empty()) {
                EXPECT_EQ(av, nullptr);
            }
        }
    }
    // Without an index an atom array is given as its single atom.
    long n = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_get_ex(doc.get(), S("vals"), &n, &av, nullptr), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atomisatomarray(&av[0]), 1);
}

// The last argument of dictionary_getatoms_direct asks for a copy and the one before it for
// expansion. Expansion turns the list under vals into its three atoms; with an index, as in
// vals[1], both settings give the same single atom.
TEST(DictionaryKeyPath, CopyAndExpandModes)
{
    Dict doc = key_path_document();
    const struct {
        const char* path;
        long expand;
        std::vector<t_atom_long> values;
    } cases[] = {
        {"vals", 1, {1, 2, 3}},
        {"vals[1]", 1, {2}},
        {"vals[1]", 0, {2}},
        {"vals[-1]", 0, {3}},
        {"list[1]::k", 0, {200}},
        {"list[1]::k", 1, {200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.expand ? " expanded" : ""));
        long n = 0;
        // A null pointer with a count of 0 makes the call allocate the block, which the caller
        // then has to free.
        atom* av = nullptr;
        ASSERT_EQ(dictionary_getatoms_direct(doc.get(), S(c.path), &n, &av, nullptr, c.expand, 1), 0);
        EXPECT_EQ(longs_of(n, av), c.values);
        sysmem_freeptr(av);  // a block of our own

        // Into the caller's array.
        atom buffer[4];
        // On the way in, n is the room in the buffer. Four atoms are enough for the longest row,
        // which has three.
        n = 4;
        av = buffer;
        ASSERT_EQ(dictionary_getatoms_direct(doc.get(), S(c.path), &n, &av, nullptr, c.expand, 1), 0);
        // The pointer must come back unchanged, so the atoms are in the caller's array and there
        // is nothing to free.
        EXPECT_EQ(av, buffer);
        EXPECT_EQ(atom_getlong(&av[0]), c.values[0]);
    }
    // Out of range in copy mode: nothing, and nothing to free.
    long n = 0;
    atom* av = nullptr;
    EXPECT_EQ(dictionary_getatoms_direct(doc.get(), S("vals[9]"), &n, &av, nullptr, 0, 1), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(av, nullptr);
}

TEST(DictionaryKeyPath, LongPathsAreCutAndTheirErrorsFit)
{
    Dict doc = key_path_document();
    long n = 0;
    atom* av = nullptr;
    // The longest middle key still fits the error buffer with the whole message.
    const std::string key(2040, 'q');
    char err[DICTIONARY_ERRSTR_SIZE] = "";
    // The path has 2,040 + 3 = 2,043 characters and so stays whole, below the cut at 2,047.
    EXPECT_EQ(dictionary_get_ex(doc.get(), S((key + "::x").c_str()), &n, &av, err), -1);
    // The full message is 20 + 2,040 + 18 = 2,078 characters long, plus the closing zero, and must
    // arrive without being shortened.
    EXPECT_EQ(std::string(err), "no dictionary named " + key + ", cannot get value");

    // A path with "::" is cut at 2,047 characters: here the cut leaves one plain (absent) key.
    err[0] = 0;
    EXPECT_EQ(dictionary_get_ex(doc.get(), S((std::string(3000, 'q') + "::x").c_str()), &n, &av, err), -1);
    // The message stays empty because the cut removed the "::x": what is left is looked up as a
    // last key, and a missing last key is not reported.
    EXPECT_STREQ(err, "");
}

}  // namespace
