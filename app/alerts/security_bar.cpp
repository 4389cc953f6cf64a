// The message bars that tell of externals refused by the security step, on the front patcher,
// and of a refused audio capture, on the console window.
#include "alerts/alerts.h"
#include "appobject/app_object.h"
#include "console/kivwindowcontroller.h"
#include "externals/external_internal.h"
#include "kiv/attr.h"
#include "kiv/audiodevices.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jerrorbar.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

object* attribute_object(object* x, const char* name)
{
    return x && object_attr_get(x, gensym(name)) ? static_cast<object*>(object_attr_getobj(x, gensym(name))) : nullptr;
}

// The patcher of the active window when its first view is shown.
t_jpatcher* front_patcher()
{
    object* window = attribute_object(app_object(), "activewindow");
    object* assoc = window && zgetfn(window, gensym("getassoc"))
                        ? static_cast<object*>(object_method(window, gensym("getassoc")))
                        : nullptr;
    object* patcher = attribute_object(assoc, "patcher");
    if (!patcher || object_classname(patcher) != gensym("jpatcher"))
        return nullptr;
    object* view = jpatcher_get_firstview(patcher);
    return view && patcherview_get_visible(view) ? reinterpret_cast<t_jpatcher*>(patcher) : nullptr;
}

void show_security_bar()
{
    t_jpatcher* p = jpatcher_frontmost_or_kivwindow();
    if (!p) {
        object_warn(nullptr, "%s", kSecurityRefusal);
        return;
    }
    jpatcher_error_obtrusive_owner(p, nullptr, kSecurityRefusal, nullptr, 0, nullptr, nullptr,
                                   gensym("external_bundleload_security"));
}

// The console window, with the refusal on its patcher's bar (there is no settings pane to link).
void show_capture_refusal()
{
    kivwindowcontroller_showstandalone();
    if (auto* p = reinterpret_cast<t_jpatcher*>(kivwindowcontroller_getstandalonepatcher()))
        jpatcher_error_obtrusive_owner(p, nullptr, "audio capture not authorized", nullptr, 0, nullptr, nullptr,
                                       gensym("authaudiocapture"));
}

}  // namespace

void install_security_bar()
{
    files::external_set_security_notice(&show_security_bar);
    avauthchecker_setrefusalnotice(&show_capture_refusal);
}

void uninstall_security_bar()
{
    files::external_set_security_notice(nullptr);
    avauthchecker_setrefusalnotice(nullptr);
}

}  // namespace kiv::app

t_jpatcher* jpatcher_frontmost_or_kivwindow(void)
{
    if (t_jpatcher* p = kiv::app::front_patcher())
        return p;
    kiv::app::kivwindowcontroller_showstandalone();
    return reinterpret_cast<t_jpatcher*>(kiv::app::kivwindowcontroller_getstandalonepatcher());
}
