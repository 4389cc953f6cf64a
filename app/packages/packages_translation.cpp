// The packages of the interface translation: descriptions that stand in for the untranslated
// packages of their names, their folders searched before the untranslated ones.
#include "kiv/fileref.h"
#include "kiv/fileformat.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "packages/packages_state.h"

namespace kiv::app::packages {

// Answers null until packages_settranslation has made the dictionary. From then on name is
// dereferenced, so it must not be null.
t_dictionary* translation_info(symbol* name)
{
    return state().translation ? dictionary_entry(state().translation, name->name) : nullptr;
}

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" void packages_settranslation(symbol*, short folder)
{
    State& s = state();
    if (s.translation)
        return;
    // Made before the folder is checked, so the first call settles the matter: even with a folder
    // of 0 the dictionary now exists, and a later call returns above.
    s.translation = dictionary_new();
    short packages = 0;
    if (!folder || path_getpath(folder, "packages", &packages) != 0 || !packages)
        return;
    each_item(packages, 0, 0, [&](const char* item, uint32_t type) {
        short vol = 0;
        char full[MAX_PATH_CHARS];
        if (type != FILEFORMAT_FOLDER_TYPE || path_getpath(packages, item, &vol) != 0 || !vol ||
            path_topathname(vol, "", full) != 0)
            return true;
        t_dictionary* info = read_info(vol);
        if (!info) {
            // A folder without readable info still counts as a package, described by its folder
            // name.
            info = dictionary_new();
            dictionary_appendsym(info, gensym("name"), gensym(item));
        }
        dictionary_appendstring(info, gensym("path"), full);
        dictionary_appendlong(info, gensym("vol"), vol);
        // Filed under the folder's name, the key translation_info looks up, whatever name the info
        // itself carries.
        dictionary_appenddictionary(s.translation, gensym(item), reinterpret_cast<object*>(info));
        return true;
    });
}
