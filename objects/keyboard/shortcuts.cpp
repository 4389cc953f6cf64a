// The shortcut list: shortcut definitions sent to the application object, kept as a key atom
// and the text of the message. They do not change key handling.
#include <mutex>
#include <string>
#include <vector>

#include "keyboard/fontmap.h"

namespace {

using kiv::keyboard::ShortcutEntry;

struct Shortcuts {
    std::mutex lock;
    std::vector<ShortcutEntry> entries;
};

Shortcuts& shortcuts()
{
    static Shortcuts s;
    return s;
}

// The atoms' display forms separated by blanks, of any length.
std::string message_text(long ac, const atom* av)
{
    std::string text;
    for (long i = 0; i < ac; ++i) {
        if (i)
            text += ' ';
        text += atom_string(av + i);
    }
    return text;
}

}  // namespace

namespace kiv::keyboard {

std::vector<ShortcutEntry> shortcut_entries()
{
    Shortcuts& s = shortcuts();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.entries;
}

}  // namespace kiv::keyboard

extern "C" {

KIV_EXPORT void shortcut_addentry(const atom* key, long ac, const atom* av)
{
    if (!key)
        return;
    ShortcutEntry e{*key, gensym(message_text(av ? ac : 0, av).c_str())};
    Shortcuts& s = shortcuts();
    std::lock_guard<std::mutex> hold(s.lock);
    s.entries.push_back(e);
}

KIV_EXPORT t_atom_long shortcut_message(void*, symbol*, long ac, atom* av)
{
    if (ac >= 2 && av)
        shortcut_addentry(av, ac - 1, av + 1);
    return 0;
}

}  // extern "C"
