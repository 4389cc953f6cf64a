// Error subscribers: what an error line sends to subscribed objects, in what order, and that
// a subscriber neither receives its own errors nor is called after it unsubscribed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernel/objects/started_kernel_support.h"
#include "kiv/errorsub.h"
#include "kiv/kernel.h"

namespace {

// A subscriber that writes each error it receives to a log. Listeners of one test share that log,
// so it shows the order of deliveries across them. The object header comes first, so a pointer to
// the struct and one to its header are the same address.
struct Listener {
    object ob;
    std::vector<std::string>* log;
    const char* tag;
    // Posted as an error from inside each delivery, when set.
    const char* echo;
    std::atomic<bool>* hold;  // a delivery waits while it is true
    // Set as soon as a delivery has begun, so another thread can wait for that moment.
    std::atomic<bool>* inside;
};

// Joins the atoms with single spaces, so that a line split into words can be compared as one text.
// Whole numbers and symbols are written out; an atom of another type becomes "?".
std::string text_of(long ac, atom* av)
{
    std::string t;
    for (long i = 0; i < ac; ++i) {
        if (!t.empty())
            t += ' ';
        t += av[i].a_type == atomtype_long ? std::to_string(av[i].a_w.w_long)
             : av[i].a_type == atomtype_symbol ? std::string(av[i].a_w.w_sym->name)
                                               : std::string("?");
    }
    return t;
}

void listener_error(Listener* x, symbol* s, long ac, atom* av)
{
    // The order matters: inside is reported before the wait on hold, or a test waiting for it
    // would never get to release the delivery. The line is logged after the wait, and the echo
    // goes out last, so a listener's own line stands before whatever its echo causes.
    if (x->inside)
        x->inside->store(true);
    while (x->hold && x->hold->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    x->log->push_back(std::string(x->tag) + " " + s->name + " " + text_of(ac, av));
    if (x->echo)
        object_error(&x->ob, "%s", x->echo);
}

struct Named {
    object ob;
};

// Answers the name under which errors from this object are shown, here "shown:". An object without
// this method is labelled with its class name, as the "errsub_listener: oops" row shows.
symbol* named_postname(Named*)
{
    return gensym("shown");
}

// Goes through the plain type void (*)() because the functions have unlike signatures. The cast
// drops the signature, so the argument type given to class_addmethod must match the real function.
template <class F>
method to_method(F f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// One kernel serves the whole suite, so a subscriber left behind by one test would receive the
// errors of the next; TearDown prevents that.
class ErrorSubscribers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_ = new kiv::test::StartedKernel(6); }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }

    // Registers the class on the first call only and notes each object for TearDown. It does not
    // subscribe the listener, so each test decides the order of subscribing.
    Listener* listener(const char* tag, const char* echo = nullptr)
    {
        static kivclass* c = [] {
            kivclass* k = class_new("errsub_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
            class_addmethod(k, to_method(&listener_error), "error", atomtype_gimme, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        auto* x = static_cast<Listener*>(object_alloc(c));
        x->log = &log;
        x->tag = tag;
        x->echo = echo;
        made.push_back(x);
        return x;
    }
    // The object belongs to the caller and is not noted in made, so the test must free it.
    static object* named_source()
    {
        static kivclass* c = [] {
            kivclass* k = class_new("errsub_named", nullptr, nullptr, sizeof(Named), nullptr, 0);
            class_addmethod(k, to_method(&named_postname), "postname", atomtype_cant, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        return static_cast<object*>(object_alloc(c));
    }
    void TearDown() override
    {
        for (Listener* x : made) {
            // Unsubscribing comes before freeing, so no error line can reach a freed object. It is
            // also called for listeners that have already left.
            error_unsubscribe(&x->ob);
            object_free(x);
        }
    }

    std::vector<std::string> log;
    std::vector<Listener*> made;
    static kiv::test::StartedKernel* kernel_;
};

kiv::test::StartedKernel* ErrorSubscribers::kernel_ = nullptr;

TEST_F(ErrorSubscribers, ErrorLinesReachSubscribersAsWords)
{
    ASSERT_EQ(kernel_->result, 0);
    error_subscribe(&listener("a")->ob);
    object* named = named_source();
    // Looks up the class that listener() registers, so the call above has to come first. This
    // object is never subscribed; it only serves as a source without a postname method.
    object* plain = static_cast<object*>(object_alloc(class_findbyname(gensym("nobox"), gensym("errsub_listener"))));
    struct Row {
        void (*post)(object* named, object* plain);
        const char* expected;  // "" when nothing arrives
    };
    // Only errors arrive, whether formatted or posted as a ready string. Posts, warnings and bug
    // reports do not. An error without a source carries no label.
    const Row rows[] = {
        {[](object* n, object*) { object_error(n, "bad value %d here", 7); }, "a error shown: bad value 7 here"},
        {[](object*, object* p) { object_error(p, "oops"); }, "a error errsub_listener: oops"},
        {[](object*, object*) { error("no source %s", "at all"); }, "a error no source at all"},
        {[](object* n, object*) { object_poststring(n, POST_KIND_ERROR, POST_FLAGS_FORMATTED, "as is"); },
         "a error shown: as is"},
        {[](object* n, object*) { object_post(n, "a post"); }, ""},
        {[](object* n, object*) { object_warn(n, "a warning"); }, ""},
        {[](object* n, object*) { object_bug(n, "a bug"); }, ""},
    };
    for (const Row& r : rows) {
        // Starts each row empty, so a line can be blamed only on the post just made.
        log.clear();
        r.post(named, plain);
        if (*r.expected)
            EXPECT_EQ(log, std::vector<std::string>{r.expected});
        else
            EXPECT_TRUE(log.empty()) << log.front();
    }
    object_free(named);
    object_free(plain);
}

// Gives 1 + 300 × 2 = 601 bytes, well past the limit. The single "x" puts each two-byte character
// at an odd offset, so a cut at an even number of bytes would split one.
symbol* long_postname(Named*)
{
    std::string name = "x";
    for (int i = 0; i < 300; ++i)
        name += "\xC3\xA9";
    return gensym(name.c_str());
}

TEST_F(ErrorSubscribers, ALongSourceNameIsCutOnAWholeCharacterAndKeepsItsColon)
{
    ASSERT_EQ(kernel_->result, 0);
    error_subscribe(&listener("a")->ob);
    kivclass* c = class_new("errsub_long_named", nullptr, nullptr, sizeof(Named), nullptr, 0);
    class_addmethod(c, to_method(&long_postname), "postname", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    auto* source = static_cast<object*>(object_alloc(c));
    object_error(source, "bad");
    object_free(source);
    // 510 bytes leave room for the colon: "x" and 254 whole characters.
    std::string label = "x";
    // 1 + 254 × 2 = 509 bytes. One more character would end at 511, past 510, so it is dropped
    // whole.
    for (int i = 0; i < 254; ++i)
        label += "\xC3\xA9";
    EXPECT_EQ(log, std::vector<std::string>{"a error " + label + ": bad"});
}

TEST_F(ErrorSubscribers, SubscribersKeepTheirOrderAndSubscribeOnce)
{
    Listener* a = listener("a");
    Listener* b = listener("b");
    // The result is the subscriber's position: b is 0, a is 1, and subscribing b again gives 0
    // without adding it. Delivery follows this order, not the order in which the listeners were
    // made.
    EXPECT_EQ(error_subscribe(&b->ob), 0);
    EXPECT_EQ(error_subscribe(&a->ob), 1);
    EXPECT_EQ(error_subscribe(&b->ob), 0);
    EXPECT_EQ(error_subscribe(nullptr), -1);
    error("one");
    EXPECT_EQ(log, (std::vector<std::string>{"b error one", "a error one"}));
    log.clear();
    error_unsubscribe(&b->ob);
    // Leaving a second time does nothing, and a still receives the next line.
    error_unsubscribe(&b->ob);
    error("two");
    EXPECT_EQ(log, std::vector<std::string>{"a error two"});
}

TEST_F(ErrorSubscribers, ASubscriberNeverReceivesTheErrorItPostsWhileHandlingOne)
{
    Listener* echo = listener("echo", "again");
    Listener* other = listener("other");
    error_subscribe(&echo->ob);
    error_subscribe(&other->ob);
    // Echo logs "first" and posts "again" from inside that delivery. The new line reaches other at
    // once, before other gets its turn for "first", so "again" stands between the two in the log.
    error("first");
    // The echo's own error goes to the other subscriber only; nothing loops.
    EXPECT_EQ(log, (std::vector<std::string>{"echo error first", "other error errsub_listener: again",
                                             "other error first"}));
}

TEST_F(ErrorSubscribers, UnsubscribingFromAnotherThreadWaitsForTheRunningDelivery)
{
    // Stays true until the test has seen the unsubscribe wait, keeping the delivery inside the
    // listener.
    std::atomic<bool> hold{true};
    std::atomic<bool> inside{false};
    Listener* x = listener("slow");
    x->hold = &hold;
    x->inside = &inside;
    error_subscribe(&x->ob);
    std::thread poster([] { error("late"); });
    // Waits until the delivery is really running. Otherwise the unsubscribe could come first, and
    // there would be nothing for it to wait for.
    while (!inside.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> unsubscribed{false};
    std::thread leaver([&] {
        error_unsubscribe(&x->ob);
        unsubscribed.store(true);
    });
    // Gives the other thread time to reach the unsubscribe. If it starts later than that the check
    // still passes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(unsubscribed.load());
    // Lets the listener log its line and return, which in turn lets the unsubscribe return. Both
    // threads are joined before the log is read, so no one else is writing to it.
    hold.store(false);
    leaver.join();
    poster.join();
    EXPECT_TRUE(unsubscribed.load());
    EXPECT_EQ(log, std::vector<std::string>{"slow error late"});
    log.clear();
    error("after");
    EXPECT_TRUE(log.empty());
}

}  // namespace
