/*
 * Exercises atombuf blocks: their allocation size, conversion from and to text, changes in place
 * or by replacement, argument substitution, and evaluation as messages. Contents are compared as
 * short strings built by buf_text, so an expected list is one literal. Buf owns a block for a
 * scope and passes the address of its pointer to operations that may put another block there. The
 * evaluation tests bind two receiver objects to the names foo and other, evaluate a buffer, then
 * read the messages back from one shared list. Bindings live in global symbols, so each test has
 * to clear those it sets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atombuf.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "support/atoms.h"
#include "support/log_capture.h"
#include "atoms/atombuf_internal.h"

namespace {

using kiv::test::L;
using kiv::test::F;
using kiv::test::S;
using kiv::test::T;
using kiv::test::Y;

// "L1 F2.5 Sx ; , D1 Y1-foo O" for atoms.
std::string buf_text(long n, const atom* av)
{
    std::string out;
    for (long i = 0; i < n; ++i) {
        const atom& a = av[i];
        // Each case below adds at least one character, so out is empty only before the first atom
        // and needs no index test.
        if (!out.empty())
            out += ' ';
        // %g prints six significant digits, so a double such as -1.79769e+308 fits easily.
        char buf[64];
        switch (a.a_type) {
        case atomtype_long: out += "L" + std::to_string(a.a_w.w_long); break;
        case atomtype_float:
            snprintf(buf, sizeof buf, "F%g", a.a_w.w_float);
            out += buf;
            break;
        case atomtype_symbol: out += std::string("S") + a.a_w.w_sym->name; break;
        case atomtype_semicolon: out += ";"; break;
        case atomtype_comma: out += ","; break;
        case atomtype_dollar: out += "D" + std::to_string(a.a_w.w_long); break;
        case atomtype_dollar_symbol: out += std::string("Y") + a.a_w.w_sym->name; break;
        case atomtype_object: out += "O"; break;
        // A type without a letter of its own still shows up, so an unexpected atom makes the
        // comparison fail with its number in view.
        default: out += "?" + std::to_string(a.a_type); break;
        }
    }
    return out;
}

std::string buf_text(const atombuf* x)
{
    // Keeps a missing block apart from an empty one, which gives an empty string.
    return x ? buf_text(x->count, x->atoms) : "(null)";
}

// An atombuf freed at the end of a scope; operations replace x.
struct Buf {
    // Null until the first operation; parse passes &x in this state and the reader makes the
    // block.
    atombuf* x = nullptr;
    Buf() = default;
    explicit Buf(const char* text) { parse(text); }
    // data() of an empty vector may be null, which goes with a count of 0 and gives an empty
    // block.
    explicit Buf(std::vector<atom> atoms) : x(atombuf_new(long(atoms.size()), atoms.data())) {}
    // x may still be null here; atombuf_free accepts that.
    ~Buf() { atombuf_free(x); }
    // A copy would hold the same pointer and free the block twice.
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    void parse(const char* text, long flags = 0)
    {
        // The call wants the address of a writable pointer. Callers pass literals and c_str()
        // text, so the reader must not write to the characters.
        char* chars = const_cast<char*>(text);
        atombuf_text_flags(&x, &chars, long(strlen(text)), flags);
    }
};

// Text form of x, with the call's own results checked on the way. size starts at -1 so that a call
// which stores nothing fails. The string is built from size and not from a terminating zero, so a
// size that counted a terminator would break the comparisons. *h is read after the call because
// the block behind a handle can move when it grows.
std::string totext(atombuf* x, long flags = 0)
{
    t_handle h = sysmem_newhandle(0);
    long size = -1;
    EXPECT_EQ(atombuf_totext_flags(x, h, &size, flags), 0);
    EXPECT_EQ(size, sysmem_handlesize(h));
    std::string text(*h, size_t(size));
    sysmem_freehandle(h);
    return text;
}

// --- the block ----------------------------------------------------------------------------------

TEST(AtombufNew, BlockSizeFollowsTheCount)
{
    // The sizes are 8 bytes plus 16 for each atom, with room for at least one: counts 0 and 1 give
    // 24, 2 gives 40, 3 gives 56. A negative count is taken as 0.
    const struct {
        long ac;
        bool source;
        long count;
        t_ptr_uint bytes;
    } cases[] = {{0, false, 0, 24}, {-3, false, 0, 24}, {1, true, 1, 24}, {3, true, 3, 56}, {2, false, 2, 40}};
    const atom source[3] = {L(1), S("x"), F(2.5)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ac);
        atombuf* x = atombuf_new(c.ac, c.source ? source : nullptr);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(atombuf_count(x), c.count);
        EXPECT_EQ(sysmem_ptrsize(x), c.bytes);
        // Without a source only the count and the size are compared, not the atoms.
        if (c.source) {
            EXPECT_EQ(buf_text(x->count, x->atoms), buf_text(c.count, source));
        }
        atombuf_free(x);
    }
    EXPECT_EQ(atombuf_count(nullptr), 0);
    atombuf_free(nullptr);
}

TEST(AtombufNew, FromBinbufCopiesFromTheCursor)
{
    binbuf* b = binbuf_new();
    ASSERT_NE(b, nullptr);
    atom atoms[3] = {S("a"), L(2), S("c")};
    binbuf_append(b, nullptr, 3, atoms);
    atombuf* all = atombuf_frombinbuf(b, 0, 0, 0);
    EXPECT_EQ(buf_text(all), "Sa L2 Sc");
    // binbuf_getatom moves index and word past the first atom, and the same pair then tells
    // atombuf_frombinbuf where to start, so the second copy lacks "a".
    long index = 0, word = 0;
    atom first;
    binbuf_getatom(b, &index, &word, &first);
    atombuf* rest = atombuf_frombinbuf(b, index, word, 1);
    EXPECT_EQ(buf_text(rest), "L2 Sc");
    atombuf_free(all);
    atombuf_free(rest);
    freeobject(b);
}

// --- text ------------------------------------------------------------------------------------------

TEST(AtombufText, ParsesTypedText)
{
    // Separators end a word without a space before them, so "x, y" gives three atoms. Quotes join
    // "a b" into one symbol and are dropped.
    const struct {
        const char* text;
        const char* atoms;
    } cases[] = {
        {"metro 100", "Smetro L100"},
        {"", ""},
        {"   ", ""},
        {"t b ; x, y", "St Sb ; Sx , Sy"},
        {"foo bar $1", "Sfoo Sbar D1"},
        {"f 2.5 \"a b\"", "Sf F2.5 Sa b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Buf b(c.text);
        // Empty and blank texts must also make a block, one with no atoms.
        ASSERT_NE(b.x, nullptr);
        EXPECT_EQ(buf_text(b.x), c.atoms);
    }
}

TEST(AtombufText, LongTextsMoveToGrowingBlocks)
{
    // Each number equals its position, so an atom lost or repeated while the block grows would
    // show in the count or in the two probes. The text has 48890 characters for 10000 atoms.
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i) + " ";
    Buf b(text.c_str());
    ASSERT_EQ(atombuf_count(b.x), 10000);
    EXPECT_EQ(b.x->atoms[9999].a_w.w_long, 9999);
    EXPECT_EQ(b.x->atoms[4096].a_w.w_long, 4096);
}

TEST(AtombufText, WritesAtomsBackAsText)
{
    // A symbol with a space is quoted, while a comma or semicolon inside a name gets a backslash,
    // which flags 3 leaves out. A semicolon atom is followed by a carriage return and a comma atom
    // by a space, neither with a space before it. The dollar symbol holds its text without the
    // "$", so "1-foo" is written as "$1-foo".
    const struct {
        std::vector<atom> atoms;
        long flags;
        const char* text;
    } cases[] = {
        {{S("print"), S("a b"), F(1.5)}, 0, "print \"a b\" 1.5"},
        {{S("x"), T(atomtype_semicolon), S("y"), T(atomtype_comma), S("z")}, 0, "x;\ry, z"},
        {{S("a,b"), S("c;d")}, 0, "a\\,b c\\;d"},
        {{S("a,b"), S("c;d")}, 3, "a,b c;d"},
        {{T(atomtype_dollar, 2), Y("1-foo"), L(-7)}, 0, "$2 $1-foo -7"},
        {{T(atomtype_object, 0)}, 0, "()"},  // a null object
        {{T(atomtype_gimme)}, 0, "???"},
        {{}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Buf b(c.atoms);
        EXPECT_EQ(totext(b.x, c.flags), c.text);
    }
    // A null buffer succeeds too and leaves the handle empty.
    EXPECT_EQ(totext(nullptr), "");
}

TEST(AtombufText, ObjectsAreWrittenByClassName)
{
    kivclass* c = class_new("thing", nullptr, nullptr, sizeof(object), nullptr, 0);
    void* thing = object_alloc(c);
    atom a;
    atom_setobj(&a, thing);
    Buf b({a});
    EXPECT_EQ(totext(b.x), "(thing)");
    // b is destroyed after this line, so atombuf_free must not touch the objects its atoms point
    // to.
    object_free(thing);
}

TEST(AtombufText, SavedFormEscapesNamesAndSpellsOutReferences)
{
    atom object_atom;
    atom_setobj(&object_atom, nullptr);
    Buf b({L(1), F(2.5), S("a,b"), S("plain"), T(atomtype_semicolon), T(atomtype_comma), T(atomtype_dollar, 3),
           Y("1-foo"), S("$1x"), object_atom});
    atom out[12];
    // Marks each slot so that the ones left alone can be told apart. Ten atoms are saved but three
    // marks remain: the last atom, a null object, writes nothing into its slot.
    for (atom& o : out)
        o = S("unwritten");
    atombuf_save(b.x, out, 12);  // at most the count is written
    EXPECT_EQ(buf_text(12, out),
              "L1 F2.5 Sa\\,b Splain S; S, S$3 S$1-foo S\\$1x Sunwritten Sunwritten Sunwritten");
    // The other side of the limit: room for 1 against a count of 10.
    atombuf_save(b.x, out, 1);
}

// --- changing ---------------------------------------------------------------------------------------

TEST(AtombufChange, EnteredAtomsAreConverted)
{
    Buf b("a");
    std::vector<atom> more = {S(";"), S("$1"), S("$2-x"), S(","), S("a\\ b"), S("$12")};
    atombuf_append(&b.x, nullptr, long(more.size()), more.data());
    EXPECT_EQ(buf_text(b.x), "Sa ; D1 Y2-x , Sa b S$12");
    EXPECT_EQ(more[1].a_type, atomtype_symbol);  // the caller's atoms are left alone
    std::vector<atom> front = {S("p"), S("$3")};
    atombuf_prepend(&b.x, nullptr, 2, front.data());
    EXPECT_EQ(buf_text(b.x), "Sp D3 Sa ; D1 Y2-x , Sa b S$12");
    std::vector<atom> replacement = {S("new")};
    atombuf_replace(&b.x, nullptr, 1, replacement.data());
    EXPECT_EQ(buf_text(b.x), "Snew");
    // No atoms and a null array empty the list.
    atombuf_replace(&b.x, nullptr, 0, nullptr);
    EXPECT_EQ(atombuf_count(b.x), 0);
}

TEST(AtombufChange, SetConvertsARangeInPlace)
{
    // atombuf_new stores symbols as given, so nothing is converted until atombuf_set runs over a
    // range.
    Buf b({S("$1"), S(";"), S("$2"), S(",")});
    atombuf_set(b.x, 1, 2);
    EXPECT_EQ(buf_text(b.x), "S$1 ; D2 S,");
    // From index 0 a count of 0 means the whole buffer: "$1" and "," are converted now, and the
    // two done before stay as they are.
    atombuf_set(b.x, 0, 0);
    EXPECT_EQ(buf_text(b.x), "D1 ; D2 ,");
    atombuf_set(b.x, 3, 50);  // cut to the count
    // A start beyond the end and a null buffer must both return without touching an atom.
    atombuf_set(b.x, 9, 1);
    atombuf_set(nullptr, 0, 0);
}

TEST(AtombufRead, NextFirstSubstAndMisc)
{
    Buf b({L(1), L(2)});
    long index = 0;
    atom a;
    EXPECT_EQ(atombuf_next(b.x, &index, &a), 0);
    EXPECT_EQ(atombuf_next(b.x, &index, &a), 0);
    EXPECT_EQ(atom_getlong(&a), 2);
    // At the end the result is 1 and index stays at the count.
    EXPECT_EQ(atombuf_next(b.x, &index, &a), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(atombuf_firstatom(b.x, &a), 0);
    EXPECT_EQ(atom_getlong(&a), 1);
    atom nine = L(9);
    atombuf_subst(b.x, &nine, 1);
    // Index 2 equals the count and -1 lies below it; both are ignored, so only the second atom has
    // changed.
    atombuf_subst(b.x, &nine, 2);
    atombuf_subst(b.x, &nine, -1);
    EXPECT_EQ(buf_text(b.x), "L1 L9");
    Buf empty("");
    EXPECT_EQ(atombuf_firstatom(empty.x, &a), 1);

    // By these rows a first symbol p or patcher gives 1, or 3 when a comma follows. Other text
    // with a semicolon gives 2. "pp" gives 0, so the whole name has to match, and a comma alone
    // does not count.
    const struct {
        const char* text;
        short misc;
    } cases[] = {
        {"p foo", 1}, {"patcher", 1}, {"t b ; x", 2}, {"patcher ;", 1}, {"p a , b", 3}, {"", 0}, {"pp", 0}, {"x ,", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Buf m(c.text);
        EXPECT_EQ(atombuf_misc(m.x), c.misc);
    }
}

TEST(AtombufArgs, ReplacesPoundArguments)
{
    Buf b({S("#1-x"), S("#0"), S("plain")});
    const atom args[2] = {S("zero"), F(3.14159)};
    // The result says whether anything was replaced, not how many: two atoms change here and it is
    // 1. Numbering starts at 0, so "#1" is the second argument, and inside a longer text its float
    // is cut to two decimals.
    EXPECT_EQ(atombuf_replacepoundargs(b.x, 2, args), 1);
    EXPECT_EQ(buf_text(b.x), "S3.14-x Szero Splain");
    EXPECT_EQ(atombuf_replacepoundargs(b.x, 2, args), 0);

    Buf d({S("$1-y")});
    EXPECT_EQ(atombuf_replaceargs(d.x, 2, args, '$', 0), 1);
    EXPECT_EQ(buf_text(d.x), "S3.14-y");
}

TEST(AtombufArgs, GetHandleTakesTheLongsAfterTheName)
{
    symbol* table = gensym("table");
    // Longs are collected up to the first atom of another type: table 4 x 5 gives just 4 and logs
    // the rest as extra baggage. A list that does not begin with the wanted symbol gives 1.
    const struct {
        std::vector<atom> atoms;
        short result;
        std::vector<long> values;
        bool baggage;
    } cases[] = {
        {{S("table"), L(1), L(2), L(3)}, 0, {1, 2, 3}, false},
        {{S("table")}, 0, {}, false},
        {{S("table"), L(4), S("x"), L(5)}, 0, {4}, true},
        {{S("other"), L(1)}, 1, {}, false},
        {{L(1)}, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(buf_text(long(c.atoms.size()), c.atoms.data()));
        kiv::test::LogCapture log;
        long** h = nullptr;
        long count = -1;
        EXPECT_EQ(atombuf_gethandle(long(c.atoms.size()), c.atoms.data(), &h, &count, table), c.result);
        EXPECT_EQ(log.contains("extra baggage after table"), c.baggage);
        // After a refusal there is no handle to read or free.
        if (c.result != 0)
            continue;
        // A name with no longs after it must still give a handle, with a count of 0.
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(std::vector<long>(*h, *h + count), c.values);
        sysmem_freehandle(reinterpret_cast<t_handle>(h));
    }
}

// --- evaluation ---------------------------------------------------------------------------------------

struct Received {
    // Text copies, so they stay readable after the sent atoms are gone.
    std::string selector;
    std::string atoms;
};

// A small receiver class: every message it understands is recorded; each answers the object.
struct Receiver {
    // Has to come first: the same pointer is used as an object* and as a Receiver*.
    object ob;
    // Not owned. object_alloc runs no C++ constructor, so the fixture sets this before any message
    // is sent.
    std::vector<Received>* log;
};

// One handler serves four selectors, so s tells which message came. The returned x is what
// atombuf_eval gives back to its caller.
void* receiver_gimme(Receiver* x, symbol* s, t_atom_long ac, atom* av)
{
    x->log->push_back({s->name, buf_text(long(ac), av)});
    return x;
}

kivclass* receiver_class()
{
    // Built on the first call and shared by the later tests.
    static kivclass* const c = [] {
        kivclass* k = class_new("evalreceiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        // "bar" is sent by name; the other three receive messages that begin with a number, so
        // "foo 7" arrives as int and "foo 1 2" as list.
        for (const char* selector : {"bar", "list", "int", "float"})
            class_addmethod(k, kiv::objects::as_method(&receiver_gimme), selector, atomtype_gimme, 0);
        return k;
    }();
    return c;
}

class AtombufEval : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto* r : {&foo, &other}) {
            *r = static_cast<Receiver*>(object_alloc(receiver_class()));
            (*r)->log = &received;
        }
        gensym("foo")->binding = foo;
        gensym("other")->binding = other;
    }
    void TearDown() override
    {
        // Unbind before freeing, or a later test could send to a freed object through the global
        // symbol.
        gensym("foo")->binding = nullptr;
        gensym("other")->binding = nullptr;
        object_free(foo);
        object_free(other);
    }
    // Joins the messages in order of arrival, such as "bar L1 | int L2".
    std::string got() const
    {
        std::string out;
        for (const Received& r : received)
            out += (out.empty() ? "" : " | ") + r.selector + (r.atoms.empty() ? "" : " " + r.atoms);
        return out;
    }
    Receiver* foo = nullptr;
    Receiver* other = nullptr;
    std::vector<Received> received;
};

TEST_F(AtombufEval, DollarArgumentsComeFromTheGivenAtoms)
{
    Buf b("foo bar $1");
    // In evaluation "$1" is the first given atom, unlike the replace functions, where number 1 is
    // the second.
    atom five = L(5);
    EXPECT_EQ(atombuf_eval(b.x, 1, &five, nullptr), foo);
    EXPECT_EQ(got(), "bar L5");

    received.clear();
    kiv::test::LogCapture log;
    // With no atoms the reference is logged, yet the message still goes out with the symbol "$1"
    // in its place.
    atombuf_eval(b.x, 0, nullptr, nullptr);
    EXPECT_EQ(got(), "bar S$1");
    EXPECT_TRUE(log.contains("\"$\" variable out of range (1)"));
}

TEST_F(AtombufEval, AtMostNineteenArgumentsAreTaken)
{
    // References beyond $9 come from atoms (the lexer reads "$20" as a name).
    Buf b({S("foo"), S("bar"), T(atomtype_dollar, 1), T(atomtype_dollar, 9), T(atomtype_dollar, 19),
           T(atomtype_dollar, 20), Y("1-x")});
    // Of 25 atoms the first nineteen count: reference 19 gives L19, while 20 is logged and sent as
    // the symbol "$20".
    std::vector<atom> args;
    for (int i = 1; i <= 25; ++i)
        args.push_back(L(i));
    kiv::test::LogCapture log;
    atombuf_eval(b.x, long(args.size()), args.data(), nullptr);
    EXPECT_EQ(got(), "bar L1 L9 L19 S$20 S1-x");
    EXPECT_TRUE(log.contains("\"$\" variable out of range (20)"));
}

TEST_F(AtombufEval, TypedPlaceholdersAreZeros)
{
    Buf b("#i1 #f2");
    // The receiver is passed in, so the text holds arguments only, and two numbers make a list
    // message.
    EXPECT_EQ(aeval(b.x->count, b.x->atoms, 0, nullptr, reinterpret_cast<object*>(foo)), foo);
    EXPECT_EQ(got(), "list L0 F0");
    ASSERT_EQ(received.size(), 1u);

    received.clear();
    // A single float goes out as float, not as a list of one.
    Buf single("#f3");
    aeval(single.x->count, single.x->atoms, 0, nullptr, reinterpret_cast<object*>(foo));
    EXPECT_EQ(got(), "float F0");
}

TEST_F(AtombufEval, SeparatorsAndReceivers)
{
    // A comma keeps the receiver and starts a new message; a semicolon ends both, so the next atom
    // names a receiver. A receiver that cannot be resolved loses its own messages only: in "nobody
    // bar 1; foo bar 2" the second part still arrives. In "foo , ; bar 1" the empty parts send
    // nothing and bar is taken for a receiver.
    const struct {
        const char* text;
        std::vector<atom> args;
        const char* got;
        const char* error;  // null: none
    } cases[] = {
        {"foo bar 1, bar 2; other bar 3", {}, "bar L1 | bar L2 | bar L3", nullptr},
        {"foo 7", {}, "int L7", nullptr},
        {"foo 1 2", {}, "list L1 L2", nullptr},
        {"nobody bar 1; foo bar 2", {}, "bar L2", "nobody: no such object"},
        {"$1 bar 1", {S("other")}, "bar L1", nullptr},
        {"$1 bar 1; foo bar 2", {L(3)}, "bar L2", "3: not a symbol"},
        {"$2 bar 1", {S("other")}, "", "$2: argument out of range"},
        {"$3-name bar 1", {S("x")}, "", "$3-name: argument out of range"},
        {"5 bar; foo bar 4", {}, "bar L4", "5: not a symbol"},
        {"foo bar 1 , 2", {}, "bar L1 | int L2", nullptr},
        {"foo , ; bar 1", {}, "", "bar: no such object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both receivers write to this list, so a row shows the order of messages but not who got
        // them.
        received.clear();
        kiv::test::LogCapture log;
        Buf b(c.text);
        atombuf_eval(b.x, long(c.args.size()), c.args.empty() ? nullptr : c.args.data(), nullptr);
        EXPECT_EQ(got(), c.got);
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << c.error;
        }
    }
}

TEST_F(AtombufEval, DollarSymbolReceiverJoinsTheArgumentText)
{
    // "$1-foo" with the argument x is looked up as the symbol "x-foo".
    gensym("x-foo")->binding = foo;
    Buf b("$1-foo bar 2");
    atom arg = S("x");
    atombuf_eval(b.x, 1, &arg, nullptr);
    EXPECT_EQ(got(), "bar L2");
    // TearDown clears just foo and other, so extra bindings are undone here.
    gensym("x-foo")->binding = nullptr;
}

TEST_F(AtombufEval, BindingsThatAreNotObjectsAreRefused)
{
    // Readable zero bytes, so the object check has memory to look at and finds no valid header.
    static char not_an_object[64] = {};
    gensym("fake")->binding = not_an_object;
    kiv::test::LogCapture log;
    Buf b("fake bar 1; foo bar 2");
    atombuf_eval(b.x, 0, nullptr, nullptr);
    EXPECT_EQ(got(), "bar L2");
    EXPECT_TRUE(log.contains("fake: no such object"));
    gensym("fake")->binding = nullptr;
}

TEST_F(AtombufEval, BadArgumentsDropTheMessage)
{
    atom obj;
    atom_setobj(&obj, foo);
    // An object atom among the arguments drops its whole message, and the one after the semicolon
    // is still sent.
    Buf b({S("foo"), S("bar"), obj, T(atomtype_semicolon), S("foo"), S("bar"), L(2)});
    kiv::test::LogCapture log;
    atombuf_eval(b.x, 0, nullptr, nullptr);
    EXPECT_EQ(got(), "bar L2");
    EXPECT_TRUE(log.contains("bad argument (4)"));
}

TEST_F(AtombufEval, LongMessagesUseABlock)
{
    std::string text = "foo bar";
    for (int i = 0; i < 600; ++i)
        text += " " + std::to_string(i);
    Buf b(text.c_str());
    atombuf_eval(b.x, 0, nullptr, nullptr);
    // All 600 numbers must arrive in one message. The values stop at 599, so "L599" can match the
    // last atom only.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].atoms.substr(0, 8), "L0 L1 L2");
    EXPECT_NE(received[0].atoms.find("L599"), std::string::npos);
}

}  // namespace
