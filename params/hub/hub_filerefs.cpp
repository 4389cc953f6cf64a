// The hub's File parameters as a host sees them: their count and names, the files the host
// opens, clears and decodes for them, and the host told when a path changes.
#include "hub/hub_filerefs.h"

#include <algorithm>

#include "classes/method_call.h"
#include "hub/hub_restore.h"
#include "hub/param_hub.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/obex.h"
#include "kiv/object.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// set_file passes this code, or-ed with kWriteThrough, as the context in which the owner's value
// is written.
constexpr t_atom_long kFileRefCode = 2310;

// The names are resolved once and kept, so later calls pass ready symbols instead of looking up
// text.
struct FileRefSyms {
    symbol* filerefprogress = gensym("filerefprogress");
    symbol* decodemode = gensym("decodemode");
    symbol* fileref_indecode = gensym("fileref_indecode");
    symbol* fileref_changed = gensym("fileref_changed");
};

const FileRefSyms& fileref_syms()
{
    // Built at the first call rather than at load time, so gensym is not run during static
    // initialisation.
    static const FileRefSyms s;
    return s;
}

// A negative count marks a set that was not counted yet. param_hub_gather starts the count at 0,
// so a hub without File parameters does not gather again on the next call.
void gather_if_never(t_param_hub* x)
{
    if (!x->state->current || x->state->current->fileref_count < 0) {
        // The gather fills only the spare set; the swap makes it current. Without the second call
        // the caller would still read the old count.
        param_hub_gather(x, 1);
        param_hub_swap_data(x);
    }
}

// The listed File parameter of the long name that has an owner.
t_param_object* fileref(t_param_hub* x, symbol* name)
{
    const HubData* d = x->state->current;
    // Nothing is gathered here, so before the first gather a call by name finds no parameter and
    // has no effect.
    if (!d || !name)
        return nullptr;
    // Symbols are compared by pointer, and the first match decides: if that one has no owner the
    // result is null, even if a later entry has the same name.
    auto at = std::find_if(d->filerefs.begin(), d->filerefs.end(),
                           [name](const t_param_object* p) { return p->parameter_longname == name; });
    return at != d->filerefs.end() && (*at)->owner ? *at : nullptr;
}

// Sets the file fields without notifications; during a restore the path is recorded, else the
// owner gets it as its value.
void set_file(t_param_hub* x, t_param_object* p, symbol* name, symbol* display, symbol* folder, symbol* path)
{
    // The three fields are set before the value is written, so code run by the owner's write
    // already reads the new path and texts.
    p->parameter_fileref_path = path;
    p->parameter_fileref_displayname = display;
    p->parameter_fileref_displaypath = folder;
    atom a;
    atom_setsym(&a, path);
    if (param_hub_record_restore(x, name, 1, &a))
        return;
    in_parameter_context(kFileRefCode | kWriteThrough, p, [p, &a] { object_setvalueof(p->owner, 1, &a); });
}

// Replaces a null symbol from the host with the empty one, so the file fields and atoms hold a
// real symbol.
symbol* or_empty(symbol* s)
{
    return s ? s : param_syms().empty;
}

}  // namespace

t_kiv_err param_hub_getfilerefcount(t_param_hub* x, t_atom_long* count)
{
    gather_if_never(x);
    // With no set, or a count still negative, the host gets 0: a count of -1 is raised to 0 by the
    // max.
    if (count)
        *count = x->state->current ? std::max<t_atom_long>(x->state->current->fileref_count, 0) : 0;
    return 0;
}

t_kiv_err param_hub_getfilerefname(t_param_hub* x, t_atom_long index, const char** text)
{
    // Does not gather by itself. With two File parameters, 0 and 1 give names, while -1 and 2 give
    // the empty text. The pointer is the symbol's own text, so the caller must not free it.
    const HubData* d = x->state->current;
    const bool inside = d && index >= 0 && index < static_cast<t_atom_long>(d->filerefs.size());
    if (text)
        *text = inside ? d->filerefs[static_cast<size_t>(index)]->parameter_longname->name : "";
    return 0;
}

t_kiv_err param_hub_openfileref(t_param_hub* x, symbol* name, symbol* display, symbol* folder, symbol* path)
{
    if (t_param_object* p = fileref(x, name))
        set_file(x, p, name, or_empty(display), or_empty(folder), or_empty(path));
    return 0;
}

// Takes the same route as opening a file, with three empty symbols, so a clear during a restore is
// recorded too.
t_kiv_err param_hub_clearfileref(t_param_hub* x, symbol* name)
{
    if (t_param_object* p = fileref(x, name))
        set_file(x, p, name, param_syms().empty, param_syms().empty, param_syms().empty);
    return 0;
}

t_kiv_err param_hub_filerefprogress(t_param_hub* x, symbol* name, double progress)
{
    if (t_param_object* p = fileref(x, name))
        object_attr_setfloat(p->owner, fileref_syms().filerefprogress, progress);
    return 0;
}

t_kiv_err param_hub_filerefdecodemode(t_param_hub* x, symbol* name, t_atom_long* mode)
{
    // An unknown name leaves mode untouched and still returns 0, so the caller must set it
    // beforehand.
    if (t_param_object* p = fileref(x, name); p && mode)
        *mode = object_attr_getlong(p->owner, fileref_syms().decodemode);
    return 0;
}

// The mark is a plain 1 kept on the parameter, not a counter: after two begins, one end clears it.
t_kiv_err param_hub_filerefdecode_begin(t_param_hub* x, symbol* name)
{
    if (t_param_object* p = fileref(x, name))
        object_obex_storelong(p, fileref_syms().fileref_indecode, 1);
    return 0;
}

t_kiv_err param_hub_filerefdecode_end(t_param_hub* x, symbol* name)
{
    if (t_param_object* p = fileref(x, name))
        object_obex_storelong(p, fileref_syms().fileref_indecode, 0);
    return 0;
}

void param_object_fileref_changed(t_param_object* p)
{
    t_param_hub* x = p->owner ? as_hub(param_object_get_hub(p)) : nullptr;
    // The lookup must return this very parameter. One that is unlisted, or that shares its long
    // name with an earlier listed one, is not reported.
    if (!x || !x->plug_device || fileref(x, p->parameter_longname) != p)
        return;
    atom av[2];
    atom_setsym(av, p->parameter_longname);
    atom_setsym(av + 1, or_empty(p->parameter_fileref_path));
    atom rv;
    object_method_typed(x->plug_device, fileref_syms().fileref_changed, 2, av, &rv);
}

void param_hub_filerefs_addmethods(kivclass* c)
{
    hub_add_methods(c, {
        {as_method(&param_hub_getfilerefcount), "getfilerefcount"},
        {as_method(&param_hub_getfilerefname), "getfilerefname"},
        {as_method(&param_hub_openfileref), "openfileref"},
        {as_method(&param_hub_clearfileref), "clearfileref"},
        {as_method(&param_hub_filerefprogress), "filerefprogress"},
        {as_method(&param_hub_filerefdecodemode), "filerefdecodemode"},
        {as_method(&param_hub_filerefdecode_begin), "filerefdecode_begin"},
        {as_method(&param_hub_filerefdecode_end), "filerefdecode_end"},
    });
}

}  // namespace kiv::params
