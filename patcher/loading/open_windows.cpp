// Loads that reuse a patcher already shown in a top-level window, and finding that window.
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/jnameload.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "loading/loading_internal.h"

namespace {

// Carries the wanted path into the window visitor and the patcher it finds back out.
struct Search {
    symbol* filepath;
    void* found;
};

// Called through the class's "iterate" method. The visitor has no way to stop the walk, so once a
// patcher is found the remaining windows are skipped here and the first match wins.
void visit_window(void* window, void* context)
{
    auto* search = static_cast<Search*>(context);
    if (search->found || !window)
        return;
    // Symbols are compared by pointer, which works because gensym gives one symbol per text.
    if (object_attr_getsym(window, gensym("filepath")) == search->filepath)
        search->found = object_attr_getobj(window, gensym("patcher"));
}

}  // namespace

extern "C" {

// Returns the patcher in the window, not the window. Null covers a null name, a path that cannot
// be made absolute, no window class and no match alike.
void* loader_findtoplevelwindow(const char* name, short path)
{
    if (!name)
        return nullptr;
    char full[2048];
    // Windows hold full paths: a name in a folder is looked for by its full path.
    if (path != 0) {
        if (path_toabsolutesystempath(path, name, full) != 0)
            return nullptr;
    } else {
        std::snprintf(full, sizeof full, "%s", name);
    }
    kivclass* windows = class_findbyname(gensym("nobox"), gensym("jwind"));
    messlist* iterate = windows ? class_fastmess(windows, gensym("iterate")) : nullptr;
    if (!iterate || !iterate->method)
        return nullptr;
    // This lives on the stack and is read right after the call, so the iteration has to be
    // finished when call_method_2 returns.
    Search search{gensym(full), nullptr};
    void (*visitor)(void*, void*) = visit_window;
    kiv::objects::call_method_2(iterate->method, nullptr, reinterpret_cast<void*>(visitor), &search);
    return search.found;
}

// With unique at zero the open windows are not consulted, and the file is loaded again even if it
// is already shown.
void* fileload_unique(const char* name, short path, t_fourcc type, t_atom_long unique)
{
    if (unique)
        if (void* open = loader_findtoplevelwindow(name, path))
            return open;
    return fileload_type(name, path, type);
}

void* stringload_unique(const char* name, t_atom_long unique)
{
    if (!name)
        return nullptr;
    char buf[MAX_FILENAME_CHARS];
    // The search works on a copy, and from here on buf and the path it was found in are used
    // instead of name.
    std::snprintf(buf, sizeof buf, "%s", name);
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS, &count);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(buf, &path, &type, types, count) != 0)
        return nullptr;
    if (unique)
        if (void* open = loader_findtoplevelwindow(buf, path))
            return open;
    // Only a patcher loaded here is sent "vis"; one found in an open window has already been
    // returned above.
    void* made = fileload_type(buf, path, type);
    if (made)
        object_method(made, gensym("vis"));
    return made;
}

void* stringload(const char* name)
{
    return stringload_unique(name, 0);
}

}  // extern "C"
