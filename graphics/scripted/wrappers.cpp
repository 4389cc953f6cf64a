// "mgraphics_pattern" and "mgraphics_path": a pattern or a path carried through messages as an
// object atom, owned by the wrapper.
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "scripted/mgraphics_internal.h"

namespace kiv::graphics::scripted {
namespace {

using kiv::objects::as_method;

// wrappers_initclass sets both class pointers. The constructors below allocate from them, so it
// has to run before the first pattern_wrap or path_wrap.
kivclass* s_pattern_class = nullptr;
kivclass* s_path_class = nullptr;

// A pattern made through the class starts without a handle, and only pattern_wrap fills one in.
// The methods therefore test for null: setters do nothing and the name getters answer their
// default.
void* pattern_new()
{
    auto* w = static_cast<PatternWrapper*>(object_alloc(s_pattern_class));
    if (w)
        w->pattern = nullptr;
    return w;
}

void pattern_free(PatternWrapper* w)
{
    // This gives up the wrapper's one reference, so a pattern that is also held elsewhere lives
    // on.
    jgraphics_pattern_destroy(w->pattern);
    w->pattern = nullptr;
}

void* path_new()
{
    auto* w = static_cast<PathWrapper*>(object_alloc(s_path_class));
    if (w)
        w->path = nullptr;
    return w;
}

void path_free(PathWrapper* w)
{
    jgraphics_path_destroy(w->path);
    w->path = nullptr;
}

void add_color_stop_rgba(PatternWrapper* w, symbol*, long ac, atom* av)
{
    if (!w->pattern || ac < 1)
        return;
    // The order is offset, red, green, blue, alpha. Alpha falls back to 1 and the others to 0, so
    // 0.5 1 0 0 adds an opaque red stop at the middle.
    jgraphics_pattern_add_color_stop_rgba(w->pattern, finite_arg(ac, av, 0), finite_arg(ac, av, 1),
                                          finite_arg(ac, av, 2), finite_arg(ac, av, 3), finite_arg(ac, av, 4, 1));
}

// Shared end of the name getters. Without a place for the answer the call fails with -1.
t_kiv_err answer(atom* rv, symbol* s)
{
    if (!rv)
        return -1;
    atom_setsym(rv, s);
    return 0;
}

t_kiv_err get_type(PatternWrapper* w, symbol*, long, atom*, atom* rv)
{
    const Syms& y = syms();
    // The pattern's type number is the index, so this order must follow the type constants: 2
    // answers linear. An empty wrapper or a number outside 0 to 3 answers solid.
    symbol* names[4] = {y.solid, y.surface, y.linear, y.radial};
    const int t = w->pattern ? jgraphics_pattern_get_type(w->pattern) : 0;
    return answer(rv, t >= 0 && t < 4 ? names[t] : y.solid);
}

void set_extend(PatternWrapper* w, symbol*, long ac, atom* av)
{
    if (!w->pattern || ac < 1)
        return;
    const Syms& y = syms();
    symbol* s = atom_getsym(av);
    // Symbols are unique, so comparing pointers compares names. A word other than these three,
    // "none" included, turns extending off.
    const t_jgraphics_extend e = s == y.repeat    ? JGRAPHICS_EXTEND_REPEAT
                                 : s == y.reflect ? JGRAPHICS_EXTEND_REFLECT
                                 : s == y.pad     ? JGRAPHICS_EXTEND_PAD
                                                  : JGRAPHICS_EXTEND_NONE;
    jgraphics_pattern_set_extend(w->pattern, e);
}

t_kiv_err get_extend(PatternWrapper* w, symbol*, long, atom*, atom* rv)
{
    const Syms& y = syms();
    // Indexed by the extend number, in the order of the constants that set_extend chooses from, so
    // that a mode set by name is read back under the same name.
    symbol* names[4] = {y.none, y.repeat, y.reflect, y.pad};
    const int e = w->pattern ? jgraphics_pattern_get_extend(w->pattern) : 0;
    return answer(rv, e >= 0 && e < 4 ? names[e] : y.none);
}

void pattern_set_matrix(PatternWrapper* w, symbol*, long ac, atom* av)
{
    if (!w->pattern)
        return;
    // The order is xx, yx, xy, yy, x0, y0, and the fallbacks form the identity matrix. With 2 0 0
    // 2 the pattern matrix doubles both axes and has no shift, and with no arguments it is reset.
    const t_jgraphics_matrix m{finite_arg(ac, av, 0, 1), finite_arg(ac, av, 1), finite_arg(ac, av, 2),
                               finite_arg(ac, av, 3, 1), finite_arg(ac, av, 4), finite_arg(ac, av, 5)};
    jgraphics_pattern_set_matrix(w->pattern, &m);
}

t_kiv_err pattern_get_matrix(PatternWrapper* w, symbol*, long, atom*, atom* rv)
{
    if (!w->pattern || !rv)
        return -1;
    t_jgraphics_matrix m{};
    jgraphics_pattern_get_matrix(w->pattern, &m);
    atom out[6];
    // Same order as pattern_set_matrix reads, so the six numbers can be sent back unchanged.
    const double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (int i = 0; i < 6; ++i)
        atom_setfloat(out + i, v[i]);
    // The reply has room for one atom, so the six values travel inside an array object.
    t_atomarray* array = atomarray_new(6, out);
    if (!array)
        return -1;
    atom_setobj(rv, array);
    return 0;
}

void translate(PatternWrapper* w, symbol*, long ac, atom* av)
{
    if (w->pattern)
        jgraphics_pattern_translate(w->pattern, finite_arg(ac, av, 0), finite_arg(ac, av, 1));
}

void scale(PatternWrapper* w, symbol*, long ac, atom* av)
{
    // A missing factor is 1, so a single argument of 2 scales x by 2 and leaves y alone. The
    // second factor does not follow the first.
    if (w->pattern)
        jgraphics_pattern_scale(w->pattern, finite_arg(ac, av, 0, 1), finite_arg(ac, av, 1, 1));
}

void rotate(PatternWrapper* w, symbol*, long ac, atom* av)
{
    if (w->pattern)
        jgraphics_pattern_rotate(w->pattern, finite_arg(ac, av, 0));
}

void identity_matrix(PatternWrapper* w, symbol*, long, atom*)
{
    if (w->pattern)
        jgraphics_pattern_identity_matrix(w->pattern);
}

t_jsurface* pattern_get_surface_private(PatternWrapper* w)
{
    return w->pattern ? jgraphics_pattern_get_surface(w->pattern) : nullptr;
}

// The methods have different signatures. The template takes each one as it is and leaves the cast
// to as_method in one place.
template <class F>
void add_wrapper_method(kivclass* c, F f, const char* name, int type)
{
    class_addmethod(c, as_method(f), name, type, 0);
}

}  // namespace

object* pattern_wrap(t_jpattern* pattern)
{
    if (!pattern)
        return nullptr;
    auto* w = static_cast<PatternWrapper*>(pattern_new());
    if (!w) {
        // The caller has handed over its reference and gets only null back, so without this
        // release the pattern would leak. After the call the caller must not destroy the pattern
        // in either case.
        jgraphics_pattern_destroy(pattern);
        return nullptr;
    }
    w->pattern = pattern;
    return &w->ob;
}

object* path_wrap(t_jpath* path)
{
    if (!path)
        return nullptr;
    auto* w = static_cast<PathWrapper*>(path_new());
    if (!w) {
        // The same rule as in pattern_wrap: the path belongs to this function from the call on,
        // also when no wrapper can be made.
        jgraphics_path_destroy(path);
        return nullptr;
    }
    w->path = path;
    return &w->ob;
}

void wrappers_initclass()
{
    s_pattern_class = class_new("mgraphics_pattern", as_method(&pattern_new), as_method(&pattern_free),
                                sizeof(PatternWrapper), nullptr, 0);
    add_wrapper_method(s_pattern_class, &add_color_stop_rgba, "add_color_stop_rgba", atomtype_gimme);
    add_wrapper_method(s_pattern_class, &get_type, "get_type", atomtype_gimmeback);
    add_wrapper_method(s_pattern_class, &set_extend, "set_extend", atomtype_gimme);
    add_wrapper_method(s_pattern_class, &get_extend, "get_extend", atomtype_gimmeback);
    add_wrapper_method(s_pattern_class, &pattern_set_matrix, "set_matrix", atomtype_gimme);
    add_wrapper_method(s_pattern_class, &pattern_get_matrix, "get_matrix", atomtype_gimmeback);
    add_wrapper_method(s_pattern_class, &translate, "translate", atomtype_gimme);
    add_wrapper_method(s_pattern_class, &scale, "scale", atomtype_gimme);
    add_wrapper_method(s_pattern_class, &rotate, "rotate", atomtype_gimme);
    add_wrapper_method(s_pattern_class, &identity_matrix, "identity_matrix", atomtype_gimme);
    // This one returns a bare surface pointer, which means nothing in a message, so its type keeps
    // it for calls from code.
    add_wrapper_method(s_pattern_class, &pattern_get_surface_private, "get_surface_private", atomtype_cant);
    class_register(syms().nobox, s_pattern_class);

    // The path class has no messages of its own. Its objects only carry a path from one drawing
    // message to another and free it at the end.
    s_path_class = class_new("mgraphics_path", as_method(&path_new), as_method(&path_free), sizeof(PathWrapper),
                             nullptr, 0);
    class_register(syms().nobox, s_path_class);
}

}  // namespace kiv::graphics::scripted
