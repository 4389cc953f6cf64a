// The code box classes: making and freeing a box, its attributes, the code field and compiling.
#include <cstddef>
#include <cstring>

#include "classes/method_call.h"
#include "codebox/codebox.h"
#include "codebox/codebox_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/codebox.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jed_defaults.h"
#include "kiv/linklist.h"
#include "kiv/jrgba.h"
#include "kiv/jstyle.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "objects/object_live.h"

namespace kiv::controls::codebox {
namespace {

using kiv::objects::as_method;

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kBoxFlags = 0x43;
constexpr double kLargestFontSize = 256;

// Both stay null until codebox_initclass has registered the classes, and codebox_new makes no box
// while the class it needs is null.
kivclass* s_codebox_class = nullptr;
kivclass* s_codeboxtilde_class = nullptr;

const char* codebox_getcaption(t_codebox*)
{
    return "CodeBox";
}

const char* codeboxtilde_getcaption(t_codebox*)
{
    return "CodeBox~";
}

// Bound to "patcherview_vis" and "patcherview_invis", so the box answers both without acting on
// them.
void codebox_nothing(t_codebox*, object*) {}

// A saved size outside 1 to 256 becomes the default, in the dictionary too.
void settle_fontsize(t_dictionary* d)
{
    const double fallback = kiv::controls::jed_default_fontsize();
    double size = fallback;
    // Without a saved size the dictionary is left alone, and the default that codebox_new sets on
    // the box applies. A saved 300 or 0.5 is overwritten below, while 1 and 256 are kept.
    if (dictionary_getfloat(d, gensym("fontsize"), &size) != 0)
        return;
    if (size > kLargestFontSize || size < 1)
        dictionary_appendfloat(d, gensym("fontsize"), fallback);
}

// Serves both classes: the name only picks the class, and anything other than "codebox~" gets the
// plain one. A null return means no box was made, because the class, the dictionary or the
// allocation was missing.
void* codebox_new(symbol* name, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    kivclass* c = name == gensym("codebox~") ? s_codeboxtilde_class : s_codebox_class;
    if (!c || !d)
        return nullptr;
    // Has to come before jbox_new and attr_dictionary_process, since both read the same dictionary
    // and would otherwise take the size that is out of range.
    settle_fontsize(d);
    auto* x = static_cast<t_codebox*>(object_alloc(c));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->syntax = gensym(".js");
    x->margin = 4;
    x->insidebar = 0;
    x->drawermode = 0;
    // Must exist before attr_dictionary_process runs: set_margin and set_insidebar walk the table
    // without testing it for null.
    x->views = new ViewTable;
    // set_code_field frees whatever the field holds, so it has to be null before the first call.
    x->code = nullptr;
    const char* code = nullptr;
    if (dictionary_getstring(d, gensym("code"), &code) == 0 && code)
        set_code_field(x, code);
    x->fixedwidth = 1;
    x->drawicon = 1;
    x->compiletarget = nullptr;
    x->compilename = nullptr;
    x->errors = nullptr;
    // The box hears its own attributes change (colours and font).
    object_attach_byptr_register(x, x, gensym("box"));
    // The defaults go in before the dictionary is applied, so a saved font name or size replaces
    // them. In the opposite order every reopened box would fall back to the default font.
    object_attr_setsym(x, gensym("fontname"), kiv::controls::jed_default_fontname());
    object_attr_setfloat(x, gensym("fontsize"), kiv::controls::jed_default_fontsize());
    attr_dictionary_process(x, d);
    // dirty is an attribute as well, so it is cleared after the dictionary has been applied; a new
    // box starts unmodified whatever was stored.
    x->dirty = 0;
    x->wheelguard = 0;
    jbox_ready(&x->b);
    x->errors = linklist_new();
    // Ties dummycolor to the editor's background colour. Setting dummycolor runs set_dummycolor,
    // which queues a refresh of the text colour.
    jcolor_linkcolor(x, gensym("jed_background"), gensym("dummycolor"));
    return x;
}

void codebox_free(t_codebox* x)
{
    // Views let go of their components here, each deleted through "freepatcherview".
    jbox_free(&x->b);
    // Handles any view still in the table after jbox_free: the box stops listening to it and the
    // component is deleted. The table itself must therefore outlive jbox_free.
    for (auto& [view, component] : *x->views) {
        object_detach_byptr(x, view);
        delete component;
    }
    delete x->views;
    // first_component and codebox_paste test this pointer, so null makes them see a box without
    // views.
    x->views = nullptr;
    set_code_field(x, nullptr);
    if (x->errors)
        object_free(x->errors);
    x->errors = nullptr;
}

// Answers 1 for points over the editor, measured from the box's own corner. The top band's lower
// edge counts as inside, the other three limits do not: with a margin of 4 and a width of 200, x
// must lie strictly between 4 and 196.
t_atom_long codebox_wantsunlockedinteraction(t_codebox* x, object*, t_pt pt, t_atom_long)
{
    t_rect r{};
    // Fills x, y, width and height in one call, treating the rectangle as four consecutive
    // doubles; only the width and height are used.
    object_attr_getdouble_array(x, gensym("patching_rect"), 4, &r.x);
    const auto m = static_cast<double>(x->margin);
    const double band = CodeBoxComponent::kBand;
    return pt.y >= band && pt.y < r.height - band && pt.x > m && pt.x < r.width - m ? 1 : 0;
}

t_atom_long codebox_continuousfocus(t_codebox*)
{
    return 1;
}

void codebox_mousewheeldirect(t_codebox* x, object* view, const juce::MouseEvent* e, const juce::MouseWheelDetails* w)
{
    CodeBoxComponent* c = component_of(x, view);
    if (x->wheelguard || !c || !e || !w)
        return;
    // A wheel move the editor does not use can travel up through its parents and arrive here
    // again. While the flag is set, that nested call returns at once instead of recursing.
    x->wheelguard = 1;
    c->editor().mouseWheelMove(e->getEventRelativeTo(&c->editor()), *w);
    x->wheelguard = 0;
}

// A view without a component and an empty selection both give 0, so copying is offered only when
// there is text to copy.
void codebox_cancopy_forview(t_codebox* x, object* view, t_atom_long* result)
{
    if (!result)
        return;
    CodeBoxComponent* c = component_of(x, view);
    *result = c && !c->editor().getHighlightedRegion().isEmpty() ? 1 : 0;
}

void codebox_copy_forview(t_codebox* x, object* view)
{
    if (CodeBoxComponent* c = component_of(x, view))
        c->editor().copyToClipboard();
}

void codebox_selectall_forview(t_codebox* x, object* view)
{
    if (CodeBoxComponent* c = component_of(x, view))
        c->editor().selectAll();
}

// The editor's own Command-V names itself; otherwise, and for an object that is no editor of
// the box's views, the first view's editor takes the text.
t_kiv_err codebox_paste(t_codebox* x, symbol*, t_atom_long ac, atom* av, atom*)
{
    CodeBoxComponent* target = first_component(x);
    if (ac > 0 && atom_gettype(av) == atomtype_object && x->views) {
        // The pointer is only compared with the editors' addresses and never dereferenced, so an
        // object of any kind may be named.
        const void* named = atom_getobj(av);
        for (const auto& [view, c] : *x->views)
            if (c && static_cast<const void*>(&c->editor()) == named)
                target = c;
    }
    if (target)
        target->editor().handle_paste();
    return 0;
}

// Fetches the editor's text first, so that what is saved is what the first view shows. Without
// views the code field is written as it stands, and without code the key is left out, which
// codebox_new reads as no code.
void codebox_jsave(t_codebox* x, t_dictionary* d)
{
    codebox_updatecode(x);
    if (x->code && d)
        dictionary_appendstring(d, gensym("code"), x->code);
}

// An object atom names the target; a symbol the receiver bound to it when compiling; nothing
// clears it.
void codebox_setcompiletarget_message(t_codebox* x, symbol*, t_atom_long ac, atom* av)
{
    // Both fields are cleared first, so at most one of them is set afterwards and an earlier
    // target cannot linger behind a new name.
    x->compiletarget = nullptr;
    x->compilename = nullptr;
    if (ac > 0 && atom_gettype(av) == atomtype_object)
        x->compiletarget = static_cast<object*>(atom_getobj(av));
    else if (ac > 0 && atom_gettype(av) == atomtype_symbol && atom_getsym(av) != gensym(""))
        x->compilename = atom_getsym(av);
}

t_kiv_err set_margin(t_codebox* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    const t_atom_long margin = atom_getlong(av);
    // An unchanged margin needs no new layout. During codebox_new the table is still empty, so
    // only the field is stored.
    if (margin == x->margin)
        return 0;
    x->margin = margin;
    for (auto& [view, component] : *x->views) {
        component->set_margin(margin);
        // JUCE calls resized by itself only when a component's size changes, so the new margin is
        // laid out by calling it here.
        component->resized();
    }
    return 0;
}

t_kiv_err set_insidebar(t_codebox* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    // Reduced to 0 or 1 before the comparison, so that setting 5 on a box already holding 1 counts
    // as no change.
    const t_atom_long inside = atom_getlong(av) != 0 ? 1 : 0;
    if (inside == x->insidebar)
        return 0;
    x->insidebar = inside;
    for (auto& [view, component] : *x->views)
        component->set_inside_sidebar(inside != 0);
    return 0;
}

// Gives codebox_update_textcolor the argument list that defer_low calls with; the extra arguments
// are ignored.
void update_textcolor_deferred(t_codebox* x, symbol*, short, atom*)
{
    codebox_update_textcolor(x);
}

t_kiv_err set_dummycolor(t_codebox* x, void*, t_atom_long ac, atom* av)
{
    if (ac >= 4 && av) {
        x->dummycolor = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    }
    // Queued rather than called, so the refresh runs after the current change has finished. It is
    // queued even when fewer than four atoms came and the stored colour was kept.
    defer_low(x, as_method(&update_textcolor_deferred), nullptr, 0, nullptr);
    return 0;
}

// A count of 0 makes a single value and any other count an array, as with the 4 doubles of a
// colour. The offset is counted from the start of t_codebox, and the type must match the field
// there. Without a setter, values go straight into the field.
void add_attr(kivclass* c, const char* name, const char* type, long count, long offset, method set = nullptr)
{
    class_addattr(c, count ? attr_offset_array_new(name, gensym(type), count, 0, nullptr, set, 0, offset)
                           : attr_offset_new(name, gensym(type), 0, nullptr, set, offset));
}

// The value is given as text and parsed as the type, so "0. 0. 200. 200." becomes four numbers.
// The attribute must already exist on the class.
void mark(kivclass* c, const char* name, const char* attr, const char* type, const char* value)
{
    class_attr_addattr_parse(c, name, attr, gensym(type), 0, value);
}

void add_colour(kivclass* c, const char* name, long offset, const char* label, const char* preview)
{
    add_attr(c, name, "float64", 4, offset, as_method(&jgraphics_attr_setrgba));
    mark(c, name, "paint", "long", "1");
    mark(c, name, "save", "long", "1");
    mark(c, name, "style", "symbol", "rgba");
    mark(c, name, "preview", "symbol", preview);
    // The label and category go through the formatting call as one translated symbol, so a label
    // with a space, such as "Text Color", stays whole.
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
    class_attr_addattr_format(c, name, "category", gensym("symbol"), 0, "s", gensym_tr("Color"));
}

void add_attributes(kivclass* c)
{
    add_attr(c, "syntax", "symbol", 0, offsetof(t_codebox, syntax));
    mark(c, "syntax", "default", "symbol", ".js");
    mark(c, "syntax", "save", "long", "1");
    add_attr(c, "margin", "long", 0, offsetof(t_codebox, margin), as_method(&set_margin));
    mark(c, "margin", "default", "long", "4");
    add_attr(c, "dirty", "char", 0, offsetof(t_codebox, dirty));
    add_attr(c, "insidebar", "long", 0, offsetof(t_codebox, insidebar), as_method(&set_insidebar));
    mark(c, "insidebar", "default", "long", "0");
    add_attr(c, "drawermode", "char", 0, offsetof(t_codebox, drawermode));
    mark(c, "drawermode", "invisible", "long", "1");

    add_colour(c, "textcolor", offsetof(t_codebox, textcolor), "Text Color", "text_letter");
    class_attr_setstyle(c, "textcolor");
    class_attr_stylemap(c, "textcolor", "textcolor_inverse");
    add_colour(c, "bgcolor", offsetof(t_codebox, bgcolor), "Background Color", "rect_fill");
    mark(c, "bgcolor", "legacydefault", "float64", "0.49019607843137 0.49803921568627 0.51764705882353 1.");
    class_attr_setstyle(c, "bgcolor");
    // The table is handed to the class and not freed here, since the class keeps using it after
    // this function returns.
    t_hashtab* legacy = hashtab_new(0);
    hashtab_storesym(legacy, gensym("bgcolor"), gensym("bgcolor"));
    class_extra_storeflags(c, gensym("legacydefaults"), legacy, 0);

    add_attr(c, "fontpanel_isfixedwidth", "char", 0, offsetof(t_codebox, fixedwidth));
    mark(c, "fontpanel_isfixedwidth", "invisible", "long", "1");
    add_attr(c, "drawicon", "char", 0, offsetof(t_codebox, drawicon));
    mark(c, "drawicon", "default", "long", "1");
    mark(c, "drawicon", "invisible", "long", "1");
    add_attr(c, "dummycolor", "float64", 4, offsetof(t_codebox, dummycolor), as_method(&set_dummycolor));
    mark(c, "dummycolor", "paint", "long", "1");
    mark(c, "dummycolor", "invisible", "long", "1");
    // patching_rect is not added here but comes with the box attributes, so make_class has to call
    // jbox_initclass before add_attributes.
    mark(c, "patching_rect", "default", "float64", "0. 0. 200. 200.");
}

kivclass* make_class(const char* name, method getcaption)
{
    kivclass* c = class_new(name, as_method(&codebox_new), as_method(&codebox_free), sizeof(t_codebox), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    // Makes the creation arguments arrive as a dictionary, which codebox_new insists on.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    // The font flag adds the font attributes that codebox_new sets and that jbox_get_font_weight
    // and jbox_get_font_slant read.
    jbox_initclass(c, JBOX_FONTATTR);
    // as_method drops the function's signature, so the type beside each entry must agree with its
    // parameters: "cant" entries take plain C arguments and can only be called from code,
    // gimmeback ones take atoms and an atom for the result, and 0 means no arguments.
    const struct {
        method m;
        const char* name;
        short type;
    } methods[] = {
        {as_method(&codebox_notify), "notify", atomtype_cant},
        {as_method(&codebox_newpatcherview), "newpatcherview", atomtype_cant},
        {as_method(&codebox_freepatcherview), "freepatcherview", atomtype_cant},
        {as_method(&codebox_view_locked), "patcherview_notify_locked", atomtype_cant},
        {as_method(&codebox_nothing), "patcherview_vis", atomtype_cant},
        {as_method(&codebox_nothing), "patcherview_invis", atomtype_cant},
        {as_method(&codebox_mousewheeldirect), "mousewheeldirect", atomtype_cant},
        {as_method(&codebox_wantsunlockedinteraction), "wantsunlockedinteraction", atomtype_cant},
        {as_method(&codebox_continuousfocus), "unlockedinteraction_continuousfocus", atomtype_cant},
        {as_method(&codebox_cancopy_forview), "cancopy_forview", atomtype_cant},
        {as_method(&codebox_copy_forview), "copy_forview", atomtype_cant},
        {as_method(&codebox_selectall_forview), "selectall_forview", atomtype_cant},
        {as_method(&codebox_paste), "paste", atomtype_gimmeback},
        {as_method(&codebox_updatecode), "updatecode", atomtype_cant},
        {as_method(&codebox_jsave), "jsave", atomtype_cant},
        {as_method(&codebox_compile), "compile", 0},
        {as_method(&codebox_setcompiletarget_message), "setcompiletarget", atomtype_gimme},
        {as_method(&codebox_setcode), "setcode", atomtype_cant},
        {as_method(&codebox_menuitem_enable), "menuitem_enable", atomtype_cant},
        {as_method(&codebox_clearerrors), "clearerrors", atomtype_gimmeback},
        {as_method(&codebox_seterror), "seterror", atomtype_gimmeback},
        {as_method(&codebox_highlight_range), "highlight_range", atomtype_gimmeback},
        {as_method(&codebox_repaint), "repaint", 0},
        {as_method(&codebox_clear_highlights), "clear_highlights", 0},
        {getcaption, "getcaption", atomtype_cant},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
    add_edit_commands(c);
    add_attributes(c);
    // A class that cannot be registered is freed, and the null stored in its place makes
    // codebox_new refuse to create such a box.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

}  // namespace

CodeBoxComponent* first_component(const t_codebox* x)
{
    return x->views && !x->views->empty() ? x->views->front().second : nullptr;
}

// The old block is freed before the text is copied, so text must not point into the current code
// field. If the allocation fails the field stays null, the same as having no code.
void set_code_field(t_codebox* x, const char* text)
{
    if (x->code)
        sysmem_freeptr(x->code);
    x->code = nullptr;
    if (!text)
        return;
    // Counts the closing zero byte too: "abc" needs 4 bytes.
    const size_t n = std::strlen(text) + 1;
    x->code = static_cast<char*>(sysmem_newptr(static_cast<t_atom_long>(n)));
    if (x->code)
        std::memcpy(x->code, text, n);
}

void codebox_updatecode(t_codebox* x)
{
    // The string returned by getAllContent lives until the end of this statement, long enough for
    // set_code_field to copy its bytes.
    if (CodeBoxComponent* c = first_component(x))
        set_code_field(x, c->text_editor().document().getAllContent().toRawUTF8());
}

// The target is the host's and a name's binding may be anything or outlive its object: only a
// live object is sent "compile".
void codebox_compile(t_codebox* x)
{
    void* target = x->compiletarget;
    if (!target && x->compilename)
        target = x->compilename->binding;
    if (kiv::objects::live_object_usable(target))
        object_method_typed(target, gensym("compile"), 0, nullptr, nullptr);
}

}  // namespace kiv::controls::codebox

using namespace kiv::controls::codebox;

// Further calls do nothing once the codebox class is registered, so the classes are not made
// twice.
void codebox_initclass()
{
    if (s_codebox_class)
        return;
    s_codebox_class = make_class("codebox", as_method(&codebox_getcaption));
    s_codeboxtilde_class = make_class("codebox~", as_method(&codeboxtilde_getcaption));
}

// A null target is sent as a message without atoms, which clears both the stored object and the
// stored name.
void codebox_setcompiletarget(object* box, object* target)
{
    atom a;
    atom_setobj(&a, target);
    object_method_typed(box, gensym("setcompiletarget"), target ? 1 : 0, target ? &a : nullptr, nullptr);
}

t_atom_long jbox_get_font_weight(object* box)
{
    const t_atom_long face = object_attr_getlong(box, gensym("fontface"));
    // Faces are 0 regular, 1 bold, 2 italic and 3 bold italic, so 3 answers 1 here and in
    // jbox_get_font_slant.
    return face == 1 || face == 3 ? 1 : 0;
}

t_atom_long jbox_get_font_slant(object* box)
{
    const t_atom_long face = object_attr_getlong(box, gensym("fontface"));
    return face == 2 || face == 3 ? 1 : 0;
}
