/*
 * Exercises the binbuf, a growable store of atoms, and the evaluator that turns its contents into
 * messages. A handle holds a zero-ended area of one-byte types followed by 8-byte words, and
 * separators have a type but no word, so positions are given as an atom index plus a byte offset
 * into the words. The storage tests build buffers and compare their atoms as text. The evaluation
 * tests bind recorders to symbols, run a buffer, and compare the delivered messages and the logged
 * lines, both of which the fixture accumulates until they are cleared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "support/log_capture.h"
#include "kernel/symbols/test_binbuf_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using kiv::test::atoms_of;
using kiv::test::Recorder;
using kiv::test::describe;
using kiv::test::F;
using kiv::test::L;
using kiv::test::S;
using kiv::test::T;
using kiv::test::Y;

class Binbuf : public kiv::test::BinbufFixture {};

// Each value equals its position, so an atom lost or shifted by a move shows up as a wrong number.
std::vector<atom> counted_longs(int n)
{
    std::vector<atom> atoms;
    for (int i = 0; i < n; ++i)
        atoms.push_back(L(i));
    return atoms;
}

// --- storage -------------------------------------------------------------------------------

TEST_F(Binbuf, NewBinbufIsEmpty)
{
    binbuf* b = make({});
    EXPECT_EQ(b->typesize, 8);
    EXPECT_EQ(b->count, 0);
    // An empty buffer still uses 8 bytes: the type area exists from the start and its first byte
    // is the zero that ends it.
    EXPECT_EQ(b->used, 8);
    EXPECT_EQ(sysmem_handlesize(b->handle), 8);
    EXPECT_EQ((*b->handle)[0], 0);
    EXPECT_EQ(binbuf_countatoms(b), 0);
    EXPECT_EQ(object_classname(b), gensym("binbuf"));
    long index = 0, word = 0;
    // Starts as a long so that the check below proves the failed read overwrites it with the empty
    // type.
    atom a = L(7);
    EXPECT_EQ(binbuf_getatom(b, &index, &word, &a), 1);
    EXPECT_EQ(a.a_type, atomtype_none);
}

TEST_F(Binbuf, TypeAreaGrowsInStepsOfEightAndWordsFollowIt)
{
    // The area needs one byte per atom plus the ending zero, rounded up to 8. Seven atoms fit in 8
    // bytes, but eight need 9 and so take 16. With growmore set, 40 atoms get 8 bytes beyond the
    // 48 they need.
    const struct {
        int atoms;
        short growmore;
        long typesize;
    } cases[] = {{9, 0, 16}, {40, 0, 48}, {40, 1, 56}, {7, 0, 8}, {8, 0, 16}};
    for (const auto& c : cases) {
        binbuf* b = binbuf_new();
        std::vector<atom> atoms = counted_longs(c.atoms);
        ASSERT_EQ(binbuf_insq(b, static_cast<short>(atoms.size()), atoms.data(), c.growmore, 0), 0);
        EXPECT_EQ(b->typesize, c.typesize) << c.atoms << " atoms, growmore " << c.growmore;
        EXPECT_EQ(b->used, c.typesize + 8 * c.atoms);
        EXPECT_EQ(sysmem_handlesize(b->handle), b->used);
        const char* p = *b->handle;
        EXPECT_EQ(p[0], atomtype_long);
        EXPECT_EQ(p[c.atoms], 0);
        // Words start right after the type area, so the last of 9 atoms lies at 16 + 8 * 8 = 80.
        // Copying the bytes avoids reading a long through a char pointer.
        t_atom_long last;
        std::memcpy(&last, p + b->typesize + 8 * (c.atoms - 1), 8);
        EXPECT_EQ(last, c.atoms - 1);
        freeobject(b);
    }
}

TEST_F(Binbuf, AppendsKeepEarlierAtomsWhenTheTypeAreaMoves)
{
    binbuf* b = make({S("a"), T(atomtype_semicolon), F(2.5)});
    // Three atoms fit the first 8 type bytes; 21 more do not, so the words already stored have to
    // move up. Position 22 is then the long 19, after the 3 earlier atoms.
    std::vector<atom> more = counted_longs(20);
    more.push_back(T(atomtype_comma));
    binbuf_insq(b, static_cast<short>(more.size()), more.data(), 1, 0);
    std::vector<atom> read = atoms_of(b);
    ASSERT_EQ(read.size(), 24u);
    EXPECT_EQ(describe({read.begin(), read.begin() + 5}), "S[a] ; F2.5 L0 L1");
    EXPECT_EQ(describe(read.back()), ",");
    EXPECT_EQ(describe(read[22]), "L19");
}

TEST_F(Binbuf, InsertConvertsPoundReferencesAndEndsTheMessage)
{
    binbuf* b = make({});
    // A "#" with a single digit becomes an argument reference, and with text after the digit a
    // symbol holding one. "#12" and a bare "#" stay ordinary symbols. The closing semicolon is
    // added by the insert itself.
    std::vector<atom> atoms = {S("#1"), S("#2-x"), S("#12"), S("#"), L(5)};
    binbuf_insert(b, nullptr, static_cast<short>(atoms.size()), atoms.data());
    EXPECT_EQ(describe(atoms_of(b)), "D1 Y[2-x] S[#12] S[#] L5 ;");
    EXPECT_EQ(describe(atoms[0]), "D1");  // converted in the caller's array

    // 5000 still fits the short count. The message is cut to 4096 atoms and its semicolon makes
    // 4097.
    std::vector<atom> many = counted_longs(5000);
    binbuf_clear(b);
    binbuf_insert(b, nullptr, static_cast<short>(many.size()), many.data());
    EXPECT_EQ(binbuf_countatoms(b), 4097);
    EXPECT_THAT(core.lines(), ElementsAre("warning: message too long"));
}

TEST_F(Binbuf, SetAndAppendConvertDollarsSeparatorsAndEscapes)
{
    const struct {
        const char* name;
        const char* atom;
    } cases[] = {
        {"$1", "D1"},          {"$9", "D9"},           {"$1-x", "Y[1-x]"},  {"$10", "Y[10]"},
        {"$12", "S[$12]"},     {"$0", "S[$0]"},        {"$", "S[$]"},       {"$1\\,x", "Y[1,x]"},
        {"$a\\;b", "S[$a;b]"}, {",", ","},             {",x", ","},         {";", ";"},
        {"a\\,b", "S[a,b]"},   {"a\\\\b\\", "S[a\\b]"}, {"plain", "S[plain]"},
    };
    for (const auto& c : cases) {
        binbuf* b = make({});
        atom a = S(c.name);
        binbuf_set(b, nullptr, 1, &a);
        EXPECT_EQ(describe(atoms_of(b)), c.atom) << c.name;
    }
    // Set discards "old", while append keeps what is there. Neither adds a semicolon, unlike
    // insert.
    binbuf* b = make({S("old")});
    std::vector<atom> first = {S("x"), S("$1")};
    binbuf_set(b, nullptr, 2, first.data());
    std::vector<atom> second = {S(";"), F(1.5)};
    binbuf_append(b, nullptr, 2, second.data());
    EXPECT_EQ(describe(atoms_of(b)), "S[x] D1 ; F1.5");

    // The class's "set" and "append" messages take the whole argument list.
    std::vector<atom> args = {S("m"), L(2)};
    typedmess(b, gensym("set"), 2, args.data());
    typedmess(b, gensym("append"), 1, args.data());
    EXPECT_EQ(describe(atoms_of(b)), "S[m] L2 S[m]");
}

TEST_F(Binbuf, DeleteRemovesWholeAtomsAndRefusesMismatchedRanges)
{
    // The four numbers are first and end atom, then first and end word byte. Separators take no
    // word, so atoms 1 to 4 (1, ";" and b) cover bytes 8 to 24, and a range ending at 16 would
    // split the atoms from their values.
    binbuf* b = make({S("a"), L(1), T(atomtype_semicolon), S("b"), L(2), T(atomtype_semicolon)});
    binbuf_delete(b, 1, 4, 8, 16);  // words do not match: refused
    binbuf_delete(b, 1, 7, 8, 32);  // beyond the count: refused
    binbuf_delete(b, -1, 2, 0, 16);
    EXPECT_EQ(binbuf_countatoms(b), 6);
    binbuf_delete(b, 1, 4, 8, 24);  // 1 ; b
    EXPECT_EQ(describe(atoms_of(b)), "S[a] L2 ;");
    // The area is already at its 8-byte minimum, so only words are given back: two remain, for a
    // and 2.
    EXPECT_EQ(b->typesize, 8);
    EXPECT_EQ(b->used, 8 + 16);
    EXPECT_EQ(sysmem_handlesize(b->handle), b->used);
    binbuf_delete(b, 0, 3, 0, 16);
    EXPECT_EQ(binbuf_countatoms(b), 0);
    EXPECT_EQ((*b->handle)[0], 0);

    // Separators alone: the type area keeps 8 bytes, so later words stay readable.
    binbuf* seps = make({T(atomtype_semicolon), T(atomtype_comma), T(atomtype_semicolon), T(atomtype_comma)});
    binbuf_delete(seps, 0, 2, 0, 0);
    std::vector<atom> more = {L(42), S("z")};
    binbuf_insq(seps, 2, more.data(), 0, 0);
    EXPECT_EQ(describe(atoms_of(seps)), "; , L42 S[z]");

    // A larger buffer shrinks its type area by the even part of the removed count.
    binbuf* big = make(counted_longs(20));
    // 20 types and the ending zero need 21 bytes, rounded up to 24. Removing 5 atoms takes 4 off,
    // leaving 20, so the words no longer begin at a multiple of 8. The append below checks that
    // later inserts cope with that.
    EXPECT_EQ(big->typesize, 24);
    binbuf_delete(big, 2, 7, 16, 56);
    EXPECT_EQ(big->typesize, 20);
    std::vector<atom> read = atoms_of(big);
    ASSERT_EQ(read.size(), 15u);
    EXPECT_EQ(describe({read.begin(), read.begin() + 3}), "L0 L1 L7");
    std::vector<atom> tail = {S("end")};
    binbuf_insq(big, 1, tail.data(), 0, 0);
    EXPECT_EQ(describe(atoms_of(big).back()), "S[end]");
}

TEST_F(Binbuf, CursorReadersOfSemicolonsAndLongs)
{
    binbuf* b = make({T(atomtype_semicolon), L(0x100000005LL), S("x")});
    long index = 0, word = 0;
    // The return value is 0 for a semicolon and 1 for anything else, but the cursor advances
    // either way. The semicolon moves only the index; the long also moves the word offset by 8.
    EXPECT_EQ(binbuf_getsemi(b, &index, &word), 0);
    EXPECT_EQ(binbuf_getsemi(b, &index, &word), 1);  // moves past the long
    EXPECT_EQ(index, 2);
    EXPECT_EQ(word, 8);
    // Puts the cursor back on the long. The word offset is 0 because the semicolon before it has
    // no word.
    index = 1;
    word = 0;
    int v = 0;
    EXPECT_EQ(binbuf_getint32(b, &index, &word, &v), 0);
    // Only the low 32 bits survive: 0x100000005 reads as 5.
    EXPECT_EQ(v, 5);
    // A symbol is reported as a failure yet still consumed, so the index reaches 3. At the end of
    // the buffer both readers fail and leave the index there.
    EXPECT_EQ(binbuf_getint32(b, &index, &word, &v), 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(binbuf_getint32(b, &index, &word, &v), 1);
    EXPECT_EQ(binbuf_getsemi(b, &index, &word), 1);
    EXPECT_EQ(index, 3);
}

TEST_F(Binbuf, HandlesFormatsAndTables)
{
    binbuf* b = make({});
    t_handle h = sysmem_newhandle(3 * sizeof(long));
    long values[3] = {4, -5, 6};
    std::memcpy(*h, values, sizeof values);
    binbuf_inshandle(b, reinterpret_cast<long**>(h), 10);  // at most what the handle holds
    EXPECT_EQ(describe(atoms_of(b)), "L4 L-5 L6");
    // The insert copied the values, so the handle still belongs to the caller.
    sysmem_freehandle(h);

    binbuf_clear(b);
    // The "x" is not a known letter: it adds no atom and consumes no argument. Four arguments and
    // the closing semicolon therefore give five atoms.
    binbuf_vinsert(b, "lxfso", -3, 0.1, gensym("s"), b);
    std::vector<atom> read = atoms_of(b);
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(describe({read.begin(), read.begin() + 3}), "L-3 F0.1 S[s]");
    // Floats are stored at single precision, so the value differs from the double 0.1.
    EXPECT_EQ(read[1].a_w.w_float, static_cast<double>(0.1f));
    EXPECT_EQ(read[3].a_w.w_obj, b);
    binbuf_clear(b);
    // The format has 40 letters but only 32 arguments follow. Reading must stop at 32, since
    // fetching a variadic argument that was not passed is undefined behaviour.
    binbuf_vinsert(b, std::string(40, 'l').c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                   18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    EXPECT_EQ(binbuf_countatoms(b), 33);  // 32 atoms and ";"

    binbuf* table = parse("table 1 2 3");
    EXPECT_EQ(binbuf_chkload(table), 1);
    long** th = nullptr;
    long n = 0;
    // The returned handle is a new one for the caller to free, and n counts longs, not bytes. A
    // name that does not match the first atom gives 1.
    ASSERT_EQ(binbuf_gethandle(table, &th, &n, gensym("table")), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ((*th)[2], 3);
    sysmem_freehandle(reinterpret_cast<t_handle>(th));
    EXPECT_EQ(binbuf_gethandle(table, &th, &n, gensym("other")), 1);

    binbuf* baggage = parse("table 1 x 2");
    // Collection stops at the first atom that is not a long, so only the 1 is returned. The call
    // still succeeds and just warns about the rest.
    ASSERT_EQ(binbuf_gethandle(baggage, &th, &n, gensym("table")), 0);
    EXPECT_EQ(n, 1);
    sysmem_freehandle(reinterpret_cast<t_handle>(th));
    EXPECT_THAT(core.lines(), ElementsAre("warning: extra baggage after table"));

    const struct {
        // The first atom decides: "foo kiv" fails although a recognised word comes second, and an
        // empty buffer fails too.
        const char* text;
        short load;
    } loads[] = {{"kiv foo", 1}, {"new", 1}, {"#N vpatcher", 1}, {"table", 1}, {"foo kiv", 0}, {"1", 0}, {"", 0}};
    for (const auto& c : loads)
        EXPECT_EQ(binbuf_chkload(parse(c.text)), c.load) << c.text;
}

// --- evaluation ----------------------------------------------------------------------------

TEST_F(Binbuf, EvaluationSendsEachMessageToItsReceiver)
{
    bind("foo");
    bind("baz");
    // A comma keeps the receiver and starts another message, so 3 also goes to baz. A semicolon
    // makes the next atom name a new receiver.
    binbuf_eval(parse("foo bar 1 ; baz 2 , 3"), 0, nullptr, nullptr);
    EXPECT_THAT(messages, ElementsAre("foo: bar L1", "baz: int 2", "baz: int 3"));
    EXPECT_THAT(core.lines(), IsEmpty());
}

TEST_F(Binbuf, DeliveryByTheFirstAtom)
{
    // With a receiver passed in, the first atom is already part of the message. A symbol is the
    // message name; a lone number goes as int or float, and several atoms starting with a number
    // go as a list.
    Recorder* target = bind("target");
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 2 3", "target: list L1 L2 L3"},
        {"1", "target: int 1"},
        {"2.5", "target: float 2.5"},
        {"2.5 x", "target: list F2.5 S[x]"},
        {"sym a 1", "target: sym S[a] L1"},
        {"$3", "target: int 0"},  // a missing argument reads as 0
    };
    for (const auto& c : cases) {
        messages.clear();
        atom arg = S("only");
        binbuf_eval(parse(c.text), 1, &arg, target);
        EXPECT_THAT(messages, ElementsAre(c.message)) << c.text;
    }
}

TEST_F(Binbuf, ArgumentsReplaceDollars)
{
    bind("foo");
    bind("foo-x");
    std::vector<atom> args = {S("foo"), L(7), F(0.5)};
    // Arguments count from 1 here, so "$1" is foo and "$1-x" joins into foo-x, which is looked up
    // as a receiver. "$0" is a number generated for this evaluation.
    binbuf_eval(parse("$1 5 ; $1-x $2 $3 $1-y ; foo $0-z"), 3, args.data(), nullptr);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "foo: int 5");
    EXPECT_EQ(messages[1], "foo-x: list L7 F0.5 S[foo-y]");
    EXPECT_THAT(messages[2], ::testing::MatchesRegex("foo: [0-9]+-z"));

    // binbuf_make uses the caller's atoms as they are: "$1" is the second.
    messages.clear();
    std::vector<atom> made = {S("zero"), S("one")};
    binbuf_make(parse("foo $1"), 2, made.data(), nullptr);
    EXPECT_THAT(messages, ElementsAre("foo: one"));

    // Every evaluation gets a fresh "$0"; argpad pads to ten.
    atom padded[10];
    short count = 0;
    // Slot 0 receives the fresh number, the caller's atoms follow from slot 1, and zeros fill the
    // remainder, so the output array needs room for ten.
    argpad(1, args.data(), &count, padded);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(describe(padded[1]), "S[foo]");
    EXPECT_EQ(describe(padded[9]), "L0");
    atom again[10];
    argpad(0, nullptr, &count, again);
    EXPECT_GT(again[0].a_w.w_long, padded[0].a_w.w_long);
}

TEST_F(Binbuf, ErrorsSkipToTheNextSeparator)
{
    Recorder* foo = bind("foo");
    int not_an_object = 0;
    // Points the symbol at something that is not an object, to show that a binding is checked
    // before use and reported like a missing one.
    gensym("fake")->binding = &not_an_object;
    // A bad head or an undeliverable argument drops the message up to the next separator. After a
    // comma the receiver is kept if one was found; otherwise the next atom is read as a receiver,
    // as in the last case. An out-of-range "$" among the arguments only logs an error, and its
    // text is sent as a symbol.
    const struct {
        std::vector<atom> atoms;
        std::vector<const char*> messages;
        std::vector<const char*> lines;
    } cases[] = {
        {{S("nope"), L(1), T(atomtype_semicolon), S("foo"), L(2)}, {"foo: int 2"}, {"error: nope: no such object"}},
        {{S("fake"), L(1), T(atomtype_semicolon), S("foo"), L(2)}, {"foo: int 2"}, {"error: fake: no such object"}},
        {{L(5), S("x"), T(atomtype_semicolon), S("foo"), L(3)}, {"foo: int 3"}, {"error: 5: not a symbol"}},
        {{T(atomtype_dollar, 10), L(1)}, {}, {"error: $10: argument out of range"}},
        {{T(atomtype_dollar, 1), L(1)}, {}, {"error: 3: not a symbol"}},
        {{Y("x-1"), L(1)}, {}, {"error: $x-1: argument out of range"}},
        {{S("foo"), T(atomtype_dollar, 10), T(atomtype_dollar, 0)},
         {"foo: $10 S[$0]"},
         {"error: \"$\" variable out of range", "error: \"$\" variable out of range"}},
        {{S("foo"), Y("x-y")}, {"foo: x-y"}, {"error: \"$\" variable out of range"}},
        {{S("foo"), S("a"), T(atomtype_object, 0), L(1), T(atomtype_comma), L(2)},
         {"foo: int 2"},
         {"error: : bad argument"}},
        {{S("foo"), T(atomtype_gimme), T(atomtype_semicolon), S("foo"), L(4)}, {"foo: int 4"}, {"error: ?: bad argument"}},
        {{S("foo"), L(1), T(atomtype_comma), L(2), T(atomtype_semicolon), L(3)},
         {"foo: int 1", "foo: int 2"},
         {"error: 3: not a symbol"}},
        {{S("nope"), L(1), T(atomtype_comma), S("foo"), L(2)}, {"foo: int 2"}, {"error: nope: no such object"}},
    };
    for (const auto& c : cases) {
        messages.clear();
        core.clear();
        atom arg = L(3);
        binbuf_eval(make(c.atoms), 1, &arg, nullptr);
        EXPECT_EQ(messages, std::vector<std::string>(c.messages.begin(), c.messages.end())) << describe(c.atoms);
        EXPECT_EQ(core.lines(), std::vector<std::string>(c.lines.begin(), c.lines.end())) << describe(c.atoms);
    }
    // The symbol outlives this function, so the pointer to a local variable must not stay bound.
    gensym("fake")->binding = nullptr;

    // An object argument at the head of a message cannot be delivered.
    messages.clear();
    core.clear();
    std::vector<atom> object_arg = {S("zero"), T(atomtype_object)};
    atom_setobj(&object_arg[1], foo);
    binbuf_make(parse("foo $1"), 2, object_arg.data(), nullptr);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_THAT(core.lines(), ElementsAre("error: badly formed message"));
}

TEST_F(Binbuf, StackSizesBoundMessages)
{
    Recorder* foo = bind("foo");
    binbuf* b = parse("foo a b c ; foo d");
    // A stack of 2 cannot take the three atoms a b c, but the evaluation goes on after the
    // semicolon and d still arrives.
    binbuf_eval_dynamic(b, 0, nullptr, nullptr, 2);
    EXPECT_THAT(messages, ElementsAre("foo: d"));
    EXPECT_THAT(core.lines(), ElementsAre("error: Message stack overflow"));

    messages.clear();
    binbuf_eval_dynamic(b, 0, nullptr, nullptr, 0);  // the used size plus 20
    binbuf_eval_dynamic(b, 0, nullptr, nullptr, 1000);
    // Both sizes are large enough, so each of the two calls delivers both messages.
    EXPECT_EQ(messages.size(), 4u);

    std::vector<atom> huge = counted_longs(5000);
    binbuf* big = make(huge);
    messages.clear();
    core.clear();
    // The plain evaluation has a fixed limit that 5000 atoms exceed, and nothing is delivered
    // rather than a shortened list. Size 0 takes the limit from the buffer, so the same content
    // passes.
    binbuf_eval(big, 0, nullptr, foo);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_THAT(core.lines(), ElementsAre("error: Message stack overflow"));
    binbuf_eval_dynamic(big, 0, nullptr, foo, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].substr(0, 19), "foo: list L0 L1 L2 ");
}

TEST_F(Binbuf, ResultIsWhatTheLastMessageReturned)
{
    Recorder* foo = bind("foo");
    EXPECT_EQ(binbuf_eval(parse("foo self"), 0, nullptr, nullptr), foo);
    EXPECT_EQ(binbuf_eval(parse("foo self ; foo other"), 0, nullptr, nullptr), nullptr);
    // A message that finds no receiver does not replace the result of the one before it, whereas a
    // delivered message returning null does.
    EXPECT_EQ(binbuf_eval(parse("foo self ; nope x"), 0, nullptr, nullptr), foo);
    EXPECT_EQ(binbuf_loadeval(parse("foo self"), 0, nullptr, nullptr), nullptr);  // not made by "#N"
}

TEST_F(Binbuf, NestedEvaluationUsesItsOwnStack)
{
    // A binbuf bound to a name receives "set" from the evaluation of another binbuf, and
    // the receiver of the inner evaluation is evaluated itself from inside a method.
    binbuf* inner = parse("x");
    gensym("inner_buf")->binding = inner;
    bind("foo");
    // The atoms after "set" become the contents of inner, replacing x. The semicolon ends them, so
    // "foo 3" is a message of the outer buffer.
    binbuf_eval(parse("inner_buf set foo 1 2 ; foo 3"), 0, nullptr, nullptr);
    gensym("inner_buf")->binding = nullptr;
    EXPECT_EQ(describe(atoms_of(inner)), "S[foo] L1 L2");
    // Runs the contents stored by the first evaluation, so its list is recorded after the outer
    // buffer's int 3.
    binbuf_eval(inner, 0, nullptr, nullptr);
    EXPECT_THAT(messages, ElementsAre("foo: int 3", "foo: list L1 L2"));
}

}  // namespace
