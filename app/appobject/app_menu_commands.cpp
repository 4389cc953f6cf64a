// The application object's menu commands: new documents, text and help windows, window
// management, the editor-only panels, the scheduler switches, snap to grid, the message-trace
// debugger and quitting. Editor-only commands return at once under the runtime target flags.
#include "appobject/app_menu_commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <utility>

#include "appobject/app_object_record.h"
#include "appobject/app_menu_state.h"
#include "appobject/app_settings.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/jboxhelp.h"
#include "kiv/jclassdefaults.h"
#include "kiv/jcolorwell.h"
#include "kiv/jdocs.h"
#include "kiv/jed.h"
#include "kiv/jinspector_controller.h"
#include "kiv/kivdebug.h"
#include "filepreferences/filepreferences.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jwind_list.h"
#include "kiv/msgstack.h"
#include "kiv/patcher.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "menus/jmenu_enumerate_path.h"
#include "menus/window_menus.h"
#include "messages/msg_debug_hooks.h"
#include "objects/app_interfaces.h"
#include "objects/app_interfaces_ui.h"
#include "projects/project_load.h"
#include "shell/dropload.h"
#include "textwindows/text_windows.h"

namespace kiv::app {
namespace {

// Only the editor bit counts, and the flags are read at each call, so a command tests the target
// at the moment it runs.
bool editor()
{
    return (kiv_target_flags_get() & KIV_TARGET_EDITOR) != 0;
}

// Runs fn with the current event context set to none, then restores it.
template <typename F>
void without_event_context(F fn)
{
    t_eventcontext* saved = eventcontext_set(nullptr);
    fn();
    eventcontext_set(saved);
}

// A "singleinspector" window on the object.
void inspect(void* x)
{
    if (!x || singleinspector_initclass() != 0)
        return;
    atom a;
    atom_setobj(&a, x);
    object_new_typed(gensym("nobox"), gensym("singleinspector"), 1, &a);
}

// After a window command: the menu bar is told the place of the item whose id is the first
// atom, as when a window is chosen.
void window_menu_report(long ac, atom* av)
{
    if (ac >= 1 && av)
        interface_menubar_process(atom_getlong(av));
}

// ---- new documents ----

void app_newjpatcher(object*)
{
    if (editor())
        without_event_context([] { jpatcher_newdefault(); });
}

// "open", "jopen": the Open dialog; the chosen file opens by its kind.
void app_open(object*)
{
    without_event_context([] { menuload(); });
}

void app_newproj(object*)
{
    if (editor())
        project_newfrommenu();
}

void app_newtable(object*)
{
    bug("kiv_newtable: no longer supported");
}

void app_newtext(object*)
{
    textwindows_newtext();
}

void app_newfromclipboard(object*)
{
    if (editor())
        textwindows_newfromclipboard_now();
}

// "template N" and "templatebyname NAME": the entry of the templates table.
void app_template(object*, symbol* s, long ac, atom* av)
{
    t_hashtab* table = templates_table();
    // The table is null until "listtemplates" has run for the "template" command and found at
    // least one folder; before that both messages do nothing.
    if (!editor() || !table || !av)
        return;
    unsigned int type = 0;
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    void* extra = nullptr;
    // One handler serves both selectors and s tells them apart. The number comes from the second
    // atom: "template 7 3" asks for entry 3, and a lone "template 3" is ignored because ac is 1.
    // The name comes from the first atom and has to be a symbol.
    if (s == gensym("template") && ac >= 2)
        jmenu_enumerate_getfile(table, static_cast<long>(atom_getlong(av + 1)), &type, name, &path, &extra);
    else if (s == gensym("templatebyname") && ac >= 1 && atom_gettype(av) == atomtype_symbol)
        jmenu_enumerate_getfilebyname(table, atom_getsym(av), &type, name, &path, &extra);
}

// ---- help and text ----

void app_openastext(object*)
{
    without_event_context([] { jed_open(); });
}

void open_help_now(object*, symbol*, long ac, atom* av)
{
    // A missing or non-symbol class becomes a symbol instead of null, because classname->name is
    // read on both paths below. A missing patcher name stays null, which selects help by class.
    symbol* classname = ac > 0 && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : gensym("");
    symbol* name = ac > 1 && atom_gettype(av + 1) == atomtype_symbol ? atom_getsym(av + 1) : nullptr;
    if (!name || !name->name[0]) {
        classname_openhelp(classname->name);
        return;
    }
    if (openhelp(nullptr, name->name) != 0)
        object_error(nullptr, "no help file found for %s", classname->name);
}

// "openhelp class [patcher]": on the main thread's low-priority queue.
void app_openhelp(object* x, symbol* s, long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return;
    // open_help_now reads at most two atoms, so the count is cut to 2 before the cast: five atoms
    // pass 2, and a count too big for a short cannot wrap.
    defer_low(x, app_method(&open_help_now), s, static_cast<short>(ac > 2 ? 2 : ac), av);
}

// ---- windows ----

void app_hidesubs(object*, symbol*, long ac, atom* av)
{
    window_menu_report(ac, av);
}

void app_closeall(object*, symbol*, long ac, atom* av)
{
    // "closeall" is fetched from the class and called with a null object, not on a window. If the
    // class or the method is absent, the report below is still sent.
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("jwind")))
        if (method closeall = class_method(c, gensym("closeall")))
            closeall(nullptr);
    window_menu_report(ac, av);
}

void app_minimizeall(object*, symbol*, long ac, atom* av)
{
    // Counting down keeps the indices still to come valid if an entry leaves the list during the
    // walk. A null entry is skipped.
    for (long i = jwind_getcount() - 1; i >= 0; --i)
        if (t_jwind* w = jwind_getat(i))
            object_method_typed(w, gensym("minimize"), 0, nullptr, nullptr);
    window_menu_report(ac, av);
}

void app_bringalltofront(object*, symbol*, long ac, atom* av)
{
    if (juce::MessageManager::getInstanceWithoutCreating()) {
        juce::Process::makeForegroundProcess();
        for (long i = jwind_getcount() - 1; i >= 0; --i) {
            juce::Component* c = nullptr;
            if (t_jwind* w = jwind_getat(i))
                object_method(w, gensym("getcomponent"), &c);
            // Only a component with its own native window is raised, and the false means it does
            // not ask for keyboard focus. With windows 0, 1 and 2 the calls run 2, 1, 0, so window
            // 0 is raised last and ends in front.
            if (c && c->isOnDesktop())
                c->toFront(false);
        }
    }
    window_menu_report(ac, av);
}

void app_moveallwindowstomaindisplay(object*)
{
    jwind_moveallwindowstomaindisplay();
}

// ---- editor-only panels ----

void app_defaults(object*)
{
    if (editor())
        inspect(defaults_getinstance());
}

// The debug values on an inspector; the object is made (and binds itself to "kivdebug") when
// nothing is bound there yet.
void app_debugpanel(object*)
{
    if (!editor())
        return;
    // An existing binding is reused. Otherwise the class set-up must return 0 before object_new is
    // tried, as || stops at the first failure. The binding, not object_new's result, is what gets
    // inspected below.
    if (!gensym("kivdebug")->binding &&
        (kivdebug_initclass() != 0 || !object_new(gensym("nobox"), gensym("kivdebug"))))
        return;
    inspect(gensym("kivdebug")->binding);
}

void app_filepreferences(object*)
{
    if (editor())
        filepreferences_doshow(filepreferences_global());
}

void app_editcolors(object*)
{
    if (!editor())
        return;
    symbol* bound = gensym("__coloreditor__");
    if (!bound->binding) {
        coloreditor_initclass();
        object_new(gensym("nobox"), gensym("coloreditor"));
    }
    if (bound->binding)
        inspect(bound->binding);
}

// ---- scheduler and switches ----

void app_stopscheduler(object*)
{
    sched_stop();
}

void app_resume(object*)
{
    sched_restart();
}

void app_optionsdirty_message(object*)
{
    app_setoptionsdirty();
}

// The address of this variable is given out by snaptogrid_state and bound to a symbol, so it has
// to stay a static of this type, and a write here reaches readers of the binding without any
// message.
t_atom_long s_snaptogrid = 0;

t_atom_long notify_snaptogrid(object* patcher, void*)
{
    object_method(patcher, gensym("snaptogrid_notify"));
    return 0;
}

void app_snaptogrid(object*, t_atom_long v)
{
    if (v == s_snaptogrid)
        return;
    // Stored before the patchers are told: the notification carries no value, so a patcher that
    // reads the shared state in reply must already find the new one.
    s_snaptogrid = v;
    jmenu_command_setstate(gensym("snaptogrid"), static_cast<long>(v));
    patcher_eachdo(&notify_snaptogrid, nullptr);
}

// ---- the message-trace debugger ----

bool s_trace_wait = false;

void app_traceenable(object* x)
{
    // A toggle: while tracing is on it asks for off, otherwise for on. app_tracedisable, in
    // contrast, only asks for off.
    if (editor())
        trace_enable(x, objects::g_msg_debug_tracing.load() ? 0 : 1);
}

void app_tracedisable(object* x)
{
    if (editor())
        trace_enable(x, 0);
}

// "tracestep", "tracecontinue", "traceabort" and "tracepause".
constexpr std::pair<const char*, void (*)()> kTraceCommands[] = {
    {"tracestep", &msg_debug_step},
    {"tracecontinue", &msg_debug_continue},
    {"traceabort", &msg_debug_abort},
    {"tracepause", &msg_debug_pause},
};

void app_tracecommand(object*, symbol* s, long, atom*)
{
    if (!editor())
        return;
    // Symbols are unique per name, so comparing pointers is enough. The same table drives the
    // registration in add_menu_commands, so a new pair in kTraceCommands needs no other change.
    for (const auto& [name, fn] : kTraceCommands)
        if (s == gensym(name))
            fn();
}

void set_autostep_mark(object*, symbol*, long ac, atom* av)
{
    jmenu_command_setstate(gensym("traceautostep"), ac > 0 ? static_cast<long>(atom_getlong(av)) : 0);
}

void app_traceautostep(object* x, t_atom_long v)
{
    if (!editor())
        return;
    msg_debug_setautostep(v);
    atom a;
    atom_setlong(&a, v);
    defer_sys_low(x, app_method(&set_autostep_mark), nullptr, 1, &a);
}

// ---- quitting ----

void app_quitnow(object*, symbol*, long, atom*)
{
    interface_wind_quit();
}

void app_quit(object* x, symbol*, long, atom*)
{
    // Quitting does not start inside the message that asked for it: app_quitnow runs later from
    // the queue, once the sender has returned. "quitnow" has no such delay.
    defer_low(x, app_method(&app_quitnow), gensym("quitnow"), 0, nullptr);
}

void app_clean(object*)
{
    interface_wind_allclean();
}

void app_none(object*) {}

}  // namespace

void trace_enable(object* app, long on)
{
    // Tracing locks overdrive off; switching it off again restores what the lock found.
    if (on)
        app_lockoverdrive(app, 0);
    const bool tracing = objects::g_msg_debug_tracing.load() != 0;
    // Any nonzero on means on, so a request for 5 while tracing is on is a repeat. Repeats stop
    // here, before the menu mark and the trace flag.
    if (tracing == (on != 0))
        return;
    s_trace_wait = false;
    // When execution is held, switching off lets it run on and leaves. The trace flag, the menu
    // mark and the overdrive lock stay as they were, so the lock still matches a trace that is on.
    // A later request, with nothing to step, takes the full path below.
    if (!on && msg_debug_canstep()) {
        msg_debug_autocontinue();
        return;
    }
    objects::msg_debug_settracing(on);
    jmenu_command_setstate(gensym("traceenable"), on ? 1 : 0);
    kivcore_wiretap_redraw();
    // Reached only after the trace flag has been set to off, so overdrive is not released while
    // tracing still runs.
    if (!on)
        app_unlockoverdrive(app, 0);
}

void menu_commands_reset()
{
    s_snaptogrid = 0;
    s_trace_wait = false;
    objects::msg_debug_settracing(0);
}

t_atom_long* snaptogrid_state()
{
    // The same address on every call, which is how app_object_free tells its own binding from a
    // later one.
    return &s_snaptogrid;
}

void add_menu_commands(kivclass* c)
{
    // The type list has to fit the handler's parameters: 0 alone passes just the object,
    // atomtype_long adds one number, and atomtype_gimme adds the selector, the count and the
    // atoms.
    for (const char* selector : {"newpatcher", "newtimeline", "install", "cascade", "tilehorizontally",
                                 "tilevertically", "restoreall", "showwelcomescreen", "checkforupdates"})
        class_addmethod(c, app_method(&app_none), selector, 0);
    class_addmethod(c, app_method(&app_newproj), "newproj", 0);
    for (const char* selector : {"open", "jopen"})
        class_addmethod(c, app_method(&app_open), selector, 0);
    class_addmethod(c, app_method(&app_filepreferences), "filepreferences", 0);
    class_addmethod(c, app_method(&app_debugpanel), "debugpanel", 0);
    class_addmethod(c, app_method(&app_newjpatcher), "newjpatcher", 0);
    class_addmethod(c, app_method(&app_newtable), "newtable", 0);
    for (const char* selector : {"newtext", "runtime_newtext"})
        class_addmethod(c, app_method(&app_newtext), selector, 0);
    class_addmethod(c, app_method(&app_newfromclipboard), "newfromclipboard", 0);
    for (const char* selector : {"template", "templatebyname"})
        class_addmethod(c, app_method(&app_template), selector, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_openastext), "openastext", 0);
    class_addmethod(c, app_method(&app_openhelp), "openhelp", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_hidesubs), "hidesubs", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_closeall), "closeall", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_minimizeall), "minimizeall", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_bringalltofront), "bringalltofront", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_moveallwindowstomaindisplay), "moveallwindowstomaindisplay", 0);
    class_addmethod(c, app_method(&app_defaults), "defaults", 0);
    class_addmethod(c, app_method(&app_editcolors), "editcolors", 0);
    class_addmethod(c, app_method(&app_stopscheduler), "stopscheduler", 0);
    class_addmethod(c, app_method(&app_resume), "resume", 0);
    class_addmethod(c, app_method(&app_optionsdirty_message), "optionsdirty", 0);
    class_addmethod(c, app_method(&app_snaptogrid), "snaptogrid", atomtype_long, 0);
    class_addmethod(c, app_method(&app_traceenable), "traceenable", 0);
    class_addmethod(c, app_method(&app_tracedisable), "tracedisable", 0);
    for (const auto& command : kTraceCommands)
        class_addmethod(c, app_method(&app_tracecommand), command.first, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_traceautostep), "traceautostep", atomtype_long, 0);
    class_addmethod(c, app_method(&app_clean), "clean", 0);
}

void add_quit_messages(kivclass* c)
{
    // Kept apart from add_menu_commands because the first block of class methods calls this while
    // new methods are being marked undocumented. "quit" is marked back to 0 afterwards, "quitnow"
    // is not.
    class_addmethod(c, app_method(&app_quit), "quit", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_quitnow), "quitnow", atomtype_gimme, 0);
}

}  // namespace kiv::app
