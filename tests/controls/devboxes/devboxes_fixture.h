// The developer test boxes in a loaded patcher, with the layers the program starts below the
// shell; a print box shows what an fcb box sends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_layers.h"
#include "kiv/atom.h"
#include "kiv/devboxes.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::test::devboxes {

// Sets up the editor layers and box classes once, then gives each test a freshly loaded patcher
// with one of each test box. The layers must be running before DevBoxes loads its patch, so a test
// program registers DevBoxLayers as a global environment. Tests find a box by its id and send it
// messages by name.
class DevBoxLayers : public EditorLayers {
public:
    void SetUp() override
    {
        EditorLayers::SetUp();
        jgraphics_tester_initclass();
        jdatatest_initclass();
    }
};

constexpr const char* kPatch = R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 700.0, 500.0], "boxes": [
    {"box": {"id": "obj-1", "kivclass": "jgraphics_tester", "patching_rect": [10.0, 10.0, 128.0, 128.0]}},
    {"box": {"id": "obj-2", "kivclass": "jdatatest", "patching_rect": [150.0, 10.0, 320.0, 240.0]}},
    {"box": {"id": "obj-3", "kivclass": "fcb", "patching_rect": [10.0, 260.0, 200.0, 200.0]}},
    {"box": {"id": "obj-4", "kivclass": "newobj", "text": "print fcbout", "patching_rect": [250.0, 300.0, 80.0, 22.0]}}],
    "lines": [{"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}]}})";

class DevBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        patcher_ = load_patch(kPatch);
        ASSERT_NE(patcher_, nullptr);
        // Drops what loading printed, so later checks see only the test's own lines.
        console_lines().take();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed load, when the pointer is null.
        if (patcher_)
            object_free(patcher_);
    }
    // The cast is unchecked: T must be the struct of the box with that id in kPatch. A missing id
    // fails the test and gives null.
    template <typename T>
    T* box(const char* id)
    {
        t_jbox* b = box_with_id(patcher_, id);
        EXPECT_NE(b, nullptr) << id;
        return b ? reinterpret_cast<T*>(jbox_get_object(reinterpret_cast<object*>(b))) : nullptr;
    }
    static void send(void* x, const char* selector, std::vector<atom> args = {})
    {
        object_method_typed(x, gensym(selector), static_cast<t_atom_long>(args.size()),
                            args.empty() ? nullptr : args.data(), nullptr);
    }

    t_jpatcher* patcher_ = nullptr;
};

}  // namespace kiv::test::devboxes
