// Collecting a patcher tree's abstractions, externals and used files into one folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/fileops.h"
#include "kiv/fileusage.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "traverse/traverse_internal.h"

namespace kiv::patcher {
namespace {

// Instances carry no state of their own. The folder is kept in s_destination, so only one
// collection can run at a time.
struct t_collector {
    object ob;
};

// Null until collector_initclass has registered the class; collector_make returns null until then.
kivclass* s_collector = nullptr;
// The destination folder while a collection runs.
short s_destination = 0;

// The last component of a reported name: files land in the destination folder itself, never
// beside or above it. Empty, "." and ".." give the empty text.
std::string safe_basename(const char* name)
{
    // A name too long for the buffer leaves it empty and is rejected below, instead of being cut
    // to some other name.
    char last[MAX_PATH_CHARS] = {};
    if (name && std::strlen(name) < sizeof last)
        path_lastname(name, last);
    const std::string s = last;
    if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos)
        return {};
    return s;
}

// "addfile" (flags, name, path) as the file-usage reports write it, or (name, path).
void collector_addfile(t_collector*, symbol*, t_atom_long ac, atom* av)
{
    // Skips leading atoms that are not symbols, so both forms work: (1, "a.wav", 3) starts at
    // index 1 and ("a.wav", 3) at 0, each with path 3.
    t_atom_long i = 0;
    while (i < ac && atom_gettype(av + i) != atomtype_symbol)
        ++i;
    if (i >= ac || !s_destination)
        return;
    const char* name = atom_getsym(av + i)->name;
    short path = i + 1 < ac ? static_cast<short>(atom_getlong(av + i + 1)) : 0;
    const std::string base = safe_basename(name);
    char found[MAX_FILENAME_CHARS] = {};
    std::snprintf(found, sizeof found, "%s", name);
    t_fourcc type = 0;
    // With a path only that folder is checked. Without one the search fills in path, which the
    // copy below then relies on.
    const bool exists = path ? path_exists(path, found) != 0 : locatefile_extended(found, &path, &type, nullptr, 0) == 0;
    if (!exists || base.empty()) {
        if (std::strcmp(name, "<none>") != 0)
            error("can't open %s to include", name);
        return;
    }
    path_copyfile(path, found, s_destination, base.c_str());
}

// The other reports copy nothing here.
void collector_ignore(t_collector*, symbol*, t_atom_long, atom*) {}

void* collector_make(symbol*, t_atom_long, atom*)
{
    return s_collector ? object_alloc(s_collector) : nullptr;
}

// Returns 0 on success and -1 on failure. The class must have a path, which
// jpatcher_collectobject_cb checks beforehand.
t_atom_long copy_external(kivclass* c, short destination)
{
    symbol* file = c->file_name ? c->file_name : c->name;
    const std::string name = std::string(file->name) + ".qvo";
    short bundle = 0, copied = 0;
    // When the name resolves to a folder the external is a bundle and is copied whole; otherwise
    // it is copied as a single file.
    if (path_getpath(class_getpath(c), name.c_str(), &bundle) == 0)
        return path_copyfolder(bundle, destination, name.c_str(), 1, &copied) == 0 ? 0 : -1;
    return path_copyfile(class_getpath(c), name.c_str(), destination, name.c_str()) == 0 ? 0 : -1;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

// Repeated calls return 0 without registering again. In a runtime program the class is refused
// with -1.
t_kiv_err collector_initclass(void)
{
    using namespace kiv::patcher;
    using kiv::objects::as_method;
    if (s_collector)
        return 0;
    if (kiv_target_flags_get() & KIV_TARGET_RUNTIME)
        return -1;
    kivclass* c = class_new("collector", as_method(&collector_make), nullptr, sizeof(t_collector), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&collector_addfile), "addfile", atomtype_gimme, 0);
    // These selectors get an empty method, so the collector accepts them and only "addfile" copies
    // anything.
    for (const char* s : {"addfilename", "addpathname", "copyfolder", "makefolder"})
        class_addmethod(c, as_method(&collector_ignore), s, atomtype_gimme, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only after registration has succeeded, so a failed attempt leaves no pointer to the
    // freed class.
    s_collector = c;
    return 0;
}

// The class is looked up by name in "nobox", so collector_initclass has to run first.
object* collector_new(void)
{
    return static_cast<object*>(object_new_list(gensym("nobox"), gensym("collector"), 0, nullptr));
}

t_atom_long jpatcher_collectobject_cb(object* o, short* destination)
{
    using namespace kiv::patcher;
    if (!o || !destination || !*destination)
        return -1;
    if (!ispatcher(o)) {
        kivclass* c = object_class(o);
        // A class without a path has no external file to copy, which gives -1.
        return c && class_getpath(c) ? copy_external(c, *destination) : -1;
    }
    auto p = reinterpret_cast<t_jpatcher*>(o);
    symbol* name = listed_patcher_name(p);
    if (!name) {
        object_error(o, "%s", str_tr("Could not collect a patcher (it might be unsaved)"));
        return -1;
    }
    const std::string base = safe_basename(name->name);
    // The patcher's path says which folder its file is in, so a patcher without one cannot be
    // copied.
    if (base.empty() || !p->path)
        return -1;
    return path_copyfile(static_cast<short>(p->path), name->name, *destination, base.c_str()) == 0 ? 0 : -1;
}

// Visits the boxes of the whole tree and lets each one's object write the files it uses into b,
// which jpatcher_collectfiles evaluates afterwards.
void jpatcher_fileusage(t_jpatcher* p, binbuf* b)
{
    kiv::patcher::iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_OBJECTS | JPATCHER_ITERATE_BOXES,
                               [b](void* box) {
                                   long reported = 0;
                                   fileutils_fileusage(b, jbox_getobject(static_cast<t_jbox*>(box)),
                                                       static_cast<object*>(box), &reported);
                                   return t_atom_long{0};
                               });
}

void jpatcher_collectfiles(t_jpatcher* p)
{
    using namespace kiv::patcher;
    if (!p)
        return;
    // The collection covers the whole tree, even when it was asked for from a subpatcher.
    t_jpatcher* top = jpatcher_get_toppatcher(p);
    short destination = 0;
    auto choose = jtraverse_hooks()->choosefolder;
    if (!choose) {
        // No folder can be asked for (a program without windows): what would be collected.
        show_listing(top);
        return;
    }
    // A cancelled or failed choice ends here, before anything is copied.
    if (choose(&destination) != 0 || !destination)
        return;
    t_linklist* list = unique_files(top);
    // The top patcher is added explicitly so that its own file is copied along with those it uses.
    linklist_append(list, top);
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        jpatcher_collectobject_cb(static_cast<object*>(linklist_getindex(list, i)), &destination);
    // The list holds references, so freeing it leaves the patchers alive; top is still needed
    // below.
    object_free(list);

    binbuf* usage = binbuf_new();
    jpatcher_fileusage(top, usage);
    object* collector = collector_new();
    symbol* s_cx = gensym("#CX");
    void* previous = s_cx->binding;
    // The collector is bound to "#CX" while the usage buffer is evaluated, and the earlier binding
    // is put back afterwards for whoever else uses that symbol.
    s_cx->binding = collector;
    // Set just around the evaluation. Outside it the value is 0, and collector_addfile ignores
    // what it is sent.
    s_destination = destination;
    if (collector)
        binbuf_eval(usage, 0, nullptr, nullptr);
    s_destination = 0;
    s_cx->binding = previous;
    object_free(collector);
    object_free(usage);
    post("%s", str_tr("Collect Externals and Subpatchers complete"));
}

}  // extern "C"
