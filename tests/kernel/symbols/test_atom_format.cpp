// Typed array copies, atoms packed from and unpacked into format strings, and atom lists
// read from binbufs, attributes and object values.
#include <gtest/gtest.h>

#include "support/atoms.h"
#include "support/log_capture.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/objects/object_test_support.h"
#include "kiv/atomformat.h"
#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "classes/method_call.h"

using kiv::objects::as_method;
using kiv::test::F;
using kiv::test::L;
using kiv::test::LogCapture;
using kiv::test::O;
using kiv::test::S;
using kiv::test::T;

namespace {

// Owns a list handed out by a kernel function.
struct OwnedAtoms {
    // Zero and null ask the kernel function to make the list itself; both members are passed by
    // address and overwritten.
    long count = 0;
    atom* atoms = nullptr;
    ~OwnedAtoms()
    {
        // The pointer is still null when no list was made.
        if (atoms)
            sysmem_freeptr(atoms);
    }
};

// Turns an atom into its type and value as text, so that one comparison checks both: L(3) gives
// "l:3" and F(2.5) gives "f:2.500000", as std::to_string prints six decimals. An object gives just
// "o", so tests compare its pointer separately. A type without its own case gives "t" and its
// number, which is how the untouched filler T(0, -7) shows up as "t0".
std::string tagged(const atom& a)
{
    switch (a.a_type) {
    case atomtype_long: return "l:" + std::to_string(a.a_w.w_long);
    case atomtype_float: return "f:" + std::to_string(a.a_w.w_float);
    case atomtype_symbol: return std::string("s:") + a.a_w.w_sym->name;
    case atomtype_object: return "o";
    case atomtype_semicolon: return ";";
    case atomtype_comma: return ",";
    default: return "t" + std::to_string(a.a_type);
    }
}

std::vector<std::string> tagged(long count, const atom* atoms)
{
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.push_back(tagged(atoms[i]));
    return out;
}

std::vector<std::string> tagged(const OwnedAtoms& l)
{
    return tagged(l.count, l.atoms);
}

// Parses the text into a new binbuf, which the caller must free. binbuf_text wants the address of
// a text pointer, so a local one is passed, and the length leaves out the closing zero byte.
binbuf* binbuf_of(const char* text)
{
    binbuf* b = binbuf_new();
    char* t = const_cast<char*>(text);
    binbuf_text(b, &t, static_cast<long>(std::strlen(text)));
    return b;
}

// An object whose "getvalueof" answers a fixed list, either into the caller's storage or as
// a new block (which the caller must free).
struct valued {
    // The header stands first, so a pointer to the struct is also a pointer to its object.
    object ob;
    long n;
    bool allocate;
};

// Answers the n values 100, 101, and so on. It makes a new block when told to, or when the caller
// gives no room or no array; otherwise it fills the caller's array. An array too short for n
// values fails with -1 and leaves both arguments as they were. On success both are rewritten, so a
// caller can recognise a new block by the changed pointer.
t_kiv_err valued_getvalueof(valued* x, long* ac, atom** av)
{
    atom* dst = *av;
    if (x->allocate || !*ac || !dst) {
        dst = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(x->n) * sizeof(atom)));
    } else if (*ac < x->n) {
        return -1;
    }
    for (long i = 0; i < x->n; ++i)
        atom_setlong(dst + i, 100 + i);
    *ac = x->n;
    *av = dst;
    return 0;
}

kivclass* valued_class()
{
    // The static initialiser runs on the first call only, so the class is registered once however
    // many tests ask for it.
    static kivclass* c = [] {
        kivclass* k = class_new("atom_format_valued", nullptr, nullptr, sizeof(valued), nullptr, 0);
        class_addmethod(k, as_method(&valued_getvalueof), "getvalueof", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The class has no constructor, so the fields that valued_getvalueof reads are set here. The
// caller frees the object.
valued* new_valued(long n, bool allocate)
{
    auto* v = static_cast<valued*>(object_alloc(valued_class()));
    v->n = n;
    v->allocate = allocate;
    return v;
}

// ---------------------------------------------------------------- typed array copies

struct ArrayCase {
    long atoms;
    long values;
    t_kiv_err set_result;  // setters: -1 when values find no atom
    t_kiv_err get_result;  // getters: -1 when atoms are left unread
};

// Each case copies as many items as both sides have, and the result tells which side had some left
// over. With 2 atoms and 3 values, 10 and 20 are stored, the setter answers -1 because 30 finds no
// atom, and the getter answers 0 because it read both atoms. With 3 atoms and 2 values the two
// results swap.
TEST(AtomTypedArrays, CopyTheOverlapAndReportMismatchedCounts)
{
    const ArrayCase cases[] = {{3, 3, 0, 0}, {2, 3, -1, 0}, {3, 2, 0, -1}, {0, 2, -1, 0}, {2, 0, 0, -1}};
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.atoms << " atoms, " << c.values << " values");
        const long overlap = std::min(c.atoms, c.values);
        // Type 0 and the value -7 mark atoms that the call must not touch.
        atom av[3] = {T(0, -7), T(0, -7), T(0, -7)};
        const t_atom_long in[3] = {10, 20, 30};
        EXPECT_EQ(atom_setlong_array(c.atoms, av, c.values, in), c.set_result);
        for (long i = 0; i < 3; ++i)
            EXPECT_EQ(tagged(av[i]), i < overlap ? "l:" + std::to_string(in[i]) : "t0");

        // Reading as long cuts 2.5 to 2 and parses the text "3" to 3.
        const atom src[3] = {L(1), F(2.5), S("3")};
        t_atom_long out[3] = {-7, -7, -7};
        EXPECT_EQ(atom_getlong_array(c.atoms, src, c.values, out), c.get_result);
        const t_atom_long expected[3] = {1, 2, 3};
        for (long i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], i < overlap ? expected[i] : -7);
    }
}

// Null arrays are accepted and the counts alone decide: 2 atoms for 3 values is -1 for a setter, 3
// atoms for 2 values is -1 for a getter, and equal counts give 0.
TEST(AtomTypedArrays, ResultComesFromTheCountsEvenWhenAPointerIsNull)
{
    EXPECT_EQ(atom_setdouble_array(2, nullptr, 3, nullptr), -1);
    EXPECT_EQ(atom_getsym_array(3, nullptr, 2, nullptr), -1);
    EXPECT_EQ(atom_setobj_array(3, nullptr, 3, nullptr), 0);
}

TEST(AtomTypedArrays, EachTypeConvertsBothWays)
{
    int obj_target = 0;
    const atom src[4] = {L(300), F(0.1), S("name"), O(&obj_target)};

    unsigned char chars[4] = {};
    EXPECT_EQ(atom_getchar_array(4, src, 4, chars), 0);
    // 300 - 256 = 44 is what remains.
    EXPECT_EQ(chars[0], 300 & 0xff);  // low 8 bits
    EXPECT_EQ(chars[1], 0);

    float floats[2] = {};
    atom_getfloat_array(2, src, 2, floats);
    EXPECT_EQ(floats[1], 0.1f);

    symbol* syms[3] = {};
    atom_getsym_array(3, src, 3, syms);
    EXPECT_EQ(syms[2], gensym("name"));
    EXPECT_EQ(syms[0], gensym(""));

    // The slots start out non-null, so the null stored for an atom that holds no object can be
    // noticed.
    void* objs[4] = {&chars, &chars, &chars, &chars};
    atom_getobj_array(4, src, 4, objs);
    EXPECT_EQ(objs[0], nullptr);
    EXPECT_EQ(objs[3], &obj_target);

    atom back[4];
    const unsigned char c_in[1] = {200};
    atom_setchar_array(1, back, 1, c_in);
    EXPECT_EQ(tagged(back[0]), "l:200");
    const float f_in[1] = {0.1f};
    atom_setfloat_array(1, back, 1, f_in);
    // Widening 0.1f to double does not give the double 0.1, so the expected value must pass
    // through float as well.
    EXPECT_EQ(back[0].a_w.w_float, static_cast<double>(0.1f));
    symbol* const s_in[1] = {gensym("z")};
    atom_setsym_array(1, back, 1, s_in);
    EXPECT_EQ(tagged(back[0]), "s:z");
    atom copy[4];
    EXPECT_EQ(atom_getatom_array(4, src, 4, copy), 0);
    EXPECT_EQ(tagged(4, copy), tagged(4, src));
}

// ---------------------------------------------------------------- atom_setformat

TEST(AtomSetFormat, CodesAndSpacesWithoutCallerStorage)
{
    // Spaces and digits in a format are skipped and take no argument, so all three spellings read
    // the same three values.
    for (const char* fmt : {"lfs", "l f s", "l1f2s"}) {
        SCOPED_TRACE(fmt);
        OwnedAtoms l;
        EXPECT_EQ(atom_setformat(&l.count, &l.atoms, fmt, 3, 2.5, gensym("x")), 0);
        EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:3", "f:2.500000", "s:x"}));
        EXPECT_EQ(sysmem_ptrsize(l.atoms), 3 * sizeof(atom));  // exactly what was made
    }
}

TEST(AtomSetFormat, IntegerCodesReadThirtyTwoOrSixtyFourBits)
{
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1. Variadic arguments are not converted to
    // the type the callee reads: "c" and "l" need an int, while "x" needs the full 64-bit value.
    const t_atom_long big = 4294967297LL;
    OwnedAtoms l;
    atom_setformat(&l.count, &l.atoms, "cl", -5, static_cast<int>(big));
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:-5", "l:1"}));
    OwnedAtoms x;
    atom_setformat(&x.count, &x.atoms, "x", big);
    EXPECT_EQ(tagged(x), (std::vector<std::string>{"l:4294967297"}));
}

TEST(AtomSetFormat, SingleValueCodesAndNullPointers)
{
    int obj = 0;
    const atom a = S("copied");
    OwnedAtoms l;
    // Each of these codes takes one argument. A "z" text stays a symbol even when it looks like a
    // number, a null text becomes the symbol "<NULL>", and a null atom becomes the long 0. The
    // nulls are cast because a variadic call needs them passed as pointers.
    atom_setformat(&l.count, &l.atoms, "dszzoaa", 0.25, gensym("sym"), "12", static_cast<const char*>(nullptr),
                   &obj, &a, static_cast<const atom*>(nullptr));
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"f:0.250000", "s:sym", "s:12", "s:<NULL>", "o", "s:copied",
                                                     "l:0"}));
    EXPECT_EQ(l.atoms[4].a_w.w_obj, &obj);
}

TEST(AtomSetFormat, ArrayCodes)
{
    const atom atoms[2] = {L(1), S("b")};
    const unsigned char bytes[2] = {200, 7};
    const t_atom_long longs[2] = {-1, 1LL << 40};
    const double doubles[1] = {1.5};
    const float floats[1] = {0.1f};
    symbol* const syms[1] = {gensym("q")};
    int obj = 0;
    void* const objs[1] = {&obj};
    const char* const texts[2] = {"t", nullptr};
    OwnedAtoms l;
    // A capital code takes an int count and then an array. "Z" differs from the other array codes
    // when the array itself is null: it still adds "<NULL>" for each counted text, here two, after
    // the one from the null entry in texts. That makes 14 atoms in all.
    atom_setformat(&l.count, &l.atoms, "ACXDFSOZZ", 2, atoms, 2, bytes, 2, longs, 1, doubles, 1, floats, 1, syms,
                   1, objs, 2, texts, 2, static_cast<const char* const*>(nullptr));
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:1", "s:b", "l:200", "l:7", "l:-1", "l:1099511627776",
                                                     "f:1.500000", "f:0.100000", "s:q", "o", "s:t", "s:<NULL>",
                                                     "s:<NULL>", "s:<NULL>"}));
    // The six decimals printed by tagged would hide the rounding to float, so the value is
    // compared directly.
    EXPECT_EQ(l.atoms[7].a_w.w_float, static_cast<double>(0.1f));
}

TEST(AtomSetFormat, NullArraysAndCountsBelowOneAddNothingButConsumeTheirArguments)
{
    OwnedAtoms l;
    // If a skipped array left its count or pointer unread, "l" would pick up one of those instead
    // of 9.
    atom_setformat(&l.count, &l.atoms, "AXlC", 3, static_cast<const atom*>(nullptr), 0,
                   static_cast<const t_atom_long*>(nullptr), 9, -1, static_cast<const unsigned char*>(nullptr));
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:9"}));
}

TEST(AtomSetFormat, CallerStorageIsFilledUpToItsCapacity)
{
    atom storage[3] = {T(0, -7), T(0, -7), T(0, -7)};
    atom* p = storage;
    // The count goes in as the room in the array and comes back as the number of atoms written.
    long n = 2;
    EXPECT_EQ(atom_setformat(&n, &p, "lll", 1, 2, 3), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(p, storage);
    EXPECT_EQ(tagged(3, storage), (std::vector<std::string>{"l:1", "l:2", "t0"}));

    const atom five[5] = {L(1), L(2), L(3), L(4), L(5)};
    n = 2;
    // An array code is cut in the middle when the room runs out: two of five atoms are stored, and
    // the third slot keeps its filler.
    atom_setformat(&n, &p, "A", 5, five);
    EXPECT_EQ(tagged(n, p), (std::vector<std::string>{"l:1", "l:2"}));
    EXPECT_EQ(storage[2].a_w.w_long, -7);
}

TEST(AtomSetFormat, NegativeCallerCountWritesNothing)
{
    atom storage[1] = {T(0, -7)};
    atom* p = storage;
    // With an array supplied, a negative count means no room, and it comes back as 0.
    long n = -3;
    EXPECT_EQ(atom_setformat(&n, &p, "l", 1), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(storage[0].a_w.w_long, -7);
}

TEST(AtomSetFormat, NothingMadeLeavesTheArrayAlone)
{
    long n = 0;
    atom marker;
    // A format of spaces makes no atoms, so the pointer must still be the marker afterwards; there
    // is no new block to free.
    atom* p = &marker;
    EXPECT_EQ(atom_setformat(&n, &p, "  ", 1), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, &marker);
    EXPECT_EQ(atom_setformat(nullptr, &p, "l", 1), -2);
}

TEST(AtomSetFormat, OwnListStopsAtItsCapacity)
{
    std::vector<t_atom_long> values(3000, 4);
    OwnedAtoms l;
    // A list made by the function holds at most 2048 atoms. The 3000 values fill it, so the last
    // atom is a 4 and the 9 that follows is dropped.
    atom_setformat(&l.count, &l.atoms, "Xl", 3000, values.data(), 9);
    EXPECT_EQ(l.count, 2048);
    EXPECT_EQ(l.atoms[2047].a_w.w_long, 4);
}

TEST(AtomSetFormat, ParsedTextAndAmbiguousWarning)
{
    OwnedAtoms l;
    // One "p" argument can add several atoms: the text is parsed and each item gets its own type.
    atom_setformat(&l.count, &l.atoms, "p", "1 2 3");
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:1", "l:2", "l:3"}));

    LogCapture log;
    const t_atom_long v[1] = {5};
    OwnedAtoms w;
    // The warning comes once for each "L" in the format, not once per call, hence two lines. The
    // code still works as a count followed by an array of 64-bit values.
    atom_setformat(&w.count, &w.atoms, "LL", 1, v, 1, v);
    EXPECT_EQ(tagged(w), (std::vector<std::string>{"l:5", "l:5"}));
    long warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line.find("atom_setformat: warning! 'L' is ambiguous!") != std::string::npos;
    EXPECT_EQ(warnings, 2);
}

TEST(AtomSetFormat, BinbufCodeIsBoundedByTheRoomLeft)
{
    binbuf* b = binbuf_of("a 1 ;");
    OwnedAtoms l;
    atom_setformat(&l.count, &l.atoms, "lb", 0, b);
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:0", "s:a", "l:1", ";"}));

    // "l" uses one of the three slots, so the binbuf's three atoms meet room for two and the ";"
    // is left out.
    atom storage[3];
    atom* p = storage;
    long n = 3;
    atom_setformat(&n, &p, "lb", 0, b);
    EXPECT_EQ(tagged(n, p), (std::vector<std::string>{"l:0", "s:a", "l:1"}));
    freeobject(b);
}

TEST(AtomSetFormat, ValueCodeCopiesAndFreesAHandedOutList)
{
    // Run under the leak checker: a handed-out list must be freed after the copy.
    for (bool allocate : {false, true}) {
        SCOPED_TRACE(allocate ? "allocating source" : "filling source");
        valued* v = new_valued(3, allocate);
        OwnedAtoms l;
        atom_setformat(&l.count, &l.atoms, "vl", v, 7);
        EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:100", "l:101", "l:102", "l:7"}));

        // The source has three values for two slots. A filling source refuses an array that short
        // with -1, so the two expected values can arrive only if the list is fetched with enough
        // room and then cut to fit.
        atom storage[2];
        atom* p = storage;
        long n = 2;
        atom_setformat(&n, &p, "v", v);
        EXPECT_EQ(tagged(n, p), (std::vector<std::string>{"l:100", "l:101"}));
        freeobject(v);
    }
}

// ---------------------------------------------------------------- atom_getformat

TEST(AtomGetFormat, ConvertsEachAtomToTheCodesType)
{
    const atom src[3] = {L(1), F(2.5), S("7")};
    // The getter's "l" writes through a pointer to a 64-bit integer, although the setter's "l"
    // reads an int; a pointer to int here would let it write past the variable.
    t_atom_long a = 0, b = 0, c = 0;
    EXPECT_EQ(atom_getformat(3, const_cast<atom*>(src), "lll", &a, &b, &c), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 7);

    int obj = 0;
    const atom more[9] = {L(300), L(-2), F(1.5), F(0.1), O(&obj), S("s"), S("zz"), L(4), S("anything")};
    char ch = 0;
    t_atom_long x = 0;
    double d = 0;
    float f = 0;
    void* o = nullptr;
    symbol* s = nullptr;
    const char* z = nullptr;
    const char* znum = nullptr;
    atom whole;
    atom_getformat(9, const_cast<atom*>(more), "c x d f o s z z a", &ch, &x, &d, &f, &o, &s, &z, &znum, &whole);
    EXPECT_EQ(ch, static_cast<char>(300 & 0xff));
    EXPECT_EQ(x, -2);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(o, &obj);
    EXPECT_EQ(s, gensym("s"));
    // "z" hands out the symbol's own text, not a copy, so the caller must not free it.
    EXPECT_EQ(z, gensym("zz")->name);
    EXPECT_STREQ(znum, "");  // a number has no text
    EXPECT_EQ(tagged(whole), "s:anything");
}

TEST(AtomGetFormat, StopsAtTheEndOfTheAtoms)
{
    const atom src[1] = {L(4)};
    t_atom_long l = 0;
    // "s" finds no atom left, so its variable must keep this value and is not cleared.
    symbol* untouched = gensym("before");
    atom_getformat(1, const_cast<atom*>(src), "ls", &l, &untouched);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(untouched, gensym("before"));

    t_atom_long keep = 9;
    EXPECT_EQ(atom_getformat(0, const_cast<atom*>(src), "l", &keep), 0);
    EXPECT_EQ(keep, 9);
}

TEST(AtomGetFormat, NullPointersAndArrayCodesStillMoveTheIndex)
{
    // The index moves even where nothing is stored. "X" takes the first two atoms, "l" with a null
    // pointer passes the third, the null "X" passes the fourth, and "S" asks for four but finds
    // only the last two. Nothing remains for "d".
    const atom src[6] = {L(1), L(2), L(3), L(4), S("five"), F(6.5)};
    t_atom_long first[2] = {-1, -1};
    t_atom_long after_null = 0;
    symbol* syms[4] = {};
    double last = 0;
    // "b", "p", "v" and "@" are no codes here and take no argument.
    atom_getformat(6, const_cast<atom*>(src), "X bpv@ l X S d", 2, first, static_cast<t_atom_long*>(nullptr), 1,
                   static_cast<t_atom_long*>(nullptr), 4, syms, &last);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(after_null, 0);
    EXPECT_EQ(syms[0], gensym("five"));
    EXPECT_EQ(syms[1], gensym(""));  // a float reads as the empty symbol
    EXPECT_EQ(syms[2], nullptr);     // beyond the atoms: not written
    EXPECT_EQ(last, 0);              // the S took the last atoms
}

TEST(AtomGetFormat, ArrayCodesOfEachTypeAndTheWarnings)
{
    const atom src[2] = {S("x"), F(2.5)};
    LogCapture log;
    t_atom_long l[2] = {};
    atom_getformat(2, const_cast<atom*>(src), "L", 2, l);
    // The text "x" is no number, so it reads as 0 and is logged; 2.5 is cut to 2.
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(l[1], 2);
    EXPECT_TRUE(log.contains("atom_getformat: warning! 'L' is ambiguous!"));
    EXPECT_TRUE(log.contains("x: bad number"));

    char c[2] = {1, 1};
    double d[2] = {};
    float f[2] = {};
    // Neither atom is an object, so both non-null starting values must be replaced by null.
    void* o[2] = {&l, &l};
    const char* z[2] = {};
    atom a[2];
    // Each call starts again at the first atom, so every code reads the same pair.
    atom_getformat(2, const_cast<atom*>(src), "C", 2, c);
    atom_getformat(2, const_cast<atom*>(src), "D", 2, d);
    atom_getformat(2, const_cast<atom*>(src), "F", 2, f);
    atom_getformat(2, const_cast<atom*>(src), "O", 2, o);
    atom_getformat(2, const_cast<atom*>(src), "Z", 2, z);
    atom_getformat(2, const_cast<atom*>(src), "A", 2, a);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(d[1], 2.5);
    EXPECT_EQ(f[1], 2.5f);
    EXPECT_EQ(o[0], nullptr);
    EXPECT_STREQ(z[0], "x");
    EXPECT_EQ(tagged(2, a), tagged(2, src));
}

// ---------------------------------------------------------------- value holders

TEST(AtomSetBinbuf, ReadsEveryAtomIncludingSeparators)
{
    binbuf* b = binbuf_of("a 1 ;");
    OwnedAtoms l;
    EXPECT_EQ(atom_setbinbuf(&l.count, &l.atoms, b), 0);
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"s:a", "l:1", ";"}));
    freeobject(b);
}

TEST(AtomSetBinbuf, CallerStorageStopsAtItsCapacity)
{
    binbuf* b = binbuf_of("a 1 2 3 ;");
    atom storage[3] = {T(0, -7), T(0, -7), T(0, -7)};
    atom* p = storage;
    // The stated room is one less than the real array, so a write past it would change the third
    // atom's filler.
    long n = 2;
    EXPECT_EQ(atom_setbinbuf(&n, &p, b), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(tagged(3, storage), (std::vector<std::string>{"s:a", "l:1", "t0"}));
    freeobject(b);
}

TEST(AtomSetBinbuf, EmptyOrMissingSourcesAndPointers)
{
    binbuf* empty = binbuf_new();
    // A starting count of 5 makes the 0 written back visible, for an empty binbuf and for a null
    // one alike.
    long n = 5;
    atom storage[1];
    atom* p = storage;
    EXPECT_EQ(atom_setbinbuf(&n, &p, empty), 0);
    EXPECT_EQ(n, 0);
    n = 5;
    EXPECT_EQ(atom_setbinbuf(&n, &p, nullptr), 0);
    EXPECT_EQ(n, 0);
    // A null count or array pointer is answered with 0 here, whereas atom_setobjval answers -2.
    EXPECT_EQ(atom_setbinbuf(nullptr, &p, empty), 0);
    EXPECT_EQ(atom_setbinbuf(&n, nullptr, empty), 0);
    freeobject(empty);
}

TEST(AtomSetObjval, AnswersTheObjectsValue)
{
    valued* v = new_valued(2, true);
    OwnedAtoms l;
    EXPECT_EQ(atom_setobjval(&l.count, &l.atoms, v), 0);
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:100", "l:101"}));
    EXPECT_EQ(atom_setobjval(nullptr, &l.atoms, v), -2);
    EXPECT_EQ(atom_setobjval(&l.count, nullptr, v), -2);
    freeobject(v);
}

TEST(AtomSetAttrval, ReadsAnAttributeAlsoThroughTheAtCode)
{
    attr_init();
    valued* v = new_valued(0, false);
    // The text "3 4" is parsed into two longs. The object's own value list is not used here, so
    // its length is 0.
    ASSERT_EQ(object_addattr(v, attribute_new_parse("size", gensym("atom"), 0, "3 4")), 0);

    OwnedAtoms l;
    EXPECT_EQ(atom_setattrval(&l.count, &l.atoms, gensym("size"), v), 0);
    EXPECT_EQ(tagged(l), (std::vector<std::string>{"l:3", "l:4"}));

    OwnedAtoms f;
    // "@" takes two arguments, the attribute's name and then the object, and adds all the
    // attribute's atoms. The surrounding 1 and 2 show that exactly those two were consumed.
    atom_setformat(&f.count, &f.atoms, "l@l", 1, gensym("size"), v, 2);
    EXPECT_EQ(tagged(f), (std::vector<std::string>{"l:1", "l:3", "l:4", "l:2"}));

    OwnedAtoms missing;
    EXPECT_NE(atom_setattrval(&missing.count, &missing.atoms, gensym("nothing"), v), 0);
    freeobject(v);
}

}  // namespace
