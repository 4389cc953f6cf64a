// Typed and untyped message dispatch: conversion of arguments, the messages of refused
// calls, and the fallbacks (per-object methods, typed wrappers, attributes, decorators,
// "obj:" selectors, "anything", the creation receiver).
#include <gtest/gtest.h>

#include "support/atoms.h"

#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "kiv/answerword.h"
#include "kiv/kernel.h"
#include "kiv/registry.h"
#include "object_test_support.h"
#include "classes/class_internal.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "test_dispatch_support.h"

using kiv::objects::as_method;
using kiv::test::PostRecorderTest;
using kiv::test::unique_name;

namespace {

// These are long so they compare directly with the kind fields of the test tables, where a
// negative kind means that no line is expected.
constexpr long kError = POST_KIND_ERROR;
constexpr long kWarning = POST_KIND_WARNING;
constexpr long kBug = POST_KIND_BUG;

// The header has to stay the first member, because the tests pass these as void* and cast them to
// object*. An instance zeroed with {} has magic 0, which several tests use as a damaged object.
struct dispatch_probe {
    object ob;
    t_atom_long value;
};

// What the last method received, as text ("l:3 f:2.5 s:name o:0x..."), and who got it.
std::string g_got;
// Counts calls since the last reset. Tests that expect a refusal set it to 0 first and then check
// that it stayed 0.
int g_calls = 0;
void* g_receiver = nullptr;

// The recording methods report here. The text is overwritten, not appended, so after two calls
// only the second can be seen, while g_calls tells that there were two.
void got(void* x, const std::string& text)
{
    ++g_calls;
    g_receiver = x;
    g_got = text;
}

std::string long_text(t_atom_long v)
{
    return "l:" + std::to_string(v);
}

// With %g a whole number loses its fraction, so 2.0 reads "f:2" and 2.5 reads "f:2.5". Six
// significant digits are kept, so smaller differences do not show in a comparison.
std::string float_text(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "f:%g", v);
    return buf;
}

// A null symbol is written out as "(null)", so a method that received none leaves a readable
// record instead of crashing the test.
std::string sym_text(symbol* s)
{
    return std::string("s:") + (s ? s->name : "(null)");
}

// The form of %p differs between platforms. Expected texts are therefore built with this same
// function and never written as literals.
std::string object_text(void* o)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "o:%p", o);
    return buf;
}

// The space goes before each atom but the first, so an empty list gives an empty text. A gimme
// record without atoms then ends right after the bar, as in "s:list | ".
std::string got_atoms_text(t_atom_long ac, const atom* av)
{
    std::string t;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (i)
            t += " ";
        switch (av[i].a_type) {
        case atomtype_long: t += long_text(av[i].a_w.w_long); break;
        case atomtype_float: t += float_text(av[i].a_w.w_float); break;
        case atomtype_symbol: t += sym_text(av[i].a_w.w_sym); break;
        case atomtype_object: t += object_text(av[i].a_w.w_obj); break;
        default: t += "?";
        }
    }
    return t;
}

// as_method erases the signature, so the parameters here have to agree with the type list given to
// class_addmethod: the receiver, then a long, then a double. A mismatch would compile and read the
// wrong argument registers or words.
void* m_lf(void* x, t_atom_long a, double b)
{
    got(x, long_text(a) + " " + float_text(b));
    return x;
}

void* m_l(void* x, t_atom_long a)
{
    got(x, long_text(a));
    return x;
}

void* m_f(void* x, double a)
{
    got(x, float_text(a));
    return x;
}

void* m_s(void* x, symbol* a)
{
    got(x, sym_text(a));
    return x;
}

void* m_o(void* x, void* a)
{
    got(x, object_text(a));
    return x;
}

void* m_none(void* x)
{
    got(x, "none");
    return x;
}

// The selector is recorded along with the atoms, which lets a test see under which name a fallback
// such as "anything" was entered.
void* m_gimme(void* x, symbol* s, t_atom_long ac, atom* av)
{
    got(x, sym_text(s) + " | " + got_atoms_text(ac, av));
    return x;
}

// The return value 7 and the result atom 42 differ on purpose: a test can tell the method's own
// code from what it stored in rv. rv is written without a check, so a call must supply it.
t_kiv_err m_gimmeback(void* x, symbol* s, t_atom_long ac, atom* av, atom* rv)
{
    got(x, sym_text(s) + " | " + got_atoms_text(ac, av));
    atom_setlong(rv, 42);
    return 7;
}

// Both words are read back as integers, so untyped calls can pass small numbers such as 3 and 4
// and find "poke 3 4". The answer 11 is no object, which shows that the return word comes back
// unchanged.
void* m_poke(void* x, void* a, void* b)
{
    got(x, "poke " + std::to_string(reinterpret_cast<t_atom_long>(a)) + " " +
               std::to_string(reinterpret_cast<t_atom_long>(b)));
    return reinterpret_cast<void*>(11);
}

// The class most tests send to; registered in "nobox".
kivclass* dispatch_probe_class()
{
    // The static is filled on the first call and shared by the tests after it, so the class is
    // built and registered once. Changing its methods or flags in one test would show in the
    // others.
    static kivclass* c = [] {
        kivclass* k = class_new(unique_name("dprobe").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
        class_addmethod(k, as_method(&m_lf), "lf", atomtype_long, atomtype_float, 0);
        class_addmethod(k, as_method(&m_l), "l", atomtype_long, 0);
        class_addmethod(k, as_method(&m_l), "loz", atomtype_long_or_zero, 0);
        class_addmethod(k, as_method(&m_f), "f", atomtype_float, 0);
        class_addmethod(k, as_method(&m_f), "foz", atomtype_float_or_zero, 0);
        class_addmethod(k, as_method(&m_s), "s", atomtype_symbol, 0);
        class_addmethod(k, as_method(&m_s), "soe", atomtype_symbol_or_empty, 0);
        class_addmethod(k, as_method(&m_o), "o", atomtype_object, 0);
        // No conversion exists for type 20, so a typed call with an argument ends in the "unknown
        // message argument type" line and m_l is not entered.
        class_addmethod(k, as_method(&m_l), "odd", 20, 0);
        class_addmethod(k, as_method(&m_none), "bang", 0);
        class_addmethod(k, as_method(&m_gimme), "list", atomtype_gimme, 0);
        class_addmethod(k, as_method(&m_gimme), "anything", atomtype_gimme, 0);
        // Type 66 is called like a gimme method: TypedCallForms expects the selector and the whole
        // atom list to arrive.
        class_addmethod(k, as_method(&m_gimme), "g66", 66, 0);
        class_addmethod(k, as_method(&m_gimmeback), "gb", atomtype_gimmeback, 0);
        // atomtype_cant closes this method to typed calls, which answer -1. Untyped calls still
        // reach it.
        class_addmethod(k, as_method(&m_poke), "poke", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

constexpr auto A = kiv::test::L;
constexpr auto Af = kiv::test::F;
constexpr auto As = kiv::test::S;
constexpr auto Ao = kiv::test::O;

// Each test gets a fresh probe in x and cleared records. g_made and g_freed are not reset here, so
// the tests that read them have to see to it themselves.
class Dispatch : public PostRecorderTest {
protected:
    void SetUp() override
    {
        PostRecorderTest::SetUp();
        x = object_alloc(dispatch_probe_class());
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use x
        // without checking it.
        ASSERT_NE(x, nullptr);
        g_calls = 0;
        g_got.clear();
        g_receiver = nullptr;
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: the probe is freed while the base fixture is still
        // set up.
        object_free(x);
        PostRecorderTest::TearDown();
    }

    // The vector is taken by value because typedmess wants atoms it may write to. The copy lives
    // until the call has returned, and an empty one passes a count of 0.
    void* send(const char* selector, std::vector<atom> av)
    {
        return typedmess(x, gensym(selector), t_atom_long(av.size()), av.data());
    }

    void* x = nullptr;
};

TEST_F(Dispatch, ArgumentsAreCheckedAndConverted)
{
    // An object argument may also be given as a symbol whose binding is an object. The first
    // symbol is bound to a live probe, the second to a zeroed header, which has to be reported as
    // garbage and not passed on.
    void* other = object_alloc(dispatch_probe_class());
    symbol* bound = gensym(unique_name("bound_to_object").c_str());
    bound->binding = other;
    dispatch_probe garbage{};
    symbol* bound_garbage = gensym(unique_name("bound_to_garbage").c_str());
    bound_garbage->binding = &garbage;

    struct Case {
        const char* selector;
        std::vector<atom> atoms;
        std::string received;  // empty: the method is not called
        long kind;             // the line posted (-1: none)
        std::string line;
        bool names_x;  // the line's source is the receiver
    };
    // Floats are cut toward zero for a long: 3.7 gives 3 and -3.7 gives -3, not -4. A NaN and
    // symbols such as "#1" count as 0, but "one" is refused. Too few atoms stop the call unless
    // the type has a default. Too many only warn: "l" with 5 and 6 is called with 5.
    const Case cases[] = {
        {"lf", {Af(3.7), A(2)}, long_text(3) + " " + float_text(2), -1, "", false},
        {"lf", {Af(-3.7), Af(2.5)}, long_text(-3) + " " + float_text(2.5), -1, "", false},
        {"loz", {}, long_text(0), -1, "", false},
        {"l", {}, "", kError, "missing arguments for message \"l\"", true},
        {"l", {A(5), A(6)}, long_text(5), kWarning, "extra arguments for message \"l\"", true},
        {"l", {As("#1")}, long_text(0), -1, "", false},
        {"l", {Af(NAN)}, long_text(0), -1, "", false},
        {"l", {As("one")}, "", kError, "bad arguments for message \"l\"", true},
        {"f", {A(5)}, float_text(5), -1, "", false},
        {"f", {As("#2")}, float_text(0), -1, "", false},
        {"foz", {}, float_text(0), -1, "", false},
        {"s", {A(3)}, "", kError, "bad arguments for message \"s\"", true},
        {"s", {As("word")}, sym_text(gensym("word")), -1, "", false},
        {"soe", {}, sym_text(gensym("")), -1, "", false},
        {"o", {Ao(other)}, object_text(other), -1, "", false},
        {"o", {As(bound->name)}, object_text(other), -1, "", false},
        {"o", {As("nobody_bound_here")}, "", kError, "nobody_bound_here: no such object", false},
        {"o", {As(bound_garbage->name)}, "", kBug, std::string(bound_garbage->name) + ": garbage object", false},
        {"odd", {A(1)}, "", kBug, "unknown message argument type", false},
        {"bang", {A(1)}, "none", kWarning, "extra arguments for message \"bang\"", true},
    };
    // Each case by a typed call and through an outlet connected to x.
    void* sender = object_alloc(dispatch_probe_class());
    // The outlet belongs to a second object, so x is purely the receiver on this route and "names
    // x" cannot be satisfied by the sender.
    void* out = outlet_new(sender, nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(outlet_add(out, x), 0);
    // Both routes run the same table, which holds them to the same conversions and the same posted
    // lines.
    for (const auto& [route, outlet] : {std::pair{"typedmess", false}, std::pair{"outlet", true}})
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(route) + ": " + k.selector + " " +
                     got_atoms_text(t_atom_long(k.atoms.size()), k.atoms.data()));
        // Cleared for each case, since a record or line left from the case before could otherwise
        // satisfy the checks below.
        posts.clear();
        g_calls = 0;
        g_got.clear();
        // The table is const and both routes take writable atoms, so each call works on its own
        // copy.
        std::vector<atom> av = k.atoms;
        if (outlet)
            outlet_anything(out, gensym(k.selector), short(av.size()), av.data());
        else
            send(k.selector, av);
        if (k.received.empty()) {
            EXPECT_EQ(g_calls, 0);
        } else {
            // Exactly one call is required, so a route that delivered the message twice would fail
            // even though the recorded text is right.
            EXPECT_EQ(g_calls, 1);
            EXPECT_EQ(g_got, k.received);
        }
        if (k.kind < 0) {
            // The streamed text is evaluated only when the check fails, so front() is never called
            // on an empty list of lines.
            EXPECT_TRUE(posts.lines().empty()) << posts.lines().front().text;
        } else {
            EXPECT_TRUE(posts.has(k.kind, k.line, k.names_x ? x : nullptr));
        }
    }
    object_free(sender);
    // Symbols outlive the test, while garbage lies on this stack frame and other is about to be
    // freed. Unbinding first keeps the symbols from pointing at dead memory.
    bound->binding = nullptr;
    bound_garbage->binding = nullptr;
    object_free(other);
}

TEST_F(Dispatch, ConversionResultCodes)
{
    messlist* lf = class_mess(dispatch_probe_class(), gensym("lf"));
    messlist* loz = class_mess(dispatch_probe_class(), gensym("loz"));
    atom buf[7];
    t_atom_long used = -1;
    atom three[] = {A(1), A(2), A(3)};
    // The atom count is varied around the two types of "lf". Three atoms give -2 with 2 used, so
    // the caller can call and warn; one atom gives -3, which cannot be called.
    EXPECT_EQ(typedmess_checkandconverttypes(lf, 3, three, &used, buf), -2);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(typedmess_checkandconverttypes(lf, 1, three, &used, buf), -3);
    // The used count includes defaults: "loz" takes no atom here, yet its one argument is filled
    // with zero, so used is 1. A null buffer is allowed in this form.
    EXPECT_EQ(typedmess_checkandconverttypes(loz, 0, nullptr, &used, nullptr), 0);  // counting only
    EXPECT_EQ(used, 1);
    // The count decides, not the array: the third atom is ignored. The long 2 is stored as the
    // float 2.0 because the second type of "lf" is a float.
    EXPECT_EQ(typedmess_checkandconverttypes(lf, 2, three, &used, buf), 0);
    EXPECT_EQ(buf[1].a_type, atomtype_float);
    EXPECT_EQ(buf[1].a_w.w_float, 2.0);
}

TEST_F(Dispatch, TypedCallForms)
{
    // Starting from 99 makes it visible that the call clears the result atom: "list" returns
    // nothing through it, and its type must become atomtype_none.
    atom rv = A(99);
    atom pair[] = {A(1), A(2)};
    // Without a selector the first atom decides. A number means a "list" message that keeps both
    // atoms, so m_gimme sees "s:list | l:1 l:2".
    EXPECT_EQ(object_method_typed(x, nullptr, 2, pair, &rv), 0);
    EXPECT_EQ(g_got, sym_text(gensym("list")) + " | " + long_text(1) + " " + long_text(2));
    EXPECT_EQ(rv.a_type, atomtype_none);

    // A leading symbol becomes the selector and is taken off the list: "l" followed by 8 calls m_l
    // with 8.
    atom named[] = {As("l"), A(8)};
    EXPECT_EQ(object_method_typed(x, nullptr, 2, named, nullptr), 0);
    EXPECT_EQ(g_got, long_text(8));

    g_calls = 0;
    // With neither a selector nor an atom there is nothing to derive a message from, so the call
    // fails before a method is reached.
    EXPECT_EQ(object_method_typed(x, nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(g_calls, 0);

    // For a gimmeback method the return value is the method's own code, 7, and the atom carries
    // 42. The same call without a result atom is refused with -1, as the method would have nowhere
    // to write.
    EXPECT_EQ(object_method_typed(x, gensym("gb"), 1, pair, &rv), 7);
    EXPECT_EQ(rv.a_type, atomtype_long);
    EXPECT_EQ(rv.a_w.w_long, 42);
    EXPECT_EQ(object_method_typed(x, gensym("gb"), 1, pair, nullptr), -1);
    EXPECT_EQ(object_method_typed(x, gensym("g66"), 2, pair, nullptr), 0);
    EXPECT_EQ(g_got, sym_text(gensym("g66")) + " | " + long_text(1) + " " + long_text(2));
    // The probe's "anything" does not rescue these two: a selector closed to typed calls is an
    // error, not a miss.
    EXPECT_EQ(object_method_typed(x, gensym("poke"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(object_method_typed(x, gensym("classname"), 0, nullptr, nullptr), -1);

    posts.clear();
    EXPECT_EQ(object_method_typed(nullptr, gensym("bang"), 0, nullptr, nullptr), -1);
    EXPECT_TRUE(posts.has(kWarning, "method bang called on invalid object"));
}

TEST_F(Dispatch, ExactRefusesTheAnythingFallback)
{
    symbol* unknown = gensym("not_a_method_of_probe");
    messlist* anything = class_mess(dispatch_probe_class(), gensym("anything"));
    // The last argument asks for an exact match. With 0 an unknown selector lands on "anything";
    // with 1 it gives null, so a caller can tell a real method from the fallback.
    EXPECT_EQ(typedmess_lookup_quiet(x, unknown, 0), anything);
    EXPECT_EQ(typedmess_lookup_quiet(x, unknown, 1), nullptr);
    // The fallback is told the selector that was sent, not the name "anything", or it could not
    // tell messages apart.
    send("not_a_method_of_probe", {A(4)});
    EXPECT_EQ(g_got, sym_text(unknown) + " | " + long_text(4));

    // Without "anything" a miss is posted with the object as source.
    kivclass* bare = class_new(unique_name("bare").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    void* y = object_alloc(bare);
    EXPECT_EQ(typedmess(y, unknown, 0, nullptr), nullptr);
    EXPECT_TRUE(posts.has(kError, "doesn't understand \"not_a_method_of_probe\"", y));
    object_free(y);
}

TEST_F(Dispatch, UntypedCallsAndTheirWarnings)
{
    // Untyped calls do no conversion: the words 3 and 4 arrive as they are and the method's return
    // word comes back.
    EXPECT_EQ(object_method(x, gensym("poke"), 3, 4), reinterpret_cast<void*>(11));
    EXPECT_EQ(g_got, "poke 3 4");
    // The probe has an "anything" method that would return x. The null answer shows that an
    // untyped miss does not fall back to it.
    EXPECT_EQ(object_method(x, gensym("nothing_answers")), nullptr);

    EXPECT_EQ(object_method_imp(x, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_TRUE(posts.has(kWarning, "trying to call NULL method"));
    EXPECT_EQ(object_method(nullptr, gensym("bang")), nullptr);
    EXPECT_TRUE(posts.has(kWarning, "method bang called on invalid object"));

    // "getvalueof" that nothing answers gives the default value.
    t_atom_long ac = 0;
    // The call allocates the one atom of the answer and hands it over through av, so it is freed
    // here with sysmem_freeptr.
    atom* av = nullptr;
    EXPECT_EQ(object_method(x, gensym("getvalueof"), &ac, &av), nullptr);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(std::string(atom_getsym(av)->name), "object (" + std::string(dispatch_probe_class()->name->name) + ")");
    sysmem_freeptr(av);

    // A freed header (magic 0) is refused before anything is called.
    dispatch_probe stale{};
    // Entry 0 of a message list holds the class and an object's header points at entry 1. With a
    // proper list in place, the zero magic is the reason left for refusing this object.
    stale.ob.message_list = dispatch_probe_class()->message_list + 1;
    EXPECT_EQ(object_method(&stale, gensym("poke"), 1, 2), nullptr);
    EXPECT_TRUE(posts.has(kBug, "zgetfn (poke): corrupt object"));
    EXPECT_EQ(typedmess(&stale, gensym("l"), 0, nullptr), nullptr);
    EXPECT_TRUE(posts.has(kBug, "typedmess: l: corrupt object"));
}

// What a list constructor received.
std::string g_made;

// The class is looked up by the symbol the constructor is given, so the object can only be made
// when that first word is the class name. This is why a call without words must still supply it.
void* list_ctor(symbol* s, t_atom_long ac, atom* av)
{
    g_made = sym_text(s) + " | " + got_atoms_text(ac, av);
    return object_alloc(class_findbyname(gensym("nobox"), s));
}

// Untyped calls of methods and constructors that take an argument list: a call that leaves the
// list out is reported and reaches the method with an empty list, never with what the missing
// words happened to hold.
TEST_F(Dispatch, ListMethodsCalledWithoutTheirList)
{
    atom five;
    atom_setlong(&five, 5);
    // The call is kept as a function because each case passes a different number of words, which a
    // table of atoms could not express.
    struct Case {
        const char* name;
        std::function<void*()> call;
        std::string got;
        bool reported;
    };
    // A list counts as given only when its words are complete. "gb" with a selector, a count and
    // an atom but no result atom still loses its list: m_gimmeback sees "s:gb | " and not "l:5".
    // For "poke" no list is involved, so the missing second word is simply 0 and nothing is
    // reported.
    const Case cases[] = {
        {"gimme without a list", [&] { return object_method(x, gensym("list")); }, "s:list | ", true},
        {"gimme with the selector only", [&] { return object_method(x, gensym("list"), gensym("list")); },
         "s:list | ", true},
        {"gimme with its list", [&] { return object_method(x, gensym("list"), gensym("list"), 1, &five); },
         "s:list | l:5", false},
        {"gimmeback without a list", [&] { return object_method(x, gensym("gb")); }, "s:gb | ", true},
        {"gimmeback without its result atom",
         [&] { return object_method(x, gensym("gb"), gensym("gb"), 1, &five); }, "s:gb | ", true},
        {"words left out are null", [&] { return object_method(x, gensym("poke"), 3); }, "poke 3 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posts.clear();
        g_got.clear();
        c.call();
        EXPECT_EQ(g_got, c.got);
        // Comparing with the flag checks both directions: the line must appear for incomplete
        // calls and must be absent for complete ones.
        EXPECT_EQ(posts.has(kBug, "takes an argument list"), c.reported);
    }

    atom rv;
    atom_setlong(&rv, 0);
    // With every word present the method's code 7 comes back as the return word, and rv, set to 0
    // before, holds 42.
    EXPECT_EQ(object_method(x, gensym("gb"), gensym("gb"), 1, &five, &rv), reinterpret_cast<void*>(7));
    EXPECT_EQ(atom_getlong(&rv), 42);

    const std::string name = unique_name("listctor");
    kivclass* c = class_new(name.c_str(), as_method(&list_ctor), nullptr, sizeof(object), nullptr, atomtype_gimme, 0);
    class_register(gensym("nobox"), c);
    posts.clear();
    // No words follow the class name, so the constructor is given its own name and an empty list,
    // and the omission is reported.
    void* made = object_new(gensym("nobox"), gensym(name.c_str()));
    EXPECT_EQ(g_made, sym_text(gensym(name.c_str())) + " | ");
    EXPECT_TRUE(posts.has(kBug, "its constructor takes an argument list"));
    object_free(made);
    posts.clear();
    // The name stands here twice: the first one picks the class, the second is the symbol argument
    // of the constructor itself, followed by the count and the atoms.
    made = object_new(gensym("nobox"), gensym(name.c_str()), gensym(name.c_str()), 1, &five);
    EXPECT_EQ(g_made, sym_text(gensym(name.c_str())) + " | l:5");
    EXPECT_FALSE(posts.has(kBug, "its constructor takes an argument list"));
    object_free(made);
}

// out is written without a check, so a call that lacks the pointer has to be stopped before it
// gets here.
void m_answer(void* x, void** out)
{
    got(x, "answer");
    *out = x;
}

// A method marked as answering through a pointer is not called by an untyped call that leaves
// the pointer out: the call is reported and answers null.
TEST_F(Dispatch, AMethodThatAnswersThroughAPointerIsNotCalledWithoutIt)
{
    kivclass* c = class_new(unique_name("answering").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    class_addmethod(c, as_method(&m_answer), "answer", atomtype_cant, 0);
    // Marks word 1, counted from the first word after the selector, as the pointer. A selector the
    // class does not have and a word number of 9 are both turned down with -1.
    EXPECT_EQ(class_method_answersthrough(c, "answer", 1), 0);
    EXPECT_EQ(class_method_answersthrough(c, "unanswered", 1), -1);
    EXPECT_EQ(class_method_answersthrough(c, "answer", 9), -1);
    class_register(gensym("nobox"), c);
    void* y = object_alloc(c);
    ASSERT_NE(y, nullptr);

    EXPECT_EQ(object_method(y, gensym("answer")), nullptr);
    // The null answer alone would not prove the refusal, because m_answer returns nothing. The
    // unchanged count does.
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(posts.has(kBug, "method answer answers through the pointer of word 1, called with 0 words"));

    void* out = nullptr;
    // With the pointer present the marked method is called as usual and leaves the receiver in
    // out.
    object_method(y, gensym("answer"), &out);
    EXPECT_EQ(out, y);
    EXPECT_EQ(g_got, "answer");
    object_free(y);
}

// Null is tolerated because the class that declares a number calls this with no word at all, and
// the word left out arrives as 0.
void m_locked(void* x, t_atom_long* out)
{
    got(x, "getlocked");
    if (out)
        *out = 1;
}

// A private method of a selector whose methods answer through a pointer in every class is
// refused without it though its class marked nothing; the same selector taking a number is not.
TEST_F(Dispatch, ConventionalAnswersThroughAPointerAreNotCalledWithoutIt)
{
    struct Case {
        const char* what;
        char type;
        bool refused;
    };
    // Both rows register the same function under the same selector. The declared type alone
    // decides: as atomtype_cant it is refused without its pointer, as a method taking a long it is
    // called.
    const Case cases[] = {
        {"private method", atomtype_cant, true},
        {"method taking a number", atomtype_long, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kivclass* k = class_new(unique_name("conventional").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
        class_addmethod(k, as_method(&m_locked), "getlocked", c.type, 0);
        class_register(gensym("nobox"), k);
        void* y = object_alloc(k);
        ASSERT_NE(y, nullptr);
        g_calls = 0;
        posts.clear();
        object_method(y, gensym("getlocked"));
        EXPECT_EQ(g_calls, c.refused ? 0 : 1);
        EXPECT_EQ(posts.has(kBug, "method getlocked answers through the pointer of word 1, called with 0 words"),
                  c.refused);
        // Shows that the refusal depends on the missing word and does not close the method: given
        // a pointer, it stores 1.
        if (c.type == atomtype_cant) {
            t_atom_long locked = 0;
            object_method(y, gensym("getlocked"), &locked);
            EXPECT_EQ(locked, 1);
        }
        object_free(y);
    }
}

// An empty body whose address serves for the lookup. It has room for the receiver and six words,
// the highest word number in the table below.
void b21_private_answer(void*, void*, void*, void*, void*, void*, void*) {}

// The selectors whose private methods answer through a pointer in every class give their word,
// from the first to the last of the list; near names and the same selector made public give 0.
TEST_F(Dispatch, ConventionalAnswerWordsAreFoundForEverySelectorOfTheList)
{
    // "getlocke" and "getlockedx" are one letter short and one too long, so a comparison by prefix
    // would be caught. "a" sorts before the first listed name and "zzz" after the last, which
    // tries both ends of the search.
    const struct {
        const char* selector;
        char type;
        t_atom_long word;
    } cases[] = {
        {"appendtogroup_withboxes", atomtype_cant, 4},
        {"assist", atomtype_cant, 4},
        {"getlayoutinfo", atomtype_cant, 6},
        {"getlocked", atomtype_cant, 1},
        {"parse_len", atomtype_cant, 3},
        {"wantslivesearch", atomtype_cant, 2},
        {"getlocke", atomtype_cant, 0},
        {"getlockedx", atomtype_cant, 0},
        {"a", atomtype_cant, 0},
        {"zzz", atomtype_cant, 0},
        {"assist", atomtype_long, 0},
    };
    // "assist" occurs in the table both as private and as public, so two classes are needed: k
    // takes the private rows and pub the public one.
    kivclass* k = class_new(unique_name("b21_conventional").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    for (const auto& c : cases)
        if (c.type == atomtype_cant)
            class_addmethod(k, as_method(&b21_private_answer), c.selector, c.type, 0);
    kivclass* pub = class_new(unique_name("b21_public").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    class_addmethod(pub, as_method(&b21_private_answer), "assist", atomtype_long, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        // Each row is asked of the class that declares it with the row's type.
        kivclass* in = c.type == atomtype_cant ? k : pub;
        EXPECT_EQ(class_method_answerword(in, gensym(c.selector), as_method(&b21_private_answer)), c.word);
    }
    // Another method of the selector than the class's is not taken for it.
    EXPECT_EQ(class_method_answerword(k, gensym("assist"), as_method(&m_locked)), 0);
}

int g_freed = 0;

// Installed as the class's free function, it shows that the class's own cleanup ran when an object
// went.
void count_free(void*)
{
    ++g_freed;
}

TEST_F(Dispatch, FreeThroughDispatchFreesTheObject)
{
    kivclass* c = class_new(unique_name("freeable").c_str(), nullptr, as_method(&count_free), sizeof(dispatch_probe),
                            nullptr, 0);
    g_freed = 0;
    void* y = object_alloc(c);
    // y is gone after this call and must not be used or freed again. Sending "free" runs the
    // class's free function once and answers null.
    EXPECT_EQ(object_method_imp(y, gensym("free"), 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(g_freed, 1);
    // The lookups name object_free, not the free function of a class, so a caller who uses the
    // result directly still gets the complete release.
    EXPECT_EQ(object_getmethod(x, gensym("free")), as_method(&object_free));
    EXPECT_EQ(class_method(dispatch_probe_class(), gensym("free")), as_method(&object_free));
}

TEST_F(Dispatch, GetfnFamily)
{
    auto o = static_cast<object*>(x);
    symbol* none = gensym("no_such_selector");
    // The three differ on a miss: zgetfn gives null, egetfn gives nullfn silently, and getfn gives
    // nullfn and posts the error. The check for no lines has to come before the getfn miss.
    EXPECT_EQ(getfn(o, gensym("poke")), as_method(&m_poke));
    EXPECT_EQ(zgetfn(o, none), nullptr);
    EXPECT_EQ(egetfn(o, none), as_method(&nullfn));
    EXPECT_TRUE(posts.lines().empty());
    EXPECT_EQ(getfn(o, none), as_method(&nullfn));
    EXPECT_TRUE(posts.has(kError, "doesn't understand \"no_such_selector\"", x));

    dispatch_probe corrupt{};
    const struct {
        method (*fn)(object*, symbol*);
        const char* line;
    } cases[] = {{getfn, "getfn (poke): corrupt object"},
                 {zgetfn, "zgetfn (poke): corrupt object"},
                 {egetfn, "egetfn (poke): corrupt object"}};
    for (const auto& k : cases) {
        // A corrupt or null object gives nullfn from all three, even from zgetfn, whose plain miss
        // is null. A caller testing zgetfn's result for null alone does not notice this case.
        EXPECT_EQ(k.fn(&corrupt.ob, gensym("poke")), as_method(&nullfn));
        EXPECT_TRUE(posts.has(kBug, k.line)) << k.line;
        EXPECT_EQ(k.fn(nullptr, gensym("poke")), as_method(&nullfn));
    }
}

// Per-object methods come before the class's; cant methods take typed calls through a
// typed wrapper.
TEST_F(Dispatch, OwnMethodsAndTypedWrappers)
{
    kivclass* c = class_new(unique_name("ownmeth").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    class_addmethod(c, as_method(&m_l), "shared", atomtype_long, 0);
    class_addmethod(c, as_method(&m_poke), "w", atomtype_cant, 0);
    // The wrapper shares the name "w" with the private method. Typed calls use its float type, and
    // untyped calls keep the original.
    class_addtypedwrapper(c, as_method(&m_f), "w", atomtype_float, 0);
    class_register(gensym("nobox"), c);
    void* a = object_alloc(c);
    void* b = object_alloc(c);
    // Only a gets this method. The class flag checked next tells that some object of the class has
    // methods of its own.
    object_addmethod(a, as_method(&m_s), "shared", atomtype_symbol, 0);
    EXPECT_TRUE(c->flags & CLASS_FLAG_OBJECT_METHODS);

    // The temporary vector lives to the end of the whole statement, so its data stays valid during
    // the call.
    typedmess(a, gensym("shared"), 1, std::vector<atom>{As("mine")}.data());
    EXPECT_EQ(g_got, sym_text(gensym("mine")));
    EXPECT_EQ(g_receiver, a);
    typedmess(b, gensym("shared"), 1, std::vector<atom>{A(6)}.data());
    EXPECT_EQ(g_got, long_text(6));
    EXPECT_EQ(object_getmethod_object(a, gensym("shared"))->entry.method, as_method(&m_s));
    EXPECT_EQ(object_getmethod_object(b, gensym("shared"))->entry.method, as_method(&m_l));

    // The long 2 reaches m_f as 2.0, so the wrapper was chosen and converted for. m_poke would
    // have recorded a "poke" text.
    typedmess(b, gensym("w"), 1, std::vector<atom>{A(2)}.data());
    EXPECT_EQ(g_got, float_text(2));
    EXPECT_EQ(object_typedwrapper_get(b, gensym("w")), class_typedwrapper_get(c, gensym("w")));
    object_free(a);
    object_free(b);
}

// A stand-in attribute: answers "getmethod" with its accessors and says whether the user
// may read and write it.
struct fake_attr {
    object ob;
    t_atom_long user_get;
    t_atom_long user_set;
};

// Returning attr lets the caller check which attribute was handed in, while the recorded text
// shows the first word of the message.
void* attr_getter(void* x, void* attr, void* a)
{
    got(x, "get " + std::to_string(reinterpret_cast<t_atom_long>(a)));
    return attr;
}

void* attr_setter(void* x, void* attr, void* a)
{
    got(x, "set " + std::to_string(reinterpret_cast<t_atom_long>(a)));
    return attr;
}

// Symbols with the same text are the same pointer, so comparing addresses is enough. A kind other
// than "get" is answered with the setter.
void* fake_attr_getmethod(fake_attr*, symbol* kind)
{
    return reinterpret_cast<void*>(kind == gensym("get") ? as_method(&attr_getter) : as_method(&attr_setter));
}

void* fake_attr_usercanget(fake_attr* a)
{
    return reinterpret_cast<void*>(a->user_get);
}

void* fake_attr_usercanset(fake_attr* a)
{
    return reinterpret_cast<void*>(a->user_set);
}

// The class is made once and shared, while the permissions belong to each attribute object and are
// set after allocation.
fake_attr* new_fake_attr(t_atom_long user_get, t_atom_long user_set)
{
    static kivclass* c = [] {
        kivclass* k = class_new(unique_name("fake_attr").c_str(), nullptr, nullptr, sizeof(fake_attr), nullptr, 0);
        class_addmethod(k, as_method(&fake_attr_getmethod), "getmethod", atomtype_cant, 0);
        class_addmethod(k, as_method(&fake_attr_usercanget), "usercanget", atomtype_cant, 0);
        class_addmethod(k, as_method(&fake_attr_usercanset), "usercanset", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto a = static_cast<fake_attr*>(object_alloc(c));
    a->user_get = user_get;
    a->user_set = user_set;
    return a;
}

TEST_F(Dispatch, AttributeAccessorsAnswerGetAndSetSelectors)
{
    kivclass* c = class_new(unique_name("colored").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    class_addmethod(c, as_method(&m_gimme), "anything", atomtype_gimme, 0);
    // Readable but not writable at first, so one attribute can show both an allowed and a refused
    // access.
    fake_attr* color = new_fake_attr(1, 0);
    c->attributes = hashtab_new(0);
    // The key is the bare attribute name. Two selectors follow from it: "getcolor" reads and
    // "color" writes.
    hashtab_store(c->attributes, gensym("color"), color);
    class_register(gensym("nobox"), c);
    void* y = object_alloc(c);

    // Typed: a readable attribute answers through the dump entry; a write the user may not
    // make falls through to "anything" even when the lookup is exact.
    EXPECT_EQ(typedmess_lookup_quiet(y, gensym("getcolor"), 1), kiv::objects::mess_attr_getdump());
    messlist* anything = class_mess(c, gensym("anything"));
    EXPECT_EQ(typedmess_lookup_quiet(y, gensym("color"), 1), anything);
    // The changed permission counts at the very next lookup, so the answer for "color" is not
    // remembered from the one before.
    color->user_set = 1;
    EXPECT_EQ(typedmess_lookup_quiet(y, gensym("color"), 1), kiv::objects::mess_attr_set());

    // Untyped: the accessor itself, called with the object, the attribute and the words.
    void* attr = nullptr;
    t_atom_long isget = 0;
    // Three answers come from one lookup: the accessor as result, the attribute in attr, and in
    // isget whether the selector reads or writes.
    EXPECT_EQ(object_attr_method(y, gensym("getcolor"), &attr, &isget), as_method(&attr_getter));
    EXPECT_EQ(attr, color);
    EXPECT_EQ(isget, 1);
    EXPECT_EQ(object_method(y, gensym("getcolor"), 5), color);
    EXPECT_EQ(g_got, "get 5");
    EXPECT_EQ(object_method(y, gensym("color"), 6), color);
    EXPECT_EQ(g_got, "set 6");
    EXPECT_EQ(object_getmethod(y, gensym("getcolor")), as_method(&attr_getter));
    // An accessor cannot be handed out as a direct method, because it also needs the attribute as
    // its second argument. The caller gets nullfn and a warning instead.
    EXPECT_EQ(object_method_direct_getmethod(static_cast<object*>(y), gensym("getcolor")), as_method(&nullfn));
    EXPECT_TRUE(posts.has(kWarning, "not allowed to get attr method getcolor with object_method_get"));

    // A class without attributes never consults them.
    c->flags |= CLASS_FLAG_NOATTRIBUTES;
    // The flag hides the table although it is still there. The exact lookup then finds nothing,
    // since "anything" is not accepted for it.
    EXPECT_EQ(object_attr_method(y, gensym("getcolor"), &attr, &isget), nullptr);
    EXPECT_EQ(typedmess_lookup_quiet(y, gensym("getcolor"), 1), nullptr);
    // Put back before y is freed, so the object goes with its class in the state it was made in.
    c->flags &= ~CLASS_FLAG_NOATTRIBUTES;
    object_free(y);
}

TEST_F(Dispatch, ObjectReferencesPassMessagesToTheHeldObject)
{
    void* ref = object_reference_new(x);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(object_classname(ref), gensym("object_reference"));
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("object_reference")), nullptr);

    EXPECT_EQ(object_method(ref, gensym("poke"), 1, 2), reinterpret_cast<void*>(11));
    // The method has to run on the held object. Passing the reference itself would make m_poke
    // record ref here.
    EXPECT_EQ(g_receiver, x);
    EXPECT_EQ(g_got, "poke 1 2");
    // The reference answers "decorator" itself, with the object it holds, instead of passing it
    // on.
    EXPECT_EQ(object_method(ref, gensym("decorator"), nullptr), x);
    EXPECT_EQ(object_getmethod(ref, gensym("poke")), as_method(&m_poke));
    EXPECT_EQ(object_method_direct_getmethod(static_cast<object*>(ref), gensym("poke")), as_method(&m_poke));
    // The object returned is the one the method must be called with: x for a forwarded "poke", ref
    // for its own "decorator", and a plain object for itself.
    EXPECT_EQ(object_method_direct_getobject(static_cast<object*>(ref), gensym("poke")), x);
    EXPECT_EQ(object_method_direct_getobject(static_cast<object*>(ref), gensym("decorator")), ref);
    EXPECT_EQ(object_method_direct_getobject(static_cast<object*>(x), gensym("poke")), x);

    // A cycle of references ends instead of running forever.
    void* a = object_reference_new(nullptr);
    // b holds a from the start. The next statement closes the ring by overwriting the held pointer
    // of a, which lies directly behind the header, so that code depends on the layout of the
    // reference.
    void* b = object_reference_new(a);
    *reinterpret_cast<void**>(static_cast<char*>(a) + sizeof(object)) = b;
    EXPECT_EQ(object_method(a, gensym("poke"), 1, 2), nullptr);
    object_free(a);
    object_free(b);
    object_free(ref);
}

// Typed calls on the creation receiver construct objects: creators take no object.
void* make_lf(t_atom_long a, double b)
{
    got(nullptr, long_text(a) + " " + float_text(b));
    return object_alloc(dispatch_probe_class());
}

void* make_s(symbol* s)
{
    got(nullptr, sym_text(s));
    return object_alloc(dispatch_probe_class());
}

// Stands for a construction that yields no object.
void* make_none()
{
    got(nullptr, "none");
    return nullptr;
}

void* make_gimme(symbol* s, t_atom_long ac, atom* av)
{
    got(nullptr, sym_text(s) + " | " + got_atoms_text(ac, av));
    return object_alloc(dispatch_probe_class());
}

TEST_F(Dispatch, CreationReceiverConstructs)
{
    kivclass* c = class_new(unique_name("creator").c_str(), nullptr, nullptr, sizeof(object), nullptr, 0);
    class_addmethod(c, as_method(&make_lf), "mk_lf", atomtype_long, atomtype_float, 0);
    class_addmethod(c, as_method(&make_s), "mk_s", atomtype_symbol, 0);
    class_addmethod(c, as_method(&make_none), "mk_none", 0);
    class_addmethod(c, as_method(&make_gimme), "mk_gimme", atomtype_gimme, 0);
    void* receiver = object_alloc(c);
    symbol* hash_n = gensym("#N");
    // The receiver counts as the creation receiver because "#N" is bound to it. The old binding is
    // kept, since the symbol is shared by the whole process.
    void* saved = hash_n->binding;
    hash_n->binding = receiver;

    void* made = typedmess(receiver, gensym("mk_lf"), 2, std::vector<atom>{A(2), Af(0.5)}.data());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_got, long_text(2) + " " + float_text(0.5));
    // The newest object is noted by the dispatch itself, for fixed argument types and for gimme
    // creators alike.
    EXPECT_EQ(kiv::objects::dispatch_newest_object(), made);
    object_free(made);

    made = typedmess(receiver, gensym("mk_gimme"), 1, std::vector<atom>{A(3)}.data());
    EXPECT_EQ(g_got, sym_text(gensym("mk_gimme")) + " | " + long_text(3));
    EXPECT_EQ(kiv::objects::dispatch_newest_object(), made);
    object_free(made);

    EXPECT_EQ(typedmess(receiver, gensym("mk_none"), 0, nullptr), nullptr);
    EXPECT_EQ(g_got, "none");
    // A creator that returns null clears the newest object, so the one freed just above cannot be
    // taken for a result.
    EXPECT_EQ(kiv::objects::dispatch_newest_object(), nullptr);

    // Refused constructions are noted in the receiver's obex, not posted.
    posts.clear();
    g_calls = 0;
    EXPECT_EQ(typedmess(receiver, gensym("mk_s"), 0, nullptr), nullptr);
    EXPECT_EQ(typedmess(receiver, gensym("mk_lf"), 1, std::vector<atom>{As("x")}.data()), nullptr);
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(posts.lines().empty());
    symbol* noted = nullptr;
    // The entry is filed under the kind of refusal and holds the selector: "mk_s" came without its
    // symbol, and "mk_lf" came with a symbol where a long was needed.
    EXPECT_EQ(object_obex_lookupsym(receiver, gensym("missingarguments"), &noted), 0);
    EXPECT_EQ(noted, gensym("mk_s"));
    EXPECT_EQ(object_obex_lookupsym(receiver, gensym("badarguments"), &noted), 0);
    EXPECT_EQ(noted, gensym("mk_lf"));

    // Extra arguments: the warning follows the construction and names the new object.
    made = typedmess(receiver, gensym("mk_s"), 2, std::vector<atom>{As("a"), As("b")}.data());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(posts.has(kWarning, "extra arguments creating object", made));
    object_free(made);
    posts.clear();
    // This creator returns null, so there is no new object to name. The warning falls back to the
    // ordinary wording, with the receiver as its source.
    typedmess(receiver, gensym("mk_none"), 1, std::vector<atom>{A(1)}.data());
    EXPECT_TRUE(posts.has(kWarning, "extra arguments for message \"mk_none\"", receiver));

    // Restored before the receiver is freed, so "#N" does not point at a dead object.
    hash_n->binding = saved;
    object_free(receiver);
}

// "obj:<namespace>:<name>" selectors name registered objects. The receiver answers with the
// method named after the object's class; a value-object namespace passes the selector on.
TEST_F(Dispatch, RegisteredObjectSelectors)
{
    symbol* ns = gensym(unique_name("things").c_str());
    symbol* name = gensym("t1");
    kivclass* target_class = class_new(unique_name("target").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    void* target = object_register(ns, name, object_alloc(target_class));
    ASSERT_NE(target, nullptr);

    kivclass* c = class_new(unique_name("regrecv").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    // The method's name is the class name of the target, which is what an "obj:" selector is
    // translated to when the message has no atoms.
    class_addmethod(c, as_method(&m_gimme), target_class->name->name, atomtype_gimme, 0);
    class_addmethod(c, as_method(&m_gimme), "dictionary", atomtype_gimme, 0);
    void* y = object_alloc(c);

    symbol* single = reg_object_singlesym(ns, name);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(std::string(single->name), "obj:" + std::string(ns->name) + ":t1");
    // A name that is not registered gives null, so a selector is made only for an object that
    // exists.
    EXPECT_EQ(reg_object_singlesym(ns, gensym("nobody")), nullptr);

    symbol* out_ns = nullptr;
    symbol* out_name = nullptr;
    void* out_obj = nullptr;
    EXPECT_EQ(reg_object_singlesym_split_resolve(single, &out_ns, &out_name, &out_obj), 0);
    EXPECT_EQ(out_ns, ns);
    EXPECT_EQ(out_name, name);
    EXPECT_EQ(out_obj, target);
    // Three ways to fail: the name part is missing, the "obj:" prefix is missing, and the
    // namespace is unknown.
    const char* refused[] = {"obj:no_second_colon", "plain", "obj:nowhere:t1"};
    for (const char* text : refused) {
        EXPECT_EQ(reg_object_singlesym_split_resolve(gensym(text), &out_ns, &out_name, &out_obj), -1) << text;
        // The split that succeeded above left values in these variables, so null here shows that a
        // failure clears them.
        EXPECT_EQ(out_ns, nullptr);
        EXPECT_EQ(out_obj, nullptr);
    }

    // Without atoms the object's name takes their place.
    typedmess(y, single, 0, nullptr);
    // The message becomes the class name with the one atom "t1".
    EXPECT_EQ(g_got, sym_text(target_class->name) + " | " + sym_text(name));
    typedmess(y, single, 1, std::vector<atom>{A(5)}.data());
    // With atoms of its own the message keeps the full selector and its list: y has no method of
    // that name, yet m_gimme is entered with 5.
    EXPECT_EQ(g_got, sym_text(single) + " | " + long_text(5));

    // In a value-object namespace the selector leads the atoms.
    symbol* dict_ns = gensym("dictionary");
    symbol* dict_name = gensym(unique_name("d").c_str());
    // The fixed class name is intended: it has to match the "dictionary" method of the receiver
    // and the namespace used here.
    kivclass* dict_class = class_new("dictionary", nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    void* dict = object_register(dict_ns, dict_name, object_alloc(dict_class));
    ASSERT_NE(dict, nullptr);
    symbol* dict_single = reg_object_singlesym(dict_ns, dict_name);
    typedmess(y, dict_single, 2, std::vector<atom>{A(1), A(2)}.data());
    // Two atoms become three: the method is called as "dictionary" with the full selector first,
    // then 1 and 2.
    EXPECT_EQ(g_got, sym_text(gensym("dictionary")) + " | " + sym_text(dict_single) + " " + long_text(1) + " " + long_text(2));

    object_free(dict);
    object_free(target);
    object_free(y);
}

// Objects of classes made by the older class interface carry no 'obex' tag: they are
// answered from their message list only.
TEST_F(Dispatch, OldStyleObjectsAnswerFromTheirList)
{
    kivclass* c = class_new(unique_name("oldstyle").c_str(), nullptr, nullptr, sizeof(dispatch_probe), nullptr, 0);
    // The list is laid out by hand: entry 0 holds the class in its selector field, entry 1 is the
    // one method, and entry 2 stays zero as the end.
    messlist list[3] = {};
    list[0].selector = reinterpret_cast<symbol*>(c);
    list[1].selector = gensym("poke");
    list[1].method = as_method(&m_poke);
    list[1].types[0] = atomtype_cant;
    dispatch_probe old{};
    old.ob.message_list = &list[1];
    // The object is on the stack and was never allocated, so the magic is set by hand. Without it
    // the lookups would report a corrupt object.
    old.ob.magic = KIV_OBJECT_MAGIC;

    EXPECT_EQ(object_method(&old, gensym("poke"), 7, 8), reinterpret_cast<void*>(11));
    EXPECT_EQ(g_got, "poke 7 8");
    // "bang" is not in the list, and the search ends at the zeroed entry with null.
    EXPECT_EQ(object_method(&old, gensym("bang")), nullptr);
    // For these objects "free" means freeobject, where an object of the newer kind gives
    // object_free.
    EXPECT_EQ(object_getmethod(&old, gensym("free")), as_method(&freeobject));
    EXPECT_EQ(object_getmethod(&old, gensym("poke")), as_method(&m_poke));
    EXPECT_EQ(zgetfn(&old.ob, gensym("bang")), nullptr);

    // Taking the magic away turns the same object into a corrupt one. The direct lookup then
    // answers nullfn, and the line is posted under the name egetfn.
    old.ob.magic = 0;
    EXPECT_EQ(object_method_direct_getmethod(&old.ob, gensym("poke")), as_method(&nullfn));
    EXPECT_TRUE(posts.has(kBug, "egetfn (poke): corrupt object"));
}

}  // namespace
