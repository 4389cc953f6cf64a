// Operators that ask the patch: array.sort in its interactive mode, array.filter, array.some,
// array.every, array.map and array.reduce, answered at once, later, or from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "arrays_test_support.h"

namespace kiv::test {
namespace {

TEST(ArraySort, SimpleModesOrderTextsAndNumbers)
{
    const NamedArray mixed(R"([3, "b", 1.5, "a", 2])");
    run_cases({
        {"array.sort @simple 1", {M("list 3 b 1.5 a 2")}, {"0: [a b 1.5 2 3]"}},
        {"array.sort @simple 2", {M("list 3 b 1.5 a 2")}, {"0: [3 2 1.5 b a]"}},
        // Strings sort among the symbols by their text.
        {"array.sort @simple 1", {mixed.to()}, {"0: [\"a\" \"b\" 1.5 2 3]"}},
        {"array.sort @simple 1", {M("emptyarray")}, {}},
        {"array.sort @simple 1", {M("int 4")}, {"0: [4]"}},
        // The mode is clipped to 0..2.
        {"array.sort @simple 7", {M("list 2 1")}, {"0: [2 1]"}},
    });
}

TEST(ArraySort, InteractiveWithAGreaterThanPatchSortsAscending)
{
    OpBox x("array.sort");
    // Outlet 2 (sent first) is the right operand, outlet 1 the left; the result is the answer.
    PatchBox gt(x.box, ">", "", 1, {{2, 1}, {1, 0}});
    send(x.box, "list 5 3 9 1 7 3");
    EXPECT_EQ(from_outlet(x.take(), 0), Log{"0: [1 3 3 5 7 9]"});
    // One element needs no comparison.
    send(x.box, "int 4");
    EXPECT_EQ(x.take(), Log{"0: [4]"});
}

TEST(ArraySort, AnswerAlwaysZeroKeepsTheOrder)
{
    OpBox x("array.sort");
    PatchBox zero(x.box, "*", "0", 1, {{1, 0}});
    send(x.box, "list 5 3 9 1");
    EXPECT_EQ(from_outlet(x.take(), 0), Log{"0: [5 3 9 1]"});
}

// Answers the last comparison the box sent, after the send, until the box sends its result:
// 1 when the element of outlet 1 belongs after the element of outlet 2.
Log answer_later(OpBox& x)
{
    for (int guard = 0; guard < 100; ++guard) {
        const Log sent = x.take();
        if (sent.size() != 2 || sent[0].rfind("2: ", 0) != 0)
            return sent;
        const long right = std::stol(sent[0].substr(3));
        const long left = std::stol(sent[1].substr(3));
        send(x.box, left > right ? "int 1" : "int 0", 1);
    }
    return {"<no end>"};
}

TEST(ArraySort, DelayedAnswersGiveTheSameResult)
{
    OpBox x("array.sort");
    send(x.box, "list 5 3 9 1 7 3");
    EXPECT_EQ(answer_later(x), Log{"0: [1 3 3 5 7 9]"});
}

// Gives its answer to the box when its clock fires.
struct TimedAnswer {
    object ob;
    void* box;
    const char* answer;
};

void timed_answer_tick(TimedAnswer* t)
{
    send(t->box, t->answer, 1);
}

TEST(ArraySort, AnswersFromATimerGiveTheSameResult)
{
    static kivclass* c = [] {
        kivclass* k = class_new("arrays_test_timed_answer", nullptr, nullptr, sizeof(TimedAnswer), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    OpBox x("array.sort");
    auto timed = static_cast<TimedAnswer*>(object_alloc(c));
    timed->box = x.box;
    t_clock* clock = clock_new(timed, to_method(&timed_answer_tick));
    send(x.box, "list 5 3 9 1 7 3");
    Log result;
    for (int guard = 0; guard < 100 && result.empty(); ++guard) {
        const Log sent = x.take();
        if (sent.size() != 2 || sent[0].rfind("2: ", 0) != 0) {
            result = sent;
            break;
        }
        // Nothing more is sent before the clock answers 1 ms later.
        timed->answer = std::stol(sent[1].substr(3)) > std::stol(sent[0].substr(3)) ? "int 1" : "int 0";
        clock_fdelay(clock, 1.0);
        EXPECT_EQ(x.take(), Log{});
        double t = 0;
        clock_getftime(&t);
        t += 1.0;
        sched_takepoll(1, &t);
    }
    EXPECT_EQ(result, Log{"0: [1 3 3 5 7 9]"});
    object_free(clock);
    object_free(timed);
}

TEST(ArraySort, CancelAndStrayAnswers)
{
    OpBox x("array.sort");
    // No comparison pending: the answer changes nothing.
    send(x.box, "int 1", 1);
    EXPECT_EQ(x.take(), Log{});
    send(x.box, "list 2 1");
    EXPECT_EQ(x.take(), (Log{"2: 1", "1: 2"}));
    send(x.box, "cancel");
    send(x.box, "int 1", 1);
    EXPECT_EQ(x.take(), Log{});
    // A bang starts a fresh sort of the stored input.
    send(x.box, "bang");
    EXPECT_EQ(x.take(), (Log{"2: 1", "1: 2"}));
    send(x.box, "int 1", 1);
    EXPECT_EQ(x.take(), Log{"0: [1 2]"});
    // A new input while waiting starts over.
    send(x.box, "list 3 2");
    EXPECT_EQ(x.take(), (Log{"2: 2", "1: 3"}));
    send(x.box, "list 9 8 7");
    EXPECT_EQ(answer_later(x), Log{"0: [7 8 9]"});
}

TEST(ArrayAsking, AnswersFromAnotherThread)
{
    // Each question is two lines (outlet 2, then outlet 1); the answer goes to inlet 1.
    struct Case {
        const char* box;
        const char* input;
        std::function<std::string(long two, long one)> answer;
        Log result;
    };
    for (const Case& c : std::vector<Case>{
             {"array.sort", "list 4 2 3 1", [](long two, long one) { return one > two ? "int 1" : "int 0"; },
              {"0: [1 2 3 4]"}},
             {"array.map", "list 1 2 3", [](long, long one) { return "int " + std::to_string(2 * one); },
              {"0: [2 4 6]"}},
             {"array.filter", "list 0 2 3", [](long, long one) { return one > 1 ? "int 1" : "int 0"; },
              {"0: [2 3]"}},
         }) {
        OpBox x(c.box);
        send(x.box, c.input);
        Log result;
        std::thread answerer([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (result.empty() && std::chrono::steady_clock::now() < limit) {
                const Log sent = x.take();
                if (sent.size() == 2 && sent[0].rfind("2: ", 0) == 0)
                    send(x.box, c.answer(std::stol(sent[0].substr(3)), std::stol(sent[1].substr(3))).c_str(), 1);
                else if (!sent.empty())
                    result = sent;
                std::this_thread::yield();
            }
        });
        answerer.join();
        EXPECT_EQ(result, c.result) << c.box;
    }
}

TEST(ArrayFilter, KeepsWhatThePatchAccepts)
{
    OpBox x("array.filter");
    PatchBox gt(x.box, ">", "1", 1, {{1, 0}});
    send(x.box, "list 0 2 3");
    EXPECT_EQ(x.take(), (Log{"2: 0", "1: 0", "2: 1", "1: 2", "2: 2", "1: 3", "0: [2 3]"}));
    send(x.box, "emptyarray");
    EXPECT_EQ(x.take(), Log{});
}

// Answers each element with the next of the answers, after its send.
Log answer_each(OpBox& x, const char* input, std::vector<const char*> answers, long answer_inlet = 1)
{
    send(x.box, input);
    Log all;
    for (const char* answer : answers) {
        const Log sent = x.take();
        all.insert(all.end(), sent.begin(), sent.end());
        send(x.box, answer, answer_inlet);
    }
    const Log rest = x.take();
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

TEST(ArrayFilter, SomeAndEveryAnswerTables)
{
    struct Case {
        const char* box;
        std::vector<const char*> answers;
        const char* result;
    };
    for (const Case& c : std::vector<Case>{
             {"array.some", {"int 0", "int 1"}, "0: 1"},
             {"array.every", {"int 0", "int 1"}, "0: 0"},
             {"array.every", {"int 1", "int 7"}, "0: 1"},
             {"array.some", {"int 0", "int 0"}, "0: 0"},
         }) {
        OpBox x(c.box);
        const Log sent = answer_each(x, "list 1 2", c.answers);
        ASSERT_FALSE(sent.empty()) << c.box;
        EXPECT_EQ(sent.back(), c.result) << c.box << " " << c.answers[0] << " " << c.answers[1];
    }
}

TEST(ArrayFilter, StrayAnswersAndCancel)
{
    OpBox x("array.filter");
    send(x.box, "int 1", 1);
    EXPECT_EQ(x.take(), Log{});
    send(x.box, "list 5 6");
    EXPECT_EQ(x.take(), (Log{"2: 0", "1: 5"}));
    send(x.box, "cancel");
    send(x.box, "int 1", 1);
    EXPECT_EQ(x.take(), Log{});
    // The next bang starts from the first element.
    EXPECT_EQ(answer_each(x, "bang", {"int 0", "int 1"}), (Log{"2: 0", "1: 5", "2: 1", "1: 6", "0: [6]"}));
}

TEST(ArrayMap, TimesTwoAndNestedAnswers)
{
    OpBox x("array.map");
    PatchBox times(x.box, "*", "2", 1, {{1, 0}});
    send(x.box, "list 1 2 3");
    EXPECT_EQ(from_outlet(x.take(), 0), Log{"0: [2 4 6]"});
    send(x.box, "emptyarray");
    EXPECT_EQ(x.take(), Log{});
}

TEST(ArrayMap, AnswersOfEveryShape)
{
    const NamedArray pair("[8, 9]");
    OpBox x("array.map");
    send(x.box, "list a b c d");
    x.take();
    // A list becomes a nested array; a named array a copy of it; one word stays a word.
    send(x.box, "list 1 2", 1);
    send(x.box, pair.to(1).message.c_str(), 1);
    send(x.box, "foo", 1);
    send(x.box, "foo bar", 1);
    EXPECT_EQ(from_outlet(x.take(), 0), Log{"0: [[1 2] [8 9] foo [foo bar]]"});
}

TEST(ArrayMap, BangAndCancelAtTheRightInletAreMethods)
{
    OpBox x("array.map");
    send(x.box, "list 1 2");
    EXPECT_EQ(x.take(), (Log{"2: 0", "1: 1"}));
    // "bang" at the right inlet starts the run again.
    send(x.box, "bang", 1);
    EXPECT_EQ(x.take(), (Log{"2: 0", "1: 1"}));
    send(x.box, "cancel", 1);
    send(x.box, "int 5", 1);
    EXPECT_EQ(x.take(), Log{});
    EXPECT_EQ(answer_each(x, "bang", {"int 5", "int 6"}), (Log{"2: 0", "1: 1", "2: 1", "1: 2", "0: [5 6]"}));
}

TEST(ArrayReduce, AddsThroughThePatch)
{
    OpBox x("array.reduce @initial 0");
    // The element goes to the right (cold) inlet of +, the accumulated value to the left.
    PatchBox plus(x.box, "+", "", 1, {{2, 1}, {1, 0}});
    send(x.box, "list 1 2 3");
    const Log sent = x.take();
    EXPECT_EQ(from_outlet(sent, 1), (Log{"1: 0", "1: 1", "1: 3"}));
    EXPECT_EQ(from_outlet(sent, 0), Log{"0: 6"});
    send(x.box, "emptyarray");
    EXPECT_EQ(x.take(), Log{});
}

TEST(ArrayReduce, InitialAndDelayedAnswers)
{
    OpBox x("array.reduce @initial 10");
    EXPECT_EQ(answer_each(x, "list 4 5", {"int 14", "int 19"}),
              (Log{"3: 0", "2: 4", "1: 10", "3: 1", "2: 5", "1: 14", "0: 19"}));
    // A list answer is reduced to one nested array, sent by name.
    OpBox y("array.reduce @initial a");
    const Log sent = answer_each(y, "int 1", {"list 7 8"});
    EXPECT_EQ(sent, (Log{"3: 0", "2: 1", "1: <a>", "0: [7 8]"}));
}


// A receiver that, on the first number it gets, sends a message to the box (while the box is
// still sending).
struct Interrupter {
    object ob;
    void* box;
    const char* message;
    long inlet;
    bool done;
};

void interrupter_int(Interrupter* x, t_atom_long)
{
    if (x->done)
        return;
    x->done = true;
    send(x->box, x->message, x->inlet);
}

kivclass* interrupter_class()
{
    static kivclass* k = [] {
        kivclass* c = class_new("arrays_test_interrupter", nullptr, nullptr, sizeof(Interrupter), nullptr, 0);
        class_addmethod(c, to_method(&interrupter_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    return k;
}

TEST(ArrayAsking, ARunDroppedOrRestartedDuringItsOwnSendStopsCleanly)
{
    struct Case {
        const char* box;
        long index_outlet;
        const char* message;
        long inlet;
        Log sent;
    };
    for (const Case& c : std::vector<Case>{
             // Cancelled while the first index goes out: the element still goes, nothing after.
             {"array.filter", 2, "cancel", 0, {"2: 0", "1: 5"}},
             {"array.map", 2, "cancel", 1, {"2: 0", "1: 5"}},
             {"array.reduce", 3, "cancel", 0, {"3: 0", "2: 5", "1: 0"}},
             // A new input while the first index goes out: the new run asks first, the old one
             // stops where it was.
             {"array.filter", 2, "int 7", 0, {"2: 0", "1: 7", "2: 0", "1: 5"}},
             {"array.some", 2, "int 7", 0, {"2: 0", "1: 7", "2: 0", "1: 5"}},
         }) {
        OpBox x(c.box);
        auto r = static_cast<Interrupter*>(object_alloc(interrupter_class()));
        r->box = x.box;
        r->message = c.message;
        r->inlet = c.inlet;
        outlet_add(outlet_nth(x.box, c.index_outlet), r);
        send(x.box, "list 5 6");
        EXPECT_EQ(x.take(), c.sent) << c.box << " " << c.message;
        object_free(r);
    }
}

TEST(ArraySort, ASortRestartedDuringAComparisonStopsCleanly)
{
    OpBox x("array.sort");
    auto r = static_cast<Interrupter*>(object_alloc(interrupter_class()));
    r->box = x.box;
    r->message = "list 9 8";
    r->inlet = 0;
    outlet_add(outlet_nth(x.box, 2), r);
    send(x.box, "list 2 1");
    // The interrupter hears outlet 2 before the log: the new sort's comparison, then the rest
    // of the old one's, which is then dropped.
    EXPECT_EQ(x.take(), (Log{"2: 8", "1: 9", "2: 1", "1: 2"}));
    send(x.box, "int 1", 1);
    EXPECT_EQ(x.take(), Log{"0: [8 9]"});
    object_free(r);
}

}  // namespace
}  // namespace kiv::test
