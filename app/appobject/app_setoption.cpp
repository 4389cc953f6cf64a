/*
 * Turns a named option and its value into a call on the part of the application that owns the
 * setting, and answers the target-flag queries by masking one flags word that is read afresh for
 * each query. An unknown option name changes nothing and still gives 0.
 */
#include "appobject/app_object_record.h"
#include "console/kivwindowcontroller.h"

#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/collective.h"
#include "kiv/core.h"
#include "kiv/jloadbang.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "shell/startup_state.h"

namespace kiv::app {

t_atom_long app_setoption(object* app, symbol*, long ac, atom* av)
{
    // A name without a value (or nothing at all) is ignored.
    if (ac < 2 || !av || atom_gettype(av) != atomtype_symbol)
        return 0;
    const char* name = atom_getsym(av)->name;
    const t_atom_long whole = atom_getlong(av + 1);
    // Just the low byte of the number counts: 257 becomes 1, and 256 becomes 0, which reads as
    // off.
    const auto value = static_cast<char>(static_cast<unsigned char>(whole));
    if (std::strcmp(name, "cantclosetoplevelpatchers") == 0) {
        xpcoll_setcantclosetoplevel(value);
    } else if (std::strcmp(name, "usesearchpath") == 0) {
        // A zero value leaves the search path as it is; it doesn't take the folder out again.
        if (value)
            path_addpath(path_getapppath(), 1, 0);
    } else if (std::strcmp(name, "noloadbangdisable") == 0) {
        noloadbangdisable_set(value);
    } else if (std::strcmp(name, "searchformissingfiles") == 0) {
        // The sense is inverted: searching for missing files means that lookup is not exclusive to
        // the collective, so 1 is passed on as 0.
        locatefile_setcollectiveexclusive(value ? 0 : 1);
    } else if (std::strcmp(name, "overdrive") == 0) {
        object_attr_setlong(app, gensym("overdrive"), value);
    } else if (std::strcmp(name, "kivwindowvisible") == 0) {
        // The console window shows at start-up when this is set.
        object_attr_setlong(app, gensym("kivatstartup"), value);
        kiv::app::kivwindow_mayshow();
    }
    return 0;
}

namespace {

t_atom_long flags()
{
    return static_cast<t_atom_long>(kiv_target_flags_get());
}

t_atom_long gettargetflags(object*)
{
    return flags();
}

t_atom_long gettargeteditor(object*)
{
    // The masked bits come back as they are, not as 0 or 1: flags of 0x25 give 0x21. Test the
    // result against zero.
    return flags() & 0x21;
}

t_atom_long gettargetrtapp(object*)
{
    return flags() & 2;
}

t_atom_long gettargetrtany(object*)
{
    return flags() & 4;
}

t_atom_long gettargetjqv(object*)
{
    return flags() & 8;
}

t_atom_long getarvostartup(object*)
{
    return kiv_getarvostartup();
}

}  // namespace

void add_targetflag_queries(kivclass* c)
{
    // These answer through their return value and take no receiver symbol, unlike the "get"
    // messages that send a reply.
    class_addmethod(c, app_method(&gettargetflags), "gettargetflags", atomtype_cant, 0);
    class_addmethod(c, app_method(&gettargeteditor), "gettargeteditor", atomtype_cant, 0);
    class_addmethod(c, app_method(&gettargetrtapp), "gettargetrtapp", atomtype_cant, 0);
    class_addmethod(c, app_method(&gettargetrtany), "gettargetrtany", atomtype_cant, 0);
    class_addmethod(c, app_method(&gettargetjqv), "gettargetjqv", atomtype_cant, 0);
    class_addmethod(c, app_method(&getarvostartup), "getarvostartup", atomtype_cant, 0);
}

}  // namespace kiv::app
