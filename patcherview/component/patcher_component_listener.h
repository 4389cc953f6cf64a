// What the editor component tells its editing listeners: hovering, connecting, moving and
// sizing. Every call passes the editor as "component"; each operation does nothing by default.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

// Listeners derive from this class and override just the events they act on; the empty bodies make
// the rest no-ops, so an event added here with a body leaves existing listeners compiling. An
// override has to repeat the parameter list exactly, which the override keyword checks, since a
// differing list declares a new function and the empty one here is still what gets called. The
// callbacks return nothing, so a listener cannot refuse an event through its result.
class PatcherComponentListener {
public:
    using Component = juce::Component;

    virtual void mouseEnterOutletArea(Component*) {}
    virtual void mouseExitOutletArea(Component*) {}
    virtual void mouseEnterInletArea(Component*) {}
    virtual void mouseExitInletArea(Component*) {}
    virtual void mouseConnectBegin(Component*) {}
    virtual void mouseConnectEnd(Component*) {}
    virtual void mouseEnterBox(Component*) {}
    virtual void mouseExitBox(Component*) {}
    virtual void mouseMoveOverBox(Component*) {}
    virtual void mouseDownOverBox(Component*) {}
    virtual void mouseDragOnBox(Component*) {}
    virtual void mouseUpOverBox(Component*) {}
    virtual void mouseEnterLine(Component*) {}
    virtual void mouseMoveOverLine(Component*) {}
    virtual void mouseDownOverLine(Component*) {}
    virtual void mouseUpOverLine(Component*) {}
    virtual void mouseExitLine(Component*) {}
    virtual void mouseEnterLineLocked(Component*) {}
    virtual void mouseExitLineLocked(Component*) {}
    virtual void moveBoxBegin(Component*, bool) {}
    virtual void movedBox(Component*) {}
    virtual void moveBoxEnd(Component*) {}
    virtual void sizeBoxBegin(Component*, bool) {}
    virtual void sizedBox(Component*) {}
    virtual void sizeBoxEnd(Component*) {}
    virtual void freeingLine(Component*, Component*) {}
    virtual void sizeOpenRectBegin(Component*) {}
    virtual void sizedOpenRect(Component*) {}
    virtual void sizeOpenRectEnd(Component*) {}
    virtual void lineWatchpointGotMessage(Component*, Component*) {}
    // Virtual, so that a listener can be deleted through a pointer to this class.
    virtual ~PatcherComponentListener() = default;
};

}  // namespace kiv::patcherview
