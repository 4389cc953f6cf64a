// Creating, initialising and freeing a view.
#include <cmath>
#include <cstring>

#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jviews.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"
#include "view/view_toolbars.h"
#include "view/view_methods.h"

namespace kiv::patcherview {
namespace {

// Raised as the last act of view_new and lowered in view_free, with the new number published after
// each change.
t_atom_long s_instances = 0;

// Symbols are unique per string, so looking them up once lets the code compare them by pointer, as
// in holder_class == n.jwind.
struct Names {
    symbol* nobox = gensym("nobox");
    symbol* jwind = gensym("jwind");
    symbol* arvowind = gensym("arvowind");
    symbol* empty = gensym("");
    symbol* patcher_key = gensym("#P");
    symbol* retain = gensym("retain");
    symbol* getcomponentpeer = gensym("getcomponentpeer");
    symbol* adjustlocked = gensym("adjustlocked");
    symbol* drawercontroller = gensym("drawercontroller");
    symbol* autolockunselected = gensym("autolockunselected");
    symbol* enablehscroll = gensym("enablehscroll");
    symbol* enablevscroll = gensym("enablevscroll");
    symbol* gridonopen = gensym("gridonopen");
    symbol* gridsnaponopen = gensym("gridsnaponopen");
    symbol* objectsnaponopen = gensym("objectsnaponopen");
    symbol* toolbarvisible = gensym("toolbarvisible");
    symbol* toolbarid = gensym("toolbarid");
    symbol* ishelpfile = gensym("ishelpfile");
};

// The static is built on the first call and not at load time, so gensym does not run during static
// initialisation.
const Names& names()
{
    static const Names n;
    return n;
}

void publish_instances()
{
    if (auto publish = neighbours().publish_debug_long)
        publish("patcherview_instances", s_instances);
}

// Takes the view's starting settings from the patcher. From here on the view has its own copies,
// so its lock, grid and toolbar state can differ from the patcher's. It also nulls the holder, so
// it must run before make_holder.
void fill_from_patcher(t_patcherview* x, t_jpatcher* p)
{
    auto po = reinterpret_cast<object*>(p);
    const Names& n = names();
    x->locked = jpatcher_get_locked(po) ? 1 : 0;
    x->unlockedinteraction = 0;
    x->title = nullptr;
    x->presentation = jpatcher_get_presentation(po);
    x->holder = nullptr;
    x->enablehscroll = object_attr_getchar(p, n.enablehscroll);
    x->enablevscroll = object_attr_getchar(p, n.enablevscroll);
    x->skipnextactive = 0;
    x->listwindow = 1;
    x->inwindowexec = 0;
    x->grid = object_attr_getchar(p, n.gridonopen);
    x->gridsnap = object_attr_getchar(p, n.gridsnaponopen);
    x->snaptoobjects = object_attr_getchar(p, n.objectsnaponopen);
    x->toolbarvisible = object_attr_getchar(p, n.toolbarvisible);
    x->toolbarid = object_attr_getsym(p, n.toolbarid);
}

void find_later(void* view)
{
    find_run(static_cast<t_patcherview*>(view));
}

void command_update_later(void* view, t_sysqelem*)
{
    patcherview_docommandupdate(static_cast<object*>(view));
}

// Resets the working state and creates the two deferred tasks, which both carry a pointer to the
// view and are freed in view_free. It nulls patcherframe and so has to run before make_frame, or
// the frame would be lost.
void clear_state(t_patcherview* x)
{
    x->patcherframe = nullptr;
    x->active = 0;
    x->findmaster = nullptr;
    x->findqelem = qelem_new(x, &find_later);
    x->findopen[0] = x->findopen[1] = 0;
    x->findresultcount = x->findsubpatchercount = 0;
    x->findresults = x->findsubpatcherresults = nullptr;
    // Zero would be a valid index into the results, so -1 stands for no current one.
    x->findindex = -1;
    x->closing = x->showcpuusage = 0;
    x->kivwindowrows = x->kivwindowerror = x->kivwindowwarning = 0;
    x->fitinwindow = x->overridelockedcommandenable = 0;
    x->drawerwidth = 0;
    std::memset(x->minimumviewspan, 0, sizeof x->minimumviewspan);
    x->mouselisteners = nullptr;
    x->commandupdate = sysqelem_new(x, &command_update_later, nullptr, nullptr);
}

// The associated object may lock a new view through its direct method "adjustlocked".
void adjust_locked(t_patcherview* x)
{
    auto assoc = reinterpret_cast<object*>(x->patcher->assoc);
    // This step can only lock a view, never unlock one; a view that is already locked skips the
    // question.
    if (x->locked || !assoc || object_isnogood(assoc))
        return;
    method m = object_method_direct_getmethod(assoc, names().adjustlocked);
    // The method is called on the object that the lookup names, which need not be the associated
    // object itself.
    auto target = static_cast<object*>(object_method_direct_getobject(assoc, names().adjustlocked));
    if (m && target && kiv::objects::call_method_2(m, target, nullptr, nullptr))
        x->locked = 1;
}

// The value starts at 0, so a preference reads as off when there is no preferences service or no
// dictionary.
t_atom_long simple_preference(symbol* key)
{
    t_atom_long value = 0;
    if (auto prefs = neighbours().simpleprefs)
        if (t_dictionary* d = prefs())
            dictionary_getlong(d, key, &value);
    return value;
}

// The default rectangle, a help file's moved to at most (100, 100).
juce::Rectangle<int> component_bounds(t_jpatcher* p)
{
    t_rect r{};
    jpatcher_get_defrect(reinterpret_cast<object*>(p), &r);
    if (object_attr_getchar(p, names().ishelpfile)) {
        // Each coordinate is capped separately: a help file stored at (340, 60) opens at (100,
        // 60).
        r.x = std::min(r.x, 100.0);
        r.y = std::min(r.y, 100.0);
    }
    // Halves round away from zero, so 10.5 becomes 11 and -10.5 becomes -11.
    return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
            static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}


// Makes (or takes) the holder; holder_args[0] is the view itself.
void make_holder(t_patcherview* x, symbol* holder_class, t_atom_long argc, atom* argv, atom* holder_args,
                 t_atom_long holder_count)
{
    const Names& n = names();
    // The caller has supplied the window as the third argument. It is borrowed: ownsholder stays 0
    // and view_free only forgets it.
    if (holder_class == n.jwind && argc >= 3) {
        x->holder = static_cast<object*>(atom_getobj(argv + 2));
        x->ownsholder = 0;
        return;
    }
    // Shifts the caller's extra arguments down by one, as argv[0] is the patcher and argv[1] the
    // class name. With argc 4 the count is 3, and the holder receives the view, argv[2] and
    // argv[3].
    for (t_atom_long i = 1; i < holder_count; ++i)
        holder_args[i] = argv[i + 1];
    if (holder_class == n.empty)
        return;
    auto holder = static_cast<object*>(object_new_typed(n.nobox, holder_class, holder_count, holder_args));
    // Failure is not fatal: the view goes on with the null holder set by fill_from_patcher.
    if (!holder)
        return;
    // A holder made here belongs to the view, and view_free frees it through the ownsholder flag.
    x->holder = holder;
    x->ownsholder = 1;
    if (jpatcher_get_parentpatcher(x->patcher))
        object_method(holder, n.retain);
    object_obex_store(holder, n.patcher_key, x->patcher);
    set_event_context_param(holder);
}

}  // namespace

t_atom_long instance_count()
{
    return s_instances;
}

// Needs the component to exist with its bounds set, because the frame's size is worked out from
// them. An existing drawer controller is reused, and it is in place before the frame is built.
// Without a frame service the view stays frameless, which the rest of the code allows for.
void make_frame(t_patcherview* x)
{
    const Names& n = names();
    atom a;
    atom_setobj(&a, x);
    if (!x->drawercontroller)
        x->drawercontroller = static_cast<object*>(object_new_typed(n.nobox, n.drawercontroller, 1, &a));
    if (auto make = neighbours().make_frame)
        x->patcherframe = make(reinterpret_cast<object*>(x));
    if (!x->patcherframe)
        return;
    const auto component = x->component->getBounds();
    auto frame = x->patcherframe->getBoundsForPatcherComponentBounds(component);
    // A canvas at the origin puts the frame at the origin too, whatever offset the conversion of
    // the bounds produced.
    if (component.getPosition().isOrigin())
        frame.setPosition(0, 0);
    x->patcherframe->setBounds(frame);
}

// The first argument must be the patcher. An optional second is either an object, taken as the
// owner, or a symbol naming the class of the holder; without a symbol the class is "jwind". The
// steps build on each other: settings, component, cleared state, bounds, frame, holder, then the
// link to the patcher and the contents.
void* view_new(symbol*, t_atom_long argc, atom* argv)
{
    const Names& n = names();
    define_image_preferences();
    // Arguments are checked before the view is allocated, so a refusal leaves nothing to clean up.
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_object || !atom_getobj(argv))
        return nullptr;
    auto patcher = static_cast<t_jpatcher*>(atom_getobj(argv));
    symbol* holder_class = n.jwind;
    t_atom_long holder_count = 1;
    object* owner = nullptr;
    if (argc >= 2) {
        if (atom_gettype(argv + 1) == atomtype_object) {
            owner = static_cast<object*>(atom_getobj(argv + 1));
        } else if (atom_gettype(argv + 1) == atomtype_symbol) {
            holder_class = atom_getsym(argv + 1);
            // Counts the view itself plus whatever follows the class name: argc 2 gives 1, argc 4
            // gives 3.
            holder_count = argc - 1;
        }
    }
    auto x = static_cast<t_patcherview*>(object_alloc(view_class()));
    if (!x)
        return nullptr;
    auto holder_args = reinterpret_cast<atom*>(sysmem_newptrclear(static_cast<t_ptr_uint>(holder_count) * sizeof(atom)));
    atom_setobj(holder_args, x);

    object_register(n.nobox, symbol_unique(), x);
    object_attach_byptr(patcher, x);
    object_attach_byptr(x, x);
    x->patcher = patcher;
    object_obex_store(x, n.patcher_key, patcher);
    x->owner = owner;

    // Comes before the component, whose constructor is handed the view and so finds these settings
    // filled in.
    fill_from_patcher(x, patcher);
    x->component = new PatcherComponent(patcher, x);
    apply_scroll_flags(x);
    clear_state(x);
    // Relies on the lock state read by fill_from_patcher, and comes before view_init, which uses
    // the final state to decide about clicks on background boxes.
    adjust_locked(x);
    x->autolockunselected = simple_preference(n.autolockunselected) != 0;
    x->operateselected = 1;
    x->component->setBounds(component_bounds(patcher));
    // A "jwind" view gets a frame only if no window was passed in: argc 3 takes the given window
    // and makes none. An "arvowind" view gets one whatever the count.
    if ((holder_class == n.jwind && argc <= 2) || holder_class == n.arvowind)
        make_frame(x);

    // The frame is made first, so a holder that looks at the view during its own creation already
    // finds it.
    make_holder(x, holder_class, argc, argv, holder_args, holder_count);
    sysmem_freeptr(holder_args);
    // The patcher learns of the view only once its component and holder are settled.
    jpatcher_linkview(patcher, reinterpret_cast<object*>(x));

    view_init(x);
    x->component->resized();
    x->component->updateVisibilityOfContent(false);
    if (x->patcherframe)
        x->patcherframe->updateTabs();
    if (auto attach = neighbours().attach_boxgroups)
        attach(reinterpret_cast<object*>(x));

    // Counted last, so the early exits above leave the number untouched.
    ++s_instances;
    publish_instances();
    return x;
}

// Brings a new canvas in step with a patcher that may already have contents. The boxes are
// reported before the lines that join them, and the bounds are updated once both are in.
void view_init(t_patcherview* x)
{
    auto po = reinterpret_cast<object*>(x->patcher);
    x->component->boxnotify_newobjects(po);
    for (object* l = jpatcher_get_firstline(po); l; l = jpatchline_get_nextline(l))
        x->component->linenotify_newobject(l);
    x->component->doUpdateBounds(true);
    const bool clickable = x->locked || !jpatcher_get_bglocked(po);
    // The layer itself never takes a click; the flag decides whether the boxes in it do. In an
    // unlocked view of a patcher with a locked background, clicks pass through them to what lies
    // beneath.
    x->component->getBackgroundBoxesLayer().setInterceptsMouseClicks(false, clickable);
}

// Tears down in an order that matters: hide, stop the deferred tasks, delete the listeners, delete
// the canvas and frame, unlink from the patcher, and last let go of the holder. Most pointers are
// nulled as soon as their object is gone, so that later steps do not reach it.
void view_free(t_patcherview* x)
{
    // Set first, so that code reached during the teardown can tell that the view is going away.
    x->closing = 1;
    view_invis(x);

    if (x->drawercontroller)
        object_free(x->drawercontroller);
    x->drawercontroller = nullptr;
    // A task still waiting would call back with a pointer to this view, so both are freed before
    // the things they work on.
    if (x->findqelem)
        qelem_free(x->findqelem);
    x->findqelem = nullptr;
    if (x->commandupdate)
        object_free(x->commandupdate);
    x->commandupdate = nullptr;
    sysmem_freeptr(x->findresults);
    sysmem_freeptr(x->findsubpatcherresults);
    x->findresults = x->findsubpatcherresults = nullptr;
    x->findresultcount = x->findsubpatchercount = 0;

    if (x->mouselisteners) {
        // Each listener removes itself from the component when it is deleted.
        while (linklist_getsize(x->mouselisteners) > 0) {
            auto* listener = static_cast<juce::MouseListener*>(
                linklist_getindex(x->mouselisteners, linklist_getsize(x->mouselisteners) - 1));
            linklist_chuckindex(x->mouselisteners, linklist_getsize(x->mouselisteners) - 1);
            delete listener;
        }
        linklist_chuck(x->mouselisteners);
        x->mouselisteners = nullptr;
    }

    // The disable and freeze screens are plain children of the canvas: take them down with it.
    view_disableui(x, 0);
    view_devicestatechanged(x, 2, 0);
    delete x->component;
    x->component = nullptr;
    delete x->patcherframe;
    x->patcherframe = nullptr;

    jpatcher_unlinkview(x->patcher, reinterpret_cast<object*>(x));
    // A borrowed holder belongs to whoever passed it to view_new.
    if (x->ownsholder && x->holder)
        object_free(x->holder);
    x->holder = nullptr;

    --s_instances;
    publish_instances();
    if (x->tempwindows) {
        // The windows are not the view's: only the list goes.
        linklist_chuck(x->tempwindows);
        x->tempwindows = nullptr;
    }
}

}  // namespace kiv::patcherview
