// Checks a colour component by component.
#pragma once

#include <gtest/gtest.h>

#include "kiv/jgraphics_types.h"

namespace kiv::test {

inline void expect_rgba(const t_jrgba& c, double r, double g, double b, double a)
{
    EXPECT_DOUBLE_EQ(c.red, r);
    EXPECT_DOUBLE_EQ(c.green, g);
    EXPECT_DOUBLE_EQ(c.blue, b);
    EXPECT_DOUBLE_EQ(c.alpha, a);
}

}  // namespace kiv::test
