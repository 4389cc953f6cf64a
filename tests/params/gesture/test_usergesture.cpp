// User gestures: subscribers of the calling thread's open gesture are called once at its end.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kiv/usergesture.h"

namespace {

// The callback type has room for one data pointer, which carries the label, so the log is reached
// through this global. The fixture sets it for each test.
std::vector<std::string>* g_calls = nullptr;

void record(void* data)
{
    g_calls->push_back(static_cast<const char*>(data));
}

class UserGestureTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls = &calls; }
    void TearDown() override
    {
        // Ends a gesture the test left open while g_calls is still valid, because its subscribers
        // write through that pointer.
        usergesture_end();
        g_calls = nullptr;
    }
    std::vector<std::string> calls;
};

TEST_F(UserGestureTest, SubscribersAreCalledOnceEachInOrderAtTheEnd)
{
    char a[] = "a";
    char b[] = "b";
    EXPECT_EQ(usergesture_add_arvo_undo_subscriber(record, a), 0) << "no gesture is open";
    usergesture_end();  // nothing open: nothing happens
    EXPECT_TRUE(calls.empty());

    usergesture_begin(1);
    EXPECT_EQ(usergesture_isopen(1), 1);
    EXPECT_EQ(usergesture_isopen(2), 0);
    EXPECT_EQ(usergesture_add_arvo_undo_subscriber(record, a), 1);
    EXPECT_EQ(usergesture_add_arvo_undo_subscriber(record, b), 1);
    // A subscriber is identified by callback and data address together: b was accepted with the
    // same callback, and a second a is refused.
    EXPECT_EQ(usergesture_add_arvo_undo_subscriber(record, a), 0) << "same callback and data";
    EXPECT_TRUE(calls.empty());
    usergesture_end();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(usergesture_isopen(1), 0);
    usergesture_end();
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(UserGestureTest, BeginningAgainDropsTheOpenGesturesSubscribers)
{
    char a[] = "a";
    usergesture_begin(1);
    usergesture_add_arvo_undo_subscriber(record, a);
    // Opening 7 replaces the open gesture 1, and its subscriber is dropped without being called.
    usergesture_begin(7);
    EXPECT_EQ(usergesture_isopen(1), 0);
    EXPECT_EQ(usergesture_isopen(7), 1);
    usergesture_end();
    EXPECT_TRUE(calls.empty());
}

// Callbacks that end, reopen and subscribe during the end neither see the list being walked
// nor cut it short.
void reenter(void* data)
{
    g_calls->push_back(static_cast<const char*>(data));
    usergesture_end();
    usergesture_begin(2);
    // Static because the subscription outlives this call: the pointer is used when gesture 2 ends.
    static char late[] = "late";
    usergesture_add_arvo_undo_subscriber(record, late);
}

TEST_F(UserGestureTest, CallbacksMayEndBeginAndSubscribeWhileTheGestureEnds)
{
    char first[] = "first";
    char second[] = "second";
    usergesture_begin(1);
    usergesture_add_arvo_undo_subscriber(reenter, first);
    usergesture_add_arvo_undo_subscriber(record, second);
    // Ends gesture 1. The nested end inside reenter must neither call "second" a second time nor
    // keep it from being called.
    usergesture_end();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(usergesture_isopen(2), 1) << "the gesture a callback opened stays open";
    usergesture_end();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "late"}));
}

TEST_F(UserGestureTest, AGestureIsSeenOnlyByItsThread)
{
    usergesture_begin(1);
    // Starts at -1 so that a 0 afterwards must have come from the call.
    t_atom_long seen = -1;
    t_atom_long added = -1;
    std::thread other([&] {
        seen = usergesture_isopen(1);
        // The null data is never read, since the subscription is refused in a thread with no open
        // gesture.
        added = usergesture_add_arvo_undo_subscriber(record, nullptr);
    });
    other.join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(usergesture_isopen(1), 1);
}

}  // namespace
