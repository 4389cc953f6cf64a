// Saving the owner's document: in place when it has a usable file, else through the save panel.
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/folders.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "window/jwind_internal.h"
#include "window/jwind_watch.h"

using kiv::toolkit::SavePanelChoice;
using kiv::toolkit::SavePanelRequest;
using namespace kiv::toolkit::window;

namespace {

// This value serves both as a file type, compared with the owner's first offered entry, and as the
// save panel's key; kPatcherKey is the key in the remaining cases.
constexpr t_fourcc kDeviceType = 0x61717664;   // 'aqvd'
constexpr t_fourcc kPatcherKey = 0x6d736176;   // 'msav'

t_atom_long save_as_long(void* answer)
{
    return reinterpret_cast<t_atom_long>(answer);
}

bool read_only_device(object* project)
{
    // Only the low byte of the "isdevice" answer counts, so 0x100 reads as no.
    return project && (save_as_long(object_method(project, sym("isdevice"))) & 0xff) != 0 &&
           object_attr_getlong(project, sym("readonly")) != 0;
}

// The owner's document as a folder and file name; false when it has none usable.
struct Target {
    short folder = 0;
    char name[MAX_FILENAME_CHARS] = {};
    bool from_savefilepath = false;
};

bool find_target(object* owner, object* project, Target& t)
{
    symbol* path = owner_symbol(owner, "filepath");
    if (!has_text(path)) {
        path = owner_symbol(owner, "savefilepath");
        // Set before the second path is known to be usable, so the flag means something only when
        // the function returns true.
        t.from_savefilepath = true;
    }
    if (!has_text(path))
        return false;
    if (path_frompathname(path->name, &t.folder, t.name) != 0) {
        // A path that does not split into folder and name is tried as a file relative to the
        // project's "pluginvol" folder; without a project or with folder 0 there is no target.
        const short volume = project ? static_cast<short>(object_attr_getlong(project, sym("pluginvol"))) : 0;
        // The length must stay below the buffer size, which leaves one character for the
        // terminator that strcpy writes.
        if (!volume || std::strlen(path->name) >= sizeof t.name)
            return false;
        std::strcpy(t.name, path->name);
        if (path_resolvefile(t.name, volume, &t.folder) != 0)
            return false;
    }
    return true;
}

bool in_examples(short folder)
{
    return folder && path_inpath(folder, path_examplesfolder());
}

// The owner's offered types: a prepared list, else its default type, types and extension.
struct OfferedTypes {
    t_filetypelist list{};
    t_fourcc default_type = 0;
    t_fourcc* types = nullptr;
    t_atom_long count = 0;
    char extension[256] = {};

    ~OfferedTypes()
    {
        if (types)
            sysmem_freeptr(types);
    }
    bool prepared() const { return list.count > 0; }
};

void ask_types(object* owner, OfferedTypes& o)
{
    if (save_as_long(object_method(owner, sym("getfiletypelist"), &o.list)) == 0 && o.list.count > 0) {
        // Held to the maximum so that later loops over the count stay inside the entries.
        if (o.list.count > FILETYPELIST_MAX)
            o.list.count = FILETYPELIST_MAX;
        return;
    }
    // A refused request may still have written a count; clearing it keeps prepared() false, so the
    // answers gathered below are the ones used.
    o.list.count = 0;
    object_method(owner, sym("getdeftype"), &o.default_type);
    object_method(owner, sym("gettypelist"), &o.count, &o.types);
    object_method(owner, sym("getdefext"), o.extension);
    o.extension[sizeof o.extension - 1] = 0;
    // Without an array the count must be 0, since fill_request and suggested_name pass pointer and
    // count on together.
    if (!o.types)
        o.count = 0;
}

// Reads the first entry without looking at the count, so callers check prepared() first.
bool is_device_list(const t_filetypelist& list)
{
    const t_filetypelist_entry& e = list.entries[0];
    return (e.kind == FILETYPELIST_ENTRY_TYPE && e.value.type == kDeviceType) ||
           (e.kind == FILETYPELIST_ENTRY_SUFFIX && e.value.suffix && std::strcmp(e.value.suffix->name, ".aqvd") == 0);
}

std::string suggested_name(object* owner, const OfferedTypes& o)
{
    for (const char* attr : {"filename", "name"}) {
        symbol* s = owner_symbol(owner, attr);
        if (!has_text(s))
            continue;
        char suffix[MAX_FILENAME_CHARS] = {};
        // An empty suffix afterwards means that the name ends in none of the offered types, and
        // the default extension is added: "Song" with ".abc" becomes "Song.abc". With a prepared
        // list the extension is empty and the name stays as it is.
        fileformat_typesuffix(s->name, suffix, o.types, static_cast<short>(o.count));
        return suffix[0] ? std::string(s->name) : std::string(s->name) + o.extension;
    }
    return std::string("Untitled") + o.extension;
}

void fill_request(const OfferedTypes& o, SavePanelRequest& r)
{
    if (o.prepared()) {
        for (t_atom_long i = 0; i < o.list.count; ++i) {
            const t_filetypelist_entry& e = o.list.entries[i];
            if (e.kind == FILETYPELIST_ENTRY_TYPE)
                r.types.push_back(e.value.type);
            else if (e.value.suffix)
                r.extensions.emplace_back(e.value.suffix->name);
        }
    } else {
        r.types.assign(o.types, o.types + o.count);
    }
}

}  // namespace

extern "C" {

// Tries the owner's own "rawsave" first, then "saveto" on the known file. A read-only device, a
// missing target, a file among the Examples, an empty name or a failed "saveto" each lead to
// jwind_saveas, so -1 here can also mean that the panel was cancelled.
t_atom_long jwind_save(t_jwind* x)
{
    object* owner = x ? x->owner : nullptr;
    if (!owner)
        return -1;
    object* project = kivcore_event_getproject();
    const bool read_only = read_only_device(project);
    method rawsave = object_getmethod(owner, sym("rawsave"));
    // An owner whose "rawsave" is method_false is treated as having none. Otherwise the handled
    // flag decides, not the result: an error with the flag set is returned as it is, while an
    // unhandled result is dropped and saving goes on below.
    if (rawsave && rawsave != kiv::objects::as_method(&method_false)) {
        t_atom_long handled = 0;
        const t_atom_long result = save_as_long(object_method(owner, sym("rawsave"), &handled));
        if (handled)
            return result;
    }
    if (read_only)
        return jwind_saveas(x);
    Target t;
    if (!find_target(owner, project, t))
        return jwind_saveas(x);
    if (in_examples(t.folder)) {
        object_warn(nullptr, "Please save Examples to a new location");
        return jwind_saveas(x);
    }
    if (!t.name[0])
        return jwind_saveas(x);
    // Tells the owner whether the path came from "savefilepath" rather than "filepath".
    const t_atom_long flag = t.from_savefilepath ? 1 : 0;
    if (save_as_long(object_method(owner, sym("saveto"), t.name,
                                   reinterpret_cast<void*>(static_cast<t_atom_long>(t.folder)),
                                   reinterpret_cast<void*>(flag))) == 0)
        return 0;
    return jwind_saveas(x);
}

t_atom_long jwind_saveas(t_jwind* x)
{
    object* owner = x ? x->owner : nullptr;
    if (!owner)
        return -1;
    OfferedTypes offered;
    ask_types(owner, offered);
    if (offered.prepared() && is_device_list(offered.list))
        offered.default_type = kDeviceType;

    SavePanelRequest request;
    // The default type is the device type either because the owner said so in "getdeftype" or
    // because its prepared list begins with a device entry; both choose the device key.
    request.key = offered.default_type == kDeviceType ? kDeviceType : kPatcherKey;
    request.default_type = offered.default_type;
    fill_request(offered, request);

    bool named = false;
    if (symbol* path = owner_symbol(owner, "filepath"); has_text(path)) {
        short folder = 0;
        char name[MAX_FILENAME_CHARS] = {};
        if (path_frompathname(path->name, &folder, name) == 0) {
            // The panel starts in the user's folder for a file from the Examples, though the
            // file's name is still proposed.
            request.start_folder = in_examples(folder) ? path_userkivfolder() : folder;
            if (name[0]) {
                request.name = name;
                named = true;
            }
        }
    }
    // Reached with a start folder already set when the path named a folder only; just the name is
    // then made up.
    if (!named)
        request.name = suggested_name(owner, offered);

    SavePanelChoice choice;
    // The window can be freed while the panel is open, so the watch has to exist before the panel
    // starts. gone() is tested before x->owner, because x may not be read once it is freed. A
    // changed owner also cancels the save, since the offered types belonged to the old one.
    const kiv::toolkit::window::FreeWatch watch(x);
    if (!save_panel(request, choice) || watch.gone() || x->owner != owner)
        return -1;
    recent_add(choice.name.c_str(), choice.folder, choice.type);
    const t_atom_long result = save_as_long(object_method(owner, sym("saveto"), const_cast<char*>(choice.name.c_str()),
                                                     reinterpret_cast<void*>(static_cast<t_atom_long>(choice.folder)), nullptr));
    recent_save();
    return result;
}

}
