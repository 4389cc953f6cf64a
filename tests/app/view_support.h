// Opening a patcher file in a view of the program, for tests that drive its editor.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jviews.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "view/patcherview_internal.h"

namespace kiv::test {

// Loads the file through the program's loader, shows it and runs what the showing queued: the
// patcher and its first view (with its editor), its window settled, or the calling test failed.
inline void open_in_view(const std::string& file, t_jpatcher*& patcher, t_patcherview*& view)
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    patcher = static_cast<t_jpatcher*>(fileload(name, path));
    ASSERT_NE(patcher, nullptr);
    if (!jpatcher_getfirstview(patcher))
        jpatcher_vis(patcher);
    sched_dequeue();
    sysqelem_dequeue();
    view = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(patcher));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->component, nullptr);
    ASSERT_TRUE(toolkit::test::run_until([&] { return view->component->isShowing(); }));
    ASSERT_TRUE(toolkit::test::settle_window(*view->component));
}

// The first box of the patcher whose patching rectangle satisfies the test, or null.
template <typename Test>
object* box_where(t_jpatcher* patcher, Test test)
{
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b)) {
        t_rect r{};
        jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
        if (test(r))
            return b;
    }
    return nullptr;
}

// Two object boxes: "trigger b b" at (40, 150, 80, 22) and "t b" at (200, 40, 60, 22).
inline constexpr const char* kTwoObjectBoxes = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 200.0, 40.0, 60.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ] } })";

// Writes the patcher text into the file and opens it as open_in_view does, in an unlocked view
// whose editor shows; the calling test failed when it could not.
inline void open_text_unlocked(const std::string& file, const std::string& text, t_jpatcher*& patcher,
                               t_patcherview*& view)
{
    std::ofstream(file) << text;
    open_in_view(file, patcher, view);
    if (::testing::Test::HasFatalFailure())
        return;
    object_attr_setlong(view, gensym("locked"), 0);
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return view->component->isShowing(); }));
}

// A patcher of two boxes opened in an unlocked view of the program: `left` is the box whose
// patching x is the one given, `right` the other.
class TwoBoxView : public ::testing::Test {
protected:
    void openTwoBoxes(const char* fileName, const std::string& text, double leftX)
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        open_text_unlocked(folder.path() + "/" + fileName, text, patcher, view);
        if (HasFatalFailure())
            return;
        c = view->component;
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            (rectOf(b).x == leftX ? left : right) = b;
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
    }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }
    static t_rect rectOf(object* b)
    {
        t_rect r{};
        jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
        return r;
    }

    TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::patcherview::PatcherComponent* c = nullptr;
    object* left = nullptr;
    object* right = nullptr;
};

}  // namespace kiv::test
