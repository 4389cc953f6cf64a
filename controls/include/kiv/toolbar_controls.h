// Active controls of patcher window toolbars and the interface boxes built on them. A toolbar item
// that names a control class creates the class's object in "nobox" with two arguments: its
// ToolbarControlHost and the control record; it then sends it "createcomponent".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "kiv/object.h"

struct t_jcontrol;

namespace kiv::controls {

// What a toolbar control needs of the item that hosts it.
class ToolbarControlHost {
public:
    virtual ~ToolbarControlHost() = default;
    // The patcher view the item's window shows (a tab's view when tabs show), or null.
    virtual object* getActivePatcherview() = 0;
    // The window frame's own patcher view (never a tab's), or null without a frame.
    virtual object* getFrameView() = 0;
    virtual bool isWindowActive() = 0;
    // The item shows and hides its caption.
    virtual void hostMouseEnter(const juce::MouseEvent& e) = 0;
    virtual void hostMouseExit(const juce::MouseEvent& e) = 0;
    virtual juce::Rectangle<float> getContentCenterArea(float width, float height) = 0;
    virtual std::unique_ptr<juce::Drawable> createIcon(const char* fileName) = 0;
    // The control record's extra text ("" for none).
    virtual symbol* getControlExtra() = 0;
    // The zoom percentages the views offer.
    virtual std::vector<int> zoomTable() = 0;
    // The calendar window of a view: opened, or closed when open; and whether it shows.
    virtual void toggleCalendar(object* view) = 0;
    virtual bool isCalendarShowing(object* view) = 0;
};

}  // namespace kiv::controls

// The ten toolbar control classes, "toolbarsnapshotmenu" and "svgcolor".
void toolbarcontrols_initclass();
void toolbarsnapshotmenu_initclass();
void svgcolor_initclass();
