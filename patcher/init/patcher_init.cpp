// The patcher layer's start-up, run by the program right after the kernel's, and the
// patcher forwarders it installs in the kernel.
#include <mutex>

#include "kiv/jbox.h"
#include "kiv/jconvert.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchline.h"
#include "kiv/jtraverse.h"
#include "kiv/patcher.h"
#include "box/jbox_internal.h"
#include "jpatcher/jpatcher_internal.h"
#include "objects/app_patcher_interface.h"

namespace kiv::patcher {
namespace {

// What the kernel asks of patchers.
class KernelPatcherInterface final : public kiv::PatcherInterface {
public:
    object* jpatcher_get_toppatcher(object* x) override
    {
        return ispatcher(x) ? reinterpret_cast<object*>(::jpatcher_get_toppatcher(reinterpret_cast<t_jpatcher*>(x)))
                            : nullptr;
    }
    char jpatcher_get_outletsdisabled(object* patcher) override
    {
        return ispatcher(patcher) ? reinterpret_cast<t_jpatcher*>(patcher)->outletsdisabled : 0;
    }
    void jpatcher_set_outletsdisabled(object* patcher, char value) override
    {
        if (ispatcher(patcher))
            reinterpret_cast<t_jpatcher*>(patcher)->outletsdisabled = value;
    }
    // The patcher window's error bar; the owner hears "errordismissed" when it is cleared.
    void jpatcher_error_obtrusive_owner(_jpatcher* patcher, object* source, const char* text, object* owner,
                                        t_atom_long param, const char* linktext, const char* hyperlink,
                                        symbol* dontshowid) override
    {
        if (ispatcher(reinterpret_cast<object*>(patcher)))
            ::jpatcher_error_obtrusive_owner(patcher, source, text, owner, param, linktext, hyperlink, dontshowid);
    }
    short isbox(object* x) override { return jbox_isbox(x) ? 1 : 0; }
    object* box_object(object* box) override
    {
        return jbox_isbox(box) ? jbox_getobject(reinterpret_cast<t_jbox*>(box)) : nullptr;
    }
    void box_detach(object* x) override
    {
        if (jbox_isbox(x))
            detach_box(reinterpret_cast<t_jbox*>(x));
    }
};

KernelPatcherInterface s_interface;
std::mutex s_mutex;
bool s_started = false;
t_kiv_err s_result = -1;

}  // namespace
}  // namespace kiv::patcher

extern "C" t_kiv_err kiv_patcher_init(void)
{
    using namespace kiv::patcher;
    std::lock_guard<std::mutex> hold(s_mutex);
    if (s_started)
        return s_result;
    s_started = true;
    s_result = jpatcher_initclass();
    if (s_result == 0)
        s_result = jpatchline_initclass();
    if (s_result == 0)
        s_result = jbogus_initclass();
    if (s_result == 0) {
        kiv::set_patcher_interface(&s_interface);
        jpatcher_registerfileformats();
        loadbang_init();
        s_result = loader_init();
        fill_init();
        loading_init();
        // The file collector exists only where files can be collected (not in a runtime).
        collector_initclass();
        fontinfo_init();
        // Interface element texts.
        localize_init();
    }
    return s_result;
}
