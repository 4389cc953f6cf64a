// Attribute objects: value types, generic storage, offset and array attributes, the common
// methods ("getmethodtype", "gettext", "getformat", filters), cloning and thread-specific values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "attrs/attr_internal.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "support/atoms.h"
#include "support/log_capture.h"
#include "test_attr_support.h"

using kiv::test::F;
using kiv::test::L;
using kiv::test::LogCapture;
using kiv::test::S;
using namespace kiv::test;
using kiv::objects::as_method;
using kiv::objects::method_from_word;
using kiv::test::O;

namespace {

// Exercises attribute objects one at a time, mostly with no owner behind them. A test builds an
// attribute with a constructor, writes it through set_atoms, reads it back through get_atoms, and
// sends everything else as a named message with object_method. Those messages pass and return
// pointer-sized words, so integers are cast to and from void*. Offset attributes need a real
// owner, because the value lives in a field of that object. Later tests cover names, parsed texts
// and threads; those that switch the lexer or the load context put the earlier setting back.
class AttrObjects : public ::testing::Test {
protected:
    void SetUp() override { attr_init(); }
};

// ---- value types

struct TypeCase {
    const char* type;
    atom written;
    // Decides which of the two expected values below is compared: read_long for atomtype_long,
    // read_float otherwise. The other one stays 0 and is not looked at.
    short read_type;
    t_atom_long read_long;
    double read_float;
};

TEST_F(AttrObjects, GenericValueTypesConvertOnWriteAndRead)
{
    // Integers too wide for the type keep their low bits. As char, 300 becomes 300 - 256 = 44 and
    // -1 becomes 255, so it reads back unsigned. int32 reads back signed, so 0xFFFFFFFF gives -1,
    // and filepath keeps 16 signed bits: 0x8001 is 32769 - 65536 = -32767. A float written to long
    // loses its fraction toward zero, -2.9 to -2. For float32 the expected value is 0.1f widened,
    // which differs from the double 0.1.
    const TypeCase cases[] = {
        {"char", L(300), atomtype_long, 44, 0},
        {"char", L(-1), atomtype_long, 255, 0},
        {"long", F(-2.9), atomtype_long, -2, 0},
        {"atom_long", L(1LL << 40), atomtype_long, 1LL << 40, 0},
        {"int32", L(0x100000005LL), atomtype_long, 5, 0},
        {"int32", L(0xFFFFFFFFLL), atomtype_long, -1, 0},
        {"filepath", L(0x18001), atomtype_long, -32767, 0},
        {"float32", F(0.1), atomtype_float, 0, static_cast<double>(0.1f)},
        {"float64", L(3), atomtype_float, 0, 3.0},
    };
    for (const TypeCase& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " from " + std::to_string(k.written.a_w.w_long));
        void* a = attribute_new("v", sym(k.type), 0, nullptr, nullptr);
        ASSERT_NE(a, nullptr);
        set_atoms(a, nullptr, {k.written});
        auto got = get_atoms(a, nullptr);
        // ASSERT leaves the test on failure, which keeps got[0] below from reading an empty
        // vector.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].a_type, k.read_type);
        if (k.read_type == atomtype_long)
            EXPECT_EQ(got[0].a_w.w_long, k.read_long);
        else
            EXPECT_EQ(got[0].a_w.w_float, k.read_float);
        freeobject(a);
    }
}

TEST_F(AttrObjects, SymbolObjectAndAtomTypesKeepTheirValues)
{
    void* s = attribute_new("s", sym("symbol"), 0, nullptr, nullptr);
    set_atoms(s, nullptr, {S("hello")});
    EXPECT_EQ(get_atoms(s, nullptr)[0].a_w.w_sym, sym("hello"));

    void* o = attribute_new("o", sym("object"), 0, nullptr, nullptr);
    // The attribute hands back the very pointer it was given. The loop at the end frees s before
    // o, so o must not free the object it holds, or s would be freed twice.
    set_atoms(o, nullptr, {O(s)});
    auto got = get_atoms(o, nullptr);
    EXPECT_EQ(got[0].a_type, atomtype_object);
    EXPECT_EQ(got[0].a_w.w_obj, s);

    // "atom" (also for a null or empty type) copies atoms unchanged, types mixed.
    void* a = attribute_new("a", nullptr, 0, nullptr, nullptr);
    // Symbols are compared by address throughout: the same text gives the same symbol.
    EXPECT_EQ(object_method(a, sym("gettype")), sym("atom"));
    set_atoms(a, nullptr, {L(1), F(2.5), S("x")});
    got = get_atoms(a, nullptr);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].a_type, atomtype_float);
    EXPECT_EQ(got[2].a_w.w_sym, sym("x"));
    for (void* x : {s, o, a})
        freeobject(x);
}

TEST_F(AttrObjects, FreshGenericAttributeReadsOneZero)
{
    void* a = attribute_new("n", sym("long"), 0, nullptr, nullptr);
    auto got = get_atoms(a, nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a_type, atomtype_long);
    EXPECT_EQ(got[0].a_w.w_long, 0);
    // The element count is already 1 before any write, in step with the single zero read above.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("getsize"))), 1);
    freeobject(a);
}

TEST_F(AttrObjects, UnknownTypeIsReportedReadsZeroAndIgnoresWrites)
{
    // Has to exist before the constructor runs, since that is where the message is posted.
    LogCapture log;
    void* a = attribute_new("u", sym("quaternion"), 0, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(log.contains("attribute: unknown type 'quaternion'"));
    // The values are dropped but their count is kept: writing 7 and 8 gives two atoms that both
    // read as long 0.
    set_atoms(a, nullptr, {L(7), L(8)});
    auto got = get_atoms(a, nullptr);
    ASSERT_EQ(got.size(), 2u);
    for (const atom& v : got) {
        EXPECT_EQ(v.a_type, atomtype_long);
        EXPECT_EQ(v.a_w.w_long, 0);
    }
    freeobject(a);
}

// ---- generic storage

TEST_F(AttrObjects, GenericStorageGrowsShrinksAndHonoursCallerArrays)
{
    void* a = attribute_new("g", sym("long"), 0, nullptr, nullptr);
    set_atoms(a, nullptr, {L(1), L(2), L(3)});
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("getsize"))), 3);

    // With a non-null array, the incoming count is its capacity. Three values are stored and room
    // is given for two, so the first two are copied, the count stays 2 and the pointer still names
    // the caller's array.
    atom two[2];
    t_atom_long ac = 2;
    atom* av = two;
    EXPECT_EQ(attribute_method_get(nullptr, a, &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, two);
    EXPECT_EQ(two[0].a_w.w_long, 1);
    EXPECT_EQ(two[1].a_w.w_long, 2);

    // Count 0 empties it: a new read gives no atoms and a null array.
    object_method(a, sym("set"), nullptr, reinterpret_cast<void*>(0), two);
    // A stale count of 5 with a null array shows that the getter writes the count itself, even
    // when there is nothing to hand out.
    ac = 5;
    av = nullptr;
    EXPECT_EQ(attribute_method_get(nullptr, a, &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);

    // "size" grows with cleared elements.
    set_atoms(a, nullptr, {L(9)});
    // One value is stored at this point, so elements 1 and 2 are new: the result is 9, 0, 0.
    object_method(a, sym("size"), reinterpret_cast<void*>(3));
    auto got = get_atoms(a, nullptr);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].a_w.w_long, 9);
    EXPECT_EQ(got[2].a_w.w_long, 0);
    // A null attribute is answered with an error code instead of a read.
    EXPECT_EQ(attribute_method_get(nullptr, nullptr, &ac, &av), -2);
    freeobject(a);
}

TEST_F(AttrObjects, WiderTypeAfterSettypeNeverReadsPastTheStorage)
{
    void* a = attribute_new("c", sym("char"), 0, nullptr, nullptr);
    set_atoms(a, nullptr, {L(5)});
    // The char 5 takes one byte while a float64 takes eight, so the old storage can't simply be
    // read under the new type. Converting gives 5.0.
    object_method(a, sym("settype"), sym("float64"));
    auto got = get_atoms(a, nullptr);  // the one-byte value is converted into new storage
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a_type, atomtype_float);
    EXPECT_EQ(got[0].a_w.w_float, 5.0);
    // 1.5 would come back as 1 if writes still went in under the old integer type.
    set_atoms(a, nullptr, {F(1.5)});
    EXPECT_EQ(get_atoms(a, nullptr)[0].a_w.w_float, 1.5);
    freeobject(a);
}

// ---- offset and array attributes

TEST_F(AttrObjects, OffsetAttributeReadsAndWritesTheOwnersField)
{
    kivclass* c = make_owner_class("attr_offset_owner");
    attr_owner* x = make_owner(c);
    // The last argument is the byte position of the value inside the owner. The owner is then
    // passed as the object to each read and write, in the place where generic attributes were
    // given null.
    void* a = attr_offset_new("f", sym("float64"), 0, nullptr, nullptr, offsetof(attr_owner, fval));
    // The field holds one value, so 4 is converted to 4.0 and 99 is ignored.
    set_atoms(a, x, {L(4), L(99)});
    EXPECT_EQ(x->fval, 4.0);
    // Changing the field directly shows up in the next read, which proves that the attribute keeps
    // no copy of its own.
    x->fval = 0.25;
    auto got = get_atoms(a, x);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a_w.w_float, 0.25);
    // A set without any values is refused with -2.
    EXPECT_EQ(attr_offset_set(x, a, 0, nullptr), -2);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("getoffset"))),
              static_cast<t_atom_long>(offsetof(attr_owner, fval)));
    freeobject(a);
    freeobject(x);
}

TEST_F(AttrObjects, OffsetArrayClearsTheRestOrStoresTheCount)
{
    kivclass* c = make_owner_class("attr_array_owner");
    attr_owner* x = make_owner(c);
    // Filling with 7 makes an element that was cleared to 0 differ from one that was never
    // touched.
    for (t_atom_long& v : x->arr)
        v = 7;

    // The argument before the array's offset is the offset of a count field, and 0 means that
    // there is none. Without a count the array is always full length: two values are stored, the
    // other two elements become 0, and a read gives four atoms.
    void* plain = attr_offset_array_new("arr", sym("long"), 4, 0, nullptr, nullptr, 0, offsetof(attr_owner, arr));
    set_atoms(plain, x, {L(1), L(2)});
    EXPECT_EQ(x->arr[0], 1);
    EXPECT_EQ(x->arr[1], 2);
    EXPECT_EQ(x->arr[2], 0);
    EXPECT_EQ(x->arr[3], 0);
    EXPECT_EQ(get_atoms(plain, x).size(), 4u);

    for (t_atom_long& v : x->arr)
        v = 7;
    // With a count field the length is kept in the owner, so a short write has no need to clear
    // what lies behind it.
    void* counted = attr_offset_array_new("arr", sym("long"), 4, 0, nullptr, nullptr, offsetof(attr_owner, arrcount),
                                          offsetof(attr_owner, arr));
    set_atoms(counted, x, {L(1), L(2), L(3), L(4), L(5), L(6)});  // cut to the size
    EXPECT_EQ(x->arrcount, 4);
    // The earlier six values were cut to 1, 2, 3, 4. This write changes only the first two
    // elements and the count, so 3 and 4 are still in the array although a read now stops after
    // two.
    set_atoms(counted, x, {L(1), L(2)});
    EXPECT_EQ(x->arrcount, 2);
    EXPECT_EQ(x->arr[2], 3);
    EXPECT_EQ(x->arr[3], 4);
    EXPECT_EQ(get_atoms(counted, x).size(), 2u);

    // A count field beyond the size is never trusted past the array.
    x->arrcount = 1000;
    EXPECT_EQ(get_atoms(counted, x).size(), 4u);
    // A negative count is taken as zero; it must not turn into a huge length when used as a size.
    x->arrcount = -3;
    EXPECT_TRUE(get_atoms(counted, x).empty());
    freeobject(plain);
    freeobject(counted);
    freeobject(x);
}

// ---- common methods

TEST_F(AttrObjects, MethodTypesFollowTheFlagPriority)
{
    struct Case {
        t_atom_ulong flags;
        const char* which;
        t_atom_long type;
    };
    // When several flags are set, one wins, and not simply the highest: 68 beats 65, 66 beats both
    // 67 and 65, and 67 beats 65. With no matching flag the answer is 8. Getter flags don't affect
    // "set", and a name that is neither "get" nor "set" gives 8 whatever the flags are.
    const Case cases[] = {
        {0, "get", 8},
        {attrflag_get65 | attrflag_get68, "get", 68},
        {attrflag_get65 | attrflag_get66 | attrflag_get67, "get", 66},
        {attrflag_get65 | attrflag_get67, "get", 67},
        {attrflag_get65, "get", 65},
        {attrflag_get68, "set", 8},
        {attrflag_set67 | attrflag_set65, "set", 67},
        {attrflag_set68, "other", 8},
    };
    void* a = attribute_new("m", sym("long"), 0, nullptr, nullptr);
    for (const Case& k : cases) {
        // Replaces the whole flag word, so nothing carries over between rows: the row with get65
        // alone would still answer 67 if the flags were added up.
        object_method(a, sym("setflags"), reinterpret_cast<void*>(k.flags));
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("getmethodtype"), sym(k.which))), k.type)
            << std::hex << k.flags << " " << k.which;
    }
    freeobject(a);
}

TEST_F(AttrObjects, PermissionAnswersFollowTheFlags)
{
    // Each question looks at its own flag. Here noset turns off "canset" but leaves "usercanset"
    // at 1, and nouserget turns off "usercanget" but leaves "canget" at 1, so a caller that needs
    // both conditions has to ask both.
    void* a = attribute_new("p", sym("long"), attrflag_noset | attrflag_nouserget, nullptr, nullptr);
    auto ask = [a](const char* s) { return reinterpret_cast<t_atom_long>(object_method(a, gensym(s))); };
    EXPECT_EQ(ask("canget"), 1);
    EXPECT_EQ(ask("canset"), 0);
    EXPECT_EQ(ask("usercanget"), 0);
    EXPECT_EQ(ask("usercanset"), 1);
    EXPECT_EQ(ask("class_attribute"), 1);
    freeobject(a);
}

TEST_F(AttrObjects, SetmethodWithNullRestoresTheClassDefault)
{
    // Passing a getter to the constructor puts it in the "get" slot, which gives the reset below
    // something to undo.
    void* a = attribute_new("d", sym("long"), 0, as_method(&object_attr_obsolete_getter), nullptr);
    EXPECT_EQ(method_from_word(object_method(a, sym("getmethod"), sym("get"))),
              as_method(&object_attr_obsolete_getter));
    // Null stands for the default here, so the slot goes back to attribute_method_get and does not
    // become empty.
    object_method(a, sym("setmethod"), sym("get"), nullptr);
    EXPECT_EQ(method_from_word(object_method(a, sym("getmethod"), sym("get"))), as_method(&attribute_method_get));
    object_method(a, sym("setmethod"), sym("set_ext"), as_method(&object_attr_obsolete_setter));
    EXPECT_EQ(method_from_word(object_method(a, sym("getmethod"), sym("set_ext"))),
              as_method(&object_attr_obsolete_setter));
    // The extension slots have no default: one that was never set answers null, and setting
    // "set_ext" doesn't fill "get_ext".
    EXPECT_EQ(object_method(a, sym("getmethod"), sym("get_ext")), nullptr);
    freeobject(a);
}

TEST_F(AttrObjects, GettextShortensByAtomsAndCharacters)
{
    void* a = attribute_new("t", sym("float64"), 0, nullptr, nullptr);
    set_atoms(a, nullptr, {F(1.5), F(2.5), F(3.5), F(4.5), F(5.5)});
    struct Case {
        t_atom_long maxatoms;
        t_atom_long maxchars;
        const char* text;
    };
    // A limit of 0 means no limit, and one larger than the five atoms changes nothing. The marker
    // is added on top of the limit: five characters keep "1.5 2", and " ..." follows, for nine in
    // all.
    const Case cases[] = {
        {2, 0, "1.5 2.5 ..."},
        {0, 0, "1.5 2.5 3.5 4.5 5.5"},
        {9, 0, "1.5 2.5 3.5 4.5 5.5"},
        {0, 5, "1.5 2 ..."},
    };
    // Stands in for an owner. Only a non-null address is needed, since a generic attribute holds
    // its own value; the last call of this test shows that null is refused.
    int owner = 0;
    for (const Case& k : cases) {
        // Size 0 with a null pointer asks for a new block, which the caller has to free with
        // sysmem_freeptr. The size returned counts the terminator: "1.5 2.5 ..." has 11 characters
        // and gives 12.
        t_atom_long size = 0;
        char* text = nullptr;
        object_method(a, sym("gettext"), &owner, &size, &text, reinterpret_cast<void*>(k.maxatoms),
                      reinterpret_cast<void*>(k.maxchars), nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, k.text);
        EXPECT_EQ(size, static_cast<t_atom_long>(std::strlen(k.text)) + 1);
        sysmem_freeptr(text);
    }
    // Into a short caller block: cut, terminated, no overflow.
    char small[6];
    char* p = small;
    // Here the size is the capacity of the caller's block. The text needs 12 bytes and 6 are
    // offered, so 5 characters and the terminator are written.
    t_atom_long size = sizeof small;
    object_method(a, sym("gettext"), &owner, &size, &p, reinterpret_cast<void*>(2), nullptr, nullptr);
    EXPECT_EQ(std::strlen(small), 5u);
    // Without an owner object the call answers -1.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("gettext"), nullptr, &size, &p, nullptr, nullptr,
                                                          nullptr)),
              -1);
    freeobject(a);
}

TEST_F(AttrObjects, GetformatGivesArgumentReferencesUpToNine)
{
    struct Case {
        int values;
        t_atom_long n;
    };
    // The template has one reference per stored value, numbered from 1, but stops at nine: 12
    // values give 9. An emptied attribute still gets one reference, so the result is never an
    // empty template.
    for (const Case k : {Case{12, 9}, Case{3, 3}, Case{6, 6}, Case{0, 1}}) {
        void* a = attribute_new("f", sym("long"), 0, nullptr, nullptr);
        std::vector<atom> values;
        for (int i = 0; i < k.values; ++i)
            values.push_back(L(i));
        set_atoms(a, nullptr, values);
        // Count 0 and a null array ask for a new block, freed below. The return value repeats the
        // count.
        t_atom_long ac = 0;
        atom* av = nullptr;
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("getformat"), nullptr, &ac, &av)), k.n);
        ASSERT_EQ(ac, k.n);
        for (t_atom_long i = 0; i < ac; ++i) {
            EXPECT_EQ(av[i].a_type, atomtype_dollar);
            EXPECT_EQ(av[i].a_w.w_long, i + 1);
        }
        sysmem_freeptr(av);
        freeobject(a);
    }
    // A caller array smaller than the template is left alone.
    void* a = attribute_new("f", sym("long"), 0, nullptr, nullptr);
    set_atoms(a, nullptr, std::vector<atom>(12, L(0)));
    // Twelve values need nine references and there is room for two. The -1 fill would show a
    // partial write, but the call answers -1 before it changes the first element.
    atom two[2] = {L(-1), L(-1)};
    t_atom_long ac = 2;
    atom* av = two;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("getformat"), nullptr, &ac, &av)), -1);
    EXPECT_EQ(two[0].a_w.w_long, -1);
    freeobject(a);
}

TEST_F(AttrObjects, FilterThatDoesNotAnswerFilterIsRefused)
{
    void* a = attribute_new("r", sym("long"), 0, nullptr, nullptr);
    // An ordinary attribute serves as an object that has no "filter" method. The refusal leaves
    // the filter slot null, and the object stays with the test, which frees it.
    void* other = attribute_new("notfilter", sym("long"), 0, nullptr, nullptr);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("filterset"), other)), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("filterget"), other)), -1);
    EXPECT_EQ(object_method(a, sym("get_filterset")), nullptr);
    void* clip = attr_filter_clip_new();
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, sym("filterset"), clip)), 0);
    EXPECT_EQ(object_method(a, sym("get_filterset")), clip);
    // Accepting a filter also swaps the "set" method for a wrapper, which is how later writes pass
    // through the filter first.
    EXPECT_EQ(method_from_word(object_method(a, sym("getmethod"), sym("set"))), as_method(&attr_filterset_wrap));
    // The get wrapper checks its arguments: null count and array pointers give -2.
    EXPECT_EQ(attr_filterget_wrap(nullptr, a, nullptr, nullptr), -2);
    freeobject(other);
    freeobject(a);
}

// ---- typed constructors

TEST_F(AttrObjects, TypedConstructorsSetTheInitialValue)
{
    void* l = attribute_new_long("l", sym("long"), 0, 42);
    void* p = attribute_new_parse("p", sym("atom"), 0, "1 two 3.5");
    // Under the type "symbol" an empty text still gives one value, the empty symbol.
    void* e = attribute_new_parse("e", sym("symbol"), 0, "");
    // The format string has one letter per argument: "l" takes the 7 and "s" takes the symbol.
    void* fm = attribute_new_format("fm", sym("atom"), 0, "ls", 7, gensym("seven"));
    EXPECT_EQ(get_atoms(l, nullptr)[0].a_w.w_long, 42);
    auto got = get_atoms(p, nullptr);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].a_w.w_sym, sym("two"));
    got = get_atoms(e, nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a_w.w_sym, sym(""));
    got = get_atoms(fm, nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].a_w.w_long, 7);
    EXPECT_EQ(got[1].a_w.w_sym, sym("seven"));
    for (void* x : {l, p, e, fm})
        freeobject(x);
}

// ---- cloning

TEST_F(AttrObjects, CloneCopiesStorageFiltersAndExtensionFunctions)
{
    void* a = attribute_new("c", sym("long"), 0, nullptr, nullptr);
    set_atoms(a, nullptr, {L(1), L(2)});
    // The filter limits values to the range 0 to 10; the end of the test uses this to see whether
    // the copy still has its limits.
    ASSERT_EQ(attr_addfilterset_clip(a, 0, 10, 1, 1), 0);
    object_method(a, sym("setmethod"), sym("get_ext"), as_method(&object_attr_obsolete_getter));
    void* b = object_clone(a);
    ASSERT_NE(b, nullptr);
    // Changing the original after the copy was made is the point of this order: with shared
    // storage the read below would give one atom, 5, and not 1, 2.
    set_atoms(a, nullptr, {L(5)});  // the copy has storage of its own
    auto got = get_atoms(b, nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].a_w.w_long, 2);
    void* fa = object_method(a, sym("get_filterset"));
    void* fb = object_method(b, sym("get_filterset"));
    EXPECT_NE(fb, nullptr);
    // The copy must have a filter object of its own, because both attributes are freed separately
    // at the end.
    EXPECT_NE(fb, fa);
    EXPECT_EQ(method_from_word(object_method(b, sym("getmethod"), sym("get_ext"))),
              as_method(&object_attr_obsolete_getter));
    // 50 comes back as 10, so the copied filter has kept its limits and is in use, not merely
    // present.
    set_atoms(b, nullptr, {L(50)});
    EXPECT_EQ(get_atoms(b, nullptr)[0].a_w.w_long, 10);
    freeobject(a);
    freeobject(b);
}

// ---- names

void* b21_asked_getname(t_attr*)
{
    return gensym("asked");
}

// Builds a class whose "getname" always answers "asked". The function-local static makes and
// registers it once, and later calls return the same class. Instances have the size of t_attr, so
// a test can also set the name field and see which of the two names is used.
kivclass* b21_standin_attr_class()
{
    static kivclass* const c = [] {
        kivclass* k = class_new(unique_name("b21_named_attr").c_str(), nullptr, nullptr, sizeof(t_attr), nullptr, 0);
        class_addmethod(k, as_method(&b21_asked_getname), "getname", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Adding an attribute files it under the name "getname" answers: read from the attribute for the
// kernel's own classes, asked of any other class, whose answer may differ from its name field.
TEST_F(AttrObjects, AttributesAreFiledUnderTheNameTheirGetnameAnswers)
{
    // Each row holds a function and not an object, because the loop needs two separate attributes
    // per row: one to add to an object and one to add to a class.
    const struct {
        const char* what;
        void* (*make)();
        const char* filed;
        bool direct;
    } cases[] = {
        {"generic", [] { return attribute_new("gen", sym("long"), 0, nullptr, nullptr); }, "gen", true},
        {"offset", [] { return attr_offset_new("off", sym("long"), 0, nullptr, nullptr, 0); }, "off", true},
        {"offset array", [] { return attr_offset_array_new("arr", sym("long"), 4, 0, nullptr, nullptr, 0, 0); },
         "arr", true},
        {"thread-specific", [] { return attribute_threadspecific_new("ts", sym("long"), 0, nullptr, nullptr); },
         "ts", true},
        {"another class",
         [] {
             // The name field says "field" while "getname" says "asked". Filing by the field would
             // make the lookups below fail.
             auto* a = static_cast<t_attr*>(object_alloc(b21_standin_attr_class()));
             if (a)
                 a->name = gensym("field");
             return static_cast<void*>(a);
         },
         "asked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        void* attr = c.make();
        ASSERT_NE(attr, nullptr);
        // Null tells the caller that the field can't be relied on and that "getname" has to be
        // sent instead.
        EXPECT_EQ(kiv::objects::attr_name_direct(attr), c.direct ? gensym(c.filed) : nullptr);
        EXPECT_EQ(object_method(attr, gensym("getname")), gensym(c.filed));
        void* owner = attribute_new("owner", sym("long"), 0, nullptr, nullptr);
        ASSERT_EQ(object_addattr(owner, attr), 0);
        EXPECT_EQ(object_attr_get(owner, gensym(c.filed)), attr);
        // Once added, the attribute goes with its owner, so the test does not free it separately.
        freeobject(owner);
        kivclass* k = make_owner_class("b21_filed");
        // The first attribute was handed to the owner that has just been freed, so the class gets
        // a fresh one.
        void* second = c.make();
        ASSERT_EQ(class_addattr(k, second), 0);
        EXPECT_EQ(class_attr_get(k, gensym(c.filed)), second);
    }
}

// A parsed attribute holds the atoms of its text however many there are: short texts are read
// into a local list, longer ones into a block. No atoms of type "symbol" give the empty symbol.
TEST_F(AttrObjects, ParsedAttributeHoldsEveryAtomOfItsText)
{
    for (const char* type : {"atom", "symbol"}) {
        const bool symbol_type = std::string(type) == "symbol";
        // 0 and 1 are the smallest cases, and 15, 16 and 17 follow one another so that a value
        // lost or added at a size limit shows up.
        for (const size_t n : {0u, 1u, 15u, 16u, 17u, 40u}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(n));
            // Each word is followed by a blank, so the text ends in one; it must not produce an
            // extra atom. A count of 2 would give "w0 w1 ".
            std::string text;
            for (size_t i = 0; i < n; ++i)
                text += "w" + std::to_string(i) + " ";
            void* a = attribute_new_parse("p", sym(type), 0, text.c_str());
            ASSERT_NE(a, nullptr);
            const auto got = get_atoms(a, nullptr);
            // Only the empty text depends on the type: "symbol" gives one empty symbol, while
            // "atom" gives no values and passes through the general branch with its loop not
            // entered.
            if (n == 0 && symbol_type) {
                ASSERT_EQ(got.size(), 1u);
                EXPECT_EQ(atom_getsym(&got[0]), gensym(""));
            } else {
                ASSERT_EQ(got.size(), n);
                for (size_t i = 0; i < n; ++i)
                    EXPECT_EQ(atom_getsym(&got[i]), gensym(("w" + std::to_string(i)).c_str()));
            }
            freeobject(a);
        }
    }
}

// A text parsed again gives the atoms a fresh parse gives, whichever lexer is switched on and
// whatever other texts were parsed in between (short ones are remembered, and may share a place).
TEST_F(AttrObjects, ParsedAgainGivesWhatAFreshParseGives)
{
    // Mixes numbers, names, quotes, separators and references. Some entries differ by one step,
    // such as four and five atoms or 39 and 40 characters, so that a limit on what is remembered
    // falls between neighbours more easily.
    const std::vector<std::string> texts = {
        "",           "1",        "0",           "-2.5",     "onoff",     "Appearance", "\"quoted\"",
        "a, b; c",    "1 two 3.5", "1 2 3 4",    "1 2 3 4 5", "$1 #2",     "0. 0. 20. 20.",
        "a label with several words", std::string(39, 'x'), std::string(40, 'y'), "10. 10."};
    // The older lexer keeps the quotes of this text: a parse remembered from the other would show.
    const long before = cmdlex_setoldreadatom(1);
    long quoted_ac = 0;
    atom* quoted_av = nullptr;
    atom_setparse(&quoted_ac, &quoted_av, "\"quoted\"");
    cmdlex_setoldreadatom(before);
    ASSERT_EQ(quoted_ac, 1);
    // Confirms the premise of the test: if both lexers read this text alike, mixing up their
    // results would go unnoticed below.
    EXPECT_NE(atom_getsym(quoted_av), gensym("quoted"));
    sysmem_freeptr(quoted_av);
    // Going back to 0 after 1 checks both directions: neither lexer may be given what was
    // remembered under the other.
    for (const long old : {0L, 1L, 0L}) {
        const long previous = cmdlex_setoldreadatom(old);
        // The second round meets texts that the first has already parsed, so it is the one that
        // can be served from memory.
        for (int round = 0; round < 2; ++round) {
            // Twelve other short texts are parsed before each pass, to compete for the places
            // where the listed ones are remembered.
            for (int filler = 0; filler < 12; ++filler)
                freeobject(attribute_new_parse("f", sym("atom"), 0, ("b22_" + std::to_string(filler)).c_str()));
            for (const std::string& text : texts) {
                SCOPED_TRACE("old lexer " + std::to_string(old) + ", round " + std::to_string(round) + ": " + text);
                long ac = 0;
                atom* av = nullptr;
                // The reference result comes from a direct parse made under the same lexer setting
                // as the attribute's.
                atom_setparse(&ac, &av, text.c_str());
                void* a = attribute_new_parse("p", sym("atom"), 0, text.c_str());
                ASSERT_NE(a, nullptr);
                const auto got = get_atoms(a, nullptr);
                ASSERT_EQ(static_cast<long>(got.size()), ac);
                for (long i = 0; i < ac; ++i) {
                    EXPECT_EQ(got[i].a_type, av[i].a_type) << i;
                    if (av[i].a_type != atomtype_semicolon && av[i].a_type != atomtype_comma)
                        EXPECT_EQ(got[i].a_w.w_long, av[i].a_w.w_long) << i;  // separators carry no word
                }
                // The block may be missing when the text has no atoms, as with the empty entry.
                if (av)
                    sysmem_freeptr(av);
                freeobject(a);
            }
        }
        // The lexer choice outlives the test, so it is put back after every pass.
        cmdlex_setoldreadatom(previous);
    }
}

// A text whose names take the load context's number is read as the context now stands, also
// when the same text was read before under another context or with the rewrite off.
TEST_F(AttrObjects, ParsedAgainFollowsTheLoadContext)
{
    struct context_case {
        short use;
        long number;
        const char* first;   // what "---r22ctx" reads as
        const char* second;  // what the second name of "1 ---r22ctx" reads as
    };
    // The order matters, because each row reads the same two texts under a changed context. If the
    // second row's result were reused, the third would give "001r22ctx" and not "002r22ctx". The
    // fourth keeps number 2 but has the rewrite off, so the dashes must stay.
    const context_case cases[] = {
        {0, 0, "---r22ctx", "---r22ctx"},
        {1, 1, "001r22ctx", "001r22ctx"},
        {1, 2, "002r22ctx", "002r22ctx"},
        {0, 2, "---r22ctx", "---r22ctx"},
        {1, 1, "001r22ctx", "001r22ctx"},
    };
    const long number_before = utils_getcontextnumber();
    // Returns the earlier setting while switching the rewrite off, which saves it for the end of
    // the test.
    const short use_before = utils_usecontext(0);
    for (const context_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.use) + " " + std::to_string(c.number));
        utils_setcontext(nullptr, c.number);
        utils_usecontext(c.use);
        void* one = attribute_new_parse("p", sym("atom"), 0, "---r22ctx");
        void* two = attribute_new_parse("p", sym("atom"), 0, "1 ---r22ctx");
        // The rewrite is on only while the two attributes are parsed, so the checks below run
        // without it.
        utils_usecontext(0);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        const auto got_one = get_atoms(one, nullptr);
        const auto got_two = get_atoms(two, nullptr);
        ASSERT_EQ(got_one.size(), 1u);
        ASSERT_EQ(got_two.size(), 2u);
        EXPECT_EQ(atom_getsym(&got_one[0]), gensym(c.first));
        EXPECT_EQ(atom_getsym(&got_two[1]), gensym(c.second));
        freeobject(one);
        freeobject(two);
    }
    utils_setcontext(nullptr, number_before);
    utils_usecontext(use_before);
}

// ---- thread-specific

TEST_F(AttrObjects, ThreadSpecificValuesBelongToEachThread)
{
    void* a = attribute_threadspecific_new("ts", sym("long"), 0, nullptr, nullptr);
    set_atoms(a, nullptr, {L(1)});
    t_atom_long seen[2] = {-1, -1};
    // Starts at a value that the expected type must replace, as do the entries of seen.
    short untouched_type = -1;
    std::thread t1([&] {
        set_atoms(a, nullptr, {L(100)});
        seen[0] = get_atoms(a, nullptr)[0].a_w.w_long;
    });
    std::thread t2([&] {
        set_atoms(a, nullptr, {L(200)});
        seen[1] = get_atoms(a, nullptr)[0].a_w.w_long;
    });
    // This thread writes nothing. It reads an atom of type none, not the 1 stored by the main
    // thread and not the long 0 of a fresh generic attribute.
    std::thread t3([&] { untouched_type = get_atoms(a, nullptr)[0].a_type; });
    // The results are plain variables written by the threads, so they may be read only after the
    // joins.
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(seen[0], 100);
    EXPECT_EQ(seen[1], 200);
    EXPECT_EQ(untouched_type, atomtype_none);
    // The writes of 100 and 200 have left this thread's own value alone.
    EXPECT_EQ(get_atoms(a, nullptr)[0].a_w.w_long, 1);

    // A clone carries this thread's value under a new key.
    void* b = object_clone(a);
    EXPECT_EQ(get_atoms(b, nullptr)[0].a_w.w_long, 1);
    // Writing 2 to the copy leaves the original at 1, which would fail if both used the same key.
    set_atoms(b, nullptr, {L(2)});
    EXPECT_EQ(get_atoms(a, nullptr)[0].a_w.w_long, 1);
    freeobject(a);
    freeobject(b);
}

}  // namespace
