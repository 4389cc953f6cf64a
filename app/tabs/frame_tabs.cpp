// The patcher window frame's tabs: the tabbed pages replace the canvas while the patcher's tab
// list is not empty.
#include "frame/patcher_frame_component.h"
#include "kiv/attr.h"
#include "kiv/jpatcher.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "tabs/patcher_tabbed_component.h"

namespace kiv::app {

PatcherTabbedComponent* PatcherFrameComponent::getTabbedComponent()
{
    return dynamic_cast<PatcherTabbedComponent*>(tabbedComponent_.get());
}

void PatcherFrameComponent::updateTabs()
{
    juce::Component* pc = patcherComponent();
    auto* p = view_ ? static_cast<t_jpatcher*>(object_attr_getobj(view_, gensym("patcher"))) : nullptr;
    if (!pc || !p)
        return;
    // A patcher without a tab list counts as one with no tabs.
    const t_atom_long n = p->tabs ? linklist_getsize(p->tabs) : 0;
    PatcherTabbedComponent* tabs = getTabbedComponent();
    if (n > 0) {
        if (!tabs) {
            tabs = new PatcherTabbedComponent(view_);
            tabbedComponent_ = tabs;
            tabs->setTabBarDepth(PatcherTabbedComponent::tabBarDepth);
            tabs->addComponentListener(this);
            // The canvas's place among the children is read before it is removed, so the tabs take
            // over the same position in the stacking order.
            const int index = focusContainer_->getIndexOfChildComponent(pc);
            focusContainer_->removeChildComponent(pc);
            focusContainer_->addAndMakeVisible(tabs, index);
            resized();
        }
        // This runs for new and existing tabs alike, so a fresh component gets its pages here too.
        tabs->updateTabs();
        return;
    }
    if (!tabs)
        return;
    // The member is cleared first, so getTabbedComponent already answers null while the component
    // is taken apart through the local pointer.
    tabbedComponent_ = nullptr;
    tabs->clearTabs();
    const int index = focusContainer_->getIndexOfChildComponent(tabs);
    focusContainer_->removeChildComponent(tabs);
    focusContainer_->addAndMakeVisible(pc, index);
    // The frame stops listening before the delete, so it gets no deletion callback for a component
    // it has already let go.
    tabs->removeComponentListener(this);
    delete tabs;
    resized();
}

}  // namespace kiv::app
