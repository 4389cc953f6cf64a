// The alert with up to three buttons and the questions built on it.
#include "alerts/alerts.h"

#include <cstdio>
#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jdialog.h"
#include "kiv/juce_text.h"
#include "kiv/post.h"
#include "window/window_setup.h"

namespace kiv::app {
namespace {

// Turns a question with up to three buttons into a modal alert and the button pressed into an
// answer code. The entry points, formatting their text first where they take a format, go through
// ask or ask_save_changes to wind_advise_impl, which fills an AlertRequest. The runner held here
// gets that request; while it is empty, run_alert_window does. wind_nocancel and wind_nosave only
// set flags, which the next ask_save_changes uses up, so they must be called before the question.
AlertRunner& runner()
{
    static AlertRunner r;
    return r;
}

// One-shot flags of the next wind_advise.
bool s_nocancel = false;
bool s_nosave = false;

// The toolkit's window whose native handle this is, or none.
juce::Component* window_of(void* handle)
{
    if (!handle)
        return nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component* c = desktop.getComponent(i); c && c->getWindowHandle() == handle)
            return c;
    return nullptr;
}

// The toolkit's alert window, centred over the window; escape presses the second button when
// it is enabled and nothing otherwise.
int run_alert_window(const AlertRequest& r)
{
    // The -1 ends as 3 in wind_advise_impl, so a save question that cannot be shown counts as
    // Cancel.
    if (!alerts_can_show()) {
        // Without a window the text reaches the console.
        object_warn(nullptr, "%s%s%s", r.message.c_str(), r.explanation.empty() ? "" : " ", r.explanation.c_str());
        return -1;
    }
    juce::AlertWindow w(kiv::utf8_string(r.message.c_str()), kiv::utf8_string(r.explanation.c_str()),
                        juce::MessageBoxIconType::NoIcon, window_of(r.over));
    // Left on, the toolkit would close the window on escape by itself, even with the second button
    // disabled or absent.
    w.setEscapeKeyCancels(false);
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && r.titles[i].empty())
            continue;
        const juce::KeyPress key = i == 0 ? juce::KeyPress(juce::KeyPress::returnKey)
                                 : i == 1 ? juce::KeyPress(juce::KeyPress::escapeKey)
                                          : juce::KeyPress();
        // Button i ends the loop with 1000 + i, so the 0 of a loop ended without a button cannot
        // pass for the first button and becomes -1 below.
        w.addButton(kiv::utf8_string(r.titles[i].c_str()), 1000 + i, key);
        if (!r.enabled[i])
            if (auto* b = dynamic_cast<juce::Button*>(w.getChildComponent(w.getNumChildComponents() - 1)))
                b->setEnabled(false);
    }
    // This must come before the loop, which blocks until the alert is answered. The window lives
    // on this stack frame, so a reference kept by the callback is good only until this function
    // returns.
    if (r.shown)
        r.shown(w);
    const int answer = w.runModalLoop();
    return answer >= 1000 && answer <= 1002 ? answer - 1000 : -1;
}

short ask(void* over, const char* message, const char* explanation, const char* b1, const char* b2,
          const char* b3)
{
    return wind_advise_impl(over, message, explanation, b1, b2, b3, true, true, true);
}

// Asks for the method before calling it; a null window, or one without "getsyswind", gives null
// and the alert is tied to no window.
void* native_view(object* window)
{
    return window && zgetfn(window, gensym("getsyswind")) ? object_method(window, gensym("getsyswind")) : nullptr;
}

}  // namespace

void format_alert_text(char* out, size_t size, const char* format, va_list args)
{
    // Written first so that out is a string even without a format; size must therefore be at least
    // 1.
    out[0] = '\0';
    if (format)
        std::vsnprintf(out, size, format, args);
}

bool alerts_can_show()
{
    const char* display = std::getenv("DISPLAY");
    // The message manager is only looked up, so that this test never creates one as a side effect.
    return display && *display && !is_headless() && !jdialog_gettestmode() &&
           juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

AlertRunner set_alert_runner(AlertRunner r)
{
    AlertRunner old = std::move(runner());
    runner() = std::move(r);
    return old;
}

short wind_advise_impl(void* over, const char* message, const char* explanation, const char* b1, const char* b2,
                       const char* b3, bool e1, bool e2, bool e3, std::function<void(juce::Component&)> shown)
{
    if (!message)
        return 0;
    AlertRequest r;
    r.over = over;
    r.message = message;
    r.explanation = explanation ? explanation : "";
    r.titles[0] = b1 ? b1 : "";
    r.titles[1] = b2 ? b2 : "";
    r.titles[2] = b3 ? b3 : "";
    r.enabled[0] = e1;
    r.enabled[1] = e2;
    r.enabled[2] = e3;
    r.shown = std::move(shown);
    const int pressed = runner() ? runner()(r) : run_alert_window(r);
    // For wind_advise, Save, Cancel and Don't Save arrive as 0, 1 and 2 and leave as 1, 3 and 2.
    if (pressed == 0)
        return 1;
    // A third button without a title, or an alert dismissed without a button, is the second's.
    if (pressed == 2 && !r.titles[2].empty())
        return 2;
    return 3;
}

short ask_save_changes(object* window, const char* text, std::function<void(juce::Component&)> shown)
{
    const bool save = !s_nosave;
    const bool cancel = !s_nocancel;
    // Both flags are copied and cleared before the alert runs, so a flag set while this question
    // is open counts for the next one.
    s_nosave = s_nocancel = false;
    return wind_advise_impl(native_view(window), text, nullptr, "Save", "Cancel", "Don't Save", save, cancel, true,
                            std::move(shown));
}

}  // namespace kiv::app

using kiv::app::wind_advise_impl;

short advise(const char* format, ...)
{
    // Room for 255 characters and the terminator; wind_advise allows 2047.
    char text[256];
    va_list args;
    va_start(args, format);
    kiv::app::format_alert_text(text, sizeof text, format, args);
    va_end(args);
    return kiv::app::ask(nullptr, text, nullptr, "Yes", "No", "Cancel");
}

short advise_explain(const char* message, const char* explanation, const char* b1, const char* b2, const char* b3)
{
    return kiv::app::ask(nullptr, message, explanation, b1, b2, b3);
}

short wind_advise(object* window, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    kiv::app::format_alert_text(text, sizeof text, format, args);
    va_end(args);
    return kiv::app::ask_save_changes(window, text);
}

short wind_advise_explain(object* window, const char* message, const char* explanation, const char* b1,
                          const char* b2, const char* b3)
{
    return kiv::app::ask(kiv::app::native_view(window), message, explanation, b1, b2, b3);
}

void wind_nocancel(void)
{
    kiv::app::s_nocancel = true;
}

void wind_nosave(void)
{
    kiv::app::s_nosave = true;
}
