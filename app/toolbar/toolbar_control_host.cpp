// What a toolbar item offers the control it hosts, and the calendar window a calendar control
// opens for a view.
#include <ctime>
#include <map>

#include "frame/patcher_frame_component.h"
#include "kiv/jpatcherview.h"
#include "kiv/symbol.h"
#include "toolbar/jtoolbar.h"
#include "toolbar/toolbar_item.h"

namespace kiv::app {
namespace {

// The days of the current month, today marked.
class CalendarGrid : public juce::Component {
public:
    void paint(juce::Graphics& g) override
    {
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        std::tm first = today;
        first.tm_mday = 1;
        std::mktime(&first);
        g.fillAll(juce::Colours::white);
        const int cw = getWidth() / 7, ch = getHeight() / 6;
        for (int day = 1, cell = first.tm_wday; day <= 31 && cell < 42; ++day, ++cell) {
            std::tm t = today;
            t.tm_mday = day;
            std::mktime(&t);
            if (t.tm_mon != today.tm_mon)
                break;
            const juce::Rectangle<int> r((cell % 7) * cw, (cell / 7) * ch, cw, ch);
            g.setColour(day == today.tm_mday ? juce::Colours::orange : juce::Colours::black);
            g.drawText(juce::String(day), r, juce::Justification::centred);
        }
    }
};

class CalendarWindow : public juce::DocumentWindow {
public:
    explicit CalendarWindow(object* view)
        : juce::DocumentWindow("Calendar", juce::Colours::lightgrey, juce::DocumentWindow::closeButton), view_(view)
    {
        setContentOwned(new CalendarGrid, false);
        centreWithSize(224, 168);
        setVisible(true);
    }
    void closeButtonPressed() override;

private:
    object* view_;
};

std::map<object*, std::unique_ptr<CalendarWindow>>& calendars()
{
    // Not destroyed at exit: the windows must go before the toolkit does.
    static auto* windows = new std::map<object*, std::unique_ptr<CalendarWindow>>;
    return *windows;
}

void CalendarWindow::closeButtonPressed()
{
    juce::MessageManager::callAsync([view = view_] { calendars().erase(view); });
}

}  // namespace

object* PatcherToolbarItemComponent::getFrameView()
{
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
    t_jcontrol* control = item_ ? jcontrol_lookup(item_->name) : nullptr;
    return control && control->extra ? control->extra : gensym("");
}

std::vector<int> PatcherToolbarItemComponent::zoomTable()
{
    t_int32 count = 0;
    t_int32* table = nullptr;
    patcherview_get_zoomtable(getActivePatcherview(), &count, &table);
    return table ? std::vector<int>(table, table + count) : std::vector<int>{};
}

void PatcherToolbarItemComponent::toggleCalendar(object* view)
{
    auto& windows = calendars();
    if (windows.erase(view) == 0)
        windows[view] = std::make_unique<CalendarWindow>(view);
}

bool PatcherToolbarItemComponent::isCalendarShowing(object* view)
{
    const auto found = calendars().find(view);
    return found != calendars().end() && found->second->isShowing();
}

}  // namespace kiv::app
