/*
 * Registers the toolbar control classes in one call, each made through a helper that turns down a
 * name the nobox namespace already holds.
 */
#include "toolbar/toolbar_register.h"

#include "kiv/objectnew.h"

namespace kiv::controls::toolbar {

void control_init(t_toolbarcontrol* x, ToolbarControlHost* host, void* control)
{
    x->host = host;
    x->control = control;
    // Stays null until the control's createcomponent method runs, so code that uses it earlier has
    // to test it.
    x->component = nullptr;
}

kivclass* control_class(const char* name, method mnew, method mfree, long size)
{
    if (class_findbyname(sym("nobox"), sym(name)))
        return nullptr;
    return class_new(name, mnew, mfree, size, nullptr, atomtype_cant, 0);
}

}  // namespace kiv::controls::toolbar

void toolbarcontrols_initclass()
{
    using namespace kiv::controls::toolbar;
    register_audio_controls();
    register_status_controls();
    register_menu_controls();
    register_plain_controls();
    register_searchbar();
}
