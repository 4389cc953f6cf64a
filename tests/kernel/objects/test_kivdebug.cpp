// The debug values object: nothing before its class exists or while disabled; once enabled a
// published value becomes an attribute and later publications change it.
#include <gtest/gtest.h>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kiv/kivdebug.h"
#include "kiv/sysmem.h"

namespace {

t_atom_long published(object* x, const char* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) != 0 || ac != 1)
        return -1;
    const t_atom_long n = atom_getlong(av);
    sysmem_freeptr(av);
    return n;
}

// One case, as the class is made once for the process (fresh_process.txt).
TEST(KivDebug, PublishesOnlyOnceMadeAndEnabled)
{
    atom a;
    atom_setlong(&a, 3);
    EXPECT_EQ(kivdebug_setformat(gensym("jbox_instances"), "l", t_atom_long(3)), 0);
    EXPECT_EQ(kivdebug_setatoms(gensym("jbox_instances"), 1, &a), -1);
    EXPECT_EQ(gensym("kivdebug")->binding, nullptr) << "no object is made before the class";
    EXPECT_EQ(kivdebug_isenabled(), 0);

    ASSERT_EQ(kivdebug_initclass(), 0);
    EXPECT_EQ(kivdebug_setatoms(gensym("jbox_instances"), 1, &a), -1);
    auto* x = static_cast<object*>(gensym("kivdebug")->binding);
    ASSERT_NE(x, nullptr) << "the instance is made by name on first publication";
    EXPECT_EQ(object_attr_get(x, gensym("jbox_instances")), nullptr) << "enabledebug 0: no attribute";

    object_attr_setlong(x, gensym("enabledebug"), 1);
    EXPECT_EQ(kivdebug_isenabled(), 1);
    EXPECT_EQ(kivdebug_setformat(gensym("jbox_instances"), "l", t_atom_long(3)), 0);
    EXPECT_EQ(published(x, "jbox_instances"), 3);
    EXPECT_EQ(kivdebug_setformat(gensym("jbox_instances"), "l", t_atom_long(4)), 0);
    EXPECT_EQ(published(x, "jbox_instances"), 4);
    EXPECT_EQ(gensym("kivdebug")->binding, x) << "still the one instance";
}

}  // namespace
