// The test programs' main. A program runs all its cases in one process, so when a sanitizer
// stops it, the report is followed by the name of the case that was running.
#include <gtest/gtest.h>

#include <cstdio>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

void name_running_case()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (info)
        std::fprintf(stderr, "\nThe sanitizer stopped the program in %s.%s\n", info->test_suite_name(), info->name());
    else
        std::fprintf(stderr, "\nThe sanitizer stopped the program outside any case (start-up, shut-down or leak check)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(name_running_case);
    return RUN_ALL_TESTS();
}
