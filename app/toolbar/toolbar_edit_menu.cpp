#include "toolbar/toolbar_edit_menu.h"

#include <string>
#include <vector>

#include "frame/patcher_frame_component.h"
#include "kiv/attr.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "toolbar/toolbar_factory.h"
#include "toolbar/toolbar_item.h"

namespace kiv::app {
namespace {

struct Pass {
    object* view;
    long flag;
    t_linklist* out;
};

void item_eligible(t_jtoolbaritem* item, void* context)
{
    auto* pass = static_cast<Pass*>(context);
    if (!item || !item->name || !pass->view)
        return;
    const bool answer =
        object_method(pass->view, gensym("toolbarcommandvisible"), item->name, reinterpret_cast<void*>(pass->flag)) !=
        nullptr;
    if ((answer && pass->flag == 0) || (!answer && pass->flag == 1))
        linklist_append(pass->out, item);
}

std::string formatted(const char* format, const std::string& label)
{
    std::vector<char> buffer(std::strlen(format) + label.size() + 512);
    sprintf_tr(buffer.data(), format, label.c_str());
    return buffer.data();
}

}  // namespace

void PatcherToolbarComponent::getItemsToAdd(t_linklist** out)
{
    *out = linklist_new();
    t_jtoolbar* definition = factory_ ? jtoolbar_lookup(factory_->getToolbarId()) : nullptr;
    object* view = frame_.getActivePatcherview();
    if (!definition || !view)
        return;
    t_linklist* first = linklist_new();
    Pass pass{view, 0, first};
    jtoolbar_funall(definition, item_eligible, &pass);
    pass = Pass{view, 1, *out};
    for (t_atom_long i = 0, n = linklist_getsize(first); i < n; ++i)
        item_eligible(static_cast<t_jtoolbaritem*>(linklist_getindex(first, i)), &pass);
    linklist_chuck(first);
}

void PatcherToolbarComponent::showEditMenu(juce::Point<int> screenPosition, PatcherToolbarItemComponent* item)
{
    object* view = frame_.getActivePatcherview();
    if (!view)
        return;
    // Views inside other objects do not edit toolbars.
    if (object* owner = static_cast<object*>(object_attr_getobj(view, gensym("owner"))); owner && object_classname(owner) != gensym("arvoowner"))
        return;
    t_jtoolbaritem* removable = item ? item->getItem() : nullptr;
    if (removable && jcommandgroup_contains(gensym("permanent"), removable->name))
        removable = nullptr;
    t_linklist* toAdd = nullptr;
    getItemsToAdd(&toAdd);
    const t_atom_long count = linklist_getsize(toAdd);
    if (count == 0 && !removable) {
        linklist_chuck(toAdd);
        return;
    }
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 11.0);
    if (removable) {
        jpopupmenu_additem(menu, 5000, formatted("Remove %s from Toolbar", jtoolbaritem_getlabel(removable)).c_str(),
                           nullptr, 0, 0, nullptr);
        if (count > 0)
            jpopupmenu_addseparator(menu);
    }
    for (t_atom_long i = 0; i < count; ++i) {
        auto* add = static_cast<t_jtoolbaritem*>(linklist_getindex(toAdd, i));
        jpopupmenu_additem(menu, long(i + 1), formatted("Add %s", jtoolbaritem_getlabel(add)).c_str(), nullptr, 0, 0,
                           nullptr);
    }
    int result = 0;
    juce::Component::SafePointer<PatcherToolbarComponent> self(this);
    if (PatcherToolbarEditorMouseListener::s_popup) {
        result = PatcherToolbarEditorMouseListener::s_popup(*this, menu);
    } else {
        const auto B = getScreenBounds();
        const auto P = screenPosition;
        switch (position_) {
        case bottom: result = jpopupmenu_popup_aboverect(menu, 0, t_rect{double(P.x), double(B.getY()), 1, 1}); break;
        case top: result = jpopupmenu_popup_belowrect(menu, 0, t_rect{double(P.x), double(B.getBottom()), 1, 1}); break;
        case left: result = jpopupmenu_popup_belowrect(menu, 0, t_rect{double(B.getRight()), double(P.y), 50, 1}); break;
        default:
            result = jpopupmenu_popup_leftofpt(menu, 0, 0, t_pt{double(B.getX() - 2), double(P.y)});
            break;
        }
    }
    jpopupmenu_destroy(menu);
    // The window may have closed, or shown another patcher, while the menu was open.
    if (!self || frame_.getActivePatcherview() != view) {
        linklist_chuck(toAdd);
        return;
    }
    object* patcher = static_cast<object*>(object_attr_getobj(view, gensym("patcher")));
    symbol* chosen = nullptr;
    symbol* message = nullptr;
    if (result == 5000 && removable) {
        chosen = removable->name;
        message = gensym("excludetoolbaritem");
    } else if (result >= 1 && result <= count) {
        chosen = static_cast<t_jtoolbaritem*>(linklist_getindex(toAdd, result - 1))->name;
        message = gensym("includetoolbaritem");
    }
    linklist_chuck(toAdd);
    if (!chosen || !patcher)
        return;
    object_method(patcher, message, chosen);
    toolbarChanged();
    resized();
}

void PatcherToolbarEditorMouseListener::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;
    PatcherToolbarItemComponent* item = nullptr;
    for (juce::Component* c = e.eventComponent; c && c != &toolbar_ && !item; c = c->getParentComponent())
        item = dynamic_cast<PatcherToolbarItemComponent*>(c);
    toolbar_.showEditMenu(e.getScreenPosition(), item);
}

}  // namespace kiv::app
