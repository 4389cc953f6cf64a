// A fixture with the program's layers started headless and the application object at hand,
// with a sender of typed messages to it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace kiv::test {

class StartedApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::app::CommandLine line;
        line.headless = headless();
        ASSERT_EQ(kiv::app::start_layers(line), 0);
        app_ = static_cast<object*>(gensym("kiv")->binding);
        ASSERT_NE(app_, nullptr);
    }

    void TearDown() override { kiv::app::stop_layers(); }
    // Whether the layers start without windows.
    virtual bool headless() const { return true; }

    void send_atoms(const char* selector, const std::vector<atom>& av = {})
    {
        object_method_typed(app_, gensym(selector), static_cast<long>(av.size()), const_cast<atom*>(av.data()),
                            nullptr);
    }

    object* app_ = nullptr;
};

}  // namespace kiv::test
