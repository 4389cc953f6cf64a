// The text dialog with its optional field and check box.
#include <cstring>

#include "alerts/alerts.h"
#include "kiv/jdialog.h"
#include "kiv/sysmem.h"

// Runs the jdialog text dialogs with the caller's outputs reset beforehand, and wipes an answered
// text before its memory is freed.
long kiv_textdialog(const char* message, const char* text, const char* toggletitle, long flags, char** result,
                    char* toggle)
{
    if (result)
        *result = nullptr;
    const bool with_toggle = (flags & TEXTDIALOG_TOGGLE) != 0;
    // Read before *toggle is cleared, because the caller's value is handed to the dialog as the
    // starting state of the check box.
    char state = toggle && *toggle ? 1 : 0;
    if (toggle)
        *toggle = 0;
    const char* title = toggletitle && *toggletitle ? toggletitle : "Don't show this again";
    const long answer = with_toggle ? jdialog_showtext_withtoggle(message, text, title, flags, result, &state)
                                    : jdialog_showtext(message, text, flags, result);
    if (with_toggle && toggle)
        *toggle = state ? 1 : 0;
    return answer;
}

long install_showtext_withtoggle(const char* message, const char* text, const char* toggletitle, char* toggle)
{
    return kiv_textdialog(message, text, toggletitle, TEXTDIALOG_NOFIELD | TEXTDIALOG_TOGGLE, nullptr, toggle);
}

void kiv_textdialog_freeresult(char* result)
{
    if (!result)
        return;
    // Through a volatile pointer the compiler must keep these writes, which it could otherwise
    // drop as the block is freed right after.
    volatile char* p = result;
    for (size_t i = 0, n = std::strlen(result); i < n; ++i)
        p[i] = 0;
    sysmem_freeptr(result);
}
