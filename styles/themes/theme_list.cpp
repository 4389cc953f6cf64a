// The themes found at start-up in the "themes" folder of the interfaces folder, their names
// for the "colortheme" setting, and loading a theme by file name.
#include <cstring>
#include <string>
#include <vector>

#include "kiv/fileref.h"
#include "kiv/jtheme.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

struct Theme {
    symbol* name;      // the file name up to its last dot
    short folder;      // the "themes" folder holding it
    symbol* filename;
};

std::vector<Theme> s_themes;
short s_app_themes = 0;  // the application's "themes" folder, or 0

short themes_folder(short interfaces)
{
    short themes = 0;
    if (!interfaces || path_getpath(interfaces, "themes", &themes) != 0)
        return 0;
    return themes;
}

// Every file whose name contains ".kivtheme" anywhere.
void list_folder(short folder)
{
    t_folderstate* state = folder ? path_openfolder(folder) : nullptr;
    if (!state)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, 0)) {
        if (!std::strstr(name, ".kivtheme"))
            continue;
        std::string shown = name;
        shown = shown.substr(0, shown.rfind('.'));
        s_themes.push_back(Theme{gensym(shown.c_str()), folder, gensym(name)});
    }
    path_closefolder(state);
}

}  // namespace

namespace kiv::styles {

void theme_list_build(short interfaces)
{
    s_themes.clear();
    s_app_themes = themes_folder(interfaces);
    list_folder(s_app_themes);
}

short theme_app_folder()
{
    return s_app_themes;
}

}  // namespace kiv::styles

extern "C" {

t_atom_long jcolor_theme_count(void)
{
    return static_cast<t_atom_long>(s_themes.size());
}

symbol* jcolor_theme_name(t_atom_long index, short* folder)
{
    const bool in = index >= 0 && index < jcolor_theme_count();
    if (folder)
        *folder = in ? s_themes[static_cast<size_t>(index)].folder : 0;
    return in ? s_themes[static_cast<size_t>(index)].name : nullptr;
}

void jcolor_theme_getenumstring(char** text)
{
    if (!text)
        return;
    *text = nullptr;
    if (s_themes.empty())
        return;
    std::string joined;
    for (const Theme& t : s_themes)
        joined += (joined.empty() ? "" : " ") + std::string(t.name->name);
    *text = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(joined.size() + 1)));
    if (*text)
        std::memcpy(*text, joined.c_str(), joined.size() + 1);
}

t_kiv_err jcolor_theme_loadnamed(const char* file)
{
    if (!file || !*file)
        file = "default.kivtheme";
    return s_app_themes ? jcolor_loadtheme(file, s_app_themes, JCOLOR_THEME_STYLEDEFAULTS) : t_kiv_err{KIV_ERR_GENERIC};
}

}
