// The documentation sidebar object: its patcher and view, what it follows (the application's
// active window, the owner window's current tab and its selection), its history steps and its
// toolbar commands.
#include <cstddef>
#include <cstdio>

#include "appobject/attribute_patcher.h"
#include "classes/method_call.h"
#include "docs/refbarwindow.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/viewanswers.h"
#include "menus/jmenu.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;

// Creates the sidebar object, keeps it pointed at the view it documents and registers its class.
// rbwc_new builds the patcher, a first page and the view, then attaches to the application; after
// that rbwc_notify turns reports from attached objects into calls on the content functions. A
// change of window or tab runs through rbwc_activewindow and rbwc_set_target to a selection check.
// The flags set by rbwc_step tell refbarwindow_addtohistory which list gets the page being left.
// refbarwindow_initclass must succeed first, since rbwc_new returns null without the class.
kivclass* s_refbarwindow_class = nullptr;
// The third and fourth values are the width and height, 250 by 600, that the first layout uses
// until refbarwindow_resized reads a real size from the view.
constexpr double kRefbarWindowRect[4] = {600, 100, 250, 600};

symbol* rbwc_sym(const char* s)
{
    return gensym(s);
}

object* rbwc_self(t_refbarwindow* x)
{
    return &x->ob;
}

object* rbwc_make_patcher(t_refbarwindow* x)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title Documentation @presentation 0 @noedit 1 @toolbarid refbar",
                  kRefbarWindowRect[0], kRefbarWindowRect[1], kRefbarWindowRect[2], kRefbarWindowRect[3]);
    object* p = kiv::app::patcher_from_attributes(text);
    if (!p)
        return nullptr;
    jcolor_linkcolor(p, rbwc_sym("inspector_background"), rbwc_sym("locked_bgcolor"));
    object_attr_setlong(p, rbwc_sym("locked"), 1);
    object_attr_setlong(p, rbwc_sym("enablehscroll"), 0);
    object_attr_setlong(p, rbwc_sym("enablevscroll"), 0);
    // The attachment brings the patcher's "free" message to rbwc_notify, which then takes the
    // whole sidebar down with it.
    object_attach_byptr_register(rbwc_self(x), p, rbwc_sym("nobox"));
    return p;
}

object* rbwc_makepatcherview(t_refbarwindow* x, t_atom_long flag)
{
    // The old view is forgotten and detached before it is freed, so its own "free" message does
    // not come back into rbwc_notify during the call.
    if (object* old = x->view) {
        x->view = nullptr;
        object_detach_byptr(rbwc_self(x), old);
        object_free(old);
    }
    if (!x->patcher)
        return nullptr;
    atom args[2];
    atom_setobj(args, x->patcher);
    atom_setsym(args + 1, rbwc_sym(""));
    x->view = static_cast<object*>(object_new_typed(rbwc_sym("nobox"), rbwc_sym("patcherview"), flag ? 2 : 1, args));
    if (x->view) {
        // Attached so that changes of the view's "rect" attribute arrive in rbwc_notify and lay
        // out the boxes again.
        object_attach_byptr_register(rbwc_self(x), x->view, rbwc_sym("nobox"));
        object_attr_setobj(x->view, rbwc_sym("owner"), rbwc_self(x));
    }
    return x->view;
}

void rbwc_set_target(t_refbarwindow* x, object* view)
{
    // The owner view is attached once, in rbwc_new. When it is also the target it is neither
    // attached nor detached here, because detaching it would end the owner's own notifications as
    // well.
    if (x->target && x->target != x->ownerview)
        object_detach_byptr(rbwc_self(x), x->target);
    x->target = view;
    if (view && view != x->ownerview)
        object_attach_byptr_register(rbwc_self(x), view, rbwc_sym("nobox"));
}

object* rbwc_owner_currenttab(t_refbarwindow* x)
{
    // The owner writes its current tab through the out parameter. An owner that lacks the method,
    // or leaves the pointer null, is itself taken as the tab.
    object* tab = nullptr;
    if (x->ownerview && zgetfn(x->ownerview, rbwc_sym("currenttabpatcherview")))
        object_method(x->ownerview, rbwc_sym("currenttabpatcherview"), &tab);
    return tab ? tab : x->ownerview;
}

void rbwc_activewindow(t_refbarwindow* x, object* window)
{
    // Only the window that holds the owner view counts; activating another window leaves the
    // target as it was.
    if (!window || !x->ownerview || window != x->holder)
        return;
    object* assoc = zgetfn(window, rbwc_sym("getassoc")) ? static_cast<object*>(object_method(window, rbwc_sym("getassoc")))
                                                          : nullptr;
    // If the window's associated view is the sidebar's own, the user is working in the sidebar,
    // and the page must not change under them. If it is already the target there is nothing to
    // switch.
    if (assoc == x->view || (assoc && assoc == x->target))
        return;
    object* tab = rbwc_owner_currenttab(x);
    if (tab == x->target)
        return;
    rbwc_set_target(x, tab);
    refbarwindow_checkselection(x);
}

symbol* rbwc_attr_name(void* data)
{
    return data ? static_cast<symbol*>(object_method(static_cast<object*>(data), rbwc_sym("getname"))) : nullptr;
}

t_kiv_err rbwc_notify(t_refbarwindow* x, symbol*, symbol* msg, object* sender, void* data)
{
    if (msg == rbwc_sym("free")) {
        object_detach_byptr(rbwc_self(x), sender);
        if (sender == x->patcher) {
            // The view and the refbar box are detached and the pointers cleared before the object
            // frees itself. With patcher null, rbwc_free skips its patcher branch and does not
            // free the dying patcher a second time. After object_free x is gone, so the return
            // must follow directly.
            for (object* o : {x->view, x->refbar})
                if (o)
                    object_detach_byptr(rbwc_self(x), o);
            x->view = nullptr;
            x->patcher = nullptr;
            x->refbar = x->title = x->panel = x->details = nullptr;
            object_free(rbwc_self(x));
            return 0;
        }
        // The loop runs through all the slots without stopping at a match, because one view can be
        // both target and ownerview and both pointers have to be cleared.
        for (object** slot : {&x->target, &x->view, &x->ownerview, &x->app, &x->refbar})
            if (*slot == sender)
                *slot = nullptr;
        return 0;
    }
    if (msg == rbwc_sym("activetabviewchanged")) {
        // Passing the stored holder meets the window test in rbwc_activewindow, so a tab change is
        // handled like an activation of the owner's window.
        rbwc_activewindow(x, x->holder);
        x->classnamespace = refbarwindow_view_namespace(x);
        return 0;
    }
    if (msg == rbwc_sym("startdrag") && sender == x->target) {
        // While a drag lasts, "selectedboxes" changes are ignored below; "enddrag" then makes up
        // for them with a single check.
        x->dragging = 1;
        return 0;
    }
    if (msg == rbwc_sym("enddrag") && sender == x->target) {
        x->dragging = 0;
        refbarwindow_checkselection(x);
        return 0;
    }
    if (msg != rbwc_sym("attr_modified"))
        return 0;
    symbol* attr = rbwc_attr_name(data);
    // The null tests beside each sender comparison keep a null sender from matching an empty slot.
    // Once refbarwindow_showoperators has cleared x->app, this branch is no longer taken.
    if (sender == x->app && x->app && attr == rbwc_sym("activewindow")) {
        rbwc_activewindow(x, static_cast<object*>(object_attr_getobj(x->app, rbwc_sym("activewindow"))));
        x->classnamespace = refbarwindow_view_namespace(x);
    } else if (sender == x->target && x->target && attr == rbwc_sym("selectedboxes")) {
        if (!x->dragging)
            refbarwindow_checkselection(x);
    } else if (sender == x->view && x->view && attr == rbwc_sym("rect")) {
        refbarwindow_resized(x);
    } else if (sender == x->refbar && x->refbar && attr == rbwc_sym("selecteditem")) {
        refbarwindow_selecteditem(x);
    }
    return 0;
}

void rbwc_linkaction(t_refbarwindow* x, long ac, atom* av)
{
    refbarwindow_linkaction(x, ac, av);
}

void rbwc_linkshowdescription(t_refbarwindow* x, long ac, atom* av)
{
    // Puts the description of the object itself back in the details pane, for instance after an
    // item's details replaced it. The null display name means that no heading line is added.
    if (ac > 0 && av && atom_getsym(av) == rbwc_sym("object") && x->details && x->classinfo)
        refbarwindow_setdetails(x, x->classinfo, nullptr, true, nullptr);
}

void rbwc_linkshowoperators(t_refbarwindow* x, long ac, atom* av)
{
    if (ac > 0 && av && atom_getsym(av) == rbwc_sym("operators"))
        refbarwindow_showoperators(x, true);
}

void rbwc_showdoc(t_refbarwindow* x, symbol*, long ac, atom* av)
{
    refbarwindow_showdoc(x, ac, av);
}

void rbwc_performsearch(t_refbarwindow* x, const char* text)
{
    if (!x->refbar)
        return;
    atom a;
    // A null text is sent as the empty filter. The message goes to the object inside the refbar
    // box, not to the box.
    atom_setsym(&a, rbwc_sym(text ? text : ""));
    object_method_typed(jbox_get_object(x->refbar), rbwc_sym("perform_filter_contains"), 1, &a, nullptr);
}

void* rbwc_updatecommand(t_refbarwindow* x, symbol* command, t_atom_long* flag)
{
    if (flag)
        *flag = 1;
    return reinterpret_cast<void*>(object_commandenabled(x, command));
}

bool rbwc_has_name(t_refbarwindow* x)
{
    // False for the operator list, where name is null, and for an empty name.
    return x->name && x->name->name[0];
}

void* rbwc_command(t_refbarwindow* x, symbol* name, void*, void*, void*)
{
    if (name == rbwc_sym("refbar_help")) {
        // Help is looked up by the object's name, while the reference page below uses refname, the
        // candidate under which rbw_setobject found the class information.
        if (rbwc_has_name(x))
            classname_openhelp_ex(x->classnamespace, x->name);
    } else if (name == rbwc_sym("refbar_ref")) {
        if (rbwc_has_name(x))
            classname_openrefpage_ex(x->classnamespace, x->refname);
    } else if (name == rbwc_sym("refbar_back")) {
        refbarwindow_back(x);
    } else if (name == rbwc_sym("refbar_fwd")) {
        refbarwindow_forward(x);
    } else if (name == rbwc_sym("closesidebar")) {
        // The sidebar does not close itself; the request is passed to the view it follows.
        if (x->target)
            object_method(x->target, rbwc_sym("closesidebar"));
    }
    return nullptr;
}

t_atom_long rbwc_enabled(t_refbarwindow* x, symbol* name)
{
    // Help is offered in the "box" and "wusk" namespaces only, whereas the reference page needs
    // just a refbar and a name.
    if (name == rbwc_sym("refbar_help"))
        return x->refbar && (x->classnamespace == rbwc_sym("box") || x->classnamespace == rbwc_sym("wusk")) &&
               rbwc_has_name(x);
    if (name == rbwc_sym("refbar_ref"))
        return x->refbar && rbwc_has_name(x);
    if (name == rbwc_sym("refbar_back"))
        return !x->back->empty();
    if (name == rbwc_sym("refbar_fwd"))
        return !x->forward->empty();
    // The focus state is set on the menu command as a side effect. The command itself stays
    // enabled, as do other names not tested above.
    if (name == rbwc_sym("titleenabler")) {
        const bool focus = x->view && zgetfn(x->view, rbwc_sym("hasfocus")) &&
                           object_method(x->view, rbwc_sym("hasfocus"));
        jmenu_command_setstate(name, focus ? 1 : 0);
    }
    return 1;
}

void rbwc_free(t_refbarwindow* x)
{
    if (object* owner = x->ownerview) {
        x->ownerview = nullptr;
        object_detach_byptr(rbwc_self(x), owner);
    }
    rbwc_set_target(x, nullptr);
    // The patcher is detached and its pointer cleared before it is freed. Otherwise its "free"
    // message would reach rbwc_notify, which would call object_free on an object already being
    // freed.
    if (object* p = x->patcher) {
        x->patcher = nullptr;
        if (x->view)
            object_detach_byptr(rbwc_self(x), x->view);
        x->view = nullptr;
        object_detach_byptr(rbwc_self(x), p);
        object_free(p);
    }
    if (object* app = x->app) {
        x->app = nullptr;
        object_detach_byptr(rbwc_self(x), app);
    }
    delete x->back;
    delete x->forward;
    refbarwindow_release_classinfo(x);
}

void* rbwc_new(symbol* name, symbol* refname, void*, object* owner)
{
    if (!s_refbarwindow_class)
        return nullptr;
    auto* app = static_cast<object*>(rbwc_sym("kiv")->binding);
    object* active = app ? static_cast<object*>(object_attr_getobj(app, rbwc_sym("activewindow"))) : nullptr;
    auto* x = static_cast<t_refbarwindow*>(object_alloc(s_refbarwindow_class));
    if (!x)
        return nullptr;
    x->showdetails = 1;
    // The lists are made before the patcher because the failure exit below calls object_free, and
    // rbwc_free deletes both.
    x->back = new std::deque<RefHistoryEntry>;
    x->forward = new std::deque<RefHistoryEntry>;
    x->dragging = x->goingback = x->goingforward = 0;
    x->app = nullptr;
    x->name = nullptr;
    x->refname = gensym("");
    x->askedname = x->askedref = nullptr;
    x->classnamespace = gensym("box");
    for (int i = 0; i < 4; ++i)
        x->rect[i] = kRefbarWindowRect[i];
    x->patcher = rbwc_make_patcher(x);
    if (!x->patcher) {
        object_free(rbwc_self(x));
        return nullptr;
    }
    // The owner, its holder and the target come before any contents: rbwc_activewindow returns
    // without an owner and a matching holder, the page lookup takes its namespace from the target
    // or owner, and refbarwindow_setoperators does nothing without a target.
    x->ownerview = owner;
    if (owner) {
        object_attach_byptr_register(rbwc_self(x), owner, rbwc_sym("nobox"));
        object_method(owner, rbwc_sym("getholder"), &x->holder);
        rbwc_activewindow(x, active);
        // Opened from the owner's window: its current tab is followed even while the program
        // has not reported that window active.
        if (!x->target)
            rbwc_set_target(x, rbwc_owner_currenttab(x));
        x->classnamespace = refbarwindow_view_namespace(x);
    }
    if (name && name->name[0])
        refbarwindow_makepatchercontents(x, name, refname ? refname : gensym(""));
    else if (owner)
        refbarwindow_setoperators(x, false);
    if (owner) {
        // Shown in the owner's sidebar: a view without a window of its own.
        rbwc_makepatcherview(x, 1);
        if (zgetfn(owner, rbwc_sym("setdocwindowview")))
            object_method(owner, rbwc_sym("setdocwindowview"), x->view);
    } else {
        // The patcher opens in a window of its own; its first view is the window's.
        object_method(x->patcher, rbwc_sym("vis"));
        x->view = jpatcher_get_firstview(x->patcher);
        if (x->view)
            object_attach_byptr_register(rbwc_self(x), x->view, rbwc_sym("nobox"));
    }
    // Attached last, so reports of a changed active window start to arrive only when the page and
    // view exist.
    if (app) {
        x->app = app;
        object_attach_byptr_register(rbwc_self(x), app, rbwc_sym("nobox"));
    }
    // Needs the view made above, since refbarwindow_resized places boxes in the view's rectangle
    // and returns early without one.
    refbarwindow_resized(x);
    return x;
}

}  // namespace

// Records the page being left, so it has to run before name, refname and classinfo are replaced. A
// name without class information is not recorded as an object page; outside the "box" namespace it
// counts as the operator list, and within it nothing is stored.
void refbarwindow_addtohistory(t_refbarwindow* x)
{
    RefHistoryEntry entry{nullptr, x->refname ? x->refname : gensym("")};
    if (x->name && x->name->name[0] && x->classinfo)
        entry.name = x->name;
    else if (x->classnamespace && x->classnamespace->name[0] && x->classnamespace != gensym("box"))
        entry.name = gensym("operators");
    else
        return;
    // A step back saves the page being left for the way forward. A new page clears the forward
    // list, but a step forward must keep what remains of it.
    if (x->goingback) {
        x->forward->push_front(entry);
        return;
    }
    x->back->push_front(entry);
    if (!x->goingforward)
        x->forward->clear();
}

namespace {

// Takes the newest entry and shows it with the flag raised, so that refbarwindow_addtohistory
// files the current page on the proper side. With B shown and A in back, a step back removes A,
// puts B in forward and shows A; a step forward then removes B, puts A in back and shows B again.
void rbwc_step(t_refbarwindow* x, std::deque<RefHistoryEntry>& list, char& flag)
{
    if (list.empty())
        return;
    // Copied, not referenced, because pop_front destroys the element.
    const RefHistoryEntry entry = list.front();
    list.pop_front();
    if (!entry.name)
        return;
    // The flag must cover the whole call that shows the page, as the history is written inside it,
    // and must drop afterwards or later pages would be filed as steps.
    flag = 1;
    if (entry.name == gensym("operators")) {
        refbarwindow_showoperators(x, true);
    } else {
        refbarwindow_makepatchercontents(x, entry.name, entry.refname);
        refbarwindow_resized(x);
    }
    flag = 0;
}

}  // namespace

void refbarwindow_back(t_refbarwindow* x)
{
    rbwc_step(x, *x->back, x->goingback);
}

void refbarwindow_forward(t_refbarwindow* x)
{
    rbwc_step(x, *x->forward, x->goingforward);
}

}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" t_kiv_err refbarwindow_initclass(void)
{
    // A repeated call succeeds without registering the class twice.
    if (s_refbarwindow_class)
        return 0;
    for (const char* s : {"description_xml", "<description></description>", "<description></description> "})
        gensym(s);
    kivclass* c = class_new("refbarwindow", as_method(&rbwc_new), as_method(&rbwc_free), sizeof(t_refbarwindow),
                            nullptr, atomtype_cant, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&rbwc_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&rbwc_updatecommand), "updatecommand", atomtype_cant, 0);
    // The details box reaches this method by name: refbarwindow_details_initialize sets
    // "linkaction" as its listener message, so the two strings must stay the same.
    class_addmethod(c, as_method(&rbwc_linkaction), "linkaction", atomtype_cant, 0);
    class_addmethod(c, as_method(&rbwc_linkshowdescription), "linkshowdescription", atomtype_cant, 0);
    class_addmethod(c, as_method(&rbwc_linkshowoperators), "linkshowoperators", atomtype_cant, 0);
    class_addmethod(c, as_method(&rbwc_showdoc), "showdoc", atomtype_gimme, 0);
    class_addmethod(c, as_method(&rbwc_makepatcherview), "makepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&rbwc_performsearch), "performsearch", atomtype_cant, 0);
    for (const char* command : {"refbar_help", "refbar_ref", "refbar_back", "refbar_fwd", "closesidebar",
                                "sidebarsearchbarenabler", "titleenabler"})
        class_addcommand(c, as_method(&rbwc_command), as_method(&rbwc_enabled), nullptr, command);
    // These attributes read the struct directly at an offset, so the declared type has to match
    // the field, as "char" does for showdetails.
    class_addattr(c, attr_offset_new("view", rbwc_sym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_refbarwindow, view))));
    class_addattr(c, attr_offset_new("showdetails", rbwc_sym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_refbarwindow, showdetails))));
    class_addattr(c, attr_offset_new("ownerpatcherview", rbwc_sym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_refbarwindow, ownerview))));
    // The static pointer is set only after registration succeeds. On failure the class is freed
    // and the pointer stays null, so a later call can try again.
    if (class_register(rbwc_sym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_refbarwindow_class = c;
    return 0;
}
