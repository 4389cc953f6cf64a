// The application object's menu commands and menu state through the program's own start-up:
// what the runtime leaves out, the trace debugger's overdrive lock, snap to grid, help, quitting,
// the support information, "updatecommand", key commands, enumerated menus and the clippings
// filters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/console_rows_support.h"
#include "app/input_support.h"
#include "app/program_support.h"
#include "app/reply_recorder.h"
#include "appobject/app_keycommands.h"
#include "appobject/clippings_filters.h"
#include "appobject/app_menu_commands.h"
#include "appobject/app_menu_state.h"
#include "appobject/app_settings.h"
#include "console/watchpoints_window.h"
#include "filepreferences/filepreferences.h"
#include "filepreferences/fp_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/objectnew.h"
#include "kiv/core.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/stdfolders.h"
#include "kiv/jclassdefaults.h"
#include "kiv/jdocs.h"
#include "kiv/jaccess.h"
#include "kiv/jinspector_controller.h"
#include "kiv/jm.h"
#include "kiv/jwind_list.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/patcher.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"
#include "menus/jmenu.h"
#include "messages/msg_debug_hooks.h"
#include "shell/run_loop.h"
#include "shell/startup.h"
#include "textwindows/text_windows.h"

namespace {

namespace dbg = kiv::objects;

// Each test brings the layers up in its own process with start(), drives the object bound to "kiv"
// through messages and attributes, and leaves TearDown to stop the layers. Bindings, debug flags
// and registered classes belong to the process, not to the fixture, so a test that changes one
// puts it back, and a test class is looked up before it is registered.
class MenuCommands : public ::testing::Test {
protected:
    void start(bool edit)
    {
        // A failed ASSERT leaves only this helper, not the calling test. started_ then stays
        // false, so TearDown does not stop layers that did not come up.
        kiv::app::CommandLine cl;
        cl.edit = edit;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
        // Without the program's interfaces folder the command model is set up here.
        jmenu_init();
    }
    // Patchers are reached through their windows.
    static bool has_display()
    {
        // An empty DISPLAY counts as no display, the same as an unset one.
        const char* d = std::getenv("DISPLAY");
        return d && *d;
    }
    void TearDown() override
    {
        if (started_)
            kiv::app::stop_layers();
    }

    // Reads the binding afresh on every call instead of keeping a pointer, so it follows whatever
    // the symbol is bound to at that moment.
    static object* app() { return static_cast<object*>(gensym("kiv")->binding); }

    // Takes the atoms by value because the call wants a mutable array. The null result pointer
    // drops the reply, so tests look at side effects, or call object_method_typed themselves when
    // they need the answer.
    static void send(const char* selector, std::vector<atom> av = {})
    {
        object_method_typed(app(), gensym(selector), static_cast<long>(av.size()), av.data(), nullptr);
    }
    static atom sym(const char* s)
    {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }
    static atom num(t_atom_long v)
    {
        atom a;
        atom_setlong(&a, v);
        return a;
    }
    static long overdrive() { return static_cast<long>(object_attr_getlong(app(), gensym("overdrive"))); }
    // Gives back the method's return value, cast to a signed integer so that -1 can be compared.
    // The check argument needs a valid address but its content is not looked at. The tests expect
    // 1 for an enabled command, 0 for a disabled one and -1 where there is no such answer.
    static t_atom_long updatecommand(const char* name)
    {
        t_atom_long check = 0;
        return reinterpret_cast<t_atom_long>(object_method(app(), gensym("updatecommand"), gensym(name), &check));
    }
    static int patcher_count()
    {
        int n = 0;
        // A lambda without captures converts to a plain function pointer, so the counter has to
        // travel through the void pointer.
        patcher_eachdo([](object*, void* count) -> t_atom_long { ++*static_cast<int*>(count); return 0; }, &n);
        return n;
    }

    // A command enumerated by the target's message, and an empty menu.
    static t_jcommand* enumerated_command(const char* message, const char* enummsg, const char* enumtarget)
    {
        // The dictionary is only a description: it is freed here once the command is built, and
        // the caller receives just the command. enumtarget is a symbol name, so the target must be
        // bound to that symbol before the command enumerates.
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("message"), gensym(message));
        dictionary_appendsym(d, gensym("enummsg"), gensym(enummsg));
        dictionary_appendsym(d, gensym("enumtarget"), gensym(enumtarget));
        t_jcommand* cmd = jcommand_fromdictionary(d);
        object_free(d);
        return cmd;
    }
    static t_jmenuobj* new_menu(const char* id, const char* label)
    {
        return jmenu_new(gensym(id), gensym(label), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                         nullptr);
    }

    bool started_ = false;
};

TEST_F(MenuCommands, EditorOnlyCommandsDoNothingInTheRuntime)
{
    start(false);
    // The editor flag is read after start(false). If an earlier start(true) in the same process
    // left it set, the test stops here, since the editor commands below would then really open
    // windows.
    ASSERT_EQ(kiv_target_flags_get() & KIV_TARGET_EDITOR, 0u) << "the process started as the editing program before";
    object_attr_setlong(app(), gensym("overdrive"), 0);
    // Counts are compared with these starting values, not with zero, so patchers or windows that
    // already exist do not matter.
    const int patchers = patcher_count();
    const long windows = jwind_getcount();
    for (const char* selector : {"newjpatcher", "newproj", "template", "newfromclipboard", "filepreferences",
                                 "watchpoints", "defaults", "debugpanel", "editcolors", "traceenable", "tracedisable", "tracestep",
                                 "tracecontinue", "traceabort", "tracepause", "traceautostep"}) {
        SCOPED_TRACE(selector);
        // Proves that the application has a method for the selector. Without this, a misspelt or
        // removed command would pass as one that does nothing.
        ASSERT_NE(zgetfn(app(), gensym(selector)), nullptr);
        send(selector, {num(1), num(1)});
        EXPECT_EQ(patcher_count(), patchers);
        EXPECT_EQ(jwind_getcount(), windows);
        EXPECT_EQ(dbg::g_msg_debug_tracing.load(), 0);
        EXPECT_EQ(dbg::g_msg_debug_autostep.load(), 0);
        EXPECT_EQ(overdrive(), 0);
    }
    // The inspector of the defaults and the colour editor are also looked for directly, through
    // their client and their symbol, besides the window count in the loop.
    EXPECT_EQ(singleinspector_forclient(reinterpret_cast<object*>(defaults_getinstance())), nullptr);
    EXPECT_EQ(gensym("__coloreditor__")->binding, nullptr);
}

// The menu items File Preferences… and Watchpoints, whose commands come with arguments.
TEST_F(MenuCommands, TheMenuItemsShowFilePreferencesAndWatchpoints)
{
    start(true);
    auto* prefs = reinterpret_cast<kiv::app::filepreferences::t_filepreferences*>(filepreferences_global());
    ASSERT_NE(prefs, nullptr);
    // The single integer stands for the argument a menu item adds. A method declared without
    // arguments would post the "extra arguments" message that the loop below looks for.
    send("filepreferences", {num(1)});
    EXPECT_NE(prefs->patcher, nullptr);
    send("watchpoints", {num(1)});
    object* viewer = tapcontroller_viewer();
    EXPECT_NE(viewer, nullptr);
    for (const char* selector : {"filepreferences", "watchpoints"})
        EXPECT_EQ(kiv::test::console_count(std::string("kiv: extra arguments for message \"") + selector + "\""), 0)
            << selector;
    // The viewer is a box inside the window's patcher, so the patcher is what has to be freed.
    if (viewer)
        object_free(jbox_get_patcher(viewer));
    if (prefs->patcher)
        object_free(prefs->patcher);  // the global controller stays for the run
    // Runs the work still queued after the two patchers are freed, before TearDown stops the
    // layers.
    kiv::test::run_pending_messages();
}

// The values object is reached through the binding of "kivdebug". The second "debugpanel" must
// leave the same pointer there, because a new object would lose the values already published.
TEST_F(MenuCommands, DebugPanelInspectsTheDebugValues)
{
    start(true);
    send("debugpanel");
    auto* values = static_cast<object*>(gensym("kivdebug")->binding);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(object_classname(values), gensym("kivdebug"));
    EXPECT_NE(singleinspector_forclient(values), nullptr);
    EXPECT_EQ(object_attr_getlong(values, gensym("enabledebug")), 0);
    send("debugpanel");
    EXPECT_EQ(gensym("kivdebug")->binding, values) << "one object for the run";

    // Enabled, the patchers made and freed publish their count and bytes.
    object_attr_setlong(values, gensym("enabledebug"), 1);
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    // The count may include other patchers, so the test requires at least 1 and then a drop of
    // exactly one after the free: if made is 3, the next reading must be 2.
    const t_atom_long made = object_attr_getlong(values, gensym("jpatcher_instances"));
    EXPECT_GE(made, 1);
    EXPECT_NE(object_attr_get(values, gensym("jpatcher_bytecount")), nullptr);
    object_free(p);
    EXPECT_EQ(object_attr_getlong(values, gensym("jpatcher_instances")), made - 1);
    // The values object lasts for the run, so publishing is switched off again for the tests that
    // follow.
    object_attr_setlong(values, gensym("enabledebug"), 0);
}

TEST_F(MenuCommands, TracingLocksOverdriveOffAndRestoresIt)
{
    start(true);
    // Overdrive starts at 1 so that a restore can be told from a plain off: the lock takes it from
    // 1 to 0, and the second "traceenable" brings it back to 1.
    object_attr_setlong(app(), gensym("overdrive"), 1);
    send("traceenable");
    EXPECT_EQ(dbg::g_msg_debug_tracing.load(), 1);
    EXPECT_EQ(overdrive(), 0);
    send("traceenable");  // toggles off
    EXPECT_EQ(dbg::g_msg_debug_tracing.load(), 0);
    EXPECT_EQ(overdrive(), 1);

    // While the debugger steps, "tracedisable" only continues; a second one switches off.
    send("traceenable");
    // The binding is taken away while the stepping state is simulated and is put back before the
    // second "tracedisable". The saved pointer is the only copy, so no step between may leave the
    // test early.
    void* app_binding = gensym("kivapplication")->binding;
    gensym("kivapplication")->binding = nullptr;
    // No message is really being stepped; these two flags imitate it. The first "tracedisable"
    // must clear stepping yet leave tracing at 1 and overdrive locked at 0.
    dbg::g_msg_debug_intraceloop.store(1);
    dbg::g_msg_debug_stepping.store(1);
    send("tracedisable");
    EXPECT_EQ(dbg::g_msg_debug_tracing.load(), 1);
    EXPECT_EQ(dbg::g_msg_debug_stepping.load(), 0);
    EXPECT_EQ(overdrive(), 0);
    // No real trace loop exists that could end and reset its own flag, so the test clears it by
    // hand. The next "tracedisable" then finds the debugger outside the loop and switches tracing
    // off.
    dbg::g_msg_debug_intraceloop.store(0);
    dbg::g_msg_debug_ignorebreaks.store(0);
    gensym("kivapplication")->binding = app_binding;
    send("tracedisable");
    EXPECT_EQ(dbg::g_msg_debug_tracing.load(), 0);
    EXPECT_EQ(overdrive(), 1);
    object_attr_setlong(app(), gensym("overdrive"), 0);
}

TEST_F(MenuCommands, TheOverdriveLockSaturates)
{
    start(false);
    // The state to restore must differ from the locked one. Starting from 0, a lock that lost the
    // saved value would go unnoticed.
    object_attr_setlong(app(), gensym("overdrive"), 1);
    // 257 locks: a count that wrapped to 0 would take the locked state as the one to restore.
    for (int i = 0; i < 257; ++i)
        kiv::app::app_lockoverdrive(app(), 0);
    EXPECT_EQ(overdrive(), 0);
    // These are 43 more unlocks than locks. The surplus must neither wrap the count below zero nor
    // change the restored value, so overdrive still reads 1 at the end.
    for (int i = 0; i < 300; ++i)
        kiv::app::app_unlockoverdrive(app(), 0);
    EXPECT_EQ(overdrive(), 1);
    object_attr_setlong(app(), gensym("overdrive"), 0);
}

// Counts the "snaptogrid" notifications of the patcher it is attached to.
struct Listener {
    object ob;
    int heard;
    static void notify(Listener* x, symbol* s, symbol* msg, void*, void*)
    {
        // An attached object also hears other notifications of the patcher, so the message is
        // compared and the rest are ignored.
        if (msg == gensym("snaptogrid"))
            ++x->heard;
    }
};

TEST_F(MenuCommands, SnapToGridNotifiesPatchersOnlyOnAChange)
{
    if (!has_display())
        GTEST_SKIP() << "patchers are reached through their windows";
    start(false);
    // Registration lasts for the process, so a repeated run of this test finds the class and
    // reuses it instead of registering the name twice.
    kivclass* c = class_findbyname(gensym("nobox"), gensym("snaplistener"));
    if (!c) {
        c = class_new("snaplistener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(&Listener::notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* listener = static_cast<Listener*>(object_alloc(c));
    // The class has no constructor and the object comes straight from object_alloc, so the counter
    // is set here.
    listener->heard = 0;
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    // The command finds patchers through their windows, so the patcher must be shown before the
    // first "snaptogrid" is sent.
    object_method(p, gensym("vis"));
    object_attach_byptr_register(listener, p, gensym("nobox"));
    const struct {
        t_atom_long value;
        int heard;
    } cases[] = {{1, 1}, {1, 1}, {0, 2}, {0, 2}, {1, 3}};
    // The values 1, 1, 0, 0, 1 must give the totals 1, 1, 2, 2, 3: a repeated value stores the
    // same state and notifies nobody. The first row counts only because the grid state is 0 at the
    // start.
    for (const auto& k : cases) {
        send("snaptogrid", {num(k.value)});
        EXPECT_EQ(listener->heard, k.heard) << k.value;
        EXPECT_EQ(*kiv::app::snaptogrid_state(), k.value);
    }
    // The symbol is bound to the state variable itself, not to a copy, so code that reads through
    // the symbol sees each change.
    EXPECT_EQ(gensym("g_kiv_snaptogrid")->binding, kiv::app::snaptogrid_state());
    // The listener is detached while both objects still exist, so freeing the patcher does not
    // notify it and no attachment is left to a freed object.
    object_detach_byptr(listener, p);
    object_free(p);
    object_free(listener);
}

TEST_F(MenuCommands, NewTableAndNewText)
{
    start(false);
    send("newtable");
    EXPECT_EQ(kiv::test::console_count("kiv_newtable: no longer supported"), 1);
    object* text = kiv::app::textwindows_newtext();
    ASSERT_NE(text, nullptr);
    const std::string title = object_attr_getsym(text, gensym("title"))->name;
    EXPECT_EQ(title.rfind("Untitled", 0), 0u) << title;
    // "Untitled" has 8 characters, so a longer title must carry something more, and the next check
    // wants a digit in it.
    EXPECT_GT(title.size(), 8u);
    EXPECT_NE(title.find_first_of("0123456789"), std::string::npos) << title;
    // The window itself was made by the direct call above; for the two messages the test checks
    // only that methods exist.
    ASSERT_NE(zgetfn(app(), gensym("newtext")), nullptr);
    ASSERT_NE(zgetfn(app(), gensym("runtime_newtext")), nullptr);
}

// The class help the documentation browser was asked to open.
std::vector<std::string> g_class_help;

TEST_F(MenuCommands, OpenHelpIsDeferredAndReportsAMissingHelpFile)
{
    start(false);
    g_class_help.clear();
    // The hook is a plain function pointer, so the lambda cannot capture and collects the names in
    // the global vector.
    const t_jdocs_hooks hooks{[](const char* name) { g_class_help.emplace_back(name); }, nullptr};
    const t_jdocs_hooks previous = jdocs_sethooks(&hooks);
    // A named help file that cannot be found is reported within the call itself: the console line
    // is there before any queue runs, and the documentation hook has not been called.
    send("openhelp", {sym("nosuchclass"), sym("nosuchhelpfile")});
    EXPECT_EQ(kiv::test::console_count("no help file found for nosuchclass"), 1);
    EXPECT_TRUE(g_class_help.empty());
    // A missing or empty second symbol opens the class's own help, after the call returns.
    send("openhelp", {sym("someclass"), sym("")});
    send("openhelp", {sym("otherclass")});
    EXPECT_TRUE(g_class_help.empty());
    // The pass limit makes a lost deferred call fail in the comparison below instead of hanging
    // the test.
    for (int pass = 0; pass < 200 && g_class_help.size() < 2; ++pass)
        sched_dequeue();
    EXPECT_EQ(kiv::test::console_count("no help file found for nosuchclass"), 1);
    EXPECT_EQ(g_class_help, (std::vector<std::string>{"someclass", "otherclass"}));
    // The hooks are global, so the earlier ones go back before the layers stop.
    jdocs_sethooks(&previous);
}

TEST_F(MenuCommands, QuitDefersToQuitNow)
{
    start(false);
    // The request flag outlives a test. It is cleared first so that the check after "quit" sees
    // only this command, and again at the end so that a later run loop does not stop at once.
    kiv::app::clear_quit_request();
    send("quit");
    EXPECT_FALSE(kiv::app::quit_requested());
    // The request must arrive within five queue passes, which shows that "quit" works through the
    // queue and not inside the call.
    for (int i = 0; i < 5 && !kiv::app::quit_requested(); ++i)
        sched_dequeue();
    EXPECT_TRUE(kiv::app::quit_requested());
    kiv::app::clear_quit_request();
}

TEST_F(MenuCommands, SupportInformationGoesToTheClipboardAsJson)
{
    start(false);
    // Emptying the clipboard first makes sure that the text found below was written by this
    // command and not left from earlier.
    systemclip_puttext("", 0);
    send("copysupportinfotoclipboard");
    size_t length = 0;
    t_handle h = sysmem_newhandle(0);
    ASSERT_EQ(systemclip_gettext(&length, h), 0);
    // A handle is a pointer to a pointer, and the inner one may be null, which is read as empty
    // text. The string is copied before the handle is freed.
    const std::string text = *h ? *h : "";
    sysmem_freehandle(h);
    for (const char* key : {"\"version\"", "\"platform\"", "\"arch\"", "\"osversion\""})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
    EXPECT_NE(text.find("\"x64\""), std::string::npos) << text;

    // "getsupportinfo" names the registered record to a bound receiver, the same name each time.
    kiv::test::ReplyRecorder ear("supportinfo_ear");
    send("getsupportinfo", {sym("supportinfo_ear")});
    send("getsupportinfo", {sym("supportinfo_ear")});
    // Nothing is bound to this name, so the request must have no effect on the recorder: three
    // requests, two replies.
    send("getsupportinfo", {sym("supportinfo_nobody")});
    ASSERT_EQ(ear.heard.size(), 2u);
    EXPECT_EQ(ear.heard[0], ear.heard[1]);
    ASSERT_EQ(ear.heard[0].rfind("dictionary ", 0), 0u) << ear.heard[0];
    // "dictionary " with its space is 11 characters, so the rest of the reply is the registered
    // name. The lookup retains the dictionary and must be paired with the release below.
    t_dictionary* d = dictobj_findregistered_retain(gensym(ear.heard[0].substr(11).c_str()));
    ASSERT_NE(d, nullptr);
    for (const char* key : {"version", "platform", "arch", "osversion"})
        EXPECT_NE(dictionary_hasentry(d, gensym(key)), 0) << key;
    dictobj_release(d);
}

TEST_F(MenuCommands, UpdateCommandAnswersInItsOrder)
{
    start(false);
    // "resume" and "stopscheduler" are enabled in turn: while the scheduler runs they answer 0 and
    // 1, and after "stopscheduler" they answer 1 and 0.
    EXPECT_EQ(updatecommand("resume"), 0);
    EXPECT_EQ(updatecommand("stopscheduler"), 1);
    send("stopscheduler");
    EXPECT_EQ(updatecommand("resume"), 1);
    EXPECT_EQ(updatecommand("stopscheduler"), 0);
    // Starts the scheduler again, both for the next check and so that it is not left stopped.
    send("resume");
    EXPECT_EQ(updatecommand("resume"), 0);
    EXPECT_EQ(updatecommand("newproj"), 1);
    EXPECT_EQ(updatecommand("tracestep"), 0);
    EXPECT_EQ(updatecommand("nosuchcommand"), -1);

    // A command named after an attribute takes its value as its check mark.
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("message"), gensym("openkivzip"));
    dictionary_appendlong(d, gensym("flags"), 1);
    ASSERT_NE(jcommand_fromdictionary(d), nullptr);
    object_free(d);
    for (const t_atom_long value : {1, 0}) {
        object_attr_setlong(app(), gensym("openkivzip"), value);
        // The check mark is first set to the opposite of the attribute, so the right state
        // afterwards can only come from the update. For value 1 it goes 0, then 1, although the
        // answer is still -1.
        jmenu_command_setstate(gensym("openkivzip"), !value);
        EXPECT_EQ(updatecommand("openkivzip"), -1);
        long state = -1;
        ASSERT_EQ(jmenu_command_getstate(gensym("openkivzip"), &state), 0);
        EXPECT_EQ(state, value);
    }
}

TEST_F(MenuCommands, InsertObjectKeyCommands)
{
    start(false);
    // The atoms are the key, the context, the message and its argument. For "insertobj" the
    // argument is the class to make, and the next line leaves it out on purpose.
    send("definecommand", {sym("t"), sym("patcher"), sym("insertobj"), sym("jpatcher")});
    send("definecommand", {sym("u"), sym("patcher"), sym("insertobj")});
    send("definecommand", {sym("z"), sym("patcher"), sym("zoomkey")});
    // Asks with the context and the key. Only a reply atom of object type holds a command; any
    // other type is turned into null, which is how a refused definition shows up.
    auto lookup = [](const char* key) -> const t_keycommand* {
        atom av[2] = {sym("patcher"), sym(key)};
        atom rv;
        object_method_typed(app(), gensym("lookupcommand"), 2, av, &rv);
        return atom_gettype(&rv) == atomtype_object ? static_cast<const t_keycommand*>(atom_getobj(&rv)) : nullptr;
    };
    const t_keycommand* t = lookup("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lookup("u"), nullptr);  // refused: no class name
    // The lookup also works the other way, from class name to key.
    EXPECT_EQ(kiv::app::keycommand_lookupinsertobj(gensym("jpatcher")), gensym("t"));
    const struct {
        const t_keycommand* k;
        const char* ns;
        bool enabled;
    } cases[] = {{t, "nobox", true}, {t, "nosuchspace", false}, {t, "box", true}, {lookup("z"), "nosuchspace", true}};
    for (const auto& c : cases)
        EXPECT_EQ(kiv::app::interface_keycommand_enabled(c.k, gensym(c.ns)) != 0, c.enabled) << c.ns;
}

// Counts the paste-from lists asked of it, adding one entry each time.
struct PasteFromTarget {
    object ob;
    int lists;
    static void list(PasteFromTarget* x, t_jmenuobj* menu, t_jcommand* command)
    {
        ++x->lists;
        // Clears the command's earlier entries before adding one, so that repeated listings do not
        // pile up in the menu.
        jmenu_clearenums(menu, command);
        jmenu_addenum(menu, command, "clip");
    }
};

TEST_F(MenuCommands, TheBoxContextMenuRebuildsPasteFromOncePerDatabaseUpdate)
{
    start(false);
    kivclass* c = class_findbyname(gensym("nobox"), gensym("pastefromtarget"));
    if (!c) {
        c = class_new("pastefromtarget", nullptr, nullptr, sizeof(PasteFromTarget), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(&PasteFromTarget::list), "listpastefrom", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* target = static_cast<PasteFromTarget*>(object_alloc(c));
    target->lists = 0;
    // The command knows its target by this symbol name, so the binding must be in place before
    // jmenu_add triggers the first listing.
    gensym("pastefromtest_target")->binding = target;
    t_jcommand* cmd = enumerated_command("pastefrom_box", "listpastefrom", "pastefromtest_target");
    ASSERT_NE(cmd, nullptr);
    t_jmenuobj* sub = new_menu("pastefromtest_sub", "Paste From");
    t_jmenuobj* context = new_menu("patchercontextmenu_box", "Box");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(context, nullptr);
    jmenu_add(sub, cmd);  // the submenu the command enumerates into
    ASSERT_EQ(target->lists, 1);
    t_jm* shown = jm_new(1, "Box");
    ASSERT_NE(shown, nullptr);
    // Ties the shown menu to the context menu object; "updatemenu" receives only the shown menu
    // and has to get from it to the menu that is meant.
    jm_setreference(shown, reinterpret_cast<object*>(context));
    const struct {
        const char* step;
        // Counting starts at 1, from the jmenu_add. The first "updatemenu" lists again and gives
        // 2, the next finds nothing new, "dbupdated" lists nothing by itself, and the "updatemenu"
        // after it gives 3.
        int lists;
    } steps[] = {{"updatemenu", 2}, {"updatemenu", 2}, {"dbupdated", 2}, {"updatemenu", 3}, {"updatemenu", 3}};
    for (const auto& k : steps) {
        object_method(app(), gensym(k.step), shown);
        EXPECT_EQ(target->lists, k.lists) << k.step;
    }
    jm_delete(shown);
    // Unbound before the free, because the command still names this symbol and would otherwise
    // reach a freed object.
    gensym("pastefromtest_target")->binding = nullptr;
    object_free(target);
}

TEST_F(MenuCommands, ListColorsAddsSeventeenEntries)
{
    start(false);
    t_jmenuobj* menu = jmenu_new(gensym("colourtest"), gensym("Colours"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, 0, 0, nullptr);
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("message"), gensym("colourtestcmd"));
    t_jcommand* cmd = jcommand_fromdictionary(d);
    object_free(d);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(cmd, nullptr);
    object_method(app(), gensym("listcolors"), menu, cmd);
    // The menu was made empty, so its size is exactly the number of entries added by "listcolors".
    EXPECT_EQ(linklist_getsize(menu->items), 17);
}

TEST_F(MenuCommands, ClippingsFiltersFollowTheirDomains)
{
    start(false);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "clippings_filters";
    std::filesystem::create_directories(dir);
    // A null type writes a patcher without "snippetinfo", the case of a snippet that belongs to no
    // special domain.
    auto snippet = [&](const char* name, const char* type) {
        std::ofstream(dir / name) << (type ? std::string("{\"patcher\":{\"snippetinfo\":{\"type\":\"") + type + "\"}}}"
                                           : std::string("{\"patcher\":{}}"));
    };
    snippet("plain.kivsnip", nullptr);
    snippet("audio.kivsnip", "womaudio");
    snippet("video.kivsnip", "womvexlin");
    std::ofstream(dir / "a.kivpat") << "{}";
    std::ofstream(dir / "notes.txt") << "x";
    short folder = 0;
    char name[MAX_FILENAME_CHARS] = "";
    // The trailing slash makes the whole string a folder, so the call yields the folder id that
    // the filters take along with a bare file name.
    ASSERT_EQ(path_frompathname((dir.string() + "/").c_str(), &folder, name), 0);
    // Each constant spells its name in ASCII with the first letter in the highest byte: 0x54,
    // 0x45, 0x58, 0x54 are T, E, X, T.
    const unsigned int gDSP = 0x67445350, gZYT = 0x675a5954, TEXT = 0x54455854;
    const struct {
        const char* file;
        unsigned int type;
        long box, dsp, zyt;  // 0: shown
    } cases[] = {
        {"a.kivpat", TEXT, 0, 1, 1},      {"notes.txt", TEXT, 1, 1, 1},      {"plain.kivsnip", TEXT, 0, 1, 1},
        {"audio.kivsnip", TEXT, 1, 0, 1}, {"video.kivsnip", TEXT, 1, 1, 0}, {"notes.txt", gDSP, 1, 0, 1},
        {"notes.txt", gZYT, 1, 1, 0},
    };
    // Both the file type and the content decide. "notes.txt" is hidden from all three filters as
    // TEXT but shown by the dsp filter as gDSP, while snippets of type TEXT are sorted by the type
    // inside the file, and one without a type goes to the box filter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(kiv::app::clippings_filter_box(c.type, c.file, folder), c.box);
        EXPECT_EQ(kiv::app::clippings_filter_dsp(c.type, c.file, folder), c.dsp);
        EXPECT_EQ(kiv::app::clippings_filter_zyt(c.type, c.file, folder), c.zyt);
    }
    std::filesystem::remove_all(dir);
}

// The clippings menu of the box domain, listed again after each rebuild: every folder's submenu
// holds each shown file once, however often the list is made.
TEST_F(MenuCommands, ClippingsMenusListEachFileOnceAfterARebuild)
{
    start(false);
    char user[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path_userkivfolder(), "", user), 0);
    const std::filesystem::path snippets = std::filesystem::path(user) / "snippets";
    std::filesystem::create_directories(snippets);
    std::ofstream(snippets / "one.kivsnip") << "{\"patcher\":{}}";
    std::ofstream(snippets / "two.kivsnip") << "{\"patcher\":{}}";
    t_jcommand* cmd = enumerated_command("pastefrom_box", "listclippings_box", "kiv");
    ASSERT_NE(cmd, nullptr);
    t_jmenuobj* menu = new_menu("clippingstest", "Paste From");
    ASSERT_NE(menu, nullptr);
    jmenu_add(menu, cmd);
    // Walks the menu anew on each call, since a rebuild may replace its items. The result -1 means
    // that there is no such submenu, which keeps a missing submenu apart from an empty one.
    auto user_items = [&]() -> long {
        for (long i = 0; i < linklist_getsize(menu->items); ++i) {
            auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
            if (item->submenu && item->submenu->label == gensym("User Snippets"))
                return static_cast<long>(linklist_getsize(item->submenu->items));
        }
        return -1;
    };
    EXPECT_EQ(user_items(), 2);
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        // Makes the command list its entries again. A rebuild that appended without clearing would
        // give 4 items after the first round and 6 after the second.
        jmenu_command_invalidate(gensym("pastefrom_box"), nullptr, app());
        EXPECT_EQ(user_items(), 2) << "after rebuild " << rebuild;
    }
    std::filesystem::remove_all(snippets);
}

// The menu bar's side of the window-menu report: the argument lists it was sent.
struct MenubarLog {
    object ob;
    // A pointer to a vector owned by the test, because object_alloc runs no C++ constructor for
    // the struct. The vector must outlive the time this object is bound to "menubar".
    std::vector<std::vector<t_atom_long>>* heard;
    static void index(MenubarLog* x, symbol*, long ac, atom* av)
    {
        x->heard->emplace_back();
        // An atom that is not an integer is recorded as -1, so a report of the wrong type fails
        // the comparison instead of being dropped.
        for (long i = 0; i < ac; ++i)
            x->heard->back().push_back(atom_gettype(av + i) == atomtype_long ? atom_getlong(av + i) : -1);
    }
};

// A window command given a menu item's id tells the menu bar that item's place as one integer,
// as choosing a window does; without an id, or an id of no item, it tells nothing.
TEST_F(MenuCommands, WindowCommandsTellTheMenuBarTheChosenItem)
{
    start(false);
    kivclass* c = class_findbyname(gensym("nobox"), gensym("menubarlog_menus"));
    if (!c) {
        c = class_new("menubarlog_menus", nullptr, nullptr, sizeof(MenubarLog), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(&MenubarLog::index), "windowmenuindex", atomtype_gimme, 0);
        class_register(gensym("nobox"), c);
    }
    std::vector<std::vector<t_atom_long>> heard;
    auto* log = static_cast<MenubarLog*>(object_alloc(c));
    log->heard = &heard;
    void* saved = gensym("menubar")->binding;
    // The log takes the menu bar's place for the test. The former binding is restored before the
    // log is freed, so the symbol does not keep a dangling pointer.
    gensym("menubar")->binding = log;
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("message"), gensym("hidesubs"));
    t_jcommand* cmd = jcommand_fromdictionary(d);
    object_free(d);
    t_jmenuobj* menu = new_menu("windowreporttest", "Window");
    ASSERT_NE(cmd, nullptr);
    ASSERT_NE(menu, nullptr);
    t_jmenuitem* item = jmenu_add(menu, cmd);
    ASSERT_NE(item, nullptr);
    for (const char* selector : {"hidesubs", "minimizeall", "bringalltofront", "closeall"}) {
        SCOPED_TRACE(selector);
        heard.clear();
        send(selector, {num(item->id)});
        send(selector, {});
        send(selector, {num(item->id + 100000)});
        // Of the three sends only the first may report, and with the item's position, not the id
        // that was sent. The expected value is therefore one list holding one integer.
        EXPECT_EQ(heard, (std::vector<std::vector<t_atom_long>>{{item->position}}));
    }
    gensym("menubar")->binding = saved;
    object_free(log);
}

// The program run on a patcher file whose lines send the commands to kiv: the runtime posts
// the retired table command, reports a missing help file, ignores the editor's trace command
// and quits through the deferred "quit".
TEST(MenuCommandsProgram, ALoadedFileSendsMenuCommandsToKiv)
{
    kiv::test::TempFolder folder;
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the program starts and reads it.
    std::ofstream(folder.path() + "/menus.txt", std::ios::binary)
        << "kiv v2;\nkiv newtable;\nkiv openhelp nosuchclass nosuchhelp;\nkiv traceenable;\nkiv snaptogrid 1;\n"
           "kiv snaptogrid 1;\nkiv quit;\n#N vpatcher 10 10 400 400;\n#P newex 20 20 60 196617 print ran;\n#P pop;\n";
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--headless menus.txt");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("kiv_newtable: no longer supported"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no help file found for nosuchclass"), std::string::npos) << run.out;
    // An unknown selector would be posted with this text, so its absence shows that "traceenable"
    // was recognised and silently ignored.
    EXPECT_EQ(run.out.find("doesn't understand"), std::string::npos) << run.out;
}

// The editing program opens the File Preferences window and the debug panel from a loaded
// file's lines and quits cleanly with both open.
TEST(MenuCommandsProgram, TheEditorOpensFilePreferencesAndTheDebugPanel)
{
    kiv::test::TempFolder folder;
    // "filepreferences" appears twice so that the second one meets a window that is already open.
    std::ofstream(folder.path() + "/panels.txt", std::ios::binary)
        << "kiv filepreferences;\nkiv debugpanel;\nkiv filepreferences;\nkiv quit;\n"
           "#N vpatcher 10 10 400 400;\n#P newex 20 20 60 196617 print ran;\n#P pop;\n";
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--edit panels.txt");
    // The evidence is indirect: a clean exit and, below, the absence of messages about unknown
    // selectors, failed creation and the preferences themselves.
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out.find("doesn't understand"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("could not make"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("filepreferences:"), std::string::npos) << run.out;
}

}  // namespace
