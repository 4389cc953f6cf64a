// Small helpers shared by the object-layer tests.
#pragma once

#include <atomic>
#include <string>

#include "kiv/kernel.h"

namespace kiv::test {

// A class name no other test has used (namespaces are process-wide).
inline std::string unique_name(const std::string& base)
{
    static std::atomic<int> counter{0};
    return base + "_" + std::to_string(counter.fetch_add(1));
}

}  // namespace kiv::test

#include <gtest/gtest.h>

namespace kiv::test {

// The kernel classes that every class record relies on, made in start-up order (the list
// class, then the hash-table classes) before any test makes a class of its own.
class KernelClassesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        linklist_initclass();
        hashtab_initclass();
    }
};

inline ::testing::Environment* const kernel_classes_environment =
    ::testing::AddGlobalTestEnvironment(new KernelClassesEnvironment);

}  // namespace kiv::test
