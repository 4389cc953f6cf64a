// The text editor object's window: showing and hiding it, its rectangle, and the window
// locations remembered by title or file name for the run of the program.
#include <cstddef>
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "classes/method_call.h"
#include "kiv/atomformat.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "texteditor/jed_object.h"

using kiv::objects::as_method;

namespace kiv::controls::texteditor {
namespace {

// Title or file name to rectangle, for the run of the program.
std::map<std::string, std::array<double, 4>>& locations()
{
    // Built on the first call and kept until the program exits, so no static initialization order
    // matters. The map is shared by all editors: two windows with the same title use one entry,
    // and the later save wins.
    static std::map<std::string, std::array<double, 4>> remembered;
    return remembered;
}

t_atom_long as_long(void* answer)
{
    // The untyped method call answers a pointer-sized value; here it carries a number, not an
    // address.
    return reinterpret_cast<t_atom_long>(answer);
}

bool fullscreen(t_jed* x)
{
    // An editor without a window counts as not fullscreen.
    return x->window && object_attr_getlong(x->window, gensym("fullscreen")) != 0;
}

// Four values answered to an attribute getter.
t_kiv_err answer_rect(const double* r, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    // On a failed allocation the getter answers -1 and the atoms are not written.
    if (atom_alloc_array(4, ac, av, &allocated) != 0)
        return -1;
    atom_setdouble_array(4, *av, 4, r);
    return 0;
}

// The four values an attribute setter was given; false for another count.
bool given_rect(t_atom_long ac, atom* av, double* r)
{
    // The count is checked before the read below, which takes exactly four atoms from av.
    if (ac != 4 || !av)
        return false;
    atom_getdouble_array(4, av, 4, r);
    return true;
}

using OwnerRect = t_atom_long (*)(object*, t_jed*, double*);

t_kiv_err get_rect(t_jed* x, void*, t_atom_long* ac, atom** av)
{
    double r[4];
    jed_getrect(x, r);
    return answer_rect(r, ac, av);
}

t_kiv_err set_rect(t_jed* x, void*, t_atom_long ac, atom* av)
{
    double r[4];
    if (!given_rect(ac, av, r))
        return -1;
    jed_setrect(x, r);
    return 0;
}

t_kiv_err get_windowrect(t_jed* x, void*, t_atom_long* ac, atom** av)
{
    double r[4];
    // The owner is asked first. Without such a method, or when it answers 0, jed_getrect supplies
    // the rectangle through its own chain of owner, window and stored value.
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "getwindowrect"));
    if (!fn || fn(x->owner, x, r) == 0)
        jed_getrect(x, r);
    return answer_rect(r, ac, av);
}

t_kiv_err set_windowrect(t_jed* x, void*, t_atom_long ac, atom* av)
{
    double r[4];
    if (!given_rect(ac, av, r))
        return -1;
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "setwindowrect"));
    // A nonzero answer means the owner has placed the window itself, so the window's rect is set
    // here only when the owner has no method or answers 0.
    if ((!fn || fn(x->owner, x, r) == 0) && x->window)
        object_attr_setdouble_array(x->window, gensym("rect"), 4, r);
    return 0;
}

}  // namespace

void add_rect_attributes(kivclass* c)
{
    class_addattr(c, attr_offset_array_new("rect", gensym("float64"), 4, 0, as_method(&get_rect), as_method(&set_rect), 0,
                                           offsetof(t_jed, rect)));
    // Both attributes name the same field, but their accessors do the work: rect goes through
    // jed_getrect and jed_setrect, windowrect through the owner's window methods first.
    class_addattr(c, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, as_method(&get_windowrect),
                                           as_method(&set_windowrect), 0, offsetof(t_jed, rect)));
}

void hide_window(t_jed* x)
{
    // A second hide sends no further message to the window.
    if (!x->visible)
        return;
    if (x->window)
        object_method(x->window, gensym("invis"));
    x->visible = 0;
}

void show_window(t_jed* x)
{
    // The location is restored before the window is made visible, so it appears in place instead
    // of jumping there. An editor with no title is not moved here, even if it has a file name.
    if (x->title && x->title->name[0])
        jed_restorewindowlocation(x);
    if (x->window)
        object_method(x->window, gensym("vis"));
    // All bits are set, which reads as -1 where char is signed. Test this flag against zero, as
    // hide_window does, not against 1.
    x->visible = static_cast<char>(255);
    // JUCE expects a component to be showing before it takes the keyboard focus, so this has to
    // follow the vis message.
    if (x->textEditor && code_editor(x).isShowing())
        code_editor(x).grabKeyboardFocus();
}

void jed_getrect(t_jed* x, double* r)
{
    // An owner of this class is not asked for the rectangle; the window or the stored value
    // answers instead.
    const bool slab = x->owner && object_classname(x->owner) == gensym("zyt.gl.slab");
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "getrect"));
    // A nonzero answer means the owner has filled r.
    if (!slab && fn && fn(x->owner, x, r) != 0)
        return;
    if (x->window && as_long(object_method(x->window, gensym("getrect"), r)) != 0)
        return;
    // Last resort: the stored rectangle, used when neither owner nor window answered. r needs room
    // for all of x->rect.
    std::memcpy(r, x->rect, sizeof x->rect);
}

void jed_setrect(t_jed* x, const double* r)
{
    auto fn = fn_cast<t_atom_long (*)(object*, t_jed*, const double*)>(owner_fn(x, "setrect"));
    // The owner sees the new rectangle first. If it handles it, or there is no window, the value
    // is kept in x->rect. Otherwise the window is moved and x->rect stays as it was, since
    // jed_getrect asks the window before the field.
    if ((fn && fn(x->owner, x, r) != 0) || !x->window) {
        std::memcpy(x->rect, r, sizeof x->rect);
        return;
    }
    object_method(x->window, gensym("setrect"), const_cast<double*>(r));
}

void jed_savewindowlocation(t_jed* x, symbol* key)
{
    // A fullscreen rectangle is not remembered, or the next ordinary window would open at screen
    // size.
    if (!key || !key->name[0] || fullscreen(x))
        return;
    std::array<double, 4> r{};
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "getwindowrect"));
    if (!fn || fn(x->owner, x, r.data()) == 0)
        jed_getrect(x, r.data());
    locations()[key->name] = r;
}

void jed_restorewindowlocation(t_jed* x)
{
    if (!x->window || fullscreen(x))
        return;
    // The title wins over the file name as key, so a location saved under the file name is found
    // only while the title is empty.
    symbol* key = x->title && x->title->name[0] ? x->title : x->filename;
    if (!key || !key->name[0])
        return;
    const auto found = locations().find(key->name);
    if (found == locations().end())
        return;
    // A copy, because the owner's method gets a writable pointer and must not alter the remembered
    // entry.
    std::array<double, 4> r = found->second;
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "setwindowrect"));
    if (!fn || fn(x->owner, x, r.data()) == 0)
        object_attr_setdouble_array(x->window, gensym("rect"), 4, r.data());
}

void close_editor(t_jed* x)
{
    // Must come before the free, since it reads the rectangle through the object's owner and
    // window. A null or empty title saves nothing.
    jed_savewindowlocation(x, x->title);
    object_free(x);
}

}  // namespace kiv::controls::texteditor
