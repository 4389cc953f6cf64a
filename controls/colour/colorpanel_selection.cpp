// The panel without a target: picked colours go to the selected boxes and cords of the front
// patcher window as one undoable change, and a shown panel follows the selection's colour.
#include <vector>

#include "colour/colorpanel_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jelementtexts.h"
#include "kiv/jrgba.h"
#include "kiv/jstyle.h"
#include "kiv/sysmem.h"

namespace kiv::controls::colour {
namespace {

object* app()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

// Null counts as no match, so an attribute's result can be passed in unchecked.
bool is_class(object* o, const char* name)
{
    return o && object_classname_compare(o, gensym(name));
}

// The command target of the top non-floating window, when it is a patcher window's view.
object* front_patcherview()
{
    object* a = app();
    if (!a || !object_attr_get(a, gensym("activenonfloatingwindow")))
        return nullptr;
    auto* window = static_cast<object*>(object_attr_getobj(a, gensym("activenonfloatingwindow")));
    if (!is_class(window, "jwind"))
        return nullptr;
    auto* view = static_cast<object*>(object_attr_getobj(window, gensym("commandtarget")));
    return is_class(view, "patcherview") ? view : nullptr;
}

// The objects of an attribute holding object atoms.
std::vector<object*> objects_of(object* view, const char* attr)
{
    // The vector holds bare pointers and owns none of the objects. Atoms of other types and null
    // objects are skipped, so it can be shorter than the attribute's list, and it is empty when
    // the attribute cannot be read.
    std::vector<object*> out;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(view, gensym(attr), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac; ++i)
            if (atom_gettype(av + i) == atomtype_object && atom_getobj(av + i))
                out.push_back(static_cast<object*>(atom_getobj(av + i)));
    sysmem_freeptr(av);
    return out;
}

// Starts from "color", prefers a non-empty name the object gives in "colorattrname", and asks the
// style map for "color" when the object lacks the chosen attribute. An object whose
// "colorattrname" is "bgcolor" and which has that attribute yields "bgcolor".
symbol* colour_attribute(object* o)
{
    symbol* name = gensym("color");
    if (object_attr_get(o, gensym("colorattrname")))
        if (symbol* own = object_attr_getsym(o, gensym("colorattrname")); own && own->name[0])
            name = own;
    if (!object_attr_get(o, name))
        name = object_attr_attrname_forstylemap(o, gensym("color"));
    return name;
}

// Objects without an "editactive" attribute are passed over, so boxes and cords can be mixed in
// the list.
void set_editactive(const std::vector<object*>& objects, char on)
{
    static symbol* const s_editactive = gensym("editactive");
    for (object* o : objects)
        if (object_attr_get(o, s_editactive))
            object_attr_setchar(o, s_editactive, on);
}

// The localized title of the transaction (the same text every time, so that it can merge).
const char* transaction_title()
{
    // Starts as the lookup key, so there is a title to pass on even if the lookup leaves the
    // pointer alone.
    const char* text = "colorchange";
    localize_lookupstring(gensym("transactions"), gensym("colorchange"), &text);
    return text;
}

}  // namespace

void apply_to_selection(t_colorpanel*, const t_jrgba* color)
{
    object* view = front_patcherview();
    if (!view)
        return;
    // Boxes come first and cords after them in one list, so a single transaction covers both. With
    // nothing selected the function leaves before it touches the controller.
    std::vector<object*> selected = objects_of(view, "selectedboxes");
    const std::vector<object*> lines = objects_of(view, "selectedlines");
    selected.insert(selected.end(), lines.begin(), lines.end());
    if (selected.empty())
        return;
    object* patcher = static_cast<object*>(object_attr_getobj(view, gensym("patcher")));
    object* controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller)
        return;
    static symbol* const s_setattr = gensym("setattr");
    // Until the controller records attribute changes, they are made directly.
    const bool undoable = zgetfn(controller, s_setattr) != nullptr;
    // This has to come before begintransaction, because it concerns the next transaction. A drag
    // through many colours calls this function once per colour, and merging keeps that from
    // becoming one undo step per colour.
    object_method(controller, gensym("coalesce_next_transaction"));
    set_editactive(selected, 1);
    object_method(controller, gensym("begintransaction"), transaction_title());
    atom values[4];
    jrgba_to_atoms(color, values);
    for (object* o : selected) {
        symbol* name = colour_attribute(o);
        if (!undoable) {
            object_attr_setvalueof(o, name, 4, values);
            continue;
        }
        // attribute, inheritance (-1: values only), value count, values, target
        atom av[8];
        // The eight slots are the name in 0, -1 in 1, the count 4 in 2, the colour's values in 3
        // to 6 and the object in 7. The array is filled afresh for each object because both the
        // name and the target can differ.
        atom_setsym(av, name);
        atom_setlong(av + 1, -1);
        atom_setlong(av + 2, 4);
        for (int i = 0; i < 4; ++i)
            av[3 + i] = values[i];
        atom_setobj(av + 7, o);
        object_method_typed(controller, s_setattr, 8, av, nullptr);
    }
    set_editactive(selected, 0);
    object_method(controller, gensym("endtransaction"));
}

}  // namespace kiv::controls::colour

extern "C" {

// Returns 1 when a colour was read and 0 otherwise; callers should use the colour only after a 1.
int colorpanel_selection_colour(object* o, t_jrgba* color)
{
    if (!o || !color)
        return 0;
    symbol* name = kiv::controls::colour::colour_attribute(o);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // The tests run in order, so the conversion sees only a list that was read and has at least
    // three values; a colour without alpha is accepted. The array is freed below on success and
    // failure alike.
    const bool read = object_attr_getvalueof(o, name, &ac, &av) == 0 && ac >= 3 &&
                      atoms_to_jrgba(ac, av, color) == 0;
    sysmem_freeptr(av);
    return read ? 1 : 0;
}

void colorpanel_notify_selection_changed(object* patcherview)
{
    using namespace kiv::controls::colour;
    t_colorpanel* x = colorpanel_get();
    // A panel that has a target shows that target's colour, so selection changes leave it alone.
    if (!x || !x->visible || x->target || !patcherview)
        return;
    if (object_attr_get(patcherview, gensym("ismappingenabled")) &&
        object_attr_getchar(patcherview, gensym("ismappingenabled")))
        return;
    // Cords count only when no box is selected, and the first object decides: with two boxes and a
    // cord selected, the first box's colour is shown.
    std::vector<object*> selected = objects_of(patcherview, "selectedboxes");
    if (selected.empty())
        selected = objects_of(patcherview, "selectedlines");
    t_jrgba color;
    if (selected.empty() || !colorpanel_selection_colour(selected.front(), &color))
        return;
    // Stored in the panel first, so the window is handed a pointer to a field that outlives this
    // call, not to the local.
    x->color = color;
    kivcolorwindow_setcolor(&x->color);
}

}
