// An object freed at the end of a scope.
#pragma once

#include <gtest/gtest.h>

#include "kiv/object.h"

namespace kiv::test {

struct Owned {
    void* o;
    explicit Owned(void* obj) : o(obj) { EXPECT_NE(obj, nullptr); }
    ~Owned() { object_free(o); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

}  // namespace kiv::test
