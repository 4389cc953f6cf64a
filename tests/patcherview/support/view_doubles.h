// Stand-ins for what the view asks of other layers: a window object ("jwind") and a drawer
// controller (both "nobox" classes that journal what they are told), a window frame, a client
// that records the notifications it gets, an associated object answering "adjustlocked", and
// the neighbour services (menus, simple preferences, debug values, box groups).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/patcher_component.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jnotify.h"
#include "kiv/jpatcherview.h"
#include "kiv/jviews.h"
#include "kiv/obex.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/registry.h"
#include "patcher/support/box_fixture.h"
#include "view/patcherview_internal.h"

namespace kiv::test {

// Gives a patcher view the surroundings it expects and journals what it does to them. The struct
// types become classes of the "nobox" namespace in register_double_classes(), install_services()
// fills the view's table of neighbour functions, and ViewTest::SetUp() runs both before it
// initialises the view class. The journal, the services record, the last notification's data and
// the window's show hook are function-local statics, so they outlive a test: SetUp() empties the
// first two and TearDown() drops the hook. Tests then create views with make() and call pump()
// before they look at deferred effects.
inline std::vector<std::string>& events()
{
    static std::vector<std::string> e;
    return e;
}

// Asks the attribute object for its name by message. A null attribute or one without a name gives
// "?", so a journal line can still be built.
inline std::string name_of(void* attr)
{
    auto s = attr ? static_cast<symbol*>(object_method(attr, sym("getname"))) : nullptr;
    return s ? s->name : "?";
}

// ---- the window object ----

struct fwind {
    // The object header has to be the first member, because the runtime handles a pointer to this
    // struct as a pointer to an object. The same holds for the other structs here.
    object ob;
    void* obex;
    t_atom_long argc;
    void* firstarg;
    t_atom_long retains;
    object* assoc;
    t_atom_long fullscreen;
};

// Registered with atomtype_gimme, so it gets the creation arguments as a counted array. It finds
// its class by name, which means register_double_classes() must have run. Only the first argument
// is kept, as a plain pointer without a reference of its own.
inline void* fwind_new(symbol*, t_atom_long argc, atom* argv)
{
    auto w = static_cast<fwind*>(object_alloc(class_findbyname(sym("nobox"), sym("jwind"))));
    w->argc = argc;
    w->firstarg = argc > 0 ? atom_getobj(argv) : nullptr;
    return w;
}

inline void fwind_free(fwind*)
{
    events().push_back("window freed");
}

// Counts without journaling, so a test reads the field to see how often the window was retained.
inline void fwind_retain(fwind* w)
{
    ++w->retains;
}

inline void fwind_imbed(fwind*)
{
    events().push_back("window imbed");
}

inline t_atom_long fwind_focusonvis(fwind*)
{
    return 1;
}

// The object answers as its own window, so a caller that asks for the window gets back this same
// pointer.
inline void* fwind_getwind(fwind* w)
{
    return w;
}

// What the window does when it is shown: nothing, unless a test makes it place or fit itself.
inline std::function<void(fwind*)>& fwind_on_vis()
{
    static std::function<void(fwind*)> f;
    return f;
}

inline void fwind_vis(fwind* w, void*)
{
    // Calling an empty std::function throws, so the hook is tested first; empty is its normal
    // state.
    if (fwind_on_vis())
        fwind_on_vis()(w);
}

// ---- the drawer controller ----

struct fdrawer {
    object ob;
    void* view;
};

inline void* fdrawer_new(symbol*, t_atom_long argc, atom* argv)
{
    auto d = static_cast<fdrawer*>(object_alloc(class_findbyname(sym("nobox"), sym("drawercontroller"))));
    d->view = argc > 0 ? atom_getobj(argv) : nullptr;
    return d;
}

inline void fdrawer_free(fdrawer*)
{
    events().push_back("drawer freed");
}

// ---- a client of the view ----

struct fprobe {
    object ob;
};

// The data of the last notification a probe got.
inline void*& last_data()
{
    // Holds the pointer just as it was passed, and the next notification to any probe overwrites
    // it. Read it while the sender's data is still alive.
    static void* d = nullptr;
    return d;
}

// Symbols are unique per string, so comparing pointers is enough. For attr_modified the data is
// the attribute, whose name is added: a change of "locked" is journaled as "attr_modified locked".
// Several probes write to the same journal without saying which one heard the message.
inline void fprobe_notify(fprobe*, symbol*, symbol* msg, void*, void* data)
{
    std::string line = msg->name;
    if (msg == sym("attr_modified"))
        line += " " + name_of(data);
    events().push_back(line);
    last_data() = data;
}

// ---- the associated object of a patcher ----

struct fassoc {
    object ob;
    // Returned by adjustlocked as it stands, so a test sets it to choose the reply the view gets.
    t_atom_long answer;
    symbol* name;
    char dirty;
};

inline t_atom_long fassoc_adjustlocked(fassoc* a, void*, void*)
{
    events().push_back("adjustlocked");
    return a->answer;
}

inline void register_double_classes()
{
    using kiv::objects::as_method;
    kivclass* w = class_new("jwind", as_method(&fwind_new), as_method(&fwind_free), sizeof(fwind), nullptr,
                            atomtype_gimme, 0);
    // Tells the runtime where in the struct its per-object storage pointer lies; the offset must
    // follow the struct if fields move.
    class_obexoffset_set(w, offsetof(fwind, obex));
    class_addmethod(w, as_method(&fwind_retain), "retain", 0);
    class_addmethod(w, as_method(&fwind_imbed), "imbed", 0);
    class_addmethod(w, as_method(&fwind_focusonvis), "focusonvis", atomtype_cant, 0);
    class_addmethod(w, as_method(&fwind_getwind), "getwind", atomtype_cant, 0);
    class_addmethod(w, as_method(&fwind_vis), "vis", atomtype_cant, 0);
    // No getter or setter is given, so the attribute reads and writes the field at this offset
    // directly. The type named here must match the field's C type, as with "char" for the dirty
    // flag below.
    class_addattr(w, attr_offset_new("assoc", sym("object"), 0, nullptr, nullptr, offsetof(fwind, assoc)));
    class_addattr(w, attr_offset_new("fullscreen", sym("long"), 0, nullptr, nullptr, offsetof(fwind, fullscreen)));
    class_register(sym("nobox"), w);

    kivclass* d = class_new("drawercontroller", as_method(&fdrawer_new), as_method(&fdrawer_free), sizeof(fdrawer),
                            nullptr, atomtype_gimme, 0);
    class_register(sym("nobox"), d);

    // There is no constructor, so instances come from object_alloc() and not from a typed creation
    // call; ViewTest::probe() does just that.
    kivclass* p = class_new("pvprobe", nullptr, nullptr, sizeof(fprobe), nullptr, 0);
    class_addmethod(p, as_method(&fprobe_notify), "notify", atomtype_cant, 0);
    class_register(sym("nobox"), p);

    kivclass* a = class_new("pvassoc", nullptr, nullptr, sizeof(fassoc), nullptr, 0);
    class_addmethod(a, as_method(&fassoc_adjustlocked), "adjustlocked", atomtype_cant, 0);
    class_addattr(a, attr_offset_new("name", sym("symbol"), 0, nullptr, nullptr, offsetof(fassoc, name)));
    class_addattr(a, attr_offset_new("dirty", sym("char"), 0, nullptr, nullptr, offsetof(fassoc, dirty)));
    class_register(sym("nobox"), a);
}

// ---- the frame ----

class FakeFrame : public kiv::patcherview::PatcherFrame {
public:
    static inline FakeFrame* last = nullptr;
    FakeFrame() { last = this; }
    ~FakeFrame() override
    {
        events().push_back("frame deleted");
        // A newer frame may already have taken the place, and deleting the older one must not
        // clear the pointer to it.
        if (last == this)
            last = nullptr;
    }
    // A toolbar of 40 pixels above the canvas.
    juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> b) override
    {
        // The bottom edge stays and the top moves up: a canvas at (10, 100) of 300 by 200 gives a
        // frame at (10, 60) of 300 by 240.
        return {b.getX(), b.getY() - 40, b.getWidth(), b.getHeight() + 40};
    }
    void updateTabs() override { ++tabs; }
    void updateObtrusiveErrors() override { ++errors; }
    void updateToolbarTimers() override { ++timers; }
    void updateToolbars() override { ++toolbars; }
    bool hasToolbar(int side) override { return has[side]; }
    bool isToolbarPinned(int side) override { return pinned[side]; }
    int getToolbarMode() override { return mode; }
    int getShownBarHeight(int container) override { return bars[container]; }
    int tabs = 0, errors = 0, timers = 0, toolbars = 0;
    // Indexed by side, 0 to 3, without a range check. By default no side has a toolbar, yet each
    // counts as pinned.
    bool has[4] = {}, pinned[4] = {true, true, true, true};
    int mode = 0;
    int bars[3] = {};
};

// ---- the neighbour services ----

struct Services {
    int menu_updates = 0;
    std::vector<t_atom_long> published;
    // Null until a test supplies a dictionary; ViewTest::TearDown() frees it, so the test hands
    // over ownership.
    t_dictionary* prefs = nullptr;
    std::vector<object*> attached;
};

inline Services& services()
{
    static Services s;
    return s;
}

inline void install_services()
{
    auto& n = kiv::patcherview::neighbours();
    // Each call makes a new frame that belongs to the caller. Tests reach it through
    // FakeFrame::last.
    n.make_frame = [](object*) -> kiv::patcherview::PatcherFrame* { return new FakeFrame; };
    n.update_system_menus = [] { ++services().menu_updates; };
    n.publish_debug_long = [](const char* name, t_atom_long v) {
        // Compares the text and not the pointer, and drops values published under other names.
        if (std::string(name) == "patcherview_instances")
            services().published.push_back(v);
    };
    n.simpleprefs = [] { return services().prefs; };
    n.attach_boxgroups = [](object* view) { services().attached.push_back(view); };
}

// The patcher layer with the test boxes, the view class and the stand-ins.
class ViewTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        events().clear();
        // Replaces the record without freeing the old prefs, which is fine only because TearDown()
        // has already freed and cleared them.
        services() = Services{};
        register_double_classes();
        install_services();
        patcherview_initclass();
    }
    void TearDown() override
    {
        // The hook may capture a test's locals, so it is dropped before the teardown can show a
        // window again.
        fwind_on_vis() = nullptr;
        if (services().prefs)
            object_free(services().prefs);
        services().prefs = nullptr;
        BoxTest::TearDown();
        // The probes go last, so that whatever the base teardown frees can still notify them.
        for (object* o : probes)
            object_free(o);
    }

    static t_patcherview* make(std::vector<atom> args)
    {
        return static_cast<t_patcherview*>(
            object_new_typed(sym("nobox"), sym("patcherview"), static_cast<t_atom_long>(args.size()), args.data()));
    }
    static atom obj(void* o)
    {
        atom a;
        atom_setobj(&a, o);
        return a;
    }
    static atom word(const char* s)
    {
        atom a;
        atom_setsym(&a, sym(s));
        return a;
    }
    static atom num(t_atom_long n)
    {
        atom a;
        atom_setlong(&a, n);
        return a;
    }
    t_patcherview* window_view() { return make({obj(p)}); }
    tbox* boxAtOrigin() { return box(Spec{}); }
    static std::string attr_symbol(void* x, const char* name)
    {
        symbol* s = object_attr_getsym(x, sym(name));
        return s ? s->name : "";
    }
    t_patcherview* box_view() { return make({obj(p), word("")}); }

    // A client of the view that records what it is told.
    object* probe(t_patcherview* view)
    {
        auto o = static_cast<object*>(object_alloc(class_findbyname(sym("nobox"), sym("pvprobe"))));
        // Attaching subscribes the probe to the view's notifications. The fixture keeps ownership,
        // so a test must not free the probe itself.
        object_attach_byptr(o, view);
        probes.push_back(o);
        return o;
    }
    std::vector<object*> probes;

    static t_kiv_err set(void* x, const char* name, std::vector<atom> values)
    {
        return object_attr_setvalueof(x, sym(name), static_cast<t_atom_long>(values.size()), values.data());
    }

    // Runs what the main thread has queued: deferred notifications and the system queue.
    static void pump()
    {
        // The scheduler goes first, so a queue element set by one of its events still runs in this
        // same call.
        sched_dequeue();
        sysqelem_dequeue();
    }
};

}  // namespace kiv::test
