// A project's folder, its development folder and the default folders new projects go into.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/obex.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "projects/project.h"

namespace fs = std::filesystem;

namespace {

// Works out which folder on disk a project uses: a device's development folder, a subfolder named
// after the project, or one of two default folders shared by all projects.
// project_getprojectfolder_impl ties these together, asking project_get_devpath first and falling
// back to project_get_defaultpath. Texts become folder ids through folder_id and go back through
// system_path, with 0 and the empty string standing for no folder. Results are remembered in
// x->resolveddevpath and s_defaults, so whoever changes a path must clear or rewrite them. Several
// of the getters also create folders as they resolve them.
constexpr t_atom_ulong kPluginEdition = 8;
constexpr const char* kMarker = ".aqvd_devpath";
constexpr const char* kProjectsName = "Projects";
constexpr const char* kOldProjectsName = "Kiv 6 Projects";
constexpr const char* kDevicesName = "Kiv for Arvo Devices";

// An id of 0 means the folder is not resolved yet. The path can be set while the id is 0, because
// project_setdefaultpotentialpath records the text of a folder that may not exist.
struct DefaultFolder {
    short id = 0;
    symbol* path = nullptr;
};
// Slot 0 serves ordinary projects and slot 1 devices; default_of picks between them.
DefaultFolder s_defaults[2];

DefaultFolder& default_of(long isdevice)
{
    return s_defaults[isdevice ? 1 : 0];
}

const char* expected_name(long isdevice)
{
    return isdevice ? kDevicesName : kProjectsName;
}

std::string system_path(short folder)
{
    char text[MAX_PATH_CHARS] = "";
    return folder && path_toabsolutesystempath(folder, "", text) == 0 ? std::string(text) : std::string();
}

// The added slash makes the whole text count as a folder: "/a/b" is looked up as "/a/b/". If a
// name is still left over after the lookup, the last part was not a folder and the answer is 0.
short folder_id(const std::string& text)
{
    short id = 0;
    char name[MAX_FILENAME_CHARS] = "";
    std::string t = text;
    if (t.empty())
        return 0;
    if (t.back() != '/')
        t += '/';
    return path_frompathname(t.c_str(), &id, name) == 0 && !name[0] ? id : 0;
}

// Folders are made for a project's development path only inside the user's home folder: the
// path comes from project files and device patchers.
bool inside_home(const fs::path& p)
{
    const std::string home = system_path(path_userfolder());
    if (home.empty())
        return false;
    std::error_code ec;
    // weakly_canonical follows links in the part of the path that exists and accepts a tail that
    // does not, so a link inside the home folder is judged by where it leads.
    const fs::path resolved = fs::weakly_canonical(p, ec);
    if (ec)
        return false;
    const fs::path base = fs::weakly_canonical(fs::path(home), ec);
    if (ec)
        return false;
    const fs::path rel = resolved.lexically_relative(base);
    // With home "/home/u", "/home/u/dev" gives "dev" and passes, while "/home/w" gives "../w" and
    // is refused. The home folder itself gives "." and passes.
    return !rel.empty() && *rel.begin() != "..";
}

// The folder the text names: found, or made when allowed and inside the home folder.
short resolve_or_make(const fs::path& p, bool create)
{
    const fs::path norm = p.lexically_normal();
    // A folder that already exists is returned wherever it lies; the home check limits creation
    // only.
    if (short id = folder_id(norm.string()))
        return id;
    if (!create || !inside_home(norm))
        return 0;
    std::error_code ec;
    fs::create_directories(norm, ec);
    // The error code decides, not the return value, since create_directories also returns false
    // when there was nothing to make. The id has to be looked up again because the folder had none
    // before.
    return ec ? 0 : folder_id(norm.string());
}

bool is_absolute_text(const char* s)
{
    // The drive or volume forms are searched for anywhere in the text, so "C:/x" and "disk:/x"
    // both count as absolute.
    return s[0] == '/' || s[0] == '\\' || std::strstr(s, ":/") || std::strstr(s, ":\\");
}

// An absolute name in the system's form ("/a/b"); unchanged when it cannot be converted.
std::string system_text(const char* text)
{
    char conformed[MAX_PATH_CHARS];
    if (path_nameconform(text, conformed, PATH_STYLE_SLASH, PATH_TYPE_BOOT) == 0 && conformed[0] == '/')
        return conformed;
    return text;
}

object* app_object()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

// The device folder that a development path of type 1 is relative to; 0 when none.
short device_folder(t_project* x)
{
    // A negative pluginvol is itself the folder. A positive one only tells that there is a folder,
    // whose id is then read from the parent patcher; without that patcher or entry the answer is
    // 0.
    if (x->pluginvol < 0)
        return x->pluginvol;
    if (x->pluginvol == 0 || !x->parentpatcher)
        return 0;
    t_atom_long vol = 0;
    return object_obex_lookuplong(x->parentpatcher, gensym("###pluginvol###"), &vol) == 0 ? short(vol) : 0;
}

bool valid_name(t_project* x, const char* where)
{
    if (x->name && x->name->name[0])
        return true;
    object_warn(reinterpret_cast<object*>(x), "project has invalid name (%s): what went wrong?", where);
    return false;
}

}  // namespace

bool project_may_create(t_project* x)
{
    if (kiv_target_flags_get() & kPluginEdition)
        return false;
    // A frozen device may have folders made for it only while it is being unfreezing.
    return !(project_is_frozendevice(x, nullptr) && !x->unfreezing);
}

void project_devpath_mark(short folder)
{
    const std::string dir = system_path(folder);
    // Callers may mark the same folder repeatedly: an existing marker ends the call here, as does
    // a folder outside home.
    if (dir.empty() || path_exists(folder, kMarker) || !inside_home(fs::path(dir)))
        return;
    t_filehandle fh = nullptr;
    if (path_createsysfile(kMarker, folder, 0, &fh) == 0 && fh)
        sysfile_close(fh);
}

short project_get_devpath(t_project* x)
{
    if (!x || !project_is_device(x) || x->devpathtype <= 0 || !x->devpath || !x->devpath->name[0])
        return 0;
    // Only a found folder is remembered. A result of 0 is stored too but fails this test, so the
    // next call tries again.
    if (x->resolveddevpath)
        return x->resolveddevpath;
    const bool create = project_may_create(x);
    const char* text = x->devpath->name;
    short found = 0;
    if (x->devpathtype == PROJECT_DEVPATH_RELATIVE) {
        const std::string base = system_path(device_folder(x));
        if (base.empty())
            return 0;
        const char* rest = text;
        // Strips the leading "./" of the stored form: "./dev" leaves "dev", and "./../dev" leaves
        // "../dev", which still climbs out of the device folder. No leading slash may remain,
        // because joining an absolute path to base would discard base.
        while (*rest == '.')
            ++rest;
        while (*rest == '/' || *rest == '\\')
            ++rest;
        found = resolve_or_make(fs::path(base) / rest, create);
    } else if (x->devpathtype == PROJECT_DEVPATH_ABSOLUTE && is_absolute_text(text)) {
        // A text that is not absolute would name the root itself, whose walk is the whole disk.
        const fs::path p = fs::path("/") / fs::path(system_text(text)).relative_path();
        // Compared after normalising, so that "/a/.." is also recognised as the root and left
        // unresolved.
        if (p.lexically_normal() != fs::path("/"))
            found = resolve_or_make(p, create);
    }
    x->resolveddevpath = found;
    return found;
}

void project_getprojectfoldername(t_project* x, char* out)
{
    // out must hold MAX_PATH_CHARS bytes. It stays empty when the project has no name or when a
    // development folder is in use, since that folder is the project folder itself.
    out[0] = '\0';
    if (!x->name)
        return;
    if (project_is_device(x) && x->devpathtype > 0 && project_get_devpath(x))
        return;
    std::string name = x->name->name;
    // "Synth.aqvd" becomes "Synth Project".
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".aqvd") == 0)
        name.resize(name.size() - 5);
    snprintf(out, MAX_PATH_CHARS, "%s Project", name.c_str());
}

short project_getprojectfolder_impl(t_project* x, long withdevpath)
{
    if (!x || !valid_name(x, "project_getprojectfolder()"))
        return 0;
    const short dev = project_get_devpath(x);
    if (withdevpath && dev) {
        project_devpath_mark(dev);
        return dev;
    }
    const short defaultfolder = project_get_defaultpath(x);
    short base = 0;
    // The caller wants no development folder but the project sits in one, so it is sent back to a
    // folder under the default one. Setting devpathtype to -1 must come before
    // project_getprojectfoldername below, which would otherwise return an empty name.
    if (!withdevpath && x->folder && x->folder == dev) {
        base = defaultfolder;
        x->devpathtype = -1;
    } else if (x->folder && x->folder != PROJECT_NO_FOLDER) {
        // A folder already assigned is kept, except that the shared default folder is reported as
        // 0, meaning the project has none of its own.
        return x->folder == defaultfolder ? 0 : x->folder;
    } else {
        base = defaultfolder;
        if (!withdevpath)
            x->devpathtype = -1;
    }
    char name[MAX_PATH_CHARS];
    project_getprojectfoldername(x, name);
    short answer = base;
    if (name[0] && base) {
        short sub = 0;
        // An existing subfolder is reused before a new one is made; when creation is not allowed
        // or fails, the answer is 0.
        if (path_getpath(base, name, &sub) == 0 && sub)
            answer = sub;
        else if (project_may_create(x) && path_createfolder(base, name, &sub) == 0)
            answer = sub;
        else
            answer = 0;
    }
    return answer == defaultfolder ? 0 : answer;
}

void project_set_devpath(t_project* x, symbol* path, long apply)
{
    if (!x)
        return;
    if (!project_is_device(x)) {
        x->devpath = gensym(".");
        return;
    }
    // A null path stands for ".", the device's own folder. The text is then rewritten to the form
    // devpathtype asks for, so the type must be set before this call.
    std::string text = path ? path->name : ".";
    const std::string plugin = system_path(device_folder(x));
    if (x->devpathtype == PROJECT_DEVPATH_ABSOLUTE) {
        if (!is_absolute_text(text.c_str()) && !plugin.empty()) {
            std::string rest = text;
            while (!rest.empty() && rest[0] == '.')
                rest.erase(0, 1);
            // With the device in "/d/amp", "./dev" loses its dot and then its slash and is stored
            // as "/d/amp/dev".
            text = (fs::path(plugin) / fs::path(rest).relative_path()).lexically_normal().string();
        } else {
            text = system_text(text.c_str());
        }
    } else if (x->devpathtype == PROJECT_DEVPATH_RELATIVE && !plugin.empty() && is_absolute_text(text.c_str())) {
        // With the device in "/d/amp", "/d/dev" is stored as "./../dev", the form
        // project_get_devpath takes apart.
        text = "./" + fs::path(text).lexically_normal().lexically_relative(fs::path(plugin)).string();
    }
    x->devpath = gensym(text.c_str());
    // Both remembered results must be cleared before the folder is asked for again, or the old
    // development folder or the old x->folder would be returned.
    x->resolveddevpath = 0;
    x->folder = 0;
    x->folder = project_getprojectfolder_impl(x, 1);
    if (apply) {
        project_devpath_mark(project_get_devpath(x));
        project_searchpath_addself(x);
        project_pathcache_rebuild(x);
    }
}

// ---- default folders ----

short project_setdefaultpath(short vol, long isdevice)
{
    if (!vol)
        return 0;
    const char* wanted = expected_name(isdevice);
    char own[MAX_FILENAME_CHARS] = "";
    short parent = 0;
    path_getname(vol, own, &parent);
    short base = vol;
    const char* name = wanted;
    // vol may be the default folder itself or the folder to hold it. Given "/u/Projects" the base
    // becomes "/u", which avoids "/u/Projects/Projects". A folder with the older name is kept
    // under that name, for ordinary projects only.
    if (!isdevice && std::strcmp(own, kOldProjectsName) == 0 && parent) {
        base = parent;
        name = kOldProjectsName;
    } else if (std::strcmp(own, wanted) == 0 && parent) {
        base = parent;
    }
    short folder = 0;
    if (path_getpath(base, name, &folder) != 0 || !folder)
        if (path_createfolder(base, name, &folder) != 0)
            return 0;
    DefaultFolder& d = default_of(isdevice);
    // Must run before the slot is overwritten, because it acts on the id still stored there.
    if (d.id != folder)
        project_clean_defaultpath(isdevice);
    d.id = folder;
    d.path = gensym(system_path(folder).c_str());
    return folder;
}

short project_get_defaultpath(t_project* x)
{
    // A null project is treated as an ordinary one.
    const long isdevice = x && project_is_device(x) ? 1 : 0;
    DefaultFolder& d = default_of(isdevice);
    if (d.id)
        return d.id;
    short vol = 0;
    if (object* app = app_object()) {
        symbol* pref = object_attr_getsym(app, gensym(isdevice ? "defaultk4adevicesfolder" : "defaultprojectsfolder"));
        // An existing folder, else the folder that would hold it.
        if (pref && pref->name[0] && !(vol = folder_id(pref->name))) {
            char last[MAX_FILENAME_CHARS] = "";
            if (path_frompotentialpathname(pref->name, &vol, last) != 0)
                vol = 0;
        }
    }
    // Reached when the preference is missing, empty or cannot be resolved.
    if (!vol)
        vol = path_userkivfolder();
    return project_setdefaultpath(vol, isdevice);
}

void project_clean_defaultpath(long isdevice)
{
    DefaultFolder& d = default_of(isdevice);
    if (!d.id)
        return;
    t_folderstate* state = path_openfolder_flags(d.id, 0);
    if (!state)
        return;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    // One listing call is enough: if it yields no entry the folder is empty and may be deleted.
    // The id stays in the slot, and the callers here replace it right afterwards.
    const bool empty = !path_foldernextfile(state, &type, name, 0);
    path_closefolder(state);
    char own[MAX_FILENAME_CHARS] = "";
    short parent = 0;
    if (empty && path_getname(d.id, own, &parent) == 0 && parent)
        path_deletefolder(parent, own);
}

void project_setdefaultpotentialpath(char* text, long isdevice)
{
    if (!text)
        return;
    short folder = 0;
    char last[MAX_FILENAME_CHARS] = "";
    // text is both input and output and must hold MAX_PATH_CHARS bytes. When it cannot be resolved
    // it is emptied and the slot keeps its value.
    if (path_frompotentialpathname(text, &folder, last) != 0) {
        text[0] = '\0';
        return;
    }
    const char* wanted = expected_name(isdevice);
    std::string base = system_path(folder);
    std::string chosen;
    if (!last[0]) {
        char own[MAX_FILENAME_CHARS] = "";
        path_getname(folder, own, nullptr);
        const bool expected = std::strcmp(own, wanted) == 0 || (!isdevice && std::strcmp(own, kOldProjectsName) == 0);
        // A chosen folder that already bears an expected name is used as it is; otherwise the
        // expected name is added below it.
        chosen = expected ? base : (fs::path(base) / wanted).string();
    } else if (std::strcmp(last, kOldProjectsName) == 0 ||
               (std::strcmp(last, kDevicesName) == 0 && folder == path_userdocfolder())) {
        const std::string product = system_path(path_userkivfolder());
        if (product.empty())
            return;
        chosen = (fs::path(product) / wanted).string();
    } else {
        chosen = (fs::path(base) / wanted).string();
    }
    if (chosen.empty())
        return;
    project_clean_defaultpath(isdevice);
    DefaultFolder& d = default_of(isdevice);
    // Nothing is created here. If the folder does not exist the id is 0 and only the text is
    // recorded, leaving project_get_defaultpath to resolve it later.
    d.id = folder_id(chosen);
    d.path = gensym(chosen.c_str());
    snprintf(text, MAX_PATH_CHARS, "%s", chosen.c_str());
}

void project_getdefaultpotentialpath(char* out, long isdevice)
{
    out[0] = '\0';
    DefaultFolder& d = default_of(isdevice);
    // The recorded text goes first because it may name a folder that has no id yet.
    if (d.path && d.path->name[0]) {
        snprintf(out, MAX_PATH_CHARS, "%s", d.path->name);
        return;
    }
    short id = d.id;
    if (!id) {
        const short product = path_finduserkivfolder();
        // Looks without creating; out stays empty when the folder is not there.
        if (!product || path_getpath(product, expected_name(isdevice), &id) != 0)
            return;
    }
    d.id = id;
    d.path = gensym(system_path(id).c_str());
    snprintf(out, MAX_PATH_CHARS, "%s", d.path->name);
}

short project_getdefaultpotentialvol(long isdevice)
{
    // Reports the remembered id only, so it is 0 until another call has filled the slot.
    if (isdevice)
        return s_defaults[1].id;
    return s_defaults[0].id;
}

void project_defaultfolders_forget(void)
{
    s_defaults[0] = DefaultFolder{};
    s_defaults[1] = DefaultFolder{};
}
