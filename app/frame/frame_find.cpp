// What the view drives in its frame's find bar and save-by-name strip.
#include "frame/patcher_frame_component.h"
#include "frame/save_by_name.h"
#include "tabs/patcher_tabbed_component.h"

namespace kiv::app {

// Any label other than 0 means the second result, so a label of 5 lands in slot 1 and cannot index
// further. The text is kept in findResultTexts_ as well as handed to the bar.
void PatcherFrameComponent::setFindResultText(int label, const juce::String& text)
{
    const int i = label == 0 ? 0 : 1;
    findResultTexts_[i] = text;
    if (i == 0)
        findBar_->setFindResult1Text(text);
    else
        findBar_->setFindResult2Text(text);
}

void PatcherFrameComponent::setFindEnablement(bool enabled)
{
    findEnabled_ = enabled;
    findBar_->setFindEnablement(enabled);
}

void PatcherFrameComponent::setFindResults(bool enable, const juce::String& first, const juce::String& second)
{
    setFindEnablement(enable);
    setFindResultText(0, first);
    setFindResultText(1, second);
}

bool PatcherFrameComponent::showTabOfView(object* view)
{
    // The first tab whose record holds this view becomes the current one. A null view, no tabs or
    // no match gives false and leaves the current tab as it was.
    auto* tabs = getTabbedComponent();
    if (!tabs || !view || tabs->getNumTabs() < 1)
        return false;
    for (int i = 0; i < tabs->getNumTabs(); ++i) {
        TabData* r = tabs->recordForContent(tabs->getTabContentComponent(i));
        if (r && r->tabView == view) {
            tabs->setCurrentTabIndex(i);
            return true;
        }
    }
    return false;
}

void PatcherFrameComponent::showSaveByName(object* client)
{
    // The owner is set first, so it is in place when the strip activates.
    saveByName_->setOwner(client);
    saveByName_->activate(true);
}

}  // namespace kiv::app
