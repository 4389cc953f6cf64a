// What a toolbar item offers the control it hosts; a calendar control opens the calendar panel
// of its view.
#include "frame/patcher_frame_component.h"
#include "kiv/calendar.h"
#include "kiv/jpatcherview.h"
#include "kiv/symbol.h"
#include "toolbar/jtoolbar.h"
#include "toolbar/toolbar_item.h"

namespace kiv::app {

object* PatcherToolbarItemComponent::getFrameView()
{
    // Asks the frame for getPatcherView, whereas zoomTable goes through getActivePatcherview.
    return toolbar_ ? toolbar_->getFrame().getPatcherView() : nullptr;
}

bool PatcherToolbarItemComponent::isWindowActive()
{
    return toolbar_ && toolbar_->isWindowActive();
}

std::unique_ptr<juce::Drawable> PatcherToolbarItemComponent::createIcon(const char* fileName)
{
    return createDrawableForIcon(gensym(fileName));
}

symbol* PatcherToolbarItemComponent::getControlExtra()
{
    // The control is looked up by the item's name on each call; an item without a control, or a
    // control without extra, yields the empty symbol, so callers need no null check.
    t_jcontrol* control = item_ ? jcontrol_lookup(item_->name) : nullptr;
    return control && control->extra ? control->extra : gensym("");
}

std::vector<int> PatcherToolbarItemComponent::zoomTable()
{
    t_int32 count = 0;
    t_int32* table = nullptr;
    // Both results are preset, so a lookup that leaves the table null gives an empty list.
    // Otherwise the entries are copied, and the caller's list does not depend on the table's
    // lifetime.
    patcherview_get_zoomtable(getActivePatcherview(), &count, &table);
    return table ? std::vector<int>(table, table + count) : std::vector<int>{};
}

void PatcherToolbarItemComponent::toggleCalendar(object* view)
{
    calendarwindow_show(view);
}

bool PatcherToolbarItemComponent::isCalendarShowing(object* view)
{
    return calendarwindow_isshowing(view) != 0;
}

}  // namespace kiv::app
