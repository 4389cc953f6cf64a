// The kernel's application interfaces as the program installs them at start-up: a patcher
// opened by the program, the real pointer and keys, and each installed row answering with
// the program's own function; the rows the program does not implement keep the kernel's
// answers.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "input_support.h"
#include "objects/app_interfaces.h"
#include "objects/app_interfaces_files.h"
#include "objects/app_interfaces_ui.h"
#include "objects/app_patcher_interface.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

namespace kernel_interfaces_in_program {

namespace tt = kiv::toolkit::test;

constexpr const char* kOneBox = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } } ],
  "lines" : [ ] } })";

class KernelInterfacesInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        tt::park_pointer();
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const std::string file = folder.path() + "/bridge.kivpat";
        std::ofstream(file) << kOneBox;
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        ASSERT_TRUE(tt::focus_window(display.get(), *view->component));
        box = jpatcher_get_firstobject(p());
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        tt::park_pointer();
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    object* p() { return reinterpret_cast<object*>(patcher); }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    tt::TestDisplay display;
    object* box = nullptr;
};

TEST_F(KernelInterfacesInProgram, KeyStateAndTheObjectUnderThePointerComeFromTheRealInput)
{
    EXPECT_EQ(interface_ShiftKeyDown(), 0);
    tt::set_key(display.get(), XK_Shift_L, true);
    EXPECT_TRUE(tt::run_until([] { return interface_ShiftKeyDown() == 1; }));
    EXPECT_EQ(interface_CmdKeyDown(), 0);
    tt::set_key(display.get(), XK_Shift_L, false);
    EXPECT_TRUE(tt::run_until([] { return interface_ShiftKeyDown() == 0; }));

    ASSERT_TRUE(kiv::test::pointer_to(display.get(), view->component->canvasToScreen(60, 160)));
    EXPECT_EQ(kivpatcher_jmouse_getobject(), jbox_get_object(box));
}

TEST_F(KernelInterfacesInProgram, InstalledRowsAnswerWithTheProgramsFunctions)
{
    // Core: the console's popups.
    void* popper = kivcore_popup_new();
    EXPECT_NE(popper, nullptr);
    kivcore_popup_free(popper);
    // Fonts.
    _jfont* font = interface_jfont_create("Arial", 0, 0, 12.);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(interface_jfont_get_heighttocharheightratio(font), 0.);
    interface_jfont_destroy(font);
    // The patcher window state: the patcher layer's.
    EXPECT_EQ(interface_jpatcher_get_toppatcher(p()), p());
    // The box's text field.
    double width = 1000, height = 0, minwidth = 0, minheight = 0;
    t_atom_long lines = 0;
    EXPECT_EQ(interface_textfield_getlayoutinfo(jbox_get_textfield(box), 0, &width, &height, &lines, &minwidth,
                                                &minheight),
              0);
    EXPECT_GT(width, 0.);
    EXPECT_EQ(lines, 1);
}

TEST_F(KernelInterfacesInProgram, RowsTheProgramDoesNotImplementKeepTheKernelsAnswers)
{
    EXPECT_NE(interface_jed_openfile("bridge.kivpat", 0), 0);
    EXPECT_EQ(interface_kivdb_search(nullptr, nullptr), -1);
    EXPECT_EQ(interface_kivdb_getlistener(), nullptr);
    EXPECT_EQ(interface_project_newfrompatcherdictionary(p(), nullptr), nullptr);
    EXPECT_EQ(interface_wind_advise_explain(nullptr, "t", "e", "Save", "Cancel", "Don't Save"), 3);
    EXPECT_EQ(interface_preferences_getdefaultfontsize(), 12.);
}

}  // namespace kernel_interfaces_in_program
