// A window's save-changes question, asked through the program's alert over that window.
#include "alerts/alerts.h"
#include "kiv/jwind_window.h"

namespace kiv::app {
namespace {

short ask_window_save(t_jwind* wind, const char* question)
{
    if (toolkit::no_cancel_request())
        wind_nocancel();
    // The alert goes when the window object is freed while it is asked: Cancel then.
    return ask_save_changes(reinterpret_cast<object*>(wind), question,
                            [wind](juce::Component& alert) { toolkit::watch_question(wind, &alert); });
}

}  // namespace

void install_save_question()
{
    toolkit::WindowShell shell = toolkit::current_window_shell();
    shell.advise = &ask_window_save;
    toolkit::set_window_shell(std::move(shell));
}

void uninstall_save_question()
{
    toolkit::WindowShell shell = toolkit::current_window_shell();
    shell.advise = nullptr;
    toolkit::set_window_shell(std::move(shell));
}

}  // namespace kiv::app
