// The kernel's application interfaces as the program installs them at start-up: a patcher
// opened by the program, the real pointer and keys, and each installed row answering with
// the program's own function (the text editor's row opening text windows); the rows the program
// does not implement keep the kernel's answers.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "appobject/app_object.h"
#include "kiv/attr.h"
#include "kiv/binbuf.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jerrorbar.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "input_support.h"
#include "objects/app_interfaces.h"
#include "objects/app_interfaces_files.h"
#include "objects/app_interfaces_ui.h"
#include "objects/app_patcher_interface.h"
#include "prefs/preferences.h"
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

// The text editors now registered, with their texts.
std::vector<std::pair<object*, std::string>> text_windows()
{
    std::vector<std::pair<object*, std::string>> found;
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (object_register_getnames(gensym("nobox"), &count, &names) != 0)
        return found;
    for (t_atom_long i = 0; i < count; ++i) {
        auto* o = static_cast<object*>(object_findregistered(gensym("nobox"), names[i]));
        if (!o || object_classname(o) != gensym("jed"))
            continue;
        char** text = nullptr;
        object_method(o, gensym("gettext"), &text);
        found.emplace_back(o, text && *text ? *text : "");
        if (text)
            sysmem_freehandle(text);
    }
    sysmem_freeptr(names);
    return found;
}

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

// The text editor's row: a file, or a message buffer, in a text window of its own.
TEST_F(KernelInterfacesInProgram, TheTextEditorRowOpensTextWindows)
{
    std::ofstream(folder.path() + "/notes.txt") << "some notes";
    short id = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder.path() + "/notes.txt").c_str(), &id, name), 0);
    const size_t before = text_windows().size();
    EXPECT_EQ(interface_jed_openfile("notes.txt", id), 0);
    EXPECT_NE(interface_jed_openfile("missing.txt", id), 0);
    binbuf* b = binbuf_new();
    atom a[2];
    atom_setsym(a, gensym("hello"));
    atom_setlong(a + 1, 3);
    binbuf_insert(b, nullptr, 2, a);
    interface_jed_binbuf(b);
    object_free(b);
    const auto after = text_windows();
    ASSERT_EQ(after.size(), before + 2);
    std::vector<std::string> texts;
    for (const auto& [editor, text] : after) {
        texts.push_back(text);
        object_free(editor);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "some notes"), texts.end());
    const auto holds_buffer = [](const std::string& t) { return t.find("hello 3") != std::string::npos; };
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), holds_buffer), texts.end());
}

// A declaration goes to the preferences store, on the application object.
TEST_F(KernelInterfacesInProgram, ThePreferencesRowDeclaresOnTheApplicationObject)
{
    interface_preferences_define("bridgepref", "long", "Bridge", "text", "General", 0, nullptr, nullptr,
                                 PREFERENCES_FLAG_INVISIBLE | PREFERENCES_FLAG_DONTSAVE);
    object* app = kiv::app::app_object();
    ASSERT_NE(object_attr_get(app, gensym("bridgepref")), nullptr);
    EXPECT_EQ(object_attr_attr_getsym(app, gensym("bridgepref"), gensym("label")), gensym("Bridge"));
    EXPECT_EQ(object_attr_attr_getlong(app, gensym("bridgepref"), gensym("invisible")), 1);
    // The constant font names come from the store too.
    EXPECT_EQ(interface_preferences_getsystemfontname(), gensym("Lato Regular"));
    EXPECT_EQ(interface_preferences_getdefaultfontname(), gensym("Arial"));
    EXPECT_EQ(interface_preferences_getdefaultfontsize(), 12.);
}

TEST_F(KernelInterfacesInProgram, TheLoaderAndThePatchersErrorBarAnswerThroughTheCoreRows)
{
    // The loader keeps the switch: the second call answers what the first set.
    const t_atom_long previous = kivcore_loader_setdisablesetoldreadatom(1);
    EXPECT_EQ(kivcore_loader_setdisablesetoldreadatom(previous), 1);
    // An obtrusive error of a box is listed in its patcher's bar.
    kivcore_object_error_obtrusive(jbox_get_object(box), "bridge %d", 7);
    ASSERT_EQ(jpatcher_obtrusiveerror_count(patcher), 1);
    const char* message = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(patcher, 0, nullptr, &message, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_STREQ(message, "bridge 7");
    jpatcher_clear_obtrusiveerror(patcher, 0);
}

// A box class that makes itself from a dictionary, made by name while a patcher is being built
// (as an external or a script does): it starts from its class's prototype.
TEST_F(KernelInterfacesInProgram, ABoxClassMadeFromADictionaryIsMadeByName)
{
    void* earlier = gensym("#P")->binding;
    gensym("#P")->binding = patcher;
    void* made = object_new_typed(gensym("box"), gensym("colorwell"), 0, nullptr);
    gensym("#P")->binding = earlier;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_classname(made), gensym("colorwell"));
    object_free(made);
}

TEST_F(KernelInterfacesInProgram, RowsTheProgramDoesNotImplementKeepTheKernelsAnswers)
{
    EXPECT_EQ(interface_kivdb_search(nullptr, nullptr), -1);
    EXPECT_EQ(interface_kivdb_getlistener(), nullptr);
    EXPECT_EQ(interface_project_newfrompatcherdictionary(p(), nullptr), nullptr);
    EXPECT_EQ(interface_wind_advise_explain(nullptr, "t", "e", "Save", "Cancel", "Don't Save"), 3);
}

}  // namespace kernel_interfaces_in_program
