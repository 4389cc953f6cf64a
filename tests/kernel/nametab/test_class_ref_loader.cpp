// The class reference loader hands each newly registered box class name to the reference
// pages on the main thread, one queue throttle of names per queue run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/nametab/nametab_test_support.h"
#include "classes/method_call.h"

namespace kiv::test {
namespace {

class RefPages : public ConsoleRecorder {
public:
    t_dictionary* object_refpage_get_class_info_fromclassname(symbol* name) override
    {
        names.push_back(name);
        return nullptr;
    }
    std::vector<symbol*> names;
};

class ClassRefLoader : public CacheFixture {};

void* make_nothing_ref()
{
    return nullptr;
}

TEST_F(ClassRefLoader, NamesAreHandedOverOneThrottleAtATime)
{
    for (int i = 0; i < 10; ++i)
        sched_dequeue();  // whatever start-up queued
    RefPages pages;
    kiv::set_core_interface(&pages);
    // Box classes stay registered: each run's names are its own.
    static int runs = 0;
    const std::string prefix = "rl" + std::to_string(runs++) + "_";
    std::vector<symbol*> registered;
    for (int i = 0; i < 250; ++i) {
        const std::string name = prefix + std::to_string(i);
        kivclass* c = class_new(name.c_str(), kiv::objects::as_method(&make_nothing_ref), nullptr, sizeof(object), 0, 0);
        ASSERT_EQ(class_register(gensym("box"), c), 0);
        registered.push_back(c->name);
    }
    kivclass* hidden = class_new((prefix + "nobox").c_str(), kiv::objects::as_method(&make_nothing_ref), nullptr, sizeof(object), 0, 0);
    class_register(gensym("nobox"), hidden);
    EXPECT_TRUE(pages.names.empty()) << "nothing before the queue runs";

    std::vector<size_t> per_run;
    for (int run = 0; run < 4; ++run) {
        const size_t before = pages.names.size();
        sched_dequeue();
        per_run.push_back(pages.names.size() - before);
    }
    EXPECT_EQ(per_run, (std::vector<size_t>{100, 100, 50, 0}));
    EXPECT_EQ(pages.names, registered) << "in the order registered, box classes only";
    kiv::set_core_interface(nullptr);
}

}  // namespace
}  // namespace kiv::test
