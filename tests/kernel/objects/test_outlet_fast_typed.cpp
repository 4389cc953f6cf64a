// Typed messages through an outlet: every receiver gets the values converted to its method's
// types (an integer widened to a float), or the error for wrong counts and types; the method
// reached is the one the general lookup gives, after any change to the class, for copies of
// classes, and with threads sharing a connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/objects/outlet_test_support.h"
#include "support/atoms.h"
#include "support/log_capture.h"

namespace {

using namespace kiv::test;

// Writes down the values as the method received them. std::to_string prints a double with six
// decimals, so an integer 4 that was widened shows up as 4.000000. The parameters must match the
// types given in typed_class.
void* ft_pair(recorder* x, t_atom_long a, double b)
{
    calls().push_back("pair " + std::to_string(x->tag) + " " + std::to_string(a) + " " + std::to_string(b));
    return nullptr;
}
void* ft_three(recorder* x, double a, double b, double c)
{
    calls().push_back("three " + std::to_string(x->tag) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(c));
    return nullptr;
}
void* ft_opt(recorder* x, double a, t_atom_long b)
{
    calls().push_back("opt " + std::to_string(x->tag) + " " + std::to_string(a) + " " + std::to_string(b));
    return nullptr;
}
// Used for two selectors, "name" and "cant". The null check keeps a missing symbol from crashing
// the test and makes it visible in the text.
void* ft_name(recorder* x, symbol* s)
{
    calls().push_back("name " + std::to_string(x->tag) + " " + (s ? s->name : "(null)"));
    return nullptr;
}
// The sum shows a lost or altered argument, for example 28 for 1 to 7. It does not show a change
// of order.
void* ft_seven(recorder* x, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d, t_atom_long e,
               t_atom_long f, t_atom_long g)
{
    calls().push_back("seven " + std::to_string(x->tag) + " " + std::to_string(a + b + c + d + e + f + g));
    return nullptr;
}
// An empty symbol gives a text that ends in a space, "4 ", while a null one would give "(null)",
// so the two can be told apart.
void* ft_words(recorder* x, t_atom_long a, symbol* b)
{
    calls().push_back("words " + std::to_string(x->tag) + " " + std::to_string(a) + " " + (b ? b->name : "(null)"));
    return nullptr;
}
// Gets the selector and the atoms as they were sent, with a count, instead of separate converted
// values.
void* ft_gimme(recorder* x, symbol* s, short ac, atom* av)
{
    calls().push_back("gimme " + std::to_string(x->tag) + " " + s->name + atoms_text(ac, av));
    return nullptr;
}

kivclass* typed_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("outlet_fast_typed", nullptr, nullptr, sizeof(recorder), nullptr, 0);
        class_addmethod(k, as_method(&ft_pair), "pair", atomtype_long, atomtype_float, 0);
        class_addmethod(k, as_method(&ft_three), "three", atomtype_float, atomtype_float, atomtype_float, 0);
        // Both parameters are optional: a missing one arrives as 0, so "opt" with no arguments is
        // recorded as 0.000000 0.
        class_addmethod(k, as_method(&ft_opt), "opt", atomtype_float_or_zero, atomtype_long_or_zero, 0);
        class_addmethod(k, as_method(&ft_name), "name", atomtype_symbol, 0);
        class_addmethod(k, as_method(&ft_seven), "seven", atomtype_long, atomtype_long, atomtype_long,
                        atomtype_long, atomtype_long, atomtype_long, atomtype_long, 0);
        class_addmethod(k, as_method(&ft_words), "words", atomtype_long_or_zero, atomtype_symbol_or_empty, 0);
        class_addmethod(k, as_method(&ft_gimme), "gimme", atomtype_gimme, 0);
        // Registered with a type that a message must not reach: the matching case expects the
        // error and no call, even with a symbol that would suit ft_name.
        class_addmethod(k, as_method(&ft_name), "cant", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Works on its own copy of the atom and changes only the type, so the value no longer agrees with
// it.
atom typed_as(short type, atom a)
{
    a.a_type = type;
    return a;
}

TEST(OutletFastTyped, EachReceiverGetsTheConvertedValuesOrTheError)
{
    // Both receivers of the outlet get the call with `values` (null: none) or log `error`.
    struct Case {
        const char* selector;
        std::vector<atom> args;
        // The text expected after the selector and the tag. It can be set together with the error:
        // "pair" with 3, 1.0 and 9 is called with the first two and also reports the extra
        // argument.
        const char* values;
        const char* error;
    };
    // Numbers convert both ways, an integer 4 to 4.000000 and a float 3.7 to 3, while a symbol and
    // a number never stand in for each other. Too few arguments prevent the call unless the
    // missing parameters are optional.
    const Case cases[] = {
        {"pair", {L(3), F(4.5)}, "3 4.500000", nullptr},
        {"pair", {L(3), L(4)}, "3 4.000000", nullptr},
        {"pair", {F(3.7), L(4)}, "3 4.000000", nullptr},
        {"pair", {L(3)}, nullptr, "missing arguments for message \"pair\""},
        {"pair", {L(3), F(1), L(9)}, "3 1.000000", "extra arguments for message \"pair\""},
        {"pair", {S("x"), F(1)}, nullptr, "bad arguments for message \"pair\""},
        {"pair", {}, nullptr, "missing arguments for message \"pair\""},
        {"three", {L(1), L(2), L(3)}, "1.000000 2.000000 3.000000", nullptr},
        {"three", {F(1), L(-2), F(3)}, "1.000000 -2.000000 3.000000", nullptr},
        {"opt", {}, "0.000000 0", nullptr},
        {"opt", {L(2)}, "2.000000 0", nullptr},
        {"opt", {F(2.5), L(6)}, "2.500000 6", nullptr},
        {"name", {S("hello")}, "hello", nullptr},
        {"name", {L(1)}, nullptr, "bad arguments for message \"name\""},
        {"name", {}, nullptr, "missing arguments for message \"name\""},
        {"seven", {L(1), L(2), L(3), L(4), L(5), L(6), L(7)}, "28", nullptr},
        {"seven", {L(1), L(2), L(3), L(4), L(5), L(6)}, nullptr, "missing arguments for message \"seven\""},
        {"seven", {L(1), L(2), L(3), L(4), L(5), L(6), L(7), L(8)}, "28", "extra arguments for message \"seven\""},
        {"words", {L(4), S("b")}, "4 b", nullptr},
        {"words", {L(4)}, "4 ", nullptr},
        {"words", {S("b"), L(4)}, nullptr, "bad arguments for message \"words\""},
        {"words", {L(4), F(1)}, nullptr, "bad arguments for message \"words\""},
        // A type code that is no atom type, whose low byte reads as a symbol's.
        {"name", {typed_as(0x103, S("x"))}, nullptr, "bad arguments for message \"name\""},
        {"name", {typed_as(atomtype_none, S("x"))}, nullptr, "bad arguments for message \"name\""},
        {"gimme", {L(1), S("a")}, "gimme 1 a", nullptr},
        {"cant", {S("a")}, nullptr, "bad arguments for message \"cant\""},
        {"unknown", {L(1)}, nullptr, "doesn't understand \"unknown\""},
    };
    for (const Case& k : cases) {
        // The cases are constant, and outlet_anything takes atoms it could write to.
        std::vector<atom> args = k.args;
        // Taken before the send, so that the check at the end can compare the atoms with what they
        // were.
        const std::string what = std::string(k.selector) + atoms_text(static_cast<short>(args.size()), args.data());
        SCOPED_TRACE(what);
        recorder* owner = make(plain_class());
        recorder* r[2] = {make(typed_class()), make(typed_class())};
        r[0]->tag = 1;
        r[1]->tag = 2;
        void* out = outlet_new(owner, nullptr);
        // Connected in reverse, because the newest connection is served first. The calls then come
        // in the order of the tags, 1 and 2.
        outlet_add(out, r[1]);
        outlet_add(out, r[0]);  // receives first
        std::vector<std::string> expected;
        if (k.values) {
            for (int tag : {1, 2})
                expected.push_back(std::string(k.selector) + " " + std::to_string(tag) + " " + k.values);
        }
        calls().clear();
        LogCapture log;
        // The result is 1 for the failing cases too, so the outcome is judged by the call log and
        // the posted lines.
        EXPECT_EQ(outlet_anything(out, gensym(k.selector), static_cast<short>(args.size()), args.data()), 1);
        EXPECT_EQ(calls(), expected);
        const std::vector<std::string> lines = log.lines();
        // The whole line must match, and it must appear twice, once for each receiver. Cases
        // without an error must post nothing at all.
        if (k.error)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), k.error), 2) << ::testing::PrintToString(lines);
        else
            EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
        // The sender's atoms are left as they were.
        EXPECT_EQ(atoms_text(static_cast<short>(args.size()), args.data()), what.substr(std::strlen(k.selector)));
        for (void* x : {owner, r[0], r[1]})
            freeobject(x);
    }
}

// One connection carries messages of many selectors in turn; each reaches its own method.
TEST(OutletFastTyped, OneConnectionCarriesManySelectorsInTurn)
{
    recorder* owner = make(plain_class());
    recorder* r = make(typed_class());
    r->tag = 1;
    void* out = outlet_new(owner, nullptr);
    outlet_add(out, r);
    struct Step {
        const char* selector;
        std::vector<atom> args;
        const char* call;  // null: none
    };
    // "pair" comes back after other selectors and after one that has no method. A method
    // remembered from the previous message would show up here as a wrong call or a missing one.
    const Step steps[] = {
        {"pair", {L(1), F(2)}, "pair 1 1 2.000000"},
        {"three", {L(1), L(2), L(3)}, "three 1 1.000000 2.000000 3.000000"},
        {"pair", {L(5), F(6)}, "pair 1 5 6.000000"},
        {"unknown", {L(1)}, nullptr},
        {"name", {S("a")}, "name 1 a"},
        {"pair", {L(7), F(8)}, "pair 1 7 8.000000"},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.selector);
        std::vector<atom> args = k.args;
        calls().clear();
        LogCapture log;
        outlet_anything(out, gensym(k.selector), static_cast<short>(args.size()), args.data());
        // The log was emptied before the send, so this also catches a second, unwanted call.
        EXPECT_EQ(calls(), k.call ? std::vector<std::string>{k.call} : std::vector<std::string>{});
    }
    freeobject(owner);
    freeobject(r);
}

// Has the same parameters as ch_new, so the two can replace each other, and the word in the record
// tells which one ran.
void* ch_old(obex_probe*, t_atom_long a)
{
    calls().push_back("old " + std::to_string(a));
    return nullptr;
}
void* ch_new(obex_probe*, t_atom_long a)
{
    calls().push_back("new " + std::to_string(a));
    return nullptr;
}
// Records nothing; it only serves to add another entry to a class.
void* ch_other(obex_probe*)
{
    return nullptr;
}

// A method changed after the receiver was made is the one the outlet calls, whether the
// receiver still holds an older message list of its class or has methods of its own.
TEST(OutletFastTyped, MethodsChangedAfterTheReceiverWasMadeAreCalled)
{
    struct Case {
        const char* change;
        // Gets both the class and the receiver, since a change may be made to either. The lambdas
        // below capture nothing, so they fit this plain function pointer.
        void (*apply)(kivclass* c, void* receiver);
    };
    const Case cases[] = {
        {"replaced in place",
         [](kivclass* c, void*) { class_addmethod(c, as_method(&ch_new), "one", atomtype_long, 0); }},
        {"replaced after the class's list grew",
         [](kivclass* c, void*) {
             // The new entry is added before "one" is replaced, so the receiver, made earlier,
             // comes from a time when the list was shorter.
             class_addmethod(c, as_method(&ch_other), "other", 0);
             class_addmethod(c, as_method(&ch_new), "one", atomtype_long, 0);
         }},
        {"the receiver's own method",
         [](kivclass*, void* r) { object_addmethod(r, as_method(&ch_new), "one", atomtype_long, 0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        // A new class for each case, so one change cannot carry over into the next.
        kivclass* c = class_new(unique_name("outlet_changed").c_str(), nullptr, nullptr, sizeof(obex_probe), nullptr, 0);
        class_obexoffset_set(c, offsetof(obex_probe, obex));
        class_addmethod(c, as_method(&ch_old), "one", atomtype_long, 0);
        recorder* owner = make(plain_class());
        void* r = object_alloc(c);
        void* out = outlet_new(owner, nullptr);
        outlet_add(out, r);
        // Empties the log, sends, and returns a copy of what was recorded, so each result stands
        // for one send.
        auto send = [&](t_atom_long v) {
            atom a = L(v);
            calls().clear();
            outlet_anything(out, gensym("one"), 1, &a);
            return calls();
        };
        // Sent before the change on purpose: whatever the connection remembers now refers to
        // ch_old, and the next send must not use it.
        EXPECT_EQ(send(1), std::vector<std::string>{"old 1"});
        k.apply(c, r);
        EXPECT_EQ(send(2), std::vector<std::string>{"new 2"});
        freeobject(owner);
        freeobject(r);
    }
}

// An outlet send and a direct typed call of "one" on a receiver of a copy of a class whose
// copy got a method of its own, after a change to the class: both reach the changed method.
TEST(OutletFastTyped, ReceiversOfAClassCopyWithItsOwnMethodSeeChangesToTheClass)
{
    using Change = void (*)(kivclass* source, void* receiver);
    // Changes the class the copy was made from, never the copy, although the receiver is an object
    // of the copy.
    const Change replaced = [](kivclass* c, void*) { class_addmethod(c, as_method(&ch_new), "one", atomtype_long, 0); };
    // Leaves both classes alone and gives the new method to this one receiver.
    const Change own = [](kivclass*, void* r) { object_addmethod(r, as_method(&ch_new), "one", atomtype_long, 0); };
    struct Case {
        const char* change;
        bool box_copy;  // the copy is made by class_copy into "box" (which adds "sendbox" to it)
        Change apply;
    };
    const Case cases[] = {
        {"alias + method; the class's method replaced", false, replaced},
        {"alias + method; the receiver's own method", false, own},
        {"copy into box; the class's method replaced", true, replaced},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        const std::string name = unique_name("outlet_copy_source");
        kivclass* source = class_new(name.c_str(), nullptr, nullptr, sizeof(obex_probe), nullptr, 0);
        class_obexoffset_set(source, offsetof(obex_probe, obex));
        class_addmethod(source, as_method(&ch_old), "one", atomtype_long, 0);
        // The copy is looked up by namespace and name further down, so the source must be
        // registered first.
        ASSERT_EQ(class_register(gensym("nobox"), source), 0);
        const std::string alias = name + "_copy";
        kivclass* copy = nullptr;
        if (k.box_copy) {
            ASSERT_EQ(class_copy(gensym("nobox"), gensym(name.c_str()), gensym("box"), gensym(alias.c_str())), 0);
            copy = class_findbyname(gensym("box"), gensym(alias.c_str()));
        } else {
            ASSERT_EQ(class_alias(source, gensym(alias.c_str())), 0);
            copy = class_findbyname(gensym("nobox"), gensym(alias.c_str()));
            // The check for null comes after both branches, so this one has to guard the call
            // itself. The added method gives the copy an entry that the source lacks.
            if (copy)
                class_addmethod(copy, as_method(&ch_other), "two", 0);
        }
        ASSERT_NE(copy, nullptr);

        recorder* owner = make(plain_class());
        void* r = object_alloc(copy);
        void* out = outlet_new(owner, nullptr);
        outlet_add(out, r);
        auto through_outlet = [&](t_atom_long v) {
            atom a = L(v);
            calls().clear();
            outlet_anything(out, gensym("one"), 1, &a);
            return calls();
        };
        // Sends the same message without the outlet, so nothing remembered by the connection plays
        // a part.
        auto direct = [&](t_atom_long v) {
            atom a = L(v);
            calls().clear();
            object_method_typed(r, gensym("one"), 1, &a, nullptr);
            return calls();
        };
        // Uses the connection once while the old method is in place, so the later send cannot pass
        // merely by being the first.
        EXPECT_EQ(through_outlet(1), std::vector<std::string>{"old 1"});
        // The source is passed here, not the copy. For the replaced cases the change must
        // therefore show through the copy.
        k.apply(source, r);
        // The direct call comes first, and the outlet must then agree with it. The values differ
        // from send to send, so a stale record would not match.
        EXPECT_EQ(direct(2), std::vector<std::string>{"new 2"});
        EXPECT_EQ(through_outlet(3), std::vector<std::string>{"new 3"});
        freeobject(owner);
        freeobject(r);
    }
}

// Two threads send through one outlet messages of selectors at different entries, so each
// rewrites the connection's memo the other reads.
std::atomic<long> g_hits{0};
// Relaxed order is enough, because only the total counts and it is read after both threads are
// joined.
void* rv_count(obex_probe*, t_atom_long)
{
    g_hits.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

TEST(OutletFastTyped, TwoThreadsSendThroughOneOutletEachReachingItsMethod)
{
    kivclass* c = class_new(unique_name("outlet_memo_threads").c_str(), nullptr, nullptr, sizeof(obex_probe), nullptr, 0);
    // All four selectors lead to the same function, so the total proves that no send was lost, but
    // not which entry it went through.
    const char* selectors[] = {"a", "b", "c", "d"};
    for (const char* s : selectors)
        class_addmethod(c, as_method(&rv_count), s, atomtype_long, 0);
    class_register(gensym("nobox"), c);
    recorder* owner = make(plain_class());
    void* r = object_alloc(c);
    void* out = outlet_new(owner, nullptr);
    outlet_add(out, r);
    constexpr int kRounds = 20000;
    g_hits = 0;
    // Each thread starts at its own offset, so in the same round one sends "a" while the other
    // sends "b". The atom is local to the thread.
    auto run = [&](int first) {
        atom a = L(1);
        for (int i = 0; i < kRounds; ++i)
            outlet_anything(out, gensym(selectors[(first + i) % 4]), 1, &a);
    };
    std::thread t1(run, 0);
    std::thread t2(run, 1);
    t1.join();
    t2.join();
    // Two threads of 20000 rounds make 40000 calls. A send that found no method would leave the
    // total short.
    EXPECT_EQ(g_hits.load(), 2 * kRounds);
    // Both threads have ended, so the owner and the receiver are no longer in use.
    freeobject(owner);
    freeobject(r);
}

}  // namespace
