// "loadskin" and "saveskin" of the "defaults" class: a skin is the defaults object's attributes
// under the key "defaults" in a file of the "default-settings" folder.
#include "templates/skins.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "alerts/alerts.h"
#include "classes/method_call.h"
#include "files/fileops_internal.h"
#include "kiv/class.h"
#include "kiv/folders.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "menus/jmenu.h"
#include "prefs/preferences.h"

namespace kiv::app {
namespace {

using kiv::objects::as_method;

constexpr const char* kFolder = "default-settings";
constexpr std::string_view kSuffix = ".kivdefaults";
constexpr const char* kKey = "defaults";

bool skins_folder(short* path)
{
    return path_sysnameinpath(kFolder, path) == 0 && *path != 0;
}

// A skin name names one file of the folder: no folder separators, no "." or "..".
bool is_one_component(std::string_view n)
{
    return !n.empty() && n.find('/') == std::string_view::npos && n.find(':') == std::string_view::npos &&
           n != "." && n != "..";
}

std::string file_name_for(std::string_view name)
{
    std::string file(name);
    if (file.size() < kSuffix.size() || file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        file += kSuffix;
    return file;
}

void loadskin(object* x, symbol* name)
{
    short folder = 0;
    if (!name || !is_one_component(name->name) || !skins_folder(&folder))
        return;
    // The read dictionary is released, or kept while an attribute refers to a value in it.
    preferences_restore(x, file_name_for(name->name).c_str(), kKey, folder, nullptr, nullptr);
}

// 0, or the error of creating or writing the file (which then is left as it was).
short write_skin(object* x, short folder, const std::string& file)
{
    t_handle text = nullptr;
    if (preferences_savetohandle(x, kKey, &text, 1) != 0 || !text)
        return -1;
    kiv::files::Replacement r;
    short err = kiv::files::replacement_open(file.c_str(), folder, r);
    if (err == 0) {
        const short written = sysfile_writetextfile(r.fh, text, TEXT_LB_NATIVE);
        err = kiv::files::replacement_close(r, written == 0);
        if (written != 0)
            err = written;
    }
    sysmem_freehandle(text);
    return err;
}

void saveskin(object* x)
{
    short folder = 0;
    if (!skins_folder(&folder))
        return;
    char* answer = nullptr;
    if (kiv_textdialog("Settings Filename", "untitled", nullptr, 0, &answer, nullptr) != 1 || !answer || !*answer) {
        kiv_textdialog_freeresult(answer);
        return;
    }
    const std::string name = answer;
    kiv_textdialog_freeresult(answer);
    // The answer becomes a file of the folder: it may not lead out of it.
    if (!is_one_component(name)) {
        object_error(nullptr, "%s: a skin name can't hold a folder", name.c_str());
        return;
    }
    const std::string file = file_name_for(name);
    if (const short err = write_skin(x, folder, file); err != 0)
        object_error(nullptr, "error %d writing %s", static_cast<int>(err), file.c_str());
    jmenu_command_invalidate(gensym("loadskin"), nullptr, nullptr);
}

void add_skin_methods(kivclass* c)
{
    if (!c)
        return;
    class_addmethod(c, as_method(&loadskin), "loadskin", atomtype_symbol, 0);
    class_addmethod(c, as_method(&saveskin), "saveskin", 0);
}

std::once_flag s_hook;

}  // namespace

void skins_install()
{
    std::call_once(s_hook, [] { register_class_registration_hook("defaults", &add_skin_methods); });
    // The class registers with the patcher layer, before the application can file its hook.
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("defaults")))
        add_skin_methods(c);
}

}  // namespace kiv::app
