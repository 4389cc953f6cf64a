// The "attr_param" attribute class: its attribute-attributes forward to the owner's parameter
// object, each by one of a few forms; and the dummy "_parameter_" class attributes.
#include "accessors/attr_param.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/core.h"
#include "kiv/jnameload.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

// Builds the attr_param class from a table in which each row becomes one attribute and its Form
// picks the getter and setter. These generally work on the owner's parameter object, found through
// param_for. attr_param_init must run before attr_param_new, which gives null without the class. A
// second set of attributes, named with a leading underscore, is added to the owners' classes: a
// get or set on one goes to the object's "valueof" attribute and there reaches the row of the same
// name. The enable and disable functions show and hide that set per object.
enum class Form { scalar, list, linknames, path, type, type_enable, value, host_value, initial, initial_editable, script };

// Inspector marks of an attribute-attribute.
enum Mark : unsigned {
    // define_attr_attr turns each bit into a class setting. kEnabled and kDisabled write the same
    // setting with opposite values, so a row carries at most one of them; with neither, "disabled"
    // is not written.
    kSave = 1,
    kBasic = 2,
    kInvisible = 4,
    kInspector = 8,
    kEnabled = 16,   // "disabled" 0
    kDisabled = 32,  // "disabled" 1
    kForBlob = 64,
    kForFile = 128,
    kOnlyInHost = 256,
};

// One row per attribute-attribute. A null label, order, style, enumvals or value means that the
// setting is not added at all. The texts are parsed as atoms, so even numbers are given as
// strings.
struct AttrAttr {
    const char* name;
    const char* type;
    Form form;
    const char* label;
    const char* order;
    unsigned marks;
    const char* style;
    const char* enumvals;
    const char* value;  // default, as text
};

// The default of a text setting: the empty symbol.
constexpr const char* kEmpty = "\"\"";

// Entries with spaces carry their own quotes so that parsing keeps each as one item. Counted from
// 0, the table's default of 10 is the last entry, "Native (Type)".
constexpr const char* kUnitStyles =
    "Int Float \"Time (ms)\" \"Frequency (Hz)\" \"Loudness (dB)\" \"Percent (%)\" Pan Semitone \"Midi Note\" "
    "Custom \"Native (Type)\"";

// In the order of definition.
constexpr AttrAttr kAttrAttrs[] = {
    {"parameter_order", "long", Form::scalar, "Order", "15", kSave | kEnabled | kForBlob | kForFile, nullptr, nullptr, "0"},
    {"parameter_linknames", "char", Form::linknames, "Link to Scripting Name", "20", kSave | kEnabled, "onoff", nullptr, "0"},
    {"parameter_longname", "symbol", Form::list, "Long Name", "25", kSave | kEnabled | kForBlob | kForFile | kBasic, nullptr, nullptr, nullptr},
    {"parameter_shortname", "symbol", Form::list, "Short Name", "30", kSave | kEnabled | kForBlob | kBasic, nullptr, nullptr, nullptr},
    {"parameter_index", "long", Form::scalar, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"parameter_path", "symbol", Form::path, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"parameter_type", "long", Form::type, "Type", "35", kSave | kBasic, "enumindex", "Float Int Enum", nullptr},
    {"parameter_type_enable", "char", Form::type_enable, nullptr, nullptr, kInvisible, nullptr, nullptr, "1"},
    {"parameter_mmin", "float64", Form::list, "Min", "40", kSave | kEnabled | kInvisible, nullptr, nullptr, "0"},
    {"parameter_mmax", "float64", Form::list, "Raz", "45", kSave | kEnabled | kInvisible, nullptr, nullptr, "127"},
    {"parameter_kivval", "atom", Form::value, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"parameter_enum", "atom", Form::list, "Enumeration Values", nullptr, kSave | kInvisible, nullptr, nullptr, nullptr},
    {"parameter_range", "atom", Form::list, "Range/Enum", "50", kInspector | kEnabled | kBasic, nullptr, nullptr, nullptr},
    {"parameter_enum_icons", "atom", Form::list, "Enumeration Icons", "55", kSave | kDisabled, nullptr, nullptr, nullptr},
    {"parameter_lmin", "float64", Form::scalar, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"parameter_lmax", "float64", Form::scalar, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"parameter_arvoval", "float64", Form::host_value, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"parameter_modmode", "long", Form::list, "Clip Modulation Mode", "60", kSave | kEnabled, "enumindex",
     "None Unipolar Bipolar Additive Absolute", nullptr},
    {"parameter_modmin", "float64", Form::scalar, "Modulation Min", "65", kSave | kEnabled | kInvisible, nullptr, nullptr, "0"},
    {"parameter_modmax", "float64", Form::scalar, "Modulation Raz", "70", kSave | kEnabled | kInvisible, nullptr, nullptr, "127"},
    {"parameter_modrange", "atom", Form::list, "Clip Modulation Range", "75", kInspector | kDisabled, nullptr, nullptr, nullptr},
    {"parameter_initial_enable", "char", Form::scalar, "Initial Enable", "80", kSave | kEnabled | kForBlob | kForFile | kBasic,
     "onoff", nullptr, "0"},
    {"parameter_initial", "atom", Form::initial, "Initial Value", "85", kSave | kForBlob | kForFile | kInspector | kBasic,
     nullptr, nullptr, nullptr},
    {"parameter_initial_editable", "char", Form::initial_editable, nullptr, nullptr, 0, nullptr, nullptr, "1"},
    {"parameter_unitstyle", "long", Form::scalar, "Unit Style", "90", kSave | kEnabled | kBasic, "enumindex", kUnitStyles, "10"},
    {"parameter_units", "symbol", Form::list, "Custom Units", "95", kSave | kEnabled, nullptr, nullptr, kEmpty},
    {"parameter_exponent", "float64", Form::scalar, "Exponent", "100", kSave | kEnabled, nullptr, nullptr, "1"},
    {"parameter_steps", "long", Form::scalar, "Steps", "105", kSave | kEnabled, nullptr, nullptr, "0"},
    {"parameter_speedlim", "float64", Form::scalar, "Update Limit (ms)", "110", kSave | kEnabled, nullptr, nullptr, "1"},
    {"parameter_defer", "char", Form::scalar, "Defer Automation Output", "115", kSave | kEnabled, "onoff", nullptr, "0"},
    {"parameter_invisible", "char", Form::scalar, "Parameter Visibility", "125", kSave | kEnabled | kForBlob, "enumindex",
     "\"Automated and Stored\" \"Stored Only\" Hidden", "0"},
    {"parameter_info", "symbol", Form::scalar, "Info View Text", "120", kSave | kEnabled | kInvisible, nullptr, nullptr, kEmpty},
    {"parameter_annotation_name", "symbol", Form::scalar, "Info View Title", "0", kSave | kEnabled | kInvisible, nullptr, nullptr,
     kEmpty},
    {"parameter_scriptname", "symbol", Form::script, nullptr, nullptr, kInvisible, nullptr, nullptr, nullptr},
    {"parameter_mapping_index", "long", Form::scalar, "Automapping Index", "130", kSave | kEnabled | kOnlyInHost, nullptr, nullptr,
     "0"},
};

// Null until attr_param_init has registered the class, and so also the mark that set-up is done.
kivclass* s_attr_param_class = nullptr;

const AttrAttr* attr_attr_named(symbol* name)
{
    // Compares the text of the names; a null or unknown name gives null, which the scalar forms
    // treat as nothing to do.
    for (const AttrAttr& e : kAttrAttrs)
        if (name && std::strcmp(e.name, name->name) == 0)
            return &e;
    return nullptr;
}

symbol* attr_name(void* attr)
{
    return static_cast<t_attr*>(attr)->name;
}

// The owner's parameter object, or null.
t_param_object* param_for(t_attr_param* x)
{
    // Null covers a missing instance, a missing owner and an owner without a parameter, so the
    // forms need a single test.
    return x && x->owner ? param_of(x->owner) : nullptr;
}

// The box that holds the object (a box is its own).
object* owner_box(object* o)
{
    void* b = nullptr;
    // A box stored under the box key wins; only without one is the object itself tried as a box.
    if (o && object_obex_lookup(o, param_syms().box_key, &b) == 0 && b)
        return static_cast<object*>(b);
    return o && jbox_isbox(o) ? o : nullptr;
}

object* owner_patcher(object* o)
{
    void* p = nullptr;
    // The patcher stored with the object comes first, then the patcher of its box. path_get also
    // uses this as the start of its climb.
    if (o && object_obex_lookup(o, param_syms().patcher_key, &p) == 0 && p)
        return static_cast<object*>(p);
    object* box = owner_box(o);
    return box ? jbox_get_patcher(box) : nullptr;
}

symbol* box_id(object* box)
{
    symbol* id = box ? object_attr_getsym(box, gensym("id")) : nullptr;
    // A missing id becomes the empty symbol, so callers can read its name without a null test.
    return id ? id : param_syms().empty;
}

bool is_integer_type(const char* type)
{
    return !std::strcmp(type, "long") || !std::strcmp(type, "char") || !std::strcmp(type, "int32");
}

// Forms

t_kiv_err scalar_get(t_attr_param* x, void* attr, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    const AttrAttr* e = attr_attr_named(attr_name(attr));
    // Without a parameter or a table row the outputs stay untouched and the result is still 0.
    if (!p || !e)
        return 0;
    symbol* name = attr_name(attr);
    // The row's declared type picks the accessor: parameter_defer, a "char", goes through the long
    // one, parameter_exponent through the float one, and parameter_info falls through to the
    // symbol one.
    if (is_integer_type(e->type))
        return answer_long(ac, av, object_attr_getlong(p, name));
    if (!std::strcmp(e->type, "float64"))
        return answer_float(ac, av, object_attr_getfloat(p, name));
    atom a;
    symbol* s = object_attr_getsym(p, name);
    atom_setsym(&a, s ? s : param_syms().empty);
    return answer_atoms(ac, av, 1, &a);
}

t_kiv_err scalar_set(t_attr_param* x, void* attr, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    const AttrAttr* e = attr_attr_named(attr_name(attr));
    // An empty list is ignored with result 0. From a longer list only the first atom is used.
    if (!p || !e || ac <= 0 || !av)
        return 0;
    symbol* name = attr_name(attr);
    if (is_integer_type(e->type))
        return object_attr_setlong(p, name, atom_getlong(av));
    if (!std::strcmp(e->type, "float64"))
        return object_attr_setfloat(p, name, atom_getfloat(av));
    return object_attr_setsym(p, name, atom_getsym(av));
}

t_kiv_err list_get(t_attr_param* x, void* attr, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    // Hands over the parameter's whole atom list, where the scalar form deals with one value;
    // parameter_range needs this because it holds several atoms.
    return p ? object_attr_getvalueof(p, attr_name(attr), ac, av) : 0;
}

t_kiv_err list_set(t_attr_param* x, void* attr, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    // An empty list never reaches the parameter, so this form cannot clear a value.
    return p && ac > 0 && av ? object_attr_setvalueof(p, attr_name(attr), ac, av) : 0;
}

t_kiv_err linknames_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    // Answers 0 when there is no parameter, where the scalar and list getters leave the outputs
    // alone.
    return answer_long(ac, av, p ? p->parameter_linknames : 0);
}

t_kiv_err linknames_set(t_attr_param* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    if (!p || ac <= 0 || !av)
        return 0;
    // Any nonzero value is stored as 1. The field has to be set before the names are copied,
    // because script_set reads it.
    p->parameter_linknames = atom_getlong(av) != 0 ? 1 : 0;
    if (!p->parameter_linknames)
        return 0;
    symbol* script = object_attr_getsym(x, gensym("parameter_scriptname"));
    // An existing scripting name wins and overwrites the long name; only an empty one is filled
    // from the long name. Filling it runs script_set, which switches the link on again, and that
    // second pass copies the name the box now has back into the long name.
    if (!script || !script->name[0])
        object_attr_setsym(x, gensym("parameter_scriptname"), object_attr_getsym(x, gensym("parameter_longname")));
    else
        object_attr_setsym(x, gensym("parameter_longname"), script);
    return 0;
}

t_kiv_err path_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    if (!p)
        return 0;
    if (!p->owner)
        return -1;
    constexpr size_t kMaxPath = 2048;
    // The path is built from the inside out: the parameter's own box id first, then the id of each
    // enclosing box put in front. A box "obj-3" in a patcher held by "obj-7" gives "obj-7::obj-3".
    std::string path = box_id(owner_box(p->owner))->name;
    for (object* patcher = owner_patcher(p->owner); patcher;
         patcher = reinterpret_cast<object*>(jpatcher_get_parentpatcher(reinterpret_cast<t_jpatcher*>(patcher)))) {
        std::string step;
        if (object* box = jpatcher_get_box(patcher)) {
            step = box_id(box)->name;
        } else {
            // A patcher without a box of its own may belong to an associated object, whose box
            // then gives the step. With neither, the top has been reached and the path is
            // complete.
            auto assoc = static_cast<object*>(object_method(patcher, gensym("getassoc")));
            object* assoc_box = assoc ? owner_box(assoc) : nullptr;
            if (!assoc_box)
                break;
            step = box_id(assoc_box)->name;
            // The method's pointer-sized result is read as a number. An index above 0 is appended,
            // so the second patcher of "obj-5" gives the step "obj-5.2".
            const auto index = reinterpret_cast<t_atom_long>(object_method(assoc, gensym("getindex"), patcher));
            if (!step.empty() && index > 0)
                step += "." + std::to_string(index);
        }
        // A box without an id would leave a gap in the path, so the climb stops here and the part
        // built so far is still answered.
        if (step.empty()) {
            object_error(p->owner, "error constructing path for parameter object");
            break;
        }
        // The cut keeps the front of the string, so in a path over 2048 characters the innermost
        // steps are lost.
        path = (step + "::" + path).substr(0, kMaxPath);
    }
    atom a;
    atom_setsym(&a, gensym(path.c_str()));
    return answer_atoms(ac, av, 1, &a);
}

t_kiv_err path_set(t_attr_param*, void*, t_atom_long, atom*)
{
    // The path follows from where the object sits, so a set is accepted and dropped.
    return 0;
}

t_kiv_err type_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    return p ? answer_long(ac, av, p->parameter_type) : 0;
}

t_kiv_err type_set(t_attr_param* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    if (!p || ac <= 0 || !av)
        return 0;
    const t_atom_long t = atom_getlong(av);
    const char e = p->parameter_type_enable;
    // Mode 1 accepts types up to kParamEnum, mode 2 accepts any, and modes 0 and 3 block the
    // change. A blocked change still returns 0.
    if ((e == 1 || e == 2) && (t <= kParamEnum || e == 2))
        object_attr_setlong(p, param_syms().parameter_type, t);
    return 0;
}

t_kiv_err type_enable_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    // An owner without a parameter object reads as mode 2.
    return answer_long(ac, av, p ? p->parameter_type_enable : 2);
}

t_kiv_err type_enable_set(t_attr_param* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    if (!p || !p->owner || ac <= 0 || !av)
        return 0;
    // Clamped before the narrowing to char, so 7 becomes 3 and -1 becomes 0.
    const char e = static_cast<char>(std::clamp<t_atom_long>(atom_getlong(av), 0, 3));
    const char old = p->parameter_type_enable;
    // In modes 1 and 2 the user may choose the type, so the owner's dummy type attribute is shown;
    // modes 0 and 3 hide it. Modes 2 and 3 also list Blob in its menu.
    const bool chooses = e == 1 || e == 2;
    symbol* dummy = gensym("_parameter_type");
    object_attr_setinvisible(p->owner, dummy, chooses ? 0 : 1);
    object_attr_addattr_parse(p->owner, "_parameter_type", "enumvals", gensym("atom"), 0,
                              e >= 2 ? "Float Int Enum Blob" : "Float Int Enum");
    // The disabled state is rewritten only when the right to choose or the Blob entry changes.
    // Going from 1 to 2 adds Blob and counts; setting 1 again does not.
    if (chooses != (old == 1 || old == 2) || (e >= 2) != (old >= 2))
        object_attr_setdisabled(p->owner, dummy, chooses ? 0 : 1);
    // The field is written directly, so the touch after it has to announce the change.
    p->parameter_type_enable = e;
    object_attr_touch(p, param_syms().parameter_type_enable);
    return 0;
}

t_kiv_err value_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    // The value comes from the owner's "valueof" attribute, not from the parameter object, so this
    // works for an owner without a parameter too.
    return x && x->owner ? object_attr_getvalueof(x->owner, param_syms().valueof, ac, av) : 0;
}

t_kiv_err value_set(t_attr_param* x, void*, t_atom_long ac, atom* av)
{
    return x && x->owner ? object_attr_setvalueof(x->owner, param_syms().valueof, ac, av) : 0;
}

t_kiv_err host_value_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    // Reading takes the field straight from the parameter, while host_value_set goes through the
    // parameter's attribute so that its setter runs.
    return p ? answer_float(ac, av, p->parameter_arvoval) : 0;
}

t_kiv_err host_value_set(t_attr_param* x, void* attr, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    if (!p || ac <= 0 || !av)
        return 0;
    return object_attr_setfloat(p, attr_name(attr), atom_getfloat(av));
}

t_kiv_err initial_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_for(x);
    return p ? object_attr_getvalueof(p, gensym("parameter_initial"), ac, av) : 0;
}

t_kiv_err initial_set(t_attr_param* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    if (!p)
        return 0;
    // A refused value leaves the enable flag as it was, and the caller still gets 0.
    if (object_attr_setvalueof(p, gensym("parameter_initial"), ac, av) != 0)
        return 0;
    const bool given = ac > 0 && av;
    // The flag follows the value: a given one switches the initial value on, an empty list
    // switches it off. The touch is sent only on a real change, so replacing 64 by 65 while
    // enabled sends none.
    if (given != (p->parameter_initial_enable != 0)) {
        p->parameter_initial_enable = given ? 1 : 0;
        object_attr_touch(p, gensym("parameter_initial_enable"));
    }
    return 0;
}

t_kiv_err initial_editable_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    // The setting is looked up before it is read because a missing one has to answer 1, editable,
    // and not 0.
    void* initial = x ? object_attr_attr_get(x, gensym("parameter_initial"), gensym("inspector")) : nullptr;
    return answer_long(ac, av, initial ? object_attr_attr_getlong(x, gensym("parameter_initial"), gensym("inspector")) : 1);
}

t_kiv_err initial_editable_set(t_attr_param* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    if (!p || !p->owner || ac <= 0 || !av)
        return 0;
    const t_atom_long a = atom_getlong(av);
    // Added to this instance's attribute, so other instances keep the class's inspector mark. The
    // owner's dummy is then hidden or shown to match.
    object_attr_addattr_format(x, "parameter_initial", "inspector", gensym("long"), 0, "%ld", static_cast<long>(a));
    object_attr_setinvisible(p->owner, gensym("_parameter_initial"), a ? 0 : 1);
    return 0;
}

t_kiv_err script_get(t_attr_param* x, void*, t_atom_long* ac, atom** av)
{
    // The scripting name is the "varname" of the owner's box and is not kept here; without a box
    // it reads as empty.
    object* box = x && x->owner ? owner_box(x->owner) : nullptr;
    symbol* name = box ? object_attr_getsym(box, gensym("varname")) : nullptr;
    atom a;
    atom_setsym(&a, name ? name : param_syms().empty);
    return answer_atoms(ac, av, 1, &a);
}

t_kiv_err script_set(t_attr_param* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_for(x);
    if (!p || !p->owner)
        return 0;
    object* box = owner_box(p->owner);
    if (!box)
        return -1;
    if (ac > 0 && av) {
        symbol* name = atom_getsym(av);
        // An unchanged name returns at once, without a new round of linking.
        if (name == object_attr_getsym(box, gensym("varname")))
            return 0;
        object_attr_setsym(box, gensym("varname"), name);
    }
    // Setting the link again runs linknames_set, which copies the new scripting name into the long
    // name. A call with an empty list skips the naming and does only this.
    if (p->parameter_linknames)
        object_attr_setlong(x, gensym("parameter_linknames"), 1);
    return 0;
}

struct Accessors {
    method get;
    method set;
};

Accessors accessors_of(Form f)
{
    // A form without a case here would end up with null accessors, so a new Form value needs its
    // line.
    switch (f) {
    case Form::scalar:
        return {as_method(&scalar_get), as_method(&scalar_set)};
    case Form::list:
        return {as_method(&list_get), as_method(&list_set)};
    case Form::linknames:
        return {as_method(&linknames_get), as_method(&linknames_set)};
    case Form::path:
        return {as_method(&path_get), as_method(&path_set)};
    case Form::type:
        return {as_method(&type_get), as_method(&type_set)};
    case Form::type_enable:
        return {as_method(&type_enable_get), as_method(&type_enable_set)};
    case Form::value:
        return {as_method(&value_get), as_method(&value_set)};
    case Form::host_value:
        return {as_method(&host_value_get), as_method(&host_value_set)};
    case Form::initial:
        return {as_method(&initial_get), as_method(&initial_set)};
    case Form::initial_editable:
        return {as_method(&initial_editable_get), as_method(&initial_editable_set)};
    case Form::script:
        return {as_method(&script_get), as_method(&script_set)};
    }
    return {nullptr, nullptr};
}

std::string translated_text(const char* text)
{
    // The quotes keep a text with spaces, such as Long Name, together as one symbol when the
    // setting is parsed.
    return "\"" + std::string(str_tr(text)) + "\"";
}

void add_class_setting(kivclass* c, const char* attr, const char* setting, const char* type, const char* text)
{
    class_attr_addattr_parse(c, attr, setting, gensym(type), 0, text);
}

// The label, order, style and menu of the attribute-attribute, on the class's attribute of that name.
void add_look(kivclass* c, const char* name, const AttrAttr& e)
{
    // The name is passed apart from the row because the dummy attributes take the look of a row
    // under their own name: "_parameter_order" gets the label and order of parameter_order.
    if (e.label)
        add_class_setting(c, name, "label", "symbol", translated_text(e.label).c_str());
    if (e.order)
        add_class_setting(c, name, "order", "symbol", translated_text(e.order).c_str());
    if (e.style)
        add_class_setting(c, name, "style", "symbol", e.style);
    if (e.enumvals)
        add_class_setting(c, name, "enumvals", "atom", e.enumvals);
}

void define_attr_attr(kivclass* c, const AttrAttr& e)
{
    const Accessors acc = accessors_of(e.form);
    // The attribute has to be on the class before the settings below can be attached to it by
    // name.
    class_addattr(c, attribute_new(e.name, gensym(e.type), 0, acc.get, acc.set));
    add_look(c, e.name, e);
    const struct {
        unsigned mark;
        const char* setting;
        const char* value;
    } marks[] = {
        {kSave, "save", "1"},           {kBasic, "basic", "1"},         {kInvisible, "invisible", "1"},
        {kInspector, "inspector", "1"}, {kEnabled, "disabled", "0"},    {kDisabled, "disabled", "1"},
        {kForBlob, "showforblob", "1"}, {kForFile, "showforfile", "1"}, {kOnlyInHost, "showonlyinArvo9", "1"},
    };
    // For parameter_enum_icons, marked kSave and kDisabled, this adds "save" 1 and "disabled" 1
    // and nothing else.
    for (const auto& m : marks)
        if (e.marks & m.mark)
            add_class_setting(c, e.name, m.setting, "long", m.value);
    if (e.value)
        add_class_setting(c, e.name, "default", "atom", e.value);
}

void attr_param_free(t_attr_param* x)
{
    attr_object_delete(x);
}

void* attr_param_clone(t_attr_param* x)
{
    // The copy keeps the same owner, so both instances work on one parameter object.
    t_attr_param* copy = attr_param_new(x->owner, x->a.name->name, x->a.type, static_cast<t_atom_long>(x->a.flags),
                                        x->a.get, x->a.set);
    if (copy)
        attr_object_clone(x, copy);
    return copy;
}

long class_setting(kivclass* c, const char* attr, const char* setting)
{
    long n = 0;
    atom* av = nullptr;
    // A missing or empty setting counts as 0, so callers can test it as a flag. The atoms come
    // back in a block that is freed here.
    if (class_attr_attr_getvalueof(c, gensym(attr), gensym(setting), &n, &av) != 0 || n <= 0 || !av)
        return 0;
    const long v = static_cast<long>(atom_getlong(av));
    sysmem_freeptr(av);
    return v;
}

}  // namespace

t_kiv_err attr_param_init()
{
    // A repeated call is a success that changes nothing.
    if (s_attr_param_class)
        return 0;
    kivclass* c = class_new("attr_param", nullptr, as_method(&attr_param_free), sizeof(t_attr_param), nullptr, 0);
    attr_setup_class(c);
    class_addmethod(c, as_method(&attr_param_clone), "object_clone", atomtype_cant, 0);
    for (const AttrAttr& e : kAttrAttrs)
        define_attr_attr(c, e);
    class_register(param_syms().nobox, c);
    // Set last, so attr_param_new returns null until the class is complete and registered.
    s_attr_param_class = c;
    return 0;
}

t_attr_param* attr_param_new(object* owner, const char* name, symbol* type, t_atom_long flags, method get, method set)
{
    if (!s_attr_param_class)
        return nullptr;
    auto x = static_cast<t_attr_param*>(object_alloc(s_attr_param_class));
    if (!x)
        return nullptr;
    attr_object_setup(x, name, type, flags, get, set);
    // Stored as a plain pointer with no reference taken, so the instance does not keep its owner
    // alive.
    x->owner = owner;
    // Each instance's own settings: hidden, not saved itself, its attribute-attributes saved
    // with the box (they are the parameter's settings).
    const struct {
        const char* name;
        const char* type;
        // Holds the text itself, because translated_text returns a temporary that a bare pointer
        // would outlive.
        std::string text;
    } settings[] = {
        {"invisible", "long", "1"},
        {"label", "symbol", translated_text("Parameter Value")},
        {"save", "long", "0"},
        {"category", "symbol", translated_text("Parameter")},
        {"default", "atom", "0"},
        {"attr_attr_save", "long", "1"},
    };
    // A setting that could not be made is skipped. One that x does not accept is still owned here
    // and is freed.
    for (const auto& e : settings)
        if (void* setting = attribute_new_parse(e.name, gensym(e.type), 0, e.text.c_str());
            setting && object_addattr(x, setting) != 0)
            object_free(setting);
    return x;
}

}  // namespace kiv::params

using namespace kiv::params;

namespace {

// Dropping the first character of a dummy's name gives the name it mirrors: "_parameter_type"
// leads to "parameter_type".
constexpr const char* kDummyPrefix = "_parameter_";

// Adds "_" and the attribute-attribute's name to the class when the attribute-attribute is
// saved and shown, or marked for the inspector.
t_kiv_err add_dummy_attr(kivclass* c, kivclass* attr_param, const AttrAttr& e)
{
    // This row is saved and not invisible, so it would pass the test below; it gets no dummy all
    // the same.
    if (!std::strcmp(e.name, "parameter_mapping_index"))
        return 0;
    // By these settings parameter_order qualifies as saved and shown, parameter_mmin fails because
    // it is invisible, and parameter_range, which is not saved, passes through its inspector mark.
    const bool qualifies = (class_setting(attr_param, e.name, "save") && !class_setting(attr_param, e.name, "invisible")) ||
                           class_setting(attr_param, e.name, "inspector");
    if (!qualifies)
        return 0;
    const std::string name = std::string("_") + e.name;
    // An attribute already on the class is left alone, so running the set-up twice for one class
    // adds nothing.
    if (class_attr_get(c, gensym(name.c_str())))
        return 0;
    class_addattr(c, attribute_new(name.c_str(), gensym(e.type), 0, as_method(&object_parameter_dummy_attr_get),
                                   as_method(&object_parameter_dummy_attr_set)));
    add_look(c, name.c_str(), e);
    // Dummies start hidden on the class; object_parameter_enable_dummy_attrs reveals the fitting
    // ones object by object.
    add_class_setting(c, name.c_str(), "invisible", "long", "1");
    add_class_setting(c, name.c_str(), "category", "symbol", translated_text("Parameter").c_str());
    add_class_setting(c, name.c_str(), "hidefromquickref", "long", "1");
    add_class_setting(c, name.c_str(), "nofreeze", "long", "1");
    add_class_setting(c, name.c_str(), "dragdisabled", "long", "1");
    return 0;
}

// The object's "valueof" attribute and the name of the attribute-attribute the dummy mirrors;
// null without "valueof" or for a name that is not a dummy's.
object* dummy_target(object* x, void* attr, symbol** mirrored)
{
    // The prefix test comes before the name is shortened, so *mirrored is written only when a
    // target is returned.
    symbol* name = attr_name(attr);
    auto valueof = static_cast<object*>(object_attr_get(x, param_syms().valueof));
    if (!valueof || std::strncmp(name->name, kDummyPrefix, std::strlen(kDummyPrefix)) != 0)
        return nullptr;
    *mirrored = gensym(name->name + 1);
    return valueof;
}

// A user's change to an automated parameter of a device in the host sequencer marks it dirty
// (the plug-in edition and loading patchers excepted).
void mark_dirty_in_host(object* x)
{
    if ((kiv_target_flags_get() & KIV_TARGET_PLUGIN) || jpatcher_loading_eventcontext())
        return;
    t_param_object* p = param_of(x);
    // A parameter with a negative index is not marked.
    if (p && p->parameter_index >= 0 && object_parameter_is_in_Arvo(x))
        p->parameter_dirty = 1;
}

t_kiv_err annotation_name_get(object* x, void*, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_of(x);
    atom a;
    // The parameter or its name may be missing; both cases read as the empty symbol.
    atom_setsym(&a, p && p->parameter_annotation_name ? p->parameter_annotation_name : param_syms().empty);
    return answer_atoms(ac, av, 1, &a);
}

t_kiv_err annotation_name_set(object* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_of(x);
    if (!p)
        return 0;
    std::string text;
    for (t_atom_long i = 0; i < ac && av; ++i) {
        long size = 0;
        // Each atom is turned into text and joined with single spaces, so the atoms Filter and
        // Cutoff give "Filter Cutoff". The text block from each call is freed within the loop.
        char* word = nullptr;
        atom_gettext(1, &av[i], &size, &word, 0);
        text += (i ? " " : "") + std::string(word ? word : "");
        sysmem_freeptr(word);
    }
    // Long titles are cut to 4095 bytes; an empty list stores the empty symbol.
    p->parameter_annotation_name = gensym(text.substr(0, 4095).c_str());
    return 0;
}

}  // namespace

extern "C" {

t_kiv_err class_parameter_dummy_attr_init(kivclass* c)
{
    // The dummies are chosen by the settings of the registered attr_param class, so
    // attr_param_init has to come first; otherwise the result is -1.
    kivclass* attr_param = class_findbyname(param_syms().nobox, gensym("attr_param"));
    if (!attr_param || !c)
        return -1;
    for (const AttrAttr& e : kAttrAttrs)
        add_dummy_attr(c, attr_param, e);
    // A class that already defines this attribute keeps its own accessors and save settings; the
    // label and basic mark below are applied either way.
    if (!class_attr_get(c, gensym("annotation_name"))) {
        class_addattr(c, attribute_new("annotation_name", gensym("symbol"), 0, as_method(&annotation_name_get),
                                       as_method(&annotation_name_set)));
        add_class_setting(c, "annotation_name", "category", "symbol", translated_text("Description").c_str());
        add_class_setting(c, "annotation_name", "save", "long", "1");
        add_class_setting(c, "annotation_name", "invisible", "long", "1");
        // An empty one is not written.
        add_class_setting(c, "annotation_name", "default", "symbol", "\"\"");
    }
    add_class_setting(c, "annotation_name", "label", "symbol", translated_text("Info View Title").c_str());
    add_class_setting(c, "annotation_name", "basic", "long", "1");
    if (class_attr_get(c, gensym("annotation"))) {
        add_class_setting(c, "annotation", "label", "symbol", translated_text("Info View Text").c_str());
        add_class_setting(c, "annotation", "basic", "long", "1");
    }
    return 0;
}

void object_parameter_enable_dummy_attrs(object* x)
{
    static symbol* const s_annotation_name = gensym("annotation_name");
    t_param_object* p = param_of(x);
    kivclass* attr_param = class_findbyname(param_syms().nobox, gensym("attr_param"));
    if (p && attr_param && object_attr_get(x, param_syms().valueof)) {
        const bool in_host = object_parameter_is_in_Arvo(x) != 0;
        for (const AttrAttr& e : kAttrAttrs) {
            const std::string name = e.name;
            // The type and initial dummies are skipped because type_enable_set and
            // initial_editable_set decide whether they show.
            if (name == "parameter_type" || name == "parameter_initial" || name == "parameter_mappable")
                continue;
            // Types up to kParamEnum fit every row. A Blob fits the rows marked for it, or all
            // rows once its type mode is nonzero, and a File only those marked for files. So the
            // short name shows for a Blob in mode 0 but not for a File.
            bool fits = p->parameter_type <= kParamEnum;
            if (p->parameter_type == kParamBlob)
                fits = p->parameter_type_enable != 0 || class_setting(attr_param, e.name, "showforblob");
            else if (p->parameter_type == kParamFile)
                fits = class_setting(attr_param, e.name, "showforfile") != 0;
            if (!fits || (class_setting(attr_param, e.name, "showonlyinArvo9") && !in_host))
                continue;
            symbol* dummy = gensym(("_" + name).c_str());
            // Not every row has a dummy, and a class may lack the set altogether, so each one is
            // looked up before it is shown.
            if (object_attr_get(x, dummy))
                object_attr_setinvisible(x, dummy, 0);
        }
    }
    // Outside the parameter test above, so the title also shows on an object without a parameter.
    if (object_attr_get(x, s_annotation_name))
        object_attr_setinvisible(x, s_annotation_name, 0);
}

void object_parameter_disable_dummy_attrs(object* x)
{
    static symbol* const s_annotation_name = gensym("annotation_name");
    t_atom_long n = 0;
    symbol** names = nullptr;
    // Goes by the object's own attribute names and the prefix, not by the table, so it needs
    // neither a parameter nor the attr_param class. Attributes already hidden are not written
    // again. The name list is freed here.
    if (object_attr_getnames(x, &n, &names) == 0 && names) {
        for (t_atom_long i = 0; i < n; ++i)
            if (std::strncmp(names[i]->name, kDummyPrefix, std::strlen(kDummyPrefix)) == 0 &&
                !object_attr_getinvisible(x, names[i]))
                object_attr_setinvisible(x, names[i], 1);
        sysmem_freeptr(names);
    }
    if (object_attr_get(x, s_annotation_name) && !object_attr_getinvisible(x, s_annotation_name))
        object_attr_setinvisible(x, s_annotation_name, 1);
}

t_kiv_err object_parameter_dummy_attr_get(object* x, void* attr, t_atom_long* ac, atom** av)
{
    symbol* mirrored = nullptr;
    // Reading "_parameter_order" on a box thus asks the "valueof" attribute for parameter_order,
    // which scalar_get answers. Without a target the result is -1.
    object* valueof = dummy_target(x, attr, &mirrored);
    return valueof ? object_attr_getvalueof(valueof, mirrored, ac, av) : -1;
}

t_kiv_err object_parameter_dummy_attr_set(object* x, void* attr, t_atom_long ac, atom* av)
{
    symbol* mirrored = nullptr;
    object* valueof = dummy_target(x, attr, &mirrored);
    if (!valueof)
        return -1;
    // Marked before the value is passed on, so the mark does not depend on the result of the set.
    mark_dirty_in_host(x);
    return object_attr_setvalueof(valueof, mirrored, ac, av);
}

}  // extern "C"
