// The embedded projects of device patchers: made from a device patcher's dictionary or for a
// device patcher, without a folder of their own, and never in the loaded-projects list.
#include "projects/project_device.h"

#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jdevicefile.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "projects/project_file.h"
#include "projects/project_items.h"
#include "projects/project_load.h"

namespace {

t_project* device_project(symbol* name, object* patcher)
{
    t_project* x = project_new(name, PROJECT_NO_FOLDER, PROJECT_FLAG_NOAUTOOPEN);
    if (!x)
        return nullptr;
    x->parentpatcher = patcher;
    return x;
}

// Inside the host sequencer the device type is not the project's to choose.
void device_type_fixed(t_project* x, object* patcher)
{
    if (patcher && jpatcher_is_in_arvo(reinterpret_cast<_jpatcher*>(patcher)))
        object_attr_setdisabled(x, gensym("aqvdtype"), 1);
}

}  // namespace

long project_embed_in_existing_patcher(t_project* x, object* patcher)
{
    if (!x || !patcher)
        return 0;
    if (object_attr_getobj(patcher, gensym("project")) != x)
        object_method(patcher, gensym("embedproject"), x);
    if (t_dataspec* item = project_create_dataspec_forjpatcher(x, patcher))
        project_add_dataspec(x, item);
    return 0;
}

t_project* project_newfrompatcherdictionary(object* patcher, t_dictionary* d)
{
    if (!patcher || !d)
        return nullptr;
    void* named = nullptr;
    if (object_obex_lookup(patcher, gensym("##devicename##"), &named) != 0 || !named) {
        object_warn(nullptr, "device project: device patcher has no name!");
        return nullptr;
    }
    t_project* x = device_project(static_cast<symbol*>(named), patcher);
    if (!x)
        return nullptr;
    project_embed_in_existing_patcher(x, patcher);
    device_type_fixed(x, patcher);
    project_deserialize(x, d);
    qelem_set(x->update);
    project_openactions_read(x);
    return x;
}

t_project* project_newfromdevicepatcher(symbol* name, object* patcher)
{
    if (!name)
        return nullptr;
    t_project* x = device_project(name, patcher);
    if (!x)
        return nullptr;
    x->hideprojectwindow = 1;
    if (patcher)
        project_embed_in_existing_patcher(x, patcher);
    device_type_fixed(x, patcher);
    return x;
}
