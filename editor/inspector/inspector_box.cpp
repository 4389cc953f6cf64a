// The inspector box: its class, construction, data view, and the notifications of its inspectees.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "classes/method_call.h"
#include "inspector/inspector_box_internal.h"
#include "inspector/inspector_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/indexmap.h"
#include "kiv/jdataview.h"
#include "kiv/jstacking.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::inspector {
namespace {

kivclass* s_inspector_class = nullptr;
// Live boxes and the serial each got at construction: a value set can free the box it came from.
std::unordered_map<const t_jinspector*, std::uint64_t> s_live;
// Incremented before use, so the first box gets 1 and 0 stays free to mean "no box" or "any box".
std::uint64_t s_serial = 0;

constexpr t_atom_ulong kBoxFlags = 0x147;

symbol* sym(const char* s)
{
    return gensym(s);
}

// Yields null when there is no attribute, which callers take as an unnamed notification.
symbol* attr_name_of(void* data)
{
    return data ? static_cast<symbol*>(object_method(data, sym("getname"))) : nullptr;
}

bool in_list(t_objectlist* list, void* o)
{
    return list && objectlist_contains(list, static_cast<object*>(o));
}

// Runs later from the queue, so x may dangle. box_alive compares the address without reading
// through it, and must therefore come before the controller test.
void deferred_forcecheck(t_jinspector* x, symbol*, short, atom*)
{
    // The box may be gone by now; only a live one is asked for its controller.
    if (!box_alive(x, 0) || !x->controller)
        return;
    object_method(x->controller, sym("checkselection"), reinterpret_cast<void*>(static_cast<t_atom_long>(1)));
}

// Postpones the controller's check until the current call has unwound, because the check may
// rebuild the rows that call is still using. The controller is tested again on arrival, as it can
// change in between.
void defer_forcecheck(t_jinspector* x)
{
    if (x->controller)
        defer_low(x, kiv::objects::as_method(&deferred_forcecheck), nullptr, 0, nullptr);
}

// Accepts a null row, so the result of jinspector_editor can be passed in unchecked. Rows not
// shown have no cell to redraw.
void redraw_value(t_jinspector* x, t_attreditor* e)
{
    if (x->dv && e && e->shown)
        jdataview_redrawcell(x->dv, sym("value"), e);
}

// The view drops the row before the table does, so it is never left showing a row that has lost
// its entry. A row belonging to a section is removed through that section, others directly.
void remove_row(t_jinspector* x, t_attreditor* e)
{
    if (x->dv && e->shown) {
        if (void* section = jinspector_sectionfromattreditor(x, e))
            jdataview_deleterowfromsection(x->dv, static_cast<t_jdataview_section*>(section), e);
        else
            jdataview_deleterow(x->dv, e);
    }
    hashtab_delete(x->rows.editors, e->name);
}

void add_row(t_jinspector* x, t_attreditor* e)
{
    if (x->dv && e)
        jdataview_addrow(x->dv, e);
}

}  // namespace

// x is used as a map key and never dereferenced, so a pointer to a freed box may be passed. The
// serial catches a reused address: if box 7 is freed and box 8 is built in the same place, asking
// for 7 gives false. Serial 0 accepts whichever box lives there now.
bool box_alive(const t_jinspector* x, std::uint64_t serial)
{
    auto it = s_live.find(x);
    return it != s_live.end() && (serial == 0 || it->second == serial);
}

// Take this before a call that might free the box, then hand it to box_alive afterwards. A result
// of 0 means the box was not live to begin with.
std::uint64_t box_serial(const t_jinspector* x)
{
    auto it = s_live.find(x);
    return it == s_live.end() ? 0 : it->second;
}

// Notifications of the box itself and of its inspectees.
t_kiv_err inspector_notify(t_jinspector* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // Only attribute notifications carry an attribute: other data (a view, a rectangle) is not
    // asked for a name.
    const bool about_attr = msg && std::strncmp(msg->name, "attr_", 5) == 0;
    symbol* name = about_attr ? attr_name_of(data) : nullptr;
    // The box attaches to itself at the end of inspector_new, so its own attribute changes arrive
    // here too. They are handled apart from the inspectees' and return early, even if the box were
    // to inspect itself.
    if (sender == x) {
        t_kiv_err r = 0;
        if (x->boxtarget)
            r = jbox_notify(&x->box, s, msg, sender, data);
        // The view keeps its own font settings, so a change to the box's font attributes is copied
        // across.
        if (msg == sym("attr_modified") && x->dv) {
            if (name == sym("fontname"))
                jdataview_setfontname(x->dv, object_attr_getsym(x, sym("fontname")));
            else if (name == sym("fontsize"))
                jdataview_setfontsize(x->dv, object_attr_getfloat(x, sym("fontsize")));
        }
        return r;
    }
    // Worked out before any branch runs, because the free branch removes the sender from both
    // lists.
    const bool inspected = in_list(x->rows.inspectees, sender) || in_list(x->rows.objects, sender);
    if (msg == sym("attr_modified") && inspected) {
        if (!name || name == sym(""))
            return 0;
        // An attribute without a row gives a null editor, which redraw_value ignores.
        redraw_value(x, jinspector_editor(x, name));
        if (name == sym("parameter_enable"))
            defer_forcecheck(x);
        if (x->controller)
            jinspector_addrecent(static_cast<object*>(sender), name, object_attr_jboxattr(sender, name));
    } else if (msg == sym("free") && inspected) {
        // The view is emptied first, while the sender is still listed, so no row is drawn for an
        // object that is going away. After that the box detaches and drops the pointer from both
        // lists.
        if (x->dv)
            jdataview_clear(x->dv);
        object_detach_byptr(x, sender);
        if (in_list(x->rows.inspectees, sender))
            objectlist_remove(x->rows.inspectees, static_cast<object*>(sender));
        if (in_list(x->rows.objects, sender))
            objectlist_remove(x->rows.objects, static_cast<object*>(sender));
        // Cells that show the view's context (the style menu) never reach the object gone.
        if (x->dv && jdataview_getcontext(x->dv) == sender)
            jdataview_setcontext(x->dv, objectlist_getfirst(x->rows.inspectees));
    } else if (msg == sym("attr_setdisabled") && inspected) {
        // name may be null here; jinspector_editor then returns null and nothing happens.
        t_attreditor* e = jinspector_editor(x, name);
        if (e && e->shown && x->dv)
            jdataview_enablerow(x->dv, e, object_attr_getdisabled(sender, name) ? 0 : 1);
    } else if (msg == sym("attr_setinvisible") && inspected && name) {
        // Compares what is shown with what should be: a missing row for an inspectable attribute
        // is added, and an existing row for one no longer inspectable is removed. A repeated
        // notification finds both in agreement and changes nothing.
        t_attreditor* e = jinspector_editor(x, name);
        const bool inspectable = object_attr_inspectable(sender, name) != 0;
        if (!e && inspectable) {
            // An object found in rows.objects gets a row built over that list, and the last
            // argument records which list was used.
            const bool objects = in_list(x->rows.objects, sender);
            add_row(x, attreditor_new(&x->rows, objects ? x->rows.objects : x->rows.inspectees, name, 1,
                                      objects ? 1 : 0));
        } else if (e && !inspectable) {
            remove_row(x, e);
        }
    } else if (msg == sym("attr_added") || msg == sym("attr_deleted")) {
        // Rebuilding now would free the rows inside the sender's own call.
        if (name && object_attr_inspectable(sender, name) && object_classname(sender) != sym("newobj"))
            defer_forcecheck(x);
    }
    return 0;
}

}  // namespace kiv::editor::inspector

using namespace kiv::editor::inspector;

namespace {

// The setter of "inspectees": object atoms, or integers naming live registered objects only.
t_kiv_err set_inspectees(t_jinspector* x, void*, t_atom_long ac, atom* av)
{
    // The new members are gathered in full before the old list is freed. Atoms of other types, and
    // integers that match no registered object, are skipped, so the list can end up shorter than
    // ac or empty.
    std::vector<object*> members;
    for (t_atom_long i = 0; i < ac && av; ++i) {
        object* o = nullptr;
        if (atom_gettype(av + i) == atomtype_object) {
            o = static_cast<object*>(atom_getobj(av + i));
        } else if (atom_gettype(av + i) == atomtype_long) {
            symbol* ns = nullptr;
            symbol* name = nullptr;
            auto* candidate = reinterpret_cast<object*>(static_cast<std::intptr_t>(atom_getlong(av + i)));
            // The integer is just a candidate address. It is looked up in the registry before
            // being accepted, so a stale number is dropped instead of being used as an object.
            if (object_findregisteredbyptr(&ns, &name, candidate) == 0)
                o = candidate;
        }
        if (o)
            members.push_back(o);
    }
    if (x->rows.inspectees)
        object_free(x->rows.inspectees);
    x->rows.inspectees = objectlist_new(static_cast<t_atom_long>(members.size()), members.data());
    return 0;
}

t_kiv_err get_inspectees(t_jinspector* x, void*, t_atom_long* ac, atom** av)
{
    // objectlist_toatoms counts in a long while the caller expects a t_atom_long, so the count
    // goes through a local instead of a pointer cast.
    long n = 0;
    t_kiv_err err = objectlist_toatoms(x->rows.inspectees, &n, av);
    *ac = n;
    return err;
}

// Serves both inset attributes and tells them apart by the attribute's name. The view takes the
// two together, so changing one resends the other unchanged. Before the view exists the value is
// just stored.
t_kiv_err set_inset(t_jinspector* x, void* attr, t_atom_long ac, atom* av)
{
    if (ac > 0 && av) {
        symbol* name = static_cast<symbol*>(object_method(attr, sym("getname")));
        (name == sym("top_inset") ? x->top_inset : x->bottom_inset) = atom_getlong(av);
        if (x->dv)
            jdataview_setrowinset(x->dv, x->top_inset, x->bottom_inset);
    }
    return 0;
}

void* inspector_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    // Fails until jinspector_initclass has succeeded, and also when the dictionary names no
    // inspectees, since the rows are built from them.
    if (!s_inspector_class || !d || !dictionary_hasentry(d, sym("inspectees")))
        return nullptr;
    auto* x = static_cast<t_jinspector*>(object_alloc(s_inspector_class));
    if (!x)
        return nullptr;
    // Must precede attr_dictionary_process, whose "inspectees" setter frees and replaces the list
    // inside rows.
    jinspector_rows_init(&x->rows, nullptr);
    x->counter = 1;
    // Set ahead of the dictionary, so a saved clueclass replaces it.
    x->clueclass = sym("inspector");
    // Registered before jbox_new and the attribute setters, so box_alive already answers true for
    // calls made during construction.
    s_live[x] = ++s_serial;
    jbox_new(&x->box, kBoxFlags, argc, argv);
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    // Cell code reads this flag through row->inspector, which is the rows structure and not the
    // box, so the box's attribute is copied once it has been read from the dictionary.
    x->rows.showsaveable = x->showsaveable;
    // The first inspectee may adjust the box, so it is asked after the attributes are read and
    // before the view and rows are built from them.
    if (object* first = objectlist_getfirst(x->rows.inspectees))
        object_method(first, sym("inspector_customize"), x);
    make_dataview(x);
    jinspector_initialize(&x->rows);
    attach_lists(x);
    apply_columns(x);
    if (x->dv)
        jdataview_sort(x->dv, sym("name"), 1);
    jbox_ready(&x->box);
    // Subscribes the box to itself, which is what brings its own attribute changes to
    // inspector_notify as sender == x.
    object_attach_byptr_register(x, x, sym("box"));
    return x;
}

void inspector_free(t_jinspector* x)
{
    // An unfinished value change is closed first, while the box, its view and its rows still
    // exist.
    if (x->valuechange)
        inspector_value_endchange(x, sym("value"), nullptr);
    // From here on, deferred calls holding this pointer see a dead box and return. The entry goes
    // before the teardown so that none of them meets a half-freed box.
    s_live.erase(x);
    jbox_free(&x->box);
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    detach_lists(x);
    // The inspectee list goes after the rows, which refer to it.
    jinspector_rows_free(&x->rows);
    if (x->rows.inspectees)
        object_free(x->rows.inspectees);
    x->rows.inspectees = nullptr;
    if (x->disclosure)
        object_free(x->disclosure);
}

// The attribute reads and writes the struct field at offset directly. A null dflt leaves out both
// the default and the save flag, so such an attribute is not stored with the box.
void add_double(kivclass* c, const char* name, std::size_t offset, const char* dflt)
{
    class_addattr(c, attr_offset_new(name, sym("float64"), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
    if (dflt) {
        class_attr_addattr_parse(c, name, "save", sym("long"), 0, "1");
        class_attr_addattr_parse(c, name, "default", sym("atom"), 0, dflt);
    }
}

void add_char(kivclass* c, const char* name, std::size_t offset, const char* dflt)
{
    class_addattr(c, attr_offset_new(name, sym("char"), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
    if (dflt) {
        class_attr_addattr_parse(c, name, "save", sym("long"), 0, "1");
        class_attr_addattr_parse(c, name, "default", sym("atom"), 0, dflt);
    }
}

void add_attributes(kivclass* c)
{
    using kiv::objects::as_method;
    // Registered without the save and default steps, as the view is rebuilt by make_dataview for
    // every box.
    class_addattr(c, attr_offset_new("dv", sym("object"), 0x202, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_jinspector, dv))));
    add_char(c, "autosize", offsetof(t_jinspector, autosize), "0");
    add_char(c, "boxtarget", offsetof(t_jinspector, boxtarget), "0");
    add_char(c, "attrvisible", offsetof(t_jinspector, attrvisible), "0");
    // Never saved and not settable from messages: the list holds live object pointers.
    class_addattr(c, attribute_new("inspectees", sym("atom"), 0x200, as_method(&get_inspectees),
                                   as_method(&set_inspectees)));
    class_addattr(c, attr_offset_array_new("brgba", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offsetof(t_jinspector, brgba))));
    class_attr_addattr_parse(c, "brgba", "paint", sym("long"), 0, "1");
    class_addattr(c, attr_offset_array_new("frgba", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offsetof(t_jinspector, frgba))));
    class_attr_addattr_parse(c, "frgba", "paint", sym("long"), 0, "1");
    add_double(c, "name_minwidth", offsetof(t_jinspector, name_minwidth), "100.");
    add_double(c, "name_maxwidth", offsetof(t_jinspector, name_maxwidth), "550.");
    add_double(c, "name_width", offsetof(t_jinspector, name_width), "160.");
    add_double(c, "attrname_minwidth", offsetof(t_jinspector, attrname_minwidth), "60.");
    add_double(c, "attrname_maxwidth", offsetof(t_jinspector, attrname_maxwidth), "450.");
    add_double(c, "attrname_width", offsetof(t_jinspector, attrname_width), "120.");
    add_double(c, "value_minwidth", offsetof(t_jinspector, value_minwidth), "100.");
    add_double(c, "value_maxwidth", offsetof(t_jinspector, value_maxwidth), "450.");
    add_double(c, "value_width", offsetof(t_jinspector, value_width), "180.");
    add_double(c, "rowheight", offsetof(t_jinspector, rowheight), "24");
    class_addattr(c, attr_offset_new("clueclass", sym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_jinspector, clueclass))));
    class_attr_addattr_parse(c, "clueclass", "default", sym("atom"), 0, "inspector");
    add_char(c, "cluelookupattr", offsetof(t_jinspector, cluelookupattr), "0");
    add_char(c, "showsaveable", offsetof(t_jinspector, showsaveable), "0");
    add_char(c, "objtype", offsetof(t_jinspector, objtype), nullptr);
    // The first letter picks the field, 't' for top_inset and otherwise bottom_inset. The custom
    // setter is needed so that a change also reaches the view.
    for (const char* inset : {"top_inset", "bottom_inset"}) {
        const std::size_t off =
            inset[0] == 't' ? offsetof(t_jinspector, top_inset) : offsetof(t_jinspector, bottom_inset);
        class_addattr(c, attr_offset_new(inset, sym("long"), 0, nullptr, as_method(&set_inset),
                                         static_cast<t_atom_long>(off)));
    }
    add_char(c, "savelasttab", offsetof(t_jinspector, savelasttab), "0");
    class_addattr(c, attr_offset_new("controller", sym("object"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_jinspector, controller))));
    add_char(c, "modal", offsetof(t_jinspector, modal), nullptr);
}

}  // namespace

extern "C" {

t_kiv_err jinspector_initclass(void)
{
    using kiv::objects::as_method;
    if (s_inspector_class)
        return 0;
    // These classes back the rows, so they must exist before a box can be made. A failure leaves
    // s_inspector_class null, and a later call tries again.
    if (indexmap_initclass() != 0 || attreditor_initclass() != 0 || symobj_initclass() != 0)
        return -1;
    jinspector_recent_init();
    kivclass* c = class_new("inspector", as_method(&inspector_new), as_method(&inspector_free), sizeof(t_jinspector),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x142000);
    add_attributes(c);
    class_addmethod(c, as_method(&inspector_notify), "notify", atomtype_cant, 0);
    add_cell_methods(c);
    // patching_rect and fontsize are not added by add_attributes; they come with the box class, so
    // jbox_initclass has to run before their defaults are set.
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_attr_addattr_parse(c, "fontsize", "default", sym("atom"), 0, "10.");
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Stored last, so inspector_new refuses to build boxes from a class that failed to register.
    s_inspector_class = c;
    return 0;
}

// Null stands for every miss: no box, no name, no table yet, or no row under that name. Callers
// need a single test.
t_attreditor* jinspector_editor(t_jinspector* x, symbol* name)
{
    void* found = nullptr;
    if (!x || !name || !x->rows.editors || hashtab_lookup(x->rows.editors, name, &found) != 0)
        return nullptr;
    return static_cast<t_attreditor*>(found);
}

}  // extern "C"
