// The drop loader, the Open command's loader and the box class "onecopy".
#include "shell/dropload.h"

#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/collective.h"
#include "kiv/external.h"
#include "kiv/fileinfo.h"
#include "kiv/filetypelist.h"
#include "kiv/jloading.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "filedialogs/file_dialogs.h"
#include "lessons/lesson.h"
#include "projects/project_load.h"
#include "projects/project_recent.h"

using kiv::objects::as_method;

namespace {

// Packs four characters, the first in the top byte: "JSON" gives 0x4A534F4E. The casts through
// unsigned char keep a character above 127 from spreading its sign bit over the others.
constexpr t_fourcc dl_fourcc(const char (&s)[5])
{
    return (t_fourcc(static_cast<unsigned char>(s[0])) << 24) | (t_fourcc(static_cast<unsigned char>(s[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(s[2])) << 8) | t_fourcc(static_cast<unsigned char>(s[3]));
}

// A counter and not a flag, so that a drop load ending inside another does not end the outer one's
// state.
long s_dropload_depth = 0;
// Null until onecopy_init succeeds; onecopy_new then makes nothing.
kivclass* s_onecopy_class = nullptr;

bool ends_with(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length test comes first, as the subtraction would wrap for a string shorter than the
    // suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// "#0" to "#9": static, as the collective keeps the pointer after the load.
atom* dl_placeholders()
{
    static atom placeholders[10];
    for (int i = 0; i < 10; ++i)
        atom_setsym(placeholders + i, gensym(("#" + std::to_string(i)).c_str()));
    return placeholders;
}

// A collective the loaders opened is theirs to close: at quit, unless it went before (its
// volume is then no longer found).
void dl_close_at_quit(void* volume)
{
    // The quit task carries the volume number in its pointer argument, not the collective's
    // address, so nothing freed is touched here.
    if (t_xpcoll* c = xpcoll_fromvolid(short(reinterpret_cast<t_atom_long>(volume))))
        xpcoll_free(c);
}

void dl_open_collective(const char* name, short path, t_fourcc type, long load, t_atom_long count, atom* args)
{
    // A collective that did not open leaves no quit task behind.
    if (t_xpcoll* c = xpcoll_open(name, path, type, load, count, args))
        quittask_install(&dl_close_at_quit, reinterpret_cast<void*>(t_atom_long(xpcoll_getvol(c))));
}

void* onecopy_new()
{
    return s_onecopy_class ? object_alloc(s_onecopy_class) : nullptr;
}

void onecopy_free(object*) {}

}  // namespace

// Finds the file's type and hands it to the loader for that kind. A 1 means that the kind was
// recognised, not that loading worked: a patcher file that yields no object also returns 1.
long dropload_do(const char* name, short path)
{
    if (!name || !name[0])
        return 0;
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_EXTERNALS | TYPELIST_COLLECTIVES | TYPELIST_DEVICES |
                             TYPELIST_SNIPPETS,
                  &count);
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, types, count, 1) != 0)
        return 0;
    // The suffix is applied before any kind is tested, so a project whose text is typed as JSON
    // does not end up in the patcher branch.
    const t_fourcc type = loader_filetype(name, info.type);
    if (type == dl_fourcc("qv@c") || type == dl_fourcc("kivc")) {
        path_setdefault(path, 0);
        // Opened with its load pass on and ten arguments, "#0" to "#9", where the Open command
        // passes neither.
        dl_open_collective(name, path, type, 1, 10, dl_placeholders());
        recent_add(name, path, type, 0);
        return 1;
    }
    // The list above mixes all the kinds, so a second one with externals alone is needed to tell
    // them apart.
    t_fourcc externals[TYPELIST_SIZE];
    short nexternals = 0;
    typelist_make(externals, TYPELIST_EXTERNALS, &nexternals);
    // Type 0 means that no type is known; it is never looked up as an external.
    if (type && typelist_included(type, externals, nexternals)) {
        symbol* objectname = nullptr;
        nametab_objectname(name, &objectname);
        external_load(name, path, objectname);
        return 1;
    }
    if (type == dl_fourcc("JSON") || type == dl_fourcc("TEXT") || type == dl_fourcc("aqvd") ||
        type == dl_fourcc("mSnp") || type == dl_fourcc("kivb")) {
        // Only a file that gave an object is shown and added to the recent files.
        if (auto* loaded = static_cast<object*>(fileload_unique(name, path, type, 1))) {
            object_method(loaded, gensym("vis"));
            recent_add(name, path, type, 0);
        }
        return 1;
    }
    if (type == dl_fourcc("mLsn")) {
        // A lesson opens, and the command line still counts it as not opened.
        lesson_open(name, path, 1);
        return 0;
    }
    if (type == dl_fourcc("mPrj")) {
        project_load(name, path);
        recent_add(name, path, type, 0);
        return 1;
    }
    return 0;
}

// A known suffix wins over the type passed in: "a.kivproj" with type JSON becomes mPrj. The
// comparison is case-sensitive, and a null name returns the type unchanged.
t_fourcc loader_filetype(const char* name, t_fourcc type)
{
    // Project and lesson files are known by their suffixes; their text is JSON like a patcher's.
    if (name && ends_with(name, ".kivproj"))
        return dl_fourcc("mPrj");
    if (name && ends_with(name, ".kivlesson"))
        return dl_fourcc("mLsn");
    return type;
}

void menuload(void)
{
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    // Unlike a drop, the dialog does not offer externals.
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_COLLECTIVES | TYPELIST_DEVICES | TYPELIST_SNIPPETS, &count);
    dialog_setkey(dl_fourcc("mopn"));
    t_filetypelist* list = filetypelist_from_types(types, count);
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    t_filetypelist_entry chosen{};
    const short cancelled = open_dialog_impl(name, &path, &chosen, list);
    // Freed before the cancel test, so that both ways out release the list.
    if (list)
        sysmem_freeptr(list);
    if (cancelled)
        return;
    // The entry's value is read as a type only when its kind says that it holds one.
    const t_fourcc chosen_type = chosen.kind == FILETYPELIST_ENTRY_TYPE ? chosen.value.type : 0;
    t_fileinfo info{};
    path_extendedfileinfo(name, path, &info, types, count, 1);
    // info starts zeroed, so a type left at 0 falls back to the one chosen in the dialog.
    const t_fourcc type = loader_filetype(name, info.type ? info.type : chosen_type);
    if (type == dl_fourcc("mLsn")) {
        lesson_open(name, path, 1);
    } else if (type == dl_fourcc("mPrj")) {
        project_load(name, path);
    } else if (type == dl_fourcc("qv@c") || type == dl_fourcc("kivc")) {
        // Chosen in the dialog, a collective opens without running its load entries (which a
        // load pass would run whatever its argument count).
        dl_open_collective(name, path, type, 0, 0, nullptr);
    } else if (auto* loaded = static_cast<object*>(fileload_type(name, path, type))) {
        object_method(loaded, gensym("vis"));
    }
    recent_add(name, path, type, 0);
}

// Raises the depth around the load so that code run by it can ask loader_in_dropload. Calling
// dropload_do directly, or opening through menuload, does not raise it.
long dropload(const char* name, short path)
{
    ++s_dropload_depth;
    const long result = dropload_do(name, path);
    --s_dropload_depth;
    return result;
}

long loader_in_dropload(void)
{
    return s_dropload_depth > 0 ? 1 : 0;
}

void dropload_markready(void) {}

// Finding the same pointer under the registered name shows that the class belongs to the running
// kernel; otherwise it is made anew.
void onecopy_init(void)
{
    // A kernel started again in the same process has lost the class.
    if (s_onecopy_class && class_findbyname(gensym("box"), gensym("onecopy")) == s_onecopy_class)
        return;
    s_onecopy_class = class_new("onecopy", as_method(&onecopy_new), as_method(&onecopy_free), sizeof(object),
                                nullptr, 0);
    // When registering fails the pointer is cleared along with the class, so onecopy_new returns
    // null and does not allocate from freed memory.
    if (s_onecopy_class && class_register(gensym("box"), s_onecopy_class) != 0) {
        class_free(s_onecopy_class);
        s_onecopy_class = nullptr;
    }
}

void kivupdatechecker_init(void) {}

void kiv_cancelwelcome(void) {}
