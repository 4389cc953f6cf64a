// One button of a patcher window's toolbar: an icon that runs its command, a menu, or a hosted
// control, with its caption, glow, popup mark and drag-out.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "frame/patcher_toolbar.h"
#include "kiv/object.h"
#include "kiv/toolbar_controls.h"
#include "toolbar/jtoolbar.h"
#include "toolbar/toolbar_caption.h"

namespace kiv::app {

// Command flags the items read.
enum {
    JCOMMAND_HIDECAPTIONONCLICK = 64,
    JCOMMAND_GLOWS = 128,
    JCOMMAND_POPUP = 256,
    JCOMMAND_DRAGOUT = 1024,
    JCOMMAND_PAINTOVERICON = 16384,
    JCOMMAND_POPUPINBOXPATCHERS = 32768
};
// Menu flag: a click runs the default command; a long press opens the menu.
enum { JMENU_CLICKRUNSDEFAULT = 4 };

class PatcherToolbarItemComponent : public juce::ToolbarItemComponent,
                                    public juce::Timer,
                                    public ToolbarCaptionContainer,
                                    public kiv::controls::ToolbarControlHost {
public:
    static constexpr int longPressDelay = 600;

    PatcherToolbarItemComponent(PatcherToolbarComponent* toolbar, int itemId, t_jtoolbaritem* item);
    ~PatcherToolbarItemComponent() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void resized() override;
    void clicked() override;
    bool getToolbarItemSizes(int thickness, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea(juce::Graphics& g, int width, int height, bool over, bool down) override;
    void contentAreaChanged(const juce::Rectangle<int>&) override {}
    juce::String getTooltip() override { return {}; }
    void timerCallback() override;

    juce::String getCaption();
    void updateCaption(t_jtoolbaritem* item, object* view);
    void showCaption();
    static std::unique_ptr<juce::Drawable> createDrawableForIcon(symbol* fileName);
    object* getActivePatcherview() override;
    // What a hosted control asks of its item (see toolbar_control_host.cpp).
    object* getFrameView() override;
    bool isWindowActive() override;
    void hostMouseEnter(const juce::MouseEvent& e) override { mouseEnter(e.getEventRelativeTo(this)); }
    void hostMouseExit(const juce::MouseEvent& e) override { mouseExit(e.getEventRelativeTo(this)); }
    std::unique_ptr<juce::Drawable> createIcon(const char* fileName) override;
    symbol* getControlExtra() override;
    std::vector<int> zoomTable() override;
    void toggleCalendar(object* view) override;
    bool isCalendarShowing(object* view) override;
    object* getControlObject() const { return controlObject_; }
    bool clickWillTriggerPopup();
    void popupMenu(object* view);
    juce::Rectangle<float> getContentCenterArea(float width, float height) override;
    void getTransformColor(juce::Colour& colour, bool on);
    // The image a drag-out carries: the icon on a dark square, slightly transparent.
    juce::Image createDragImage();
    void applyGlow(juce::Graphics& g, juce::Drawable* drawable, int width, int height, juce::Colour colour);

    t_jtoolbaritem* getItem() const { return item_; }
    t_jcommand* getCommand() const { return command_; }
    PatcherToolbarComponent* getToolbar() const { return toolbar_; }
    juce::Component* getControlComponent() const { return controlComponent_.get(); }
    bool isPopupShowing() const { return popupShowing_; }
    bool isPressPending() const { return pressPending_; }

    int displayKind = 0;
    long statusValue = 0;
    // What paintButtonArea last drew: the foreground and background, and whether it glowed or
    // drew the popup mark (tests read them).
    juce::Colour lastForeground, lastBackground;
    bool lastGlowed = false, lastTriangle = false;

    // Where the popup of a menu item appears and what it answers (tests replace the popup).
    static inline int (*s_popup)(PatcherToolbarItemComponent& item, t_jpopupmenu* menu, bool below,
                                 juce::Rectangle<int> screen) = nullptr;

private:
    t_jmenuobj* menu() const;
    juce::Point<int> bottomLeftOnScreen() const;
    juce::DragAndDropContainer* dragContainer();

    t_jtoolbaritem* item_;
    PatcherToolbarComponent* toolbar_;
    t_jcommand* command_ = nullptr;
    std::unique_ptr<juce::Drawable> icon_, downIcon_;
    bool hidesCaptionOnClick_ = false;
    juce::Point<int> downScreenPosition_, downPosition_;
    bool pressPending_ = false, longPressFired_ = false, popupShowing_ = false;
    float iconSize_ = 16.0f;
    std::unique_ptr<juce::Component> controlComponent_;
    object* controlObject_ = nullptr;
    std::unique_ptr<juce::GlowEffect> glow_;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PatcherToolbarItemComponent)
};

}  // namespace kiv::app
