// The accessors are exported: a plain-C external linked against nothing calls them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

using AccessorExternal = BoxTest;

TEST_F(AccessorExternal, ResolvesAgainstTheProgram)
{
    const std::string path = std::string(KIV_TEST_ACCESS_EXTERNALS_DIR) + "/accessor_probe";
    // RTLD_NOW binds every function at load, so an accessor the program fails to export makes
    // dlopen fail here instead of at its first call.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    using Probe = long (*)(object*, object*);
    auto probe = reinterpret_cast<Probe>(dlsym(h, "accessor_probe"));
    ASSERT_NE(probe, nullptr);
    tbox* b = box({});
    // A failure prints the probe's step number: 2, for instance, means the patching rectangle did
    // not read back as set.
    EXPECT_EQ(probe(reinterpret_cast<object*>(p), reinterpret_cast<object*>(b)), 0);
    EXPECT_DOUBLE_EQ(b->b.b_patching_rect.width, 70);
    dlclose(h);
}

}  // namespace
}  // namespace kiv::test
