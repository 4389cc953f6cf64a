// The tab bar and pages that replace a patcher window's canvas while its patcher shows
// subpatchers on tabs: one patcher view per tab, the frame's own view on the host's own tab.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/types.h"

namespace kiv::app {

class PatcherTabbedComponent;

// One tab: its entry of the host's tab list and the view it shows.
struct TabData {
    TabData(object* frameView, object* tabObject);
    ~TabData();
    TabData(const TabData&) = delete;
    TabData& operator=(const TabData&) = delete;

    object* frameView;
    object* tabObject;
    object* tabView = nullptr;  // owned unless it is the frame view
    juce::Component* content = nullptr;
    juce::WeakReference<juce::Component> lastFocused;
    bool stale = false;
};

class PatcherTabBarButton : public juce::TabBarButton {
public:
    PatcherTabBarButton(const juce::String& name, juce::TabbedButtonBar& bar, PatcherTabbedComponent& owner);
    void clicked(const juce::ModifierKeys& mods) override;
    bool seeAlso = false;

private:
    PatcherTabbedComponent& owner_;
};

class TabbedButtonBarMouseListener : public juce::MouseListener {
public:
    TabbedButtonBarMouseListener(PatcherTabbedComponent& owner, juce::TabbedButtonBar& bar);
    ~TabbedButtonBarMouseListener() override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    PatcherTabbedComponent& owner_;
    juce::TabbedButtonBar& bar_;
};

class PatcherTabbedComponent : public juce::TabbedComponent, public juce::FocusChangeListener {
public:
    static constexpr int tabBarDepth = 26;

    explicit PatcherTabbedComponent(object* patcherView);
    ~PatcherTabbedComponent() override;

    void paint(juce::Graphics& g) override;
    void currentTabChanged(int index, const juce::String& name) override;
    juce::TabBarButton* createTabButton(const juce::String& name, int index) override;
    void globalFocusChanged(juce::Component* focused) override;

    // Rebuilds the tabs from the host's tab list; keeps the current view's tab. 0.
    long updateTabs();
    void addPatchertabIfNeededElseUpdateName(object* tabObject);
    void activateCurrentTabPatcherview();
    void showSeeAlsoMenu(juce::Component* button, const juce::String& tabName);
    // The popup of the tab bar: "Show Root Patcher on Tab".
    void showTabBarMenu(juce::Point<int> screen);
    // Toggles the host's root tab as one undoable change.
    void toggleShowRootPatcher();

    // The view of the current tab (the frame's view without one).
    object* getCurrentTabView();
    TabData* recordForContent(juce::Component* content);
    int getNumRecords() const { return records_.size(); }
    object* getFrameView() const { return patcherView_; }

    // Where the tab bar's popup menu goes; the toolkit's popup menu when unset (tests).
    static inline int (*s_tabBarMenu)(bool checked, juce::Point<int> screen) = nullptr;

private:
    object* holder_ = nullptr;
    object* patcherView_;
    juce::OwnedArray<TabData> records_;
    std::unique_ptr<TabbedButtonBarMouseListener> mouseListener_;
    bool menuShowing_ = false;
    // Set while the tabs go with their window: no view is activated then.
    bool closing_ = false;
};

// PatcherFrameComponent::updateTabs in the frame's terms: creates, rebuilds or removes the
// tabbed component in the focus container in place of the patcher component.
void patchertab_addifneeded_fun(object* tabObject, PatcherTabbedComponent* tabs);

}  // namespace kiv::app
