// Wires the inspector windows and the sidebar drawer into the program: the drawer and inspector
// classes, the patcher view's drawer messages and its "inspector" command.
#include "drawer/drawer_install.h"

#include "classes/method_call.h"
#include "drawer/drawer_controller.h"
#include "frame/patcher_frame_component.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jbox_menus.h"
#include "kiv/jinspector_controller.h"
#include "kiv/jpatcherview.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "menus/jmenu.h"

namespace kiv::app {
namespace {

using kiv::objects::as_method;

symbol* sym(const char* s)
{
    return gensym(s);
}

PatcherFrameComponent* frame_of(object* view)
{
    void* frame = nullptr;
    object* root = view ? drawer_viewanswer(view, "rootpatcherview") : nullptr;
    if (root)
        object_method(root, sym("getframecomponent_nosearch"), &frame);
    return dynamic_cast<PatcherFrameComponent*>(static_cast<juce::Component*>(frame));
}

// What a panel view shows in the drawer: its own frame, else its canvas.
juce::Component* panel_component(object* panel)
{
    void* c = nullptr;
    object_method(panel, sym("getframecomponent_nosearch"), &c);
    if (!c)
        object_method(panel, sym("getcomponent"), &c);
    return static_cast<juce::Component*>(c);
}

object* controller_of(object* view)
{
    object* root = view ? drawer_viewanswer(view, "rootpatcherview") : nullptr;
    return root ? static_cast<object*>(object_attr_getobj(root, sym("drawercontroller"))) : nullptr;
}

void view_opendrawerwithpatcherview(object* view, object* panel)
{
    PatcherFrameComponent* frame = frame_of(view);
    juce::Component* content = panel ? panel_component(panel) : nullptr;
    if (!frame || !content)
        return;
    if (object* controller = controller_of(view))
        object_attr_setobj(controller, sym("activeview"), panel);
    frame->openDrawer(content);
}

void view_closedrawer(object* view)
{
    if (PatcherFrameComponent* frame = frame_of(view))
        frame->closeDrawer();
}

void* cmd_inspector(void* view, symbol*, void*, void*, void*)
{
    inspectorcontroller_open(static_cast<object*>(view), 0, 0);
    return nullptr;
}

t_atom_long en_inspector(void* view, symbol*)
{
    return object_attr_getobj(view, sym("patcher")) != nullptr;
}

// The search tab: closes the drawer when it shows the search, else opens the search there.
void* cmd_sidebarsearch(void* view, symbol*, void*, void*, void*)
{
    auto* controller = reinterpret_cast<t_drawercontroller*>(controller_of(static_cast<object*>(view)));
    PatcherFrameComponent* frame = frame_of(static_cast<object*>(view));
    if (controller && frame && frame->isDrawerOpen() &&
        object_attr_getsym(controller, sym("activeviewname")) == gensym_tr("Search"))
        view_closedrawer(static_cast<object*>(view));
    else
        drawercontroller_search(controller);
    return nullptr;
}

t_atom_long en_sidebarsearch(void* view, symbol* command)
{
    return patcherview_sidebartab_enable(static_cast<object*>(view), command, gensym_tr("Search"), 0, nullptr, 1, 0);
}

}  // namespace

void install_drawer()
{
    drawercontroller_initclass();
    inspectorcontroller_initclass();
    singleinspector_initclass();
    if (auto define = kiv::patcherview::neighbours().define_preference) {
        drawercontroller_defineprefs(define);
        jinspector_defineprefs(define);
    }
    jinspector_menus()->setstate = &jmenu_command_setstate;
    jinspector_menus()->settext = &jmenu_command_settext;
    jinspector_views()->makeattrcontrol = [](object* box, object* view, symbol* attr) {
        jbox_quickref_makeobject(reinterpret_cast<t_jbox*>(box), view, 0, attr);
    };
    kivclass* view = class_findbyname(sym("nobox"), sym("patcherview"));
    static kivclass* s_installed = nullptr;
    if (!view || view == s_installed)
        return;
    s_installed = view;
    class_addmethod(view, as_method(&view_opendrawerwithpatcherview), "opendrawerwithpatcherview", atomtype_cant, 0);
    class_addmethod(view, as_method(&view_closedrawer), "deactivatedrawerview", atomtype_cant, 0);
    class_addmethod(view, as_method(&view_closedrawer), "closepatcherdrawer", atomtype_cant, 0);
    class_addcommand(view, as_method(&cmd_inspector), as_method(&en_inspector), nullptr,
                     "inspector");
    class_addcommand(view, as_method(&cmd_sidebarsearch), as_method(&en_sidebarsearch),
                     nullptr, "showsidebarsearch");
}

void open_default_drawer(object* view)
{
    auto* x = reinterpret_cast<t_drawercontroller*>(controller_of(view));
    if (x)
        drawercontroller_clicked(x, drawercontroller_defaulttab(x));
}

}  // namespace kiv::app
