// Reference-page names of object names, and the documentation questions about single methods.
#include <cstdio>
#include <cstring>
#include <string>

#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/nametab.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::docs {
namespace {

// Turns an object name into the name of its reference page and answers whether a single method
// counts as documented. A name goes through the help-name table first, and its prefix then decides
// whether the object's own "refpagename" method may replace the result. The file keeps no state of
// its own. Names are compared as symbol pointers, which works because gensym gives one symbol for
// one text.
bool begins(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool shares_with_mcwrapper(symbol* helpname)
{
    const t_nametab_helpfiles* files = nametab_filenames_for_helpname(helpname);
    if (!files)
        return false;
    for (t_atom_long i = 0; i < files->count && i < NAMETAB_HELPNAME_FILES; ++i)
        if (files->filenames[i] == gensym("mc.wrapper~"))
            return true;
    return false;
}

// The object's "refpagename" text written over the buffer's copy of the fallback; the fallback
// when the object has no such method or, when keep_empty is false, writes nothing.
std::string ask_object(object* x, const std::string& fallback, bool start_with_fallback)
{
    if (!x || !zgetfn(x, gensym("refpagename")))
        return fallback;
    char buffer[1024] = {};
    // With the fallback written in first, a method that writes nothing keeps it, while one that
    // empties the buffer gets an empty name. Without it, an empty answer means the fallback.
    if (start_with_fallback)
        std::snprintf(buffer, sizeof buffer, "%s", fallback.c_str());
    object_method(x, gensym("refpagename"), buffer, static_cast<t_atom_long>(sizeof buffer));
    buffer[sizeof buffer - 1] = 0;
    if (start_with_fallback || buffer[0])
        return buffer;
    return fallback;
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" {

symbol* object_refpage_objname2objname_ex(object* x, const char* name)
{
    if (!name)
        return gensym("");
    for (const char* own : {"zyt.qt.movie", "zyt.qt.grab", "zyt.qt.record"})
        if (std::strcmp(name, own) == 0)
            return gensym(name);
    char help[256] = {};
    // A name without a help name stands for itself, apart from "jpatcher", and the object is not
    // asked.
    if (!nametab_helpname(help, gensym(name)) || !help[0])
        return gensym(std::strcmp(name, "jpatcher") == 0 ? "patcher" : name);
    if (begins(name, "mc.")) {
        // If "mc.foo~" has the help name "foo~" and shares it with "mc.wrapper~", the page is
        // "mc.foo~". A help name that already has the prefix is not given a second one.
        if (shares_with_mcwrapper(gensym(help)) && !begins(help, "mc.")) {
            char prefixed[512];
            std::snprintf(prefixed, sizeof prefixed, "mc.%s", help);
            return gensym(prefixed);
        }
        return x ? gensym(ask_object(x, help, true).c_str()) : gensym(name);
    }
    if (begins(name, "mcs."))
        return x ? gensym(ask_object(x, help, true).c_str()) : gensym(help);
    return gensym(ask_object(x, help, false).c_str());
}

symbol* object_refpage_objname2objname(const char* name)
{
    return object_refpage_objname2objname_ex(nullptr, name);
}

void object_getrefpagefilename(object* x, char* buffer, long size)
{
    if (!x || !buffer || size <= 0 || !zgetfn(x, gensym("refpagename")))
        return;
    buffer[0] = 0;
    object_method(x, gensym("refpagename"), buffer, static_cast<t_atom_long>(size));
    buffer[size - 1] = 0;
}

void object_getrefpagefilename_ext(object* x, symbol*, char* buffer, long size)
{
    object_getrefpagefilename(x, buffer, size);
}

long object_classname_iswusk(symbol* name_space, symbol* name, symbol** out)
{
    if (!name || !begins(name->name, "wusk_") || (name_space && name_space != gensym("wusk")))
        return 0;
    // The 5 is the length of "wusk_", so "wusk_foo" gives "foo".
    if (out)
        *out = gensym(name->name + 5);
    return 1;
}

void object_gethelpfilename(object*, char*) {}

symbol* object_gethelpfiletab(object*)
{
    return gensym("");
}

long object_refpage_method_is_groupreference(object*, method_object* m)
{
    return m && object_attr_getlong(m, gensym("groupreference")) != 0;
}

long object_refpage_method_is_undocumented(object* x, method_object* m, long flags)
{
    if (!m)
        return 0;
    auto flag = [m](const char* name) { return object_attr_getlong(m, gensym(name)) != 0; };
    // Each flag lifts one reason only: with 0x200 set, "mcwrappermethod" no longer counts but
    // "snapshot" still does.
    if (flag("undocumented") || flag("obsolete") || (!(flags & REFPAGE_MCWRAPPER_DOCUMENTED) && flag("mcwrappermethod")) ||
        (!(flags & REFPAGE_SNAPSHOT_DOCUMENTED) && flag("snapshot")))
        return 1;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(m, gensym("undocumentedfor"), &ac, &av) != 0 || ac <= 0) {
        sysmem_freeptr(av);
        return 0;
    }
    long answer = 0;
    char help[512] = {};
    if (x && zgetfn(x, gensym("helpname"))) {
        object_method(x, gensym("helpname"), help);
        help[sizeof help - 1] = 0;
        // The method is undocumented just for the help names in this list, of which the first 32
        // entries are read; an empty help name matches none.
        for (t_atom_long i = 0; help[0] && i < ac && i < 32; ++i)
            if (atom_gettype(av + i) == atomtype_symbol && atom_getsym(av + i) == gensym(help))
                answer = 1;
    }
    sysmem_freeptr(av);
    return answer;
}

}  // extern "C"
