// The small boxes of the patcher browser's pane ("browserpart", box class): the category
// chooser and the view control's captions (text; the chooser pops up the categories), the
// search field (tells its clients "searchtext"), the icons (a filled or empty circle), the click
// areas (send "clickscreen_mousedown" to the browser) and the divider line.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

#include "browser/box_views.h"
#include "browser/patcherbrowser.h"
#include "browser/patcherbrowser_parts.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jcolor.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

constexpr t_atom_ulong kPartBoxFlags = 67;

class BrowserPartComponent;

// The jbox header has to stay first, because the same pointer is used as a t_browserpart, a t_jbox
// and an object. The box holds the state (part, text, value) and its view components only read it
// or, for the search field, write the typed text back.
struct t_browserpart {
    t_jbox b;
    ViewComponents<BrowserPartComponent>* components;
    // Taken in part_new from the binding of "__patcherbrowser__" and not looked up again, so the
    // binding must be in place before the part is created. Null when nothing was bound; mouseDown
    // then does nothing.
    object* client;
    symbol* part;
    symbol* text;
    t_atom_long value;
};

kivclass* s_browserpart_class = nullptr;

// Looks the colour up by name on each call, so a repaint picks up a changed colour. A non-zero
// result from the lookup gives the fallback, and the off colour is fetched but not used.
juce::Colour part_colour(const char* name, juce::Colour fallback)
{
    t_jrgba c{}, off{};
    if (jcolor_getcolor(gensym(name), &c, &off) != 0)
        return fallback;
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

class BrowserPartComponent : public juce::Component {
public:
    // The part is read here once to decide on the editor and the mouse handling, whereas paint
    // reads it each time. Changing the part of a component that already exists would therefore
    // change its drawing but not give it an editor or clicks.
    explicit BrowserPartComponent(t_browserpart* box) : box_(box)
    {
        if (box_->part == gensym("search")) {
            editor_ = std::make_unique<juce::TextEditor>();
            editor_->setTextToShowWhenEmpty("Search", juce::Colours::grey);
            editor_->setText(kiv::utf8_string(box_->text ? box_->text->name : ""), false);
            editor_->onTextChange = [this] {
                const juce::String text = editor_->getText();
                // Interning the text gives a symbol that outlives the local string, so the box can
                // keep the pointer. It is stored before the notification, so clients that read the
                // box see the new text.
                box_->text = gensym(text.toRawUTF8());
                object_notify(box_, gensym("searchtext"), box_->text);
            };
            addAndMakeVisible(*editor_);
        }
        // Only the chooser, the click areas and the search field take the pointer.
        const bool takes = box_->part == gensym("chooser") || box_->part == gensym("click") || box_->part == gensym("search");
        // The second argument covers child components: without it the text editor inside the
        // search field would get no clicks. For the remaining parts, clicks fall through to
        // whatever lies beneath.
        setInterceptsMouseClicks(takes, takes);
    }

    void resized() override
    {
        if (editor_)
            editor_->setBounds(getLocalBounds());
    }

    void showText()
    {
        // Passing false suppresses the change callback, so text set from outside is not reported
        // back to clients as if the user had typed it.
        if (editor_)
            editor_->setText(kiv::utf8_string(box_->text ? box_->text->name : ""), false);
        repaint();
    }

    void paint(juce::Graphics& g) override
    {
        const juce::Colour text = part_colour("patcherbrowser_results_textcolor", juce::Colours::black);
        if (box_->part == gensym("divider")) {
            g.fillAll(text.withAlpha(0.4f));
        } else if (box_->part == gensym("icon")) {
            const auto r = getLocalBounds().toFloat().reduced(1.0f);
            g.setColour(text);
            if (box_->value)
                g.fillEllipse(r);
            else
                g.drawEllipse(r, 1.0f);
        } else if (box_->part == gensym("text") || box_->part == gensym("chooser")) {
            // A non-zero value highlights the caption; for example, after "int" 1 the text is
            // drawn in the active colour, and after "int" 0 in the plain one.
            g.setColour(box_->value ? part_colour("toolbar_active_unique", text) : text);
            g.setFont(juce::Font(12.0f));
            g.drawText(kiv::utf8_string(box_->text ? box_->text->name : ""), getLocalBounds().reduced(2, 0),
                       juce::Justification::centredLeft, true);
            if (box_->part == gensym("chooser")) {
                g.setColour(text.withAlpha(0.5f));
                g.drawRect(getLocalBounds());
            }
        }
    }

    // The box passes itself as the argument, so the client can tell which of its parts was
    // clicked. Clicks on the search field go to the editor that covers it.
    void mouseDown(const juce::MouseEvent&) override
    {
        if (!box_->client)
            return;
        if (box_->part == gensym("click"))
            object_method(box_->client, gensym("clickscreen_mousedown"), &box_->b.b_ob);
        else if (box_->part == gensym("chooser"))
            object_method(box_->client, gensym("choosecategory"), &box_->b.b_ob);
    }

private:
    t_browserpart* box_;
    std::unique_ptr<juce::TextEditor> editor_;
};

t_kiv_err part_notify(t_browserpart* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

void part_nothing(t_browserpart*, object*) {}

void part_newpatcherview(t_browserpart* x, object* view)
{
    if (view)
        view_components_show(*x->components, &x->b.b_ob, view, new BrowserPartComponent(x));
}

void part_freepatcherview(t_browserpart* x, object* view)
{
    x->components->remove(view);
}

// Without a current component there is nothing to refresh, and nothing is lost: text and value
// stay in the box, where the next component reads them.
void part_redraw(t_browserpart* x)
{
    if (BrowserPartComponent* c = x->components->current())
        c->showText();
}

void part_set(t_browserpart* x, symbol* s)
{
    x->text = s ? s : gensym("");
    part_redraw(x);
}

void part_int(t_browserpart* x, t_atom_long n)
{
    x->value = n;
    part_redraw(x);
}

void* part_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_browserpart_class || !d)
        return nullptr;
    auto* x = static_cast<t_browserpart*>(object_alloc(s_browserpart_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kPartBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->components = new ViewComponents<BrowserPartComponent>;
    // These defaults come before attr_dictionary_process so that attributes in the dictionary
    // override them; a dictionary without "part" yields a plain text caption.
    x->part = gensym("text");
    x->text = gensym("");
    x->value = 0;
    attr_dictionary_process(x, d);
    x->client = static_cast<object*>(gensym("__patcherbrowser__")->binding);
    jbox_ready(&x->b);
    return x;
}

void part_free(t_browserpart* x)
{
    // The components are deleted after jbox_free because part_freepatcherview dereferences them,
    // so a view released during that call still finds them valid.
    jbox_free(&x->b);
    delete x->components;
    x->components = nullptr;
}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" void browserpart_initclass(void)
{
    // Comparing with the registry, not just testing the pointer, catches a static left over from
    // an earlier kernel run: the class is then registered afresh.
    if (s_browserpart_class && class_findbyname(gensym("box"), gensym("browserpart")) == s_browserpart_class)
        return;
    s_browserpart_class = nullptr;
    kivclass* c = class_new("browserpart", as_method(&part_new), as_method(&part_free), sizeof(t_browserpart), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    // Goes with part_new, which takes its settings from a dictionary argument and returns null
    // when there is none.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&part_notify), "notify", atomtype_cant, 0);
    for (const char* name : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(&part_nothing), name, atomtype_cant, 0);
    class_addmethod(c, as_method(&part_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&part_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&part_set), "set", atomtype_symbol, 0);
    class_addmethod(c, as_method(&part_int), "int", atomtype_long, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0 0 100 20");
    // The type names must match the struct's fields, since each attribute is tied to its field by
    // offset: two symbols and one t_atom_long.
    browser_attr(c, "part", "symbol", offsetof(t_browserpart, part));
    browser_attr(c, "text", "symbol", offsetof(t_browserpart, text));
    browser_attr(c, "value", "long", offsetof(t_browserpart, value));
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Set only after registration succeeds, so part_new refuses to create boxes until the class is
    // usable.
    s_browserpart_class = c;
}
