// Start-up: the named-message, routing and collection classes are in "box" under their names
// and aliases, the hub class in "nobox", and a second start-up keeps them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/named_test_support.h"

namespace kiv::test {
namespace {

TEST(NamedStartup, ClassesAndAliasesAreRegisteredOnce)
{
    const std::pair<const char*, const char*> names[] = {
        {"send", "s"},   {"receive", "r"}, {"value", "v"}, {"bangbang", "b"},
        {"pack", "list"}, {"gate", nullptr}, {"grab", nullptr}, {"bag", nullptr},
    };
    symbol* box = gensym("box");
    std::vector<kivclass*> before;
    for (auto [name, alias] : names) {
        kivclass* c = class_findbyname(box, gensym(name));
        ASSERT_NE(c, nullptr) << name;
        if (alias) {
            EXPECT_NE(class_findbyname(box, gensym(alias)), nullptr) << alias;
        }
        before.push_back(c);
    }
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("through")), nullptr);
    EXPECT_EQ(kiv_objects_init(), 0);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(class_findbyname(box, gensym(names[i].first)), before[i]) << names[i].first;

    void* s = make_box("s", "startup");
    void* r = make_box("r", "startup");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(r, nullptr);
    Caught got(r);
    message(s, "foo 1 2");
    EXPECT_EQ(got.log, (std::vector<std::string>{"foo 1 2"}));
    object_free(s);
    object_free(r);
}

}  // namespace
}  // namespace kiv::test
