// What the Save Snippet request object needs of the window frame, the snippet store and the menus.
#include "frame/patcher_frame_component.h"
#include "frame/save_by_name.h"
#include "kiv/favoritesave.h"
#include "kiv/jsnippet.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"

namespace kiv::app {
namespace {

void show_strip(void* frame, object* client)
{
    static_cast<PatcherFrameComponent*>(frame)->showSaveByName(client);
}

// The snippet store reports no database id yet.
t_kiv_err save_snippet(object* view, const char* name, t_atom_long*)
{
    return patcherview_savesnippetwithname(view, gensym(name));
}

int64_t strip_clock()
{
    return juce::Time::currentTimeMillis();
}

}  // namespace

void install_favoritesave_services()
{
    controls::FavoriteSaveServices s;
    s.show_save_by_name = &show_strip;
    s.save_snippet = &save_snippet;
    s.show_browser_for_id = &snippet_showbrowserforid;
    s.set_command_state = &jmenu_command_setstate;
    s.now = &strip_clock;
    controls::set_favoritesave_services(s);
    favoritesave_initclass();
}

}  // namespace kiv::app
