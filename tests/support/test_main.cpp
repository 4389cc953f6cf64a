// The test programs' main. A program runs all its cases in one process, so when a sanitizer
// stops it, the report is followed by the name of the case that was running.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// The running case's name, kept where the death callback can read it without the test
// framework, which may be half torn down by then (a leak report comes after main returns).
char s_running[512];
std::atomic<bool> s_in_case{false};

class RunningCase : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override
    {
        std::snprintf(s_running, sizeof s_running, "%s.%s", info.test_suite_name(), info.name());
        s_in_case.store(true);
    }
    void OnTestEnd(const testing::TestInfo&) override { s_in_case.store(false); }
};

void name_running_case()
{
    if (s_in_case.load())
        std::fprintf(stderr, "\nThe sanitizer stopped the program in %s\n", s_running);
    else
        std::fprintf(stderr, "\nThe sanitizer stopped the program outside any case (start-up, shut-down or leak check)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new RunningCase);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(name_running_case);
    return RUN_ALL_TESTS();
}
