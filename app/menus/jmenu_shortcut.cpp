// Shortcut texts such as "shift opt F5", "ctrl del" or "shift s".
#include <cstdlib>
#include <cstring>

#include "menus/jmenu.h"

// Fills the record by searching the text for marker words, so the modifiers may stand in any
// order: shift adds 1, alt or opt 2, ctrl 4. A capital F with something after it is tried first,
// then "del"; failing both, the last character becomes the key.
void jmenu_parseshortcut(const char* text, t_jshortcut* record)
{
    if (text == nullptr || record == nullptr)
        return;
    short modifiers = 0;
    if (std::strstr(text, "shift"))
        modifiers |= 1;
    if (std::strstr(text, "alt") || std::strstr(text, "opt"))
        modifiers |= 2;
    if (std::strstr(text, "ctrl"))
        modifiers |= 4;
    if (const char* f = std::strchr(text, 'F'); f != nullptr && f[1] != '\0') {
        // "shift opt F5" reads 5 here and gets modifiers 1 | 2 = 3.
        const long n = std::strtol(f + 1, nullptr, 10);
        if (n == 0) {
            record->kind = JSHORTCUT_NONE;
            return;
        }
        record->kind = JSHORTCUT_FKEY;
        record->key = 16;
        record->fkey = static_cast<short>(n);
        record->modifiers = modifiers;
        return;
    }
    record->kind = JSHORTCUT_CHAR;
    record->modifiers = modifiers;
    const size_t length = std::strlen(text);
    if (std::strstr(text, "del")) {
        record->key = 9;
        record->glyph = 23;
    } else if (length > 0) {
        record->key = static_cast<signed char>(text[length - 1]);
        record->glyph = 0;
    }
}
