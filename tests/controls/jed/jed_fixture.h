#pragma once
// A started kernel with the colour table and the clipboard class, and a kernel object that owns
// a code editor: it answers "paste" by pasting into the component it is given, records
// "finddoneclicked", and holds "syntax" and "dirty".
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jcolor.h"
#include "kiv/jed_code_editor.h"
#include "kiv/symbol.h"
#include "kiv/systemclip.h"
#include "styles/added_colours.h"

namespace kiv::controls::test {

struct TestOwner {
    object ob;
    symbol* syntax;
    t_atom_long dirty;
};

// What owners were told, in order: "paste" or "finddoneclicked".
inline std::vector<std::string>& told()
{
    static std::vector<std::string> messages;
    return messages;
}

inline t_kiv_err test_owner_paste(TestOwner*, symbol*, long ac, atom* av, atom*)
{
    told().push_back("paste");
    if (ac > 0)
        static_cast<JedCodeEditorComponent*>(atom_getobj(av))->handle_paste();
    return 0;
}

inline void test_owner_finddoneclicked(TestOwner*)
{
    told().push_back("finddoneclicked");
}

class JedKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(0), 0);
        jcolor_initclass();
        clipboard_initclass();
        kivclass* c = class_new("jedtestowner", nullptr, nullptr, sizeof(TestOwner), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(&test_owner_paste), "paste", atomtype_gimmeback, 0);
        class_addmethod(c, reinterpret_cast<method>(&test_owner_finddoneclicked), "finddoneclicked", atomtype_cant, 0);
        class_addattr(c, attr_offset_new("syntax", gensym("symbol"), 0, nullptr, nullptr, offsetof(TestOwner, syntax)));
        class_addattr(c, attr_offset_new("dirty", gensym("long"), 0, nullptr, nullptr, offsetof(TestOwner, dirty)));
        class_register(gensym("nobox"), c);
        owner_class = c;
    }
    void TearDown() override { kiv_core_deinit(); }

    static inline kivclass* owner_class = nullptr;
};

// An owner of the syntax given; freed with the case.
class JedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        added.note();
        told().clear();
    }
    void TearDown() override
    {
        for (TestOwner* o : owners)
            object_free(o);
        added.remove();
    }
    TestOwner* make_owner(const char* syntax)
    {
        auto* o = static_cast<TestOwner*>(object_alloc(JedKernel::owner_class));
        o->syntax = gensym(syntax);
        o->dirty = -1;
        owners.push_back(o);
        return o;
    }
    static void set_colour(const char* key, double r, double g, double b, double a)
    {
        const t_jrgba c{r, g, b, a};
        jcolor_new(gensym(key), &c, nullptr, JCOLOR_FLAG_NOOFFCOLOR, nullptr, nullptr, "hidden");
    }

    kiv::test::AddedColours added;
    std::vector<TestOwner*> owners;
};

}  // namespace kiv::controls::test

namespace kiv::controls::test {
inline ::testing::Environment* const jed_kernel_environment = ::testing::AddGlobalTestEnvironment(new JedKernel);
}  // namespace kiv::controls::test
