// Quitting through the windows, and marking windows' patchers clean; the kernel reaches both
// and the alert through its window interface.
#include "alerts/alerts.h"
#include "appobject/app_object.h"
#include "appobject/app_object_record.h"
#include "appobject/kivworkspace.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jwind.h"
#include "kiv/msgstack.h"
#include "kiv/symbol.h"
#include "messages/msg_debug_hooks.h"
#include "objects/app_interfaces_ui.h"
#include "shell/run_loop.h"

namespace kiv::app {
namespace {

// Carries out the quit and clears the dirty state of patchers, and offers both, with the alert, to
// the kernel through BridgeWind. A quit marks the application as quitting, asks the windows to
// close through the "closeall" method of the class jwind, and then either commits or takes the
// mark back. s_inquit keeps a second request out while one is being handled, while s_quit stays
// set after a quit went ahead until reset_quit_state clears it.
bool s_inquit = false;  // a quit is under way
bool s_quit = false;    // the quit went ahead

// Null when the class is not registered. The callers test for that: wind_quit then goes on as if
// the windows had closed, and wind_allclean does nothing.
method jwind_method(const char* name)
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jwind"));
    return c ? class_method(c, gensym(name)) : nullptr;
}

// The application object's "quitting", which users cannot set.
void set_quitting(char on)
{
    if (object* app = app_object())
        reinterpret_cast<t_kiv*>(app)->quitting = on;
}

t_atom_long clean_one(object* owner, void*, void*)
{
    wind_clean(owner);
    return 0;
}

// The leading :: in each body is needed: without it the name would find the member itself and
// recurse.
class BridgeWind final : public interface_wind {
public:
    short wind_advise_explain(object* window, const char* text, const char* explanation, const char* first,
                              const char* second, const char* third) override
    {
        return ::wind_advise_explain(window, text, explanation, first, second, third);
    }
    void wind_clean(object* window) override { ::wind_clean(window); }
    void wind_allclean() override { ::wind_allclean(); }
    void wind_quit() override { ::wind_quit(); }
};

// Static, because the kernel is given its address and goes on using it after
// install_wind_interface returns.
BridgeWind s_bridge_wind;

}  // namespace

bool quit_accepted()
{
    return s_quit;
}

void reset_quit_state()
{
    s_inquit = false;
    s_quit = false;
    msg_debug_setquitting(0);
    set_quitting(0);
}

void install_wind_interface()
{
    reset_quit_state();
    set_wind_interface(&s_bridge_wind);
}

interface_wind* wind_interface()
{
    return &s_bridge_wind;
}

}  // namespace kiv::app

void wind_quit(void)
{
    using namespace kiv::app;
    object* workspace = kivworkspace_getglobal();
    // The alert below runs a modal loop in which another quit request can arrive; it returns here
    // without a second round of notices.
    if (s_inquit)
        return;
    s_inquit = true;
    if (kiv::objects::g_msg_debug_intraceloop.load(std::memory_order_acquire)) {
        advise_explain("Quitting is not possible now", "Before you can quit, you need to finish debugging", "OK",
                       nullptr, nullptr);
    } else {
        set_quitting(1);
        kivworkspace_notifymightquit(workspace);
        method closeall = jwind_method("closeall");
        // A non-zero result means that the windows did not all close, so the quitting mark is
        // taken back and nothing is committed.
        if (closeall && reinterpret_cast<t_atom_long>(closeall(nullptr)) != 0) {
            set_quitting(0);
        } else {
            // Set before the notice and the "quit" message, so code they run already sees
            // quit_accepted answer true.
            s_quit = true;
            msg_debug_setquitting(1);
            kivworkspace_notifywillquit(workspace);
            if (auto* app = static_cast<object*>(gensym("kivapplication")->binding))
                object_method(app, gensym("quit"), reinterpret_cast<void*>(t_atom_long{1}));
            else
                request_quit();
        }
    }
    // Also reached when debugging blocked the quit, so the workspace can hear of a cancelled quit
    // without having been told that one might come.
    if (!s_quit)
        kivworkspace_notifyquitcancelled(workspace);
    s_inquit = false;
}

void wind_allclean(void)
{
    if (method iterate = kiv::app::jwind_method("iterate"))
        iterate(nullptr, &kiv::app::clean_one, nullptr);
}

// A window is swapped for its owner first, since the "patcher" attribute is read from the view.
// Null, or an object that yields no patcher, changes nothing.
void wind_clean(object* window)
{
    // A window object, or the view it shows.
    if (window && object_classname(window) == gensym("jwind"))
        window = jwind_getowner(reinterpret_cast<t_jwind*>(window));
    auto* patcher = window ? static_cast<object*>(object_attr_getobj(window, gensym("patcher"))) : nullptr;
    if (patcher)
        object_attr_setlong(patcher, gensym("dirty"), 0);
}
