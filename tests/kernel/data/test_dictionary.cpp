// Dictionary: slot counts, key order, ownership of values, string conversion, the typed readers,
// removal, locking switches, keys and walks, message buffers, prototypes and the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kiv/binbuf.h"
#include "kiv/post.h"
#include "registry/registry_container_notify.h"
#include "support/log_capture.h"
#include "test_dictionary_support.h"

namespace {

using namespace kiv::test;

// Zero and negative requests get the default of 59 slots. Others go up to the next prime: 100
// becomes 101, and 101 stays as it is.
TEST(Dictionary, SlotCountFollowsTheRequest)
{
    const struct {
        t_atom_long requested;
        t_atom_long slots;
    } cases[] = {{0, 59}, {-5, 59}, {100, 101}, {101, 101}};
    for (const auto& c : cases) {
        Dict d = make_dict(c.requested);
        ASSERT_TRUE(d);
        EXPECT_EQ(kiv::data::dictionary_slotcount(d.get()), c.slots) << c.requested;
        EXPECT_EQ(dictionary_appendlong(d.get(), S("k"), 1), 0);
    }
}

// Storing to an existing key changes its value, even to another type, and keeps its place.
// Deleting the key gives the place up, so "a" comes back at the end: b, a, c turns into b, c, a.
TEST(Dictionary, KeysKeepTheirFirstInsertionOrder)
{
    Dict d = make_dict();
    dictionary_appendlong(d.get(), S("b"), 1);
    dictionary_appendlong(d.get(), S("a"), 2);
    dictionary_appendlong(d.get(), S("c"), 3);
    dictionary_appendsym(d.get(), S("b"), S("again"));
    EXPECT_EQ(ordered_keys(d.get()), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(dictionary_deleteentry(d.get(), S("a")), 0);
    dictionary_appendlong(d.get(), S("a"), 4);
    EXPECT_EQ(ordered_keys(d.get()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(dictionary_getentrycount(d.get()), 3);

    // The slot-order keys hold the same set.
    long n = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(dictionary_getkeys(d.get(), &n, &keys), 0);
    // The names are copied out before the key block is given back, and sorted afterwards, because
    // the slot order depends on hashing.
    std::vector<std::string> slot_order;
    for (long i = 0; i < n; ++i)
        slot_order.push_back(keys[i]->name);
    dictionary_freekeys(d.get(), n, keys);
    std::sort(slot_order.begin(), slot_order.end());
    EXPECT_EQ(slot_order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Dictionary, EmptyDictionaryGivesNoKeyBlocks)
{
    Dict d = make_dict();
    long n = 7;
    // Any non-null value will do here: the call has to replace it with null for the check to pass,
    // and it is not followed. It is set again before the ordered variant for the same reason.
    symbol** keys = reinterpret_cast<symbol**>(&n);
    EXPECT_EQ(dictionary_getkeys(d.get(), &n, &keys), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(keys, nullptr);
    keys = reinterpret_cast<symbol**>(&n);
    EXPECT_EQ(dictionary_getkeys_ordered(d.get(), &n, &keys), 0);
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(dictionary_getkeys(d.get(), nullptr, &keys), -1);
}

// What happens to an object value when it is replaced and when the dictionary is freed.
TEST(Dictionary, OwnershipFlagsDecideWhatIsFreed)
{
    // With no flags the dictionary takes the object over. The reference and data flags store it
    // without taking it. The clone flag stores a copy that the dictionary owns, unless the
    // reference flag is also set, which wins. An object that cannot be cloned is stored itself,
    // but still belongs to the caller.
    const struct {
        const char* name;
        t_atom_long flags;
        bool clonable;
        bool stores_clone;
        bool dictionary_frees;  // what it stores, when replaced or freed
    } cases[] = {
        {"owned", 0, false, false, true},
        {"reference", DICTIONARY_FLAG_REFERENCE, false, false, false},
        {"data", DICTIONARY_FLAG_DATA, false, false, false},
        {"clone", DICTIONARY_FLAG_CLONE, true, true, true},
        {"clone and reference", DICTIONARY_FLAG_CLONE | DICTIONARY_FLAG_REFERENCE, true, false, false},
        {"non-clonable", DICTIONARY_FLAG_CLONE, false, false, false},
    };
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frees().clear();
        // Each case uses two new ids, one for an object that gets replaced and one that stays
        // until the dictionary is freed, so the two ways of releasing are counted apart.
        const int replaced_id = ++id;
        const int kept_id = ++id;
        tracked* replaced = make_tracked(replaced_id, c.clonable);
        tracked* kept = make_tracked(kept_id, c.clonable);
        // A clone carries the id of its original plus 1000, so the count of frees tells them
        // apart: the clone of 107 is 1107.
        const int clone_offset = c.stores_clone ? 1000 : 0;
        kiv::test::LogCapture log;
        {
            // The dictionary lives in a block of its own, so it is freed before the count for the
            // kept object is read.
            Dict d = make_dict();
            ASSERT_EQ(dictionary_appendobject_flags(d.get(), S("k"), &replaced->ob, c.flags), 0);
            object* held = nullptr;
            ASSERT_EQ(dictionary_getobject(d.get(), S("k"), &held), 0);
            EXPECT_EQ(held == &replaced->ob, !c.stores_clone);
            EXPECT_EQ(reinterpret_cast<tracked*>(held)->id, replaced_id + clone_offset);
            // A plain number takes the object's place, which is the moment an owned value must be
            // released.
            dictionary_appendlong(d.get(), S("k"), 1);
            EXPECT_EQ(frees().count(replaced_id + clone_offset), c.dictionary_frees ? 1 : 0);
            ASSERT_EQ(dictionary_appendobject_flags(d.get(), S("k2"), &kept->ob, c.flags), 0);
        }
        EXPECT_EQ(frees().count(kept_id + clone_offset), c.dictionary_frees ? 1 : 0);
        // The warning belongs to the plain clone flag alone; with the reference flag added no
        // clone is attempted.
        EXPECT_EQ(log.contains("dictionary_appendatom_flags: non-clonable object; class is test_dict_plain"),
                  c.flags == DICTIONARY_FLAG_CLONE && !c.clonable);
        // What the dictionary did not take is still the caller's.
        if (c.stores_clone || !c.dictionary_frees) {
            // Read before the test frees the originals itself, which would raise the same counts.
            EXPECT_EQ(frees().count(replaced_id) + frees().count(kept_id), 0);
            object_free(replaced);
            object_free(kept);
        }
    }
}

// Storing an object over itself must not release the old value first, as that would leave the
// entry pointing to freed memory. The final count of 1 shows that it is not freed twice either.
TEST(Dictionary, RestoringTheOwnedObjectKeepsItAlive)
{
    frees().clear();
    tracked* o = make_plain(7);
    {
        Dict d = make_dict();
        dictionary_appendobject(d.get(), S("k"), &o->ob);
        dictionary_appendobject(d.get(), S("k"), &o->ob);
        EXPECT_EQ(frees().count(7), 0);
        object* held = nullptr;
        ASSERT_EQ(dictionary_getobject(d.get(), S("k"), &held), 0);
        EXPECT_EQ(reinterpret_cast<tracked*>(held)->id, 7);
    }
    EXPECT_EQ(frees().count(7), 1);
}

TEST(Dictionary, DeleteClearAndFreeReleaseOwnedValues)
{
    frees().clear();
    // Asks for a size other than the default, so the 59 slots after the clear show that the table
    // was made anew and did not keep its size.
    Dict d = make_dict(113);
    dictionary_appendobject(d.get(), S("a"), &make_plain(1)->ob);
    dictionary_appendobject(d.get(), S("b"), &make_plain(2)->ob);
    dictionary_appendobject(d.get(), S("c"), &make_plain(3)->ob);
    EXPECT_EQ(dictionary_deleteentry(d.get(), S("a")), 0);
    EXPECT_EQ(frees().count(1), 1);
    EXPECT_EQ(dictionary_deleteentry(d.get(), S("a")), -1);

    // Clearing frees the two values still held, 2 and 3, and leaves a dictionary that takes new
    // entries.
    EXPECT_EQ(dictionary_clear(d.get()), 0);
    EXPECT_EQ(frees().count(2) + frees().count(3), 2);
    EXPECT_EQ(dictionary_getentrycount(d.get()), 0);
    EXPECT_EQ(kiv::data::dictionary_slotcount(d.get()), 59);
    EXPECT_EQ(dictionary_appendlong(d.get(), S("after"), 5), 0);
    EXPECT_EQ(ordered_keys(d.get()), std::vector<std::string>{"after"});

    // Nested values go with their dictionary.
    Dict inner = make_dict();
    dictionary_appendobject(inner.get(), S("x"), &make_plain(4)->ob);
    // release() gives up the inner dictionary's own pointer. The outer one owns it from here, and
    // would otherwise free it a second time.
    dictionary_appenddictionary(d.get(), S("inner"), reinterpret_cast<object*>(inner.release()));
    d.reset();
    EXPECT_EQ(frees().count(4), 1);
}

// Chucking removes the key like a delete, but without freeing the value. The caller owns the
// object again, so the count stays 0 even after the dictionary is gone and the test frees it.
TEST(Dictionary, ChuckEntryHandsTheValueBack)
{
    frees().clear();
    tracked* o = make_plain(9);
    Dict d = make_dict();
    dictionary_appendobject(d.get(), S("k"), &o->ob);
    EXPECT_EQ(dictionary_chuckentry(d.get(), S("k")), 0);
    EXPECT_EQ(dictionary_hasentry(d.get(), S("k")), 0);
    EXPECT_EQ(dictionary_chuckentry(d.get(), S("k")), -1);
    d.reset();
    EXPECT_EQ(frees().count(9), 0);
    object_free(o);
}

TEST(Dictionary, MemoryBlockValuesAreReleasedWithTheEntry)
{
    Dict d = make_dict();
    // With the memory flag the value is a raw sysmem block, not an object. The cast only serves to
    // pass it through the object parameter; the dictionary must not send it messages.
    char* block = sysmem_newptr(64);
    EXPECT_EQ(dictionary_appendobject_flags(d.get(), S("block"), reinterpret_cast<object*>(block),
                                            DICTIONARY_FLAG_MEMORY),
              0);
    // These bytes did not come from sysmem, so releasing the entry has to be refused with a
    // message. They must outlive the reset below, which handles the pointer.
    char stack_bytes[16];
    dictionary_appendobject_flags(d.get(), S("bad"), reinterpret_cast<object*>(stack_bytes), DICTIONARY_FLAG_MEMORY);
    // Capturing starts just before the reset, so the message must come from the release and not
    // from the storing.
    kiv::test::LogCapture log;
    d.reset();  // ASan would report the block if it were kept
    EXPECT_TRUE(log.contains("sysmem_freeptr: trying to free bad ptr"));
}

// Reading the atom unchanged, asking for the type and reading the text all leave the string object
// in place. Reading a symbol swaps the stored value for a symbol, so the order of the reads
// matters in this test.
TEST(Dictionary, StringValuesTurnIntoSymbolsWhenReadConverting)
{
    Dict d = make_dict();
    ASSERT_EQ(dictionary_appendstring(d.get(), S("s"), "hello world"), 0);
    atom a;
    ASSERT_EQ(dictionary_getatom_unchanged(d.get(), S("s"), &a), 0);
    EXPECT_EQ(atomisstring(&a), 1);
    EXPECT_EQ(dictionary_entryisstring(d.get(), S("s")), 1);
    EXPECT_EQ(dictionary_entryisstring(d.get(), S("s")), 1);  // still a string object
    const char* text = nullptr;
    ASSERT_EQ(dictionary_getstring(d.get(), S("s"), &text), 0);
    EXPECT_STREQ(text, "hello world");
    EXPECT_EQ(dictionary_entryisstring(d.get(), S("s")), 1);

    // From here on the entry holds a symbol: the reader changes the dictionary, not just its own
    // result.
    symbol* s = nullptr;
    ASSERT_EQ(dictionary_getsym(d.get(), S("s"), &s), 0);
    EXPECT_EQ(s, S("hello world"));
    ASSERT_EQ(dictionary_getatom_unchanged(d.get(), S("s"), &a), 0);
    EXPECT_EQ(a.a_type, atomtype_symbol);
    EXPECT_EQ(a.a_w.w_sym, S("hello world"));
    EXPECT_EQ(dictionary_entryisstring(d.get(), S("s")), 0);

    // An object reader converts too, and then finds no object.
    dictionary_appendstring(d.get(), S("t"), "x");
    // Starts non-null to show that the failed read writes null. Note that the stored value has
    // changed even though the call returned -1.
    object* o = reinterpret_cast<object*>(1);
    EXPECT_EQ(dictionary_getobject(d.get(), S("t"), &o), -1);
    EXPECT_EQ(o, nullptr);
    ASSERT_EQ(dictionary_getatom_unchanged(d.get(), S("t"), &a), 0);
    EXPECT_EQ(a.a_type, atomtype_symbol);
}

// Conversion replaces the stored string, and would free it if the dictionary owned it. Here it is
// a reference, so the string must outlive both the conversion and the dictionary; the test frees
// it at the end.
TEST(Dictionary, ConvertingAReferencedStringLeavesItToItsOwner)
{
    t_string* str = string_new("kept");
    Dict d = make_dict();
    dictionary_appendobject_flags(d.get(), S("s"), &str->ob, DICTIONARY_FLAG_REFERENCE);
    symbol* s = nullptr;
    ASSERT_EQ(dictionary_getsym(d.get(), S("s"), &s), 0);
    EXPECT_EQ(s, S("kept"));
    EXPECT_STREQ(string_getptr(str), "kept");  // still alive
    d.reset();
    object_free(str);
}

TEST(Dictionary, StringsInsideAtomArraysConvertInPlaceOrInTheCopy)
{
    Dict d = make_dict();
    atom src[2] = {A(static_cast<void*>(string_new("one"))), A(t_atom_long{2})};
    ASSERT_EQ(dictionary_appendatoms(d.get(), S("list"), 2, src), 0);

    // The copying reader converts its copy only.
    long n = 0;
    atom* copy = nullptr;
    ASSERT_EQ(dictionary_copyatoms(d.get(), S("list"), &n, &copy), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(copy[0].a_type, atomtype_symbol);
    EXPECT_EQ(copy[0].a_w.w_sym, S("one"));
    sysmem_freeptr(copy);
    // This reader, called with 0, shows what is stored without converting it, which proves that
    // the copy above left the dictionary alone. The view points into the dictionary's own array,
    // so it is not freed.
    long vn = 0;
    atom* view = nullptr;
    ASSERT_EQ(dictionary_getatoms_ext(d.get(), S("list"), 0, &vn, &view), 0);
    EXPECT_EQ(atomisstring(&view[0]), 1);

    // The plain reader converts in the stored array itself, so later readers see a symbol too.
    ASSERT_EQ(dictionary_getatoms(d.get(), S("list"), &vn, &view), 0);
    ASSERT_EQ(vn, 2);
    EXPECT_EQ(view[0].a_type, atomtype_symbol);
    EXPECT_EQ(view[0].a_w.w_sym, S("one"));
}

// A symbol is read as the number at its start, so "12abc" is 12 and "2.5x" is 2 or 2.5. A symbol
// without one gives 0 and a warning, but still counts as read. Floats lose their fraction toward
// zero: -3.9 becomes -3, not -4. An array reads as 0 without a warning.
TEST(Dictionary, GetLongAndGetFloatReadEveryKindOfValue)
{
    Dict d = make_dict();
    t_atomarray* arr = atomarray_new(2, nullptr);
    struct {
        const char* name;
        atom value;
        t_atom_long as_long;
        double as_float;
        const char* warning;  // null: none
    } cases[] = {
        {"12abc", A(S("12abc")), 12, 12.0, nullptr},
        {"abc", A(S("abc")), 0, 0.0, "abc: bad number"},
        {"3.9", A(3.9), 3, 3.9, nullptr},
        {"-3.9", A(-3.9), -3, -3.9, nullptr},
        {"7", A(t_atom_long{7}), 7, 7.0, nullptr},
        {"2.5x", A(S("2.5x")), 2, 2.5, nullptr},
        {"array", A(static_cast<void*>(arr)), 0, 0.0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary_appendatom(d.get(), S("k"), &c.value);
        // A new capture for each case keeps a warning from an earlier one out of the check.
        kiv::test::LogCapture log;
        // No case expects -99, so a reader that succeeded without writing its output would be
        // noticed.
        t_atom_long l = -99;
        EXPECT_EQ(dictionary_getlong(d.get(), S("k"), &l), 0);
        EXPECT_EQ(l, c.as_long);
        double f = -99;
        EXPECT_EQ(dictionary_getfloat(d.get(), S("k"), &f), 0);
        // Both sides are narrowed to float, so 3.9 compares equal even if the value went through
        // single precision on its way.
        EXPECT_FLOAT_EQ(static_cast<float>(f), static_cast<float>(c.as_float));
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning));
        else
            EXPECT_FALSE(log.contains("bad number"));
    }
    // A missing key leaves the output alone. The variant with a default writes the default but
    // still returns -1, so the result tells a stored value from a default.
    t_atom_long l = 5;
    EXPECT_EQ(dictionary_getlong(d.get(), S("absent"), &l), -1);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(dictionary_getdeflong(d.get(), S("absent"), &l, 42), -1);
    EXPECT_EQ(l, 42);
    double f = 0;
    dictionary_appendfloat(d.get(), S("f"), 2.5);
    EXPECT_EQ(dictionary_getdeffloat(d.get(), S("f"), &f, 1.5), 0);
    EXPECT_EQ(f, 2.5);
    EXPECT_EQ(dictionary_getdeffloat(d.get(), S("absent"), &f, 1.5), -1);
    EXPECT_EQ(f, 1.5);
}

TEST(Dictionary, GetStringGivesTheTextOfEveryValue)
{
    Dict d = make_dict();
    // Sets the type and the word directly, to make the punctuation and dollar atoms of the table.
    auto typed = [](short type, t_atom_long word) {
        atom a;
        a.a_type = type;
        a.a_w.w_long = word;
        return a;
    };
    atom dollar_symbol;
    dollar_symbol.a_type = atomtype_dollar_symbol;
    dollar_symbol.a_w.w_sym = S("1-foo");
    // Numbers are not formatted: they give an empty text and still return 0. A dollar atom prints
    // a single digit, so 3 gives "$3" while 12, which does not fit, gives "$0". A dollar symbol
    // gets the sign put in front of its name.
    const struct {
        const char* name;
        atom value;
        const char* text;
    } cases[] = {
        {"symbol", A(S("word")), "word"},
        {"integer", A(t_atom_long{5}), ""},
        {"float", A(1.5), ""},
        {"semicolon", typed(atomtype_semicolon, 0), ";"},
        {"comma", typed(atomtype_comma, 0), ","},
        {"dollar 3", typed(atomtype_dollar, 3), "$3"},
        {"dollar 12", typed(atomtype_dollar, 12), "$0"},
        {"dollar symbol", dollar_symbol, "$1-foo"},
        {"none", typed(atomtype_none, 0), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary_appendatom(d.get(), S("k"), &c.value);
        const char* text = nullptr;
        EXPECT_EQ(dictionary_getstring(d.get(), S("k"), &text), 0);
        EXPECT_STREQ(text, c.text);
    }
    // As with the numbers, a missing key leaves the pointer alone, and only the variant with a
    // default replaces it.
    const char* text = "untouched";
    EXPECT_EQ(dictionary_getstring(d.get(), S("absent"), &text), -1);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(dictionary_getdefstring(d.get(), S("absent"), &text, "def"), -1);
    EXPECT_STREQ(text, "def");
}

// Two failures look different here. A missing key leaves the output as it was, while a value of
// the wrong type sets it to ps_. The variant with a default gives the default for the wrong type
// too, again with -1.
TEST(Dictionary, GetSymAndItsDefault)
{
    Dict d = make_dict();
    dictionary_appendlong(d.get(), S("n"), 1);
    dictionary_appendsym(d.get(), S("s"), S("v"));
    symbol* s = S("untouched");
    EXPECT_EQ(dictionary_getsym(d.get(), S("absent"), &s), -1);
    EXPECT_EQ(s, S("untouched"));
    EXPECT_EQ(dictionary_getsym(d.get(), S("n"), &s), -1);
    EXPECT_EQ(s, ps_);
    EXPECT_EQ(dictionary_getdefsym(d.get(), S("n"), &s, S("def")), -1);
    EXPECT_EQ(s, S("def"));
    EXPECT_EQ(dictionary_getdefsym(d.get(), S("s"), &s, S("def")), 0);
    EXPECT_EQ(s, S("v"));
}

// A list of one atom stays an array and is not reduced to its atom, so code that reads the value
// back has to expect an array whatever the length was.
TEST(Dictionary, AtomListsAreAlwaysStoredAsArrays)
{
    Dict d = make_dict();
    atom one = A(t_atom_long{5});
    ASSERT_EQ(dictionary_appendatoms(d.get(), S("one"), 1, &one), 0);
    atom a;
    ASSERT_EQ(dictionary_getatom(d.get(), S("one"), &a), 0);
    EXPECT_EQ(atomisatomarray(&a), 1);
    EXPECT_EQ(dictionary_entryisatomarray(d.get(), S("one")), 1);
    long n = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d.get(), S("one"), &n, &av), 0);
    EXPECT_EQ(longs_of(n, av), std::vector<t_atom_long>{5});

    // A plain value reads as one atom.
    dictionary_appendlong(d.get(), S("plain"), 8);
    // The reader hands out a single value as a list of one, so callers need not ask first whether
    // an array is stored.
    ASSERT_EQ(dictionary_getatoms(d.get(), S("plain"), &n, &av), 0);
    EXPECT_EQ(longs_of(n, av), std::vector<t_atom_long>{8});

    // No atoms: an empty array.
    ASSERT_EQ(dictionary_appendatoms(d.get(), S("none"), 0, nullptr), 0);
    // The two readers differ on an empty list: this one succeeds with a count of 0, while the
    // copying one returns -1 and a null pointer, leaving nothing to free.
    ASSERT_EQ(dictionary_getatoms(d.get(), S("none"), &n, &av), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dictionary_copyatoms(d.get(), S("none"), &n, &av), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(av, nullptr);
}

TEST(Dictionary, CopyAtomsFillsTheCallersArrayOrANewBlock)
{
    Dict d = make_dict();
    atom src[3] = {A(t_atom_long{1}), A(t_atom_long{2}), A(t_atom_long{3})};
    dictionary_appendatoms(d.get(), S("list"), 3, src);
    atom buffer[2];
    // On the way in the count is the room in the buffer, on the way out the number of atoms
    // copied. With room for 2 of the 3 atoms the list is cut to 1, 2 and the call still succeeds.
    long n = 2;
    atom* av = buffer;
    ASSERT_EQ(dictionary_copyatoms(d.get(), S("list"), &n, &av), 0);
    EXPECT_EQ(av, buffer);
    EXPECT_EQ(longs_of(n, av), (std::vector<t_atom_long>{1, 2}));
    n = 0;
    av = nullptr;
    ASSERT_EQ(dictionary_copyatoms(d.get(), S("list"), &n, &av), 0);
    EXPECT_EQ(longs_of(n, av), (std::vector<t_atom_long>{1, 2, 3}));
    sysmem_freeptr(av);
    EXPECT_EQ(dictionary_copyatoms(d.get(), S("absent"), &n, &av), -1);
    EXPECT_EQ(dictionary_copyatoms(d.get(), S("list"), nullptr, &av), -1);

    atom def[1] = {A(t_atom_long{77})};
    n = 9;
    // The default is handed out as the same pointer, not as a copy, and the count is not written:
    // it stays 9. The caller has to know the length of its own default.
    EXPECT_EQ(dictionary_getdefatoms(d.get(), S("absent"), &n, &av, def), -1);
    EXPECT_EQ(av, def);
    EXPECT_EQ(n, 9);
}

// Inside a list an atom that cannot be cloned becomes an object atom holding null. This differs
// from a single value, where the original itself is stored, so readers of a cloned list must
// expect null objects.
TEST(Dictionary, CloningAtomListsOwnsTheClonesOnly)
{
    frees().clear();
    tracked* clonable = make_clonable(21);
    tracked* plain = make_plain(22);
    {
        Dict d = make_dict();
        atom src[2] = {A(static_cast<void*>(clonable)), A(static_cast<void*>(plain))};
        kiv::test::LogCapture log;
        ASSERT_EQ(dictionary_appendatoms_flags(d.get(), S("list"), 2, src, DICTIONARY_FLAG_CLONE), 0);
        EXPECT_TRUE(log.contains("non-clonable object; class is test_dict_plain"));
        long n = 0;
        atom* av = nullptr;
        ASSERT_EQ(dictionary_getatoms(d.get(), S("list"), &n, &av), 0);
        ASSERT_EQ(n, 2);
        // The clone of 21 carries the id 1021, so the stored object is the copy.
        EXPECT_EQ(reinterpret_cast<tracked*>(av[0].a_w.w_obj)->id, 1021);
        EXPECT_EQ(av[1].a_type, atomtype_object);
        EXPECT_EQ(av[1].a_w.w_obj, nullptr);
    }
    // Freeing the dictionary frees the clone in its list. Neither original was taken, so the test
    // frees both.
    EXPECT_EQ(frees().count(1021), 1);
    EXPECT_EQ(frees().count(21) + frees().count(22), 0);
    object_free(clonable);
    object_free(plain);
}

// An index inside the array removes that atom and closes the gap. An index just past the end, 3
// for three atoms, fails and changes nothing. A negative index removes the whole entry, and so
// does taking out the last remaining atom, so no empty array is left under the key.
TEST(Dictionary, DeleteEntryExRemovesOneAtomOfAnArray)
{
    frees().clear();
    const struct {
        const char* name;
        std::vector<t_atom_long> values;
        t_atom_long index;
        t_kiv_err result;
        bool key_stays;
        std::vector<t_atom_long> left;
    } cases[] = {
        {"middle", {10, 20, 30}, 1, 0, true, {10, 30}},
        {"last", {10, 20, 30}, 2, 0, true, {10, 20}},
        {"past the end", {10, 20, 30}, 3, -1, true, {10, 20, 30}},
        {"negative", {10, 20, 30}, -1, 0, false, {}},
        {"one atom", {10}, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dict d = make_dict();
        std::vector<atom> atoms;
        for (t_atom_long v : c.values)
            atoms.push_back(A(v));
        dictionary_appendatoms(d.get(), S("k"), static_cast<long>(atoms.size()), atoms.data());
        EXPECT_EQ(dictionary_deleteentry_ex(d.get(), S("k"), c.index), c.result);
        EXPECT_EQ(dictionary_hasentry(d.get(), S("k")), c.key_stays ? 1 : 0);
        if (c.key_stays) {
            long n = 0;
            atom* av = nullptr;
            dictionary_getatoms(d.get(), S("k"), &n, &av);
            EXPECT_EQ(longs_of(n, av), c.left);
        }
    }
    // An owned object removed from an array is freed.
    Dict d = make_dict();
    atom objs[2] = {A(static_cast<void*>(make_plain(31))), A(static_cast<void*>(make_plain(32)))};
    dictionary_appendatoms(d.get(), S("objs"), 2, objs);
    EXPECT_EQ(dictionary_deleteentry_ex(d.get(), S("objs"), 0), 0);
    // Only the object at index 0 is released; its neighbour stays in the array and is freed later
    // with the dictionary.
    EXPECT_EQ(frees().count(31), 1);
    EXPECT_EQ(frees().count(32), 0);
}

TEST(Dictionary, TypedStoresRefuseOtherClasses)
{
    Dict d = make_dict();
    // Neither an atom array nor a dictionary, so both typed stores must turn it away. A refused
    // object is not taken over, which is why the test frees it.
    tracked* o = make_plain(40);
    EXPECT_EQ(dictionary_appendatomarray(d.get(), S("a"), &o->ob), -1);
    EXPECT_EQ(dictionary_appenddictionary(d.get(), S("d"), &o->ob), -1);
    EXPECT_EQ(dictionary_appendatomarray(d.get(), S("a"), nullptr), -1);
    EXPECT_EQ(dictionary_getentrycount(d.get()), 0);
    object_free(o);
    EXPECT_EQ(dictionary_appendatom(d.get(), S("x"), nullptr), -1);

    t_atomarray* arr = atomarray_new(1, nullptr);
    ASSERT_EQ(dictionary_appendatomarray(d.get(), S("a"), reinterpret_cast<object*>(arr)), 0);
    object* got = nullptr;
    EXPECT_EQ(dictionary_getatomarray(d.get(), S("a"), &got), 0);
    EXPECT_EQ(got, reinterpret_cast<object*>(arr));
    // The typed readers check the class as well: the array is there, but asking for it as a
    // dictionary gives -1 and null.
    EXPECT_EQ(dictionary_getdictionary(d.get(), S("a"), &got), -1);
    EXPECT_EQ(got, nullptr);
}

TEST(Dictionary, NullDictionariesAreToleratedByTheReaders)
{
    atom a;
    object* o = nullptr;
    long n = 0;
    symbol** keys = nullptr;
    EXPECT_EQ(dictionary_hasentry(nullptr, S("k")), 0);
    EXPECT_EQ(dictionary_getatom(nullptr, S("k"), &a), -1);
    EXPECT_EQ(dictionary_getatomarray(nullptr, S("k"), &o), -1);
    EXPECT_EQ(dictionary_getdictionary(nullptr, S("k"), &o), -1);
    EXPECT_EQ(dictionary_getkeys(nullptr, &n, &keys), -1);
}

TEST(Dictionary, ANullKeyIsAKeyLikeAnyOther)
{
    Dict d = make_dict();
    EXPECT_EQ(dictionary_appendlong(d.get(), nullptr, 3), 0);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d.get(), nullptr, &v), 0);
    EXPECT_EQ(v, 3);
}

// Carries the dictionary along with the results, since the walk's callback gets just the entry and
// this one argument.
struct walk_log {
    t_dictionary* d;
    std::vector<std::string> keys;
    t_atom_long sum = 0;
};

void walk_entry(t_dictionary_entry* e, void* arg)
{
    auto w = static_cast<walk_log*>(arg);
    w->keys.push_back(dictionary_entry_getkey(e)->name);
    // Re-entering the dictionary from the walk: read, then delete the key just visited.
    t_atom_long v = 0;
    dictionary_getlong(w->d, dictionary_entry_getkey(e), &v);
    w->sum += v;
    // The delete comes last because the entry may be gone afterwards; its key and value have been
    // read by then.
    if (std::strcmp(dictionary_entry_getkey(e)->name, "b") == 0)
        dictionary_deleteentry(w->d, S("b"));
}

// The keys go in as c, b, a, so neither sorting nor luck gives the expected order. The sum 1 + 2 +
// 4 = 7 shows that "b" was read before it was deleted, and that the walk went on to "a" after the
// current entry had been removed.
TEST(Dictionary, FunallVisitsInOrderAndAllowsReentry)
{
    Dict d = make_dict();
    dictionary_appendlong(d.get(), S("c"), 1);
    dictionary_appendlong(d.get(), S("b"), 2);
    dictionary_appendlong(d.get(), S("a"), 4);
    walk_log w{d.get(), {}, 0};
    EXPECT_EQ(dictionary_funall(d.get(), walk_entry, &w), 0);
    EXPECT_EQ(w.keys, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(w.sum, 7);
    EXPECT_EQ(ordered_keys(d.get()), (std::vector<std::string>{"c", "a"}));
}

TEST(Dictionary, EntriesAnswerTheirKeyAndValues)
{
    Dict d = make_dict();
    atom src[2] = {A(t_atom_long{1}), A(t_atom_long{2})};
    dictionary_appendatoms(d.get(), S("k"), 2, src);
    // The entry itself is an object and answers messages, as getkey shows.
    t_dictionary_entry* e = kiv::data::find_entry(d.get(), S("k"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(object_method(e, S("getkey")), S("k"));
    long n = 0;
    atom* av = nullptr;
    dictionary_entry_getvalues(e, &n, &av);
    EXPECT_EQ(longs_of(n, av), (std::vector<t_atom_long>{1, 2}));
    atom a;
    // The list reader above opens the array and gives its atoms; this one gives the value as
    // stored, a single atom holding the array.
    dictionary_entry_getvalue(e, &a);
    EXPECT_EQ(atomisatomarray(&a), 1);
}

// Readonly switches the locking of single operations off but does not forbid writing: storing and
// deleting still work. A transaction takes the lock regardless of the switch.
TEST(Dictionary, ReadonlyTurnsLockingOffButTransactionsStillLock)
{
    Dict d = make_dict();
    ASSERT_EQ(dictionary_readonly(d.get(), 1), 0);
    EXPECT_EQ(d->locking.load(), 0);
    dictionary_appendlong(d.get(), S("k"), 1);
    dictionary_deleteentry(d.get(), S("k"));
    dictionary_appendlong(d.get(), S("k"), 2);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d.get(), S("k"), &v), 0);
    EXPECT_EQ(v, 2);

    // An operation takes no lock: another thread's transaction does not hold it up.
    ASSERT_EQ(dictionary_transaction_lock(d.get()), 0);
    long other = -1;
    // Tried from a second thread, because an attempt by the thread that holds the lock would not
    // show whether others are kept out. The join comes before the result is read.
    std::thread([&] { other = systhread_mutex_trylock(d->lock); }).join();
    EXPECT_NE(other, 0);  // the transaction holds the lock
    EXPECT_EQ(dictionary_transaction_unlock(d.get()), 0);

    ASSERT_EQ(dictionary_readonly(d.get(), 0), 0);
    EXPECT_EQ(d->locking.load(), 1);
    EXPECT_EQ(dictionary_getlong(d.get(), S("k"), &v), 0);

    // Clearing keeps the switch as it was.
    dictionary_readonly(d.get(), 1);
    // Clearing remakes the table, so the switch could easily be lost here; a dictionary set to
    // work without locking must stay that way.
    dictionary_clear(d.get());
    EXPECT_EQ(d->locking.load(), 0);
}

// Notifications of the dictionary's table.
std::vector<std::pair<std::string, symbol*>> g_notes;
void* g_table = nullptr;

// The observer sees the notices of other servers as well, so those that do not come from the table
// under test are dropped.
void observe(void* server, symbol* message, void* data)
{
    if (server == g_table)
        g_notes.emplace_back(message->name, static_cast<symbol*>(data));
}

TEST(Dictionary, StoresNotifyTheTableClients)
{
    Dict d = make_dict();
    g_table = kiv::data::dictionary_table(d.get());
    g_notes.clear();
    kiv::objects::set_notify_observer(observe);
    dictionary_appendlong(d.get(), S("k"), 1);
    dictionary_appendlong(d.get(), S("k"), 2);
    // Removed before the dictionary is freed, so that notices sent while it goes away are not
    // recorded.
    kiv::objects::set_notify_observer(nullptr);
    // Replacing a value sends the same message as a first store, so clients cannot tell the two
    // apart by its name.
    const std::vector<std::pair<std::string, symbol*>> expected{{"hashtab_entry_new", S("k")},
                                                                {"hashtab_entry_new", S("k")}};
    EXPECT_EQ(g_notes, expected);
}

TEST(Dictionary, MessageBuffersAreStoredAsAtomArrays)
{
    Dict d = make_dict();
    binbuf* b = binbuf_new();
    ASSERT_NE(b, nullptr);
    // A buffer without atoms is refused, unlike an empty atom list, which is stored as an empty
    // array.
    EXPECT_EQ(dictionary_appendbinbuf(d.get(), S("empty"), b), -1);
    // The letters give the types of the arguments that follow: long, symbol, long. The numbers
    // need their L suffix, as a plain int would not match.
    binbuf_vinsert(b, "lsl", 1L, S("foo"), 2L);
    ASSERT_EQ(dictionary_appendbinbuf(d.get(), S("msg"), b), 0);
    long n = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d.get(), S("msg"), &n, &av), 0);
    // Three atoms were inserted, but the buffer ends its message with a semicolon, which is stored
    // with the rest as the fourth.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(atom_getlong(&av[0]), 1);
    EXPECT_EQ(atom_getsym(&av[1]), S("foo"));
    EXPECT_EQ(atom_getlong(&av[2]), 2);
    EXPECT_EQ(av[3].a_type, atomtype_semicolon);
    freeobject(b);
}

TEST(Dictionary, PrototypesAreMadeOnceWithoutLocking)
{
    kivclass* c = class_new("test_dict_proto_owner", nullptr, nullptr, sizeof(tracked), nullptr, 0);
    EXPECT_EQ(dictionary_prototypefromclass(nullptr), nullptr);
    t_dictionary* p = dictionary_prototypefromclass(c);
    ASSERT_NE(p, nullptr);
    // The second call returns the same dictionary, so callers share it, and whatever one of them
    // stores the others see.
    EXPECT_EQ(dictionary_prototypefromclass(c), p);
    EXPECT_EQ(p->locking.load(), 0);
    EXPECT_EQ(kiv::data::dictionary_slotcount(p), 59);

    // Without a dictionary nor a prototype key there is nothing to set the attribute from.
    auto o = static_cast<tracked*>(object_alloc(c));
    // The first call lacks both a dictionary and a prototype key, the second an object to set the
    // attribute on; each gives -1.
    EXPECT_EQ(dictionary_getattribute(nullptr, S("absent"), S("attr"), &o->ob), -1);
    EXPECT_EQ(dictionary_getattribute(nullptr, S("k"), S("attr"), nullptr), -1);
    object_free(o);
}

// Looks for the wording alone, since the numbers depend on how many dictionaries the tests before
// this one have made.
TEST(Dictionary, PostInstancesCountsDictionaries)
{
    kiv::test::LogCapture log;
    Dict d = make_dict();
    dictionary_postinstances();
    bool found = false;
    for (const std::string& line : log.lines())
        found = found || (line.find("dictionary: ") != std::string::npos &&
                          line.find(" instances alive, ") != std::string::npos &&
                          line.find(" instances cumulative") != std::string::npos);
    EXPECT_TRUE(found);
}

TEST(Dictionary, MethodsAnswerByName)
{
    Dict d = make_dict();
    // Message arguments travel as pointers, so the number is widened to t_atom_long and cast to
    // fill one; the count below comes back the same way.
    object_method(d.get(), S("appendlong"), S("k"), reinterpret_cast<void*>(t_atom_long{4}));
    t_atom_long v = 0;
    object_method(d.get(), S("getlong"), S("k"), &v);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(d.get(), S("getentrycount"))), 1);
    // The clone is a dictionary of its own, holding the same single entry, and has to be freed
    // separately from the original.
    auto copy = static_cast<t_dictionary*>(object_clone(d.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, d.get());
    EXPECT_EQ(dictionary_getentrycount(copy), 1);
    object_free(copy);
}

}  // namespace
