/*
 * Checks that quit tasks run newest first, once each, and can be taken out before they run. The
 * task functions append their argument to one shared list, and each test compares that list with
 * the expected order after quittask_exec. The task list is global too, so the fixture drains it
 * before every test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/quittask.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> g_quit_ran;

void record_quit(void* arg)
{
    g_quit_ran.emplace_back(static_cast<const char*>(arg));
}

void other(void* arg)
{
    g_quit_ran.emplace_back(std::string("other ") + static_cast<const char*>(arg));
}

// Installed by a running task: runs in the same quittask_exec.
void installs_another(void* arg)
{
    g_quit_ran.emplace_back(static_cast<const char*>(arg));
    quittask_install(record_quit, const_cast<char*>("late"));
}

class QuitTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the clear, because leftover tasks would append to g_quit_ran as they
        // run.
        quittask_exec();  // nothing left from another test
        g_quit_ran.clear();
    }
};

// Writable arrays convert to the void* argument without the const_cast that a literal needs.
char kA[] = "A", kB[] = "B", kC[] = "C";

TEST_F(QuitTasks, RunNewestFirstExactlyOnce)
{
    quittask_install(record_quit, kA);
    quittask_install(record_quit, kB);
    quittask_install(record_quit, kC);
    quittask_exec();
    EXPECT_THAT(g_quit_ran, ElementsAre("C", "B", "A"));

    g_quit_ran.clear();
    quittask_exec();
    EXPECT_THAT(g_quit_ran, IsEmpty());
}

TEST_F(QuitTasks, RemoveTakesOnlyTheNewestWithThatFunction)
{
    quittask_install(record_quit, kA);
    quittask_install(other, kB);
    quittask_install(record_quit, kC);
    quittask_remove(record_quit);
    quittask_exec();
    // Newest first the list was C, other B, A. Removing by function takes C alone, and the older A
    // stays.
    EXPECT_THAT(g_quit_ran, ElementsAre("other B", "A"));
}

TEST_F(QuitTasks, Remove2MatchesFunctionAndArgument)
{
    quittask_install(record_quit, kA);
    quittask_install(record_quit, kB);
    quittask_install(other, kA);
    quittask_remove2(record_quit, kA);
    quittask_remove2(record_quit, kC);  // no such task: nothing
    quittask_exec();
    // The match skips the newer other A, which has the same argument, and B, which has the same
    // function.
    EXPECT_THAT(g_quit_ran, ElementsAre("other A", "B"));
}

TEST_F(QuitTasks, RemovingFromAnEmptyListDoesNothing)
{
    quittask_remove(record_quit);
    quittask_remove2(record_quit, kA);
    quittask_exec();
    EXPECT_THAT(g_quit_ran, IsEmpty());
}

TEST_F(QuitTasks, TaskInstalledWhileRunningRunsInTheSameCall)
{
    quittask_install(record_quit, kA);
    quittask_install(installs_another, kB);
    quittask_exec();
    // B runs first and installs "late", which is then the newest task and so runs ahead of the
    // older A.
    EXPECT_THAT(g_quit_ran, ElementsAre("B", "late", "A"));
}

}  // namespace
