// The shared-surface table: one surface per file and folder while anyone holds it.
#include <string>
#include <unordered_map>

#include "imagefile/imagefile.h"
#include "kiv/symbol.h"
#include "surface/surface.h"

namespace {

// Holds no reference: a surface leaves the table when it is deleted (kept past exit, for surfaces
// deleted late).
std::unordered_map<symbol*, t_jsurface*>& shared_surfaces()
{
    static auto* table = new std::unordered_map<symbol*, t_jsurface*>;
    return *table;
}

}  // namespace

namespace kiv::graphics {

void forget_shared_surface(t_jsurface* surface)
{
    auto& table = shared_surfaces();
    const auto it = table.find(surface->shared_key);
    if (it != table.end() && it->second == surface)
        table.erase(it);
    surface->shared_key = nullptr;
}

}  // namespace kiv::graphics

t_jsurface* jgraphics_image_surface_create_referenced(const char* filename, short path)
{
    if (filename == nullptr)
        return nullptr;
    symbol* key = gensym((std::string(filename) + "_" + std::to_string(path)).c_str());
    auto& table = shared_surfaces();
    if (const auto it = table.find(key); it != table.end())
        return jgraphics_surface_reference(it->second);
    t_jsurface* surface = jgraphics_image_surface_create_from_file(filename, path);
    if (surface != nullptr) {
        surface->shared_key = key;
        table[key] = surface;
    }
    return surface;
}
