// Toolbar controls started without a patcher window: a test host stands for the toolbar item,
// a "patcherview" double holds the attributes the controls read, and doubles of the mixer,
// export patcher, snapshot and browser classes record what they are sent. Clocks run on a
// scheduler of the view's patcher that the tests drive.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/toolbar_controls.h"
#include "kiv/x11_process.h"
#include "objects/app_interfaces.h"

namespace kiv::test::toolbar {

using kiv::objects::as_method;

// What the doubles were sent, in order ("<receiver> <message> <args>").
inline std::vector<std::string>& sent()
{
    // Built on the first call and shared by everything that includes this header, because the
    // function is inline. It outlives a single test, so the fixture's SetUp empties it.
    static std::vector<std::string> log;
    return log;
}

// Puts a space before each atom, so callers can append the result straight to a receiver or
// message name: the long 3 and the symbol foo give " 3 foo", and no atoms give an empty string.
// Floats go through std::to_string and so carry six decimals, 0.5 becoming " 0.500000"; expected
// log lines must be written that way.
inline std::string text_of(long ac, atom* av)
{
    std::string s;
    for (long i = 0; i < ac; ++i) {
        s += " ";
        if (atom_gettype(av + i) == atomtype_symbol)
            s += atom_getsym(av + i)->name;
        else if (atom_gettype(av + i) == atomtype_float)
            s += std::to_string(atom_getfloat(av + i));
        else
            s += std::to_string(atom_getlong(av + i));
    }
    return s;
}

// The object header must stay the first field, since the same pointer is used as an object* and as
// a tview*. The fields after it are reached by the attributes that make_classes() ties to their
// offsets, so a test sets what a control reads by assigning to the field.
struct tview {
    object ob;
    object* owner;
    object* patcher;
    double zoomfactor;
    symbol* title;
};

// One layout serves all the double classes, so make_double() and double_class() work for any of
// them, and each test fills in just the fields its control reads. The header has to stay first
// here too. The name is a bare pointer that log lines read later, so it must outlive the object;
// string literals do.
struct tdouble {
    object ob;
    const char* name;
    t_atom_long started, exclusivepatcher, compilestatus;
    symbol* uniquename;
    symbol* statusdesc;
    double gain;
    double peak[2];
    long peakcount;
    t_linklist* remotes;  // handed out by remotemenu, then owned by the menu
    t_atom_long synced;
    t_atom_long snapshots, current;
    char withsearch;
};

// Serves several messages at once: the selector it receives supplies the message name, so
// "restore" with the long 2 sent to the double named mixer is logged as "mixer restore 2".
inline void* log_gimme(tdouble* x, symbol* s, long ac, atom* av)
{
    sent().push_back(std::string(x->name) + " " + s->name + text_of(ac, av));
    return nullptr;
}

// Reads the event context during the call, so the log shows the one in force when the message was
// sent. Kind 2 and variant 1 would end the line with "in 2,1", and a missing context with "in
// none". The receiver is logged as "snapshots" whatever the double's own name is.
inline void* addsnapshot(tdouble* x, symbol* s, long ac, atom* av)
{
    const t_eventcontext* e = eventcontext_get();
    sent().push_back(std::string("snapshots ") + s->name + text_of(ac, av) + " in " +
                     (e ? std::to_string(e->kind) + "," + std::to_string(e->variant) : std::string("none")));
    (void)x;
    return nullptr;
}

// Allocates by class without running a constructor, so the class must already be registered by
// make_classes(). The two names differ in use: creation is logged under the class name, as in "new
// mixer_gaincontrol", while later messages are logged under the short name, as in "gain patcher".
// The symbol fields get values here so that their attributes have a symbol to return.
inline void* make_double(const char* cls, const char* name, long ac = 0, atom* av = nullptr)
{
    auto* x = static_cast<tdouble*>(object_alloc(class_findbyname(gensym("nobox"), gensym(cls))));
    if (x) {
        x->name = name;
        x->uniquename = gensym("mix1");
        x->statusdesc = gensym("");
        sent().push_back(std::string("new ") + cls + text_of(ac, av));
    }
    return x;
}

inline void* mixer_global_new(symbol*, long ac, atom* av) { return make_double("mixer_global", "mixer", ac, av); }
inline void* mixer_gaincontrol_new(symbol*, long ac, atom* av)
{
    return make_double("mixer_gaincontrol", "gain", ac, av);
}
inline void* mixer_audiometer_new(symbol*, long ac, atom* av) { return make_double("mixer_audiometer", "meter", ac, av); }
// Logs its arguments and returns null instead of an object, so a test can check what the browser
// was asked for but has no browser to send messages to.
inline void* unibrowser_new(symbol*, long ac, atom* av)
{
    sent().push_back("unibrowser" + text_of(ac, av));
    return nullptr;
}

// Gives the list away: the field is cleared as it is handed out, so the double never holds a list
// the menu may free. A second call yields null until a test fills the field again.
inline void remotemenu(tdouble* x, t_linklist** out)
{
    *out = x->remotes;
    x->remotes = nullptr;
}
inline void synced_remote_index(tdouble* x, atom* out) { atom_setlong(out, x->synced); }
inline void wuskstatus(tdouble* x) { sent().push_back(std::string(x->name) + " wuskstatus"); }
inline void performsearch(tdouble* x, const char* text) { sent().push_back(std::string(x->name) + " performsearch " + text); }
inline t_atom_long getnumsnapshots(tdouble* x) { return x->snapshots; }
inline t_atom_long getcurrentsnapshot(tdouble* x) { return x->current; }
// The index is built into the name, so a menu entry shows which snapshot it was made from: index 3
// gives "snap 3". The proposed name below works the same way, 2 giving "after 2".
inline symbol* getsnapshotname(tdouble*, long i) { return gensym(("snap " + std::to_string(i)).c_str()); }
inline symbol* proposename(tdouble*, long current) { return gensym(("after " + std::to_string(current)).c_str()); }
inline void nothing(tdouble*) {}
inline void audiopower(tdouble* x, symbol*, long ac, atom* av)
{
    sent().push_back(std::string(x->name) + " audiopower" + text_of(ac, av));
}

// Each class made here answers the same messages and has the same attributes, so a test can use
// one double in several roles and tell the receivers apart by name in the log. Without a
// constructor argument the class has none, and its objects come from make_double().
inline kivclass* double_class(const char* name, method mnew = nullptr)
{
    kivclass* c = class_new(name, mnew, nullptr, sizeof(tdouble), nullptr, atomtype_gimme, 0);
    // Ties an attribute to a field by byte offset. The type name must match the field's real type,
    // "long" for t_atom_long and "float64" for double, because nothing checks it at compile time.
    auto attr = [c](const char* n, const char* type, long offset) {
        class_addattr(c, attr_offset_new(n, gensym(type), 0, nullptr, nullptr, offset));
    };
    attr("started", "long", offsetof(tdouble, started));
    attr("exclusivepatcher", "long", offsetof(tdouble, exclusivepatcher));
    attr("compilestatus", "long", offsetof(tdouble, compilestatus));
    attr("uniquename", "symbol", offsetof(tdouble, uniquename));
    attr("statusdesc", "symbol", offsetof(tdouble, statusdesc));
    attr("gain", "float64", offsetof(tdouble, gain));
    // An array attribute needs two offsets: the values, at most two here, and the field that says
    // how many of them are in use. A test that sets peaks must set peakcount as well.
    class_addattr(c, attr_offset_array_new("peakvalue", gensym("float64"), 2, 0, nullptr, nullptr,
                                           offsetof(tdouble, peakcount), offsetof(tdouble, peak)));
    // The last type argument has to fit the function's signature. Those registered as gimme take a
    // symbol, a count and atoms; those registered as cant take their own C arguments, such as an
    // index or an output pointer.
    class_addmethod(c, as_method(&log_gimme), "patcher", atomtype_gimme, 0);
    class_addmethod(c, as_method(&log_gimme), "wuskremote", atomtype_gimme, 0);
    class_addmethod(c, as_method(&log_gimme), "restore", atomtype_gimme, 0);
    class_addmethod(c, as_method(&addsnapshot), "addsnapshot", atomtype_gimme, 0);
    class_addmethod(c, as_method(&remotemenu), "remotemenu", atomtype_cant, 0);
    class_addmethod(c, as_method(&synced_remote_index), "synced_remote_index", atomtype_cant, 0);
    class_addmethod(c, as_method(&wuskstatus), "wuskstatus", atomtype_cant, 0);
    class_addmethod(c, as_method(&getnumsnapshots), "getnumsnapshots", atomtype_cant, 0);
    class_addmethod(c, as_method(&getcurrentsnapshot), "getcurrentsnapshot", atomtype_cant, 0);
    class_addmethod(c, as_method(&getsnapshotname), "getsnapshotname", atomtype_cant, 0);
    class_addmethod(c, as_method(&proposename), "proposename", atomtype_cant, 0);
    class_addmethod(c, as_method(&nothing), "updatefilesnapshots", atomtype_cant, 0);
    class_addmethod(c, as_method(&audiopower), "audiopower", atomtype_gimme, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// An owner that searches.
inline void searching_owner_class()
{
    // Only this class has performsearch, so a test can compare an owner that can search with one
    // that cannot. It uses the tdouble layout so that the fixture's owner() can create it, and it
    // has no attributes.
    kivclass* c = class_new("tsearcher", nullptr, nullptr, sizeof(tdouble), nullptr, 0);
    class_addmethod(c, as_method(&performsearch), "performsearch", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
}

// Components views were handed. A view holds them weakly, as the real one does; clear() deletes
// those still alive, as a box component going would have its box do.
struct ContainedComponents {
    std::vector<juce::Component::SafePointer<juce::Component>> list;
    void clear()
    {
        // A SafePointer turns null when its component is deleted elsewhere, so an entry whose
        // control went first costs only a delete of null, and no component is deleted twice.
        for (auto& c : list)
            delete c.getComponent();
        list.clear();
    }
};

inline ContainedComponents& contained()
{
    static ContainedComponents c;
    return c;
}

// Ignores which view and object it is called for, so components from all views land in one list.
// Nothing is owned at this point; deletion happens only in clear().
inline void setcontainedcomponent(tview*, object*, juce::Component* c)
{
    contained().list.emplace_back(c);
}

inline void make_classes()
{
    kivclass* c = class_new("patcherview", nullptr, nullptr, sizeof(tview), nullptr, 0);
    class_addattr(c, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr, offsetof(tview, owner)));
    class_addattr(c, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(tview, patcher)));
    class_addattr(c, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr, offsetof(tview, zoomfactor)));
    class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(tview, title)));
    class_addmethod(c, as_method(&setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // These three have constructors, so they can be created by class name with arguments, which
    // the log then shows. The three after them are registered without one and are allocated by the
    // tests.
    double_class("mixer_global", as_method(&mixer_global_new));
    double_class("mixer_gaincontrol", as_method(&mixer_gaincontrol_new));
    double_class("mixer_audiometer", as_method(&mixer_audiometer_new));
    double_class("wuskpatcher");
    double_class("tmixerowner");
    double_class("tsnapshots");
    searching_owner_class();
    kivclass* browser = class_new("unibrowser", as_method(&unibrowser_new), nullptr, sizeof(object), nullptr,
                                  atomtype_gimme, 0);
    class_register(gensym("nobox"), browser);
}

// Console lines.
class Console : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

inline Console& console()
{
    static Console c;
    return c;
}

// Runs once around the whole test program, not once for each test as the fixture does, and only if
// it is registered with GoogleTest as a global environment.
class ToolbarKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        kiv_x11_prepare_process();
        juce::initialiseJuce_GUI();
        // A failed assertion returns from SetUp, so no class is registered with a kernel or
        // patcher layer that did not start.
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        make_classes();
        toolbarcontrols_initclass();
        toolbarsnapshotmenu_initclass();
        svgcolor_initclass();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the kernel goes down while JUCE is still running, and JUCE's
        // shutdown-deleted singletons go before its message manager.
        obex_shutdown();
        kiv_core_deinit();
        juce::DeletedAtShutdown::deleteAll();
        juce::shutdownJuce_GUI();
    }
};

// The toolbar item a control lives in.
class TestHost : public kiv::controls::ToolbarControlHost {
public:
    object* getActivePatcherview() override { return view; }
    object* getFrameView() override { return frameView; }
    bool isWindowActive() override { return active; }
    void hostMouseEnter(const juce::MouseEvent&) override { ++enters; }
    void hostMouseExit(const juce::MouseEvent&) override { ++exits; }
    // Centres a 16 by 16 square in the given size. For the 40 by 40 component that Control makes,
    // it spans 12 to 28 in both directions.
    juce::Rectangle<float> getContentCenterArea(float w, float h) override
    {
        return juce::Rectangle<float>(16, 16).withCentre({w / 2, h / 2});
    }
    // Records the requested name and returns the same black 10 by 10 square for any name, so tests
    // check which icon was asked for, not its shape. The caller owns the drawable.
    std::unique_ptr<juce::Drawable> createIcon(const char* name) override
    {
        icons.emplace_back(name);
        auto d = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        p.addRectangle(0, 0, 10, 10);
        d->setPath(p);
        d->setFill(juce::Colours::black);
        return d;
    }
    symbol* getControlExtra() override { return gensym(extra.c_str()); }
    std::vector<int> zoomTable() override { return {25, 50, 75, 100, 125, 150, 200, 300, 400}; }
    // A null view always closes the calendar; any other view flips it.
    void toggleCalendar(object* v) override { calendar = v && !calendar; }
    bool isCalendarShowing(object*) override { return calendar; }

    object* view = nullptr;
    object* frameView = nullptr;
    bool active = true, calendar = false;
    int enters = 0, exits = 0;
    std::string extra;
    std::vector<std::string> icons;
};

// A control object with its component, as a toolbar item makes them: the component goes first.
struct Control {
    object* x = nullptr;
    std::unique_ptr<juce::Component> component;
    Control(const char* cls, TestHost& host)
    {
        // The host is cast to its base class before it is passed, so the address handed over is
        // that of the ToolbarControlHost part, whatever the layout of TestHost.
        x = static_cast<object*>(object_new_imp(gensym("nobox"), gensym(cls), static_cast<kiv::controls::ToolbarControlHost*>(&host),
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        // Stays null if the object was not created or the message sets nothing; the component is
        // then empty and gets no bounds. A test should check both members before using them.
        juce::Component* c = nullptr;
        if (x)
            object_method(x, gensym("createcomponent"), &c);
        component.reset(c);
        if (component)
            component->setBounds(0, 0, 40, 40);
    }
    ~Control() { release(); }
    // Can be called early to test teardown, and again by the destructor without effect, since both
    // members are emptied. Freeing the object first would leave its component alive without it.
    void release()
    {
        component.reset();
        if (x)
            object_free(x);
        x = nullptr;
    }
    // Gives null both when there is no component and when it is of another type, so one assertion
    // on the result covers both.
    template <typename C>
    C* as() const
    {
        return dynamic_cast<C*>(component.get());
    }
};

// A patcher on a scheduler of its own, shown by a view double.
class ToolbarControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        sent().clear();
        console().lines.clear();
        kiv::set_core_interface(&console());
        s = scheduler_new(nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        scheduler_is_run_by_pluginterface(s);
        // Time starts at 1000, not 0, and runTo() adds its argument to that: runTo(50) runs the
        // clocks up to 1050.
        scheduler_settime(s, 1000);
        now = 1000;
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        // The patcher's own scheduler is kept aside before the test's one takes its place under
        // "#S", where clocks made for this patcher find it. TearDown needs the saved pointer to
        // put things back.
        object_obex_lookup(patcher, gensym("#S"), &ownScheduler);
        object_obex_store(patcher, gensym("#S"), s);
        view = static_cast<tview*>(object_alloc(class_findbyname(gensym("nobox"), gensym("patcherview"))));
        view->patcher = patcher;
        view->zoomfactor = 1.0;
        view->title = gensym("");
        host.view = host.frameView = &view->ob;
    }
    void TearDown() override
    {
        // Runs even after a failed assertion in SetUp, hence the null checks. The view goes before
        // the patcher it points to, the patcher gets its own scheduler back before it is freed,
        // and the test's scheduler goes last, when nothing refers to it through the patcher.
        if (view)
            object_free(view);
        if (patcher) {
            object_obex_store(patcher, gensym("#S"), ownScheduler);
            object_free(patcher);
        }
        if (s)
            freeobject(reinterpret_cast<object*>(s));
        kiv::set_core_interface(nullptr);
    }
    // Runs the clocks up to ms after the start, then the main-thread queue.
    void runTo(double ms)
    {
        // The argument is counted from the start of the test, not from the last call: runTo(50)
        // followed by runTo(80) advances 30 ms the second time.
        now = 1000 + ms;
        scheduler_settime(s, now);
        scheduler_run(s, now);
        qelem_dequeue_all();
    }
    // Runs the kernel's deferred queue, then the message loop until a message posted now has
    // been handled (the messages posted before it have been by then).
    static void qelem_dequeue_all()
    {
        // Comes before the marker message is posted, so that messages posted by the deferred work
        // are ahead of the marker and are handled too.
        sched_dequeue();
        // Shared with the posted message, because after a timeout that message may still run once
        // this function has returned.
        auto handled = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([handled] { *handled = true; });
        for (int i = 0; i < 2000 && !*handled; ++i)  // ten seconds at most
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        ASSERT_TRUE(*handled);
    }
    // Allocates the double and makes it the view's owner. The fixture keeps only the view's
    // pointer and does not free the object in TearDown.
    tdouble* owner(const char* cls, const char* name)
    {
        auto* o = static_cast<tdouble*>(make_double(cls, name));
        view->owner = &o->ob;
        return o;
    }

    t_scheduler* s = nullptr;
    void* ownScheduler = nullptr;
    double now = 0;
    object* patcher = nullptr;
    tview* view = nullptr;
    TestHost host;
};

}  // namespace kiv::test::toolbar
