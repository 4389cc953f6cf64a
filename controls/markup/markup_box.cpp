/*
 * Implements the markup box as a class: markup_initclass registers its messages and attributes,
 * and markup_new sets defaults and then lets the saved dictionary overwrite them. Every patcher
 * view gets a component of its own, kept in x->views, with x->component set to the one made last.
 * Changes to the text or to attributes that affect its look lead to markup_dolayout, which parses
 * x->text into x->component with a short-lived layout object and posts parse errors. On freeing,
 * the views go first, then the map, the elements and the text.
 */
#include "markup/markup_box.h"

#include <cmath>
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::controls::markup {
namespace {

using kiv::objects::as_method;

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kBoxFlags = 67;
// The buffer handed to markup_assist must hold at least this many bytes, since snprintf is bounded
// by it.
constexpr long kAssistSize = 500;

// Null until registration has succeeded; markup_new makes no box before that, and markup_initclass
// uses it to register once.
kivclass* s_markup_class = nullptr;

void forget_views(t_markup* x)
{
    // The map is emptied before the deletes, so a freepatcherview arriving during one of them
    // finds no entry and cannot delete a component twice.
    std::map<object*, MarkupComponent*> left;
    left.swap(*x->views);
    for (auto& [view, component] : left)
        delete component;
    x->component = nullptr;
}

void markup_newpatcherview(t_markup* x, object* view)
{
    if (!view)
        return;
    // noviewport is taken over when the component is made. Its attribute has neither a setter nor
    // the paint flag, so changing it leaves existing components alone.
    auto* component = new MarkupComponent(&x->b.b_ob, x->noviewport == 0);
    component->setVisible(true);
    component->setBorderSize(static_cast<int>(x->border));
    // A view announced a second time would otherwise leak its first component, as the entry is
    // overwritten below.
    if (auto found = x->views->find(view); found != x->views->end())
        delete found->second;
    (*x->views)[view] = component;
    x->component = component;
    object_method(view, gensym("setcontainedcomponent"), x, component);
    // Text read from the dictionary in markup_new arrives before there is a component, when
    // markup_dolayout does nothing, so the first layout happens here.
    if (x->text)
        markup_dolayout(x);
}

// A view holds its component only weakly: the box deletes it when the view lets go.
void markup_freepatcherview(t_markup* x, object* view)
{
    const auto found = x->views->find(view);
    if (found == x->views->end())
        return;
    MarkupComponent* component = found->second;
    // The entry and x->component are cleared before the delete, so that nothing called during it
    // can reach the dying component.
    x->views->erase(found);
    if (x->component == component)
        x->component = nullptr;
    delete component;
}

// Serves patcherview_vis and patcherview_invis: components come and go with newpatcherview and
// freepatcherview, not with visibility.
void markup_nothing(t_markup*, object*) {}

void markup_bang(t_markup* x)
{
    markup_dolayout(x);
}

void markup_escapedtext(t_markup*, const char* text, char** result)
{
    markup_escapedtext_util(text, result);
}

// Fills the component's layout directly, past the parser, and leaves x->text as it was.
void markup_test(t_markup* x)
{
    if (!x->component)
        return;
    auto* t = x->component->getLayout();
    t->clear();
    const juce::Colour ink = juce::Colours::black;
    t->appendText("foo", juce::Font("Arial", 13.0f, juce::Font::plain), ink);
    t->appendText("bar", juce::Font("Arial", 13.0f, juce::Font::bold), ink);
    t->appendText("bas", juce::Font("Arial", 13.0f, juce::Font::plain), ink);
    x->component->resized();
    jbox_redraw(&x->b);
}

void markup_assist(t_markup*, void*, long m, long, char* s)
{
    std::snprintf(s, kAssistSize, "%s", m == 1 ? "Messages to Set or Modify Text" : "Output When Link Clicked");
}

t_kiv_err markup_notify(t_markup* x, symbol* s, symbol* msg, void* sender, void* data)
{
    static symbol* const s_modified = gensym("attr_modified");
    // The sender can be the box itself because markup_new registers it as its own listener.
    if (msg == s_modified && sender == x && data) {
        auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
        // "text" is left out because markup_text_set has already laid it out. For the rest the
        // paint flag decides: a new linkcolor causes a layout, a new preservehref does not.
        if (name && name != gensym("text") && object_attr_attr_getlong(x, name, gensym("paint")))
            markup_dolayout(x);
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

t_kiv_err set_border(t_markup* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    // The value is kept even without a component, as markup_newpatcherview passes it to each one
    // it makes.
    x->border = atom_getlong(av);
    if (x->component)
        x->component->setBorderSize(static_cast<int>(x->border));
    markup_dolayout(x);
    return 0;
}

t_kiv_err set_justification(t_markup* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    x->justification = atom_getlong(av);
    if (x->component) {
        const long j = x->justification;
        // The numbers follow the order of the enumvals "left center right": 0 is left, 1 centred,
        // 2 right, and any other value falls back to left. The paint flag makes markup_notify do
        // the new layout.
        x->component->getLayout()->setJustification(j == 1   ? juce::Justification::centred
                                                    : j == 2 ? juce::Justification::right
                                                             : juce::Justification::left);
    }
    return 0;
}

void* markup_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    // The box can be built only from a dictionary, which the class flag CLASS_FLAG_NEWDICTIONARY
    // asks for.
    if (!s_markup_class || !d)
        return nullptr;
    auto* x = static_cast<t_markup*>(object_alloc(s_markup_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->outlet = outlet_new(x, nullptr);
    // These defaults must stand before attr_dictionary_process runs the setters: markup_settext
    // frees x->text unless it is null, and markup_dolayout relies on a null x->component to return
    // early.
    x->text = nullptr;
    x->component = nullptr;
    x->views = new std::map<object*, MarkupComponent*>;
    x->elements = hashtab_new(0);
    // The elements are plain memory blocks, which markup_define_element releases with
    // sysmem_freeptr, and not objects; the flag marks the table as holding such blocks.
    hashtab_flags(x->elements, HASHTAB_FLAG_MEMORY);
    x->textvalue = nullptr;
    x->border = 0;
    x->justification = 0;
    x->bgcolor = t_jrgba{0, 0, 0, 0};
    x->textcolor = t_jrgba{0, 0, 0, 1};
    x->linkcolor = t_jrgba{0, 0, 1, 1};
    x->listener = nullptr;
    x->listenermessage = nullptr;
    x->linkunderline = 1;
    x->linkbold = 0;
    x->preservehref = 0;
    x->evaluatehref = 0;
    x->noviewport = 0;
    // The box hears its own attributes change.
    object_attach_byptr_register(x, x, gensym("box"));
    // Saved values replace the defaults here, and jbox_ready follows once they are all in place.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void markup_free(t_markup* x)
{
    // Views let go of their components here, each deleted through freepatcherview.
    jbox_free(&x->b);
    // Takes care of components whose view did not send freepatcherview, and has to run while the
    // map still exists.
    forget_views(x);
    delete x->views;
    x->views = nullptr;
    if (x->elements)
        object_free(x->elements);
    x->elements = nullptr;
    if (x->text)
        sysmem_freeptr(x->text);
    x->text = nullptr;
    if (x->textvalue)
        object_free(x->textvalue);
    x->textvalue = nullptr;
}

// Attribute flags of the table below.
enum : unsigned { kSaved = 1, kPaints = 2, kBasic = 4, kHidden = 8 };

// One row of the attribute table. With null get and set the value is read and written at offset
// within t_markup; "text" has functions for both, so its offset of 0 plays no part. A null label,
// category or style is left off.
struct AttrSpec {
    const char* name;
    const char* type;
    long count;  // 0: a single value
    long offset;
    method get;
    method set;
    unsigned flags;
    const char* label;
    const char* category;
    const char* style;
};

void add_attr(kivclass* c, const AttrSpec& a)
{
    symbol* s_long = gensym("long");
    symbol* s_symbol = gensym("symbol");
    // The attribute must be on the class before properties such as "save" or "label" can be
    // attached to it by name. Colours use the array form, with count 4 for the four doubles of a
    // t_jrgba.
    class_addattr(c, a.count ? attr_offset_array_new(a.name, gensym(a.type), a.count, 0, a.get, a.set, 0, a.offset)
                             : attr_offset_new(a.name, gensym(a.type), 0, a.get, a.set, a.offset));
    if (a.flags & kSaved)
        class_attr_addattr_parse(c, a.name, "save", s_long, 0, "1");
    if (a.flags & kPaints)
        class_attr_addattr_parse(c, a.name, "paint", s_long, 0, "1");
    if (a.flags & kBasic)
        class_attr_addattr_parse(c, a.name, "basic", s_long, 0, "1");
    if (a.flags & kHidden)
        class_attr_addattr_parse(c, a.name, "invisible", s_long, 0, "1");
    // Passed as one symbol, a label of several words such as "Border Size" stays whole instead of
    // being parsed into separate atoms.
    if (a.label)
        class_attr_addattr_format(c, a.name, "label", s_symbol, 0, "s", gensym_tr(a.label));
    if (a.category)
        class_attr_addattr_format(c, a.name, "category", s_symbol, 0, "s", gensym_tr(a.category));
    if (a.style)
        class_attr_addattr_parse(c, a.name, "style", s_symbol, 0, a.style);
}

void add_attributes(kivclass* c)
{
    const method none = nullptr;
    const AttrSpec specs[] = {
        {"border", "long", 0, offsetof(t_markup, border), none, as_method(&set_border), kSaved | kPaints, "Border Size",
         "Appearance", nullptr},
        {"text", "atom", 0, 0, as_method(&markup_text_get), as_method(&markup_text_set), kSaved | kPaints | kBasic,
         "Source Text", "Text", "text_large_stringobject"},
        {"bgcolor", "float64", 4, offsetof(t_markup, bgcolor), none, none, kSaved | kPaints | kBasic,
         "Background Color", "Color", "rgba"},
        {"textcolor", "float64", 4, offsetof(t_markup, textcolor), none, none, kSaved | kPaints | kBasic, "Text Color",
         "Color", "rgba"},
        {"linkcolor", "float64", 4, offsetof(t_markup, linkcolor), none, none, kSaved | kPaints | kBasic, "Link Color",
         "Color", "rgba"},
        {"listener", "object", 0, offsetof(t_markup, listener), none, none, kHidden, nullptr, nullptr, nullptr},
        {"listenermessage", "symbol", 0, offsetof(t_markup, listenermessage), none, none, kHidden, nullptr, nullptr,
         nullptr},
        {"linkunderline", "char", 0, offsetof(t_markup, linkunderline), none, none, kSaved | kPaints,
         "Underline Links", "Text", "onoff"},
        {"linkbold", "char", 0, offsetof(t_markup, linkbold), none, none, kSaved | kPaints, "Links in Boldface", "Text",
         "onoff"},
        {"preservehref", "char", 0, offsetof(t_markup, preservehref), none, none, kSaved, "Output HREFs as Symbols",
         "Text", "onoff"},
        {"evaluatehref", "char", 0, offsetof(t_markup, evaluatehref), none, none, kSaved, "Evaluate HREFs as Messages",
         "Text", "onoff"},
        {"justification", "long", 0, offsetof(t_markup, justification), none, as_method(&set_justification),
         kSaved | kPaints, "Justification", "Text", "enumindex"},
        {"noviewport", "char", 0, offsetof(t_markup, noviewport), none, none, kSaved | kHidden, nullptr, nullptr,
         nullptr},
    };
    for (const AttrSpec& a : specs)
        add_attr(c, a);
    // The position of each word is the stored number, so this order must match the cases in
    // set_justification.
    class_attr_addattr_parse(c, "justification", "enumvals", gensym("symbol"), 0, "left center right");
    // patching_rect is not in the table: it comes with jbox_initclass, which therefore has to run
    // before add_attributes. A new box measures 200 by 200.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
}

}  // namespace

void markup_dolayout(t_markup* x)
{
    if (!x->component || !x->text)
        return;
    // Made afresh for each pass and freed on both ways out below. Failing to get one leaves the
    // display as it is.
    auto* layout = static_cast<object*>(object_new(gensym("nobox"), gensym("layout")));
    if (!layout)
        return;
    layout_setcomponent(layout, x->component);
    layout_setbgcolor(layout, &x->bgcolor);
    layout_setjustification(layout, static_cast<long>(x->justification));
    object* box = &x->b.b_ob;
    // The font size is rounded to a whole number, so 12.5 becomes 13.
    layout_setinitialfont(layout, jbox_get_fontname(box), std::lround(jbox_get_fontsize(box)), &x->textcolor);
    layout_setlinkstyle(layout, x->linkbold, x->linkunderline, &x->linkcolor);
    layout_initparsing(layout, x->text, x->elements);
    const long parsed = layout_parse(layout);
    // Runs whether or not the parse succeeded, so the component adapts in both cases.
    x->component->resized();
    if (parsed) {
        object_free(layout);
        jbox_redraw(&x->b);
        return;
    }
    long line = 0;
    // Starting from empty strings gives object_error something printable even if layout_geterror
    // fills in nothing.
    const char* error = "";
    const char* text = "";
    layout_geterror(layout, &line, &error, &text);
    object_error(box, "parsing error at line %ld: %s", line, error);
    object_error(box, "text: %s", text);
    // Freed after the messages are posted, since error and text may point into the layout.
    object_free(layout);
}

}  // namespace kiv::controls::markup

using namespace kiv::controls::markup;

void markup_initclass()
{
    // Called before the early return, and needed because markup_dolayout creates its "layout"
    // object by class name.
    layout_initclass();
    if (s_markup_class)
        return;
    kivclass* c = class_new("markup", as_method(&markup_new), as_method(&markup_free), sizeof(t_markup), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    // With atomtype_gimme a method receives a symbol, a count and atoms. With atomtype_cant it
    // takes C arguments from other code, such as the char pointer of prepend2, and cannot be
    // reached by a typed message.
    const struct {
        method m;
        const char* name;
        short type;
    } methods[] = {
        {as_method(&markup_set), "set", atomtype_gimme},
        {as_method(&markup_append_message), "append", atomtype_gimme},
        {as_method(&markup_appendset), "appendset", atomtype_gimme},
        {as_method(&markup_prepend), "prepend", atomtype_gimme},
        {as_method(&markup_prepend2), "prepend2", atomtype_cant},
        {as_method(&markup_bang), "bang", 0},
        {as_method(&markup_define_element), "define_element", atomtype_gimme},
        {as_method(&markup_undefine_element), "undefine_element", atomtype_symbol},
        {as_method(&markup_escapedtext), "escapedtext", atomtype_cant},
        {as_method(&markup_getattrtext), "getattrtext", atomtype_cant},
        {as_method(&markup_action), "action", atomtype_cant},
        {as_method(&markup_test), "__test", 0},
        {as_method(&markup_assist), "assist", atomtype_cant},
        {as_method(&markup_notify), "notify", atomtype_cant},
        {as_method(&markup_newpatcherview), "newpatcherview", atomtype_cant},
        {as_method(&markup_freepatcherview), "freepatcherview", atomtype_cant},
        {as_method(&markup_nothing), "patcherview_vis", atomtype_cant},
        {as_method(&markup_nothing), "patcherview_invis", atomtype_cant},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
    add_attributes(c);
    // On failure s_markup_class stays null, so no box can be made and a later call tries again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_markup_class = c;
}
