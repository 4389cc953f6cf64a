#include "shell/kiv_application.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "appobject/kivapplication.h"
#include "appobject/recovery_offer.h"
#include "console/kivwindowcontroller.h"
#include "kiv/calendar.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jwind_list.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/x11_process.h"
#include "shell/key_state.h"
#include "shell/process_command_line.h"
#include "shell/sched_ui_flags.h"
#include "kiv/qelem.h"
#include "shell/startup.h"
#include "shell/startup_state.h"
#include "window/window_setup.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

std::atomic<bool> s_sched_suspended{false};
std::atomic<long> s_sched_changes{0};

// Without a display the desktop is never made: nothing opens, and making it would start the
// toolkit's look-up of the desktop settings.
bool has_display()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// A batch run ("--until-idle" or "--headless") makes no desktop of its own either: the toolkit's
// look-up of the desktop settings runs a settings tool that writes its cache into the user's
// home. Windows a batch run opens still make it.
bool s_batch = false;

bool wants_desktop()
{
    return has_display() && !s_batch;
}

// The files named on the command line open in windows of their own when there is a desktop.
bool shows_documents()
{
    return wants_desktop();
}

juce::Component* search(juce::Component* c, juce::Point<int> p,
                        const std::function<bool(juce::Component*)>& accept)
{
    if (!c->isVisible() || p.x < 0 || p.y < 0 || p.x >= c->getWidth() || p.y >= c->getHeight())
        return nullptr;
    for (int i = c->getNumChildComponents(); --i >= 0;) {
        juce::Component* child = c->getChildComponent(i);
        if (juce::Component* found = search(child, p - child->getPosition(), accept))
            return found;
    }
    return accept && accept(c) ? c : nullptr;
}

// The suspend cell's halves, run from the deferred queue.
void notify_suspend(void*, symbol*, short, atom*)
{
    sched_notifysuspend();
}

void notify_resume(void*, symbol*, short, atom*)
{
    sched_notifyresume();
}

method sched_ui_deferred(void (*fn)(void*, symbol*, short, atom*))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn));
}

}  // namespace

void sched_notifyappsuspended()
{
    s_sched_suspended.store(true, std::memory_order_release);
    ++s_sched_changes;
    kivlogger_log(nullptr, 0, "sched_notifyappsuspended");
    defer_low(nullptr, sched_ui_deferred(&notify_suspend), nullptr, 0, nullptr);
}

void sched_notifyappresumed()
{
    s_sched_suspended.store(false, std::memory_order_release);
    ++s_sched_changes;
    kivlogger_log(nullptr, 0, "sched_notifyappresumed");
    defer_low(nullptr, sched_ui_deferred(&notify_resume), nullptr, 0, nullptr);
}

long sched_appsuspendchanges()
{
    return s_sched_changes.load(std::memory_order_acquire);
}

bool sched_appsuspended()
{
    return s_sched_suspended.load(std::memory_order_acquire);
}

KivApplication::KivApplication(CommandLine cl) : cl_(std::move(cl))
{
    s_batch = cl_.until_idle || cl_.headless;
    set_headless(cl_.headless);
}

KivApplication::~KivApplication()
{
    if (listening_)
        juce::Desktop::getInstance().removeFocusChangeListener(this);
}

const juce::String KivApplication::getApplicationName()
{
    return kiv::utf8_string(g_kiv_appname);
}

const juce::String KivApplication::getApplicationVersion()
{
    return "6.0";
}

bool KivApplication::moreThanOneInstanceAllowed()
{
    if (!early_result_)
        early_result_ = kiv_early_startup(cl_.log_level, cl_.edit);
    if (wants_desktop()) {
        kiv_x11_keep_window_protocols();
        // The toolkit's run loop first: the desktop's display connection hands it the callback
        // that reads the display's events (pointer, keys, close requests), and a connection made
        // before it would never be read.
        juce::MessageManager::getInstance();
        juce::Desktop::getInstance();
    }
    return true;
}

void KivApplication::initialise(const juce::String&)
{
    // JUCE calls initialise without moreThanOneInstanceAllowed when it handles no instances.
    if (!early_result_)
        moreThanOneInstanceAllowed();
    if (wants_desktop() && !listening_) {
        juce::Desktop::getInstance().addFocusChangeListener(this);
        listening_ = true;
    }
    std::free(g_kivapp_commandline);
    g_kivapp_commandline = cl_.text.empty() ? nullptr : strdup(cl_.text.c_str());
    started_ = true;
    if (kiv_startup() != 0) {
        start_failed_ = true;
        quit();
        return;
    }
    if (kivapplication_init() != 0)
        kivlogger_log(nullptr, 4, "the application's main-thread handlers could not be made");
    // The console shows again when it was open when the last run with a desktop quit.
    if (wants_desktop())
        kivwindow_readstartup();
    process_command_line(cl_.parameters,
                         [this](const std::string& f) { return documents_.open(f, shows_documents()); });
    // A file chosen in the calendar opens as the command line's files do.
    kiv::controls::calendar::services().open_recent = [this](const char* name, short path, t_fourcc) {
        char full[MAX_PATH_CHARS] = {};
        if (path_toabsolutesystempath(path, name, full) == 0)
            documents_.open(full, shows_documents());
    };
    // The editing environment without a file starts with one new, unlocked, untitled patcher.
    if (cl_.edit && cl_.files.empty() && shows_documents())
        documents_.adopt(jpatcher_newdefault());
    // What a crashed editing run left is offered where it can be shown, else kept for the next run.
    if (cl_.edit && wants_desktop())
        offer_recovery();
    else if (cl_.edit)
        keep_recovery();
}

int KivApplication::start()
{
    moreThanOneInstanceAllowed();
    if (*early_result_ != 0)
        return *early_result_;
    clear_quit_request();
    // Before the loads: loadbang may set clocks, queue work or ask to quit.
    loop_ = std::make_unique<MainLoop>();
    initialise(kiv::utf8_string(cl_.text.c_str()));
    if (start_failed_) {
        shutdown();
        return 1;
    }
    return 0;
}

int KivApplication::run_loop()
{
    int status = 0;
    if (!cl_.files.empty() && documents_.count() == 0) {
        status = 1;
    } else if (!cl_.files.empty() || cl_.until_idle || documents_.count() > 0) {
        kivlogger_log(nullptr, 2, "running %zu loaded file(s)%s", documents_.count(),
                      cl_.until_idle ? " until nothing is left to do" : "");
        switch (loop_->run(cl_.until_idle)) {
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
    documents_.close_all();
    return status;
}

void KivApplication::shutdown()
{
    kiv_cef_shutdown();
    loop_.reset();
    if (started_)
        kiv_shutdown();
    started_ = false;
    kivapplication_free();
}

void KivApplication::anotherInstanceStarted(const juce::String& commandLine)
{
    process_command_line(split_command_line(commandLine.toStdString()),
                         [this](const std::string& f) { return documents_.open(f, shows_documents()); });
}

void KivApplication::systemRequestedQuit()
{
    if (auto* kiv = static_cast<object*>(gensym("kiv")->binding))
        object_method(kiv, gensym("quit"));
}

void KivApplication::globalFocusChanged(juce::Component*)
{
    focus_changed(juce::Process::isForegroundProcess());
}

void KivApplication::focus_changed(bool foreground)
{
    keystate_setforeground(foreground);
    if (foreground && suspended_) {
        suspended_ = false;
        jwind_notifyprocessactive(1);
        sched_notifyappresumed();
    } else if (!foreground && !suspended_) {
        suspended_ = true;
        hideAllTemporaryWindows();
        sched_notifyappsuspended();
        jwind_notifyprocessactive(0);
    }
}

void KivApplication::hideAllTemporaryWindows()
{
    if (wants_desktop())
        jwind_close_temporaries();
}

juce::Component* KivApplication::findAcceptableComponentAt(juce::Point<int> screen_point,
                                                           const std::function<bool(juce::Component*)>& accept)
{
    if (!wants_desktop())
        return nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component* c = desktop.getComponent(i);
        const juce::Point<int> local = c->getLocalPoint(nullptr, screen_point);
        if (c->getLocalBounds().contains(local))
            return search(c, local, accept);
    }
    return nullptr;
}

}  // namespace kiv::app
