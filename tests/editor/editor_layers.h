// The layers started as the program starts them, with the console lines kept for the tests.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kiv/core.h"
#include "kiv/jnewobj.h"
#include "kiv/kernel.h"
#include "kiv/objects.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

// Console lines as "error: text", "name: text" (objects that answer "postname") or "text".
class ConsoleLines : public kiv::CoreInterface {
public:
    void object_poststring(object* x, long kind, long, const char* text) override
    {
        std::string prefix = kind == 1 ? "error: " : "";
        if (kind != 1 && x && zgetfn(x, gensym("postname")))
            if (auto* name = static_cast<symbol*>(object_method(x, gensym("postname"))))
                prefix = std::string(name->name) + ": ";
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(prefix + text);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }
    bool saw(const std::string& line)
    {
        bool found = false;
        for (const std::string& l : take()) {
            if (l == line)
                found = true;
        }
        return found;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

inline ConsoleLines& console_lines()
{
    static ConsoleLines l;
    return l;
}

// Started as the program starts the layers; the console goes to console_lines().
class EditorLayers : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        ASSERT_EQ(kiv_objects_init(), 0);
        ASSERT_EQ(kiv_editor_init(), 0);
        kiv::set_core_interface(&console_lines());
    }
    void TearDown() override
    {
        kiv::set_core_interface(nullptr);
        kiv_core_deinit();
    }
};

}  // namespace kiv::test
