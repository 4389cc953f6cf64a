// The font map (one entry per font name, read when a patcher window sets its font) and the
// saved font map (every "save" request kept, several per name possible).
#include <mutex>
#include <vector>

#include "keyboard/fontmap.h"

namespace {

using kiv::keyboard::FontMapEntry;

struct FontMaps {
    std::mutex lock;
    std::vector<FontMapEntry> map;
    std::vector<FontMapEntry> saved;
};

FontMaps& maps()
{
    static FontMaps m;
    return m;
}

// A font already mapped keeps its generic flag; only the mapped name changes.
void map_font(symbol* font, symbol* mapped, bool generic)
{
    if (!font || !mapped)
        return;
    FontMaps& m = maps();
    std::lock_guard<std::mutex> hold(m.lock);
    for (FontMapEntry& e : m.map)
        if (e.font == font) {
            e.mapped = mapped;
            return;
        }
    m.map.push_back({font, mapped, generic});
}

void save_font(symbol* font, symbol* mapped, bool generic)
{
    if (!font || !mapped)
        return;
    FontMaps& m = maps();
    std::lock_guard<std::mutex> hold(m.lock);
    m.saved.push_back({font, mapped, generic});
}

}  // namespace

namespace kiv::keyboard {

std::vector<FontMapEntry> fontmap_entries(bool saved)
{
    FontMaps& m = maps();
    std::lock_guard<std::mutex> hold(m.lock);
    return saved ? m.saved : m.map;
}

}  // namespace kiv::keyboard

extern "C" {

KIV_EXPORT void fontmap_init(void)
{
    maps();
}

KIV_EXPORT void fontmap_add(void*, symbol* font, symbol* mapped)
{
    map_font(font, mapped, false);
}

KIV_EXPORT void fontmap_addgeneric(void*, symbol* font, symbol* mapped)
{
    map_font(font, mapped, true);
}

KIV_EXPORT void fontmap_addsave(void*, symbol* font, symbol* mapped)
{
    save_font(font, mapped, false);
}

KIV_EXPORT void fontmap_addsavegeneric(void*, symbol* font, symbol* mapped)
{
    save_font(font, mapped, true);
}

KIV_EXPORT symbol* fontmap_getmapping(symbol* font, char* found)
{
    FontMaps& m = maps();
    std::lock_guard<std::mutex> hold(m.lock);
    for (const FontMapEntry& e : m.map)
        if (e.font == font) {
            if (found)
                *found = 1;
            return e.mapped;
        }
    if (found)
        *found = 0;
    return font;
}

}  // extern "C"
