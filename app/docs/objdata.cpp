// Loading the object categories database: "obj-qlookup.json" of the interfaces folder, completed
// by the packages' files of that name.
#include <cstring>

#include "docs/objdata.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "packages/packages.h"
#include "shell/translations.h"

namespace kiv::app::docs {
namespace {

// Loads the object list in three steps: objdata_init reads the application's own file,
// merge_packages adds the keys it lacks, and objdata_load takes over the finished dictionary. The
// application's file must come first because its keys win over those of the packages, and between
// packages the file read earlier wins. The merge must precede objdata_load, which sorts the
// entries into categories just once.
constexpr const char* kCategoriesFile = "obj-qlookup.json";

// The packages' files whose names hold "obj-qlookup.json", merged without replacing a key.
void merge_packages(t_dictionary* objects)
{
    t_linklist* folders = packages_createsubpathlist("interfaces", 0);
    if (!folders)
        return;
    const t_atom_long n = linklist_getsize(folders);
    for (t_atom_long i = 0; i < n; ++i) {
        // The list's pointer slots carry path numbers, not objects, so the list is chucked at the
        // end and its items are left alone.
        const auto path = static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(folders, i)));
        t_folderstate* folder = path_openfolder(path);
        if (!folder)
            continue;
        uint32_t type = 0;
        char file[MAX_PATH_CHARS] = {};
        while (path_foldernextfile(folder, &type, file, 0)) {
            if (!std::strstr(file, kCategoriesFile))
                continue;
            t_dictionary* d = nullptr;
            if (dictionary_read(file, path, &d) != 0 || !d) {
                // An unreadable package file costs only its own entries; the loop goes on, and
                // objdata_init can still succeed.
                post("objdata_init: error reading dictionary %s", file);
                continue;
            }
            dictionary_copyunique(objects, d);
            object_free(d);
        }
        path_closefolder(folder);
    }
    linklist_chuck(folders);
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" t_kiv_err objdata_init(void)
{
    if (objdata_loaded())
        return 0;
    short folder = 0;
    if (translation_getinterfacepath(kCategoriesFile, &folder) != 0)
        return -1;
    t_dictionary* objects = nullptr;
    if (dictionary_read(kCategoriesFile, folder, &objects) != 0 || !objects) {
        post("no obj-qlookup.json in your interfaces folder");
        return -1;
    }
    merge_packages(objects);
    objdata_load(objects);
    return 0;
}
