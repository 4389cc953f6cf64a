// A patcher's file type, path, folder and help name.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/filetypelist.h"
#include "kiv/jfiles.h"
#include "kiv/locatefile.h"
#include "kiv/nametab.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/viewanswers.h"
#include "classes/method_call.h"

namespace {

bool empty(symbol* s)
{
    // A null symbol and the empty symbol count as the same thing, so callers need one test for "no
    // name".
    return !s || !*s->name;
}

bool found(const std::string& name)
{
    char buf[MAX_FILENAME_CHARS];
    // The lookup takes a writable buffer, so the name is copied; a name longer than the buffer is
    // cut short here.
    std::snprintf(buf, sizeof buf, "%s", name.c_str());
    short path = 0;
    t_fourcc type = 0;
    return locatefile_extended(buf, &path, &type, nullptr, 0) == 0;
}

void strip_patcher_suffix(char* name)
{
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS, &count);
    if (count > 0)
        fileformat_stripsuffix(name, types, count);
}

void copy_out(char* out, const std::string& s)
{
    // The caller's buffer must hold MAX_FILENAME_CHARS bytes, since that size is assumed and not
    // passed in.
    std::snprintf(out, MAX_FILENAME_CHARS, "%s", s.c_str());
}

}  // namespace

extern "C" {

symbol* jpatcher_getfiletype(t_jpatcher* x)
{
    // Without a patcher the answer is the empty symbol and not null, so jpatcher_filetype can read
    // its name unchecked.
    return x ? object_attr_getsym(x, gensym("filetype")) : gensym("");
}

t_fourcc jpatcher_filetype(t_jpatcher* x)
{
    const char* t = jpatcher_getfiletype(x)->name;
    t_fourcc code = 0;
    // Packs up to four characters, the first in the highest byte: "JSON" gives 0x4A534F4E and "AB"
    // gives 0x41420000. The unsigned char cast keeps bytes above 127 from spreading their sign
    // over the others.
    for (int i = 0; i < 4 && t[i]; ++i)
        code |= static_cast<t_fourcc>(static_cast<unsigned char>(t[i])) << (24 - 8 * i);
    return code;
}

symbol* jpatcher_getfilepath(t_jpatcher* x)
{
    return x ? object_attr_getsym(x, gensym("filepath")) : gensym("");
}

symbol* jpatcher_getpathname(t_jpatcher* x)
{
    return x ? object_attr_getsym(x, gensym("pathname")) : gensym("");
}

// Takes the first name that works: without a box the display name itself; with a box a name whose
// help file is found, else the box's class name. The buffer must hold MAX_FILENAME_CHARS bytes.
void jpatcher_helpname(t_jpatcher* x, char* name)
{
    if (!name)
        return;
    if (!x) {
        copy_out(name, "patcher");
        return;
    }
    // The display name: the file name without a patcher suffix, else the title, else "patcher".
    char display[MAX_FILENAME_CHARS] = "";
    if (!empty(x->filename)) {
        std::snprintf(display, sizeof display, "%s", x->filename->name);
        strip_patcher_suffix(display);
    }
    if (!*display && !empty(x->title))
        std::snprintf(display, sizeof display, "%s", x->title->name);
    if (!*display)
        std::snprintf(display, sizeof display, "patcher");
    if (!x->box) {
        copy_out(name, display);
        return;
    }
    // A display name taken from the title has not been stripped yet, so the suffix goes here
    // before the help lookup.
    strip_patcher_suffix(display);
    char help[MAX_FILENAME_CHARS] = "";
    // Once the name table gives a name, the display name is no longer tried: if that name's
    // ".kivhelp" file is not found, control drops to the class name below.
    if (nametab_helpname(help, gensym(display)) && *help) {
        if (found(std::string(help) + ".kivhelp")) {
            copy_out(name, help);
            return;
        }
    } else if (found(std::string(display) + ".kivhelp") || found(std::string(display) + ".help")) {
        copy_out(name, display);
        return;
    }
    symbol* cls = object_classname(x->box);
    copy_out(name, (!cls || cls == gensym("newobj")) ? "patcher" : cls->name);
}

void jpatcher_openparent(t_jpatcher* x)
{
    if (t_jpatcher* p = x ? jpatcher_get_parentpatcher(x) : nullptr)
        object_method(p, gensym("vis"));
}

void jpatcher_opentoppatcher(t_jpatcher* x)
{
    if (t_jpatcher* p = x ? jpatcher_get_toppatcher(x) : nullptr)
        object_method(p, gensym("vis"));
}

// The first view that has a holder answers; with no such view the patcher's defrect is copied out.
// Null arguments give -1 and leave the rectangle alone.
t_kiv_err jpatcher_getrect_imp(t_jpatcher* x, t_rect* r, t_atom_long save)
{
    if (!x || !r)
        return -1;
    for (t_atom_long i = 0, n = x->views ? linklist_getsize(x->views) : 0; i < n; ++i) {
        object* v = static_cast<object*>(linklist_getindex(x->views, i));
        if (!patcherview_get_holder(v))
            continue;
        object_method(v, gensym(save ? "getsaverect" : "getrect"), r);
        return 0;
    }
    *r = x->defrect;
    return 0;
}

void jpatcher_pupdate(t_jpatcher* x, object* o)
{
    if (x && o)
        object_method(o, gensym("pupdate"), o, x);
}

void jpatcher_filechanged(t_jpatcher* x)
{
    if (!x)
        return;
    // A patcher inside a box reports to that box, any other to its associated object; with
    // neither, nothing is updated or notified.
    object* target = x->box ? x->box : x->assoc;
    if (!target || object_isnogood(target))
        return;
    t_jpatcher* top = jpatcher_get_toppatcher(x);
    jpatcher_pupdate(x, target);
    // Emptied before the notification below, so whoever reacts to it finds no old dependencies in
    // the list.
    if (top && top->dependencies)
        linklist_clear(top->dependencies);
    if (top)
        object_notify(top, gensym("pupdate"), nullptr);
}

void jpatcher_release_resources(t_jpatcher* x)
{
    if (x && x->filewatcher) {
        object_free(x->filewatcher);
        // Cleared so that a second call finds nothing to free.
        x->filewatcher = nullptr;
    }
}

}  // extern "C"

namespace kiv::patcher {

void add_file_messages(kivclass* c)
{
    using kiv::objects::as_method;
    // The messages registered with atomtype_cant take raw pointers, which a message typed in a
    // patcher could not supply.
    class_addmethod(c, as_method(&jpatcher_helpname), "helpname", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_openparent), "openparent", 0);
    class_addmethod(c, as_method(&jpatcher_opentoppatcher), "opentoppatcher", 0);
    class_addmethod(c, as_method(&jpatcher_pupdate), "pupdate", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_filechanged), "filechanged", 0);
    class_addmethod(c, as_method(&jpatcher_release_resources), "releaseresources", 0);
}

}  // namespace kiv::patcher
