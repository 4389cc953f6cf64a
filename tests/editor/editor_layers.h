// The layers started as the program starts them, with the console lines kept for the tests.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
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

// A patcher loaded from JSON text with its arguments; null when it does not load.
inline t_jpatcher* load_patch(const std::string& text, std::vector<atom> args = {})
{
    t_dictionary* d = dictionary_fromjson(text.c_str());
    EXPECT_NE(d, nullptr);
    if (!d)
        return nullptr;
    auto* p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary(
        "test.kivpat", 0, d, static_cast<t_atom_long>(args.size()), args.empty() ? nullptr : args.data()));
    object_free(d);
    return p;
}

// The box of the patcher with the id, or null.
inline t_jbox* box_with_id(t_jpatcher* p, const char* id)
{
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i)
        if (auto* b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i)); b->b_id == gensym(id))
            return b;
    return nullptr;
}

}  // namespace kiv::test
