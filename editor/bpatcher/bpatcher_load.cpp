// The contained patcher of a "bpatcher" box: installing and dropping it, loading it from a
// file or a dictionary, and showing an embedded patcher found inside the loaded one.
#include <cstring>
#include <string>
#include <vector>

#include "bpatcher/bpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/fileinfo.h"
#include "kiv/filetypelist.h"
#include "kiv/jaccess.h"
#include "kiv/jattrtools.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jcordbags.h"
#include "kiv/jediting.h"
#include "kiv/jloadbang.h"
#include "kiv/jloading.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jstacking.h"
#include "kiv/jtree.h"
#include "kiv/binbuf.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/strutil.h"
#include "kiv/text.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::editor::bpatcher {
namespace {

// Gives a box its contained patcher and takes it away again. A file name goes through
// jbpatcher_doreplace, which finds and loads the file, and a dictionary through
// jbpatcher_fromdictionary; both hand the made object to jbpatcher_setpatcher, which drops the old
// patcher, extracts an embedded one if asked, and installs the result. They share b_firstin,
// b_bogus, haspatcher, patcher and extractholder, which have to change together. Views are told
// before a patcher is freed and again once a new one is in place.
constexpr t_fourcc kJSON = 0x4A534F4E;  // 'JSON'
constexpr t_fourcc kAQVD = 0x61717664;  // 'aqvd'
constexpr size_t kNameSize = 2048;

bool is_patcher(object* o)
{
    return o && object_classname(o) == gensym("jpatcher");
}

// "$0" and the arguments, as a loaded or made patcher takes them.
std::vector<atom> padded(t_atom_long argc, atom* argv)
{
    // Ten slots hold "$0" and at most nine arguments, so with argc 12 the last three are left out;
    // the vector is then cut to the count argpad reports.
    std::vector<atom> out(10);
    short n = 0;
    argpad(static_cast<short>(argc > 9 ? 9 : argc), argv, &n, out.data());
    out.resize(static_cast<size_t>(n));
    return out;
}

// Installs nothing and frees what was there.
void clear_to_placeholder(t_jbpatcher* x)
{
    // Both pointers are saved and the fields reset before anything is freed, so code running
    // during object_free finds an empty box. An empty box points at itself in b_firstin, hence the
    // test against self below.
    object* inner = x->haspatcher ? x->box.b_firstin : nullptr;
    object* holder = x->extractholder;
    x->box.b_firstin = self(x);
    x->box.b_bogus = 1;
    x->haspatcher = 0;
    x->patcher = nullptr;
    x->extractholder = nullptr;
    // The extracted patcher belongs to the box alone; the file it came from goes after it.
    if (inner && inner != self(x))
        object_free(inner);
    if (holder)
        object_free(holder);
}

t_jpatchercontroller* controller_of(t_jbpatcher* x)
{
    object* p = parent_of(x);
    return p ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p)) : nullptr;
}

}  // namespace

void tell_views(t_jbpatcher* x, const char* message)
{
    jbox_notify(&x->box, gensym("box"), gensym(message), &x->box, nullptr);
}

void drop_patcher(t_jbpatcher* x)
{
    if (!x->haspatcher)
        return;
    tell_views(x, "freecontainedview");
    clear_to_placeholder(x);
}

}  // namespace kiv::editor::bpatcher

using namespace kiv::editor::bpatcher;

extern "C" {

// Returns the patcher of the first "bpatcher" box that has "embed" on, taken away from that box,
// and keeps the loaded patcher in extractholder. If the boxes can't be listed or none fits, the
// argument comes back unchanged, so the caller can install whatever is returned.
object* jbpatcher_extract(t_jbpatcher* x, object* patcher)
{
    t_atom_long count = 0;
    atom* boxes = nullptr;
    if (jpatcher_getboxes(reinterpret_cast<t_jpatcher*>(patcher), &count, &boxes) != 0)
        return patcher;
    object* result = patcher;
    for (t_atom_long i = 0; i < count; ++i) {
        auto* o = static_cast<object*>(atom_getobj(boxes + i));
        if (!o || object_classname(o) != gensym("bpatcher") || !object_attr_getlong(o, gensym("embed")))
            continue;
        auto* inner = reinterpret_cast<t_jbpatcher*>(o);
        // Only the first embedded box counts: if it is empty, the search ends and the whole loaded
        // patcher is shown.
        if (!inner->haspatcher)
            break;
        result = inner->box.b_firstin;
        t_rect own{}, theirs{};
        jbox_get_patching_rect(self(x), &own);
        jbox_get_patching_rect(o, &theirs);
        // Only the size is taken over: a box at 100, 50 sized 200 by 100 with an inner box of 320
        // by 240 stays at 100, 50 and becomes 320 by 240.
        own.width = theirs.width, own.height = theirs.height;
        jbox_set_patching_rect(self(x), &own);
        if (object_attr_getlong(o, gensym("presentation"))) {
            jbox_get_presentation_rect(self(x), &own);
            jbox_get_presentation_rect(o, &theirs);
            own.width = theirs.width, own.height = theirs.height;
            jbox_set_presentation_rect(self(x), &own);
        }
        // The inner box lets go of its patcher: it is this box's from now on.
        inner->box.b_firstin = o;
        // With haspatcher at 0, drop_patcher returns at once for the inner box and can't free the
        // patcher this box has taken.
        inner->box.b_bogus = 1;
        inner->haspatcher = 0;
        inner->patcher = nullptr;
        reinterpret_cast<t_jpatcher*>(result)->box = nullptr;
        x->extractholder = patcher;
        break;
    }
    if (boxes)
        sysmem_freeptr(boxes);
    return result;
}

void jbpatcher_setpatcher(t_jbpatcher* x, object* patcher)
{
    // Reinstalling the patcher already shown would free it in drop_patcher and then use it. Null
    // passes this test and empties the box below.
    if (patcher && patcher == x->box.b_firstin)
        return;
    if (!is_patcher(patcher)) {
        drop_patcher(x);
        if (patcher)
            object_error(self(x), "%s", str_tr("what was loaded is not a patcher!"));
        return;
    }
    auto* parent = reinterpret_cast<t_jpatcher*>(parent_of(x));
    t_atom_long nlines = 0;
    atom* lines = nullptr;
    if (x->haspatcher) {
        // The cords are collected while the old patcher is still installed. Without a parent,
        // lines stays null and the restoring at the end is skipped.
        if (parent)
            jpatcher_baglines(parent, &x->box, &nlines, &lines);
        drop_patcher(x);
    }
    // Extraction has to follow the drop: it sets extractholder, and drop_patcher would free that
    // new holder along with the old patcher.
    if (x->extract)
        patcher = jbpatcher_extract(x, patcher);
    x->patcher = patcher;
    x->box.b_firstin = patcher;
    x->box.b_bogus = 0;
    x->haspatcher = 1;
    jpatcher_imbed(reinterpret_cast<t_jpatcher*>(patcher), &x->box);
    if (x->embed)
        object_attr_setsym(patcher, gensym("name"), gensym("bpatcher"));
    tell_views(x, "rebuildcontainedview");
    if (x->embed) {
        x->fromfile = 0;
    } else {
        x->fromfile = 1;
        jpatcher_setclass(reinterpret_cast<t_jpatcher*>(patcher));
    }
    // An embedded patcher gets path 0. The cast widens the path to pointer size, because
    // object_method passes its arguments untyped.
    if (names_file(x->name))
        object_method(patcher, gensym("filename"), x->name->name,
                      reinterpret_cast<void*>(static_cast<t_atom_long>(x->embed ? 0 : x->path)));
    if (lines) {
        if (parent)
            jpatcher_restorelines(parent, nlines, lines);
        for (t_atom_long i = 0; i < nlines; ++i)
            object_free(atom_getobj(lines + i));
        sysmem_freeptr(lines);
    }
}

object* jbpatcher_load(t_jbpatcher* x, const char* filename, short path, t_fourcc type, t_atom_long argc, atom* argv)
{
    std::vector<atom> args = padded(argc, argv);
    // Both bindings are locals, so they last for the whole load, while the new patcher's objects
    // are being made.
    const Binding parent("#P", parent_of(x));
    const Binding box("#B", x);
    return as_obj(lowload_type(filename, path, type, static_cast<t_atom_long>(args.size()), args.data(), 1));
}

void jbpatcher_doreplace(t_jbpatcher* x, symbol* name, t_atom_long saveundo)
{
    if (x->haspatcher) {
        tell_views(x, "freecontainedview");
        t_jpatchercontroller* c = controller_of(x);
        // The old contents are recorded for undo only if the caller asks and a transaction is
        // open. This has to precede the load, since jbpatcher_setpatcher frees the old patcher.
        if (c && c->nesting > 0 && saveundo) {
            atom a;
            atom_setobj(&a, x);
            jpatchercontroller_saveattr(c, 0, 1, &a, gensym("patcherdictionary"));
        }
    }
    if (names_file(name)) {
        t_fourcc types[TYPELIST_SIZE];
        short ntypes = 0;
        typelist_make(types, 1, &ntypes);
        char file[kNameSize];
        strncpy_zero(file, name->name, sizeof file);
        short path = 0;
        t_fourcc type = 0;
        // The name is first tried as written, then once more without its suffix.
        bool found = locatefile_extended(file, &path, &type, types, ntypes) == 0;
        if (!found) {
            fileformat_stripsuffix(file, types, ntypes);
            found = locatefile_extended(file, &path, &type, types, ntypes) == 0;
        }
        if (found) {
            // A file of another type gives way to a .kivpat beside it: "a.b.txt" becomes
            // "a.b.kivpat" if that exists, as only the last dot and what follows are cut. A
            // candidate too long for the buffer is passed over, not truncated.
            if (type != kJSON && type != kAQVD) {
                char sibling[kNameSize];
                strncpy_zero(sibling, file, sizeof sibling);
                if (char* dot = std::strrchr(sibling, '.'))
                    *dot = 0;
                std::string candidate = std::string(sibling) + ".kivpat";
                t_fileinfo info{};
                if (candidate.size() < sizeof file && path_fileinfo(candidate.c_str(), path, &info) == 0) {
                    strncpy_zero(file, candidate.c_str(), sizeof file);
                    type = kJSON;
                }
            }
            t_atom_long argc = x->argc;
            // A single atom of type none stands for no arguments.
            if (argc == 1 && atom_gettype(x->argv) == atomtype_none)
                argc = 0;
            // Loadbangs wait until the patcher sits in the box. Every path from here has to reach
            // loadbang_resume, so a failed load doesn't return early: made is null and
            // jbpatcher_setpatcher just drops the old patcher.
            loadbang_suspend();
            object* made = jbpatcher_load(x, file, path, type, argc, x->argv);
            if (!made)
                object_error(self(x), str_tr("error loading patcher %s"), file);
            // Set before jbpatcher_setpatcher, which sends name and path to the new patcher as
            // "filename".
            x->name = gensym(file);
            x->path = path;
            x->filetype = type;
            jbpatcher_setpatcher(x, made);
            auto* parent = reinterpret_cast<t_jpatcher*>(parent_of(x));
            // A file in the parent's own folder needs no warning. Otherwise a copy of the name is
            // looked up again to see whether the name alone finds it.
            if (made && (!parent || parent->path != path)) {
                char again[kNameSize];
                strncpy_zero(again, file, sizeof again);
                short p = 0;
                t_fourcc t = 0;
                if (locatefile_extended(again, &p, &t, nullptr, 0) != 0)
                    object_warn(self(x), str_tr("%s: patcher is not in the search path"), file);
            }
            loadbang_resume();
            return;
        }
        object_error(self(x), str_tr("error loading patcher %s"), name->name);
    } else if (name != none()) {
        x->name = none();
    }
    drop_patcher(x);
}

void jbpatcher_replace(t_jbpatcher* x, symbol* name)
{
    jbpatcher_doreplace(x, name, 0);
}

void jbpatcher_fromdictionary(t_jbpatcher* x, t_dictionary* d)
{
    object* made = nullptr;
    {
        const Binding parent("#P", parent_of(x));
        if (d) {
            object* sub = nullptr;
            // The patcher may be wrapped under "patcher" or be the dictionary itself. The
            // arguments are written into whichever it is, so the caller's dictionary is changed.
            auto* pd = dictionary_getdictionary(d, gensym("patcher"), &sub) == 0 && sub
                           ? reinterpret_cast<t_dictionary*>(sub)
                           : d;
            std::vector<atom> args = padded(x->argc, x->argv);
            dictionary_appendatoms(pd, gensym("arguments"), static_cast<long>(args.size()), args.data());
            atom a;
            atom_setobj(&a, pd);
            made = as_obj(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        } else {
            made = as_obj(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        }
    }
    jbpatcher_setpatcher(x, made);
}

}
