// What the font map and the shortcut list hold, for inspection.
#pragma once

#include <string>
#include <vector>

#include "kiv/keyevents.h"

namespace kiv::keyboard {

struct FontMapEntry {
    symbol* font;
    symbol* mapped;
    bool generic;
};

// The font map, or the saved font map, in the order entries were added.
std::vector<FontMapEntry> fontmap_entries(bool saved);

struct ShortcutEntry {
    atom key;
    symbol* message;
};

std::vector<ShortcutEntry> shortcut_entries();

}  // namespace kiv::keyboard
