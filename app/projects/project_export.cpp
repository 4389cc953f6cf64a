// Archiving a project into a zip file and exporting it as a device file.
#include <cstdio>
#include <cstring>
#include <string>

#include "filedialogs/file_dialogs.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/jdevicefile.h"
#include "kiv/jfileformat.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "projects/project_class_internal.h"
#include "projects/project_device.h"
#include "projects/project_file.h"
#include "projects/project_items.h"
#include "projects/project_organize.h"

namespace {

// Writes a project out in two forms: a zip archive, or a single device file. An ordinary project
// is cloned into the temporary folder, consolidated there and zipped, so the user's own folder
// isn't rearranged; a device project has its device file read back, rebuilt and zipped. Exporting
// takes the project's one top-level patcher, embeds a device project in it, saves it and turns the
// saved file into a device file. Both routes ask for the destination in a save dialog, and
// cancelling counts as success.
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

// The kind name a device file is written with.
const char* export_kindname(t_atom_long type)
{
    // A type not listed here is written as audio, including the default that
    // project_export_devicetype falls back on.
    switch (type) {
    case AQVD_KIND_INSTRUMENT: return "instrument";
    case AQVD_KIND_MIDI: return "midi";
    case AQVD_KIND_NOTEGEN: return "notealgorithm_generator";
    case AQVD_KIND_NOTETRANS: return "notealgorithm_transformation";
    default: return "audio";
    }
}

constexpr t_uint32 kArchiveLeadingLimit = 128;

// The device file's kind, browser text and patcher block, read again; false when it is broken.
bool archive_read_device_blocks(const char* name, short folder, t_fourcc& kind, std::string& note, t_handle& patcher)
{
    // On return the caller owns the patcher handle and must free it if it is set, whatever the
    // result. The text handle is copied into note and freed here.
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, folder, &fh, PATH_READ_PERM) != 0 || !fh)
        return false;
    t_handle text = nullptr;
    const bool read = aqvd_readdevice(fh, kArchiveLeadingLimit, &kind, &text, &patcher) == 0;
    sysfile_close(fh);
    if (text) {
        // The handle's size bounds the search for the terminator, so text that fills the handle
        // without one isn't read past its end.
        note.assign(*text, strnlen(*text, size_t(sysmem_handlesize(text))));
        sysmem_freehandle(text);
    }
    return read;
}

bool archive_write_file(const char* name, short folder, t_fourcc type, t_handle bytes)
{
    t_filehandle fh = nullptr;
    if (path_createsysfile(name, folder, type, &fh) != 0 || !fh)
        return false;
    t_ptr_int count = sysmem_handlesize(bytes);
    // The write call updates count to what was really written, so a short write is reported as a
    // failure too.
    const bool written = sysfile_write(fh, &count, *bytes) == 0 && count == sysmem_handlesize(bytes);
    sysfile_close(fh);
    return written;
}

// Zips the folder into the archive through "kivzlib": 0 on success.
long archive_zip_folder(short from, const std::string& archive)
{
    char source[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(from, "", source) != 0)
        return -1;
    // The zipping object comes from outside this code; if it can't be created, the answer is -1
    // like other failures.
    auto* zip = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    if (!zip)
        return -1;
    const long answer =
        long(reinterpret_cast<t_atom_long>(object_method(zip, gensym("kivzip"), source, archive.c_str())));
    object_free(zip);
    return answer;
}

}  // namespace

long project_freezedevice_and_ziptofile(t_project* x, const char* devicefile, short destination,
                                        const char* archivename)
{
    if (!x || !x->parentpatcher || !x->name || !devicefile || !*devicefile || !archivename || !*archivename)
        return -1;
    t_atom_long vol = 0;
    // The folder stored on the patcher comes first, and its attribute is asked when nothing is
    // stored or the stored value is 0.
    if (object_obex_lookuplong(x->parentpatcher, gensym("vol"), &vol) != 0 || !vol)
        vol = object_attr_getlong(x->parentpatcher, gensym("vol"));
    t_fourcc kind = 0;
    std::string note;
    t_handle patcher = nullptr;
    // Reads the device file as it is saved on disk. If the folder is unknown or reading fails,
    // bytes stays null and the result remains -1.
    const bool read = vol && archive_read_device_blocks(x->name->name, short(vol), kind, note, patcher);
    // The patcher block goes into the archived file as the device holds it.
    t_handle bytes = read ? aqvd_makeblocks(kind, note.empty() ? nullptr : gensym(note.c_str()),
                                           patcher ? *patcher : nullptr, patcher ? sysmem_handlesize(patcher) : 0)
                          : nullptr;
    if (patcher)
        sysmem_freehandle(patcher);
    char dest[MAX_PATH_CHARS] = "";
    const short temp = path_tempfolder();
    std::string stem = archivename;
    if (ends_with(stem, ".zip"))
        stem.resize(stem.size() - 4);
    // The archive holds one folder of its name; it is made in a fresh folder, deleted after.
    std::string holder;
    // Tries up to 100 names and stops at the first free one: for "Echo.aqvd.zip" these are
    // "Echo.aqvd.parts", "Echo.aqvd.parts-1" and so on up to "-99". A fresh name matters because
    // the folder is deleted whole afterwards. Without a temporary folder the loop never runs and
    // holder stays empty.
    for (int i = 0; temp && i < 100 && holder.empty(); ++i) {
        const std::string name = stem + ".parts" + (i ? "-" + std::to_string(i) : "");
        if (!path_exists(temp, name.c_str()))
            holder = name;
    }
    short outer = 0, folder = 0;
    long result = -1;
    if (bytes && !holder.empty() && path_toabsolutesystempath(destination, "", dest) == 0 &&
        path_createfolder(temp, holder.c_str(), &outer) == 0) {
        // The inner folder carries the archive's name without ".zip" and holds just the device
        // file.
        if (path_createfolder(outer, stem.c_str(), &folder) == 0 &&
            archive_write_file(devicefile, folder, kDeviceType, bytes))
            result = archive_zip_folder(folder, std::string(dest) + "/" + archivename);
        // Runs whether or not zipping worked, so no working folder is meant to outlast the call.
        path_deletefolder(temp, holder.c_str());
    }
    if (bytes)
        sysmem_freehandle(bytes);
    return result ? -1 : 0;
}

long project_archive(t_project* x)
{
    const bool device = project_is_device(x) != 0;
    if (!device && !project_has_realfolder(x, true))
        return 0;
    std::string base = x->name->name;
    // Cuts the name at the first ".aqvd", so "Echo.aqvd" gives "Echo" and the extension isn't
    // doubled when it is added after the time stamp.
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
    // The user may have typed a name without the suffix. It is put back, so the subtraction below
    // can't go below zero.
    if (!ends_with(chosen, suffix))
        chosen += suffix;
    const std::string stem = chosen.substr(0, chosen.size() - std::strlen(suffix));
    if (device) {
        char devicefile[MAX_PATH_CHARS];
        // The device file inside keeps the name built from the project and the time, even if the
        // user chose another name for the archive.
        std::snprintf(devicefile, sizeof devicefile, "%s_%4d%02d%02d_%02d%02d%02d.aqvd", base.c_str(), int(now.year),
                      int(now.month), int(now.day), int(now.hour), int(now.minute), int(now.second));
        const long result = project_freezedevice_and_ziptofile(x, devicefile, folder, chosen.c_str());
        if (result)
            object_error(reinterpret_cast<object*>(x), "%s: could not create device project archive",
                         x->name->name);
        return result;
    }
    const short temp = path_tempfolder();
    if (!temp)
        return 0;
    t_project* copy = project_clone(x, gensym(stem.c_str()), temp);
    if (!copy)
        return 0;
    // Gathers the files into the clone's folder so that the archive has them all in one place;
    // archive is 0 so that the call doesn't come back here.
    project_consolidate(copy, 1, 0);
    // Read before the clone is freed, because zipping needs the folder id afterwards.
    const short copyfolder = copy->folder;
    object_free(copy);
    char dest[MAX_PATH_CHARS] = "";
    const long answer =
        path_toabsolutesystempath(folder, "", dest) == 0 ? archive_zip_folder(copyfolder, std::string(dest) + "/" + chosen) : -1;
    // The clone's folder is removed only after a successful zip; otherwise it stays in the
    // temporary folder.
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

// Takes over patcher and frees it on both exits, so the caller must not use it afterwards.
long project_export_towrite(t_project* x, object* patcher, const char* name, short folder, t_atom_long type)
{
    // Contents and search path travel as dictionaries, so the device project gets items of its own
    // and shares none with x.
    t_dictionary* contents = project_serialize_contents(x, 1);
    t_dictionary* searchpath = project_serialize_searchpath(x);
    t_project* device = project_newfromdevicepatcher(gensym(name), patcher);
    if (!device) {
        object_free(contents);
        object_free(searchpath);
        object_free(patcher);
        return -1;
    }
    // The device takes the folder of x, so its files are looked for where the project keeps them.
    device->folder = x->folder;
    device->aqvdtype = type;
    device->browsertext = x->browsertext;
    device->readonly = x->readonly;
    device->devpathtype = x->devpathtype;
    device->devpath = x->devpath;
    device->viewmode = x->viewmode;
    device->includepackages = x->includepackages;
    device->autoorganize = x->autoorganize;
    object_obex_storeflags(patcher, gensym("##aqvd##"), nullptr, HASHTAB_FLAG_DATA);
    if (searchpath)
        project_deserialize_searchpath(device, searchpath);
    // The search path and its cache are set up before the contents are read in, so that items can
    // be located as they are added.
    project_searchpath_addself(device);
    project_pathcache_rebuild(device);
    if (contents)
        project_deserialize_contents(device, contents);
    object_free(contents);
    object_free(searchpath);
    // Marked as frozen before saving, because the state has to be in place when the patcher is
    // written.
    object_obex_storelong(patcher, gensym("frozen"), 1);
    // Saving and aqvd_makefile use the same name and folder: the second step works on what the
    // first wrote, and is skipped if saving failed.
    t_kiv_err err = jpatcher_saveto(reinterpret_cast<t_jpatcher*>(patcher), nullptr, name, folder, 0);
    // The written patcher text becomes the device file's patcher block.
    if (!err)
        err = aqvd_makefile(gensym(export_kindname(type)), name, folder,
                            device->browsertext && device->browsertext->name[0] ? device->browsertext : nullptr);
    // The patcher frees the project it embeds.
    object_free(patcher);
    return err ? -1 : 0;
}

long project_do_exportaqvd(t_project* x)
{
    if (!x)
        return -1;
    t_project_toplevelcount count{0, nullptr};
    project_iterate_specs(x, &project_itfn_counttoplevel, &count);
    // The callback counts top-level patchers and remembers one; the export needs an unambiguous
    // patcher to become the device.
    if (count.count != 1 || !count.only) {
        object_error(reinterpret_cast<object*>(x), "Project needs to have exactly one top-level patcher.");
        return -1;
    }
    const t_atom_long type_of_export = project_export_devicetype(x);
    // This patcher belongs to the function until it is handed to project_export_towrite, so
    // cancelling the dialog has to free it.
    object* patcher = project_spec_getfilepatcher(x, count.only);
    if (!patcher)
        return 0;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s.aqvd", x->name->name);
    short folder = project_get_defaultpath(x);
    t_fourcc types[] = {kDeviceType};
    t_fourcc type = kDeviceType;
    // These settings apply to the save dialog and must come before it opens.
    saveas_promptset("Export as Kiv for Arvo Device...");
    saveas_autoextension(1);
    saveas_setselectedtype(kDeviceType);
    dialog_setkey(kDeviceType);
    if (saveasdialog_extended(name, &folder, &type, types, 1) != 0) {
        object_free(patcher);
        return 0;
    }
    project_export_towrite(x, patcher, name, folder, type_of_export);
    return 0;
}
