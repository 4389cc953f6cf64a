// The program's console: each line of a posted text carries the name of its source.
#include <gtest/gtest.h>

#include <string>

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "shell/startup.h"

namespace {

TEST(Console, EveryLineOfATextCarriesTheSourceName)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    t_dictionary* source = dictionary_new();
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"one line", "dictionary: one line\n"},
        {"first\nsecond\r\nthird\n", "dictionary: first\ndictionary: second\ndictionary: third\n"},
        {"above\n\nbelow", "dictionary: above\ndictionary: \ndictionary: below\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        object_post(reinterpret_cast<object*>(source), "%s", c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    object_free(source);
    kiv::app::stop_layers();
}

}  // namespace
