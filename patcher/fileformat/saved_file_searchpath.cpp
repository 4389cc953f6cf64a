// A saved patcher file joins the search path when the application's "savesingletons" setting
// is on; the first time, the patcher's error bar says so, with a link to the setting.
#include "fileformat/saved_file_searchpath.h"

#include <cstdio>

#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/jerrorbar.h"
#include "kiv/jfiles.h"
#include "kiv/path.h"
#include "kiv/pathcache.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "objects/app_interfaces.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

bool setting_on()
{
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    static symbol* const s_setting = gensym("savesingletons");
    return app && kiv::objects::live_object_usable(app) && object_attr_get(app, s_setting) &&
           object_attr_getlong(app, s_setting) != 0;
}

// Whether the main cache already finds this very file.
bool known(const char* name, short path)
{
    char found[MAX_PATH_CHARS];
    std::snprintf(found, sizeof found, "%s", name);
    short where = 0;
    t_fourcc type = 0;
    return pathcache_fast_locatefile(path_getcache(), found, &where, &type, nullptr, 0) == 0 && where == path;
}

bool in_settings_folder(short path)
{
    short settings = 0;
    return preferences_path(nullptr, 0, &settings) == 0 && settings && path_inpath(path, settings);
}

}  // namespace

void add_saved_file_to_searchpath(t_jpatcher* x, const char* name, short path)
{
    if (!setting_on() || jpatcher_getfiletype(x) == gensym("mSnp") || kivcore_event_getproject())
        return;
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, name, full) != 0 || known(name, path) || path_addfile(full) != 0 ||
        in_settings_folder(path))
        return;
    char message[MAX_PATH_CHARS + 64];
    std::snprintf(message, sizeof message, "%s %s.", name, gensym_tr("added to the search path")->name);
    jpatcher_error_obtrusive_owner(x, &x->ob, message, nullptr, 0, gensym_tr("Click to modify this setting")->name,
                                   "kiv:savesingletonspref", gensym("savesingletons_noshow"));
}

}  // namespace kiv::patcher
