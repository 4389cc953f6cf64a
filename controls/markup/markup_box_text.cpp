// The markup box's text: set, appended and prepended by messages and by the "text" attribute,
// and the element definitions its text may use.
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "markup/markup_box.h"

namespace kiv::controls::markup {
namespace {

// Set texts quote symbols that hold a blank; appended and prepended texts do not.
constexpr long kQuoted = ATOM_GETTEXT_NO_ESCAPE;
constexpr long kBare = ATOM_GETTEXT_BARE;

std::string atoms_text(long ac, atom* av, long flags)
{
    if (ac <= 0 || !av)
        return {};
    long size = 0;
    char* text = nullptr;
    std::string out;
    // With text null on entry atom_gettext allocates the block, so it is copied and freed here. No
    // atoms or a failed conversion give an empty string.
    if (atom_gettext(ac, av, &size, &text, flags) == 0 && text) {
        out = text;
        sysmem_freeptr(text);
    }
    return out;
}

std::string old_text(t_markup* x)
{
    return x->text ? std::string(x->text) : std::string();
}

// The old text, one space and the new text; false when the arguments give no text.
bool append_text(t_markup* x, long ac, atom* av)
{
    const std::string added = atoms_text(ac, av, kBare);
    if (added.empty())
        return false;
    markup_settext(x, (old_text(x) + " " + added).c_str());
    return true;
}

void prepend_text(t_markup* x, const std::string& added)
{
    if (added.empty())
        return;
    // The space goes in only between two texts: "a" before "b c" gives "a b c", and before nothing
    // just "a".
    const std::string old = old_text(x);
    markup_settext(x, old.empty() ? added.c_str() : (added + " " + old).c_str());
    markup_dolayout(x);
}

}  // namespace

// The text must not be null, but it may point into x->text, because the copy is made before the
// old block is freed. If the allocation fails, the old text stays. Laying out is left to the
// caller.
void markup_settext(t_markup* x, const char* text)
{
    const size_t n = std::strlen(text);
    auto* copy = reinterpret_cast<char*>(sysmem_newptr(n + 1));
    if (!copy)
        return;
    std::memcpy(copy, text, n + 1);
    if (x->text)
        sysmem_freeptr(x->text);
    x->text = copy;
}

void markup_set(t_markup* x, symbol*, long ac, atom* av)
{
    // Without arguments the text becomes an empty string, not null, so the layout still runs and
    // clears the display.
    markup_settext(x, atoms_text(ac, av, kQuoted).c_str());
    markup_dolayout(x);
}

// Skips the layout, so that text can be built up in pieces and shown by a later append or bang.
void markup_appendset(t_markup* x, symbol*, long ac, atom* av)
{
    append_text(x, ac, av);
}

void markup_append_message(t_markup* x, symbol*, long ac, atom* av)
{
    if (append_text(x, ac, av))
        markup_dolayout(x);
}

void markup_prepend(t_markup* x, symbol*, long ac, atom* av)
{
    prepend_text(x, atoms_text(ac, av, kBare));
}

void markup_prepend2(t_markup* x, const char* text)
{
    prepend_text(x, text ? text : "");
}

void markup_define_element(t_markup* x, symbol*, long ac, atom* av)
{
    // Six arguments are required: the name, a second symbol and four numbers read as true or
    // false. A colour may follow as the seventh, hence ac > 6 below; without it all four parts
    // stay 0.
    if (ac < 6 || !av) {
        object_error(&x->b.b_ob, "not enough arguments for define_element");
        return;
    }
    symbol* name = atom_getsym(av);
    t_jrgba colour{0, 0, 0, 0};
    if (ac > 6)
        colour = markup_parse_colour(atom_string(av + 6));
    t_markup_element* e = element_new(name, atom_getsym(av + 1), atom_getlong(av + 2) != 0, atom_getlong(av + 3) != 0,
                                      atom_getlong(av + 4) != 0, atom_getlong(av + 5) != 0, &colour);
    // Once stored, the element belongs to the table; if storing fails it must be freed here. The
    // text is not laid out again, so a definition shows at the next layout.
    if (e && hashtab_store(x->elements, name, e) != 0)
        sysmem_freeptr(e);
}

void markup_undefine_element(t_markup* x, symbol* name)
{
    if (name)
        hashtab_delete(x->elements, name);
}

t_kiv_err markup_text_get(t_markup* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // A caller that brings no atom gets one allocated here and has to free it.
    if (!*av || *ac < 1) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av)
            return -4;
    }
    *ac = 1;
    // One string object serves every read and stays the box's own until markup_free, so a value
    // handed out earlier changes with the next read.
    if (x->textvalue)
        string_replace(x->textvalue, x->text ? x->text : "");
    else
        x->textvalue = string_new(x->text ? x->text : "");
    atom_setobj(*av, x->textvalue);
    return 0;
}

t_kiv_err markup_text_set(t_markup* x, void*, t_atom_long ac, atom* av)
{
    std::string text;
    if (ac == 1 && av && atom_gettype(av) == atomtype_object) {
        object* o = static_cast<object*>(atom_getobj(av));
        const char* p = o && !object_isnogood(o) ? static_cast<const char*>(object_method(o, gensym("getptr"))) : nullptr;
        text = p ? p : "";
    } else if (ac == 1 && av && atom_gettype(av) == atomtype_symbol) {
        text = atom_getsym(av)->name;
    } else {
        text = atoms_text(static_cast<long>(ac), av, kQuoted);
        // Arguments that give no text keep the old one, whereas an empty symbol or string object
        // clears it.
        if (text.empty())
            text = old_text(x);
    }
    markup_settext(x, text.c_str());
    markup_dolayout(x);
    return 0;
}

void markup_getattrtext(t_markup* x, symbol* name, atom*, long* length, char** text)
{
    if (name != gensym("text"))
        return;
    static char empty[] = "";
    // Hands out the box's own text, not a copy, so the pointer holds only until the next
    // markup_settext. The empty string is static to outlive the call.
    char* p = x->text ? x->text : empty;
    if (text)
        *text = p;
    if (length)
        *length = static_cast<long>(std::strlen(p));
}

}  // namespace kiv::controls::markup
