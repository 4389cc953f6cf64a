/* The program's modal questions: the alert with up to three buttons, warnings from any thread,
   the text dialog with its optional check box, and the window-level quit and clean operations.
   Alerts answer 1 for the first button, 3 for the second and 2 for the third; a third button
   without a title never answers 2. Main thread only, but for ouchstring. */
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

#include "kiv/jpatcher.h"
#include "kiv/object.h"

KIV_BEGIN_C

KIV_EXPORT void ouchstring(const char* format, ...) __attribute__((format(printf, 1, 2)));
KIV_EXPORT void ouchstring_va(const char* format, va_list args);
/* "Yes" 1, "No" 3, "Cancel" 2. */
KIV_EXPORT short advise(const char* format, ...) __attribute__((format(printf, 1, 2)));
KIV_EXPORT short advise_explain(const char* message, const char* explanation, const char* button1,
                                const char* button2, const char* button3);
/* Over the window: "Save" 1, "Cancel" 3, "Don't Save" 2. */
KIV_EXPORT short wind_advise(object* window, const char* format, ...) __attribute__((format(printf, 2, 3)));
KIV_EXPORT short wind_advise_explain(object* window, const char* message, const char* explanation,
                                     const char* button1, const char* button2, const char* button3);
/* One-shot: the next wind_advise shows "Cancel", or "Save", disabled. */
KIV_EXPORT void wind_nocancel(void);
KIV_EXPORT void wind_nosave(void);

/* Text dialog flags. */
enum {
    TEXTDIALOG_SECURE = 2,      /* the field hides what is typed */
    TEXTDIALOG_NOFIELD = 4,     /* the text is the explanation */
    TEXTDIALOG_NOCANCEL = 8,    /* no "Cancel" */
    TEXTDIALOG_YESNO = 16,      /* "Yes" and "No" in place of "OK" */
    TEXTDIALOG_TOGGLE = 32,     /* a check box */
    TEXTDIALOG_YESNOONLY = 64   /* "Yes" and "No", no "Cancel" */
};
/* 1 for "OK" or "Yes" (with a field, *result a new kernel block with its text), 2 for "No", 0
   for "Cancel". A given *result is set to null and *toggle to 0 first; with the check box,
   *toggle ends 1 when it is ticked. */
KIV_EXPORT long kiv_textdialog(const char* message, const char* text, const char* toggletitle, long flags,
                               char** result, char* toggle);
/* The text as the explanation above a check box, with "OK" and "Cancel": 1 confirmed. */
KIV_EXPORT long install_showtext_withtoggle(const char* message, const char* text, const char* toggletitle,
                                            char* toggle);
/* Frees a text the dialog answered, wiping it first (it may be a password). */
KIV_EXPORT void kiv_textdialog_freeresult(char* result);

/* The patcher of the active window when its first view is shown; else the console window's,
   shown first. */
KIV_EXPORT t_jpatcher* jpatcher_frontmost_or_kivwindow(void);

KIV_EXPORT void wind_quit(void);
KIV_EXPORT void wind_allclean(void);
KIV_EXPORT void wind_clean(object* window);

KIV_END_C

namespace juce {
class Component;
}

class interface_wind;

namespace kiv::app {

/* One alert as it is shown. */
struct AlertRequest {
    void* over = nullptr;  // the native window it is centred over, or none
    std::string message;
    std::string explanation;
    std::string titles[3];  // empty: no such button (the first is always shown)
    bool enabled[3] = {true, true, true};
    std::function<void(juce::Component&)> shown;  // told of the alert window once it is made
};

/* Shows the alert and answers the index of the button pressed (0, 1 or 2), or -1 when it was
   dismissed without one. */
using AlertRunner = std::function<int(const AlertRequest&)>;
/* An alert window can be shown: a display, not headless, dialogs not suppressed. */
bool alerts_can_show();
/* Replaces the runner (none: the toolkit's alert window); answers the previous one. */
AlertRunner set_alert_runner(AlertRunner runner);

/* The text formatted into size bytes, cut when longer; empty without a format. */
void format_alert_text(char* out, size_t size, const char* format, va_list args);

/* The save-changes question of wind_advise over the window object, with the text as given;
   shown, when set, is told of the alert window. */
short ask_save_changes(object* window, const char* text, std::function<void(juce::Component&)> shown = {});
/* The windows' save-changes questions (closing a dirty window) through ask_save_changes. */
void install_save_question();
void uninstall_save_question();

/* What the message bar says after the security step refused externals. */
inline constexpr const char* kSecurityRefusal = "Could not load external(s) due to system security policy.";
/* The security step's notice as that bar on jpatcher_frontmost_or_kivwindow's patcher (the
   console when there is none). */
void install_security_bar();
void uninstall_security_bar();

/* 0 without a message; else the button chosen as above. */
short wind_advise_impl(void* over, const char* message, const char* explanation, const char* button1,
                       const char* button2, const char* button3, bool enabled1, bool enabled2, bool enabled3,
                       std::function<void(juce::Component&)> shown = {});

/* The quit went ahead in this run. */
bool quit_accepted();
/* Forgets the quit state of a run. */
void reset_quit_state();

/* Installs the window interface of the kernel. */
void install_wind_interface();
/* That implementation. */
interface_wind* wind_interface();
/* The dict box's editor asks through the alert. */
void install_dict_alerts();

}  // namespace kiv::app
