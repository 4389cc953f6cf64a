// Probes, assistance and cord badges in a view's editor: port boxes with assistance texts,
// boxes with signal outlets whose probes answer set channel counts, and a stand-in visualizer
// provider bound to its symbols.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "../mouse/mouse_fixture.h"
#include "assist/clue_text.h"
#include "component/component_listeners.h"
#include "cords/cord_badges.h"
#include "cords/cord_state.h"
#include "cords/patchline_component.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jhittest.h"
#include "kiv/linklist.h"
#include "kiv/outlet.h"

namespace kiv::test {

using namespace kiv::patcherview;

// Hands out a reference to one shared value, so a test sets the count by assigning to it, and the
// probe methods below read it at the moment they are called.
inline t_atom_long& probe_channels()
{
    static t_atom_long n = 20;
    return n;
}

struct Visualizers {
    std::vector<std::vector<t_atom_long>> activations;
    t_linklist* list = nullptr;
};
inline Visualizers& visualizers()
{
    static Visualizers v;
    return v;
}

// Answers with the direction and the zero-based port index: m of 2 is an outlet, so outlet 1 gives
// "sends 1", and other values count as inlets, so inlet 1 gives "takes 1".
inline void tport_assist(tbox*, void*, long m, long a, char* s)
{
    std::snprintf(s, 512, "%s %ld", m == 2 ? "sends" : "takes", a);
}
// Inlet 0 reports 0 (hot) and later ones 1 (cold); the tint of the assistance bubble depends on
// this.
inline void tport_inletinfo(tbox*, void*, t_atom_long a, char* t)
{
    *t = a > 0 ? 1 : 0;
}
// Takes signal connections.
inline void tport_signal(tbox*) {}
inline t_atom_long tsig_startprobe(tbox*, t_atom_long)
{
    return probe_channels();
}
inline void tsig_probechannels(tbox*, t_atom_long, t_atom_long* result)
{
    *result = probe_channels();
}

// "tport": two inlets, two outlets, assistance; "tsig" and "tmc": a signal or multichannel
// signal outlet whose probe answers probe_channels().
inline void* tsig_new(symbol* s, t_atom_long argc, atom* argv)
{
    // One constructor serves all three classes, so the class is looked up by the name it was
    // created under.
    kivclass* c = class_findbyname(sym("box"), s);
    auto x = static_cast<tbox*>(object_alloc(c));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN | JBOX_COLOR, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->nproxies = 1;
    x->proxies[0] = proxy_new(x, 1, &x->current);
    // Outlets are made right to left.
    outlet_new(x, nullptr);
    // Made last, this is the leftmost outlet, index 0, which connect() uses by default. Outlet 1
    // stays a plain message outlet in all three classes.
    outlet_new(x, s == sym("tsig") ? "signal" : s == sym("tmc") ? "multichannelsignal" : nullptr);
    jbox_ready(&x->b);
    return x;
}

inline void register_probe_classes()
{
    using kiv::objects::as_method;
    // Classes outlive a single test while SetUp runs for each, so later calls stop here. Finding
    // "tport" is enough because the three are registered together.
    if (class_findbyname(sym("box"), sym("tport")))
        return;
    for (const char* name : {"tport", "tsig", "tmc"}) {
        kivclass* c = class_new(name, as_method(&tsig_new), as_method(&tbox_free), sizeof(tbox), nullptr,
                                atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
        class_addmethod(c, as_method(&tport_assist), "assist", atomtype_cant, 0);
        class_addmethod(c, as_method(&tport_inletinfo), "inletinfo", atomtype_cant, 0);
        class_addmethod(c, as_method(&tport_signal), "signal", atomtype_cant, 0);
        class_addmethod(c, as_method(&tport_signal), "multichannelsignal", atomtype_cant, 0);
        class_addmethod(c, as_method(&tsig_startprobe), "signal_startprobe", atomtype_cant, 0);
        class_addmethod(c, as_method(&tsig_startprobe), "multichannelsignal_startprobe", atomtype_cant, 0);
        class_addmethod(c, as_method(&tsig_probechannels), "multichannelsignal_probechannels", atomtype_cant, 0);
        class_register(sym("box"), c);
    }
}

// Records the call instead of drawing, so tests can check which channel range a key press
// selected.
inline void viz_activate(void*, t_atom_long v, t_atom_long first, t_atom_long count)
{
    visualizers().activations.push_back({v, first, count});
}
inline void viz_getname(void*, t_atom_long v, char* text, t_atom_long size)
{
    std::snprintf(text, static_cast<size_t>(size), "viz%ld", static_cast<long>(v));
}
// Draws nothing; it exists so that the paint symbol has a function bound to it.
inline void viz_paint(t_jgraphics*, t_atom_long, t_atom_long, t_jrgba*, t_jrgba*, double, double, double, t_atom_long) {}

class ProbeTest : public MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        register_probe_classes();
        // The count is shared by the whole process, so a value left by an earlier test is
        // overwritten here.
        probe_channels() = 20;
        jclue_clear();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // The symbols are unbound before the list is freed, so none of them is left pointing at
        // freed memory.
        for (const char* s : {"__visualizers_list__", "visualizers_activate", "visualizers_getname",
                              "visualizers_paintchannels"})
            gensym(s)->binding = nullptr;
        if (visualizers().list)
            object_free(visualizers().list);
        // Drops the old list pointer too; otherwise the next TearDown would free the same list
        // again.
        visualizers() = {};
        MouseTest::TearDown();
    }

    tbox* port(double x, double y, const char* cls = "tport")
    {
        Spec s;
        s.x = x, s.y = y, s.w = 80, s.h = 22, s.cls = cls;
        tbox* b = box(s);
        pump();
        return b;
    }
    t_jpatchline* connect(tbox* a, tbox* b, t_atom_long outlet = 0)
    {
        t_jpatchline* l = cord(a, outlet, b, 0);
        pump();
        return l;
    }
    PatchlineComponent* lineView(t_jpatchline* l)
    {
        return dynamic_cast<PatchlineComponent*>(c->getLineComponent(reinterpret_cast<object*>(l)));
    }
    // Finds the first listener of the editor with the wanted type. It throws instead of returning
    // null, so a caller can use the reference unchecked and a missing listener fails the test.
    template <typename L>
    L& listener()
    {
        for (auto& l : c->getListeners())
            if (auto* found = dynamic_cast<L*>(l.get()))
                return *found;
        throw std::runtime_error("no such listener");
    }
    // The mouse comes near a part of a component, as the editor's hover tracking reports it.
    void near(long part, juce::Component* component, long index)
    {
        c->updateMouseNearParameters(part, component, index);
    }
    void away() { near(HitTestNone, nullptr, 0); }
    // Every entry is the same symbol: only the number of entries matters, since names come from
    // viz_getname by index. Call it once per test, or free and reset the earlier list first,
    // because only the latest pointer is kept.
    void bindVisualizers(int count)
    {
        visualizers().list = linklist_new();
        for (int i = 0; i < count; ++i)
            linklist_append(visualizers().list, sym("viz"));
        gensym("__visualizers_list__")->binding = visualizers().list;
        gensym("visualizers_activate")->binding = reinterpret_cast<void*>(&viz_activate);
        gensym("visualizers_getname")->binding = reinterpret_cast<void*>(&viz_getname);
        gensym("visualizers_paintchannels")->binding = reinterpret_cast<void*>(&viz_paint);
    }
    // Runs the message loop for real time, so timers that fall due meanwhile do fire.
    static void runFor(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
};

}  // namespace kiv::test
