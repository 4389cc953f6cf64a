// The program's root on the toolkit: runs the start-up phases at the toolkit's callbacks,
// processes the command line, turns the system's quit request into "quit" to kiv, and
// suspends and resumes the scheduler when the program goes to the background and back.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/command_line.h"
#include "shell/documents.h"
#include "shell/run_loop.h"

namespace kiv::app {

class KivApplication : public juce::JUCEApplication, public juce::FocusChangeListener {
public:
    explicit KivApplication(CommandLine cl);
    ~KivApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    // The toolkit's first call: runs the early phase (once) and makes the desktop.
    bool moreThanOneInstanceAllowed() override;
    // The main phase, the main-thread handlers, then the command line.
    void initialise(const juce::String& commandLine) override;
    // Shuts down (when the main phase was entered) and frees the handlers.
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void globalFocusChanged(juce::Component*) override;

    // The toolkit's order on this program's own loop: early phase, initialise; 0 or the exit
    // code when the program can't start.
    int start();
    // Runs the loop when files or --until-idle ask for it; the exit code.
    int run_loop();

    // Going to the background (false) or coming back (true): hides temporary windows and
    // suspends the scheduler once per change of side.
    void focus_changed(bool foreground);

    // Hides every desktop window with the temporary-window style (popup menus, tooltips).
    static void hideAllTemporaryWindows();
    // The frontmost desktop component under the screen point decides: its deepest visible
    // component under the point that accept approves, or null.
    static juce::Component* findAcceptableComponentAt(juce::Point<int> screen_point,
                                                      const std::function<bool(juce::Component*)>& accept);

private:
    CommandLine cl_;
    std::optional<int> early_result_;
    bool suspended_ = false;
    bool started_ = false;
    bool start_failed_ = false;  // the main phase could not start
    bool listening_ = false;  // to the desktop's focus changes
    std::unique_ptr<MainLoop> loop_;
    Documents documents_;
};

// The scheduler is marked suspended or resumed (the program went to the background or back).
void sched_notifyappsuspended();
void sched_notifyappresumed();
bool sched_appsuspended();
// How many times the scheduler was marked suspended or resumed.
long sched_appsuspendchanges();

}  // namespace kiv::app
