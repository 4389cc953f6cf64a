// Quick reference: a button, number, message or attribute box made above a box and connected
// to one of its inlets, as one undoable step.
#include "menus/quickref.h"

#include <algorithm>
#include <cmath>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox_menus.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

// A method with more typed arguments than this still gets placeholders $1 to $5.
constexpr int kMaxPlaceholders = 5;

// Codes outside this list add no placeholder to the message text.
bool typed_argument(char code)
{
    return code == atomtype_long || code == atomtype_float || code == atomtype_symbol ||
           code == atomtype_long_or_zero || code == atomtype_float_or_zero || code == atomtype_symbol_or_empty;
}

bool has_attribute(object* o, symbol* name)
{
    return o && name && object_attr_get(o, name) != nullptr;
}

// The attribute an attribute box should show: its "msgattrname" when set, else the message.
std::string attribute_name(object* o, symbol* message)
{
    // The alias is read from the attribute object itself, not from the object that owns it.
    // Without an attribute, or with an empty alias, the message name is used.
    void* attr = object_attr_get(o, message);
    if (symbol* alias = attr ? object_attr_getsym(attr, gensym("msgattrname")) : nullptr; alias && alias->name[0])
        return alias->name;
    return message->name;
}

// The message text from the object's method table, and where its first placeholder starts.
std::string message_text(object* o, symbol* message, long& placeholderStart)
{
    // "anything" is not a word to send, so its text starts directly with the first placeholder, at
    // position 0.
    std::string name = message == gensym("anything") ? "" : message->name;
    int count = 0;
    if (messlist* m = o ? class_mess(object_class(o), message) : nullptr) {
        for (char code : m->types)
            if (code && typed_argument(code) && count < kMaxPlaceholders)
                ++count;
    } else {
        // With no method table entry the arguments are unknown, so one placeholder is offered.
        count = 1;
    }
    placeholderStart = -1;
    for (int i = 1; i <= count; ++i) {
        if (!name.empty() || i > 1)
            name += ' ';
        // The start is recorded after the separating space. For "set" with two typed arguments the
        // text becomes "set $1 $2" and the start is 4.
        if (i == 1)
            placeholderStart = static_cast<long>(name.size());
        name += "$" + std::to_string(i);
    }
    return name;
}

// Ties move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double round_half_away(double v)
{
    return std::round(v);
}

}  // namespace

// Works out position first, then class and text, and creates nothing itself. The box pointer must
// be valid, while the view and patcher may be null, which skips the steps that depend on them.
QuickrefPlan quickref_plan(t_jbox* b, object* view, long inlet, symbol* message)
{
    QuickrefPlan plan;
    auto* box = reinterpret_cast<object*>(b);
    object* patcher = jbox_get_patcher(box);
    t_rect r{};
    jbox_get_rect_for_view(box, view, &r);
    double x = r.x;
    if (inlet != 0) {
        t_rect io{};
        double extra = 0;
        jbox_ioplacement(b, view, inlet, &io, &extra, 0);
        const double inset = patcher ? object_attr_getfloat(patcher, gensym("inletinset")) : 0;
        // Moves the new box over the chosen inlet, but not left of the target box. With a left
        // edge of 100, an inlet offset of 40 and an inset of 9, x becomes 131.
        x = std::max(x, x + io.x - inset);
    }
    double y = r.y - 30;
    // Both coordinates go in by address, so the view may adjust them before the grid step below.
    if (view && zgetfn(view, gensym("quantizetozoom")))
        object_method(view, gensym("quantizetozoom"), &x, &y);
    // Grid snapping changes y alone, so x stays lined up with the inlet. The second value of
    // "gridsize" is the vertical spacing: y 47 on a grid of 15 becomes 45.
    if (view && patcher && object_attr_getlong(view, gensym("gridsnap"))) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        double g = 0;
        if (object_attr_getvalueof(patcher, gensym("gridsize"), &ac, &av) == 0 && ac >= 2)
            g = atom_getfloat(av + 1);
        // The array is allocated by the attribute call and released here even when it held too few
        // values.
        if (av)
            sysmem_freeptr(av);
        if (g > 0)
            y = round_half_away(y / g) * g;
    }
    // This comes after the grid step because a fractional grid spacing can leave y fractional
    // again.
    if (patcher && object_attr_getlong(patcher, gensym("integercoordinates")))
        y = round_half_away(y);
    plan.x = x;
    plan.y = y;

    object* o = jbox_get_object(box);
    // The order decides the result. The three basic messages win over attributes of the same name,
    // the object's attributes win over the box's, and what remains becomes a message box.
    if (message == gensym("bang")) {
        plan.kivclass = "button";
    } else if (message == gensym("int")) {
        plan.kivclass = "number";
    } else if (message == gensym("float")) {
        plan.kivclass = "flonum";
    } else if (has_attribute(o, message)) {
        plan.kivclass = "attrui";
        plan.attribute = attribute_name(o, message);
        plan.flags = 32;
    } else if (has_attribute(box, message)) {
        plan.kivclass = "attrui";
        plan.attribute = attribute_name(box, message);
        plan.flags = 32;
    } else {
        plan.kivclass = "message";
        plan.text = message_text(o, message, plan.placeholderStart);
        if (plan.placeholderStart >= 0)
            plan.flags = 32;
    }
    return plan;
}

}  // namespace kiv::patcherview

extern "C" void jbox_quickref_makeobject(t_jbox* b, object* view, long inlet, symbol* message)
{
    using namespace kiv::patcherview;
    auto* box = reinterpret_cast<object*>(b);
    object* patcher = box ? jbox_get_patcher(box) : nullptr;
    if (!patcher || !message)
        return;
    // In a patcher whose namespace is not "box", the associated object may take over the whole job
    // through "quickref_attribute". If it has no such method, the normal path below is used.
    if (symbol* ns = object_attr_getsym(patcher, gensym("classnamespace")); ns && ns != gensym("box") && ns->name[0]) {
        object* assoc = static_cast<object*>(object_method(patcher, gensym("getassoc")));
        if (assoc && zgetfn(assoc, gensym("quickref_attribute"))) {
            atom av[3];
            atom_setobj(av, view);
            atom_setsym(av + 1, message);
            atom_setobj(av + 2, box);
            object_method_typed(assoc, gensym("quickref_attribute"), 3, av, nullptr);
            return;
        }
    }
    const QuickrefPlan plan = quickref_plan(b, view, inlet, message);
    // Built with the dictionary calls, so names reach the new box as given.
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    dictionary_appendsym(d, gensym("kivclass"), gensym(plan.kivclass.c_str()));
    atom pos[2];
    atom_setfloat(pos, plan.x);
    atom_setfloat(pos + 1, plan.y);
    dictionary_appendatoms(d, gensym("patching_position"), 2, pos);
    if (!plan.attribute.empty())
        dictionary_appendsym(d, gensym("attr"), gensym(plan.attribute.c_str()));
    if (plan.kivclass == "message")
        dictionary_appendsym(d, gensym("text"), gensym(plan.text.c_str()));

    object* controller = jpatcher_get_controller(patcher);
    object* made = nullptr;
    if (controller) {
        // Creation and connection both happen inside this transaction, which makes them one undo
        // step. It is closed at the end even when no box was made.
        object_method(controller, gensym("begintransaction_localized"), gensym("insertobject"));
        // The controller gets the view for the creation call and is reset to null right after it.
        object_method(controller, gensym("setpatcherview"), view);
        made = static_cast<object*>(
            object_method(controller, gensym("createobject"), d, reinterpret_cast<void*>(plan.flags)));
        object_method(controller, gensym("setpatcherview"), nullptr);
    }
    // The dictionary still belongs to this function after creation, so it is freed whether or not
    // a box was made, and also without a controller.
    object_free(d);
    if (made) {
        // Connects the first outlet of the new box, index 0, to the requested inlet of the target.
        object_method(controller, gensym("connectobjects"), made, reinterpret_cast<void*>(0), box,
                      reinterpret_cast<void*>(inlet), gensym("connect"));
        // A message with placeholders opens for editing with everything from the first placeholder
        // onwards selected, so typing replaces it. For "set $1 $2" the caret goes to 9, then the
        // region is given as start 4 and length 5.
        if (plan.kivclass == "message" && plan.placeholderStart >= 0 && view) {
            atom a[2];
            atom_setobj(a, made);
            object_method_typed(view, gensym("begineditbox"), 1, a, nullptr);
            const long length = static_cast<long>(plan.text.size());
            atom_setlong(a, length);
            object_method_typed(view, gensym("seteditboxcaretposition"), 1, a, nullptr);
            atom_setlong(a, plan.placeholderStart);
            atom_setlong(a + 1, length - plan.placeholderStart);
            object_method_typed(view, gensym("seteditboxhighlightedregion"), 2, a, nullptr);
        }
    }
    if (controller)
        object_method(controller, gensym("endtransaction"));
}
