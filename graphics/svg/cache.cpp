// The cache of the program's own drawables: one per file name, parsed once.
#include <unordered_map>

#include "kiv/fileformat.h"
#include "kiv/locatefile.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "kiv/jsvg_juce.h"
#include "svg/svg.h"

namespace {

// Emptied by jgraphics_shutdown; the table itself stays until exit.
std::unordered_map<symbol*, t_jsvg*>& cache()
{
    static auto* table = new std::unordered_map<symbol*, t_jsvg*>;
    return *table;
}

constexpr t_fourcc kSvgType = 0x73766720;  // 'svg '

// Files have no type of their own here: an ".svg" name is of the SVG type once the registry
// pairs them, which no start-up file of the program does.
void register_svg_suffix()
{
    symbol* suffix = gensym(".svg");
    if (fileformat_suffixtotype(suffix) != kSvgType)
        fileformat_addmulti(suffix, gensym("svg "), 0, gensym("SVG drawing"), 0, nullptr);
}

}  // namespace

void jsvg_load_cached(symbol* name, t_jsvg** svg)
{
    if (name == nullptr || svg == nullptr)
        return;
    auto& table = cache();
    if (const auto it = table.find(name); it != table.end()) {
        *svg = it->second;
        return;
    }
    char filename[MAX_FILENAME_CHARS];
    strncpy_zero(filename, name->name, sizeof filename);
    short path = 0;
    t_fourcc type = 0;
    register_svg_suffix();
    if (locatefile_extended(filename, &path, &type, &kSvgType, 1) != 0)
        return;
    t_jsvg* loaded = jsvg_create_from_file(filename, path);
    if (loaded == nullptr)
        return;
    table[name] = loaded;
    *svg = loaded;
}

void jsvg_load_drawable(symbol* name, std::shared_ptr<juce::Drawable>* drawable)
{
    if (name == nullptr || drawable == nullptr)
        return;
    t_jsvg* svg = nullptr;
    jsvg_load_cached(name, &svg);
    if (svg != nullptr && svg->drawable != nullptr)
        *drawable = svg->drawable;
}

std::shared_ptr<juce::Drawable> jsvg_get_drawable(t_jsvg* svg)
{
    return svg != nullptr ? svg->drawable : nullptr;
}

void jsvg_uncache_drawable(symbol* name)
{
    auto& table = cache();
    if (const auto it = table.find(name); it != table.end()) {
        jsvg_destroy(it->second);
        table.erase(it);
    }
}

void jgraphics_shutdown(void)
{
    auto& table = cache();
    for (auto& entry : table)
        jsvg_destroy(entry.second);
    table.clear();
}
