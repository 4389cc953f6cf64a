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
#include "kiv/attrargs.h"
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
#include "kiv/x11_keys.h"
#include "shell/cursor_calls.h"
#include "shell/key_state.h"
#include "shell/kiv_application.h"
#include "shell/sched_ui_flags.h"
#include "shell/startup.h"
#include "alerts/alerts.h"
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

// The keys held on the whole keyboard, by the key codes externals ask with: the left-hand keys
// only, each in its bit of the combined answer.
TEST_F(KernelInterfacesInProgram, HeldKeysAnswerByTheirKeyCodesLeftHandOnly)
{
    struct Case {
        const char* name;
        std::vector<KeySym> held;
        short bits;  // CurrentOptionKeysDown
        short option, shift, command, control;
    };
    const Case cases[] = {
        {"command and shift", {XK_Control_L, XK_Shift_L}, 768, 0, 1, 1, 0},
        {"right-hand option", {XK_Alt_R}, 0, 0, 0, 0, 0},
        {"left-hand option", {XK_Alt_L}, 2048, 1, 0, 0, 0},
        {"right-hand command and shift", {XK_Control_R, XK_Shift_R}, 0, 0, 0, 0, 0},
        {"control", {XK_Super_L}, 4096, 0, 0, 0, 1},
        {"all four", {XK_Control_L, XK_Shift_L, XK_Alt_L, XK_Super_L}, 256 | 512 | 2048 | 4096, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (KeySym k : c.held)
            tt::set_key(display.get(), k, true);
        EXPECT_TRUE(tt::run_until([&] { return CurrentOptionKeysDown() == c.bits; })) << CurrentOptionKeysDown();
        EXPECT_EQ(OptionKeyDown(), c.option);
        EXPECT_EQ(ShiftKeyDown(), c.shift);
        EXPECT_EQ(CmdKeyDown(), c.command);
        EXPECT_EQ(CtrlKeyDown(), c.control);
        EXPECT_EQ(IsKeyDown(58), c.option);
        EXPECT_EQ(AnyKeyDown(), 0);
        // The kernel's input-state row answers the same.
        EXPECT_EQ(interface_CmdKeyDown(), c.command);
        for (KeySym k : c.held)
            tt::set_key(display.get(), k, false);
        EXPECT_TRUE(tt::run_until([] { return CurrentOptionKeysDown() == 0; }));
    }
    // Caps Lock counts while it is locked.
    tt::press_key(display.get(), XK_Caps_Lock);
    EXPECT_TRUE(tt::run_until([] { return AlphaLockDown() == 1; }));
    EXPECT_EQ(CurrentOptionKeysDown(), 1024);
    tt::press_key(display.get(), XK_Caps_Lock);
    EXPECT_TRUE(tt::run_until([] { return AlphaLockDown() == 0; }));

    tt::set_button(display.get(), 1, true);
    EXPECT_TRUE(tt::run_until([] { return IsLeftMouseButtonDown() == 1; }));
    tt::set_button(display.get(), 1, false);
    EXPECT_TRUE(tt::run_until([] { return IsLeftMouseButtonDown() == 0; }));
}

// Command-period stops the scheduler only for the program in front.
TEST_F(KernelInterfacesInProgram, CommandPeriodCountsOnlyInTheForeground)
{
    kiv::app::KivApplication application{kiv::app::CommandLine{}};
    application.focus_changed(false);
    tt::set_key(display.get(), XK_Control_L, true);
    tt::set_key(display.get(), XK_period, true);
    ASSERT_TRUE(tt::run_until([] { return IsKeyDown(47) == 1 && CmdKeyDown() == 1; }));
    EXPECT_EQ(CmdPeriodDown(), 0);
    application.focus_changed(true);
    EXPECT_EQ(CmdPeriodDown(), 1);
    tt::set_key(display.get(), XK_Control_L, false);
    EXPECT_TRUE(tt::run_until([] { return CmdPeriodDown() == 0; }));
    tt::set_key(display.get(), XK_period, false);
    EXPECT_TRUE(tt::run_until([] { return IsKeyDown(47) == 0; }));
}

// Ctrl-period held stops the scheduler through the program's hook only with the program in
// front, no file dialog up and "disableschedstop" off.
TEST_F(KernelInterfacesInProgram, CommandPeriodStopsTheSchedulerOnlyWhenNothingHoldsItBack)
{
    kiv::app::KivApplication application{kiv::app::CommandLine{}};
    application.focus_changed(true);
    tt::set_key(display.get(), XK_Control_L, true);
    tt::set_key(display.get(), XK_period, true);
    ASSERT_TRUE(tt::run_until([] { return CmdPeriodDown() == 1; }));
    object* app = kiv::app::app_object();
    struct Case {
        const char* what;
        bool foreground;
        char dialog;
        t_atom_long disabled;
        long stops;
    };
    for (const Case c : {Case{"in front", true, 0, 0, 1}, Case{"in the background", false, 0, 0, 0},
                         Case{"a dialog up", true, 1, 0, 0}, Case{"stopping disabled", true, 0, 1, 0}}) {
        application.focus_changed(c.foreground);
        kiv::app::sched_ui_setignorecmdperiod(c.dialog);
        object_attr_setlong(app, gensym("disableschedstop"), c.disabled);
        EXPECT_EQ(sched_shouldstop(), c.stops) << c.what;
    }
    kiv::app::sched_ui_setignorecmdperiod(0);
    object_attr_setlong(app, gensym("disableschedstop"), 0);
    application.focus_changed(true);
    tt::set_key(display.get(), XK_Control_L, false);
    tt::set_key(display.get(), XK_period, false);
    EXPECT_TRUE(tt::run_until([] { return CmdPeriodDown() == 0; }));
    EXPECT_EQ(sched_shouldstop(), 0);
}

// The point movecursor moves to: x in the upper half, y in the lower, each signed.
TEST(CursorPoint, BothHalvesAreSigned)
{
    struct Case {
        long point;
        int x, y;
    };
    const Case cases[] = {
        {(100L << 16) | 200, 100, 200},
        {(100L << 16) | 0xffff, 100, -1},
        {(100L << 16) | 0x8000, 100, -32768},
        {long(0xff9cU << 16) | 5, -100, 5},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        const kiv::app::ScreenPoint p = kiv::app::cursor_point(c.point);
        EXPECT_EQ(p.x, c.x) << c.point;
        EXPECT_EQ(p.y, c.y) << c.point;
    }
}

// The real pointer goes there.
TEST_F(KernelInterfacesInProgram, MoveCursorMovesTheRealPointer)
{
    auto at = [this](int x, int y) {
        ::Window root = 0, child = 0;
        int rx = -1, ry = -1, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return rx == x && ry == y;
    };
    movecursor((100L << 16) | 200);
    EXPECT_TRUE(tt::run_until([&] { return at(100, 200); }));
    movecursor((300L << 16) | 40);
    EXPECT_TRUE(tt::run_until([&] { return at(300, 40); }));
}

// Without a display there is no connection, and every question answers 0.
TEST(KeyStateWithoutDisplay, EveryQuestionAnswersZero)
{
    kiv_x11_keys* keys = kiv_x11_keys_open(":4093");
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(kiv_x11_keys_keysym_down(keys, XK_Shift_L), 0);
    EXPECT_EQ(kiv_x11_keys_mask(keys), 0u);
    kiv_x11_keys_close(keys);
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
}

// The window row is the program's alert: its texts reach the alert, and the third button
// answers 2.
TEST_F(KernelInterfacesInProgram, TheWindowRowAsksThroughTheProgramsAlert)
{
    std::string asked;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        asked = r.message + "|" + r.explanation + "|" + r.titles[0] + "|" + r.titles[1] + "|" + r.titles[2];
        return 2;
    });
    EXPECT_EQ(interface_wind_advise_explain(nullptr, "t", "e", "Save", "Cancel", "Don't Save"), 2);
    kiv::app::set_alert_runner({});
    EXPECT_EQ(asked, "t|e|Save|Cancel|Don't Save");
}

}  // namespace kernel_interfaces_in_program
