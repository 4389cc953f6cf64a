// The toolbar search field: searches through the window's owner, or opens the file browser.
#include <cstdio>
#include <vector>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/charset.h"
#include "kiv/jcolor.h"
#include "kiv/objectnew.h"
#include "toolbar/toolbar_components.h"
#include "toolbar/toolbar_register.h"
#include "kiv/juce_text.h"

namespace kiv::controls::toolbar {
namespace {

using kiv::objects::as_method;
using search_fn = void (*)(object*, const char*);

// All five are linked to the single attribute dummycolor, whose setter reloads the colours. A
// search field colour that updateColors reads has to be listed here too if the field is to follow
// its changes.
constexpr const char* kLinkedColours[] = {"toolbar_enabled_off", "toolbar_searchbar_background",
                                          "toolbar_searchbar_text", "toolbar_searchbar_hilite",
                                          "toolbar_searchbar_emptytext"};

// Looked up again at each call, so no owner pointer is kept between searches. A missing host or
// frame view gives null.
object* frame_owner(t_toolbarsearchbar* x)
{
    object* view = x->h.host ? x->h.host->getFrameView() : nullptr;
    return view ? static_cast<object*>(object_attr_getobj(view, sym("owner"))) : nullptr;
}

void* searchbar_new(ToolbarControlHost* host, void* control)
{
    // The class is found by its registered name, so register_searchbar has to run before the first
    // control is made.
    auto* x = static_cast<t_toolbarsearchbar*>(object_alloc(class_findbyname(sym("nobox"), sym("toolbarsearchbar"))));
    if (!x)
        return nullptr;
    control_init(&x->h, host, control);
    for (const char* name : kLinkedColours)
        jcolor_linkcolor(x, sym(name), sym("dummycolor"));
    return x;
}

void searchbar_createcomponent(t_toolbarsearchbar* x, juce::Component** out)
{
    x->h.component = new ToolbarSearchBarComponent(x->h.host, &x->h.ob);
    if (out)
        *out = x->h.component;
}

// The value passed in is ignored and the field dummycolor is not written: the call serves as a
// signal to read the theme again. Before createcomponent the component is null, the cast gives
// null and nothing happens.
t_kiv_err searchbar_setdummycolor(t_toolbarsearchbar* x, void*, long, atom*)
{
    if (auto* c = dynamic_cast<ToolbarSearchBarComponent*>(x->h.component))
        c->updateColors();
    return 0;
}

// An owner with its own performsearch method gets the text and ends the search there. Otherwise
// the text is encoded into a "#search/" address and a unibrowser object is made with it. Null text
// counts as an empty search.
void searchbar_performsearch(t_toolbarsearchbar* x, const char* text)
{
    if (!text)
        text = "";
    if (object* owner = frame_owner(x)) {
        // The method is called directly rather than through object_method, so an owner's
        // performsearch must have the signature of search_fn.
        if (auto fn = reinterpret_cast<search_fn>(reinterpret_cast<void (*)()>(zgetfn(owner, sym("performsearch"))))) {
            fn(owner, text);
            return;
        }
    }
    // Percent encoding turns one byte into at most three characters, and one more is for the
    // terminator. "a b" reserves 10 characters, while "a%20b" with its terminator needs 6.
    std::vector<char> encoded(std::strlen(text) * 3 + 1);
    if (charset_urlencode(text, encoded.data()) != 0)
        return;
    // The prefix "#search/" takes 8 of the 16 extra characters; the terminator is already counted
    // in the encoded size.
    std::vector<char> target(encoded.size() + 16);
    std::snprintf(target.data(), target.size(), "#search/%s", encoded.data());
    atom a;
    atom_setsym(&a, sym(target.data()));
    // The browser is a window of its own: it is not held here.
    object_new_typed(sym("nobox"), sym("unibrowser"), 1, &a);
}

// Tells the component whether typing may search at once. The function stays null for an owner
// without performsearch, and the component then waits for the return key. Either output pointer
// may be null.
void searchbar_wantslivesearch(t_toolbarsearchbar* x, object** target, method* fn)
{
    object* owner = frame_owner(x);
    if (target)
        *target = owner;
    if (fn)
        *fn = owner ? zgetfn(owner, sym("performsearch")) : nullptr;
}

void searchbar_setsearchtext(t_toolbarsearchbar* x, const char* text)
{
    // The text goes in at the caret and replaces a selection, if there is one; other text in the
    // field stays. Null text changes nothing.
    if (auto* c = dynamic_cast<ToolbarSearchBarComponent*>(x->h.component); c && text)
        c->field.getEditor()->insertTextAtCaret(kiv::utf8_string(text));
}

}  // namespace

ToolbarSearchBarComponent::ToolbarSearchBarComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject)
{
    updateColors();
    addAndMakeVisible(field);
    field.setHasMagnifyingGlass(true);
    field.setHasClearButton(true);
    field.getEditor()->addListener(this);
    field.addClearableTextEditorListener(this);
    // False limits this to mouse events of the editor itself, leaving out those of its child
    // components.
    field.getEditor()->addMouseListener(this, false);
    if (symbol* extra = host ? host->getControlExtra() : nullptr; extra && extra->name[0])
        field.setEmptyText(kiv::utf8_string(extra->name));
}

ToolbarSearchBarComponent::~ToolbarSearchBarComponent()
{
    // The field is a member, so its editor still exists here and can drop its pointers to this
    // component before either is destroyed.
    field.getEditor()->removeListener(this);
    field.getEditor()->removeMouseListener(this);
}

void ToolbarSearchBarComponent::updateColors()
{
    field.setBackgroundColour(theme("toolbar_searchbar_background"));
    field.setTextColour(theme("toolbar_searchbar_text"));
    field.setMagnifyingGlassColour(theme("toolbar_searchbar_text"));
    field.setHighlightBackgroundColour(theme("toolbar_searchbar_hilite"));
    field.setEmptyTextColour(theme("toolbar_searchbar_emptytext"));
    repaint();
}

void ToolbarSearchBarComponent::enablementChanged()
{
    updateColors();
}

void ToolbarSearchBarComponent::resized()
{
    // A strip 22 high, centred: at a height of 30 it starts at 15 - 11 = 4 and ends at 26.
    field.setBounds(0, getHeight() / 2 - 11, getWidth(), 22);
}

// While typing, the control is first asked for a live target, so that single keystrokes never
// reach the branch that opens the browser. The return key skips that question and may end up
// there.
void ToolbarSearchBarComponent::performSearch(bool whileTyping)
{
    if (whileTyping) {
        object* target = nullptr;
        method fn = nullptr;
        object_method(object_, sym("wantslivesearch"), &target, &fn);
        if (!target || !fn)
            return;
    }
    // Kept in a local because the raw UTF-8 pointer is valid only as long as this string lives.
    const juce::String text = field.getEditor()->getText();
    object_method(object_, sym("performsearch"), const_cast<char*>(text.toRawUTF8()));
}

void ToolbarSearchBarComponent::textEditorTextChanged(juce::TextEditor&)
{
    performSearch(true);
}

void ToolbarSearchBarComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    performSearch(false);
}

void register_searchbar()
{
    kivclass* c = control_class("toolbarsearchbar", as_method(&searchbar_new), nullptr, sizeof(t_toolbarsearchbar));
    if (!c)
        return;
    // These methods take raw pointers, so the arguments in the component's object_method calls
    // have to match the signatures by hand.
    class_addmethod(c, as_method(&searchbar_createcomponent), "createcomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&searchbar_performsearch), "performsearch", atomtype_cant, 0);
    class_addmethod(c, as_method(&searchbar_wantslivesearch), "wantslivesearch", atomtype_cant, 0);
    class_addmethod(c, as_method(&searchbar_setsearchtext), "setsearchtext", atomtype_cant, 0);
    class_addattr(c, attr_offset_array_new("dummycolor", sym("float64"), 4, 0, nullptr,
                                           as_method(&searchbar_setdummycolor), 0,
                                           offsetof(t_toolbarsearchbar, dummycolor)));
    class_attr_addattr_parse(c, "dummycolor", "paint", sym("long"), 0, "1");
    class_register(sym("nobox"), c);
}

}  // namespace kiv::controls::toolbar
