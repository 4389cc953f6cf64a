// Mapping files: a JSON dictionary whose one key "parameter_map" holds every mapping of a
// top-level patcher, by source type and parameter name. Saving always gives the file the
// extension ".kivmap"; loading replaces all mappings as one undoable step, dropping those of
// parameters the patcher lacks.
#include <cstring>
#include <string>

#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/param_map.h"
#include "kiv/path.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

constexpr const char* kExtension = ".kivmap";
constexpr const char* kUntitled = "Untitled.kivmap";
constexpr t_fourcc kMapType = 0x6D4D6170;  // 'mMap'

// The name with its extension replaced by (or given) ".kivmap".
std::string with_extension(const char* name)
{
    std::string s = name;
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0)
        s.erase(dot);
    return s + kExtension;
}

bool ask_save(char* filename, short* path)
{
    const auto& h = map_hooks();
    return h.save_dialog && h.save_dialog(kUntitled, filename, path) == 0;
}

bool ask_open(char* filename, short* path)
{
    const auto& h = map_hooks();
    return h.open_dialog && h.open_dialog(filename, path) == 0;
}

// Where to save: the named file, else what the dialog gives.
bool save_target(symbol* name, char* filename, short* path)
{
    if (name && *name->name) {
        char file[MAX_FILENAME_CHARS] = {};
        short folder = 0;
        const bool split = path_frompotentialpathname(name->name, &folder, file) == 0;
        if (!split && !std::strchr(name->name, '/') && (folder = path_getdefault()) != 0) {
            std::strncpy(file, name->name, sizeof file - 1);
        } else if (!split) {
            folder = 0;
        }
        if (folder && *file) {
            const std::string fixed = with_extension(file);
            if (fixed.size() < MAX_FILENAME_CHARS) {
                std::strcpy(filename, fixed.c_str());
                *path = folder;
                return true;
            }
        }
    }
    return ask_save(filename, path);
}

bool load_source(symbol* name, char* filename, short* path)
{
    if (name && *name->name && std::strlen(name->name) < MAX_FILENAME_CHARS) {
        std::strcpy(filename, name->name);
        t_fourcc type = 0;
        const t_fourcc types[] = {kMapType};
        if (locatefile_extended(filename, path, &type, types, 1) == 0)
            return true;
    }
    return ask_open(filename, path);
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err parameter_map_savemappings(object* patcher, symbol* name)
{
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    if (!map || !map->store)
        return -1;
    char filename[MAX_FILENAME_CHARS] = {};
    short path = 0;
    if (!save_target(name, filename, &path))
        return -1;
    t_dictionary* d = dictionary_new();
    append_entry(map, d);
    if (!dictionary_hasentry(d, gensym("parameter_map")))
        dictionary_appenddictionary(d, gensym("parameter_map"), reinterpret_cast<object*>(dictionary_new()));
    const t_kiv_err err = dictionary_write(d, filename, path);
    object_free(d);
    return err ? -1 : 0;
}

t_kiv_err parameter_map_loadmappings(object* patcher, symbol* name)
{
    t_parameter_map* map = patcher ? map_of(patcher, true) : nullptr;
    if (!map)
        return -1;
    char filename[MAX_FILENAME_CHARS] = {};
    short path = 0;
    if (!load_source(name, filename, &path))
        return -1;
    t_dictionary* d = nullptr;
    if (dictionary_read(filename, path, &d) != 0 || !d)
        return -1;
    const t_kiv_err err = parameter_map_fromdictionary(map->patcher, d);
    object_free(d);
    return err;
}

}  // extern "C"
