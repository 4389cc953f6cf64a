// Object boxes: isnewex tells them by class name, newex_knows reads their "understands" answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/nametab/nametab_test_support.h"
#include "classes/method_call.h"

namespace kiv::test {
namespace {

using ObjectBox = NametabFixture;

// Checks how object boxes are recognised and questioned. Two classes are registered under the same
// name "box" and share one "understands" method, so they differ only in their class name, "newobj"
// against "nxother". The test allocates one object of each, then asks newex_knows about selectors
// whose names choose the kind of atom that comes back.
void* make_nothing_newobj()
{
    // The test allocates its objects with object_alloc, so this constructor only fills the slot in
    // class_new.
    return nullptr;
}

// Answers "understands" with an atom chosen by the selector asked about.
t_kiv_err understands(void*, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    const std::string asked = ac > 0 ? atom_getsym(av)->name : "";
    if (asked == "long1")
        atom_setlong(rv, 1);
    else if (asked == "long0")
        atom_setlong(rv, 0);
    else if (asked == "half")
        atom_setfloat(rv, 0.5);
    else if (asked == "minus2.5")
        atom_setfloat(rv, -2.5);
    else if (asked == "sym12")
        atom_setsym(rv, gensym("12"));
    else if (asked == "sym0")
        atom_setsym(rv, gensym("0"));
    else if (asked == "symbad")
        atom_setsym(rv, gensym("abc"));
    else
        rv->a_type = atomtype_object;
    return 0;
}

TEST_F(ObjectBox, UnderstandsAnswers)
{
    kivclass* box = class_new("newobj", kiv::objects::as_method(&make_nothing_newobj), nullptr, sizeof(object), 0, 0);
    class_addmethod(box, kiv::objects::as_method(&understands), "understands", atomtype_gimmeback, 0);
    class_register(gensym("box"), box);
    kivclass* other = class_new("nxother", kiv::objects::as_method(&make_nothing_newobj), nullptr, sizeof(object), 0, 0);
    class_addmethod(other, kiv::objects::as_method(&understands), "understands", atomtype_gimmeback, 0);
    class_register(gensym("box"), other);
    object* x = static_cast<object*>(object_alloc(box));
    object* y = static_cast<object*>(object_alloc(other));

    EXPECT_TRUE(isnewex(x));
    EXPECT_FALSE(isnewex(y));
    EXPECT_FALSE(isnewex(nullptr));

    const struct {
        const char* selector;
        // Expected result: -1 for yes, 0 for no. The answer 0.5 counts as no while -2.5 counts as
        // yes, and a symbol is read as a number, so "12" is yes and "0" is no.
        long knows;
    } cases[] = {
        {"long1", -1}, {"long0", 0}, {"half", 0}, {"minus2.5", -1},
        {"sym12", -1}, {"sym0", 0},  {"symbad", 0}, {"objectanswer", 0},
    };
    // Empties the console first, so the later check sees only lines printed by the loop, where
    // "symbad" alone complains.
    console.take();
    for (const auto& k : cases)
        EXPECT_EQ(newex_knows(x, gensym(k.selector)), k.knows) << k.selector;
    EXPECT_EQ(console.take(), (std::vector<ConsoleLine>{{2, "abc: bad number"}}));
    EXPECT_EQ(newex_knows(y, gensym("long1")), 0) << "not an object box";
    object_free(x);
    object_free(y);
}

}  // namespace
}  // namespace kiv::test
