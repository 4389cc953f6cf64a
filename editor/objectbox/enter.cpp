// "enter": the typed text becomes the box's object. A retypable object, or a subpatcher retyped
// as a subpatcher, takes the text in place; otherwise the patcher replaces the whole box.
#include <algorithm>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jboxsave.h"
#include "kiv/jcollection_hooks.h"
#include "kiv/jconvert.h"
#include "kiv/jnewobj.h"
#include "kiv/jstacking.h"
#include "kiv/jtextfield.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objectbox/completion_internal.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {
namespace {

// Objects of classes with this flag take a retyped text of their own class in place.
constexpr t_atom_ulong kRetypableInPlace = 0x80000;
constexpr std::size_t kLongestWord = 1023;

// Maps a first word to the full text stored in its place. It stays null until
// jnewobj_substitute_set adds the first entry, so readers must check it.
t_hashtab* s_substitutions = nullptr;

// Gives "metro" for "metro 500", and an empty word for text that starts with a blank.
std::string first_word(const char* text)
{
    const std::size_t n = std::min(std::strcspn(text, " \t\r\n"), kLongestWord);
    return std::string(text, n);
}

bool is_subpatcher_text(const char* text)
{
    return is_subpatcher_word(gensym(first_word(text).c_str()));
}

// False for the box classes: they get their own layout.
bool keeps_layout(const std::string& word)
{
    if (is_subpatcher_word(gensym(word.c_str())))
        return true;
    kivclass* c = class_findbyname(gensym("box"), gensym(word.c_str()));
    // A word that names no "box" class is an ordinary object's and keeps the layout, as does
    // "newobj" itself. A registered class counts as a box of its own kind once it has a
    // "patching_rect" attribute.
    return !c || c->name == gensym("newobj") || !class_attr_get(c, gensym("patching_rect"));
}

// Decides between the two ways enter can go: true leads to retype_in_place, false to replace_box.
// Without an object, or when the box is its own object, there is nothing to retype.
bool retypes_in_place(t_jnewobj* x, object* o, const std::string& word, const char* text)
{
    if (!o || o == reinterpret_cast<object*>(x))
        return false;
    const kivclass* c = object_class(o);
    if (c && (c->flags & kRetypableInPlace) && word == object_classname(o)->name) {
        static symbol* const s_noretype = gensym("noretype");
        // The object may veto the new text by answering nonzero; one without the method accepts. A
        // veto does not end the decision, since the subpatcher test below still applies.
        const bool refused = zgetfn(o, s_noretype) && object_method(o, s_noretype, const_cast<char*>(text));
        if (!refused)
            return true;
    }
    // Compares the box's stored text with the new one, so x->text must not be updated before this:
    // "p a" to "p b" stays in place, "p a" to "metro 500" does not.
    return is_subpatcher_text(x->text ? x->text->name : "") && is_subpatcher_text(text);
}

void retype_in_place(t_jnewobj* x, object* o, const char* text)
{
    static symbol* const s_frozen = gensym("frozen_text");
    if (object_attr_get(x, s_frozen))
        object_attr_setsym(x, s_frozen, gensym(""));
    // No new box is built on this path, so the stored text has to be updated by hand. That happens
    // even if the text does not start with a symbol and the object is sent nothing.
    x->text = gensym(text);
    std::vector<atom> av = parse_text(text);
    if (av.empty() || atom_gettype(av.data()) != atomtype_symbol)
        return;
    // The first word is the message and the rest its arguments: "p inner" sends "p" with "inner".
    typedmess(o, atom_getsym(av.data()), static_cast<t_atom_long>(av.size() - 1), av.data() + 1);
}

void put_attribute(t_jnewobj* x, t_dictionary* d, const char* name)
{
    dictionary_appendattribute(d, gensym(name), gensym(name), reinterpret_cast<object*>(x));
}

// What the new box keeps of this one: its place, its non-default fonts and colours, its flags
// and names.
void keep_layout(t_jnewobj* x, t_dictionary* d)
{
    t_jbox* b = &x->box;
    dictionary_appendtrect(d, gensym("patching_rect"), &b->b_patching_rect);
    dictionary_appendtrect(d, gensym("presentation_rect"), &b->b_presentation_rect);
    dictionary_appendlong(d, gensym("linecount"), -1);
    dictionary_appendlong(d, gensym("presentation_linecount"), -1);
    // A font, colour or style that still has its default is left out, so the replacement gets its
    // own default and not a fixed copy of the old one.
    for (const char* name : {"fontname", "fontsize", "fontface", "textjustification", "color", "bgcolor", "textcolor",
                             "style"})
        if (object_attr_get(x, gensym(name)) && !jbox_isdefaultattribute(b, gensym(name)))
            put_attribute(x, d, name);
    dictionary_appendlong(d, gensym("background"), b->b_background);
    dictionary_appendlong(d, gensym("hidden"), b->b_hidden);
    dictionary_appendlong(d, gensym("ignoreclick"), b->b_ignoreclick);
    if (b->b_name && *b->b_name->name)
        dictionary_appendsym(d, gensym("varname"), b->b_name);
    if (b->b_annotation && *b->b_annotation)
        dictionary_appendstring(d, gensym("annotation"), b->b_annotation);
    if (b->b_hint && *b->b_hint)
        dictionary_appendstring(d, gensym("hint"), b->b_hint);
}

// The typed text, or the substitution set for its first word.
std::string stored_text(const std::string& word, const char* text)
{
    // A substitution replaces the whole text, arguments included: with "a" set to "b 1", typing "a
    // 7" stores "b 1".
    symbol* s = nullptr;
    if (s_substitutions && hashtab_lookupsym(s_substitutions, gensym(word.c_str()), &s) == 0 && s)
        return s->name;
    return text;
}

// Binds the old object's state for the new object to take over while it is made.
t_dictionary* bind_old_state(object* o)
{
    // Returns null when the object cannot write its state. Otherwise the caller must clear the
    // binding and free the dictionary once the new object exists.
    static symbol* const s_append = gensym("appendtodictionary");
    if (!o || !zgetfn(o, s_append))
        return nullptr;
    t_dictionary* state = dictionary_new();
    t_dictionary* own = dictionary_new();
    if (!state || !own) {
        object_free(state);
        object_free(own);
        return nullptr;
    }
    object_method(o, s_append, own);
    dictionary_appendsym(state, gensym("newobj_old_object_classname"), object_classname(o));
    dictionary_appenddictionary(state, gensym("newobj_old_object_dictionary"), reinterpret_cast<object*>(own));
    // Symbols are unique by name, so the new object can find the state through this one while it
    // is being constructed.
    gensym("__newobj_old_object__")->binding = reinterpret_cast<object*>(state);
    return state;
}

// Builds a small patcher dictionary, with wrapper's "boxes" holding entry, whose "box" holds the
// new box, and has the patcher swap it in. On return x may no longer exist, so callers must not
// touch it.
void replace_box(t_jnewobj* x, object* o, const std::string& word, const char* text)
{
    t_dictionary* box = dictionary_new();
    t_dictionary* entry = dictionary_new();
    t_dictionary* wrapper = dictionary_new();
    if (!box || !entry || !wrapper) {
        object_free(box);
        object_free(entry);
        object_free(wrapper);
        return;
    }
    dictionary_appendsym(box, gensym("kivclass"), gensym("newobj"));
    // A box that is its own object has no separate state to hand over.
    t_dictionary* old_state = bind_old_state(o == reinterpret_cast<object*>(x) ? nullptr : o);
    if (keeps_layout(word))
        keep_layout(x, box);
    dictionary_appendstring(box, gensym("text"), stored_text(word, text).c_str());
    dictionary_appenddictionary(entry, gensym("box"), reinterpret_cast<object*>(box));
    atom a;
    atom_setobj(&a, entry);
    dictionary_appendatoms(wrapper, gensym("boxes"), 1, &a);
    jpatcher_appendappversiontodictionary(wrapper);
    // The patcher frees this box while it replaces it.
    jbox_swapme(&x->box, wrapper);
    object_free(wrapper);
    if (old_state) {
        // Unbound before the free, so that the symbol does not point at a released dictionary.
        gensym("__newobj_old_object__")->binding = nullptr;
        object_free(old_state);
    }
}

}  // namespace

void jnewobj_enter(t_jnewobj* x)
{
    object* tf = x->box.b_textfield;
    if (!tf) {
        object_post(nullptr, "jnewobj_enter: no textfield!");
        return;
    }
    const char* typed = textfield_getptr(tf);
    if (!typed) {
        object_post(nullptr, "jnewobj_enter: textPtr is NULL!");
        return;
    }
    object* o = x->box.b_firstin;
    // An empty box left empty needs no work. Clearing the text of a box that has an object goes
    // on, and replaces it with an empty one.
    if (!*typed && !o)
        return;
    // Copied because the typed characters belong to the text field, which goes away with the box
    // during the replacement.
    const std::string text = typed;
    const std::string word = first_word(text.c_str());
    // Recorded before the text is tried, so a word that names no class enters the history too.
    record_typed_class(gensym(word.c_str()));
    if (const auto addtext = jeditor_collectionhooks()->addtext)
        addtext(jeditor_boxnamespace(&x->box.b_ob), gensym("newobj"), gensym("recent"), gensym(text.c_str()));
    if (retypes_in_place(x, o, word, text.c_str())) {
        retype_in_place(x, o, text.c_str());
        return;
    }
    replace_box(x, o, word, text.c_str());
}

void add_enter_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jnewobj_enter), "enter", atomtype_cant, 0);
}

}  // namespace kiv::editor

// The first atom is the word to replace and the others form its text: "a b 1" maps "a" to "b 1".
// With no text after the word nothing changes, so an existing entry stays.
extern "C" void jnewobj_substitute_set(symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::editor;
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_symbol)
        return;
    const std::string text = atoms_text(static_cast<long>(argc - 1), argv + 1);
    if (text.empty())
        return;
    if (!s_substitutions)
        s_substitutions = hashtab_new(0);
    if (s_substitutions)
        hashtab_storesym(s_substitutions, atom_getsym(argv), gensym(text.c_str()));
}
