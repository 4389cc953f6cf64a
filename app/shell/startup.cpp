#include "shell/startup.h"
#include "tabs/patcher_tabs.h"
#include "browser/unibrowser.h"
#include "filedialogs/file_dialogs.h"
#include "filedialogs/window_save_panel.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "appobject/app_keycommands.h"
#include "appobject/app_object.h"
#include "appobject/app_preferences_window.h"
#include "appobject/kivapplication.h"
#include "appobject/kivworkspace.h"
#include "appobject/userhistory.h"
#include "alerts/alerts.h"
#include "frame/save_by_name.h"
#include "devicewindow/arvowind.h"
#include "menus/jmenu.h"
#include "menus/sysmenu.h"
#include "menus/jmenubar.h"
#include "menus/window_menus.h"
#include "shell/audio_engine.h"
#include "shell/console.h"
#include "shell/dropload.h"
#include "console/kivviewerbox.h"
#include "console/kivwindowcontroller.h"
#include "drawer/drawer_controller.h"
#include "console/kivwindow.h"
#include "shell/interface_init.h"
#include "shell/sched_ui_flags.h"
#include "shell/ui_setup.h"
#include "shell/kernel_interfaces.h"
#include "shell/kiv_application.h"
#include "shell/param_hub_summon.h"
#include "shell/run_loop.h"
#include "packages/packages.h"
#include "projects/project.h"
#include "shell/startup_state.h"
#include "shell/sysinfo.h"
#include "shell/documents.h"
#include "shell/translations.h"
#include "prefs/preference_defaults.h"
#include "prefs/preferences.h"
#include "prefs/simpleprefs.h"
#include "extensions/kivzlib.h"
#include "extensions/sqlite_ext.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "conflicts/resolveconflicts.h"
#include "filepreferences/filepreferences.h"
#include "extras/extras.h"
#include "toolbar/jtoolbar.h"
#include "toolbar/toolbar_caption.h"
#include "window/window_setup.h"
#include "kiv/dictview.h"
#include "kiv/devboxes.h"
#include "kiv/draglist.h"
#include "kiv/bitwrap.h"
#include "kiv/connections.h"
#include "kiv/remotepathsync.h"
#include "text/translate.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/jboxcolor.h"
#include "kiv/jboxview.h"
#include "kiv/jbpatcher.h"
#include "kiv/jclassdefaults.h"
#include "kiv/jcolorpanel.h"
#include "kiv/jcolorpopup.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/jcolorcell.h"
#include "kiv/jcolorwell.h"
#include "kiv/jpreset.h"
#include "kiv/close_button.h"
#include "kiv/jweb.h"
#include "kiv/small_boxes.h"
#include "kiv/markup.h"
#include "kiv/codebox.h"
#include "kiv/jed.h"
#include "textwindows/text_windows.h"
#include "kiv/chooser.h"
#include "kiv/calendar.h"
#include "kiv/snapshotlistview.h"
#include "kiv/snapshotwindow.h"
#include "kiv/toolbar_controls.h"
#include "kiv/dragdata.h"
#include "kiv/jcolor.h"
#include "collections/collection.h"
#include "collections/collection_chooser.h"
#include "collections/objectcollection.h"
#include "docs/clue.h"
#include "docs/objdata.h"
#include "docs/refpage.h"
#include "kiv/jparamedits.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jwind_window.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "kiv/snapshots.h"
#include "kiv/param_colors.h"
#include "kiv/jbox_menus.h"
#include "kiv/jdatatree.h"
#include "kiv/jdataview.h"
#include "kiv/jdialog.h"
#include "kiv/jinspector_box.h"
#include "kiv/jinspector_controller.h"
#include "mappings/mappings_window.h"
#include "kiv/jpatcher_drop.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/audiodevices.h"
#include "kiv/fileref.h"
#include "kiv/sndfile.h"
#include "drawer/drawer_install.h"
#include "menus/view_edit_commands.h"
#include "prototypes/object_prototypes.h"
#include "templates/skins.h"
#include "kiv/jdrag.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jfont.h"
#include "kiv/jfontpanel.h"
#include "kiv/jm.h"
#include "kiv/collective.h"
#include "kiv/jloading.h"
#include "kiv/jnameload.h"
#include "kiv/patchercontrol.h"
#include "kiv/jnewobj.h"
#include "kiv/jpopupholder.h"
#include "kiv/jwind.h"
#include "kiv/jpatcher.h"
#include "kiv/jboxlayer.h"
#include "kiv/jpatcherview.h"
#include "kiv/patcherview_dataview.h"
#include "kiv/jsnippet.h"
#include "kiv/jsvg.h"
#include "kiv/systemclip.h"
#include "kiv/jstyle.h"
#include "kiv/mgraphics.h"
#include "kiv/objects.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/processfront.h"
#include "kiv/qd.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/sched.h"
#include "kiv/sketch_image.h"
#include "kiv/sysmidi_layer.h"
#include "kiv/jparams_window.h"
#include "kiv/param_windows.h"
#include "kiv/jdevicefile.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "kiv/systimer.h"
#include "kiv/version.h"
#include "kiv/x11_process.h"
#include "lessons/lesson_library.h"
#include "log/logger.h"

extern "C" {
char g_kiv_safemode = 0;
char g_kiv_arvostartup = 0;
char* g_kivapp_commandline = nullptr;
char g_kiv_startupload_init = 0;
}

// From the toolkit's bridges (kiv/juce_bridges.h, whose menu declarations this file has from the
// menu model): the keys and buttons held now, as the X server has them.
namespace kiv::toolkit {
juce::ModifierKeys current_modifier_flags();
}

namespace kiv::app {
namespace {

// The controller's undoable bank edits end in the hub's own bank operations.
void install_bank_edits(t_param_edit_services& s)
{
    s.banks_newbank = [](object* hub, object* box, t_atom_long index, symbol* name, t_atom_long count, atom* names) {
        return static_cast<t_kiv_err>(reinterpret_cast<intptr_t>(object_method(
            hub, gensym("newbank_fromcontroller"), box, reinterpret_cast<void*>(index), name,
            reinterpret_cast<void*>(count), names)));
    };
    s.banks_editbank = [](object* hub, object* box, t_atom_long index, symbol* name, t_atom_long count, atom* names) {
        return static_cast<t_kiv_err>(reinterpret_cast<intptr_t>(object_method(
            hub, gensym("editbank_fromcontroller"), box, reinterpret_cast<void*>(index), name,
            reinterpret_cast<void*>(count), names)));
    };
    s.banks_deletebank = [](object* hub, object* box, t_atom_long index) {
        return static_cast<t_kiv_err>(reinterpret_cast<intptr_t>(
            object_method(hub, gensym("deletebank_fromcontroller"), box, reinterpret_cast<void*>(index))));
    };
    s.banks_getbankcount = [](object* hub) {
        return static_cast<t_atom_long>(reinterpret_cast<intptr_t>(object_method(hub, gensym("getbankcount"))));
    };
    s.banks_getbankname = [](object* hub, t_atom_long index) {
        return static_cast<symbol*>(object_method(hub, gensym("getbankname"), reinterpret_cast<void*>(index)));
    };
    s.banks_getbankparamnames = [](object* hub, t_atom_long index, t_atom_long count, atom* out) {
        object_method(hub, gensym("getbankparamnames"), reinterpret_cast<void*>(index), reinterpret_cast<void*>(count), out);
    };
}

t_jpatchercontroller* mapping_controller(object* patcher)
{
    return reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(patcher));
}

// The controller applies mapping edits, their undo and redo through the mapping store.
void install_mapping_edits()
{
    t_param_edit_services s = *param_edit_services();
    s.map_appendtodictionary = [](t_jpatcher* p, t_dictionary* d) {
        parameter_map_appendtodictionary(reinterpret_cast<object*>(p), d);
    };
    s.map_fromdictionary_direct = [](t_jpatcher* p, t_dictionary* d, t_atom_long check) {
        return parameter_map_fromdictionary_direct(reinterpret_cast<object*>(p), d, check);
    };
    s.map_doupdate_direct = [](t_jpatcher* p, t_dictionary* before, t_dictionary* after) {
        return parameter_map_doupdate_direct(reinterpret_cast<object*>(p), before, after);
    };
    s.map_docreate_direct = [](t_jpatcher* p, t_dictionary* d) {
        return parameter_map_docreate_direct(reinterpret_cast<object*>(p), d);
    };
    s.map_dodelete_direct = [](t_jpatcher* p, t_dictionary* d) {
        return parameter_map_dodelete_direct(reinterpret_cast<object*>(p), d);
    };
    install_bank_edits(s);
    // Parameter attribute edits find the parameter by long name in the hub of the holder.
    s.get_param_object = [](t_jpatcher* p, symbol* name) -> object* {
        t_jpatcher* holder = p ? jpatcher_get_hubholder(p) : nullptr;
        object* hub = holder ? parameter_get_hub_for_patcher(reinterpret_cast<object*>(holder), 0) : nullptr;
        t_atom_long count = 0;
        object** params = nullptr;
        object* found = nullptr;
        if (hub && name && param_hub_parameters(hub, &count, &params) == 0)
            for (t_atom_long i = 0; i < count && !found; ++i)
                if (object_attr_getsym(params[i], gensym("parameter_longname")) == name)
                    found = params[i];
        sysmem_freeptr(params);
        return found;
    };
    param_edit_setservices(&s);
    // Undoable mapping edits go through the top-level patcher's controller; a patcher without
    // one (a runtime) takes them at once. Mapping files are chosen with the save and open panels.
    t_parameter_map_hooks h{};
    h.create = [](object* p, t_dictionary* d, char apply) {
        if (t_jpatchercontroller* c = mapping_controller(p))
            return jpatchercontroller_mapping_create(c, d, apply);
        return apply ? parameter_map_docreate_direct(p, d) : 0;
    };
    h.remove = [](object* p, t_dictionary* d, char apply) {
        if (t_jpatchercontroller* c = mapping_controller(p))
            return jpatchercontroller_mapping_delete(c, d, apply);
        return apply ? parameter_map_dodelete_direct(p, d) : 0;
    };
    h.update = [](object* p, t_dictionary* before, t_dictionary* after) {
        if (t_jpatchercontroller* c = mapping_controller(p))
            return jpatchercontroller_mapping_update(c, before, after);
        return parameter_map_doupdate_direct(p, before, after);
    };
    h.state = [](object* p, t_dictionary* d) {
        if (t_jpatchercontroller* c = mapping_controller(p))
            jpatchercontroller_mapping_state(c, d);
        else
            parameter_map_fromdictionary_direct(p, d, 1);
    };
    h.wrapper_begin = [](object* p, symbol* key) { jpatchercontroller_wrapper_begin(mapping_controller(p), key); };
    h.wrapper_end = [](object* p, t_atom_long cancel) {
        jpatchercontroller_wrapper_end(mapping_controller(p), cancel);
    };
    h.save_dialog = [](const char* proposed, char* name, short* path) -> short {
        toolkit::SavePanelRequest request;
        request.key = 0x6D4D6170;  // 'mMap'
        request.name = proposed;
        request.default_type = request.key;
        request.types = {request.key};
        toolkit::SavePanelChoice choice;
        if (!toolkit::show_save_panel(request, choice) || choice.name.size() >= MAX_FILENAME_CHARS)
            return 1;
        std::memcpy(name, choice.name.c_str(), choice.name.size() + 1);
        *path = choice.folder;
        return 0;
    };
    h.open_dialog = [](char* name, short* path) -> short {
        t_fourcc types[] = {0x6D4D6170};  // 'mMap'
        t_fourcc type = 0;
        return ::open_dialog(name, path, &type, types, 1);
    };
    parameter_map_sethooks(&h);
}

// Loading through the patcher layer: documents of collectives, and pcontrol's "load",
// "loadunique" and "shroud". Help files have no viewer yet, so pcontrol's "help" stays unset.
void install_loading_hooks()
{
    static const t_xpcoll_hooks coll{&fileload_type, nullptr, nullptr, nullptr};
    xpcoll_sethooks(&coll);
    t_pcontrol_hooks pcontrol{};
    pcontrol.nameload = [](symbol* name, short ac, atom* av, long show, long unique) {
        return nameload_unique(name->name, ac, av, show, unique);
    };
    pcontrol_sethooks(&pcontrol);
}

// The program runs the kernel as the runtime application, or with "--edit" as the editing
// environment.
constexpr t_atom_ulong kRuntimeFlags = KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME;
// Start-up steps are logged at trace level.
constexpr long kTrace = 0;

unsigned long s_plug_audio = 0;
unsigned long s_plug_midi = 0;
unsigned long s_plug_extra = 0;
// LANG as the user had it, before the early phase removes it.
std::string s_user_language;
// The patcher layer's start failed: the main phase stops there and the program exits 1.
bool s_patcher_failed = false;

// Runs a step between "-> name(arg)" and "<- name(arg): ms" in the log.
template <typename F>
void timed(const char* name, const char* arg, F&& step)
{
    kivlogger_log(nullptr, kTrace, "-> %s(%s)", name, arg);
    const double began = systimer_gettime();
    step();
    kivlogger_log(nullptr, kTrace, "<- %s(%s): %0.3f\n", name, arg, systimer_gettime() - began);
}

template <typename F>
void timed(const char* name, F&& step)
{
    timed(name, "", std::forward<F>(step));
}

// A step whose subsystem is not built yet, or whose work another step already does: only its
// place in the order is kept.
void not_built() {}

void set_locale()
{
    if (const char* lang = std::getenv("LANG"))
        s_user_language = lang;
    unsetenv("LANG");
    if (!setlocale(LC_ALL, "en_US.UTF-8"))
        setlocale(LC_ALL, "C.UTF-8");
}

// Shift, Alt and Ctrl held together at launch; needs a display. The keys are read from the X
// server over the bridges' own connection, not the toolkit's: the toolkit's connection reads its
// events through the message loop, which does not run yet (one made now would never be read).
void check_safe_mode()
{
    if (!std::getenv("DISPLAY"))
        return;
    const auto mods = kiv::toolkit::current_modifier_flags();
    if (mods.isShiftDown() && mods.isAltDown() && mods.isCtrlDown())
        g_kiv_safemode = 1;
}

// The user-interface side of the built-in classes.
void internals_initclass()
{
    if (kiv_objects_init() != 0)
        kivlogger_log(nullptr, 4, "the built-in object classes could not all be made");
}

// Steps 1 to 9: the start of the main phase; false in the standalone case (then done).
bool startup_common(const char* commandline)
{
    timed("path_copyexamples", not_built);
    timed("path_tempfolder", [] { path_tempfolder(); });
    // The kernel's start made the collective table, and the patcher and objects layers run
    // the font and regular-expression set-ups.
    timed("xpcoll_init", not_built);
    timed("fontinfo_init", not_built);
    timed("fontmap_init", not_built);
    timed("kivpcre_init", not_built);
    timed("sched_ui_init", sched_ui_init);
    // The dialog folders of earlier runs.
    timed("fileutils_init", [] {
        fileutils_init();
        // A window's Save As goes through the dialog layer, its save question through the
        // program's alert.
        install_window_save_panel();
        install_save_question();
        install_security_bar();
    });
    // The box colours saved by "boxcolor" messages.
    timed("boxcolor_init", [] { boxcolor_init(); });
    timed("kivdb_listener_init", kivdb_listener_init);
    timed("jpatcher_kernel_syms_init", not_built);
    timed("kiv_patcher_init", [] {
        // The patcher layer's early step: the parameter classes.
        timed("parameter_init", [] {
            parameter_init();
            install_mapping_edits();
            // Box context menus take their colours from the host colour table. Their parameter
            // items and actions come from a host device, which this program has none of.
            const t_jbox_parameter_menu menu{nullptr, nullptr, &object_parameter_color_get};
            jbox_set_parameter_menu(&menu);
            // The host's colours become the theme colours named after them.
            param_global_set_theme_colour_setter(
                [](symbol* name, const t_jrgba* rgba) { return jcolor_setcolor(name, rgba, nullptr); });
            // Its aliases, and the defaults that follow host colours, come from the theme.
            static const t_param_theme_services theme{
                [](t_atom_long* count, symbol*** names) { jcolor_getnames(count, names); },
                [](symbol* name) -> symbol* {
                    const t_jcolor* c = jcolor_lookup(name);
                    return c && c->label ? gensym(c->label) : nullptr;
                },
                []() -> object* {
                    defaults_getinstance();
                    return static_cast<object*>(object_new(gensym("nobox"), gensym("defaults")));
                },
                [](object* d, long begin) {
                    if (begin)
                        defaults_update_transaction_begin(reinterpret_cast<t_defaults*>(d));
                    else
                        defaults_update_transaction_end(reinterpret_cast<t_defaults*>(d));
                },
                [](object* x, symbol* attr, long inherited) { object_attr_setinherited(x, attr, inherited, 1); },
            };
            param_global_set_theme_services(&theme);
        });
        s_patcher_failed = kiv_patcher_init() != 0;
        if (s_patcher_failed)
            kivlogger_log(nullptr, 5, "the patcher layer could not start");
        else
            install_loading_hooks();
        // Every patcher answers "backtodefault"; later registrations of the class run the hook.
        register_class_registration_hook("jpatcher", &jpatcher_register_snapshotlist);
        jpatcher_register_snapshotlist(class_findbyname(gensym("nobox"), gensym("jpatcher")));
        // Every patcher opens its Conflicts window on "resolveconflicts".
        resolveconflicts_install();
        // Boxes of the outside class "param_tester" open their hub's Parameters window.
        kiv::app::register_param_tester_hook();
    });
    if (s_patcher_failed)
        return false;
    timed("jpatcher_api_init", jpatcher_api_init);
    timed("filldemo_initclass", filldemo_initclass);
    // The preferences file onto the application object, whose values then answer every read.
    timed("preferences_startup", [] {
        preferences_startup();
        install_preference_reader();
    });
    timed("onecopy_init", onecopy_init);
    timed("bitwrap_init", [] { bitwrap_init(); });
    // The zip archive and SQL classes that projects, packages, collectives and the db_ layer
    // reach by name.
    timed("internals_initclass", [] {
        internals_initclass();
        kivzlib_initclass();
        sqlite_ext_initclass();
    });

    g_kiv_startupload_init = 1;
    timed("startup_load", "init", [] { startup_load("init"); });
    g_kiv_startupload_init = 0;
    timed("startup_load_from_packages", "init", [] { startup_load_from_packages("init"); });

    timed("sysmidi_ui_initclass", not_built);
    // The objects layer makes the MIDI port layer with its classes.
    timed("sysmidi_createinstance", not_built);
    // MIDI drivers from the "mididrivers" folders.
    timed("sysmidi_initdrivers", [] { sysmidi_initdrivers(); });
    // The kernel's start built the path cache.
    timed("path_buildcache", not_built);
    timed("packages_startup", packages_startup);
    timed("ad_load_zuk", [] { ad_load_zuk(); });

    timed("startup_load", "extensions", [] { startup_load("extensions"); });

    db_init();
    timed("kivdb_startup", kivdb_startup);
    timed("sysmenu_init", [] { sysmenu_init(); });
    // The interface colours, the themes and the themecolor box.
    timed("interface_init", [commandline] { interface_init(commandline); });

    timed("startup_load_from_packages", "extensions", [] { startup_load_from_packages("extensions"); });
    // Snippets describe their boxes with a picture made by the patcher view.
    timed("snippet_init", [] {
        snippet_init();
        snippet_setimagemaker(&patcherview_getexportimagesurface_ex);
    });
    timed("defaults_startup", [] {
        defaults_startup();
        kiv::app::skins_install();
    });
    timed("prototype_init5", [] { prototype_init5(); });

    if (single_check()) {
        timed("single_open", [] { single_open(); });
        defer_low(nullptr, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&single_checkappforfiles)), nullptr,
                  0, nullptr);
        timed("eventcontext_end", [] { eventcontext_end(); });
        return false;
    }
    return true;
}

}  // namespace

int main_with(const CommandLine& cl)
{
    if (!cl.errors.empty()) {
        for (const auto& e : cl.errors)
            fprintf(stderr, "kiv: %s\n", e.c_str());
        fprintf(stderr, "Try 'kiv --help' for more information.\n");
        return 2;
    }
    if (cl.action == CommandLine::Action::help) {
        fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (cl.action == CommandLine::Action::version) {
        printf("kiv %s\n", KIV_VERSION_TEXT);
        return 0;
    }
    bool files_ok = true;
    for (const auto& f : cl.files)
        if (const std::string problem = file_problem(f); !problem.empty()) {
            fprintf(stderr, "kiv: %s\n", problem.c_str());
            files_ok = false;
        }
    // A headless run is a run without a display: nothing in it reaches for the X server.
    if (cl.headless)
        unsetenv("DISPLAY");
    return files_ok ? run(cl) : 1;
}

int kiv_early_startup(std::optional<int> console_log_level, bool editing)
{
    // The kernel's view of the application comes first.
    register_kivcore_interface();
    // Xlib's thread support and a non-fatal X error handler, before anything opens a window.
    if (kiv_x11_prepare_process() != 0)
        fprintf(stderr, "kiv: Xlib has no thread support\n");
    // The fonts' typeface resolver, before anything measures or draws text (the first text sets
    // the toolkit's font path in the environment).
    jfont_init();
    kiv::log::set_console_level(console_log_level);
    // The main-thread triggers.
    kivapplication_installtriggers();
    set_locale();
    check_safe_mode();

    if (kiv_core_init(editing ? t_atom_ulong{KIV_TARGET_EDITOR} : kRuntimeFlags) != 0) {
        fprintf(stderr, "kiv: the kernel could not start; see the log\n");
        kiv_core_deinit();
        return 1;
    }
    // Class defaults are registered as the patcher layer and later layers make their classes.
    defaults_inithooks();
    console_build_prototypes(true);
    // Console lines become rows of the console data from here on.
    console_open_rows();
    // Open until the end of the main phase.
    timed("eventcontext_begin", [] { eventcontext_begin(1, 0, 0, nullptr); });
    // The patcher layer's early steps come with its own start.
    s_plug_audio = 1;
    s_plug_midi = 1;
    s_plug_extra = 0;

    // The image buffer class and the resizer's kernel tables.
    timed("sketch_image_init", [] { sketch_image_init(); });
    timed("object_refpage_init", [] { object_refpage_init(); });
    // The kernel's start made the XML classes.
    timed("xmltree_init", not_built);
    timed("param_hub_window_initclass", [] {
        param_hub_window_initclass();
        jparams_window_set_command_state_fn(&jmenu_command_setstate);
    });
    timed("param_banks_window_initclass", [] { param_banks_window_initclass(); });
    timed("parameter_map_window_initclass", [] { parameter_map_window_initclass(); });
    timed("project_init", [] { project_init(); });
    timed("filepreferences_initclass", [] { filepreferences_initclass(); });
    // The class a host process makes to keep its search path and this one's in step.
    timed("remotekivpathsync_initclass", [] { remotekivpathsync_initclass(); });
    timed("get_kivversion", get_kivversion);
    // The saved choice of translation, read into the translation map.
    timed("translation_init", [] { translation_init(); });
    timed("m_obj_init", [] {
        if (app_object_init() != 0)
            kivlogger_log(nullptr, 4, "the application object could not be made");
    });
    timed("preferences_defaults", [] { preferences_defaults(); });
    // The objects layer starts the global event notifier with the key classes.
    timed("global_eventnotifier_init", not_built);
    timed("preferences_preload", [] {
        translation_initpreferences();
        preferences_preload();
    });
    // The saved search path (messages to the application object), where files and externals
    // are found besides the documents' own folders.
    timed("path_initprefs", [] { path_initprefs(); });
    timed("translation_initpaths", [] { translation_initpaths(); });
    timed("simpleprefs_init", [] { simpleprefs_init(); });
    return 0;
}

long kiv_startup()
{
    sysinfo_init();
    // The remote-object server reads its port from the command line ("/sms N").
    kivremote_prepare(g_kivapp_commandline ? g_kivapp_commandline : "", 2);
    cpost("-> kiv_startup\n");
    const double began = systimer_gettime();
    const bool go_on = startup_common(g_kivapp_commandline ? g_kivapp_commandline : "");
    if (s_patcher_failed) {
        fprintf(stderr, "kiv: the patcher layer could not start; see the log\n");
        return 1;
    }
    if (!go_on)
        return 0;
    // The clue window opens at start-up when it was open when the last run quit.
    jclue_initclass();
    if (jclue_startupflag())
        jclue_show();
    timed("kivdb_new", kivdb_new);
    timed("kivupdatechecker_init", not_built);
    timed("avauthchecker_init", [] { avauthchecker_init(); });
    timed("translation_getpreferredlanguage", [] {
        char* code = nullptr;
        char* name = nullptr;
        translation_getpreferredlanguage(&code, &name);
        cpost("translation_getpreferredlanguage-> code: %s, name %s\n", code, name);
        free(code);
        free(name);
    });
    // path_setdefault does nothing while the start-up context is open.
    timed("eventcontext_end", [] { eventcontext_end(); });
    timed("path_setdefault", [] { path_setdefault(path_getapppath(), 0); });
    cpost("<- kiv_startup: %0.3f\n", systimer_gettime() - began);
    return 0;
}

void kiv_shutdown()
{
    obex_shutdown();
    object_refpage_free();
    objdata_shutdown();
    jpatcher_api_reset();
    unibrowser_communicator_shutdown();
    project_shutdown();
    // Saving: preferences, class defaults, swatches, font lists, dialog folders, the search path
    // (never in the runtime), recent items and the user history.
    kiv::app::install_chooser_collections(false);
    collection_shutdown();
    objectcollection_shutdown();
    kivdb_shutdown();
    preferences_shutdown();
    lessonlibrary_saveknown(nullptr);  // into the simple preferences before they are written and go
    simpleprefs_shutdown();
    uninstall_preference_reader();
    defaults_shutdown();
    prototype_free();
    swatches_shutdown();
    colorpopup_freepalettes();
    fontpanel_shutdown();
    fileutils_saveprefs();
    uninstall_window_save_panel();
    uninstall_save_question();
    uninstall_security_bar();
    not_built();  // path_saveprefpaths, recent_save
    userhistory_save();
    userhistory_free();
    // The scheduler stops before the quit tasks run (they end the kernel's own threads).
    sched_close();
    KivApplication::hideAllTemporaryWindows();  // jwind_close_temporaries
    path_deletetempfiles();
    quittask_exec();
    // The clue window went with the quit tasks; its table and last clue go now.
    jclue_reset();
    systhread_shutdown();
    kivwindow_shutdown();
    // The Preferences window, an inspector of the application object, goes before the toolkit.
    preferences_window_free();
    // The floating inspector's window goes with the other windows; the inspector stays for a
    // later start in the same process.
    if (object* inspector = inspectorcontroller_floating()) {
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        if (object* window = inspectorcontroller_windowpatcher(inspector))
            object_free(window);
    }
    // Patchers still shown (opened by a patch, a link or a device file) go while the toolkit is up,
    // after the program's own windows.
    close_shown_patchers();
    // The command menus go with their platform menus, then the menu-bar model leaves the
    // windows before the toolkit goes.
    jmenubar_removeshell();
    jdialog_setfilepanelhook(nullptr);
    interface_editmenuoverride_enable(0);
    jmenu_shutdown();
    jm_shutdown();
    // The colour window and its tracking timer go before the toolkit.
    colorpanel_shutdown();
    // Animations still running (a menu fading out) end first: the windows standing in for the
    // animated components would otherwise go after the toolkit's display connection.
    if (juce::MessageManager::getInstanceWithoutCreating())
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
    // The toolkit, with the drawing layer's cache of drawables.
    patcherview_uninitjuce();
    not_built();  // xpcoll_close
    bitwrap_quit();
    // The kernel's end closes the file-format registry (fileformat_shutdown).
    ad_release_zuk();
    app_object_free();
    translation_shutdown();
    kiv_core_deinit();
    console_build_prototypes(false);
    console_uninstall();
}

int start_layers(const CommandLine& cl)
{
    if (const int failed = kiv_early_startup(cl.log_level, cl.edit))
        return failed;
    free(g_kivapp_commandline);
    g_kivapp_commandline = cl.text.empty() ? nullptr : strdup(cl.text.c_str());
    if (kiv_startup() != 0) {
        stop_layers();
        return 1;
    }
    if (kivapplication_init() != 0)
        kivlogger_log(nullptr, 4, "the application's main-thread handlers could not be made");
    return 0;
}

void stop_layers()
{
    kiv_shutdown();
    kivapplication_free();
}

int run(const CommandLine& cl)
{
    KivApplication app(cl);
    if (const int failed = app.start())
        return failed;
    const int status = app.run_loop();
    app.shutdown();
    return status;
}

}  // namespace kiv::app

extern "C" {

// The user's first preferred language as a code and its display name, newly allocated.
void cocoa_utils_getpreferredlanguage(char** code, char** name)
{
    std::string lang = kiv::app::s_user_language;
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        if (const char* v = std::getenv(var); v && *v) {
            lang = v;
            break;
        }
    std::string c = lang.substr(0, lang.find_first_of("_.:@"));
    if (c.empty() || c == "C" || c == "POSIX")
        c = "en";
    char* shown = nullptr;
    if (cocoa_utils_getnameforlanguagecode(c.c_str(), &shown) != 0 || !shown)
        shown = strdup(c.c_str());
    *code = strdup(c.c_str());
    *name = shown;
}

void translation_getpreferredlanguage(char** code, char** name)
{
    cocoa_utils_getpreferredlanguage(code, name);
}


char kiv_getarvostartup(void)
{
    return g_kiv_arvostartup;
}

void plug_getoptions(unsigned long* audio, unsigned long* midi, unsigned long* extra)
{
    if (audio)
        *audio = kiv::app::s_plug_audio;
    if (midi)
        *midi = kiv::app::s_plug_midi;
    if (extra)
        *extra = kiv::app::s_plug_extra;
}

void jqv_init(void) {}
void jqv_exit(void) {}
void jqv_guiidle(void) {}

void jqv_idle(void)
{
    sched_dequeue();
}

}
