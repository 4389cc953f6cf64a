// Undo, redo and select all of the Edit menu, answered by the front patcher view beside its own
// cut, copy and paste. They reach the view's command dispatch like its own commands, so that its
// owner may take them first and the menus and toolbars are refreshed afterwards.
#include "menus/view_edit_commands.h"
#include "menus/view_document_commands.h"

#include "boxview/box_component.h"
#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

using kiv::objects::as_method;
using patcherview::PatcherComponent;

object* patcher_of(object* view)
{
    return static_cast<object*>(object_attr_getobj(view, gensym("patcher")));
}

t_jpatchercontroller* controller_of(object* view)
{
    object* patcher = patcher_of(view);
    object* controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller || object_classname(controller) != gensym("jpatchercontroller"))
        return nullptr;
    return reinterpret_cast<t_jpatchercontroller*>(controller);
}

// The view acts for the replay: its selection is cleared and then holds the boxes replayed.
void* cmd_undo(object* view, symbol* s, void*, void*, void*)
{
    if (t_jpatchercontroller* controller = controller_of(view)) {
        jpatchercontroller_setpatcherview(controller, view);
        jpatchercontroller_undo_or_redo(controller, s == gensym("undo") ? 1 : 0);
        jpatchercontroller_setpatcherview(controller, nullptr);
    }
    return nullptr;
}

t_atom_long en_undo(object* view, symbol* s)
{
    t_jpatchercontroller* controller = controller_of(view);
    if (!controller)
        return 0;
    return s == gensym("undo") ? jpatchercontroller_canundo(controller) : jpatchercontroller_canredo(controller);
}

// A box whose text is being edited gets its whole text selected; otherwise, in an unlocked
// view, every box and cord the view shows.
void* cmd_selectall(object* view, symbol*, void*, void*, void*)
{
    PatcherComponent* pc = patcherview::patcher_component_of(view);
    if (!pc)
        return nullptr;
    if (patcherview::BoxComponent* edited = pc->getCurrentEditBox()) {
        edited->setTextHighlightedRegion(0, -1);
        return nullptr;
    }
    if (pc->getLocked())
        return nullptr;
    object* patcher = patcher_of(view);
    std::vector<object*> boxes;
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (juce::Component* c = pc->getBoxComponent(b); c && c->isVisible())
            boxes.push_back(b);
    std::vector<object*> lines;
    for (object* l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
        if (juce::Component* c = pc->getLineComponent(l); c && c->isVisible())
            lines.push_back(l);
    pc->setSelectedBoxes(boxes);
    pc->setSelectedLines(lines);
    return nullptr;
}

t_atom_long en_selectall(object* view, symbol*)
{
    PatcherComponent* pc = patcherview::patcher_component_of(view);
    return pc && (pc->getCurrentEditBox() || !pc->getLocked()) ? 1 : 0;
}

}  // namespace

void install_view_edit_commands()
{
    kivclass* view = class_findbyname(gensym("nobox"), gensym("patcherview"));
    static kivclass* s_installed = nullptr;
    if (!view || view == s_installed)
        return;
    s_installed = view;
    // The view's own dispatcher runs them, as it runs cut and copy.
    method dispatch = class_method(view, gensym("command"));
    class_addcommand(view, as_method(&cmd_undo), as_method(&en_undo), dispatch, "undo");
    class_addcommand(view, as_method(&cmd_undo), as_method(&en_undo), dispatch, "redo");
    class_addcommand(view, as_method(&cmd_selectall), as_method(&en_selectall), dispatch, "selectall");
    add_view_document_commands(view, dispatch);
}

}  // namespace kiv::app
