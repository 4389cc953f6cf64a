// Loading the factory and library style folders at start-up.
#include <filesystem>
#include <string>
#include <vector>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/json.h"
#include "kiv/jstyle.h"
#include "kiv/jstyle_menu.h"
#include "kiv/object.h"
#include "kiv/path.h"

namespace {

namespace fs = std::filesystem;

// Deeper folders are not read: a style folder is never nested that far.
constexpr int kMaxDepth = 16;

// Reads one style file and stores the style it holds. A file that cannot be resolved, read or
// turned into a style is skipped without a message.
void load_file(const fs::path& file, bool factory, bool greenroom)
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (path_frompathname(file.c_str(), &path, name) != 0)
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d)
        return;
    if (t_style* s = style_fromdictionary(d)) {
        symbol* styleName = style_getname(s);
        // Factory styles go to a table of their own along with the greenroom flag; others go to
        // the library, which a null patcher stands for.
        if (factory)
            style_storefactory(styleName, s, greenroom ? 1 : 0);
        else
            style_store(nullptr, style_hash(nullptr, styleName), s);
    }
    object_free(d);
}

// The error-code overloads are used throughout, so a missing or unreadable folder ends the loop
// instead of throwing.
void load_folder(const fs::path& folder, bool factory, bool greenroom, int depth)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (entry.is_directory(kind)) {
            // A linked folder may lead back up the tree: only real subfolders are read.
            if (!entry.is_symlink(kind) && depth < kMaxDepth)
                load_folder(entry.path(), factory, name == "greenroom", depth + 1);
            continue;
        }
        if (name.find(".kivstyle") != std::string::npos)
            load_file(entry.path(), factory, greenroom);
    }
}

// Path 0 means no folder and loads nothing.
void load_path(short path, bool factory, bool greenroom)
{
    char folder[MAX_PATH_CHARS] = "";
    if (path && path_toabsolutesystempath(path, "", folder) == 0)
        load_folder(fs::path(folder), factory, greenroom, 0);
}

}  // namespace

extern "C" {

void style_loadstylesfromfolder(short path, long factory, long greenroom)
{
    // The greenroom flag counts for factory styles alone.
    load_path(path, factory != 0, factory != 0 && greenroom != 0);
}

// Loads the factory folder first, then the user's library, then the library in the preferences
// folder.
void style_restorelibrary(void)
{
    short path = 0;
    if (path_sysnameinpath("styles", &path) == 0 && path)
        style_loadstylesfromfolder(path, 1, 0);
    std::vector<short> library;
    if (short user = style_getlibrarypath())
        library.push_back(user);
    for (short p : library)
        style_loadstylesfromfolder(p, 0, 0);
    const short prefs = style_prefslibrarypath();
    // Skipped when it is the same folder as the user's library, which would otherwise be loaded
    // twice.
    if (prefs && (library.empty() || prefs != library.front()))
        style_loadstylesfromfolder(prefs, 0, 0);
}

void boxstyle_register_editor(void)
{
    style_restorelibrary();
}

}  // extern "C"
