/*
 * Exercises the functions on single atoms and atom arrays: setting, reading, comparing, copying,
 * allocating, parsing from text and replacing argument references. Most tests are tables of rows
 * run through one loop, with a trace message to tell which row failed. Atom lists are compared as
 * strings made by atom_list_text. The object tests share two classes built once for their suite
 * and hold instances in Owned or Spoiled, which free them. A new array made by the allocating and
 * parsing functions is the test's to release with sysmem_freeptr, while a local array passed in is
 * left alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "support/atoms.h"
#include "support/log_capture.h"
#include "atoms/atom_internal.h"
#include "kernel/symbols/owned_object.h"

namespace {

using kiv::test::L;
using kiv::test::F;
using kiv::test::S;
using kiv::test::T;
using kiv::test::Y;
using kiv::test::O;

// The ends of the integer range, where conversions from float and text have to stop.
constexpr t_atom_long kMax = std::numeric_limits<t_atom_long>::max();
constexpr t_atom_long kMin = std::numeric_limits<t_atom_long>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Small real classes for the names the atom tests look for ("dictionary" and "foo" have no
// class of their own here). They are never registered, so they stand beside any real class
// of the same name. Instances are bare objects.
kivclass* bare_class(const char* name)
{
    kivclass* c = class_new(name, nullptr, nullptr, sizeof(object), nullptr, 0);
    // A failure here is recorded but does not stop the test, so null can reach the caller.
    EXPECT_NE(c, nullptr);
    return c;
}

// A real object whose header is spoiled (magic or class link cleared) while the test looks at
// it, and repaired before it is freed.
class Spoiled {
public:
    enum what { magic, class_link };
    // Takes over the object. Both fields are saved whichever one is spoiled, so the destructor can
    // restore them without knowing the choice.
    Spoiled(void* o, what w) : o_(static_cast<object*>(o)), magic_(o_->magic), list_(o_->message_list)
    {
        if (w == magic)
            o_->magic = 0;
        else
            o_->message_list = nullptr;
    }
    // The header has to be whole again before object_free, which would otherwise not find a valid
    // object.
    ~Spoiled()
    {
        o_->magic = magic_;
        o_->message_list = list_;
        object_free(o_);
    }
    // Two copies would free the same object.
    Spoiled(const Spoiled&) = delete;
    Spoiled& operator=(const Spoiled&) = delete;
    void* get() const { return o_; }

private:
    // Declared first because the initialisers of the next two members read through it.
    object* o_;
    t_atom_ulong magic_;
    messlist* list_;
};

using kiv::test::Owned;

// The classes are made once, before the first test of the suite, and reused by its tests.
struct AtomObjects : ::testing::Test {
    static void SetUpTestSuite()
    {
        dictionary_class = bare_class("dictionary");
        foo_class = bare_class("foo");
    }
    static inline kivclass* dictionary_class = nullptr;
    static inline kivclass* foo_class = nullptr;
};

std::string name_of(symbol* s)
{
    return s ? s->name : "(null)";
}

// --- setters and getters ---------------------------------------------------------------

TEST(AtomSetters, StoreTypeAndWordAndRefuseNullAtom)
{
    // Any address will do, since the setter and getter just store and return the pointer.
    int object;
    atom a;
    // One atom is reused throughout, so each setter has to replace the type as well as the word.
    EXPECT_EQ(atom_setlong(&a, -5), 0);
    EXPECT_EQ(atom_gettype(&a), atomtype_long);
    EXPECT_EQ(a.a_w.w_long, -5);
    EXPECT_EQ(atom_setfloat(&a, 2.5), 0);
    EXPECT_EQ(atom_gettype(&a), atomtype_float);
    EXPECT_EQ(a.a_w.w_float, 2.5);
    EXPECT_EQ(atom_setsym(&a, gensym("x")), 0);
    EXPECT_EQ(atom_gettype(&a), atomtype_symbol);
    EXPECT_EQ(a.a_w.w_sym, gensym("x"));
    EXPECT_EQ(atom_setobj(&a, &object), 0);
    EXPECT_EQ(atom_gettype(&a), atomtype_object);
    EXPECT_EQ(atom_getobj(&a), &object);

    // A null atom is reported by the setters as an error code, while atom_gettype answers 0.
    EXPECT_EQ(atom_setlong(nullptr, 1), KIV_ERR_INVALID_PTR);
    EXPECT_EQ(atom_setfloat(nullptr, 1.0), KIV_ERR_INVALID_PTR);
    EXPECT_EQ(atom_setsym(nullptr, gensym("x")), KIV_ERR_INVALID_PTR);
    EXPECT_EQ(atom_setobj(nullptr, &object), KIV_ERR_INVALID_PTR);
    EXPECT_EQ(atom_gettype(nullptr), 0);
}

TEST(AtomLayout, TypeThenWordAtTheNextEightByteBoundary)
{
    // The type and its padding fill the first 8 bytes and the word the other 8, so an array of 3
    // atoms takes 48 bytes.
    EXPECT_EQ(sizeof(atom), 16u);
    EXPECT_EQ(offsetof(atom, a_w), 8u);
}

TEST(AtomGetters, SignedTypeCodeIsSignExtended)
{
    // Widening the stored code as unsigned would give a large positive number instead of -1.
    atom a = T(-1);
    EXPECT_EQ(atom_gettype(&a), -1);
}

struct LongCase {
    atom a;
    t_atom_long expected;
    const char* warning;  // null: no "bad number" warning
};

TEST(AtomGetters, GetLongConvertsEveryTypeAndSaturates)
{
    int object;
    // Floats are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. 9223372036854775808.0 is 2^63,
    // one above kMax, and has to be caught before a cast, whose result would be undefined; its
    // negative is exactly kMin. Symbols are read as far as decimal digits go: "12abc" gives 12,
    // and "0x1F" gives 0 because reading stops at the x.
    const LongCase cases[] = {
        {L(7), 7, nullptr},
        {L(kMin), kMin, nullptr},
        {F(2.9), 2, nullptr},
        {F(-2.9), -2, nullptr},
        {F(kNaN), 0, nullptr},
        {F(kInf), kMax, nullptr},
        {F(-kInf), kMin, nullptr},
        {F(1e300), kMax, nullptr},
        {F(-1e300), kMin, nullptr},
        {F(9223372036854775808.0), kMax, nullptr},
        {F(-9223372036854775808.0), kMin, nullptr},
        {S("42"), 42, nullptr},
        {S("4.7"), 4, nullptr},
        {S("0x1F"), 0, nullptr},
        {S("12abc"), 12, nullptr},
        {S("  -12"), -12, nullptr},
        {S("+5"), 5, nullptr},
        {S("99999999999999999999"), kMax, nullptr},
        {S("-99999999999999999999"), kMin, nullptr},
        {S("x"), 0, "x: bad number"},
        {S("-"), 0, "-: bad number"},
        {S(""), 0, ": bad number"},
        {O(&object), 0, nullptr},
        {T(atomtype_semicolon), 0, nullptr},
        {T(atomtype_dollar, 3), 0, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh capture for each row, so a warning from one cannot satisfy another.
        kiv::test::LogCapture log;
        SCOPED_TRACE(testing::Message() << "type " << c.a.a_type << " word " << c.a.a_w.w_long);
        EXPECT_EQ(atom_getlong(&c.a), c.expected);
        // A zero can come from good or bad text: "0x1F" begins with a digit and gives 0 quietly,
        // while "x" has none and warns.
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning));
        else
            EXPECT_FALSE(log.contains("bad number"));
    }
    EXPECT_EQ(atom_getlong(nullptr), 0);
}

struct FloatCase {
    atom a;
    double expected;
    bool warns;
};

TEST(AtomGetters, GetFloatReadsSymbolsInSinglePrecision)
{
    int object;
    // -9007199254740993 is -(2^53 + 1), which a double cannot hold, so it rounds to -2^53. The
    // symbol "0.1" goes through a float and comes out as the double nearest to 0.1f, not 0.1. An
    // exponent is understood here, so "1e5" gives 100000, although atom_setparse leaves that text
    // a symbol.
    const FloatCase cases[] = {
        {L(3), 3.0, false},
        {L(-9007199254740993), -9007199254740992.0, false},
        {F(0.1), 0.1, false},
        {S("0.1"), static_cast<double>(0.1f), false},
        {S("  2.5xyz"), 2.5, false},
        {S("1e5"), 100000.0, false},
        {S("abc"), 0.0, true},
        {S(""), 0.0, true},
        {O(&object), 0.0, false},
        {T(atomtype_comma), 0.0, false},
    };
    for (const auto& c : cases) {
        kiv::test::LogCapture log;
        SCOPED_TRACE(testing::Message() << "type " << c.a.a_type << " word " << c.a.a_w.w_long);
        EXPECT_EQ(atom_getfloat(&c.a), c.expected);
        EXPECT_EQ(log.contains("bad number"), c.warns);
    }
    EXPECT_EQ(atom_getfloat(nullptr), 0.0);

    kiv::test::LogCapture log;
    atom big = S("1e60");
    EXPECT_EQ(atom_getfloat(&big), kInf);  // beyond single precision: strtof's infinity
    EXPECT_FALSE(log.contains("bad number"));
}

TEST(AtomGetters, GetSymNeverGivesNull)
{
    // Types without a symbol, a null atom and a symbol atom with a null word all give ps_, so
    // callers can read the result's name without testing for null.
    const atom cases[] = {L(1), F(1.5), T(atomtype_semicolon), O(nullptr), T(atomtype_none)};
    for (const auto& a : cases)
        EXPECT_EQ(atom_getsym(&a), ps_) << "type " << a.a_type;
    EXPECT_EQ(atom_getsym(nullptr), ps_);
    atom null_sym = T(atomtype_symbol);
    null_sym.a_w.w_sym = nullptr;
    EXPECT_EQ(atom_getsym(&null_sym), ps_);
    atom s = S("abc");
    EXPECT_EQ(atom_getsym(&s), gensym("abc"));
}

TEST(AtomGetters, GetObjOnlyForObjectAtoms)
{
    int object;
    atom o = O(&object);
    // Holds the same word as o, so only the type can tell that it is not an object.
    atom l = L(reinterpret_cast<t_atom_long>(&object));
    EXPECT_EQ(atom_getobj(&o), &object);
    EXPECT_EQ(atom_getobj(&l), nullptr);
    EXPECT_EQ(atom_getobj(nullptr), nullptr);
}

TEST(AtomGetters, CharFixClampsToByteRange)
{
    // Floats are scaled by 255 and cut: 0.5 gives 127.5, so 127. Longs are taken as they are and
    // clamped to 0..255, so 128 stays 128. Symbols are not read as numbers here, and "100" gives
    // 0.
    const struct {
        atom a;
        t_atom_long expected;
    } cases[] = {
        {F(0.5), 127},   {F(1.5), 255},      {F(1.0), 255},     {F(-0.1), 0},
        {F(kNaN), 0},    {F(1e300), 255},    {F(-1e300), 0},    {F(kInf), 255},
        {L(-3), 0},      {L(300), 255},      {L(128), 128},     {L(kMin), 0},
        {S("100"), 0},   {T(atomtype_dollar, 5), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(atom_getcharfix(&c.a), c.expected)
            << "type " << c.a.a_type << " float " << c.a.a_w.w_float << " long " << c.a.a_w.w_long;
    EXPECT_EQ(atom_getcharfix(nullptr), 0);
}

TEST(AtomGetters, ToIntAndToFloatIgnoreSymbolsAndSaturate)
{
    // Watches all the calls below: unlike atom_getlong, these give 0 for the symbol "42" and do
    // not warn.
    kiv::test::LogCapture log;
    atom sym = S("42");
    atom nan = F(kNaN);
    // Below kMin, which is about -9.22e18, so the result stops there.
    atom huge = F(-1e19);
    atom neg = F(-7.9);
    atom l = L(5);
    EXPECT_EQ(atom_toint(&sym), 0);
    EXPECT_EQ(atom_toint(&nan), 0);
    EXPECT_EQ(atom_toint(&huge), kMin);
    EXPECT_EQ(atom_toint(&neg), -7);
    EXPECT_EQ(atom_toint(&l), 5);
    EXPECT_EQ(atom_tofloat(&sym), 0.0);
    EXPECT_EQ(atom_tofloat(&l), 5.0);
    EXPECT_EQ(atom_tofloat(&neg), -7.9);
    EXPECT_FALSE(log.contains("bad number"));
}

// --- equality and copying --------------------------------------------------------------

TEST(AtomEqual, NumbersSymbolsAndObjects)
{
    int object;
    // The mixed rows fit a comparison that cuts the float toward zero after three decimals: 1.0009
    // counts as 1.000 and equals 1, 2.9999 counts as 2.999 and does not equal 3. A float beyond
    // the integer range must not match by saturating, so kMax differs from 9.3e18. Objects and
    // separators are unequal even to themselves, and the symbol "1" is not the number 1.
    const struct {
        atom a, b;
        long expected;
    } cases[] = {
        {L(1), F(1.0009), 1},
        {F(1.0), L(1), 1},
        {L(3), F(3.0005), 1},
        {L(-3), F(-3.0005), 1},
        {L(3), F(2.9999), 0},
        {F(2.9999), L(3), 0},
        {L(1), F(1.002), 0},
        {L(0), F(-0.0005), 1},
        {L(kMax), F(9.3e18), 0},
        {L(kMin), F(-1e300), 0},
        {L(kMin), F(-9223372036854775808.0), 1},
        {L(0), F(kNaN), 0},
        {L(2), L(2), 1},
        {L(2), L(3), 0},
        {F(1.5), F(1.5), 1},
        {F(kNaN), F(kNaN), 0},
        {S("a"), S("a"), 1},
        {S("a"), S("b"), 0},
        {S("1"), L(1), 0},
        {O(&object), O(&object), 0},
        {T(atomtype_semicolon), T(atomtype_semicolon), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(atom_equal(&c.a, &c.b), c.expected)
            << "types " << c.a.a_type << "/" << c.b.a_type << " words " << c.a.a_w.w_long << "/"
            << c.b.a_w.w_long;
}

TEST(AtomCopy, OverlappingRangesKeepValues)
{
    atom v[5] = {L(0), L(1), L(2), L(3), L(4)};
    // The target overlaps the end of the source. Copying upwards one by one would overwrite v[2]
    // before it is read and leave v[4] as 0 instead of 2.
    atom_copy(3, v, v + 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v[i].a_w.w_long, (i < 2 ? i : i - 2));
    atom w[5] = {L(0), L(1), L(2), L(3), L(4)};
    // The opposite overlap, where copying downwards would spoil w[2] before it is read for w[0].
    atom_copy(3, w + 2, w);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w[i].a_w.w_long, i + 2);
    // With a count of 0 the pointers must not be used.
    atom_copy(0, nullptr, nullptr);
}

// --- argument readers ------------------------------------------------------------------

TEST(AtomArgReaders, RefuseBadIndexesAndNullsWithoutStoring)
{
    atom argv[2] = {F(0.1), S("x")};
    // Index 2 of 2 is the first one past the end. A count of 0, a negative index and a null array
    // are refused as well.
    const struct {
        long index, count;
        bool null_atoms;
    } refused[] = {{2, 2, false}, {0, 0, false}, {-1, 2, false}, {5, 2, false}, {0, 2, true}};
    for (const auto& c : refused) {
        const atom* av = c.null_atoms ? nullptr : argv;
        // The presets must survive a refusal, so a caller can store a default first and ignore the
        // result.
        t_atom_long l = 77;
        float f = 77.0f;
        double d = 77.0;
        symbol* s = gensym("keep");
        SCOPED_TRACE(testing::Message() << "index " << c.index << " count " << c.count);
        EXPECT_EQ(atom_arg_getlong(&l, c.index, c.count, av), -1);
        EXPECT_EQ(atom_arg_getfloat(&f, c.index, c.count, av), -1);
        EXPECT_EQ(atom_arg_getdouble(&d, c.index, c.count, av), -1);
        EXPECT_EQ(atom_arg_getsym(&s, c.index, c.count, av), -1);
        EXPECT_EQ(l, 77);
        EXPECT_EQ(f, 77.0f);
        EXPECT_EQ(d, 77.0);
        EXPECT_EQ(s, gensym("keep"));
    }
    // A valid index does not help when there is nowhere to store the value.
    EXPECT_EQ(atom_arg_getlong(nullptr, 0, 2, argv), -1);
    EXPECT_EQ(atom_arg_getfloat(nullptr, 0, 2, argv), -1);
    EXPECT_EQ(atom_arg_getdouble(nullptr, 0, 2, argv), -1);
    EXPECT_EQ(atom_arg_getsym(nullptr, 0, 2, argv), -1);
}

TEST(AtomArgReaders, ConvertLikeTheGettersAndKeepPrecision)
{
    atom argv[3] = {F(0.1), S("x"), L(9)};
    t_atom_long l = 0;
    float f = 0;
    double d = 0;
    symbol* s = nullptr;
    EXPECT_EQ(atom_arg_getfloat(&f, 0, 3, argv), 0);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(atom_arg_getdouble(&d, 0, 3, argv), 0);
    EXPECT_EQ(d, 0.1);
    // 0.1 cut to a float differs from the double, so this shows that atom_arg_getdouble does not
    // pass through a float.
    EXPECT_NE(static_cast<double>(f), d);
    EXPECT_EQ(atom_arg_getlong(&l, 2, 3, argv), 0);
    EXPECT_EQ(l, 9);
    EXPECT_EQ(atom_arg_getsym(&s, 1, 3, argv), 0);
    EXPECT_EQ(s, gensym("x"));
    // Success means that the index was valid, not that the type matched: a long read as a symbol
    // gives 0 and ps_.
    EXPECT_EQ(atom_arg_getsym(&s, 2, 3, argv), 0);
    EXPECT_EQ(s, ps_);
    kiv::test::LogCapture log;
    // Converted by the same rules as atom_getlong, so "x" stores 0 and warns, yet the result is
    // still 0.
    EXPECT_EQ(atom_arg_getlong(&l, 1, 3, argv), 0);
    EXPECT_EQ(l, 0);
    EXPECT_TRUE(log.contains("x: bad number"));
}

// --- object tests ----------------------------------------------------------------------

TEST_F(AtomObjects, ClassTestsNeedAValidObjectOfTheirClass)
{
    Owned str(string_new(nullptr));
    // This class just bears the name "dictionary" and is not registered, so the test for
    // dictionaries has to go by the class name.
    Owned dict(object_alloc(dictionary_class));
    Owned arr(atomarray_new(0, nullptr));
    Owned foo(object_alloc(foo_class));
    // Spoiled objects look freed but their memory is still held, so the class tests can read the
    // header.
    Spoiled dead_dict(object_alloc(dictionary_class), Spoiled::magic);
    Spoiled dead_arr(atomarray_new(0, nullptr), Spoiled::magic);
    Spoiled dead_str(string_new(nullptr), Spoiled::magic);
    // The magic is good but the class link is null, so the link has to be tested before it is
    // followed.
    Spoiled classless(string_new(nullptr), Spoiled::class_link);

    // An object passes one of the three tests at most. The last row holds the address of a real
    // string in a long atom and must fail on its type.
    const struct {
        const char* label;
        atom a;
        long string, dictionary, atomarray;
    } cases[] = {
        {"string", O(str.o), 1, 0, 0},
        {"dictionary", O(dict.o), 0, 1, 0},
        {"atomarray", O(arr.o), 0, 0, 1},
        {"other class", O(foo.o), 0, 0, 0},
        {"freed string", O(dead_str.get()), 0, 0, 0},
        {"freed dictionary", O(dead_dict.get()), 0, 0, 0},
        {"freed atomarray", O(dead_arr.get()), 0, 0, 0},
        {"no class link", O(classless.get()), 0, 0, 0},
        {"null object", O(nullptr), 0, 0, 0},
        {"not an object atom", L(reinterpret_cast<t_atom_long>(str.o)), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(atomisstring(&c.a), c.string);
        EXPECT_EQ(atomisdictionary(&c.a), c.dictionary);
        EXPECT_EQ(atomisatomarray(&c.a), c.atomarray);
    }
    EXPECT_EQ(atomisstring(nullptr), 0);
    EXPECT_EQ(atomisdictionary(nullptr), 0);
    EXPECT_EQ(atomisatomarray(nullptr), 0);
    // Objects without a usable class give ps_ rather than null.
    EXPECT_EQ(object_classname(classless.get()), ps_);
    EXPECT_EQ(object_classname(nullptr), ps_);
}

TEST_F(AtomObjects, GetObjClassMatchesTheClassName)
{
    Owned foo(object_alloc(foo_class));
    // Has the right class but a cleared magic, so it must be refused before the name is compared.
    Spoiled dead(object_alloc(foo_class), Spoiled::magic);
    atom a = O(foo.o);
    atom d = O(dead.get());
    EXPECT_EQ(atom_getobjclass(&a, gensym("foo")), foo.o);
    EXPECT_EQ(atom_getobjclass(&a, gensym("string")), nullptr);
    EXPECT_EQ(atom_getobjclass(&d, gensym("foo")), nullptr);
    atom l = L(1);
    EXPECT_EQ(atom_getobjclass(&l, gensym("foo")), nullptr);
}

TEST_F(AtomObjects, GetSymOfAStringObjectIsItsText)
{
    Owned plain(string_new("hello world"));
    // This string carries a lock, so reading its text has to take and release it.
    auto locked_string = string_new_lock("hello world");
    Owned locked(locked_string);
    Owned empty(string_new(nullptr));
    // The text is still in memory, but a cleared magic means that it must not be read.
    Spoiled dead(string_new("hello world"), Spoiled::magic);
    Owned foo(object_alloc(foo_class));

    atom a = O(plain.o);
    atom b = O(locked.o);
    atom c = O(empty.o);
    atom d = O(dead.get());
    atom e = O(foo.o);
    EXPECT_EQ(atom_getsym(&a), gensym("hello world"));
    EXPECT_EQ(atom_getsym(&b), gensym("hello world"));
    EXPECT_EQ(atom_getsym(&c), ps_);
    EXPECT_EQ(atom_getsym(&d), ps_);
    EXPECT_EQ(atom_getsym(&e), ps_);
    // The read lock was released: a writer can take it.
    ASSERT_NE(locked_string->lock, nullptr);
    // The try form reports a lock left behind as a failed check, where a plain write lock would
    // hang the test.
    EXPECT_EQ(systhread_rwlock_trywrlock(locked_string->lock), 0);
    systhread_rwlock_wrunlock(locked_string->lock);
}

TEST_F(AtomObjects, StringToAtomMakesASymbolOfAStringOnly)
{
    // Not put in an Owned, since string_toatom frees the string and a second free would follow.
    atom a = O(string_new("abc def"));
    string_toatom(&a);  // frees the string object
    EXPECT_EQ(atom_gettype(&a), atomtype_symbol);
    EXPECT_EQ(atom_getsym(&a), gensym("abc def"));

    Owned foo(object_alloc(foo_class));
    // Atoms without a string object keep both type and word; foo still belongs to its Owned.
    const atom unchanged[] = {O(foo.o), L(3), S("x"), O(nullptr)};
    for (const auto& u : unchanged) {
        atom b = u;
        string_toatom(&b);
        EXPECT_EQ(b.a_type, u.a_type);
        EXPECT_EQ(b.a_w.w_long, u.a_w.w_long);
    }
}

// --- allocation --------------------------------------------------------------------------

TEST(AtomAlloc, UsesCallerStorageOrMakesOneAtom)
{
    atom local[1];
    // On input count is the size of the caller's array, here just enough for one atom.
    long count = 1;
    atom* array = local;
    // 9 is a marker, so a value that was not written can be told from 0 and 1.
    char allocated = 9;
    EXPECT_EQ(atom_alloc(&count, &array, &allocated), 0);
    EXPECT_EQ(array, local);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(allocated, 0);

    // Either a count of 0 or a null array is enough to get a new block, and the local array is
    // then not used.
    const struct {
        long count;
        atom* array;
    } fresh[] = {{0, local}, {1, nullptr}, {0, nullptr}};
    for (const auto& f : fresh) {
        count = f.count;
        array = f.array;
        allocated = 9;
        EXPECT_EQ(atom_alloc(&count, &array, &allocated), 0);
        ASSERT_NE(array, nullptr);
        EXPECT_NE(array, local);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(allocated, 1);
        EXPECT_EQ(sysmem_ptrsize(array), sizeof(atom));
        sysmem_freeptr(array);
    }

    count = 0;
    array = nullptr;
    // The allocated flag may be null, in which case the caller has to know that the block is its
    // own.
    EXPECT_EQ(atom_alloc(&count, &array, nullptr), 0);
    EXPECT_EQ(count, 1);
    sysmem_freeptr(array);
}

TEST(AtomAlloc, ArrayCountRules)
{
    atom local[5];
    // The count goes in as the size of the supplied array and comes out as n on success. An array
    // that is too small gives -1 with allocated at 0, so the caller does not free its own storage.
    // With nothing to allocate the result is -4 and allocated is not written.
    const struct {
        long n, count;
        bool supplied;
        t_kiv_err result;
        long count_after;
        char allocated_after;  // 9: not written
    } cases[] = {
        {3, 2, true, -1, 2, 0},   // too small: the count and the array stay
        {3, 5, true, 0, 3, 0},    // large enough: the count becomes n
        {3, 3, true, 0, 3, 0},
        {3, 0, true, 0, 3, 1},    // a count of 0 asks for a new block
        {3, 5, false, 0, 3, 1},   // no array: a new block
        {0, 0, false, -4, 0, 9},  // nothing to allocate
        {-2, 0, false, -4, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " count " << c.count << " supplied "
                                        << c.supplied);
        long count = c.count;
        atom* array = c.supplied ? local : nullptr;
        char allocated = 9;
        EXPECT_EQ(atom_alloc_array(c.n, &count, &array, &allocated), c.result);
        EXPECT_EQ(count, c.count_after);
        EXPECT_EQ(allocated, c.allocated_after);
        // A failed call leaves array as it was: local in the row that supplied it, null in the two
        // that did not.
        if (c.result != 0) {
            EXPECT_EQ(array, (c.result == -1 ? local : nullptr));
        } else if (c.allocated_after == 1) {
            ASSERT_NE(array, nullptr);
            EXPECT_EQ(sysmem_ptrsize(array), c.n * sizeof(atom));
            sysmem_freeptr(array);
        } else {
            EXPECT_EQ(array, local);
        }
    }
}

TEST(AtomAlloc, CountBeyondMemoryFailsWithTheAllocatorMessage)
{
    kiv::test::LogCapture log;
    atom local[1];
    long count = 0;  // a count of 0 asks for a new block even with an array
    atom* array = local;
    char allocated = 9;
    // With a 64-bit long this asks for 2^60 - 1 atoms of 16 bytes, or 2^64 - 16 bytes, which no
    // allocator can supply. The supplied array is then replaced by null, so the caller cannot
    // mistake it for the large block.
    EXPECT_EQ(atom_alloc_array(LONG_MAX / 8, &count, &array, &allocated), -4);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(allocated, 9);
    EXPECT_TRUE(log.contains("sysmem_newptr: unable to allocate block of size"));

    log.clear();
    // 2^61 - 1 atoms need more bytes than 64 bits can count, and a short block must not come back
    // as if it were enough.
    EXPECT_EQ(atom_dynamic_start(local, 1, LONG_MAX / 4), nullptr);
    EXPECT_TRUE(log.contains("sysmem_newptr: unable to allocate block of size"));
}

TEST(AtomDynamic, LocalArrayUnlessTooSmall)
{
    atom local[4];
    // The local array is used while needed does not exceed localcount; 0 and negative needs fit as
    // well.
    const struct {
        long localcount, needed;
        bool uses_local;
    } cases[] = {{4, 4, true}, {4, 1, true}, {4, 0, true}, {4, -3, true}, {4, 5, false},
                 {0, 1, false}};
    for (const auto& c : cases) {
        kiv::test::LogCapture log;
        atom* used = atom_dynamic_start(local, c.localcount, c.needed);
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(used == local, c.uses_local) << "needed " << c.needed;
        if (!c.uses_local) {
            EXPECT_EQ(sysmem_ptrsize(used), c.needed * sizeof(atom));
        }
        // Frees used unless it is the local array. Handing a stack array to sysmem_freeptr would
        // log "bad ptr".
        atom_dynamic_end(local, used);
        EXPECT_FALSE(log.contains("bad ptr"));
    }
    // A null array, as after a failed start, is accepted.
    atom_dynamic_end(local, nullptr);

    kiv::test::LogCapture log;
    atom not_a_block[2];
    // Neither local nor a block, so it reaches sysmem_freeptr, which logs it and frees nothing.
    atom_dynamic_end(local, not_a_block);
    EXPECT_TRUE(log.contains("sysmem_freeptr: trying to free bad ptr"));
}

// --- parsing -------------------------------------------------------------------------------

std::vector<atom> parse(const std::string& text)
{
    // A count of 0 and a null array ask atom_setparse for a new block.
    long count = 0;
    atom* array = nullptr;
    EXPECT_EQ(atom_setparse(&count, &array, text.c_str()), 0);
    // Copied out so that the block can be freed here. For text without atoms array stays null and
    // the range is empty.
    std::vector<atom> result(array, array + count);
    sysmem_freeptr(array);
    return result;
}

// A readable form of an atom list: L5 F2.5 Sname ; , D1 Yname.
std::string atom_list_text(const std::vector<atom>& atoms)
{
    std::string out;
    for (const auto& a : atoms) {
        if (!out.empty())
            out += ' ';
        switch (a.a_type) {
        case atomtype_long: out += "L" + std::to_string(a.a_w.w_long); break;
        case atomtype_float: {
            char buf[64];
            snprintf(buf, sizeof buf, "F%g", a.a_w.w_float);
            out += buf;
            break;
        }
        // Goes through name_of, so a null symbol prints as "(null)" instead of being read.
        case atomtype_symbol: out += "S" + name_of(a.a_w.w_sym); break;
        case atomtype_semicolon: out += ";"; break;
        case atomtype_comma: out += ","; break;
        case atomtype_dollar: out += "D" + std::to_string(a.a_w.w_long); break;
        case atomtype_dollar_symbol: out += "Y" + name_of(a.a_w.w_sym); break;
        // Objects have no letter in this form and come out as "?" with their type number.
        default: out += "?" + std::to_string(a.a_type); break;
        }
    }
    return out;
}

TEST(AtomSetParse, ReadsNumbersSymbolsSeparatorsAndReferences)
{
    // Hexadecimal needs a lower-case 0x, at least one digit and no sign; the other spellings stay
    // symbols. Leading zeros do not mean octal, so 007 is 7. A point is enough for a float, so "."
    // gives 0 and "5." gives 5, but a plus sign or an exponent makes a symbol. Integers that are
    // too large stop at the ends of the range.
    const struct {
        const char* text;
        const char* atoms;
    } cases[] = {
        {"1 2.5 foo ; $1", "L1 F2.5 Sfoo ; D1"},
        {"  ;foo", "; Sfoo"},
        {"a;b,c", "Sa ; Sb , Sc"},
        {"\"a b\" c", "Sa b Sc"},
        {"\"12\"", "S12"},
        {"\"\"", "S"},
        {"\"12", "L12"},  // open quote at the end: not a quoted token
        {"\"x;y", "Sx;y"},
        {"0x1F -0x1F 0X10 0x", "L31 S-0x1F S0X10 S0x"},
        {"007 -0 1.2.3 - . -. .5 5. -.5", "L7 L0 S1.2.3 S- S. F0 F0.5 F5 F-0.5"},
        {"+5 1e5", "S+5 S1e5"},
        {"99999999999999999999 -99999999999999999999",
         "L9223372036854775807 L-9223372036854775808"},
        {"$0 $9 \\$1 $1-name $10 $12 $name $", "D0 D9 S$1 Y1-name Y10 S$12 S$name S$"},
        {"\"$1\"", "S$1"},
        {"a\\ b c\\;d e\\", "Sa b Sc;d Se"},
        {"\t\r\n", ""},
    };
    // Quoting or escaping switches off special meanings: "12" in quotes stays a symbol, and \$1 is
    // the text "$1", not a reference. A backslash keeps the next character in the token, and one
    // at the very end is dropped. "$1" alone becomes a reference by number, while "$1-name" keeps
    // its text, without the "$", as a dollar symbol.
    for (const auto& c : cases)
        EXPECT_EQ(atom_list_text(parse(c.text)), c.atoms) << "text: " << c.text;
}

TEST(AtomSetParse, NullAndEmptyInputs)
{
    long count = 5;
    atom* array = nullptr;
    // Without a place for the count or the array the call does nothing and still succeeds, so
    // count keeps its 5.
    EXPECT_EQ(atom_setparse(nullptr, &array, "a"), 0);
    EXPECT_EQ(atom_setparse(&count, nullptr, "a"), 0);
    EXPECT_EQ(count, 5);
    // Null text counts as no atoms, so the count is cleared.
    EXPECT_EQ(atom_setparse(&count, &array, nullptr), 0);
    EXPECT_EQ(count, 0);
    count = 5;
    // No block is made for an empty result, so there is nothing to free.
    EXPECT_EQ(atom_setparse(&count, &array, ""), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);

    count = 0;
    EXPECT_EQ(atom_setparse(&count, &array, "   "), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);
}

TEST(AtomSetParse, AllocatesOrFillsTheCallersArray)
{
    long count = 0;
    atom* array = nullptr;
    EXPECT_EQ(atom_setparse(&count, &array, "a b c"), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(sysmem_ptrsize(array), 3 * sizeof(atom));
    EXPECT_EQ(atom_list_text({array, array + count}), "Sa Sb Sc");
    sysmem_freeptr(array);

    atom local[3] = {L(7), L(7), L(7)};
    array = local;
    // The array has three slots, but count offers two. The third word is dropped while the result
    // stays 0, so a caller learns of it neither from the result nor from the count.
    count = 2;
    EXPECT_EQ(atom_setparse(&count, &array, "a b c"), 0);
    EXPECT_EQ(array, local);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(atom_list_text({local, local + 2}), "Sa Sb");
    // Still the preset value, so nothing was written beyond the offered count.
    EXPECT_EQ(local[2].a_w.w_long, 7);
}

// Short texts are read in one pass, longer ones counted first: both give a block of exactly
// the atoms read, the same atoms, on either side of the change-over.
TEST(AtomSetParse, NewArrayIsTheSizeOfTheListEitherSideOfTheOnePassLimit)
{
    // The two arrays go in step, so n = 3 gives "1 2.5 x" and "L1 F2.5 Sx". Seven kinds of token
    // in turn make both ways of reading meet numbers, separators, references and quotes.
    const std::string unit[] = {"1", "2.5", "x", ";", "$1", "\"a b\"", ","};
    const std::string unit_atoms[] = {"L1", "F2.5", "Sx", ";", "D1", "Sa b", ","};
    for (const size_t n : {1u, 2u, 31u, 32u, 33u, 34u, 64u, 65u, 200u}) {
        SCOPED_TRACE(n);
        std::string text, expected;
        for (size_t i = 0; i < n; ++i) {
            text += (i ? " " : "") + unit[i % std::size(unit)];
            expected += (i ? " " : "") + unit_atoms[i % std::size(unit)];
        }
        // Blanks before or after the tokens must change neither the count nor the size of the
        // block.
        for (const std::string& spaced : {text, text + "   ", "  " + text}) {
            long count = 0;
            atom* array = nullptr;
            EXPECT_EQ(atom_setparse(&count, &array, spaced.c_str()), 0);
            ASSERT_EQ(count, static_cast<long>(n));
            EXPECT_EQ(sysmem_ptrsize(array), n * sizeof(atom));
            EXPECT_EQ(atom_list_text({array, array + count}), expected);
            sysmem_freeptr(array);
        }
    }
}

TEST(AtomSetParse, NewArrayHoldsAtMostAMillionAtoms)
{
    // 2^20 atoms. The text holds three more, which are dropped without an error.
    const long limit = 1048576;
    std::string text;
    for (long i = 0; i < limit + 3; ++i)
        text += "1 ";
    long count = 0;
    atom* array = nullptr;
    EXPECT_EQ(atom_setparse(&count, &array, text.c_str()), 0);
    EXPECT_EQ(count, limit);
    EXPECT_EQ(sysmem_ptrsize(array), limit * sizeof(atom));
    sysmem_freeptr(array);
}

TEST(AtomSetParse, LongTokensAreSplitAtTheBufferSize)
{
    // Tokens are cut at 32767 characters and the rest is read as the next token: 40000 gives 32767
    // and 7233.
    const std::string plain(40000, 'a');
    const std::string escaped = std::string(32767, 'b') + "\\c" + "d";
    // The second part ends before the blank, at 7233, so the text after a cut is no longer read as
    // quoted, and the closing quote adds no atom of its own.
    const std::string quoted = "\"" + std::string(40000, 'e') + " \"";
    const struct {
        std::string text;
        std::vector<size_t> lengths;
    } cases[] = {
        {plain, {32767, 7233}},
        {escaped, {32767, 2}},  // the escaped character starts the next token
        {quoted, {32767, 7233}},
    };
    for (const auto& c : cases) {
        std::vector<atom> atoms = parse(c.text);
        ASSERT_EQ(atoms.size(), c.lengths.size());
        for (size_t i = 0; i < atoms.size(); ++i) {
            ASSERT_EQ(atoms[i].a_type, atomtype_symbol);
            EXPECT_EQ(std::strlen(atoms[i].a_w.w_sym->name), c.lengths[i]);
        }
    }
    // Skips "S", the 32767 letters of the first token and the space, 32769 characters in all. The
    // rest shows that the backslash itself is gone.
    EXPECT_EQ(atom_list_text(parse(escaped)).substr(32769), "Scd");
}

// --- argument references -----------------------------------------------------------------

struct ReplaceCase {
    atom a;
    char marker;
    char makepound;
    long replaced;
    const char* result;  // describe() of the atom afterwards
};

TEST(AtomReplaceArg, PoundAndDollarReferences)
{
    const atom args[2] = {S("zero"), F(3.14159)};
    // Numbers count from 0, so "#1" is 3.14159. A symbol that is nothing but a reference becomes
    // the argument itself, F3.14159, while one with more text stays a symbol and takes the
    // argument as text, 3.14-x. One digit is read, so "#10" is argument 1 followed by "0". The
    // marker has to come first: "x#1" is left alone. Dollar atoms react to the marker '$' only.
    const ReplaceCase cases[] = {
        {S("#2"), '#', 0, 1, "L0"},
        {S("#2"), '#', 1, 1, "S#2"},
        {S("#1"), '#', 0, 1, "F3.14159"},
        {S("#0"), '#', 0, 1, "Szero"},
        {S("x#1"), '#', 0, 0, "Sx#1"},
        {S("#1-x"), '#', 0, 1, "S3.14-x"},
        {S("#0-x"), '#', 0, 1, "Szero-x"},
        {S("#10"), '#', 0, 1, "S3.140"},
        {S("#5-x"), '#', 0, 1, "S0-x"},
        {S("#5-x"), '#', 1, 1, "S#5-x"},
        {S("#"), '#', 0, 0, "S#"},
        {S("#a"), '#', 0, 0, "S#a"},
        {S("$1"), '#', 0, 0, "S$1"},
        {S("$1"), '$', 0, 1, "F3.14159"},
        {L(1), '#', 0, 0, "L1"},
        {T(atomtype_dollar, 1), '#', 0, 0, "D1"},
        {T(atomtype_dollar, 1), '$', 0, 1, "F3.14159"},
        {T(atomtype_dollar, 0), '$', 0, 1, "Szero"},
        {T(atomtype_dollar, 2), '$', 0, 1, "L0"},
        {T(atomtype_dollar, 2), '$', 1, 1, "S#2"},
        {T(atomtype_dollar, -1), '$', 0, 1, "L0"},  // a negative reference is missing
        {T(atomtype_dollar, -1), '$', 1, 1, "S#-1"},
        {T(atomtype_dollar, kMax), '$', 1, 1, "S#9223372036854775807"},
        {Y("1-foo"), '$', 0, 1, "S3.14-foo"},
        {Y("0-foo"), '$', 0, 1, "Szero-foo"},
        {Y("7-foo"), '$', 0, 1, "S0-foo"},
        {Y("7-foo"), '$', 1, 1, "S#7-foo"},
        {Y("foo"), '$', 0, 1, "S0foo"},  // no digit: the argument is missing
        {Y("foo"), '$', 1, 1, "S#foo"},
        {Y("1-foo"), '#', 0, 0, "Y1-foo"},
        {T(atomtype_semicolon), '$', 0, 0, ";"},
    };
    for (const auto& c : cases) {
        // A copy, since the call writes over the atom and the row is still needed for the trace.
        atom a = c.a;
        SCOPED_TRACE(testing::Message() << atom_list_text({c.a}) << " marker " << c.marker
                                        << " makepound " << int(c.makepound));
        // For a missing argument makepound decides: 0 puts in a zero, 1 writes the reference back
        // with "#". Both count as replaced, even for "#5-x", whose text comes out the same.
        EXPECT_EQ(atom_replacearg(&a, 2, args, c.marker, c.makepound, 0), c.replaced);
        EXPECT_EQ(atom_list_text({a}), c.result);
    }
}

TEST_F(AtomObjects, DisplayFormsOfArgumentsInReplacedTexts)
{
    Spoiled freed(object_alloc(foo_class), Spoiled::magic);
    Owned thing(object_alloc(bare_class("thing")));
    const struct {
        atom arg;
        const char* result;
    } cases[] = {
        {L(-12), "S-12!"},
        {F(2.0), "S2.00!"},
        {S("name"), "Sname!"},
        {O(thing.o), "Sthing!"},
        {O(nullptr), "SNULL!"},
        {O(freed.get()), "S!"},  // not a valid object: no class name is read
        {T(atomtype_semicolon), "S;!"},
        {T(atomtype_dollar, 4), "S$4!"},
        {Y("2x"), "S$2x!"},
        {T(atomtype_none), "S(end)!"},
        {T(atomtype_gimme), "S?!"},
    };
    for (const auto& c : cases) {
        // The "!" after the reference forces the text form; "#0" alone would put in the argument
        // atom itself.
        atom a = S("#0!");
        EXPECT_EQ(atom_replacearg(&a, 1, &c.arg, '#', 0, 0), 1);
        EXPECT_EQ(atom_list_text({a}), c.result);
    }
}

TEST(AtomReplaceArg, ReplacedTextsAreCut)
{
    const std::string long_name(40000, 'n');
    const atom args[1] = {S(long_name.c_str())};
    const std::string rest(40000, 'r');
    // The result is limited to 32767 characters wherever the length comes from: the 40000-letter
    // argument, with or without more text behind it, or the rest after a reference that has no
    // argument.
    const struct {
        std::string symbol;
        size_t length;
    } cases[] = {
        {"#0" + rest, 32767},
        {"#0-", 32767},
        {"#5" + rest, 32767},
    };
    for (const auto& c : cases) {
        atom a = S(c.symbol.c_str());
        EXPECT_EQ(atom_replacearg(&a, 1, args, '#', 1, 0), 1);
        ASSERT_EQ(a.a_type, atomtype_symbol);
        EXPECT_EQ(std::strlen(a.a_w.w_sym->name), c.length);
    }
    // There is no argument 1, so the text is "0" and the rest, and it is cut at the same length.
    atom ds = Y(("1" + rest).c_str());
    EXPECT_EQ(atom_replacearg(&ds, 1, args, '$', 0, 0), 1);
    EXPECT_EQ(std::strlen(ds.a_w.w_sym->name), 32767u);
}

TEST_F(AtomObjects, ReplaceArgReadsStringObjects)
{
    const atom args[2] = {L(10), L(11)};
    Owned whole(string_new("#1"));
    Owned none(string_new("x#1"));
    Owned foo(object_alloc(foo_class));

    // The string's text is a whole reference, so the atom stops being an object and takes the long
    // of argument 1.
    atom a = O(whole.o);
    EXPECT_EQ(atom_replacearg(&a, 2, args, '#', 0, 1), 1);  // the string is kept
    EXPECT_EQ(atom_list_text({a}), "L11");

    // A string that does not begin with a reference and an object that is no string both give 0,
    // with the same object still in the atom.
    const atom unchanged[] = {O(none.o), O(foo.o)};
    for (const auto& u : unchanged) {
        atom b = u;
        EXPECT_EQ(atom_replacearg(&b, 2, args, '#', 0, 1), 0);
        EXPECT_EQ(b.a_w.w_obj, u.a_w.w_obj);
    }
}

TEST_F(AtomObjects, ReplaceArgMakesANewStringOfAReplacedText)
{
    const atom args[2] = {S("zero"), F(3.14159)};
    const struct {
        const char* text;
        char keep;
        const char* result;
    } cases[] = {
        {"#1-x", 0, "3.14-x"},
        {"#0-x", 1, "zero-x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Held as a plain pointer, since the call frees the string when keep is 0.
        t_string* old = string_new(c.text);
        atom a = O(old);
        EXPECT_EQ(atom_replacearg(&a, 2, args, '#', 0, c.keep), 1);
        // Text mixed with a reference gives a string object again, where a whole reference gave
        // the argument itself.
        ASSERT_EQ(atomisstring(&a), 1);
        EXPECT_NE(a.a_w.w_obj, old);
        EXPECT_STREQ(string_getptr(static_cast<t_string*>(a.a_w.w_obj)), c.result);
        // The old string is freed unless kept.
        EXPECT_EQ(object_free(old), c.keep ? 0 : -2);
        // The new string belongs to the holder of the atom, so it is freed here.
        object_free(a.a_w.w_obj);
    }
}

// --- bounded concatenation -----------------------------------------------------------------

TEST(StrncatZero, AppendsWithinTheBufferOrRefuses)
{
    // size is that of the whole buffer, terminator included: "12" in 4 bytes has room for one more
    // character and gives "12a". When no character fits the call refuses, as for "123" in 4 or
    // "12" in 3. A size of 0 or less is refused too.
    const struct {
        const char* dst;
        const char* src;
        long size;
        const char* result;  // null: refused
    } cases[] = {
        {"12", "abc", 4, "12a"},
        {"123", "abc", 4, nullptr},
        {"12", "abc", 3, nullptr},
        {"12", "abc", 10, "12abc"},
        {"", "abc", 1, nullptr},
        {"", "abc", 2, "a"},
        {"12", "", 4, "12"},
        {"12", "abc", 0, nullptr},
        {"12", "abc", -1, nullptr},
    };
    for (const auto& c : cases) {
        // Larger than any size in the table, so an append that went too far would still land in
        // the array and show in the text.
        char buf[16] = {};
        std::strcpy(buf, c.dst);
        char* r = strncat_zero(buf, c.src, c.size);
        SCOPED_TRACE(testing::Message() << c.dst << " + " << c.src << " size " << c.size);
        if (!c.result) {
            EXPECT_EQ(r, nullptr);
            // A refusal must leave the old text as it was.
            EXPECT_STREQ(buf, c.dst);
        } else {
            EXPECT_EQ(r, buf);
            EXPECT_STREQ(buf, c.result);
        }
    }
}

TEST(StrncatZero, UnterminatedDestinationIsNotReadPastItsSize)
{
    // Exactly four characters on the heap and no terminator. Looking for the end beyond size would
    // leave the allocation, which a memory checker reports; the call has to give null after those
    // four.
    char* buf = new char[4]{'a', 'b', 'c', 'd'};
    EXPECT_EQ(strncat_zero(buf, "x", 4), nullptr);
    delete[] buf;
}

}  // namespace
