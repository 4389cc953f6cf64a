// The kernel's project interface and folder hooks, answered by the project layer.
#include "folders/project_folders.h"
#include "kiv/locatefile.h"
#include "objects/app_interfaces_files.h"
#include "projects/project.h"
#include "projects/project_device.h"

namespace kiv::app {
namespace {

// Lets the kernel reach the project functions through a virtual interface and a table of hooks.
// Each method forwards to a global function, mostly of the same name, converting flags, integer
// widths and pointer types on the way. install_project_interface registers both static objects,
// which hold no state of their own.
class ProjectInterface final : public interface_project {
public:
    short project_getdefaultpotentialvol(bool isdevice) override
    {
        // The leading :: is needed: without it the name would find this method and not the global
        // function.
        return ::project_getdefaultpotentialvol(isdevice ? 1 : 0);
    }

    t_kiv_err project_object_locatefile(object* project, char* name, short* path, t_fourcc* type,
                                        const t_fourcc* typelist, t_atom_long numtypes, t_atom_long flags) override
    {
        // An object that is no project of this layer leaves the lookup to the kernel.
        if (!project_isproject(project)) {
            const short n = short(numtypes);
            // The detailed result is dropped; whatever is not 0 becomes KIV_ERR_GENERIC.
            return locatefile_extended_flags_internal(name, path, type, typelist, n, long(flags)) == 0
                       ? KIV_ERR_NONE
                       : KIV_ERR_GENERIC;
        }
        return ::project_object_locatefile(reinterpret_cast<t_project*>(project), name, path, type, typelist,
                                           long(numtypes), long(flags));
    }

    object* project_newfrompatcherdictionary(object* patcher, _dictionary* d) override
    {
        return reinterpret_cast<object*>(::project_newfrompatcherdictionary(patcher, d));
    }

    object* project_newfromdevicepatcher(symbol* name, object* patcher) override
    {
        return reinterpret_cast<object*>(::project_newfromdevicepatcher(name, patcher));
    }

    short project_getpackagepath(const char* name) override { return ::project_getpackagepath(name); }
};

short default_folder(long which)
{
    return ::project_getdefaultpotentialvol(which);
}

// Static, because the addresses handed over at installation must stay valid after that call
// returns.
ProjectInterface s_interface;
const kiv::folders::ProjectHooks s_hooks{&default_folder};

}  // namespace

void install_project_interface()
{
    set_project_interface(&s_interface);
    kiv::folders::set_project_hooks(&s_hooks);
}

interface_project* project_interface()
{
    // Returns the same object whether or not it has been installed.
    return &s_interface;
}

}  // namespace kiv::app
