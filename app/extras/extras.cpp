// Menu filters, file-kind icons, query kinds, the package entry of standalone building and the
// collective messages of the application object.
#include "extras/extras.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/filekind.h"
#include "kiv/fileformat.h"
#include "kiv/folders.h"
#include "kiv/jgraphics_image.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/quittask.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "packages/packages.h"

// The header leaves this type opaque, so its layout can change here without touching callers. All
// fields are set once, in querykind_new_imp.
struct _querykind {
    object ob;
    t_querykind_fn fn;
    symbol* label;
    void* v1;
    void* v2;
};

namespace {

// Null until registration has succeeded; querykind_initclass uses it as its once-only guard.
kivclass* s_querykind_class = nullptr;
long s_lowprioritycollectives = 0;

// The cast passes through void (*)() because a function pointer may be converted to another type
// and back, but must be called with its real signature. The argument types given to
// class_addmethod therefore have to match the function.
template <typename F>
method as_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A null name contains nothing. The match is case-sensitive and may lie anywhere in the name, not
// just at its end.
bool contains(const char* name, const char* part)
{
    return name && std::strstr(name, part);
}

// File-kind icons, made on first use and released by a quit task.
struct IconCache {
    std::map<symbol*, t_jsurface*> surfaces;
    // 0 means that no folder was found; folder_looked_up tells that apart from a search not yet
    // made.
    short folder = 0;
    bool folder_looked_up = false;
};

IconCache* s_icons = nullptr;

// Drops the cache's own reference to each surface; references handed out by filekind_nametoicon
// belong to their callers and are not touched.
void icons_release(void*)
{
    if (!s_icons)
        return;
    for (auto& [kind, surface] : s_icons->surfaces)
        jgraphics_surface_destroy(surface);
    delete s_icons;
    s_icons = nullptr;
}

// Needs s_icons to exist, so filekind_nametoicon makes the cache before anything calls this.
short icon_folder()
{

    // The flag is set before the search, so a failed search is remembered too and the disk is not
    // asked again for each icon.
    if (!s_icons->folder_looked_up) {
        s_icons->folder_looked_up = true;
        // The program's own "interfaces" folder, in its support folder or beside it.
        short interfaces = 0;
        // The support folder comes first and the application folder is tried only when that gave
        // nothing. A failed path_getpath resets the value to 0, so a half-written result cannot
        // count as found.
        for (const short base : {path_getsupportpath(), path_getapppath()})
            if (!interfaces && base && path_getpath(base, "interfaces", &interfaces) != 0)
                interfaces = 0;
        if (interfaces && path_getpath(interfaces, "fileicons", &s_icons->folder) != 0)
            s_icons->folder = 0;
    }
    return s_icons->folder;
}

// The kind's icon of the file-kind table; null when it names none or it cannot be made.
t_jsurface* kind_surface(symbol* kind)
{
    symbol* file = kind ? filekind_geticonfileforname(kind) : nullptr;
    const short folder = icon_folder();
    if (!file || !*file->name || !folder)
        return nullptr;
    return jgraphics_image_surface_create_from_file(file->name, folder);
}

// A missing label becomes the empty symbol, so querykind_getlabel has no null case to report.
void* querykind_new_imp(t_querykind_fn fn, symbol* label, void* v1, void* v2)
{
    auto* x = static_cast<t_querykind*>(object_alloc(s_querykind_class));
    if (x) {
        x->fn = fn;
        x->label = label ? label : gensym("");
        x->v1 = v1;
        x->v2 = v2;
    }
    return x;
}

// Copies one column into a new array that the caller owns. A null cell becomes the empty symbol
// instead of being skipped, so index i means the same row in the names and the values array.
symbol** column_symbols(t_db_result* result, long count, long field)
{
    auto** out = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_atom_long>(count * sizeof(symbol*))));
    if (!out)
        return nullptr;
    for (long i = 0; i < count; ++i) {
        const char* text = db_result_string(result, i, field);
        out[i] = gensym(text ? text : "");
    }
    return out;
}

void buildcollective(object*, symbol*, symbol*) {}

void lowprioritycollectives(object*, t_atom_long flag)
{
    s_lowprioritycollectives = flag != 0;
}

}  // namespace

extern "C" {

// The type is not looked at, so folders need ".kivpat" in their name as well; a null name is left
// out.
long extras_filter(unsigned int, const char* name, short)
{
    return contains(name, ".kivpat") ? 0 : 1;
}

// Folders stay unless they are named exactly "lib"; other items need one of three name parts. So
// "demo.kivhelp" gives 0 and stays, while "readme.txt" gives 1 and goes.
long examples_filter(unsigned int type, const char* name, short)
{
    if (!name)
        return 1;
    if (type == FILEFORMAT_FOLDER_TYPE)
        return std::strcmp(name, "lib") == 0 ? 1 : 0;
    return contains(name, ".kivpat") || contains(name, ".kivhelp") || contains(name, ".aqvd") ? 0 : 1;
}

long prefeditors_filter(unsigned int, const char* name, short)
{
    return contains(name, "Audio Status") ? -1 : 0;
}

// Looks in the cache, then in the file-kind table, then for a file named after the kind.
t_jsurface* filekind_nametoicon(symbol* kind)
{
    if (!s_icons) {
        // The cache and its quit task are made together, so the release is installed once per
        // cache.
        s_icons = new IconCache;
        quittask_install(&icons_release, nullptr);
    }
    auto found = s_icons->surfaces.find(kind);
    if (found == s_icons->surfaces.end()) {
        // Only a surface that was really made is stored; a kind without one goes through the table
        // again at the next call.
        if (t_jsurface* surface = kind_surface(kind))
            found = s_icons->surfaces.emplace(kind, surface).first;
    }
    // The cache keeps its own reference, so the caller gets an additional one to release.
    if (found != s_icons->surfaces.end())
        return jgraphics_surface_reference(found->second);
    const short folder = icon_folder();
    if (!folder)
        return nullptr;
    char file[MAX_FILENAME_CHARS];
    // The kind "audio" gives "audio_icon.png" and a null kind "bogus_icon.png". This image does
    // not enter the cache, so the caller holds the reference it was created with.
    std::snprintf(file, sizeof file, "%s_icon.png", kind ? kind->name : "bogus");

    return jgraphics_image_surface_create_from_file(file, folder);
}

void querykind_initclass(void)
{
    if (s_querykind_class)
        return;
    kivclass* c = class_new("querykind", nullptr, nullptr, sizeof(t_querykind), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&querykind_execute), "execute", atomtype_cant, 0);
    class_addmethod(c, as_method(&querykind_getlabel), "getlabel", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    // Set last, so that after a failed registration the next call tries again.
    s_querykind_class = c;
}

t_querykind* querykind_new(t_querykind_fn fn, symbol* label, void* v1, void* v2)
{
    querykind_initclass();
    return s_querykind_class ? static_cast<t_querykind*>(querykind_new_imp(fn, label, v1, v2)) : nullptr;
}

void querykind_execute(t_querykind* x, long* count, symbol*** names, symbol*** values, void* a, void* b)
{
    // The count is cleared before any check, so each early return already reads as an empty
    // answer.
    if (count)
        *count = 0;
    if (!x || !x->fn || !count || !names)
        return;
    t_db_result* result = nullptr;
    if (x->fn(x, &result, names, values, a, b) != 0) {
        // The query function may have produced a result before it failed, so it is released here
        // too.
        if (result)
            object_free(result);
        return;
    }
    const long n = db_result_numrecords(result);
    if (n > 0) {
        *names = column_symbols(result, n, 0);
        if (values)
            *values = column_symbols(result, n, 1);
        *count = *names ? n : 0;
    }
    if (result)
        object_free(result);
}

void querykind_getlabel(t_querykind* x, symbol** label)
{
    if (x && label)
        *label = x->label;
}

// The key joins the package and its subnames: "synths" with "a" and "b" gives "synths_a_b".
// Without an atom array the key stays empty and the last symbol of the entry is the empty one.
void fileusage_addpackage(binbuf* collector, const char* package, t_atomarray* subnames)
{
    if (!collector || !package)
        return;
    std::string key;
    long ac = 0;
    atom* av = nullptr;
    if (subnames && atomarray_getatoms(subnames, &ac, &av) == 0) {
        key = package;
        for (long i = 0; i < ac; ++i)
            key += std::string("_") + atom_getsym(av + i)->name;
    }
    if (!packages_getpackagepath(package)) {
        object_error(nullptr, "unable to locate package '%s', could not add to standalone", package);
        return;
    }
    binbuf_vinsert(collector, "ssss", gensym("#CX"), gensym("addpackage"), gensym(package), gensym(key.c_str()));
}

void appbuilder_register(void) {}
void appbuilder_keyword(void) {}
void* appbuilder_logfile_forstandalonecopy(void) { return nullptr; }

void kivobj_register_collective(struct kivclass* c)
{
    class_addmethod(c, as_method(&buildcollective), "buildcollective", atomtype_symbol, atomtype_symbol_or_empty, 0);
    class_addmethod(c, as_method(&lowprioritycollectives), "lowprioritycollectives", atomtype_long, 0);
}

long kiv_lowprioritycollectives_get(void)
{
    return s_lowprioritycollectives;
}

}  // extern "C"
