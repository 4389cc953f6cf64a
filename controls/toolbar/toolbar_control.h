// The common parts of toolbar controls: the object header every control class starts with, the
// base component, and the small drop-down menu that draws into a component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/toolbar_controls.h"

namespace kiv::controls::toolbar {

struct t_toolbarcontrol {
    object ob;
    ToolbarControlHost* host;
    void* control;
    juce::Component* component;  // owned by the hosting item
};

inline symbol* sym(const char* s)
{
    return gensym(s);
}
// The theme colour of the name (black when it is not defined).
juce::Colour theme(const char* name);
// The attribute name an "attr_modified" notification carries.
symbol* modified_attr(symbol* msg, void* data);
bool is_class(object* x, const char* name);
// Switches an attachment: detaches from old, attaches (registering in "nobox" when asked) to new.
void reattach(object* client, object*& held, object* target, bool registered);

class ToolbarControlComponent : public juce::Component {
public:
    ToolbarControlComponent(ToolbarControlHost* host, object* controlObject);
    ~ToolbarControlComponent() override = default;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void enablementChanged() override;
    virtual void setValue(int v);
    int getValue() const { return value_; }
    void getEnabledColors(juce::Colour& on, juce::Colour& off);
    bool windowActive() { return host_ && host_->isWindowActive(); }
    juce::Colour background() { return theme(windowActive() ? "toolbar_background_active" : "toolbar_background_inactive"); }
    juce::Colour track() { return theme(windowActive() ? "toolbar_disabled_active" : "toolbar_disabled_inactive"); }
    ToolbarControlHost* host() const { return host_; }
    object* controlObject() const { return object_; }

protected:
    ToolbarControlHost* host_;
    object* object_;
    int value_ = 0;
};

struct MenuItem {
    std::string text;
    double value = 0;
    bool separator = false;
    static MenuItem makeSeparator() { return {"", 0, true}; }
};

class BasicMenu {
public:
    // Ends the attachments of the client that choices made.
    virtual ~BasicMenu();
    virtual void itemSelected() {}
    void paintMenu(juce::Graphics& g, juce::Colour colour);
    void mouseDownMenu(const juce::MouseEvent& e);

    std::vector<MenuItem> entries;
    float textHeight = 13.0f;
    juce::Component* owner = nullptr;
    object* client = nullptr;
    object* view = nullptr;
    long selected = -1;
    juce::String customText;
    int arrowMode = 0;
    int textInset = 0;
    bool ellipsis = false;
    juce::Colour textColour;
    // What the last paint showed.
    juce::String lastText;
    std::vector<object*> attachedTo;

    // Shows the popup and answers the chosen id (tests replace it); null: the toolkit's popup.
    static inline int (*s_popup)(BasicMenu& menu, const std::vector<long>& ids, long checked) = nullptr;
};

class ToolbarMenuComponent : public ToolbarControlComponent, public BasicMenu {
public:
    ToolbarMenuComponent(ToolbarControlHost* host, object* controlObject);
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
};

}  // namespace kiv::controls::toolbar
