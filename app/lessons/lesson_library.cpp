// The lesson library: the scan of the packages' lesson folders, library order, cover images,
// the known lessons kept in the simple preferences, and rescans.
#include "lessons/lesson_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <strings.h>

#include "cache/kivcache.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jgraphics_image.h"
#include "kiv/linklist.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"
#include "lessons/lessonbrowser.h"
#include "packages/packages.h"
#include "prefs/simpleprefs.h"

namespace {

// Scans the packages' lesson folders into one sorted list of records and gives each record its
// cover image and its mark as new. One shared state holds it all: lessonlibrary_ensure fills it
// once, and the folder walk hands each lesson it opens to lessonlibrary_add. A rescan, run at once
// or through a queue element, first makes the browsers drop their pointers, then frees the
// records. Those with an open work patcher are set aside by path instead, so that the new scan
// takes them up again. Cleanup at quit empties the state.
struct LessonLibraryState {
    std::vector<t_lesson*> lessons;
    std::map<const t_lesson*, t_jsurface*> covers;
    t_dictionary* known = nullptr;
    bool scanned = false;
    // Records kept across a rescan, by path, while their work patcher is open.
    std::map<std::string, t_lesson*> kept;
};

LessonLibraryState& lessonlib_library()
{
    static LessonLibraryState s;
    return s;
}

symbol* libsym(const char* s)
{
    return gensym(s);
}

// Gives an empty string when there is no file name or no path can be built. The rescan stores kept
// records under this path and lessonlibrary_add looks them up by it, so both sides must build it
// here.
std::string lessonlib_lesson_fullpath(const t_lesson* x)
{
    char path[MAX_PATH_CHARS] = "";
    if (!x->filename || path_topathname(x->folder, x->filename->name, path) != 0)
        return {};
    return path;
}

void lessonlib_load_cover(t_lesson* x)
{
    if (!x->coverimage || x->coverimage == libsym(""))
        return;
    // The image is searched for with the cache folder as the default path. The old default is
    // remembered here and put back at the end, whether or not an image was found.
    const short before = path_getdefault();
    const short cache = kivcache_getpath();
    if (cache)
        path_setdefault(cache, 0);
    char name[MAX_FILENAME_CHARS] = "";
    std::snprintf(name, sizeof name, "%s", x->coverimage->name);
    short folder = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &folder, &type, nullptr, 0) == 0)
        if (t_jsurface* s = jgraphics_image_surface_create_from_file(name, folder))
            lessonlib_library().covers[x] = s;
    path_setdefault(before, 0);
}

void lessonlib_free_covers()
{
    for (auto& [lesson, surface] : lessonlib_library().covers)
        jgraphics_surface_destroy(surface);
    lessonlib_library().covers.clear();
}

// The real path of a folder, so that one reached again through a link is known.
std::string lessonlib_folder_realpath(short folder)
{
    char path[MAX_PATH_CHARS] = "";
    // A folder without a platform path is known by its number, so folder 12 gives "#12". If
    // realpath fails, the unresolved path serves instead.
    if (path_toabsoluteplatformpath(folder, "", path, 0) != 0)
        return "#" + std::to_string(folder);
    char real[PATH_MAX];
    return realpath(path, real) ? std::string(real) : std::string(path);
}

// Walks depth first. The set is shared by all top folders of one scan, so a folder reached from
// two of them is also read once.
void lessonlib_check_folder(short folder, std::set<std::string>& seen)
{
    // A folder met again (a link to itself or above) is read once.
    if (!seen.insert(lessonlib_folder_realpath(folder)).second)
        return;
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS] = "";
    while (path_foldernextfile(state, &type, name, 0)) {
        if (std::strstr(name, ".kivlesson")) {
            if (t_lesson* x = lesson_open(name, folder, 0))
                lessonlibrary_add(x);
        } else if (type == FILEFORMAT_FOLDER_TYPE) {
            short inner = 0;
            if (path_getpath(folder, name, &inner) == 0 && inner)
                lessonlib_check_folder(inner, seen);
        }
    }
    path_closefolder(state);
}

void lessonlib_find_lessons()
{
    LessonLibraryState& lib = lessonlib_library();
    // The known ids are loaded again before any folder is read, because lessonlibrary_add looks in
    // them to decide what is new.
    if (lib.known)
        object_free(lib.known);
    lib.known = nullptr;
    object* stored = nullptr;
    // The library works on its own clone, which it can extend and free without touching the
    // dictionary inside the preferences.
    if (t_dictionary* prefs = simpleprefs_dictionary())
        if (dictionary_getdictionary(prefs, libsym("knownlessons"), &stored) == 0 && stored)
            lib.known = dictionary_clone(reinterpret_cast<t_dictionary*>(stored));
    if (!lib.known)
        lib.known = dictionary_new();
    // Rescans come through here too; the flag keeps them from installing the quit task a second
    // time.
    if (!lib.scanned)
        quittask_install(&lessonlibrary_cleanup, nullptr);  // runs before the records' clean-up, installed earlier
    // Set before the folder list is asked for, so a scan that finds no folders still counts as
    // done for lessonlibrary_ensure.
    lib.scanned = true;
    t_linklist* folders = packages_createsubpathlist("lessons", 1);
    if (!folders)
        return;
    const t_atom_long n = linklist_getsize(folders);
    std::set<std::string> seen;
    // The list carries folder numbers in the pointers themselves, hence the casts.
    for (t_atom_long i = 0; i < n; ++i)
        lessonlib_check_folder(static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(folders, i))), seen);
    object_free(folders);
}

t_qelem* s_lessonlibrary_rescan = nullptr;

void lessonlib_harvest_deferred(void*)
{
    lessonlibrary_harvest();
}

}  // namespace

// For example, sequence 2, an unsequenced "b", sequence 1 and an unsequenced "A" sort as "A", "b",
// 1, 2.
bool lessonlibrary_before(const t_lesson* a, const t_lesson* b)
{
    if (a->sequence != -1)
        return b->sequence != -1 && a->sequence < b->sequence;
    if (b->sequence != -1)
        return true;
    // Strict, so that equal titles keep the order they were found in.
    return strcasecmp(a->title->name, b->title->name) < 0;
}

void lessonlibrary_ensure()
{
    if (!lessonlib_library().scanned)
        lessonlib_find_lessons();
}

const std::vector<t_lesson*>& lessonlibrary_lessons()
{
    return lessonlib_library().lessons;
}

t_jsurface* lessonlibrary_cover(const t_lesson* x)
{
    const auto found = lessonlib_library().covers.find(x);
    return found == lessonlib_library().covers.end() ? nullptr : found->second;
}

void lessonlibrary_add(t_lesson* x)
{
    LessonLibraryState& lib = lessonlib_library();
    // A record kept across the rescan stands for the file it was read from.
    if (!lib.kept.empty()) {
        const auto found = lib.kept.find(lessonlib_lesson_fullpath(x));
        if (found != lib.kept.end()) {
            // The copy just read is dropped in favour of the kept record, which the open work
            // patcher belongs to. Taking the entry out of the map leaves there, after the scan,
            // only records whose file was not met again.
            object_free(x);
            x = found->second;
            lib.kept.erase(found);
        }
    }
    if (std::find(lib.lessons.begin(), lib.lessons.end(), x) != lib.lessons.end())
        return;
    lib.lessons.push_back(x);
    // A kept record still has its image from before the rescan.
    if (!lib.covers.count(x))
        lessonlib_load_cover(x);
    // A lesson without an id counts as new, as does one whose id is not among the known ones.
    x->isnew = !(lib.known && x->id && dictionary_hasentry(lib.known, x->id));
    std::stable_sort(lib.lessons.begin(), lib.lessons.end(), lessonlibrary_before);
}

// Leaves the isnew marks of the loaded records as they are; the ids stored here count when a later
// scan adds the lessons.
void lessonlibrary_saveknown(void*)
{
    LessonLibraryState& lib = lessonlib_library();
    t_dictionary* prefs = simpleprefs_dictionary();
    if (!lib.scanned || !lib.known || !prefs)
        return;
    for (t_lesson* x : lib.lessons)
        if (x->id && x->id != libsym(""))
            dictionary_appendlong(lib.known, x->id, 1);
    // The preferences get a clone, because lib.known stays with the library, which frees it
    // itself.
    dictionary_appenddictionary(prefs, libsym("knownlessons"), reinterpret_cast<object*>(dictionary_clone(lib.known)));
    simpleprefs_watcher_qfn(nullptr);
}

void lessonlibrary_harvest()
{
    LessonLibraryState& lib = lessonlib_library();
    if (!lib.scanned)
        return;
    // Must come before any record is freed, since the browsers hold bare pointers in their lists.
    lessonbrowser_forgetlessons();
    for (t_lesson* x : lib.lessons) {
        if (x->workpatcher) {
            lib.kept[lessonlib_lesson_fullpath(x)] = x;
            continue;
        }
        const auto cover = lib.covers.find(x);
        // Images are keyed by the record's address, so an entry left behind could be taken for
        // that of a later record at the same address.
        if (cover != lib.covers.end()) {
            jgraphics_surface_destroy(cover->second);
            lib.covers.erase(cover);
        }
        object_free(x);
    }
    // Emptied before the scan, or lessonlibrary_add would find the kept records already listed and
    // leave early, without placing them anew.
    lib.lessons.clear();
    lessonlib_find_lessons();
    // Kept lessons whose file went stay alive for their work patcher, out of the library.
    for (auto& [path, x] : lib.kept) {
        const auto cover = lib.covers.find(x);
        if (cover != lib.covers.end()) {
            jgraphics_surface_destroy(cover->second);
            lib.covers.erase(cover);
        }
    }
    lib.kept.clear();
    // The browsers, emptied above, fill their lists again on this message.
    object_notify(lesson_getheadmaster(), libsym("lesson_status_changed"), nullptr);
}

// Records with an open work patcher are not freed here. With the scanned flag cleared,
// lessonbrowser_harvestlessons ignores further requests and makes no new queue element.
void lessonlibrary_cleanup(void*)
{
    LessonLibraryState& lib = lessonlib_library();
    for (t_lesson* x : lib.lessons)
        if (!x->workpatcher)
            object_free(x);
    lib.lessons.clear();
    lib.kept.clear();
    lessonlib_free_covers();
    if (lib.known)
        object_free(lib.known);
    lib.known = nullptr;
    lib.scanned = false;
    if (s_lessonlibrary_rescan)
        qelem_free(s_lessonlibrary_rescan);  // a rescan still asked for is dropped
    s_lessonlibrary_rescan = nullptr;
}

void lessonbrowser_harvestlessons()
{
    if (!lessonlib_library().scanned)
        return;  // the first browser scans
    // Made on the first request and reused for later ones until cleanup frees it.
    if (!s_lessonlibrary_rescan)
        s_lessonlibrary_rescan = qelem_new(nullptr, &lessonlib_harvest_deferred);
    qelem_set(s_lessonlibrary_rescan);
}
