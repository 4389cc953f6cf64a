// The table between legacy font numbers and font names, built once from font_table.def.
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kiv/jlegacyfonts.h"
#include "kiv/symbol.h"

namespace kiv::patcher::fonts {
namespace {

struct Tables {
    std::mutex lock;
    bool built = false;
    std::unordered_map<short, symbol*> by_number;
    std::unordered_map<std::string, short> by_name;  // lower-cased name
};

Tables& tables()
{
    static Tables t;
    return t;
}

std::string lowered(const char* name)
{
    std::string out(name ? name : "");
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Under the lock.
void enter(Tables& t, short number, symbol* name)
{
    t.by_number[number] = name;
    t.by_name[lowered(name->name)] = number;
}

// Under the lock.
void build(Tables& t)
{
    if (t.built)
        return;
    struct Row {
        short number;
        const char* name;
    };
    static const Row rows[] = {
#define FONT_ROW(number, name) {number, name},
#include "legacyfonts/font_table.def"
#undef FONT_ROW
    };
    for (const Row& r : rows)
        enter(t, r.number, gensym(r.name));
    enter(t, 3, gensym("Geneva"));
    t.built = true;
}

// Where a number has no entry: no system table of legacy numbers exists here.
symbol* fallback_name()
{
    static symbol* const s = gensym("Arial");
    return s;
}

// The import font scale: legacy sizes are kept as they are.
constexpr double kImportFontScale = 1.0;

}  // namespace
}  // namespace kiv::patcher::fonts

using namespace kiv::patcher::fonts;

extern "C" {

void fontinfo_init(void)
{
    Tables& t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    build(t);
}

void fontinfo_add(void*, short number, symbol* name)
{
    if (!name)
        return;
    Tables& t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    build(t);
    enter(t, number, name);
}

double fontinfo_getsize(short size)
{
    return size * kImportFontScale;
}

symbol* fontinfo_getname(short number)
{
    Tables& t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.built) {
        auto it = t.by_number.find(number);
        if (it != t.by_number.end() && it->second && it->second->name[0])
            return it->second;
    }
    return fallback_name();
}

short fontinfo_getnumber(symbol* name)
{
    if (!name)
        return -1;
    Tables& t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.built)
        return -1;
    auto it = t.by_name.find(lowered(name->name));
    return it == t.by_name.end() ? -1 : it->second;
}

short fontinfo_getencoding(void)
{
    return 0;
}

short fontinfo_prefcheckencoding(void)
{
    return 1;
}

short fontinfo_makefile(void)
{
    return 0;
}

short fontinfo_makecode(void)
{
    return 0;
}

}  // extern "C"
