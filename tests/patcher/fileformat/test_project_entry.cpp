// An embedded project is written after the cords, as the dictionary the project makes of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jfileformat.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/dict_reading.h"

namespace kiv::test {
namespace {

// Saves the fixture's patcher and checks where an embedded project's dictionary ends up among the
// written entries. A small test class with a serialize method plays the project, and its fresh
// dictionary holds one name to recognise it by. The test sets the project pointer and the embedded
// flag, saves, then reads the keys back in order.
struct tproject {
    object ob;
};

void* tproject_serialize(tproject*)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("name"), gensym("demo"));
    return d;
}

object* new_project()
{
    using kiv::objects::as_method;
    // Registration is done once: a later call finds the class and goes straight to the allocation.
    kivclass* c = class_findbyname(sym("nobox"), sym("tproject"));
    if (!c) {
        c = class_new("tproject", nullptr, nullptr, sizeof(tproject), nullptr, 0);
        class_addmethod(c, as_method(&tproject_serialize), "serialize", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    return static_cast<object*>(object_alloc(c));
}

using ProjectEntry = BoxTest;

TEST_F(ProjectEntry, OnlyAnEmbeddedProjectIsWrittenAfterTheCords)
{
    object* project = new_project();
    struct Case {
        object* project;
        char embedded;
        bool written;
    };
    // Both conditions count: a project with flag 0 and a flag with no project each leave the entry
    // out.
    for (const Case& c : {Case{project, 1, true}, Case{project, 0, false}, Case{nullptr, 1, false}}) {
        p->project = c.project;
        p->projectembedded = c.embedded;
        t_dictionary* top = dictionary_new();
        ASSERT_EQ(jpatcher_appendtodictionary(p, top), 0);
        t_dictionary* d = sub(top, "patcher");
        EXPECT_EQ(dictionary_hasentry(d, sym("project")) != 0, c.written) << int(c.embedded);
        if (c.written) {
            auto k = keys(d);
            auto lines = std::find(k.begin(), k.end(), "lines");
            ASSERT_NE(lines, k.end());
            // With "lines" as the last key, lines + 1 would be the end iterator, which the next
            // check must not dereference.
            ASSERT_NE(lines + 1, k.end());
            EXPECT_EQ(*(lines + 1), "project");
            symbol* name = nullptr;
            dictionary_getsym(sub(d, "project"), sym("name"), &name);
            EXPECT_EQ(name, sym("demo"));
        }
        object_free(top);
    }
    // The last case leaves the flag at 1. Both fields are reset before the project is freed, so
    // the fixture's patcher holds no pointer to it at tear-down.
    p->project = nullptr;
    p->projectembedded = 0;
    object_free(project);
}

}  // namespace
}  // namespace kiv::test
