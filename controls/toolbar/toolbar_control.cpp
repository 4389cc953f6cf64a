/*
 * Supplies what toolbar controls build on: theme colours, attachment switching, hover forwarding
 * to the host, and a drop-down menu drawn into a component. Painting passes a colour to paintMenu,
 * and a press goes through mouseDownMenu, which turns the popup's answer into selected and then
 * calls itemSelected. The two share entries and textHeight, so the height measured while painting
 * later places the popup. Objects attached after a choice stay in attachedTo until the menu is
 * destroyed.
 */
#include "toolbar/toolbar_control.h"

#include <cstring>

#include "kiv/attr.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jpopupmenu.h"
#include "kiv/registry.h"
#include "kiv/juce_text.h"
#include "kiv/viewanswers.h"

namespace kiv::controls::toolbar {

juce::Colour theme(const char* name)
{
    // Black is set first so that a name the lookup leaves untouched still gives a defined colour.
    juce::Colour c = juce::Colours::black;
    jcolor_getjucecolor(sym(name), c);
    return c;
}

symbol* modified_attr(symbol* msg, void* data)
{
    if (msg != sym("attr_modified") || !data)
        return nullptr;
    return static_cast<symbol*>(object_method(data, sym("getname")));
}

bool is_class(object* x, const char* name)
{
    return x && object_classname(x) == sym(name);
}

// The old attachment ends before held is overwritten, because held is the record of what to
// detach. An unchanged target returns early, so it is not attached twice; a null target just
// detaches and leaves held null.
void reattach(object* client, object*& held, object* target, bool registered)
{
    if (held == target)
        return;
    if (held)
        object_detach_byptr(client, held);
    held = target;
    if (!target)
        return;
    if (registered)
        object_attach_byptr_register(client, target, sym("nobox"));
    else
        object_attach_byptr(client, target);
}

ToolbarControlComponent::ToolbarControlComponent(ToolbarControlHost* host, object* controlObject)
    : host_(host), object_(controlObject)
{
}

void ToolbarControlComponent::mouseEnter(const juce::MouseEvent& e)
{
    if (host_)
        host_->hostMouseEnter(e);
}

void ToolbarControlComponent::mouseExit(const juce::MouseEvent& e)
{
    if (host_)
        host_->hostMouseExit(e);
}

void ToolbarControlComponent::enablementChanged()
{
    repaint();
}

void ToolbarControlComponent::setValue(int v)
{
    // Clamping comes before the comparison, so with 127 stored, 200 becomes 127 and causes no
    // repaint.
    v = juce::jlimit(0, 127, v);
    if (v == value_)
        return;
    value_ = v;
    repaint();
}

void ToolbarControlComponent::getEnabledColors(juce::Colour& on, juce::Colour& off)
{
    if (windowActive() && isEnabled()) {
        on = theme("toolbar_enabled_on");
        off = theme("toolbar_enabled_off");
    } else {
        on = off = theme("toolbar_disabled_inactive");
    }
}

namespace {

juce::Font menu_font()
{
    symbol* name = systemfontsym();
    juce::Font f(name && name->name[0] ? kiv::utf8_string(name->name) : juce::Font::getDefaultSansSerifFontName(),
                 13.0f, juce::Font::bold);
    return f;
}

}  // namespace

BasicMenu::~BasicMenu()
{
    for (object* assoc : attachedTo) {
        symbol* ns = nullptr;
        symbol* name = nullptr;
        // An object attached after an earlier choice may be gone by now, so the pointer is looked
        // up in the registry before it is used to detach.
        if (object_findregisteredbyptr(&ns, &name, assoc) == 0)
            object_detach_byptr(client, assoc);
    }
}

void BasicMenu::paintMenu(juce::Graphics& g, juce::Colour colour)
{
    if (!owner)
        return;
    const juce::Font font = menu_font();
    g.setFont(font);
    g.setColour(colour);
    const int w = owner->getWidth(), h = owner->getHeight();
    // A selected of -1 or past the end shows customText, so a value outside the entries can still
    // be displayed.
    lastText = selected >= 0 && selected < long(entries.size()) ? kiv::utf8_string(entries[size_t(selected)].text.c_str())
                                                                : customText;
    g.drawText(lastText, textInset, 0, w - 12, h, juce::Justification::centredLeft, ellipsis);
    textHeight = font.getHeight();
    // Mode 1 puts the arrow 8 pixels past the text; other modes put it 8 pixels from the right
    // edge, at x 92 for a width of 100.
    const float x = arrowMode == 1 ? float(textInset) + font.getStringWidthFloat(lastText) + 8.0f : float(w) - 8.0f;
    const float y = float(h) / 2 + 0.2f * textHeight;
    juce::Path arrow;
    arrow.addTriangle(x, y, x - 3, y - 5, x + 3, y - 5);
    g.fillPath(arrow);
}

void BasicMenu::mouseDownMenu(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || !owner)
        return;
    object* wind = patcherview_get_window(view);
    object* assoc = wind ? static_cast<object*>(object_method(wind, sym("getassoc"))) : nullptr;
    int result = 0;
    if (s_popup) {
        std::vector<long> ids;
        for (size_t i = 0; i < entries.size(); ++i)
            ids.push_back(entries[i].separator ? 0 : long(i) + 1);
        result = s_popup(*this, ids, selected);
    } else {
        t_jpopupmenu* menu = jpopupmenu_create();
        jpopupmenu_setstandardstyle(menu, 1, 0, 0);
        // Item ids are the index plus one, because an answer below 1 means no choice: entry 2 gets
        // id 3, and the answer 3 selects entry 2.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].separator)
                jpopupmenu_addseparator(menu);
            else
                jpopupmenu_additem(menu, long(i) + 1, entries[i].text.c_str(), nullptr, long(i) == selected, 0, nullptr);
        }
        const auto p = owner->getScreenPosition();
        const t_rect r{double(p.x + 10), double(p.y) + owner->getHeight() / 2.0 - textHeight / 2.0,
                       double(owner->getWidth() - 10), double(textHeight)};
        // The owner can be deleted while the popup is open. The menu pointer is a local and is
        // released either way, but no member may be touched once the owner is gone.
        juce::Component::SafePointer<juce::Component> alive(owner);
        result = jpopupmenu_popup_belowrect(menu, 0, r);
        jpopupmenu_destroy(menu);
        if (!alive)
            return;
    }
    if (result < 1)
        return;
    if (client && assoc && object_attach_byptr(client, assoc) == 0)
        attachedTo.push_back(assoc);
    if (size_t(result - 1) < entries.size()) {
        selected = result - 1;
        itemSelected();
        owner->repaint();
    } else {
        if (assoc)
            object_method_typed(assoc, sym("menu_fitinwindow"), 0, nullptr, nullptr);
        selected = -1;
    }
}

ToolbarMenuComponent::ToolbarMenuComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject)
{
    owner = this;
    client = controlObject;
    view = host ? host->getActivePatcherview() : nullptr;
    arrowMode = 1;
    textInset = 8;
    ellipsis = true;
}

void ToolbarMenuComponent::paint(juce::Graphics& g)
{
    juce::Colour on, off;
    getEnabledColors(on, off);
    paintMenu(g, off);
}

void ToolbarMenuComponent::mouseDown(const juce::MouseEvent& e)
{
    // Tells the host that hovering has ended before the popup takes over.
    ToolbarMenuComponent::mouseExit(e);
    mouseDownMenu(e);
}

}  // namespace kiv::controls::toolbar
