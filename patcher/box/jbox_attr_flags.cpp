// The box's flags, texts and colour, and the read-only views of the box.
#include <cstring>

#include "box/jbox_attr.h"
#include "box/jbox_internal.h"
#include "kiv/jboxgeometry.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/hashtab.h"
#include "kiv/jconvert.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// Answers an attribute query with one symbol. answer_atoms provides the room for the reply in ac
// and av; when it gives none the getter fails with -1.
t_kiv_err answer_sym_of(t_atom_long* ac, atom** av, symbol* s)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    // A null symbol is replaced, so the atom holds a real symbol that callers can read the name
    // of.
    atom_setsym(a, s ? s : gensym(""));
    return 0;
}

// Unlike the symbol version, a null object is stored as it is: a box with no neighbour answers
// with one atom holding null.
t_kiv_err answer_obj_of(t_atom_long* ac, atom** av, void* o)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    atom_setobj(a, o);
    return 0;
}

t_kiv_err answer_long_of(t_atom_long* ac, atom** av, t_atom_long v)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    atom_setlong(a, v);
    return 0;
}

// Stores 0 or 1 from the first atom; whether the value changed. -1 without an atom.
int store_flag(char& field, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // Any nonzero number counts as 1, so 5 is stored as 1.
    const char v = atom_getlong(av) != 0 ? 1 : 0;
    // Compared before the store. A field at 1 that receives 5 is reported as unchanged.
    const bool changed = field != v;
    field = v;
    return changed ? 1 : 0;
}

// For flags that need no work beyond the notice. The notice goes out even when the value stays the
// same; setters that must act on a real change call store_flag themselves.
t_kiv_err flag_with_notice(t_jbox* b, char& field, t_atom_long ac, atom* av, const char* what)
{
    if (store_flag(field, ac, av) < 0)
        return -1;
    box_notify(b, what);
    return 0;
}

// The box beside b in its patcher's list, or null. Steps through the list's step cache, so a
// walk from the first box to the last costs one pass, not one pass a step.
object* neighbour(t_jbox* b, t_atom_long (*step)(t_linklist*, void*, void**))
{
    t_jpatcher* p = patcher_of(b);
    void* beside = nullptr;
    // beside starts as null, so a box without a patcher, or a patcher without a list, has no
    // neighbour.
    if (p && p->boxes)
        step(p->boxes, b, &beside);
    return static_cast<object*>(beside);
}

}  // namespace

void set_owned_text(char*& slot, const char* text)
{
    // The old block is released before the new text is read, so text must not point into the
    // slot's own block.
    if (slot)
        sysmem_freeptr(slot);
    // Cleared at once, so the early return and a failed allocation both leave "no text" rather
    // than a pointer to freed memory.
    slot = nullptr;
    if (!text || !*text)
        return;
    // Counts the terminating zero: "ab" needs 3 bytes.
    const size_t n = std::strlen(text) + 1;
    slot = static_cast<char*>(sysmem_newptr(n));
    if (slot)
        std::memcpy(slot, text, n);
}

t_kiv_err set_hidden(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    return flag_with_notice(b, b->b_hidden, ac, av, "hidden");
}

t_kiv_err get_hint(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    return answer_sym_of(ac, av, gensym(b->b_hint ? b->b_hint : ""));
}

t_kiv_err set_hint(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // A number is refused and the old hint stays, because the next step needs a symbol's name.
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return -1;
    set_owned_text(b->b_hint, atom_getsym(av)->name);
    return 0;
}

t_kiv_err set_varname(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // Having no atom is not an error here: the name is set to the symbol for an empty text, and
    // the result is 0 either way.
    jbox_setname(b, (ac > 0 && av) ? atom_getsym(av) : gensym(""));
    return 0;
}

t_kiv_err set_background(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    const int changed = store_flag(b->b_background, ac, av);
    if (changed < 0)
        return -1;
    // Setting the same value again must not reorder the box, so the list is touched only on a real
    // change.
    if (changed) {
        // Back of its layer.
        t_jpatcher* p = patcher_of(b);
        // linklist_chuckobject takes the box out without freeing it. It is linked again only if it
        // was in the list, and b_background already has its new value when link_box runs.
        if (p && p->boxes && linklist_chuckobject(p->boxes, b) == 0)
            link_box(p, b);
        box_notify(b, "background");
    }
    return 0;
}

t_kiv_err set_ignoreclick(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // Kept because store_flag overwrites the field, and the test below needs both values.
    const char old = b->b_ignoreclick;
    if (store_flag(b->b_ignoreclick, ac, av) < 0)
        return -1;
    box_notify(b, "ignoreclick");
    // Ignoring clicks disables the "annotation" attribute, and switching it off enables it again.
    // Going from 0 to 0 skips the call and leaves the attribute's state alone.
    if (old || b->b_ignoreclick)
        object_attr_setdisabled(b, gensym("annotation"), b->b_ignoreclick);
    return 0;
}

t_kiv_err set_presentation(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    const int changed = store_flag(b->b_presentation, ac, av);
    // An unchanged flag stops here. Otherwise sending 1 twice would throw away the box's place in
    // the presentation and copy the patching rectangle again.
    if (changed <= 0)
        return changed < 0 ? -1 : 0;
    // A box entering the presentation starts where it is in the patcher: a patching rectangle of
    // 10, 20, 60, 22 is passed on as it is. A box leaving it passes zeros.
    const t_rect r = b->b_presentation ? b->b_patching_rect : t_rect{0, 0, 0, 0};
    jbox_setrect(b, gensym("presentation_rect"), r.x, r.y, r.width, r.height);
    // Touched separately because the rectangle changed as a side effect of setting another
    // attribute.
    object_attr_touch(b, gensym("presentation_rect"));
    box_notify(b, "presentation");
    return 0;
}

t_kiv_err get_annotation(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    return answer_sym_of(ac, av, gensym(b->b_annotation ? b->b_annotation : ""));
}

t_kiv_err set_annotation(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return -1;
    // The name is copied, so the box owns its text apart from the symbol.
    set_owned_text(b->b_annotation, atom_getsym(av)->name);
    box_notify(b, "annotation");
    return 0;
}

t_kiv_err set_opaque(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    return flag_with_notice(b, b->b_opaque, ac, av, "opaque");
}

t_kiv_err set_useimagebuffer(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    return flag_with_notice(b, b->b_useimagebuffer, ac, av, "useimagebuffer");
}

t_kiv_err set_color(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // The atom count selects the form: one atom is a palette index, three or more are colour
    // components. Two atoms match neither and give -1.
    if (ac == 1 && av) {
        const t_atom_long i = atom_getlong(av);
        // An index outside 0 to 15 falls back to the first colour: 3 selects colour 4, while 20
        // and -1 both select colour 1.
        set_jrgba_from_boxcolor_index(i >= 0 && i < 16 ? i + 1 : 1, &b->b_color);  // entry n is colour n + 1
    } else if (ac >= 3 && av) {
        // With three atoms alpha is 1. Atoms after the fourth are ignored.
        b->b_color = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                             ac >= 4 ? atom_getfloat(av + 3) : 1.};
    } else {
        return -1;
    }
    box_notify(b, "color");
    return 0;
}

t_kiv_err get_kivclass(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    return answer_sym_of(ac, av, jbox_getclassname(b));
}

t_kiv_err get_object(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    return answer_obj_of(ac, av, jbox_getobject(b));
}

t_kiv_err get_nextobject(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    // The two neighbour getters differ only in the list function they pass.
    return answer_obj_of(ac, av, neighbour(b, &linklist_next));
}

t_kiv_err get_prevobject(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    return answer_obj_of(ac, av, neighbour(b, &linklist_prev));
}

t_kiv_err get_numinlets(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    return answer_long_of(ac, av, jbox_numinlets(b));
}

t_kiv_err get_numoutlets(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    return answer_long_of(ac, av, jbox_numoutlets(b));
}

t_kiv_err get_outlettype(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    const t_atom_long n = jbox_numoutlets(b);
    // No outlets is a valid, empty answer: the count is set to 0 and no room for atoms is
    // requested.
    if (n == 0) {
        *ac = 0;
        return 0;
    }
    atom* a = answer_atoms(ac, av, static_cast<long>(n));
    if (!a)
        return -1;
    for (t_atom_long i = 0; i < n; ++i) {
        symbol* type = outlet_gets2(jbox_getoutlet(b, i), nullptr, nullptr);
        // An outlet without a type still fills its place, so atom i belongs to outlet i.
        atom_setsym(a + i, type ? type : gensym(""));
    }
    return 0;
}

}  // namespace kiv::patcher
