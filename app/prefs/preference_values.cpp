// The application's valued preferences on "kiv": their declarations and what each accessor does
// beyond storing a value.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jundolog.h"
#include "kiv/json.h"
#include "kiv/jwind_list.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "kiv/translate.h"
#include "prefs/preference_tables.h"
#include "prefs/preferences.h"
#include "prefs/simpleprefs.h"
#include "projects/project.h"

namespace kiv::app {
namespace {

using pref_getter = t_kiv_err (*)(object*, void*, t_atom_long*, atom**);
using pref_setter = t_kiv_err (*)(object*, void*, t_atom_long, atom*);

// Longest folder or editor text kept.
constexpr size_t kPrefMaxText = 2048;

symbol* pref_empty()
{
    return gensym("");
}

// Module-held values, main thread only.
double s_refreshrate = 30.0;
symbol* s_crashrecovery = nullptr;
symbol* s_externaleditor = nullptr;
symbol* s_gfxengine = nullptr;
symbol* s_default_template = nullptr;
symbol* s_vstscan = nullptr;
symbol* s_uvq_log_name = nullptr;
symbol* s_uvq_log_folder = nullptr;
symbol* s_wusk_log_file = nullptr;
symbol* s_wusk_log_folder = nullptr;
t_atom_long s_wusk_log_level = 1;

symbol* pref_or_empty(symbol* s)
{
    return s ? s : pref_empty();
}

symbol* pref_gfxengine()
{
    return s_gfxengine ? s_gfxengine : gensym("glcore");
}

t_kiv_err pref_answer(t_atom_long* ac, atom** av, const atom& value)
{
    if (!ac || !av)
        return -2;
    long count = static_cast<long>(*ac);
    char allocated = 0;
    if (atom_alloc(&count, av, &allocated) != 0)
        return -1;
    *ac = 1;
    **av = value;
    return 0;
}

t_kiv_err pref_answer_long(t_atom_long* ac, atom** av, t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return pref_answer(ac, av, a);
}

t_kiv_err pref_answer_float(t_atom_long* ac, atom** av, double v)
{
    atom a;
    atom_setfloat(&a, v);
    return pref_answer(ac, av, a);
}

t_kiv_err pref_answer_sym(t_atom_long* ac, atom** av, symbol* v)
{
    atom a;
    atom_setsym(&a, pref_or_empty(v));
    return pref_answer(ac, av, a);
}

symbol* pref_sym_arg(t_atom_long ac, atom* av)
{
    return ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : pref_empty();
}

// At most kPrefMaxText bytes of the value.
std::string pref_bounded(symbol* s)
{
    const char* text = s && s->name ? s->name : "";
    return std::string(text, strnlen(text, kPrefMaxText));
}

symbol* pref_attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, gensym("getname"))) : nullptr;
}

// ---- scheduler ----

t_kiv_err get_refreshrate(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_float(ac, av, s_refreshrate);
}
t_kiv_err set_refreshrate(object*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        s_refreshrate = atom_getfloat(av);
    return 0;
}

t_kiv_err get_setinterval(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_float(ac, av, g_timer_increment);
}
t_kiv_err set_setinterval(object*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        systimer_setinterval(atom_getfloat(av));
    return 0;
}

t_kiv_err get_setslop(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_float(ac, av, sched_setslop(-1, nullptr));
}
t_kiv_err set_setslop(object*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        sched_setslop(atom_getfloat(av), nullptr);
    return 0;
}

t_kiv_err get_setpollthrottle(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_long(ac, av, sched_setpollthrottle(-1, nullptr));
}
t_kiv_err set_setpollthrottle(object*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        sched_setpollthrottle(static_cast<long>(atom_getlong(av)), nullptr);
    return 0;
}

t_kiv_err get_setqueuethrottle(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_long(ac, av, sched_setqueuethrottle(-1, nullptr));
}
t_kiv_err set_setqueuethrottle(object*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        sched_setqueuethrottle(static_cast<long>(atom_getlong(av)), nullptr);
    return 0;
}

t_kiv_err get_setsysqelemthrottle(object*, void*, t_atom_long* ac, atom** av)
{
    long old = 0;
    sysqelem_setthrottle(-1, &old);
    return pref_answer_long(ac, av, old);
}
t_kiv_err set_setsysqelemthrottle(object*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        sysqelem_setthrottle(static_cast<long>(atom_getlong(av)), nullptr);
    return 0;
}

// ---- preferences that stand for another attribute of "kiv" ----

struct PrefForward {
    const char* preference;
    const char* target;
};

constexpr PrefForward kPrefForwards[] = {
    {"seteventinterval", "eventinterval"},   {"setmixergbitmode", "mixergbitmode"},
    {"setmixerlatency", "mixerlatency"},     {"setmixerramptime", "mixerramptime"},
    {"setmixerparallel", "mixerparallel"},   {"setscrollbarmode", "scrollbarmode"},
    {"setarrowkeysscrollpatcher", "arrowkeysscrollpatcher"}, {"setnativefontpanel", "nativefontpanel"},
};

symbol* pref_forward_target(void* attr)
{
    if (symbol* name = pref_attr_name(attr))
        for (const PrefForward& f : kPrefForwards)
            if (std::strcmp(f.preference, name->name) == 0)
                return gensym(f.target);
    return nullptr;
}

t_kiv_err get_forward(object* x, void* attr, t_atom_long* ac, atom** av)
{
    symbol* target = pref_forward_target(attr);
    if (!x || !target)
        return -1;
    return object_attr_getvalueof(x, target, ac, av);
}

t_kiv_err set_forward(object* x, void* attr, t_atom_long ac, atom* av)
{
    symbol* target = pref_forward_target(attr);
    if (!x || !target || ac < 1 || !av)
        return -1;
    const t_kiv_err err = object_attr_setvalueof(x, target, ac, av);
    if (target == gensym("scrollbarmode"))
        jwind_refreshscrollbarmode();
    return err;
}

// ---- files and folders ----

// The project layer keeps the default folders: kind 0 for projects, 1 for device projects.
long projects_folder_kind(void* attr)
{
    return pref_attr_name(attr) == gensym("defaultprojectsfolder") ? 0 : 1;
}
t_kiv_err get_projectsfolder(object*, void* attr, t_atom_long* ac, atom** av)
{
    char text[MAX_PATH_CHARS];
    project_getdefaultpotentialpath(text, projects_folder_kind(attr));
    return pref_answer_sym(ac, av, gensym(text));
}
t_kiv_err set_projectsfolder(object*, void* attr, t_atom_long ac, atom* av)
{
    char text[MAX_PATH_CHARS];
    snprintf(text, sizeof text, "%s", pref_bounded(pref_sym_arg(ac, av)).c_str());
    project_setdefaultpotentialpath(text, projects_folder_kind(attr));
    return 0;
}

// A proxy address without the user name and password it may carry ("scheme://user:pass@host").
std::string pref_without_credentials(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", from);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < from)
        return url;
    return url.substr(0, from) + url.substr(at + 1);
}

t_kiv_err get_urlproxyname(object*, void*, t_atom_long* ac, atom** av)
{
    // The web-view layer keeps no proxy file here.
    return pref_answer_sym(ac, av, pref_empty());
}
t_kiv_err set_urlproxyname(object* x, void*, t_atom_long ac, atom* av)
{
    const std::string given = pref_sym_arg(ac, av)->name;
    const std::string kept = pref_without_credentials(given);
    if (kept != given)
        object_warn(nullptr, "URL Proxy: the user name and password are not kept");
    if (x)
        object_attr_setsym(x, gensym("kivurlproxy"), gensym(kept.c_str()));
    return 0;
}

// A folder name kept only when it names an existing folder, else the empty symbol.
symbol* pref_existing_folder(symbol* s)
{
    std::string name = pref_bounded(s);
    if (name.empty())
        return pref_empty();
    char buffer[kPrefMaxText + 1] = {};
    std::memcpy(buffer, name.data(), name.size());
    short path = 0;
    t_fourcc type = 0;
    const t_fourcc folder = FILEFORMAT_FOLDER_TYPE;
    if (locatefile_extended(buffer, &path, &type, &folder, 1) == 0 && type == folder)
        return gensym(name.c_str());
    // An absolute name the search does not reach: the folder itself.
    char file[MAX_FILENAME_CHARS] = {};
    char native[MAX_PATH_CHARS] = {};
    std::error_code ec;
    if (path_frompotentialpathname(name.c_str(), &path, file) == 0 &&
        path_toabsolutesystempath(path, file, native) == 0 && std::filesystem::is_directory(native, ec))
        return gensym(name.c_str());
    return pref_empty();
}

// ---- interface ----

t_kiv_err get_crashrecovery(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_sym(ac, av, s_crashrecovery ? s_crashrecovery : gensym("Ask"));
}
t_kiv_err set_crashrecovery(object*, void*, t_atom_long ac, atom* av)
{
    s_crashrecovery = pref_sym_arg(ac, av);
    undolog_setrecoverydisabled(s_crashrecovery == gensym("Never") ? 1 : 0);
    return 0;
}

// The editor's name: a path loses its folders and its suffix; a plain name is kept whole.
std::string pref_editor_name(const std::string& value)
{
    const size_t slash = value.rfind('/');
    if (slash == std::string::npos)
        return value;
    std::string base = value.substr(slash + 1);
    // Only a dot in the last name starts a suffix.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    return base;
}

t_kiv_err get_externaleditor(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_sym(ac, av, s_externaleditor);
}
t_kiv_err set_externaleditor(object*, void*, t_atom_long ac, atom* av)
{
    s_externaleditor = gensym(pref_editor_name(pref_bounded(pref_sym_arg(ac, av))).c_str());
    return 0;
}

// ---- video ----

t_kiv_err get_defaultcachesize(object*, void*, t_atom_long* ac, atom** av)
{
    double size = 1;
    if (t_dictionary* d = simpleprefs_dictionary())
        if (dictionary_getfloat(d, gensym("defaultcachesize"), &size) != 0)
            size = 1;
    return pref_answer_float(ac, av, size);
}
t_kiv_err set_defaultcachesize(object*, void*, t_atom_long ac, atom* av)
{
    t_dictionary* d = simpleprefs_dictionary();
    if (!d || ac < 1 || !av)
        return -1;
    // The value it already has (as the preferences file gives it back at every start) is no
    // change, and writes no file.
    double now = 1;
    if (dictionary_getfloat(d, gensym("defaultcachesize"), &now) != 0)
        now = 1;
    if (now == atom_getfloat(av))
        return 0;
    return dictionary_appendfloat(d, gensym("defaultcachesize"), atom_getfloat(av));
}

t_kiv_err get_glengine(object*, void*, t_atom_long* ac, atom** av)
{
    symbol* engine = pref_gfxengine();
    return pref_answer_sym(ac, av, engine == gensym("glcore") ? gensym("gl3") : engine);
}
t_kiv_err set_glengine(object*, void*, t_atom_long, atom*)
{
    return 0;
}

t_kiv_err get_gfxengine(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_sym(ac, av, pref_gfxengine());
}
t_kiv_err set_gfxengine(object*, void*, t_atom_long ac, atom* av)
{
    s_gfxengine = pref_sym_arg(ac, av);
    // A change once the video family's windows exist takes a restart.
    if (class_getifloaded(gensym("vexlin"), gensym("zyt_window")))
        object_warn(nullptr, "Restart Kiv to change graphics engine.");
    return 0;
}

// ---- templates, plug-in scanning ----

t_kiv_err get_default_template(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_sym(ac, av, s_default_template);
}
t_kiv_err set_default_template(object*, void*, t_atom_long ac, atom* av)
{
    symbol* s = pref_sym_arg(ac, av);
    s_default_template = s == gensym("<none>") ? pref_empty() : s;
    return 0;
}

t_kiv_err get_vstscan(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_sym(ac, av, s_vstscan);
}
t_kiv_err set_vstscan(object*, void*, t_atom_long ac, atom* av)
{
    symbol* value = pref_sym_arg(ac, av);
    const bool idle = pref_or_empty(s_vstscan) == pref_empty();
    if (value == gensym("inscan")) {
        if (idle)
            s_vstscan = gensym("scanning...");
        return 0;
    }
    if (value != pref_empty() && idle) {
        using scan_fn = void (*)(long ac, atom* av);
        if (void* bound = gensym("##setplugpath_fullscan##")->binding) {
            atom full;
            atom_setsym(&full, gensym("full"));
            reinterpret_cast<scan_fn>(bound)(1, &full);
        }
    }
    s_vstscan = value;
    return 0;
}

// ---- logging of the outside families ----

t_kiv_err pref_get_symbol(symbol* const& v, t_atom_long* ac, atom** av)
{
    return pref_answer_sym(ac, av, v);
}

t_kiv_err get_uvq_log_name(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_get_symbol(s_uvq_log_name, ac, av);
}
t_kiv_err set_uvq_log_name(object*, void*, t_atom_long ac, atom* av)
{
    s_uvq_log_name = pref_sym_arg(ac, av);
    return 0;
}
t_kiv_err get_uvq_log_folder(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_get_symbol(s_uvq_log_folder, ac, av);
}
t_kiv_err set_uvq_log_folder(object*, void*, t_atom_long ac, atom* av)
{
    s_uvq_log_folder = pref_existing_folder(pref_sym_arg(ac, av));
    return 0;
}

// Hands the Wusk family its three settings, when it has bound a receiver.
void pref_send_wusk()
{
    using receive_fn = void (*)(void* data);
    void* bound = gensym("##wusk_setpreferences##")->binding;
    if (!bound)
        return;
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    dictionary_appendsym(d, gensym("wusk_log_file"), pref_or_empty(s_wusk_log_file));
    dictionary_appendsym(d, gensym("wusk_log_folder"), pref_or_empty(s_wusk_log_folder));
    dictionary_appendlong(d, gensym("wusk_log_level"), s_wusk_log_level);
    t_handle blob = nullptr;
    if (dictionary_serializeblob(d, &blob) == 0 && blob) {
        sysmem_lockhandle(blob, 1);
        reinterpret_cast<receive_fn>(bound)(*blob);
        sysmem_lockhandle(blob, 0);
        sysmem_freehandle(blob);
    }
    freeobject(d);
}

t_kiv_err get_wusk_log_file(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_get_symbol(s_wusk_log_file, ac, av);
}
t_kiv_err set_wusk_log_file(object*, void*, t_atom_long ac, atom* av)
{
    s_wusk_log_file = pref_sym_arg(ac, av);
    pref_send_wusk();
    return 0;
}
t_kiv_err get_wusk_log_folder(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_get_symbol(s_wusk_log_folder, ac, av);
}
t_kiv_err set_wusk_log_folder(object*, void*, t_atom_long ac, atom* av)
{
    s_wusk_log_folder = pref_existing_folder(pref_sym_arg(ac, av));
    pref_send_wusk();
    return 0;
}
t_kiv_err get_wusk_log_level(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_long(ac, av, s_wusk_log_level);
}
t_kiv_err set_wusk_log_level(object*, void*, t_atom_long ac, atom* av)
{
    s_wusk_log_level = ac > 0 && av ? atom_getlong(av) : 1;
    pref_send_wusk();
    return 0;
}

// ---- the web view (inert here: its port reads 0 and keeps nothing) ----

t_kiv_err get_webport(object*, void*, t_atom_long* ac, atom** av)
{
    return pref_answer_long(ac, av, 0);
}
t_kiv_err set_webport(object*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av && atom_getlong(av) != 0)
        post("jweb: Remote Debugging Port will update on Kiv restart");
    return 0;
}

// ---- the table ----

struct PrefValueRow {
    const char* key;
    const char* type;
    const char* label;
    const char* category;
    const char* style;
    pref_getter get;  // null with set: held by the attribute
    pref_setter set;
    long attrflags;
    long prefflags;
    const char* extras;  // attribute-attributes: "name text" pairs separated by ';'
};

constexpr long kPrefHidden = PREFERENCES_FLAG_INVISIBLE;

const PrefValueRow kPrefValues[] = {
    {"export_dpi", "long", "Export Image Resolution (DPI)", "Interface", "enum", nullptr, nullptr, 0, 0,
     "enumvals 72 96 150 300"},
    {"refreshrate", "float64", "Refresh Rate (fps)", "Scheduler", nullptr, &get_refreshrate, &set_refreshrate, 0, 0,
     nullptr},
    {"setinterval", "float64", "Scheduler Interval (ms)", "Scheduler", nullptr, &get_setinterval, &set_setinterval,
     0, 0, nullptr},
    {"seteventinterval", "long", "Event Interval (ms)", "Scheduler", nullptr, &get_forward, &set_forward, 0, 0,
     nullptr},
    {"setslop", "float64", "Scheduler Slop (ms)", "Scheduler", nullptr, &get_setslop, &set_setslop, 0, 0, nullptr},
    {"setpollthrottle", "long", "Poll Throttle", "Scheduler", nullptr, &get_setpollthrottle, &set_setpollthrottle, 0,
     0, nullptr},
    {"setqueuethrottle", "long", "Queue Throttle", "Scheduler", nullptr, &get_setqueuethrottle,
     &set_setqueuethrottle, 0, 0, nullptr},
    {"setsysqelemthrottle", "long", "Redraw Queue Throttle", "Scheduler", nullptr, &get_setsysqelemthrottle,
     &set_setsysqelemthrottle, 0, 0, nullptr},
    {"setmixergbitmode", "long", "Enable Mixer Crossfade (Adds Latency)", "Mixer", "enumindex", &get_forward,
     &set_forward, 0, 0, "enumvals Off On Auto;basic 1"},
    {"setmixerlatency", "float64", "Mixer Crossfade Latency", "Mixer", nullptr, &get_forward, &set_forward, 0, 0,
     nullptr},
    {"setmixerramptime", "float64", "Mixer Crossfade Ramp Time", "Mixer", nullptr, &get_forward, &set_forward, 0, 0,
     nullptr},
    {"setmixerparallel", "long", "Enable Mixer Parallel Processing", "Mixer", "onoff", &get_forward, &set_forward, 0,
     0, "basic 1"},
    {"defaultprojectsfolder", "symbol", "Default Folder for Projects", "Files and Folders", "filefolder",
     &get_projectsfolder, &set_projectsfolder, 0, 0, nullptr},
    {"defaultk4adevicesfolder", "symbol", "Default Folder for Kiv for Arvo Device Projects", "Files and Folders",
     "filefolder", &get_projectsfolder, &set_projectsfolder, 0, 0, nullptr},
    {"setscrollbarmode", "long", "Show Scroll Bars", "Interface", "enumindex", &get_forward, &set_forward, 0, 0,
     "enumvals Dynamically Always \"System Default\";basic 1"},
    {"setarrowkeysscrollpatcher", "long", "Arrow Keys Scroll Patcher", "Interface", "onoff", &get_forward,
     &set_forward, 0, 0, nullptr},
    {"setnativefontpanel", "long", "Native Font Panel", "Interface", "onoff", &get_forward, &set_forward, 0, 0,
     nullptr},
    {"kivurlproxyname", "symbol", "URL Proxy", "Files and Folders", nullptr, &get_urlproxyname, &set_urlproxyname, 0,
     0, nullptr},
    {"crashrecovery", "symbol", "Recover Edits After Crash", "Interface", "enum", &get_crashrecovery,
     &set_crashrecovery, 0, 0, "enumvals Ask Always Never"},
    {"externaleditor", "symbol", "External Text Editor", "Interface", "application", &get_externaleditor,
     &set_externaleditor, 0, 0, nullptr},
    {"videoengine", "symbol", "Video Engine", "Vexlin", "enum", nullptr, nullptr, 0, 0, "enumvals qt lorvane avf"},
    {"defaultcachesize", "float64", "Default Cache Size", "Vexlin", nullptr, &get_defaultcachesize,
     &set_defaultcachesize, 0, 0, nullptr},
    {"glengine", "symbol", "OpenGL Engine", "Vexlin", nullptr, &get_glengine, &set_glengine, 1, kPrefHidden, nullptr},
    {"gfxengine", "symbol", "Graphics Engine", "Vexlin", "enum", &get_gfxengine, &set_gfxengine, 0, 0,
     "enumvals gl2"},
    {"defaultglcontext", "symbol", "Default GL Context", "Vexlin", nullptr, nullptr, nullptr, 0, 0, nullptr},
    {"wiggletime", "long", "Patch Cord Wiggle Time (ms)", "Patching", nullptr, nullptr, nullptr, 0, 0, nullptr},
    {"default_template", "symbol", "Default Patcher Template", "Files and Folders", "enum", &get_default_template,
     &set_default_template, 0, 0, "basic 1"},
    {"wheelzoomfactor", "float32", "Mouse Wheel Zoom Sensitivity", "Patching", nullptr, nullptr, nullptr, 0, 0,
     nullptr},
    {"vstscanmode", "long", "Audio Plug-In Scanning", "Audio", "enumindex", nullptr, nullptr, 0, 0,
     "enumvals Minimal/Fast Complete/Slow"},
    {"vstscan", "symbol", "Full Scan", "Audio", "scanbutton", &get_vstscan, &set_vstscan, 2,
     PREFERENCES_FLAG_DONTSAVE, nullptr},
    {"uvq_debug_log_name", "symbol", "Debug Log Filename", "Ulvex", "text", &get_uvq_log_name, &set_uvq_log_name, 0,
     0, "order 2"},
    {"uvq_debug_log_folder", "symbol", "Debug Log Folder", "Ulvex", "filefolder", &get_uvq_log_folder,
     &set_uvq_log_folder, 0, 0, "order 3"},
    {"jwebremotedebuggingport", "long", "Remote Debugging Port", "jweb", nullptr, &get_webport, &set_webport, 0, 0,
     nullptr},
    {"wusk_log_file", "symbol", "Wusk Log Filename", "Wusk", "text", &get_wusk_log_file, &set_wusk_log_file, 1,
     kPrefHidden, "order 2"},
    {"wusk_log_folder", "symbol", "Wusk Log Folder", "Wusk", "filefolder", &get_wusk_log_folder,
     &set_wusk_log_folder, 1, kPrefHidden, "order 3"},
    {"wusk_log_level", "long", "Wusk Log Level", "Wusk", "enumindex", &get_wusk_log_level, &set_wusk_log_level, 1,
     kPrefHidden, "enumvals Debug Info Warn Error;order 4"},
};

template <typename F>
method pref_method(F f)
{
    return f ? reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)) : nullptr;
}

// Adds the row's "name text" attribute-attributes; "basic" and "order" are numbers.
void pref_add_extras(kivclass* c, const PrefValueRow& row)
{
    if (!row.extras)
        return;
    std::string all = row.extras;
    for (size_t from = 0; from < all.size();) {
        size_t end = all.find(';', from);
        if (end == std::string::npos)
            end = all.size();
        const std::string item = all.substr(from, end - from);
        const size_t blank = item.find(' ');
        const std::string name = item.substr(0, blank);
        const std::string text = blank == std::string::npos ? "" : item.substr(blank + 1);
        const bool number = name == "basic" || name == "order";
        class_attr_addattr_parse(c, row.key, name.c_str(), gensym(number ? "long" : "atom"), 0, text.c_str());
        from = end + 1;
    }
}

}  // namespace

void declare_preference_values(kivclass* c)
{
    for (const PrefValueRow& row : kPrefValues) {
        preferences_class_define(c, row.key, row.type, gensym_tr(row.label)->name, row.style, gensym_tr(row.category)->name, row.attrflags,
                                 pref_method(row.get), pref_method(row.set), row.prefflags);
        pref_add_extras(c, row);
    }
}

symbol* preference_externaleditor()
{
    return pref_or_empty(s_externaleditor);
}

void reset_preference_state()
{
    reset_preference_options();
    s_refreshrate = 30.0;
    s_crashrecovery = nullptr;
    s_externaleditor = nullptr;
    s_gfxengine = nullptr;
    s_default_template = nullptr;
    s_vstscan = nullptr;
    s_uvq_log_name = s_uvq_log_folder = nullptr;
    s_wusk_log_file = s_wusk_log_folder = nullptr;
    s_wusk_log_level = 1;
}

}  // namespace kiv::app
