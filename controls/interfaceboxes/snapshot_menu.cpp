/*
 * Shows a snapshot object's snapshots as menu entries and turns a choice into a command to that
 * object. The box listens to the view it is visible in and to the snapshot object; fillmenu
 * rebuilds the entries when a component is made, when the object is set and when the object
 * reports a changed list. A choice travels as an entry value from the component's itemSelected to
 * snapshotmenu_itemselected, which restores or adds. Box and component point at each other, so the
 * component's destructor clears the box's pointer to it.
 */
#include "interfaceboxes/snapshot_menu.h"

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/jconvert.h"
#include "kiv/jstacking.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/toolbar_controls.h"
#include "kiv/translate.h"

namespace kiv::controls::interfaceboxes {
namespace {

using kiv::objects::as_method;
using toolbar::sym;

constexpr t_atom_ulong kBoxFlags = 67;
kivclass* s_class = nullptr;

object* self(t_toolbarsnapshotmenu* x)
{
    return &x->b.b_ob;
}

t_atom_long ask_long(object* o, const char* message)
{
    return reinterpret_cast<t_atom_long>(object_method(o, sym(message)));
}

// Finds the entry by its value, not its row, and stops at the first match. With values 0, 1, 2 and
// -99, a current snapshot of 2 selects row 2; a value that no entry has leaves -1, nothing
// selected.
void select_value(ToolbarSnapshotMenuComponent* c, t_atom_long value)
{
    c->selected = -1;
    for (size_t i = 0; i < c->entries.size(); ++i)
        if (c->entries[i].value == double(value)) {
            c->selected = long(i);
            break;
        }
    c->repaint();
}

// Rebuilds the entries from the object. "updatefilesnapshots" goes out before the count and names
// are read, and is sent even when no component exists to fill.
void fillmenu(t_toolbarsnapshotmenu* x)
{
    if (!x->snapshotobject)
        return;
    object_method(x->snapshotobject, sym("updatefilesnapshots"));
    ToolbarSnapshotMenuComponent* c = x->component;
    if (!c)
        return;
    const t_atom_long n = ask_long(x->snapshotobject, "getnumsnapshots");
    const t_atom_long current = ask_long(x->snapshotobject, "getcurrentsnapshot");
    c->entries.clear();
    c->selected = -1;
    // An entry's value is the snapshot's index, the number "restore" takes. The list stops at
    // index 9999 however many the object counts, and a snapshot without a name gets an empty text.
    for (t_atom_long i = 0; i < n && i < kMaxListedSnapshots; ++i) {
        auto* name = static_cast<symbol*>(object_method(x->snapshotobject, sym("getsnapshotname"), reinterpret_cast<void*>(i)));
        c->entries.push_back({name ? name->name : "", double(i), false});
    }
    // Done before "New..." is appended, so the search covers the snapshots alone.
    select_value(c, current);
    c->entries.push_back({str_tr("New..."), double(kNewSnapshot), false});
}

t_kiv_err snapshotmenu_notify(t_toolbarsnapshotmenu* x, symbol* s, symbol* msg, object* sender, void* data)
{
    if (sender && sender == x->snapshotobject && x->component && x->view && msg == sym("snapshotlistchanged")) {
        // Read before the refill and applied after it, so the selection ends on the snapshot that
        // was current when the message came. The component is tested again because fillmenu sends
        // messages in between.
        const t_atom_long current = ask_long(x->snapshotobject, "getcurrentsnapshot");
        fillmenu(x);
        if (x->component)
            select_value(x->component, current);
    } else if (sender && msg == sym("free")) {
        // A pointer to a freed object must go, or a later detach or message would use a dead
        // object.
        if (sender == x->view) {
            object_detach_byptr(self(x), x->view);
            x->view = nullptr;
        }
        if (sender == x->snapshotobject) {
            object_detach_byptr(self(x), x->snapshotobject);
            x->snapshotobject = nullptr;
        }
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

void snapshotmenu_vis(t_toolbarsnapshotmenu* x, object* view)
{
    // A repeated call for the view already followed must not attach a second time.
    if (!view || view == x->view)
        return;
    if (x->view)
        object_detach_byptr(self(x), x->view);
    x->view = view;
    object_attach_byptr_register(self(x), view, sym("nobox"));
}

void snapshotmenu_invis(t_toolbarsnapshotmenu* x, object* view)
{
    // Detaches from the view named even when the box has since moved on to another; x->view is
    // cleared just when it is this one.
    if (view)
        object_detach_byptr(self(x), view);
    if (view == x->view)
        x->view = nullptr;
}

void snapshotmenu_newpatcherview(t_toolbarsnapshotmenu* x, object* view)
{
    if (!view)
        return;
    auto* c = new ToolbarSnapshotMenuComponent(x, view);
    c->setAlwaysOnTop(true);
    c->setVisible(true);
    object_method(view, sym("setcontainedcomponent"), x, c);
    // Must come before fillmenu, which fills x->component. With a second view this replaces the
    // pointer while the first component lives on in its own view.
    x->component = c;
    fillmenu(x);
}

// A view holds its box's component only weakly: the component goes with the view's box component.
// The box keeps the last view's component; the view itself names the one it holds.
void snapshotmenu_freepatcherview(t_toolbarsnapshotmenu* x, object* view)
{
    // Stays null unless the view writes to it. The cast then gives null too, and the component
    // made last is taken instead, provided it was made for this view.
    void* held = nullptr;
    if (view)
        object_method(view, sym("getcontainedcomponent"), x, &held);
    auto* c = dynamic_cast<ToolbarSnapshotMenuComponent*>(static_cast<juce::Component*>(held));
    if (!c && x->component && x->component->view == view)
        c = x->component;
    delete c;  // its destructor clears x->component when it is that one
}

// Takes an entry value: -99 adds a snapshot, other values up to 9999 are restored by index, and
// larger ones are ignored.
void snapshotmenu_itemselected(t_toolbarsnapshotmenu* x, long n)
{
    object* o = x->snapshotobject;
    if (!o)
        return;
    if (n == kNewSnapshot) {
        const t_atom_long current = ask_long(o, "getcurrentsnapshot");
        auto* name = static_cast<symbol*>(object_method(o, sym("proposename"), reinterpret_cast<void*>(current)));
        atom av[2];
        // The count is the first argument: with snapshots 0 to 2 it is 3, one past the last index.
        atom_setlong(av, ask_long(o, "getnumsnapshots"));
        atom_setsym(av + 1, name ? name : sym(""));
        // The same context as in snapshot_send_in_context, 0x304 being 772. Begin and end must
        // stay paired, so no return may come between them.
        eventcontext_begin(2, 0x304, 0, o);
        object_method_typed(o, sym("addsnapshot"), 2, av, nullptr);
        eventcontext_end();
    } else if (n <= kMaxListedSnapshots - 1) {
        atom a;
        atom_setlong(&a, n);
        object_method_typed(o, sym("restore"), 1, &a, nullptr);
    }
}

t_kiv_err set_visible(t_toolbarsnapshotmenu* x, void*, long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    // Without an atom the flag keeps its value, since the function has returned by now.
    x->visible = char(atom_getlong(av) != 0);
    if (x->view && x->component)
        x->component->setVisible(x->visible != 0);
    return 0;
}

t_kiv_err set_snapshotobject(t_toolbarsnapshotmenu* x, void*, long ac, atom* av)
{
    // An atom that holds no object counts as null: the box then leaves the old object and follows
    // none.
    object* o = ac >= 1 && av && atom_gettype(av) == atomtype_object ? static_cast<object*>(atom_getobj(av)) : nullptr;
    if (x->snapshotobject)
        object_detach_byptr(self(x), x->snapshotobject);
    x->snapshotobject = o;
    if (o) {
        // Attached so that "snapshotlistchanged" and "free" reach snapshotmenu_notify.
        object_attach_byptr_register(self(x), o, sym("nobox"));
        fillmenu(x);
    }
    return 0;
}

void* snapshotmenu_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_class || !d)
        return nullptr;
    auto* x = static_cast<t_toolbarsnapshotmenu*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = self(x);
    // These must be set before the attributes are read, because set_snapshotobject detaches from a
    // non-null old object and fills a non-null component.
    x->component = nullptr;
    x->snapshotobject = nullptr;
    x->visible = 1;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void snapshotmenu_free(t_toolbarsnapshotmenu* x)
{
    if (x->view)
        object_detach_byptr(self(x), x->view);
    if (x->snapshotobject)
        object_detach_byptr(self(x), x->snapshotobject);
    // Cleared before jbox_free, so a notification that arrives while the views let go matches
    // neither object.
    x->view = x->snapshotobject = nullptr;
    // Views drop their box components here, deleting ours through freepatcherview.
    jbox_free(&x->b);
    delete x->component;  // one no view said goodbye to
    x->component = nullptr;
}

}  // namespace

ToolbarSnapshotMenuComponent::ToolbarSnapshotMenuComponent(t_toolbarsnapshotmenu* box, object* v) : box_(box)
{
    // The view must stay the one the component was made for, because snapshotmenu_freepatcherview
    // compares it.
    owner = this;
    client = nullptr;
    view = v;
    selected = -1;
    arrowMode = 2;
    textInset = 1;
    ellipsis = true;
    textColour = juce::Colours::white;
    textHeight = 13.0f;
}

ToolbarSnapshotMenuComponent::~ToolbarSnapshotMenuComponent()
{
    // With several views the box points at the newest component; an older one that goes must leave
    // that pointer alone.
    if (box_ && box_->component == this)
        box_->component = nullptr;
}

// Null cuts the component off: later choices are dropped and the destructor leaves the box
// untouched.
void ToolbarSnapshotMenuComponent::itemSelectedTarget(t_toolbarsnapshotmenu* box)
{
    box_ = box;
}

void ToolbarSnapshotMenuComponent::mouseDown(const juce::MouseEvent& e)
{
    mouseDownMenu(e);
}

void ToolbarSnapshotMenuComponent::itemSelected()
{
    if (!box_)
        return;
    // Sends the value and not the row: with 3 snapshots "New..." is row 3 but goes out as -99.
    const long value = selected >= 0 && selected < long(entries.size()) ? long(entries[size_t(selected)].value) : 0;
    object_method(&box_->b.b_ob, sym("itemselected"), reinterpret_cast<void*>(value));
}

}  // namespace kiv::controls::interfaceboxes

using namespace kiv::controls::interfaceboxes;

void toolbarsnapshotmenu_initclass()
{
    if (s_class)
        return;
    kivclass* c = class_new("toolbarsnapshotmenu", as_method(&snapshotmenu_new), as_method(&snapshotmenu_free),
                            sizeof(t_toolbarsnapshotmenu), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kBoxFlags);
    class_addmethod(c, as_method(&snapshotmenu_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&snapshotmenu_vis), "patcherview_vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&snapshotmenu_invis), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&snapshotmenu_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&snapshotmenu_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&snapshotmenu_itemselected), "itemselected", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
    class_addattr(c, attr_offset_new("visible", sym("char"), 0, nullptr, as_method(&set_visible),
                                     offsetof(t_toolbarsnapshotmenu, visible)));
    class_addattr(c, attr_offset_new("snapshotobject", sym("object"), 0, nullptr, as_method(&set_snapshotobject),
                                     offsetof(t_toolbarsnapshotmenu, snapshotobject)));
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Stored last: until registration succeeds snapshotmenu_new answers null, and a failed set-up
    // can be tried again.
    s_class = c;
}
