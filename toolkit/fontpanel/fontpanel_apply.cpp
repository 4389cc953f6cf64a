// Reading the targets' font and applying a choice to them: boxes of a patcher change through its
// controller as one undoable step, other targets directly.
#include <vector>

#include "fontpanel/fontpanel_object.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::toolkit::fontpanel {
namespace {

// Numbers compare by value whatever their type, so a long 12 equals a float 12.0, while a number
// and a non-number differ. Symbols and objects compare by pointer.
bool same_atom(const atom* a, const atom* b)
{
    const bool a_num = atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
    const bool b_num = atom_gettype(b) == atomtype_long || atom_gettype(b) == atomtype_float;
    if (a_num || b_num)
        return a_num && b_num && atom_getfloat(a) == atom_getfloat(b);
    if (atom_gettype(a) != atom_gettype(b))
        return false;
    if (atom_gettype(a) == atomtype_symbol)
        return atom_getsym(a) == atom_getsym(b);
    return atom_getobj(a) == atom_getobj(b);
}

// Tells whether writing the values would change the target. A failed read and an empty answer both
// count as a change, so an unset attribute gets written.
bool differs(object* target, symbol* attr, long count, const atom* values)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(target, attr, &ac, &av) != 0)
        ac = 0;
    // The lengths are compared first: the loop then runs only when both arrays hold count atoms,
    // and does not read past the end of av.
    bool changed = ac != count || ac == 0;
    for (long i = 0; !changed && i < count; ++i)
        changed = !same_atom(av + i, values + i);
    sysmem_freeptr(av);
    return changed;
}

// A null result sends setattr down its direct path: the target is not in the "box" namespace, or
// no patcher is found under "#P".
object* controller_of(object* box)
{
    static symbol* const s_box = gensym("box");
    if (object_namespace(box) != s_box)
        return nullptr;
    void* patcher = nullptr;
    if (object_obex_lookup(box, gensym("#P"), &patcher) != 0 || !patcher)
        return nullptr;
    return jpatcher_get_controller(static_cast<object*>(patcher));
}

}  // namespace

// Returns 1 when something was sent to the targets and 0 otherwise; apply_from_app relies on this
// to decide whether to announce the change. The first target picks the route for the whole
// selection.
long setattr(t_fontpanel* x, symbol* attr, long count, atom* values)
{
    if (x->count == 0 || !x->targets[0])
        return 0;
    if (object* controller = controller_of(x->targets[0])) {
        // The message is laid out as attribute, 0, value count, the values, then the boxes. A font
        // size for two differing boxes makes 3 + 1 + 2 = 6 atoms.
        std::vector<atom> av(3 + static_cast<size_t>(count));
        atom_setsym(&av[0], attr);
        atom_setlong(&av[1], 0);  // the boxes' own values, not inherited from a style
        atom_setlong(&av[2], count);
        for (long i = 0; i < count; ++i)
            av[3 + static_cast<size_t>(i)] = values[i];
        const size_t before = av.size();
        for (long i = 0; i < x->count; ++i)
            if (x->targets[i] && differs(x->targets[i], attr, count, values)) {
                av.emplace_back();
                atom_setobj(&av.back(), x->targets[i]);
            }
        // No box differs, so no transaction is opened and no empty undo step is left behind.
        if (av.size() == before)
            return 0;
        object_method(controller, gensym("begintransaction"), const_cast<char*>(str_tr("changefont")));
        object_method_typed(controller, gensym("setattr"), static_cast<t_atom_long>(av.size()), av.data(), nullptr);
        object_method(controller, gensym("endtransaction"));
        return 1;
    }
    long applied = 0;
    // The direct route makes no comparison: each target that is not null gets the value, even one
    // it already has.
    for (long i = 0; i < x->count; ++i)
        if (x->targets[i]) {
            object_attr_setvalueof(x->targets[i], attr, count, values);
            applied = 1;
        }
    return applied;
}

// The first target supplies the values shown; the others only add MIXED bits where they disagree.
// Colour and fixed width come from the first target alone.
TargetFont gettargetfontinfo(t_fontpanel* x)
{
    TargetFont f;
    if (x->count == 0 || !x->targets[0])
        return f;
    static symbol* const s_name = gensym("fontname");
    static symbol* const s_face = gensym("fontface");
    static symbol* const s_size = gensym("fontsize");
    object* first = x->targets[0];
    f.name = object_attr_getsym(first, s_name);
    f.face = static_cast<long>(object_attr_getlong(first, s_face));
    f.size = object_attr_getfloat(first, s_size);
    f.fixedwidth = object_attr_getchar(first, gensym("fontpanel_isfixedwidth"));
    double rgba[4] = {0, 0, 0, 1};
    // The colour is taken only when four components arrive; with fewer, f.color keeps its default.
    if (object_attr_getdouble_array(first, gensym("textcolor"), 4, rgba) == 4)
        f.color = t_jrgba{rgba[0], rgba[1], rgba[2], rgba[3]};
    const long all = FONTPANEL_MIXED_NAME | FONTPANEL_MIXED_FACE | FONTPANEL_MIXED_SIZE;
    // Stops early once the three bits are set, since further targets could add nothing.
    for (long i = 1; i < x->count && f.mixed != all; ++i) {
        object* t = x->targets[i];
        if (!t)
            continue;
        if (object_attr_getsym(t, s_name) != f.name)
            f.mixed |= FONTPANEL_MIXED_NAME;
        if (object_attr_getlong(t, s_face) != f.face)
            f.mixed |= FONTPANEL_MIXED_FACE;
        if (object_attr_getfloat(t, s_size) != f.size)
            f.mixed |= FONTPANEL_MIXED_SIZE;
    }
    // Done after the loop, because the comparisons need the original symbol: two targets with
    // empty names must not count as mixed. platform_update takes the null as nothing to show.
    if (f.name && !f.name->name[0])
        f.name = nullptr;
    return f;
}

}  // namespace kiv::toolkit::fontpanel
