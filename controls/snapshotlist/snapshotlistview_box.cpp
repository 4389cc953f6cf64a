// The "snapshotlistview" box: the attributes shared by its views (snapshot object, selection,
// row being edited, drag state), the private methods that forward to its owner window, and a
// list component for each view.
#include <algorithm>
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/snapshotlistview.h"
#include "kiv/symbol.h"
#include "snapshotlist/snapshotlistview.h"

namespace kiv::controls::snapshotlist {
namespace {

using kiv::objects::as_method;

// Connects the list component in each patcher view with the owner window object. A click or key
// arrives as a private method of the box, which passes a command or message to the owner and then
// repaints the lists. State moves the other way through attributes, where the setters for the
// snapshot object and the edited row reload the views. The views share the fields of the box
// struct but keep their own selection. The class must be initialised before a box can be made, and
// the box owns the components.
constexpr t_atom_ulong kBoxFlags = 67;
kivclass* s_class = nullptr;

symbol* sym(const char* s)
{
    return gensym(s);
}

object* self(t_snapshotlistview* x)
{
    return &x->b.b_ob;
}

// Dereferences the vector without a test, so it may be called only between its creation in box_new
// and its deletion at the end of box_free. refresh_views checks the pointer first.
std::vector<SnapshotListViewComponent*>& views(t_snapshotlistview* x)
{
    return *x->components;
}

void repaint_views(t_snapshotlistview* x)
{
    for (auto* c : views(x))
        c->list->repaint();
}

// The box's private methods: each runs the owner's command, then repaints the list.
template <const char* Command>
void forward(t_snapshotlistview* x)
{
    // The owner is an attribute and can be unset, in which case the command is dropped and the
    // lists are still repainted.
    if (x->owner)
        object_handlecommand(x->owner, sym(Command), nullptr, nullptr, nullptr);
    repaint_views(x);
}

constexpr char kDoubleClicked[] = "doubleclicked";
constexpr char kDeleteSelected[] = "deleteselectedsnapshot";
// This name and the three after it are template arguments of forward, which needs arrays with
// static storage; a string literal could not be used there.
constexpr char kSnapshot[] = "snapshotwindowsnapshot";
constexpr char kAdd[] = "snapshotwindowaddsnapshot";
constexpr char kEdit[] = "snapshotwindoweditsnapshot";
constexpr char kToggleEmbed[] = "snapshotwindowtoggleembedsnapshot";

// The owner's two plain methods are not commands.
void forward_method(t_snapshotlistview* x, const char* selector)
{
    if (x->owner)
        object_method(x->owner, sym(selector));
    repaint_views(x);
}

void box_doubleclicked(t_snapshotlistview* x)
{
    forward_method(x, kDoubleClicked);
}

void box_deleteselected(t_snapshotlistview* x)
{
    forward_method(x, kDeleteSelected);
}

t_kiv_err set_refobject(t_snapshotlistview* x, void*, t_atom_long ac, atom* av)
{
    // An empty list or an atom that is not an object clears the reference.
    x->refobject = ac > 0 && av && atom_gettype(av) == atomtype_object ? static_cast<object*>(atom_getobj(av)) : nullptr;
    refresh_views(x);
    return 0;
}

t_kiv_err set_rowtoedit(t_snapshotlistview* x, void*, t_atom_long ac, atom* av)
{
    // A missing argument means -1, no row in editing. The refresh lets the rows of each view pick
    // up the change.
    x->rowtoedit = ac > 0 && av ? atom_getlong(av) : -1;
    refresh_views(x);
    return 0;
}

t_kiv_err get_selectedsnapshot(t_snapshotlistview* x, void*, t_atom_long* ac, atom** av)
{
    char alloc = 0;
    long n = 0;
    if (!ac || !av || atom_alloc(&n, av, &alloc) != 0)
        return -1;
    *ac = 1;
    // Each view has its own selection and the first view answers for the box: with row 2 selected
    // in the first and row 4 in the second, the result is 2. It is -1 without a view or a selected
    // snapshot.
    const int selected = views(x).empty() ? -1 : views(x).front()->list->selectedSnapshot();
    atom_setlong(*av, selected);
    return 0;
}

t_kiv_err set_selectedsnapshot(t_snapshotlistview* x, void*, t_atom_long ac, atom* av)
{
    const t_atom_long index = ac > 0 && av ? atom_getlong(av) : -1;
    // Unlike the getter, the setter reaches every view, so afterwards they have all been given the
    // same index.
    for (auto* c : views(x))
        c->list->selectSnapshot(static_cast<int>(index));
    return 0;
}

void box_focus(t_snapshotlistview* x, char focused)
{
    x->focused = focused;
    jbox_redraw(&x->b);
    repaint_views(x);
}

void box_focusgained(t_snapshotlistview* x)
{
    box_focus(x, 1);
}

void box_focuslost(t_snapshotlistview* x)
{
    box_focus(x, 0);
}

void box_newpatcherview(t_snapshotlistview* x, object* view)
{
    if (!view)
        return;
    // The component goes into the vector before the view is told of it, so a refresh_views set off
    // by that call would already reach it. Its rows are loaded last.
    auto* c = new SnapshotListViewComponent(x, view);
    c->setVisible(true);
    views(x).push_back(c);
    object_method(view, sym("setcontainedcomponent"), x, c);
    c->refreshContent();
}

// A view holds its box's component only weakly: the box deletes the one of a view that goes.
void box_freepatcherview(t_snapshotlistview* x, object* view)
{
    for (auto* c : views(x))
        if (c->view == view) {
            // The destructor changes the vector under the loop, so the loop must end here and not
            // advance its iterator.
            delete c;  // leaves the list
            return;
        }
}

void box_nothing(t_snapshotlistview*, object*) {}

t_kiv_err box_notify(t_snapshotlistview* x, symbol* s, symbol* msg, object* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

void* box_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    // Without a registered class or a dictionary argument no box is made, and nothing has been
    // allocated yet.
    if (!s_class || !d)
        return nullptr;
    auto* x = static_cast<t_snapshotlistview*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = self(x);
    // The vector and the -1 defaults must be in place before attr_dictionary_process. A setter run
    // from the dictionary may walk the views, and defaults set later would overwrite restored
    // values.
    x->components = new std::vector<SnapshotListViewComponent*>;
    x->rowtoedit = x->draggedrow = x->insertionindex = x->lastselectedrow = -1;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void box_free(t_snapshotlistview* x)
{
    // With the owner cleared first, a private method that runs during the teardown no longer calls
    // it.
    x->refobject = nullptr;
    x->owner = nullptr;
    jbox_free(&x->b);  // views drop their components through freepatcherview
    // Deletes the components that are left. The loop ends because each destructor takes its
    // pointer out of the vector, which is also why the vector is deleted last.
    while (!views(x).empty())
        delete views(x).back();
    delete x->components;
    x->components = nullptr;
}

// Without a setter the attribute writes straight into the struct field, so a change of draggedrow,
// for example, does not refresh the views by itself.
void add_offset_attr(kivclass* c, const char* name, const char* type, std::size_t offset, method setter = nullptr)
{
    class_addattr(c, attr_offset_new(name, sym(type), 0, nullptr, setter, static_cast<t_atom_long>(offset)));
}

}  // namespace

void send_in_context(object* o, const char* selector, long ac, atom* av)
{
    snapshot_send_in_context(o, sym(selector), ac, av);
}

t_atom_long ask_long(object* o, const char* selector)
{
    // The pointer-sized result of the call is read as an integer. A null object gives 0, which a
    // caller can't tell from a real answer of 0.
    return o ? reinterpret_cast<t_atom_long>(object_method(o, sym(selector))) : 0;
}

t_atom_long ask_long(object* o, const char* selector, t_atom_long arg)
{
    return o ? reinterpret_cast<t_atom_long>(object_method(o, sym(selector), reinterpret_cast<void*>(arg))) : 0;
}

void box_command(t_snapshotlistview* x, const char* selector)
{
    // Goes through the names registered in snapshotlistview_initclass: "renameselectedsnapshot"
    // runs forward<kEdit>, which sends "snapshotwindoweditsnapshot" to the owner.
    object_method(self(x), sym(selector));
}

void refresh_views(t_snapshotlistview* x)
{
    if (!x->components)
        return;
    for (auto* c : views(x))
        c->refreshContent();
}

}  // namespace kiv::controls::snapshotlist

using namespace kiv::controls::snapshotlist;

extern "C" {

t_kiv_err snapshotlistview_initclass(void)
{
    if (s_class)
        return 0;
    kivclass* c = class_new("snapshotlistview", as_method(&box_new), as_method(&box_free), sizeof(t_snapshotlistview),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    // These must be the same flags that box_new gives to jbox_new.
    jbox_initclass(c, kBoxFlags);
    class_addmethod(c, as_method(&box_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_nothing), "patcherview_vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_nothing), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_focusgained), "focusgained", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_focuslost), "focuslost", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_doubleclicked), "doubleclicked", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_deleteselected), "deleteselectedsnapshot", atomtype_cant, 0);
    class_addmethod(c, as_method(&forward<kSnapshot>), "snapshotselected", atomtype_cant, 0);
    class_addmethod(c, as_method(&forward<kAdd>), "addsnapshot", atomtype_cant, 0);
    class_addmethod(c, as_method(&forward<kEdit>), "renameselectedsnapshot", atomtype_cant, 0);
    class_addmethod(c, as_method(&forward<kToggleEmbed>), "toggleembedsnapshot", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 100. 100.");
    using X = t_snapshotlistview;
    add_offset_attr(c, "fontname", "symbol", offsetof(X, fontname));
    add_offset_attr(c, "scrollpos", "float64", offsetof(X, scrollpos));
    add_offset_attr(c, "owner", "object", offsetof(X, owner));
    add_offset_attr(c, "refobject", "object", offsetof(X, refobject), as_method(&set_refobject));
    add_offset_attr(c, "focused", "char", offsetof(X, focused));
    // There is no struct field behind this attribute; its value lives in the list components,
    // hence the getter and setter pair.
    class_addattr(c, attribute_new("selectedsnapshot", sym("long"), 0, as_method(&get_selectedsnapshot),
                                   as_method(&set_selectedsnapshot)));
    add_offset_attr(c, "rowtoedit", "long", offsetof(X, rowtoedit), as_method(&set_rowtoedit));
    add_offset_attr(c, "draggedrow", "long", offsetof(X, draggedrow));
    add_offset_attr(c, "insertionindex", "long", offsetof(X, insertionindex));
    add_offset_attr(c, "lastselectedrow", "long", offsetof(X, lastselectedrow));
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only after registration has succeeded, so a failed call can be repeated and box_new
    // never sees a half-made class.
    s_class = c;
    return 0;
}

}  // extern "C"
