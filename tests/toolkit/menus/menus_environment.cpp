// One started kernel, with the menu class, for all of the program's cases.
#include <gtest/gtest.h>

#include "kiv/core.h"
#include "kiv/jm.h"

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(0), 0);
        jm_initclass();
    }
    void TearDown() override { kiv_core_deinit(); }
};

const auto* const kernel_registered = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

}  // namespace
