// The circle menu and the inlet menu of a box: popups built from the interface definition's
// menus "modifymenu" and "boxinletmenu", whose chosen item is sent as a message to the view
// (or to the application object for commands aimed at "kiv").
#pragma once

#include <map>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/box_menu_definition.h"
#include "kiv/jpopupmenu.h"
#include "kiv/strutil.h"
#include "kiv/types.h"

struct _atomarray;

namespace kiv::patcherview {

class BoxComponent;
class PatcherComponent;

// Bit 30 marks an enumerated item; the command number sits above the low 16 bits.
constexpr long kEnumItemBit = 1L << 30;
constexpr long kNoHighlightId = 1194632015;

// Names, icons and shortcuts an enumerator handed over, and the data list kept for results.
struct EnumeratedList {
    long count = 0;
    char** names = nullptr;
    t_jsurface** icons = nullptr;
    char** shortcuts = nullptr;
    _atomarray* data = nullptr;
    long isStatic = 0;
};

class PostCircularMenu {
public:
    PostCircularMenu(object* box, object* view);
    ~PostCircularMenu();
    PostCircularMenu(const PostCircularMenu&) = delete;
    PostCircularMenu& operator=(const PostCircularMenu&) = delete;

    // The circle menu: built from "modifymenu"; false (and no popup) when nothing was added.
    bool makePopup();
    // The inlet menu: built from the patcher's "inletmenuname" menu, else "boxinletmenu".
    bool makeInletPopup();
    t_jpopupmenu* getPopup() const { return popup; }

    // The item callback while the circle menu is open.
    void track(const char* text, long id, long enabled, long ticked, long separator);
    // After the popup closed: ends tracking and sends the chosen item (0: none).
    void finish(long result);

    static void show(BoxComponent* box, PatcherComponent* patcherComponent);
    static void showInletMenu(BoxComponent* box, object* view);
    static void paintLogoCircle(juce::Graphics& g, float inset, float size, bool hover, bool pressed);
    static bool isPointOverButton(BoxComponent* box, const juce::MouseEvent& e);
    // The button zone for a view with these canvas bounds (margin included), at a canvas point.
    static bool buttonZoneContains(double left, double top, double height, double x, double y);

private:
    struct Chosen {
        symbol* command = nullptr;
        symbol* target = nullptr;
        std::string text;
    };
    using ChosenMap = std::map<long, Chosen>;

    void addEnumerated(t_jpopupmenu* into, const BoxMenuEntry& entry, long number, const EnumeratedList& list);
    bool enumerate(const BoxMenuEntry& entry, EnumeratedList& list);
    void keepData(symbol* command, EnumeratedList& list);
    void send(long result);
    object* receiverFor(symbol* target) const;
    // The box or the view was freed while the menu was open.
    bool boxOrViewGone() const;

    object* box;
    object* view;
    t_jpopupmenu* popup = nullptr;
    symbol* trackedCommand = nullptr;
    long trackedItem = 0;
    std::map<symbol*, EnumeratedList> itemData;
    std::vector<BoxMenuEntry> entries;
    ChosenMap chosen;
    bool hadMenuEntry = false;
    void* savedMenuEntry = nullptr;
    bool storedMenuEntry = false;
    t_objectdeletionwatcher* boxWatch = nullptr;
    t_objectdeletionwatcher* viewWatch = nullptr;
};

}  // namespace kiv::patcherview

namespace kiv::patcherview {

// The view's commands that box menus send: "boxhelp" and "boxreference".
void add_box_menu_view_methods(kivclass* c);

// The patcher component's circle menu for a box; a plain click in an unlocked box's button
// zone shows it too (true when it did).
void show_circle_menu_for(PatcherComponent& pc, BoxComponent* box);
// The pointer of the event is in the box's button zone and the button applies there: an
// unlocked view out of presentation, frame or content part, no Shift, Option or Command, a box
// that wraps an object or is a drag target and is not a text-edited object box, at most one
// box selected.
bool circle_button_applies(PatcherComponent& pc, const juce::MouseEvent& event, BoxComponent* box, long part);
bool circle_button_clicked(PatcherComponent& pc, const juce::MouseEvent& event, BoxComponent* box, long part);

}  // namespace kiv::patcherview
