#include "appobject/app_devices.h"

#include <initializer_list>

#include "kiv/atom.h"
#include "kiv/fileref.h"
#include "kiv/jdevicefile.h"
#include "kiv/locatefile.h"
#include "kiv/post.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/app_interfaces_ui.h"

namespace kiv::app {
namespace {

template <typename R, typename... A>
method as_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A file saved by a newer major version is loaded after a warning; the answer is always 0
// (load it).
t_atom_long app_checkpatcherversion(object*, t_atom_long major, t_atom_long minor, t_atom_long revision)
{
    const short ours = kivversion();
    const int our_major = (ours >> 8) & 0xF;
    if (major <= our_major)
        return 0;
    const int our_minor = (ours >> 4) & 0xF;
    const int our_revision = ours & 0xF;
    error("This file was saved by Kiv %lld.%lld.%lld.", static_cast<long long>(major),
          static_cast<long long>(minor), static_cast<long long>(revision));
    error("You are running Kiv %d.%d.%d.", our_major, our_minor, our_revision);
    error("It may use objects or settings that this version does not know,");
    error("so it may not work as it did when it was saved.");
    error("Saving it with this version may lose what this version does not know.");
    return 0;
}

bool is_kind_name(symbol* s)
{
    for (const char* k : {"audio", "a", "midi", "m", "instrument", "i", "notealgorithm_generator",
                          "notealgorithm_transformation"})
        if (s == gensym(k))
            return true;
    return false;
}

// "makeaqvd [KIND] [FILENAME [PATH [ANNOTATION]]]": with two atoms the file (the first atom when it
// names no kind) is looked up among patcher files; with three or more the path is given.
void app_makeaqvd(object*, symbol*, long ac, atom* av)
{
    symbol* kind = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : gensym("");
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    if (ac == 2) {
        symbol* file = is_kind_name(kind) ? atom_getsym(av + 1) : kind;
        if (file && file->name[0]) {
            strncpy_zero(name, file->name, sizeof(name));
            const t_fourcc types[] = {0x4A534F4E /* 'JSON' */, 0x6B697662 /* 'kivb' */, 0x54455854 /* 'TEXT' */};
            t_fourcc type = 0;
            if (locatefile_extended(name, &path, &type, types, 3) != 0)
                return;
        }
    } else if (ac >= 3 && atom_gettype(av + 1) == atomtype_symbol) {
        strncpy_zero(name, atom_getsym(av + 1)->name, sizeof(name));
        path = static_cast<short>(atom_getlong(av + 2));
    }
    if (!name[0])
        // Choosing the patcher in an Open dialog waits for the file dialogs.
        return;
    symbol* annotation = ac > 3 ? atom_getsym(av + 3) : nullptr;
    aqvd_makefile(kind, name, path, annotation && annotation->name[0] ? annotation : nullptr);
}

// "openaqvd [FILENAME]": a device file found by name, else chosen in the Open dialog, shown as
// the patcher "testdevice".
void app_openaqvd(object*, symbol*, long ac, atom* av)
{
    constexpr t_fourcc kAqvd = 0x61717664;  // 'aqvd'
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    t_fourcc types[] = {kAqvd};
    if (ac > 0 && av && atom_gettype(av) == atomtype_symbol && atom_getsym(av)->name[0]) {
        strncpy_zero(name, atom_getsym(av)->name, sizeof(name));
        if (locatefile_extended(name, &path, &type, types, 1) != 0)
            name[0] = 0;
    }
    if (!name[0] && interface_open_dialog(name, &path, &type, types, 1) != 0)
        return;
    t_handle data = nullptr;
    if (loader_loadaqvd_tohandle(name, path, &data) != 0 || !data)
        return;
    if (auto* device = static_cast<object*>(
            lowload_jpatcher_fromaqvd_data(gensym("testdevice"), *data, sysmem_handlesize(data), nullptr)))
        object_method(device, gensym("vis"));
    sysmem_freehandle(data);
}

}  // namespace

void add_device_messages(kivclass* c)
{
    class_addmethod(c, as_method(&app_checkpatcherversion), "checkpatcherversion", atomtype_cant, 0);
    class_addmethod(c, as_method(&app_makeaqvd), "makeaqvd", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_openaqvd), "openaqvd", atomtype_gimme, 0);
}

}  // namespace kiv::app
