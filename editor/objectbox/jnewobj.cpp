// "newobj": the object box. Its text names a class and gives the arguments; the object made
// from it receives the box's inlets and sends from its outlets.
#include <cstddef>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jediting.h"
#include "kiv/jnewobj.h"
#include "kiv/jnewobject.h"
#include "kiv/jloading.h"
#include "kiv/jplaceholder.h"
#include "kiv/jtextfield.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "boxes/box_dictionary.h"
#include "boxes/scoped_binding.h"
#include "objectbox/objectbox_internal.h"
#include "kiv/literal_symbol.h"

namespace kiv::editor {
namespace {

kivclass* s_newobj = nullptr;

// Object boxes grow sideways and draw their first inlet; their class has fonts, a colour and
// a text justification.
constexpr t_atom_ulong kBoxFlags = JBOX_DRAWFIRSTIN;
constexpr t_atom_ulong kClassFlags =
    kBoxFlags | JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR | JBOX_TEXTJUSTIFICATIONATTR;

void adopt(t_jnewobj* x, object* o)
{
    x->box.b_firstin = o;
    object_obex_storeflags(o, kiv::patcher::lit<"#B">(), x, 0x1);
    if (object_classname(o) == kiv::patcher::lit<"jpatcher">()) {
        // A patcher's ports are the ones its inlet and outlet boxes give it.
        auto* sub = reinterpret_cast<t_jpatcher*>(o);
        x->box.b_drawfirstin = 0;
        if (!sub->box)
            jpatcher_imbed(sub, &x->box);
    }
}

// The object the text makes: a subpatcher, the class factory's answer, or null.
object* make_object(t_jnewobj* x, t_jpatcher* p, t_dictionary* d, std::vector<atom>& av)
{
    if (has_separator(av)) {
        object_error(reinterpret_cast<object*>(x), "object box has comma or semicolon");
        return nullptr;
    }
    if (av.empty() || atom_gettype(av.data()) != atomtype_symbol)
        return nullptr;
    const Binding box("#B", x);
    const Binding fresh("##fresh_#B##", reinterpret_cast<void*>(1));
    const Binding patcher("#P", p);
    symbol* word = atom_getsym(av.data());
    if (is_subpatcher_word(word))
        return make_subpatcher(p, d);
    substitute_arguments(p, av);
    void* factory = jpatcher_getclassfactory(p);
    if (!factory)
        return nullptr;
    kiv::objects::dispatch_set_newest_object(nullptr);
    x->box.b_bogus = 1;
    typedmess(factory, word, static_cast<t_atom_long>(av.size() - 1), av.data() + 1);
    x->box.b_bogus = 0;
    return static_cast<object*>(kiv::objects::dispatch_newest_object());
}

// A subpatcher receives the box text as a message: "p inner" names it "inner".
void name_subpatcher(object* o, const std::vector<atom>& av)
{
    if (!o || av.empty() || object_classname(o) != kiv::patcher::lit<"jpatcher">() || !is_subpatcher_word(atom_getsym(av.data())))
        return;
    std::vector<atom> words(av);
    typedmess(o, atom_getsym(words.data()), static_cast<t_atom_long>(words.size() - 1), words.data() + 1);
}

// A placeholder for a box that is not to be evaluated: one inlet and one outlet, painted in the
// box's own colours.
object* make_unevaluated(t_jnewobj* x)
{
    auto* o = static_cast<object*>(jbogus_new());
    if (o) {
        adopt(x, o);
        jbogus_makeinlet(&x->box, 0);
        jbogus_makeoutlet(&x->box, 0);
    }
    return o;
}

// The text field of the box: Return commits the text, which is edited in an unlocked patcher.
void set_up_textfield(t_jnewobj* x, const std::string& text)
{
    object* tf = textfield_create(reinterpret_cast<object*>(x), nullptr);
    x->box.b_textfield = tf;
    if (!tf)
        return;
    textfield_settext(tf, text.c_str());
    static symbol* const s_editwhenunlocked = gensym("editwhenunlocked");
    static symbol* const s_autofixwidth = gensym("autofixwidth");
    static symbol* const s_editonclick = gensym("editonclick");
    static symbol* const s_wantsreturn = gensym("wantsreturn");
    object_attr_setchar(tf, s_editwhenunlocked, 1);
    object_attr_setchar(tf, s_autofixwidth, 1);
    object_attr_setchar(tf, s_editonclick, 0);
    object_attr_setchar(tf, s_wantsreturn, 0);
    jnewobj_updatetextmargins(x, patcher_of(x));
}

// A "text" entry that is no string, nor an array of a word and words or numbers, loses what it
// held: say so.
void report_text_not_string(t_jnewobj* x, const std::string& text)
{
    const char* id = x->box.b_id ? x->box.b_id->name : "";
    if (text.empty())
        object_error(reinterpret_cast<object*>(x), "box %s: \"text\" is not a string: dropped", id);
    else
        object_error(reinterpret_cast<object*>(x), "box %s: \"text\" is not a string: read as \"%s\"", id,
                     text.c_str());
}

void jnewobj_free(t_jnewobj* x)
{
    jbox_free(&x->box);
    object* o = x->box.b_firstin;
    x->box.b_firstin = nullptr;
    if (o && o != reinterpret_cast<object*>(x))
        object_free(o);
    if (x->kept)
        object_free(x->kept);
    x->kept = nullptr;
}

}  // namespace

t_kiv_err jnewobj_class_init()
{
    using kiv::objects::as_method;
    if (s_newobj)
        return 0;
    if (textfield_initclass() != 0)
        return -1;
    kivclass* c = class_new("newobj", as_method(&jnewobj_new), as_method(&jnewobj_free), sizeof(t_jnewobj), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassFlags);
    run_class_registration(c);
    class_addattr(c, attr_offset_new("text", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_jnewobj, text)));
    class_attr_addattr_parse(c, "text", "save", gensym("long"), 0, "1");
    add_style_attributes(c);
    class_addmethod(c, as_method(&jnewobj_jsave), "jsave", atomtype_cant, 0);
    add_paint_methods(c);
    add_enter_methods(c);
    add_double_click_method(c);
    add_completion_methods(c);
    add_standard_transforms(c);
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_newobj = c;
    return 0;
}

}  // namespace kiv::editor

extern "C" void* jnewobj_new(symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::editor;
    auto* d = argc > 0 && argv && atom_gettype(argv) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(argv))
                                                                        : nullptr;
    t_jpatcher* p = patcher_in(d);
    if (!p || !s_newobj)
        return nullptr;
    const std::string text = box_text(d);
    std::vector<atom> av = parse_text(text);
    if (void* replaced = replace_with_interface_box(p, d, av))
        return replaced;
    auto* x = static_cast<t_jnewobj*>(object_alloc(s_newobj));
    if (!x)
        return nullptr;
    x->text = gensym(text.c_str());
    x->bgcolor = t_jrgba{1, 1, 1, 1};
    x->textcolor = t_jrgba{0, 0, 0, 1};
    jbox_new(&x->box, kBoxFlags, argc, argv);
    // The box layer would give the object's saved attribute-attributes to the box.
    drop_cached_attr_attributes(x);
    read_style_attributes(x, d);
    t_atom_long noeval = 0;
    dictionary_getlong(d, kiv::patcher::lit<"noeval">(), &noeval);
    if (!text_is_string(d) && !text_is_words(d))
        report_text_not_string(x, text);
    object* o = nullptr;
    if (noeval || av.empty()) {
        o = make_unevaluated(x);
    } else {
        o = saved_object(x, p, d);
        if (!o)
            o = make_object(x, p, d, av);
        if (!o) {
            o = static_cast<object*>(jbogus_new());
            x->box.b_bogus = 1;
        }
        if (o)
            adopt(x, o);
    }
    if (noeval || x->box.b_bogus)
        keep_placeholder_entries(x, d);
    if (o) {
        read_saved_messages(o, d);
        read_object_attributes(o, d);
        read_attr_attributes(x, o, d);
    }
    set_up_textfield(x, text);
    name_subpatcher(o, av);
    jbox_ready(&x->box);
    return x;
}
