// Drops onto boxes: which drop actions a box offers for a drag, its highlight while a drag
// hovers, and each action (connect a message or attribute box, apply a prototype, set a
// colour).
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox_menus.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jdrag.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "kiv/registry.h"
#include "kiv/strutil.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

namespace {

// Decides what a box offers when something is dragged over it, and carries out the action chosen
// on the drop. jbox_acceptsdrag goes by the drag's role and adds actions to the drag by method
// name; jbox_dragdrop then has the drag processed, and the jbox_drag_ functions are the bodies
// behind those names, so an offered name has to match a method of the box class. b_dropdata holds
// the view while a drop runs and so settles locked or unlocked; b_draghover is the highlight,
// changed together with a redraw. Connecting and colouring go through the patcher's controller if
// there is one and act directly otherwise.
const char* const kConnectText = "Connect a message box to this object";

object* as_object(t_jbox* b)
{
    return reinterpret_cast<object*>(b);
}

bool view_locked(object* view)
{
    return view && object_attr_getlong(view, gensym("locked")) != 0;
}

// The box's drop view while a drop runs, else its patcher, decides whether it is locked.
bool box_locked(t_jbox* b)
{
    if (b->b_dropdata)
        return view_locked(b->b_dropdata);
    object* p = jbox_get_patcher(as_object(b));
    return p && object_attr_getlong(p, gensym("locked")) != 0;
}

// Picks the object whose methods and attributes decide about the drag. The box's own "dragtarget"
// is asked first, with the lock state as 1 or 0; if it is missing or answers null, the object in
// the box is used, and a box without one stands for itself, so the result is null only for a null
// box.
object* drag_target(t_jbox* b, bool locked)
{
    object* box = as_object(b);
    if (zgetfn(box, gensym("dragtarget")))
        if (auto* t = static_cast<object*>(object_method(box, gensym("dragtarget"), reinterpret_cast<void*>(locked ? 1L : 0L))))
            return t;
    object* o = jbox_get_object(box);
    return o ? o : box;
}

std::vector<symbol*> item_names(t_jdrag* drag)
{
    t_atom_long count = 0;
    atom* atoms = nullptr;
    jdrag_attribute_getnames(drag, &count, &atoms);
    std::vector<symbol*> names;
    for (t_atom_long i = 0; i < count; ++i)
        names.push_back(atom_getsym(atoms + i));
    // The array came from the drag and is freed here; the symbols copied out of it stay valid
    // because symbols outlive it.
    if (atoms)
        sysmem_freeptr(atoms);
    return names;
}

bool has_attribute(object* o, symbol* name)
{
    return o && name && object_attr_get(o, name) != nullptr;
}

// An empty list passes, so callers must rule out an empty drag first, as jbox_acceptsdrag does.
bool all_attributes(object* o, const std::vector<symbol*>& names)
{
    for (symbol* n : names)
        if (!has_attribute(o, n))
            return false;
    return true;
}

// In the "wusk" namespace attributes come from the class's reference information.
bool all_reference_attributes(object* target, const std::vector<symbol*>& names)
{
    auto* info = static_cast<t_dictionary*>(kivcore_object_refpage_get_class_info_fromclassname(object_classname(target)));
    t_dictionary* attrs = nullptr;
    // No class information, or none with an "attributes" dictionary, counts as a mismatch, so the
    // caller goes on to ask the object itself.
    if (!info || dictionary_getdictionary(info, gensym("attributes"), reinterpret_cast<object**>(&attrs)) != 0 || !attrs)
        return false;
    for (symbol* n : names)
        if (!dictionary_hasentry(attrs, n))
            return false;
    return true;
}

// "Set <label>" for each visible, unaliased rgba attribute of the box.
long offer_colours(t_jbox* b, t_jdrag* drag)
{
    object* box = as_object(b);
    // The label of the first dragged object is compared with attribute names below, so a colour
    // labelled "bgcolor" prefers the box's bgcolor. The empty symbol stands for no preference.
    symbol* preferred = gensym("");
    if (object* first = jdrag_getobject(drag, 0))
        if (symbol* label = object_attr_getsym(first, gensym("label")))
            preferred = label;
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_attr_getnames(box, &count, &names);
    std::vector<symbol*> attrs(names, names + count);
    if (names)
        sysmem_freeptr(names);
    bool found = false;
    for (size_t i = 0; i < attrs.size(); ++i)
        if (attrs[i] == preferred) {
            // A swap, not a shift: with "color" preferred, bgcolor, textcolor, color becomes
            // color, textcolor, bgcolor. The preferred attribute is thereby offered first if it
            // passes the filters below.
            std::swap(attrs[0], attrs[i]);
            found = true;
            break;
        }
    // Without a preferred attribute there is no natural first choice among the offers, and the
    // drag is marked to force its menu.
    if (!found)
        object_attr_setlong(drag, gensym("forcemenu"), 1);
    long offered = 0;
    for (symbol* name : attrs) {
        void* attr = object_attr_get(box, name);
        if (!attr || object_attr_getsym(attr, gensym("style")) != gensym("rgba"))
            continue;
        if (object_attr_getlong(attr, gensym("invisible")))
            continue;
        // An attribute with a non-empty alias is skipped, so that one colour is not offered under
        // two names.
        if (symbol* alias = object_attr_getsym(attr, gensym("alias")); alias && alias->name[0])
            continue;
        symbol* label = object_attr_getsym(attr, gensym("label"));
        const char* shown = (label && label->name[0]) ? label->name : name->name;
        std::string text(gensym_tr("Set %s")->name);
        // The placeholder is looked for in the translated text, since a translation may put it
        // elsewhere. "Set %s" with the label "Border" gives "Set Border"; a translation without
        // the placeholder is shown as it is.
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, shown);
        // The action carries the attribute's name, not its label, because jbox_drag_applycolor
        // sets the attribute by name.
        jdrag_add(drag, box, gensym("drag_applycolor"), text.c_str(), name);
        ++offered;
    }
    return offered;
}

// The connecting actions' shared steps: a new box made by `make`, connected to inlet 0.
template <typename Make>
void connect_new_box(t_jbox* b, t_jdrag* drag, object* view, Make make)
{
    object* box = as_object(b);
    object* controller = jpatcher_get_controller(jbox_get_patcher(box));
    // The transaction opens before the box is made and closes after it is connected, so both steps
    // belong to one "insertobject" edit.
    if (controller)
        object_method(controller, gensym("begintransaction_localized"), gensym("insertobject"));
    // The location has to be in the drag before make runs, because make builds the new box from
    // that drag.
    jdrag_setboxlocation(drag, box);
    // If make returns null nothing is connected, but the transaction below is still ended; an
    // early return here would leave it open.
    if (object* made = make()) {
        if (controller) {
            // The controller is given the drop's view just for the connection and is reset to null
            // straight after, so later work does not inherit this view.
            object_method(controller, gensym("setpatcherview"), view);
            object_method(controller, gensym("connectobjects"), made, reinterpret_cast<void*>(0), box,
                          reinterpret_cast<void*>(0), gensym("insertobject"));
            object_method(controller, gensym("setpatcherview"), nullptr);
        } else {
            jpatcher_connectobj(reinterpret_cast<t_jpatcher*>(jbox_get_patcher(box)), reinterpret_cast<t_jbox*>(made), 0, b, 0, 0, 0, 0);
        }
    }
    if (controller)
        object_method(controller, gensym("endtransaction"));
}

}  // namespace

extern "C" {

// Returns nonzero if the box takes the drag, having added the possible actions to it. Roles are
// tried in order: attribute or message, prototype, colour, and then the target's own handler. The
// first role that matches settles the answer, so a colour drag onto a box without a suitable
// attribute is refused without asking the target.
t_atom_long jbox_acceptsdrag(t_jbox* b, t_jdrag* drag, object* view)
{
    if (!b || !drag)
        return 0;
    object* box = as_object(b);
    // A given view decides by its own lock state; without one box_locked falls back to the drop's
    // view or the patcher.
    const bool locked = view ? view_locked(view) : box_locked(b);
    object* target = drag_target(b, locked);
    // Editing actions such as connecting or colouring are not offered while locked; the target's
    // "acceptsdrag_locked" alone decides.
    if (locked) {
        if (zgetfn(target, gensym("acceptsdrag_locked")))
            return reinterpret_cast<t_atom_long>(object_method(target, gensym("acceptsdrag_locked"), drag, view));
        return 0;
    }
    if (jdrag_matchdragrole(drag, gensym("attribute"), 1) || jdrag_matchdragrole(drag, gensym("message"), 1)) {
        const std::vector<symbol*> names = item_names(drag);
        if (names.empty())
            return 0;
        const bool wusk = object_namespace(target) == gensym("wusk");
        object* own = jbox_get_object(box);
        // An attribute box is offered when the names are known as attributes in one of three
        // places: the reference information of a "wusk" target, the target itself, or the box if
        // the target is not the object in it. A name missing from one place sends the whole list
        // on to the next.
        if ((wusk && all_reference_attributes(target, names)) || all_attributes(target, names) ||
            (target != own && all_attributes(box, names))) {
            jdrag_add(drag, box, gensym("drag_attr_connectmessage"), kConnectText, target);
            return 1;
        }
        // The first name that is not an attribute decides: if the target's class has a message of
        // that name, a plain message box is offered, otherwise the drag is refused. With "size" an
        // attribute and "clear" a message, "size" is passed over and "clear" leads to the offer.
        object* checked = target != own ? box : target;
        for (symbol* n : names)
            if (!has_attribute(checked, n)) {
                if (class_mess(object_class(target), n)) {
                    jdrag_add(drag, box, gensym("drag_connectmessage"), kConnectText, nullptr);
                    return 1;
                }
                return 0;
            }
        return 0;
    }
    if (jdrag_matchdragrole(drag, gensym("prototype"), 1)) {
        symbol* name = jdrag_getitemsymbol(drag, 0);
        object* controller = jpatcher_get_controller(jbox_get_patcher(box));
        // A prototype needs a name, a controller to apply it, and that controller's word that it
        // exists for the target's class. The tests run in this order so that the controller is not
        // called when it is null.
        if (!name || !name->name[0] || !controller ||
            !object_method(controller, gensym("hasprototype"), object_classname(target), name))
            return 0;
        const std::string text = std::string("Apply the ") + name->name + " prototype to this object";
        jdrag_add(drag, box, gensym("drag_applyprototype"), text.c_str(), nullptr);
        return 1;
    }
    if (jdrag_matchdragrole(drag, gensym("color"), 1))
        return offer_colours(b, drag) > 0 ? 1 : 0;
    if (zgetfn(target, gensym("acceptsdrag_unlocked")))
        return reinterpret_cast<t_atom_long>(object_method(target, gensym("acceptsdrag_unlocked"), drag, view));
    return 0;
}

void jbox_dragenter(t_jbox* b)
{
    if (!b)
        return;
    b->b_draghover = 1;
    jbox_redraw(b);
}

void jbox_dragexit(t_jbox* b)
{
    if (!b)
        return;
    b->b_draghover = 0;
    jbox_redraw(b);
}

void jbox_dragmove(t_jbox*) {}

void jbox_dragdrop(t_jbox* b, t_jdrag* drag, object* view, object*, long x, long y)
{
    if (!b || !drag)
        return;
    object* box = as_object(b);
    // The drop may free the box: once it has, nothing of it is read again.
    t_objectdeletionwatcher* watcher = objectdeletionwatcher_new(box);
    // Set before the drop is processed so that box_locked, and the "droprole" getter, go by the
    // view dropped on while the actions run.
    b->b_dropdata = view;
    jdrag_process_drop(drag, box, view, gensym("dropaction"), nullptr, static_cast<double>(x), static_cast<double>(y));
    // Without a watcher there is no telling whether the box survived, so it is treated as deleted
    // and left alone.
    const bool deleted = !watcher || objectdeletionwatcher_wasobjectdeleted(watcher);
    if (watcher)
        object_free(watcher);
    if (deleted)
        return;
    b->b_draghover = 0;
    jbox_redraw(b);
    b->b_dropdata = nullptr;
}

void jbox_drag_attr_connectmessage(t_jbox* b, t_jdrag* drag, long index, object* view, object* target)
{
    object* patcher = jbox_get_patcher(as_object(b));
    // The patcher makes the box; the target's namespace selects which of its two attribute box
    // makers is asked.
    symbol* maker = object_namespace(target) == gensym("wusk") ? gensym("drag_wusk_attrset") : gensym("drag_attr_attrui");
    connect_new_box(b, drag, view, [&] {
        return static_cast<object*>(object_method(patcher, maker, drag, reinterpret_cast<void*>(index), view));
    });
}

void jbox_drag_connectmessage(t_jbox* b, t_jdrag* drag, long index, object* view)
{
    object* patcher = jbox_get_patcher(as_object(b));
    connect_new_box(b, drag, view, [&] {
        return static_cast<object*>(object_method(patcher, gensym("drag_message"), drag, reinterpret_cast<void*>(index), view));
    });
}

void jbox_drag_generic_connectmessage(t_jbox* b, t_jdrag* drag, long index, object* view, symbol* selector,
                                      long count, atom* atoms)
{
    connect_new_box(b, drag, view, [&] { return jdrag_createmessage(drag, view, selector, count, atoms, index); });
}

void jbox_drag_jbox_connect(t_jbox* b, t_jdrag* drag, long index, object* view, symbol* selector)
{
    // Makes one message box for each dragged item, each in its own transaction, because
    // connect_new_box is entered once per item: three items give three boxes and three edits.
    const t_atom_long n = jdrag_itemcount(drag);
    for (t_atom_long i = 0; i < n; ++i) {
        atom a;
        atom_setsym(&a, gensym(jdrag_getitemstring(drag, i, 0, 0)));
        jbox_drag_generic_connectmessage(b, drag, index, view, selector, 1, &a);
    }
}

// Sends the item strings straight to the box, one message per item with a single symbol argument,
// and makes no new box.
void jbox_drag_jbox_message(t_jbox* b, t_jdrag* drag, long, object*, symbol* selector)
{
    const t_atom_long n = jdrag_itemcount(drag);
    for (t_atom_long i = 0; i < n; ++i) {
        atom a;
        atom_setsym(&a, gensym(jdrag_getitemstring(drag, i, 0, 0)));
        object_method_typed(as_object(b), selector, 1, &a, nullptr);
    }
}

void jbox_drag_applyprototype(t_jbox* b, t_jdrag* drag, long index)
{
    std::string name = jdrag_getitemstring(drag, index, 0, 0);
    // The folder is cut before the extension, so a dot in a folder name does no harm: "a.b/warm"
    // gives "warm", where cutting at the dot first would leave "a". Only the last dot counts, so
    // "warm.red.json" gives "warm.red", and a leading dot is kept.
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (object* controller = jpatcher_get_controller(jbox_get_patcher(as_object(b))))
        object_method(controller, gensym("applyboxprototype"), as_object(b), gensym(name.c_str()),
                      reinterpret_cast<void*>(1));
}

void jbox_drag_applycolor(t_jbox* b, t_jdrag* drag, long, object*, symbol* attribute)
{
    object* colour = jdrag_getobject(drag, 0);
    if (!b || !colour || !attribute)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(colour, gensym("color"), &ac, &av);
    // The atoms are copied so that the array can be freed before the early returns below.
    std::vector<atom> values(av, av + ac);
    if (av)
        sysmem_freeptr(av);
    if (values.empty())
        return;
    if (object_attr_getlong(colour, gensym("dynamic_mode"))) {
        // A dynamic colour is sent as exactly six atoms: four colour values, the dynamic name and
        // its on flag. The resize keeps the name at index 4 however many values came back.
        values.resize(4);
        atom extra[2];
        atom_setsym(extra, object_attr_getsym(colour, gensym("dynamic_name")));
        atom_setlong(extra + 1, object_attr_getlong(colour, gensym("dynamic_on")));
        values.insert(values.end(), extra, extra + 2);
    }
    object* box = as_object(b);
    object* controller = jpatcher_get_controller(jbox_get_patcher(box));
    // Without a controller the attribute is set directly on the box, with the same atoms.
    if (!controller) {
        object_attr_setvalueof(box, attribute, static_cast<t_atom_long>(values.size()), values.data());
        return;
    }
    // "setattr": attribute, inherit flag, value count, values, then the targets.
    std::vector<atom> args(3);
    atom_setsym(&args[0], attribute);
    atom_setlong(&args[1], 0);
    // The count tells where the values end and the targets start. A plain four-value colour gives
    // 3 + 4 + 1 = 8 atoms with count 4; a dynamic one gives 3 + 6 + 1 = 10 with count 6.
    atom_setlong(&args[2], static_cast<t_atom_long>(values.size()));
    args.insert(args.end(), values.begin(), values.end());
    atom target;
    atom_setobj(&target, box);
    args.push_back(target);
    object_method_typed(controller, gensym("setattr"), static_cast<t_atom_long>(args.size()), args.data(), nullptr);
}

}  // extern "C"
