// The program's look and feel: buttons, toggles, popup menus, scroll bars, tabs, table headers,
// toolbars, window borders, slider text boxes, the caret, and the painting of sectioned lists.
// Colours come from the colour theme by name; main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "kiv/sectioned_list_box.h"

namespace kiv::app {

// A rectangle whose flagged corners are rounded with radius `corner`, starting at the top-left
// and running clockwise.
void createRoundedPath(juce::Path& path, float x, float y, float width, float height, float corner, bool topLeft,
                       bool topRight, bool bottomLeft, bool bottomRight);

// The theme colour of that name; opaque black for a name the theme does not know.
juce::Colour theme_colour(const char* name);

class KivLookAndFeel : public juce::LookAndFeel_V1, public kiv::toolkit::SectionedRowPainter {
public:
    // The popup-menu fill colour.
    static constexpr int popupMenuFillColourId = 0x2740001;

    KivLookAndFeel();
    ~KivLookAndFeel() override;

    // Per-menu settings of the popup-menu interface.
    double itemHeightFactor = 1.5;
    int textIndent = 0;  // 0: the item height
    int menuStyle = 1;   // 1 standard, 2 flat

    // Fade-out time of scroll bars in ms; 0: bars that do not fade.
    virtual int getScrollbarFadeOutTime() { return 0; }
    virtual juce::Font getTooltipFont();

    void drawScrollbarButton(juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) override {}
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                       int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    juce::ImageEffectFilter* getScrollbarEffect() override { return nullptr; }
    int getDefaultScrollbarWidth() override { return 15; }
    int getScrollbarButtonSize(juce::ScrollBar&) override { return 0; }
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    void playAlertSound() override {}

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                              bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool enabled, bool highlighted, bool down) override;
    juce::CaretComponent* createCaretComponent(juce::Component* owner) override;

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    // The window's menu bar has the fill of its menus.
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& bar) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool separator, bool active,
                           bool highlighted, bool ticked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcut, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool separator, int standardHeight, int& width,
                                   int& height) override;
    int getMenuWindowFlags() override;
    // While "hidecursor" holds, every component asks for no pointer, so moving it keeps it hidden.
    // Main thread.
    static void setCursorHidden(bool hidden);
    juce::MouseCursor getMouseCursorFor(juce::Component& c) override;
    int getPopupMenuBorderSize() override { return 1; }

    juce::Label* createSliderTextBox(juce::Slider& slider) override;
    void drawResizableWindowBorder(juce::Graphics& g, int width, int height, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow& window) override;

    int getTabButtonSpaceAroundImage() override { return 0; }
    int getTabButtonOverlap(int) override { return 0; }
    int getTabButtonBestWidth(juce::TabBarButton& button, int depth) override;
    void drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool mouseDown) override;
    void drawTabButtonText(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool mouseDown) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}
    void createTabButtonShape(juce::TabBarButton& button, juce::Path& path, bool, bool) override;
    void fillTabButtonShape(juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path, bool,
                            bool) override;

    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name,
                               int id, int width, int height, bool mouseOver, bool mouseDown, int flags) override;

    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar&) override;
    juce::Button* createToolbarMissingItemsButton(juce::Toolbar&) override;
    void paintToolbarButtonBackground(juce::Graphics&, int, int, bool, bool, juce::ToolbarItemComponent&) override {}

    // Tab bar and toolbar background; the flags do not change the drawing.
    void paintBarBackground(juce::Graphics& g, int width, int height, bool, bool);
    // One row of a sectioned list, in the context's current colour.
    void paintRowItem(juce::Graphics& g, int width, int height, bool, bool, const juce::Font& font,
                      const juce::Image& icon, const juce::Image* secondIcon, const juce::String& text,
                      const juce::String& extraText, bool dash) override;
    void paintSectionHeader(juce::Graphics& g, int width, int height, bool active, const juce::String& title,
                            bool hasTriangle, bool open, const juce::Font& font, const juce::String& rightText,
                            bool bottomLine);
    void fillHeaderBackground(juce::Graphics& g, int width, int height, bool darker, bool bottomLine);
    void drawDisclosureTriangle(juce::Graphics& g, juce::Colour colour, int width, int height, bool open, bool);

protected:
    // Whether a scroll bar fades out (thinner, outlined, always drawn).
    bool scrollbarFades() { return getScrollbarFadeOutTime() > 0; }
};

// The scroll bars of patcher canvases, following the "setscrollbarmode" preference.
class PatcherLookAndFeel : public KivLookAndFeel, public juce::DeletedAtShutdown {
public:
    ~PatcherLookAndFeel() override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarFadeOutTime() override;

    // The one instance, made on first use.
    static PatcherLookAndFeel* instance();
};

// The system's scroll-bar preference for mode 2 (0 fading, 1 always shown); the default
// answers 1, as the desktop has no overlay scroll bars. Tests replace it.
void set_system_scrollbar_preference(std::function<long()> preference);
long system_scrollbar_preference();

class KivCaretComponent : public juce::CaretComponent {
public:
    using juce::CaretComponent::CaretComponent;
    ~KivCaretComponent() override;
    // The caret is always one pixel wide.
    void setCaretPosition(const juce::Rectangle<int>& area) override;
};

// A button that draws nothing: the toolbar's missing-items button.
class DummyButton : public juce::Button {
public:
    explicit DummyButton(const juce::String& name) : juce::Button(name) {}
    void paintButton(juce::Graphics&, bool, bool) override {}
};

}  // namespace kiv::app
