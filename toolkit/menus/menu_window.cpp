/*
 * Adds hover reports, type-to-select and a closing notice to the toolkit's popup-menu windows.
 * show_menu puts the look on a menu; for each window that opens, preparePopupMenuWindow raises a
 * count and attaches a WindowHooks listener. The listener feeds typed characters to TypeToSelect
 * and tells the look when its window is deleted, and the last deletion calls onClose. Highlights
 * are noticed while items are drawn, so the hover callback runs from painting.
 */
#include "menus/menu_window.h"

#include <memory>
#include <vector>

#include "menus/type_select.h"

namespace kiv::toolkit {

namespace {

// These keys stay with the toolkit. Space has to be listed because it carries a text character and
// would otherwise be taken as typing.
bool is_navigation(const juce::KeyPress& key)
{
    using K = juce::KeyPress;
    for (int code : {K::upKey, K::downKey, K::leftKey, K::rightKey, K::returnKey, K::spaceKey, K::escapeKey})
        if (key.isKeyCode(code))
            return true;
    return false;
}

// The menu window's items in order, each read through its accessibility handler: the title is
// the item's text, and only items that can be chosen or open a submenu can be pressed.
struct WindowItems {
    std::vector<juce::AccessibilityHandler*> handlers;
    std::vector<TypeSelectItem> items;

    explicit WindowItems(juce::Component& window)
    {
        for (auto* child : window.getChildren()) {
            auto* handler = child->getAccessibilityHandler();
            TypeSelectItem item;
            if (handler != nullptr) {
                item.text = handler->getTitle();
                item.candidate = handler->getActions().contains(juce::AccessibilityActionType::press);
            }
            // Pushed for children without a handler too, so that an index into items is valid for
            // handlers as well.
            handlers.push_back(handler);
            items.push_back(item);
        }
    }
};

}  // namespace

// Watches one menu window: type-to-select on its keys, and its closing.
class MenuWindowLook::WindowHooks final : private juce::KeyListener, private juce::ComponentListener {
public:
    // Shares the look's alive_ flag, because a window may outlive the look.
    WindowHooks(juce::Component& window, MenuWindowLook& look)
        : window_(window), look_(look), alive_(look.alive_), typing_(look.clock)
    {
        window.addKeyListener(this);
        window.addComponentListener(this);
    }

private:
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override
    {
        // Comes before the navigation test so that an arrow key, which has no text character, also
        // clears the typed prefix.
        typing_.keyPressed(key);
        const juce::juce_wchar c = key.getTextCharacter();
        if (is_navigation(key) || c == 0)
            return false;
        WindowItems found(window_);
        const int index = typing_.type(c, found.items);
        if (index < 0)
            return false;
        // type answers only candidates, and a candidate has a handler, so the pointer is not null.
        // Focus highlights the item without choosing it.
        found.handlers[static_cast<size_t>(index)]->getActions().invoke(juce::AccessibilityActionType::focus);
        return true;
    }

    void componentBeingDeleted(juce::Component& window) override
    {
        window.removeKeyListener(this);
        window.removeComponentListener(this);
        // Once the look is destroyed the flag is false and look_ must not be touched.
        if (*alive_)
            look_.windowClosed();
        // Has to be last: no member may be used after it.
        delete this;
    }

    juce::Component& window_;
    MenuWindowLook& look_;
    std::shared_ptr<bool> alive_;
    TypeToSelect typing_;
};

MenuWindowLook::MenuWindowLook() = default;

// Hooks of windows still open hold the same flag and learn from it that the look is gone.
MenuWindowLook::~MenuWindowLook()
{
    *alive_ = false;
}

void MenuWindowLook::preparePopupMenuWindow(juce::Component& window)
{
    juce::LookAndFeel_V4::preparePopupMenuWindow(window);
    ++open_;
    new WindowHooks(window, *this);  // deletes itself with the window
}

void MenuWindowLook::windowClosed()
{
    // With a menu and its submenu open the count is 2: closing the submenu leaves 1 and returns,
    // closing the menu reaches 0 and reports.
    if (--open_ > 0)
        return;
    // Lets the same item be reported again when a menu next opens.
    reported_ = false;
    if (onClose)
        onClose();
}

void MenuWindowLook::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isHighlighted, const juce::PopupMenu::Item& item,
                                                  const juce::PopupMenu::Options& options)
{
    juce::LookAndFeel_V4::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
    // A highlighted item is drawn once its highlight changes: report it then (once).
    const bool same = reported_ && last_id_ == item.itemID && last_text_ == item.text;
    // Drawing the reported item plain forgets it, so highlighting it again is reported; other
    // items drawn plain change nothing.
    if (!isHighlighted) {
        if (same)
            reported_ = false;
        return;
    }
    // Repainting an item that is still highlighted stays silent. The text is compared as well as
    // the id, since submenu items can share id 0.
    if (same)
        return;
    reported_ = true;
    last_id_ = item.itemID;
    last_text_ = item.text;
    if (callback != nullptr)
        callback->mouseOverMenuItem(item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator,
                                    nullptr);
}

int show_menu(juce::PopupMenu& menu, MenuWindowLook& look, const MenuOptions& options)
{
    // The look may be shared, as with the menu bar's own hover callback, so the previous one is
    // put back after the menu closes.
    PopupMenuCallback* saved = look.callback;
    if (options.callback != nullptr)
        look.callback = options.callback;
    menu.setLookAndFeel(&look);

    juce::PopupMenu::Options shown = options.options;
    // The toolkit scales a menu with its target component: a stand-in target carries the zoom.
    juce::Component zoomed;
    if (options.zoom > 0.0f && options.zoom != 1.0f && shown.getTargetComponent() == nullptr) {
        // withTargetComponent replaces the target area with the component's bounds, so the
        // caller's area is read first and set again.
        const auto area = shown.getTargetScreenArea();
        zoomed.setTransform(juce::AffineTransform::scale(options.zoom));
        shown = shown.withTargetComponent(&zoomed).withTargetScreenArea(area);
    }
    const int result = menu.showMenu(shown);
    look.callback = saved;
    return result;
}

}  // namespace kiv::toolkit
