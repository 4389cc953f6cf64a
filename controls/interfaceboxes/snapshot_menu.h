// The "toolbarsnapshotmenu" box: a menu of a snapshot object's snapshots laid over the box in
// every view, with "New..." to add one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jbox.h"
#include "toolbar/toolbar_control.h"

namespace kiv::controls::interfaceboxes {

class ToolbarSnapshotMenuComponent;

struct t_toolbarsnapshotmenu {
    t_jbox b;
    ToolbarSnapshotMenuComponent* component;  // owned by its view
    object* view;
    char visible;
    object* snapshotobject;
};

class ToolbarSnapshotMenuComponent : public juce::Component, public toolbar::BasicMenu {
public:
    ToolbarSnapshotMenuComponent(t_toolbarsnapshotmenu* box, object* view);
    ~ToolbarSnapshotMenuComponent() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void itemSelected() override;
    void paint(juce::Graphics&) override {}
    // The box the choices go to (null once it is freed).
    void itemSelectedTarget(t_toolbarsnapshotmenu* box);

private:
    t_toolbarsnapshotmenu* box_;
};

constexpr long kNewSnapshot = -99;
constexpr long kMaxListedSnapshots = 10000;

}  // namespace kiv::controls::interfaceboxes
