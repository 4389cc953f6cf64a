// The messages of the class "project" that answer for its folders, its device and its items'
// placement.
#include <cstring>
#include <string>

#include "kiv/sysmem.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/obex.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "classes/method_call.h"
#include "projects/project_class_internal.h"

using kiv::objects::as_method;

namespace {

// Answers messages sent to a project about its folders, its device and the placement of its items.
// The functions are thin: they pass the question to the project code or read a field, and return
// numbers cast to pointer values, because a method answers with a pointer. Results that don't fit
// go through out pointers. project_class_addmethods binds the functions to their message names,
// and senders reach them by those names.
void* as_answer(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

void* m_getprojectpath(t_project* x)
{
    return as_answer(project_getprojectfolder_impl(x, 1));
}

void* m_getprojectpath_default(t_project* x)
{
    return as_answer(project_getprojectfolder_impl(x, 0));
}

void* m_getpathlist(t_project* x)
{
    project_lookup_hold hold(x);
    return x->pathcache ? pathcache_fast_getpaths(x->pathcache) : nullptr;
}

// When the caller takes the array it also takes over freeing it with sysmem_freeptr. A caller who
// wants only the count leaves array null, and the ids are freed here.
void* m_getsearchpath(t_project* x, long* count, short** array)
{
    short* ids = nullptr;
    const long n = project_getsearchpath(x, &ids);
    if (count)
        *count = n;
    if (array)
        *array = ids;
    else if (ids)
        sysmem_freeptr(ids);
    return as_answer(n);
}

// The answer is an error code: 0 when a name was written, 1 when it came out empty.
void* m_getfoldername(t_project* x, char* out)
{
    project_getprojectfoldername(x, out);
    return as_answer(out[0] ? 0 : 1);
}

void* m_getdefaultpath(t_project* x)
{
    return as_answer(project_get_defaultpath(x));
}

void* m_isdevice(t_project* x)
{
    return as_answer(project_is_device(x));
}

void* m_getdevice(t_project* x, char* flag)
{
    return project_get_device(x, flag);
}

void* m_isfrozendevice(t_project* x, object** collective)
{
    return as_answer(project_is_frozendevice(x, collective));
}

void* m_ensuredevpath(t_project* x)
{
    const short dev = project_get_devpath(x);
    // Only a folder that exists is marked; an answer of 0 means there is no development folder.
    if (dev)
        project_devpath_mark(dev);
    return as_answer(dev);
}

void m_setunfreezing(t_project* x, t_atom_long flag)
{
    x->unfreezing = flag ? 1 : 0;
}

void m_setaqvdtype(t_project* x, t_atom_long code)
{
    x->aqvdtype = code;
}

void* m_getaqvdtype(t_project* x)
{
    return as_answer(x->aqvdtype);
}

// The device is looked up on the parent patcher. Without a patcher or an entry, both the answer
// and *out are null.
void* m_getplugdevice(t_project* x, object** out)
{
    void* device = nullptr;
    if (x->parentpatcher)
        object_obex_lookup(x->parentpatcher, gensym("##plugdevice##"), &device);
    if (out)
        *out = static_cast<object*>(device);
    return device;
}

// Takes a leading slash or backslash as absolute, and also a volume prefix such as "C:\dev" or
// "Disk:/dev".
bool absolute_text(const char* s)
{
    return s[0] == '/' || s[0] == '\\' || std::strstr(s, ":/") || std::strstr(s, ":\\");
}

// The last part of the path need not exist: it is split off and dropped, and the id of the folder
// around it is returned, or 0 on failure.
short enclosing_folder(const char* text)
{
    short vol = 0;
    char last[MAX_FILENAME_CHARS] = "";
    return path_frompotentialpathname(text, &vol, last) == 0 ? vol : 0;
}

// The path the project folder would have: the development path for a device project that
// has one, else the folder name inside the default folder. The answer is the id of the
// folder that would enclose it.
void* m_getpotentialprojectpathname(t_project* x, char* out)
{
    // Cleared first, so the returns of 0 for an unknown device leave an empty text. The buffer
    // must hold MAX_PATH_CHARS.
    out[0] = '\0';
    if (project_is_device(x) && x->devpathtype > 0 && x->devpath && x->devpath->name[0]) {
        const char* text = x->devpath->name;
        if (absolute_text(text)) {
            snprintf(out, MAX_PATH_CHARS, "%s", text);
            return as_answer(enclosing_folder(out));
        }
        short device = 0;
        // The sign chooses the source: a negative pluginvol is itself the folder id, a positive
        // one means the id is stored on the parent patcher, and 0 means there is no device folder.
        if (x->pluginvol < 0) {
            device = x->pluginvol;
        } else if (x->pluginvol > 0) {
            t_atom_long vol = 0;
            if (!x->parentpatcher || object_obex_lookuplong(x->parentpatcher, gensym("###pluginvol###"), &vol) != 0)
                return as_answer(0);
            device = short(vol);
        }
        char base[MAX_PATH_CHARS] = "";
        if (!device || path_toabsolutesystempath(device, "", base) != 0)
            return as_answer(0);
        while (*text == '.')
            ++text;
        // Exactly one slash joins the parts when base ends without one. With base "/devices/amp",
        // "./media" has lost its dot and gives "/devices/amp/media", and "media" gets the slash
        // added.
        snprintf(out, MAX_PATH_CHARS, "%s%s%s", base, *text == '/' || !*text ? "" : "/", text);
        return as_answer(enclosing_folder(out));
    }
    // Here out gets only the folder's name, not a full path; the caller has to combine it with the
    // folder id returned.
    char name[MAX_PATH_CHARS];
    project_getprojectfoldername(x, name);
    snprintf(out, MAX_PATH_CHARS, "%s", name);
    return as_answer(project_get_defaultpath(x));
}

// The item's local field is the reverse of the flag: wanting the global file stores 0. Null means
// that no item has the name. No update is requested here; that is the separate "update" message.
void* m_setfilewantsglobal(t_project* x, const char* name, t_atom_long flag)
{
    t_dataspec* spec = project_finditem_anywhere(x, name);
    if (spec)
        spec->local = flag ? 0 : 1;
    return spec;
}

void* m_filewantsglobal(t_project* x, const char* name)
{
    const t_dataspec* spec = project_finditem_anywhere(x, name);
    // An unknown name answers 0, the same as an item kept local.
    return as_answer(spec && !spec->local ? 1 : 0);
}

// Only sets the queue element; the update itself doesn't run inside this call.
void m_update(t_project* x)
{
    qelem_set(x->update);
}

void* m_inspector_title(t_project*, symbol** out)
{
    if (out)
        *out = gensym_tr("Project Inspector");
    return nullptr;
}

void* m_inspector_rect(t_project*, long* width, long* height)
{
    if (width)
        *width = 400;
    if (height)
        *height = 280;
    return nullptr;
}

void* m_clone(t_project* x, symbol* newname, t_atom_long destination)
{
    return project_clone(x, newname, short(destination));
}

// Gives messages that need no work here a method to reach, with null as the answer.
void* m_nothing(t_project*)
{
    return nullptr;
}

}  // namespace

void project_class_addmethods(kivclass* c)
{
    struct Row {
        const char* name;
        method fn;
    };
    const Row rows[] = {
        {"getprojectpath", as_method(&m_getprojectpath)},
        {"getprojectpath_default", as_method(&m_getprojectpath_default)},
        {"getpathlist", as_method(&m_getpathlist)},
        {"getsearchpath", as_method(&m_getsearchpath)},
        {"getfoldername", as_method(&m_getfoldername)},
        {"getdefaultpath", as_method(&m_getdefaultpath)},
        {"isdevice", as_method(&m_isdevice)},
        {"getdevice", as_method(&m_getdevice)},
        {"isfrozendevice", as_method(&m_isfrozendevice)},
        {"ensuredevpath", as_method(&m_ensuredevpath)},
        {"setunfreezing", as_method(&m_setunfreezing)},
        {"setaqvdtype", as_method(&m_setaqvdtype)},
        {"getaqvdtype", as_method(&m_getaqvdtype)},
        {"getplugdevice", as_method(&m_getplugdevice)},
        {"getpotentialprojectpathname", as_method(&m_getpotentialprojectpathname)},
        {"setfilewantsglobal", as_method(&m_setfilewantsglobal)},
        {"filewantsglobal", as_method(&m_filewantsglobal)},
        {"update", as_method(&m_update)},
        {"inspector_title", as_method(&m_inspector_title)},
        {"inspector_rect", as_method(&m_inspector_rect)},
        {"clone", as_method(&m_clone)},
        {"vis", as_method(&m_nothing)},
        {"buildtohandle", as_method(&m_nothing)},
        {"parentpatcher_changed", as_method(&m_nothing)},
    };
    // The functions take plain C arguments and as_method drops their signatures, so a sender must
    // pass exactly the parameters the function declares. Changing a parameter list means changing
    // all its senders.
    for (const Row& r : rows)
        class_addmethod(c, r.fn, r.name, atomtype_cant, 0);
}
