#include "shell/startup.h"

#include <cstdio>

#include "appobject/app_object.h"
#include "shell/console.h"
#include "shell/documents.h"
#include "shell/interface_init.h"
#include "shell/run_loop.h"
#include "kiv/bitwrap.h"
#include "kiv/connections.h"
#include "kiv/core.h"
#include "kiv/jboxcolor.h"
#include "kiv/jclassdefaults.h"
#include "kiv/dragdata.h"
#include "kiv/jcolor.h"
#include "kiv/jdatatree.h"
#include "kiv/jdataview.h"
#include "kiv/jdrag.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jfont.h"
#include "kiv/jfontpanel.h"
#include "kiv/jnewobj.h"
#include "kiv/jpatcher.h"
#include "kiv/jsvg.h"
#include "kiv/jstyle.h"
#include "kiv/mgraphics.h"
#include "kiv/objects.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/processfront.h"
#include "kiv/qd.h"
#include "kiv/quittask.h"
#include "kiv/sched.h"
#include "kiv/sketch_image.h"
#include "kiv/sysmidi_layer.h"
#include "kiv/version.h"
#include "kiv/x11_process.h"
#include "log/logger.h"
#include "objects/core_init.h"

namespace kiv::app {
namespace {

// The program runs the kernel as the runtime application.
constexpr t_atom_ulong kTargetFlags = KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME;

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
    return files_ok ? run(cl) : 1;
}

int start_layers(const CommandLine& cl)
{
    // Xlib's thread support and a non-fatal X error handler, before anything opens a window.
    if (kiv_x11_prepare_process() != 0)
        fprintf(stderr, "kiv: Xlib has no thread support\n");
    // The fonts, before anything measures or draws text and while the process has one thread (it
    // sets the toolkit's font path in the environment).
    jfont_init();
    kiv::log::set_console_level(cl.log_level);
    // The kernel's view of the application comes first.
    console_install();

    if (kiv_core_init(kTargetFlags) != 0) {
        fprintf(stderr, "kiv: the kernel could not start; see the log\n");
        kiv_core_deinit();
        return 1;
    }
    // Class defaults are registered as the patcher layer and later layers make their classes.
    defaults_inithooks();
    console_build_prototypes(true);
    if (kiv_patcher_init() != 0) {
        fprintf(stderr, "kiv: the patcher layer could not start; see the log\n");
        kiv_core_deinit();
        console_build_prototypes(false);
        return 1;
    }
    // The image buffer class and the resizer's kernel tables.
    kiv::objects::run_timed_step({"sketch_image_init", [] {
                                      sketch_image_init();
                                      return t_kiv_err{0};
                                  }});
    kiv::objects::run_timed_step({"bitwrap_init", [] {
                                      bitwrap_init();
                                      return t_kiv_err{0};
                                  }});
    // The scripted-drawing object with its wrappers, and the pen-and-rectangle drawing class.
    kiv::objects::run_timed_step({"mgraphics_initclass", [] {
                                      mgraphics_initclass();
                                      return t_kiv_err{0};
                                  }});
    qd_initclass();
    // Styles, the style tables and the global style, with the patcher layer.
    style_initclass();
    if (kiv_objects_init() != 0)
        kivlogger_log(nullptr, 4, "the built-in object classes could not all be made");
    // The named interface colours, with the built-in classes.
    jcolor_initclass();
    jcolorlistener_initclass();
    // Colour attributes that follow named colours.
    dynamiccolor_init();
    if (kiv_editor_init() != 0)
        kivlogger_log(nullptr, 4, "the object box class could not be made");
    // Windows read drags from other applications as file names, URLs and colours only.
    kiv::toolkit::install_external_drag_reader();
    // The data tree classes and the tree boxes built on them.
    jdatatree_initclass();
    jdtquery_initclass();
    // The drag object of the program's own drags, and the program brought to the front at a drop.
    jdrag_initclass();
    kiv::toolkit::install_process_activation();
    // The table object of the interface and its columns.
    jdataview_initclass();
    if (app_object_init() != 0)
        kivlogger_log(nullptr, 4, "the application object could not be made");
    // The interface colours, the themes and the themecolor box.
    interface_init(cl.text.c_str());
    // The saved search path (messages to the application object), where files and externals
    // are found besides the documents' own folders.
    path_initprefs();
    // The box colours saved by "boxcolor" messages.
    boxcolor_init();
    // MIDI drivers from the "mididrivers" folders.
    sysmidi_initdrivers();
    // The remote-object server reads its port from the command line ("/sms N").
    kivremote_prepare(cl.text.c_str(), 2);
    defaults_startup();
    return 0;
}

void stop_layers()
{
    // The recent and favourite font lists.
    fontpanel_shutdown();
    // The scheduler stops before the quit tasks run (they end the kernel's own threads).
    sched_close();
    defaults_shutdown();
    // The drawing layer's cache of drawables goes with the interface.
    jgraphics_shutdown();
    quittask_exec();
    app_object_free();
    bitwrap_quit();
    obex_shutdown();
    kiv_core_deinit();
    console_build_prototypes(false);
    console_uninstall();
}

int run(const CommandLine& cl)
{
    if (const int failed = start_layers(cl))
        return failed;
    clear_quit_request();
    int status = 0;
    {
        // Before the loads: loadbang may set clocks, queue work or ask to quit.
        MainLoop loop;
        Documents documents;
        for (const auto& f : cl.files)
            documents.open(f);
        if (!cl.deeplink.empty())
            kivlogger_log(nullptr, 2, "not handling %s: links are not handled yet", cl.deeplink.c_str());
        if (!cl.files.empty() && documents.count() == 0) {
            status = 1;
        } else if (!cl.files.empty() || cl.until_idle) {
            kivlogger_log(nullptr, 2, "running %zu loaded file(s)%s", documents.count(),
                          cl.until_idle ? " until nothing is left to do" : "");
            switch (loop.run(cl.until_idle)) {
            case LoopEnd::quit:
                kivlogger_log(nullptr, 2, "quit requested");
                break;
            case LoopEnd::signal:
                kivlogger_log(nullptr, 2, "quitting on a signal");
                break;
            case LoopEnd::idle:
                kivlogger_log(nullptr, 2, "nothing left to do");
                break;
            }
        }
        documents.close_all();
    }
    stop_layers();
    return status;
}

}  // namespace kiv::app
