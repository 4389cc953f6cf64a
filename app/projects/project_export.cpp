// Archiving a project into a zip file and exporting it as a device file.
#include <cstdio>
#include <cstring>
#include <string>

#include "filedialogs/file_dialogs.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_organize.h"

namespace {

constexpr t_fourcc kArchiveKey = 0x705A4950;   // 'pZIP'
constexpr t_fourcc kProjectZip = 0x6D5A6970;   // 'mZip'
constexpr t_fourcc kDeviceZip = 0x7A697020;    // 'zip '
constexpr t_fourcc kDeviceType = 0x61717664;   // 'aqvd'
constexpr t_atom_long kAudioEffect = 0x61616161;  // 'aaaa'

bool ends_with(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

long project_archive(t_project* x)
{
    if (!project_has_realfolder(x, true))
        return 0;
    const bool device = project_is_device(x) != 0;
    std::string base = x->name->name;
    if (device && base.find(".aqvd") != std::string::npos)
        base.resize(base.find(".aqvd"));
    t_datetime now{};
    systime_datetime(&now);
    const char* suffix = device ? ".zip" : ".kivzip";
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s_%4d%02d%02d_%02d%02d%02d%s%s", base.c_str(), int(now.year), int(now.month),
                  int(now.day), int(now.hour), int(now.minute), int(now.second), device ? ".aqvd" : "", suffix);
    short folder = project_get_defaultpath(x);
    t_fourcc types[] = {device ? kDeviceZip : kProjectZip};
    t_fourcc type = types[0];
    dialog_setkey(kArchiveKey);
    if (saveasdialog_extended(name, &folder, &type, types, 1) != 0)
        return 0;
    std::string chosen = name;
    if (!ends_with(chosen, suffix))
        chosen += suffix;
    const std::string stem = chosen.substr(0, chosen.size() - std::strlen(suffix));
    if (device) {
        // Freezing a device into an archive is not available here.
        object_error(reinterpret_cast<object*>(x), "%s: could not create device project archive", x->name->name);
        return -1;
    }
    const short temp = path_tempfolder();
    if (!temp)
        return 0;
    t_project* copy = project_clone(x, gensym(stem.c_str()), temp);
    if (!copy)
        return 0;
    project_consolidate(copy, 1, 0);
    const short copyfolder = copy->folder;
    object_free(copy);
    char from[MAX_PATH_CHARS] = "", dest[MAX_PATH_CHARS] = "";
    auto* zip = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    if (!zip)
        return 0;
    long answer = -1;
    if (path_toabsolutesystempath(copyfolder, "", from) == 0 && path_toabsolutesystempath(folder, "", dest) == 0) {
        const std::string to = std::string(dest) + "/" + chosen;
        answer = long(reinterpret_cast<t_atom_long>(object_method(zip, gensym("kivzip"), from, to.c_str())));
    }
    object_free(zip);
    if (answer == 0)
        path_deletefolder(temp, stem.c_str());
    return 0;
}

t_atom_long project_export_devicetype(t_project* x)
{
    if (x->aqvdtype)
        return x->aqvdtype;
    object_warn(reinterpret_cast<object*>(x),
                "No Kiv for Arvo device type specified in the Project Inspector, exporting as Audio Effect");
    return kAudioEffect;
}

long project_do_exportaqvd(t_project* x)
{
    if (!x)
        return -1;
    t_project_toplevelcount count{0, nullptr};
    project_iterate_specs(x, &project_itfn_counttoplevel, &count);
    if (count.count != 1 || !count.only) {
        object_error(reinterpret_cast<object*>(x), "Project needs to have exactly one top-level patcher.");
        return -1;
    }
    (void)project_export_devicetype(x);
    object* patcher = project_spec_getfilepatcher(x, count.only);
    if (!patcher)
        return 0;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s.aqvd", x->name->name);
    short folder = project_get_defaultpath(x);
    t_fourcc types[] = {kDeviceType};
    t_fourcc type = kDeviceType;
    saveas_promptset("Export as Kiv for Arvo Device...");
    saveas_autoextension(1);
    saveas_setselectedtype(kDeviceType);
    dialog_setkey(kDeviceType);
    if (saveasdialog_extended(name, &folder, &type, types, 1) != 0) {
        object_free(patcher);
        return 0;
    }
    // Writing a frozen device file needs the host's device format, which this program lacks.
    object_error(reinterpret_cast<object*>(x), "%s: exporting a device file is not available", x->name->name);
    object_free(patcher);
    return 0;
}
