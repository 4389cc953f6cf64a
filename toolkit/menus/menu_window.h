// What the program adds to the toolkit's popup-menu windows: a hover callback told of every
// highlighted item, a zoom factor, type-to-select, and a notice when the whole menu closes.
// All of it rides on a look: the toolkit hands every menu window to its look when it opens.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace kiv::toolkit {

// Told whenever an open menu window highlights an item (by mouse or by key).
class PopupMenuCallback {
public:
    virtual ~PopupMenuCallback() = default;
    virtual void mouseOverMenuItem(const juce::String& text, int itemID, bool isEnabled, bool isTicked,
                                   bool isSeparator, juce::Component* itemComponent) = 0;
};

// The toolkit's options with the hover callback (not owned) and the zoom factor.
struct MenuOptions {
    juce::PopupMenu::Options options;
    PopupMenuCallback* callback = nullptr;
    float zoom = 1.0f;

    MenuOptions withZoomFactor(float z) const
    {
        MenuOptions o = *this;
        o.zoom = z;
        return o;
    }
    MenuOptions withCallback(PopupMenuCallback* c) const
    {
        MenuOptions o = *this;
        o.callback = c;
        return o;
    }
};

class MenuWindowLook : public juce::LookAndFeel_V4 {
public:
    MenuWindowLook();
    ~MenuWindowLook() override;

    // Told of highlights in this look's menu windows; null: none.
    PopupMenuCallback* callback = nullptr;
    // Called when the last open window of this look's menus has closed.
    std::function<void()> onClose;
    // The millisecond counter of type-to-select; the toolkit's when empty.
    std::function<uint32_t()> clock;

    // Menu windows currently open with this look.
    int openWindows() const { return open_; }

    void preparePopupMenuWindow(juce::Component& window) override;
    void drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                      const juce::PopupMenu::Item& item,
                                      const juce::PopupMenu::Options& options) override;

private:
    class WindowHooks;
    friend class WindowHooks;
    void windowClosed();

    int open_ = 0;
    // The item last reported as highlighted, forgotten when it is drawn plain again.
    int last_id_ = 0;
    juce::String last_text_;
    bool reported_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the menu in a modal loop with the look (the menu's own look is replaced while it shows)
// and answers the chosen item id, 0 when none.
int show_menu(juce::PopupMenu& menu, MenuWindowLook& look, const MenuOptions& options);

}  // namespace kiv::toolkit
