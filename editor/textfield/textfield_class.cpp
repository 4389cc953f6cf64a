// "textfield": the text of a text-bearing box. It owns the text, hands it out, and tells the box
// and its patcher when the text or a layout attribute changes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "textfield/textfield_internal.h"

namespace kiv::editor {
namespace {

// Most box texts are short: the first buffer, with its block header, fills a 32-byte block.
constexpr t_atom_long kFirstCapacity = 15;

// Set once registration has succeeded. textfield_new allocates from it, so textfield_initclass has
// to run before a field is made.
kivclass* s_textfield = nullptr;

// One row for a one-byte attribute. The same table serves the lookup by name, the starting values
// in textfield_new and the registration in add_attributes.
struct CharAttr {
    const char* name;
    std::size_t offset;
    char initial;
};

// Makes the attribute name and the offset from the same member, so they can't drift apart:
// wordwrap with 1 becomes "wordwrap", the offset of wordwrap and 1.
#define KIV_TF_CHAR(name, initial) {#name, offsetof(t_textfield, name), initial}
// The members listed must be of type char, since one byte is written at the offset.
const CharAttr kChars[] = {
    KIV_TF_CHAR(editwhenunlocked, 0), KIV_TF_CHAR(editonclick, 1), KIV_TF_CHAR(selectallonedit, 1),
    KIV_TF_CHAR(noactivate, 0),       KIV_TF_CHAR(readonly, 0),    KIV_TF_CHAR(wordwrap, 1),
    KIV_TF_CHAR(useellipsis, 0),      KIV_TF_CHAR(autoscroll, 0),  KIV_TF_CHAR(wantsreturn, 1),
    KIV_TF_CHAR(wantstab, 0),         KIV_TF_CHAR(autofixwidth, 0), KIV_TF_CHAR(isediting, 0),
    KIV_TF_CHAR(dontsave, 0),         KIV_TF_CHAR(visible, 1),     KIV_TF_CHAR(ready, 0),
    KIV_TF_CHAR(underline, 0),        KIV_TF_CHAR(justification, 1), KIV_TF_CHAR(ownertextcolor, 0),
};
#undef KIV_TF_CHAR

// Returns the address of the byte inside x, or null for a name that is not in the table.
char* char_field(t_textfield* x, symbol* name)
{
    // The names as symbols, made once (by whichever thread asks first); a name not among them
    // is compared by its letters.
    static const std::array<symbol*, std::size(kChars)> s_names = [] {
        std::array<symbol*, std::size(kChars)> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = gensym(kChars[i].name);
        return out;
    }();
    for (std::size_t i = 0; i < s_names.size(); ++i)
        if (s_names[i] == name)
            return reinterpret_cast<char*>(x) + kChars[i].offset;
    for (const CharAttr& c : kChars)
        if (std::strcmp(c.name, name->name) == 0)
            return reinterpret_cast<char*>(x) + c.offset;
    return nullptr;
}

symbol* textfield_attr_modified_sym()
{
    static symbol* const s = gensym("attr_modified");
    return s;
}

// Keeps the low byte of the number, so 256 is stored as 0. An unknown name or a missing atom gives
// -1 and no notice; setting the value it already has still notifies.
t_kiv_err set_char(t_textfield* x, t_attr* a, t_atom_long ac, atom* av)
{
    char* field = char_field(x, a->name);
    if (!field || ac < 1 || !av)
        return -1;
    *field = static_cast<char>(atom_getlong(av));
    // x is passed as the sender because textfield_attr_notify ignores changes from anyone else.
    textfield_attr_notify(x, a->name, textfield_attr_modified_sym(), x, a);
    return 0;
}

// Serves both four-number attributes by treating textcolor, from red onward, as an array like
// textmargins. At most four atoms are used, and fewer leave the rest unchanged: two atoms for
// textmargins replace the first two margins and keep the others.
t_kiv_err set_doubles(t_textfield* x, t_attr* a, t_atom_long ac, atom* av)
{
    static symbol* const s_textmargins = gensym("textmargins");
    double* field = a->name == s_textmargins ? x->textmargins : &x->textcolor.red;
    for (t_atom_long i = 0; i < std::min<t_atom_long>(ac, 4); ++i)
        field[i] = atom_getfloat(av + i);
    textfield_attr_notify(x, a->name, textfield_attr_modified_sym(), x, a);
    return 0;
}

// Makes room for length bytes and the terminating zero; false when out of memory.
bool reserve(t_textfield* x, t_atom_long length)
{
    // The capacity leaves out the terminating zero: 15 means a 16-byte buffer. The buffer grows to
    // the exact length asked for and doesn't shrink here.
    if (length <= x->capacity)
        return true;
    // The result goes to a variable of its own, so x->text still holds the old text when memory
    // runs out.
    auto* grown = static_cast<char*>(sysmem_resizeptr(x->text, length + 1));
    if (!grown)
        return false;
    x->text = grown;
    x->capacity = length;
    return true;
}

void textfield_free(t_textfield* x)
{
    // The font must be destroyed through the cache before the cache itself is deleted.
    drop_cache(x);
    delete x->cache;
    x->cache = nullptr;
    // The text is null when textfield_new failed to allocate it and frees the new object.
    if (x->text)
        sysmem_freeptr(x->text);
    x->text = nullptr;
}

// Takes the owner, which is required, and optionally a dictionary with the starting text. A second
// argument that is not a dictionary is ignored.
void* textfield_new(symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_object || !atom_getobj(argv)) {
        object_error(nullptr, "textfield_new: first parameter needs to be the owner.");
        return nullptr;
    }
    auto* x = static_cast<t_textfield*>(object_alloc(s_textfield));
    if (!x)
        return nullptr;
    x->owner = static_cast<object*>(atom_getobj(argv));
    x->text = static_cast<char*>(sysmem_newptrclear(kFirstCapacity + 1));
    if (!x->text) {
        object_error(nullptr, "textfield_new: can't allocate text buffer.");
        object_free(x);
        return nullptr;
    }
    // The buffer and its capacity must be set before textfield_settext is called below, as that
    // compares with the old text and then reserves room.
    x->capacity = kFirstCapacity;
    x->textcolor = t_jrgba{0, 0, 0, 1};
    const double margins[4] = {4, 3, 4, 3};
    std::copy(margins, margins + 4, x->textmargins);
    x->emptytext = gensym("");
    // This sets ready to 0, so the starting text set below is stored without resizing or notifying
    // the owner, which may still be under construction.
    for (const CharAttr& c : kChars)
        *(reinterpret_cast<char*>(x) + c.offset) = c.initial;
    if (argc > 1 && atom_gettype(argv + 1) == atomtype_object) {
        auto* d = static_cast<t_dictionary*>(atom_getobj(argv + 1));
        symbol* text = nullptr;
        if (d && object_classname(d) == gensym("dictionary") && dictionary_getsym(d, gensym("text"), &text) == 0 &&
            text)
            textfield_settext(&x->ob, text->name);
    }
    return x;
}

// Adds at either end and returns -1, with the text unchanged, when an argument is null or memory
// runs out. Putting "xyz" before "ab" moves three bytes, the zero included, to offset 3 and copies
// three in front, which gives "xyzab".
t_kiv_err textfield_addtext(t_textfield* x, const char* text, bool front)
{
    if (!x || !text)
        return -1;
    const auto have = static_cast<t_atom_long>(std::strlen(x->text));
    const auto add = static_cast<t_atom_long>(std::strlen(text));
    if (!reserve(x, have + add))
        return -1;
    if (front) {
        // The old and new places may overlap, hence memmove. The extra byte carries the
        // terminating zero along.
        std::memmove(x->text + add, x->text, static_cast<std::size_t>(have) + 1);
        std::memcpy(x->text, text, static_cast<std::size_t>(add));
    } else {
        std::memcpy(x->text + have, text, static_cast<std::size_t>(add) + 1);
    }
    textfield_changed(x);
    return 0;
}

t_kiv_err textfield_appendtext(t_textfield* x, const char* text)
{
    return textfield_addtext(x, text, false);
}

t_kiv_err textfield_prependtext(t_textfield* x, const char* text)
{
    return textfield_addtext(x, text, true);
}

// Hands out the buffer itself, not a copy. The cache is dropped because the caller may write to
// it. The capacity doesn't count the terminating zero, and the pointer goes stale once reserve
// enlarges the buffer.
t_kiv_err textfield_gettextptr(t_textfield* x, char** text, t_atom_long* capacity)
{
    if (!x || !text)
        return -1;
    drop_cache(x);
    *text = x->text;
    if (capacity)
        *capacity = x->capacity;
    return 0;
}

// An unlocked view gets the owner's frozen text when there is some. A locked view, or none, gets
// the live text.
const char* textfield_getptr_forview(t_textfield* x, object* view)
{
    if (view && !object_attr_getlong(view, gensym("locked")))
        if (const char* frozen = frozen_text(x))
            return frozen;
    return x->text;
}

// Sets isediting directly and not through set_char, so no notice goes out. resize_owner reads both
// fields to decide whether and in which view the box may grow.
void textfield_seteditview(t_textfield* x, object* view)
{
    x->editview = view;
    x->isediting = view ? 1 : 0;
}

// Uses the key that textfield_new reads, so the text survives a round trip through the dictionary.
void textfield_appendtodictionary(t_textfield* x, t_dictionary* d)
{
    if (d)
        dictionary_appendsym(d, gensym("text"), gensym(x->text));
}

void add_attributes(kivclass* c)
{
    using kiv::objects::as_method;
    class_addattr(c, attr_offset_new("owner", gensym("object"), attrflag_nouserset, nullptr, nullptr,
                                     offsetof(t_textfield, owner)));
    class_addattr(c, attr_offset_array_new("textcolor", gensym("float64"), 4, 0, nullptr, as_method(&set_doubles), 0,
                                           offsetof(t_textfield, textcolor)));
    class_addattr(c, attr_offset_array_new("textmargins", gensym("float64"), 4, 0, nullptr, as_method(&set_doubles), 0,
                                           offsetof(t_textfield, textmargins)));
    for (const CharAttr& a : kChars) {
        // "ready" is marked as not settable by the user, like owner and editview, while the other
        // one-byte attributes are open.
        const t_atom_long flags = std::strcmp(a.name, "ready") == 0 ? attrflag_nouserset : 0;
        class_addattr(c, attr_offset_new(a.name, gensym("char"), flags, nullptr, as_method(&set_char),
                                         static_cast<t_atom_long>(a.offset)));
    }
    class_addattr(c, attr_offset_new("editview", gensym("object"), attrflag_nouserset, nullptr, nullptr,
                                     offsetof(t_textfield, editview)));
    class_addattr(c, attr_offset_new("emptytext", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_textfield, emptytext)));
}

}  // namespace

// Views the owner as a box without checking its class, so a field's owner has to be one.
t_jbox* owner_box(t_textfield* x)
{
    return x ? reinterpret_cast<t_jbox*>(x->owner) : nullptr;
}

// Destroys the font but keeps the cache struct for reuse; textfield_free deletes that. Clearing
// the pointer makes a second call harmless.
void drop_cache(t_textfield* x)
{
    if (!x->cache)
        return;
    if (x->cache->font)
        jfont_destroy(x->cache->font);
    x->cache->font = nullptr;
}

// Null means there is nothing frozen: no owner, no such attribute, or an empty value. Callers then
// fall back on the live text.
const char* frozen_text(t_textfield* x)
{
    static symbol* const s_frozen = gensym("frozen_text");
    if (!x->owner || !object_attr_get(x->owner, s_frozen))
        return nullptr;
    symbol* s = object_attr_getsym(x->owner, s_frozen);
    return s && *s->name ? s->name : nullptr;
}

}  // namespace kiv::editor

extern "C" {

t_kiv_err textfield_settext(object* tf, const char* text)
{
    using namespace kiv::editor;
    auto* x = reinterpret_cast<t_textfield*>(tf);
    if (!x || !text)
        return -1;
    // Setting the same text again ends here, so the cache stays and neither the box nor the
    // patcher is told.
    if (std::strcmp(x->text, text) == 0)
        return 0;
    const auto length = static_cast<t_atom_long>(std::strlen(text));
    if (!reserve(x, length)) {
        object_error(nullptr, "textfield_settext: out of memory\n");
        // Running out of memory has its own code, -4, apart from the -1 for null arguments; the
        // old text is kept.
        return -4;
    }
    std::memcpy(x->text, text, static_cast<std::size_t>(length) + 1);
    textfield_changed(x);
    return 0;
}

// Like textfield_gettextptr without the capacity. Writing through the pointer notifies no one; the
// "textchanged" method does that.
char* textfield_getptr(object* tf)
{
    auto* x = reinterpret_cast<kiv::editor::t_textfield*>(tf);
    if (!x)
        return nullptr;
    kiv::editor::drop_cache(x);
    return x->text;
}

// Registers the class on first use. The dictionary is passed along just when there is one, and a
// null owner makes textfield_new refuse.
object* textfield_create(object* owner, t_dictionary* d)
{
    if (textfield_initclass() != 0)
        return nullptr;
    atom av[2];
    atom_setobj(av, owner);
    atom_setobj(av + 1, d);
    return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("textfield"), d ? 2 : 1, av));
}

t_kiv_err textfield_initclass(void)
{
    using namespace kiv::editor;
    using kiv::objects::as_method;
    if (s_textfield)
        return 0;
    kivclass* c = class_new("textfield", as_method(&textfield_new), as_method(&textfield_free), sizeof(t_textfield),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    add_attributes(c);
    class_addmethod(c, as_method(&textfield_settext), "settext", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_appendtext), "appendtext", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_prependtext), "prependtext", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_gettextptr), "gettextptr", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_getptr), "getptr", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_getptr_forview), "getptr_forview", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_seteditview), "seteditview", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_changed), "textchanged", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_attr_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_getlayoutinfo), "getlayoutinfo", atomtype_cant, 0);
    class_addmethod(c, as_method(&textfield_appendtodictionary), "appendtodictionary", atomtype_cant, 0);
    add_paint_method(c);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Reached after registration has succeeded, so a failed attempt can be repeated and
    // install_text_layout is not called for it.
    s_textfield = c;
    install_text_layout();
    return 0;
}

}
