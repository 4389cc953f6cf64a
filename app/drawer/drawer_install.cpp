// Wires the inspector windows and the sidebar drawer into the program: the drawer and inspector
// classes, the patcher view's drawer messages and its "inspector" command.
#include "drawer/drawer_install.h"

#include <vector>

#include "classes/method_call.h"
#include "drawer/drawer_controller.h"
#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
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
#include "kiv/viewanswers.h"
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
    object* root = view ? patcherview_get_rootview(view) : nullptr;
    if (root)
        object_method(root, sym("getframecomponent_nosearch"), &frame);
    return dynamic_cast<PatcherFrameComponent*>(static_cast<juce::Component*>(frame));
}

bool is_view(object* o)
{
    return o && !object_isnogood(o) && object_classname(o) == sym("patcherview");
}

// What a panel shows in the drawer: a view's own answer ("getcomponent": its owner's component,
// else its frame, else its canvas); another object's frame, else its component.
juce::Component* panel_component(object* panel)
{
    void* c = nullptr;
    if (!is_view(panel))
        object_method(panel, sym("getframecomponent_nosearch"), &c);
    if (!c)
        object_method(panel, sym("getcomponent"), &c);
    return static_cast<juce::Component*>(c);
}

t_drawercontroller* controller_of(object* view)
{
    object* root = view ? patcherview_get_rootview(view) : nullptr;
    return root ? static_cast<t_drawercontroller*>(object_attr_getobj(root, sym("drawercontroller"))) : nullptr;
}

// A visible view leaves the drawer: deactivated and hidden.
void put_away(object* v)
{
    if (!is_view(v) || !object_attr_getchar(v, sym("visible")))
        return;
    object_method(v, sym("activate"), nullptr);
    object_method(v, sym("invis"));
}

// The drawer changed: told to the view's clients with no attribute.
void notify_drawer_changed(object* view)
{
    object_notify(view, sym("attr_modified"), nullptr);
}

void view_opendrawerwithpatcherview(object* view, object* panel)
{
    PatcherFrameComponent* frame = frame_of(view);
    t_drawercontroller* controller = controller_of(view);
    if (!frame || !controller)
        return;
    object* current = controller->activeview;
    object* target = panel ? panel : current;
    if (!target) {
        // Nothing shown yet: a help file opens on its reference, any other patcher on the default tab.
        object* patcher = static_cast<object*>(object_attr_getobj(view, sym("patcher")));
        if (patcher && object_attr_getchar(patcher, sym("ishelpfile")))
            drawercontroller_reference(controller);
        else
            drawercontroller_clicked(controller, drawercontroller_defaulttab(controller));
        return;
    }
    object* host = patcherview_get_rootview(view);
    // The window's own view cannot go into its drawer: the window would end up inside itself.
    if (target == view || target == host)
        return;
    if (current != target)
        put_away(current);
    if (is_view(target)) {
        object_method(target, sym("enterdrawer"), host);
        object_method(target, sym("makevisible"));
    }
    juce::Component* content = panel_component(target);
    if (!content)
        return;
    frame->openDrawer(content);
    object_attr_setobj(controller, sym("activeview"), target);
    notify_drawer_changed(view);
    object_notify(target, sym("indrawer"), object_attr_getobj(view, sym("patcher")));
}

// Opens the console tab of the view's sidebar and answers its console view (null without one).
object* view_keepopenkivsidebar(object* view)
{
    constexpr t_atom_long kConsoleTab = 2;
    t_drawercontroller* controller = controller_of(view);
    if (!controller)
        return nullptr;
    drawercontroller_clicked(controller, drawercontroller_tabtitle(kConsoleTab));
    return controller->consoleview;
}

void view_deactivatedrawerview(object* view)
{
    if (t_drawercontroller* controller = controller_of(view))
        put_away(controller->activeview);
}

void view_closedrawer(object* view)
{
    PatcherFrameComponent* frame = frame_of(view);
    if (!frame)
        return;
    object* root = patcherview_get_rootview(view);
    object* tab = patcherview_get_currenttab(root);
    if (!tab)
        tab = root;
    frame->closeDrawer();
    if (t_drawercontroller* controller = controller_of(view); controller && controller->activeview != tab)
        put_away(controller->activeview);
    if (tab)
        object_method(tab, sym("activate"), reinterpret_cast<void*>(1));
    notify_drawer_changed(view);
}

void* cmd_inspector(void* view, symbol*, void*, void*, void*)
{
    inspectorcontroller_open(static_cast<object*>(view), 0, 0);
    return nullptr;
}

// "inspector" sent with boxes inspects those boxes; without, the view's selection.
t_kiv_err msg_inspector(object* view, symbol*, t_atom_long ac, atom* av, atom*)
{
    std::vector<object*> boxes;
    for (t_atom_long i = 0; av && i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object && atom_getobj(av + i))
            boxes.push_back(static_cast<object*>(atom_getobj(av + i)));
    if (boxes.empty()) {
        inspectorcontroller_open(view, 0, 0);
        return 0;
    }
    if (object* controller = inspectorcontroller_setup(view, t_atom_long(boxes.size()), boxes.data(), 0))
        inspectorcontroller_vis(controller, 0);
    return 0;
}

t_atom_long en_inspector(void* view, symbol*)
{
    return object_attr_getobj(view, sym("patcher")) != nullptr;
}

// A sidebar tab's command: closes the drawer when it shows the tab, else opens the tab there.
void toggle_tab(void* view, const char* title, void (*open)(t_drawercontroller*))
{
    t_drawercontroller* controller = controller_of(static_cast<object*>(view));
    PatcherFrameComponent* frame = frame_of(static_cast<object*>(view));
    if (controller && frame && frame->isDrawerOpen() &&
        object_attr_getsym(controller, sym("activeviewname")) == gensym_tr(title))
        view_closedrawer(static_cast<object*>(view));
    else
        open(controller);
}

void* cmd_sidebarsearch(void* view, symbol*, void*, void*, void*)
{
    toggle_tab(view, "Search", &drawercontroller_search);
    return nullptr;
}

// A window that cannot be resized has no sidebar.
bool without_sidebar(object* view)
{
    object* window = patcherview_get_window(view);
    return window && object_attr_get(window, sym("hasgrow")) && !object_attr_getchar(window, sym("hasgrow"));
}

// Without a sidebar the snapshots open in a window of their own.
void* cmd_sidebarsnapshots(void* view, symbol*, void*, void*, void*)
{
    if (without_sidebar(static_cast<object*>(view)))
        drawercontroller_togglesnapshotswindow(controller_of(static_cast<object*>(view)));
    else
        toggle_tab(view, "Snapshots", &drawercontroller_snapshots);
    return nullptr;
}

t_atom_long en_sidebarsnapshots(void* view, symbol* command)
{
    if (without_sidebar(static_cast<object*>(view)))
        return object_attr_getobj(view, sym("patcher")) != nullptr && controller_of(static_cast<object*>(view));
    return patcherview_sidebartab_enable(static_cast<object*>(view), command, gensym_tr("Snapshots"), 0, nullptr, 1,
                                         0);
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
    class_addmethod(view, as_method(&view_deactivatedrawerview), "deactivatedrawerview", atomtype_cant, 0);
    class_addmethod(view, as_method(&view_closedrawer), "closepatcherdrawer", atomtype_cant, 0);
    // What the sidebar's windows send to close it.
    class_addmethod(view, as_method(&view_closedrawer), "closesidebar", atomtype_cant, 0);
    class_addmethod(view, as_method(&view_keepopenkivsidebar), "keepopenkivsidebar", atomtype_cant, 0);
    class_addcommand(view, as_method(&cmd_inspector), as_method(&en_inspector), as_method(&msg_inspector),
                     "inspector");
    class_addcommand(view, as_method(&cmd_sidebarsearch), as_method(&en_sidebarsearch),
                     nullptr, "showsidebarsearch");
    class_addcommand(view, as_method(&cmd_sidebarsnapshots), as_method(&en_sidebarsnapshots), nullptr,
                     "showsidebarsnapshots");
}

void open_default_drawer(object* view)
{
    if (t_drawercontroller* x = controller_of(view))
        drawercontroller_clicked(x, drawercontroller_defaulttab(x));
}

}  // namespace kiv::app
