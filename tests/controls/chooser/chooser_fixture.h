// A chooser box in a loaded patcher, with a recorder on each of its six outlets and a fake
// media player class; everything that reaches them is logged in order.
#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

#include "chooser/chooser_box.h"
#include "classes/method_call.h"
#include "editor/editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/chooser.h"
#include "kiv/dataview_table_component.h"
#include "kiv/jdataview_component.h"
#include "kiv/jstyle.h"
#include "kiv/jaccess.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/dictformat.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"

namespace kiv::test::chooser {

using kiv::controls::chooser::t_chooser;
using kiv::objects::as_method;

// Gathers what a test causes into one log shared by the whole program, so lines from outlets and
// from the player keep their relative order. The recorders and the fake player append to it, and
// ChooserBox::take() empties it for comparison. A test calls load() first, which builds the
// patcher, finds the box and connects the recorders before it clears the log. The two fake classes
// are made once, on first use, while the patcher, box and recorders last from load() to
// TearDown().
inline std::vector<std::string>& heard()
{
    static std::vector<std::string> log;
    return log;
}

// Puts a space before each atom, so the result can follow a selector directly and is empty for no
// atoms: "dump", "count" and the atom 3 give "dump count 3".
inline std::string atoms_text(long ac, const atom* av)
{
    std::string out;
    for (long i = 0; i < ac; ++i)
        out += std::string(" ") + atom_string(av + i);
    return out;
}

struct trecorder {
    // The header stays first because load() casts between object* and trecorder*.
    object ob;
    const char* name;
};

inline void recorder_anything(trecorder* x, symbol* s, long ac, atom* av)
{
    heard().push_back(std::string(x->name) + " " + s->name + atoms_text(ac, av));
}
// An int is logged without a selector, as in "index 2".
inline void recorder_int(trecorder* x, t_atom_long n)
{
    heard().push_back(std::string(x->name) + " " + std::to_string(n));
}

inline kivclass* recorder_class()
{
    // The static local makes the class once, however many recorders are allocated.
    static kivclass* c = [] {
        kivclass* k = class_new("tchooserrecorder", nullptr, nullptr, sizeof(trecorder), nullptr, 0);
        class_addmethod(k, as_method(&recorder_anything), "anything", atomtype_gimme, 0);
        class_addmethod(k, as_method(&recorder_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The fake player: answers "__controller__" by linking itself to the box in the binding slot,
// reports the state the test gives it and logs every command.
struct tplayer {
    object ob;
    t_atom_long state;
    double position;
    t_atom_long automatic;
};

inline void player_controller(tplayer* x)
{
    // The slot is empty once the box is freed, and then nothing is linked.
    if (auto* box = static_cast<object*>(gensym("__controller__")->binding)) {
        atom a;
        atom_setobj(&a, x);
        object_method_typed(box, gensym("link"), 1, &a, nullptr);
    }
}
inline void player_getplaystate(tplayer* x, t_atom_long* state, double* position)
{
    *state = x->state;
    *position = x->position;
}
// One handler serves three messages; the selector tells them apart in the log, as in "player read
// c.mov".
inline void player_command(tplayer*, symbol* s, long ac, atom* av)
{
    heard().push_back(std::string("player ") + s->name + atoms_text(ac, av));
}
inline void player_bang(tplayer*)
{
    heard().push_back("player bang");
}

inline kivclass* player_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("zyt.movie", nullptr, nullptr, sizeof(tplayer), nullptr, 0);
        class_addmethod(k, as_method(&player_controller), "__controller__", 0);
        // Takes raw pointers to fill in, not atoms, hence atomtype_cant.
        class_addmethod(k, as_method(&player_getplaystate), "getplaystate", atomtype_cant, 0);
        for (const char* m : {"read", "loop", "toggleplay"})
            class_addmethod(k, as_method(&player_command), m, atomtype_gimme, 0);
        class_addmethod(k, as_method(&player_bang), "bang", 0);
        class_addattr(k, attr_offset_new("automatic", gensym("long"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(tplayer, automatic))));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Runs the message loop until a message posted now has been handled (ten seconds at most): the
// data view's components have then taken the changes made before.
inline bool pump_posted()
{
    // Shared with the callback, which may still run after a timeout has ended this function.
    auto handled = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    const juce::uint32 end = juce::Time::getMillisecondCounter() + 10000;
    while (!*handled && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return *handled;
}

class ChooserLayers : public EditorLayers {
public:
    void SetUp() override
    {
        EditorLayers::SetUp();
        // Boxes and patchers keep their own style values and read their patcher's.
        style_initclass();
        chooser_initclass();
        // Patcher views show data views in the program's own table component.
        kiv::toolkit::set_dataview_component_factory(
            [](t_jdataview* dv) { return std::make_unique<kiv::toolkit::DataViewComponent>(dv); });
    }
};

// The attributes are spliced in right after the patching_rect value, so text that isn't empty must
// begin with a comma, as in `, "multiselect": 1`.
inline std::string patch_with(const std::string& attributes)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [{"box": {"id": "obj-1",
        "kivclass": "chooser", "patching_rect": [10.0, 10.0, 200.0, 100.0])" +
           attributes + "}}], \"lines\": []}}";
}

class ChooserBox : public ::testing::Test {
protected:
    void load(const std::string& attributes = "")
    {
        patcher_ = load_patch(patch_with(attributes));
        ASSERT_NE(patcher_, nullptr);
        box = reinterpret_cast<t_chooser*>(jbox_get_object(reinterpret_cast<object*>(box_with_id(patcher_, "obj-1"))));
        ASSERT_NE(box, nullptr);
        // The position is the outlet number: "index" is outlet 0, "preview" 4 and "dump" 5.
        static const char* const names[] = {"index", "item", "dindex", "ditem", "preview", "dump"};
        for (int i = 0; i < 6; ++i) {
            recorders_[i] = static_cast<object*>(object_alloc(recorder_class()));
            reinterpret_cast<trecorder*>(recorders_[i])->name = names[i];
            outlet_add(outlet_nth(box, i), recorders_[i]);
        }
        // Drops whatever loading caused, so a test sees only its own output.
        heard().clear();
        console_lines().take();
    }
    // Some tests call this themselves before the framework does, or between two loads; resetting
    // each pointer to null makes a second call free nothing twice.
    void TearDown() override
    {
        if (patcher_)
            object_free(patcher_);
        patcher_ = nullptr;
        box = nullptr;
        for (object*& r : recorders_) {
            if (r)
                object_free(r);
            r = nullptr;
        }
        // Runs what is still queued, so it does not carry over into the next test.
        sched_dequeue();
    }
    void send(const char* selector, std::vector<atom> args = {})
    {
        object_method_typed(box, gensym(selector), static_cast<t_atom_long>(args.size()),
                            args.empty() ? nullptr : args.data(), nullptr);
    }
    void set(const char* attr, std::vector<atom> args)
    {
        object_attr_setvalueof(box, gensym(attr), static_cast<t_atom_long>(args.size()), args.data());
    }
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        for (const auto& i : *box->items)
            out.push_back(i.text);
        return out;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // The swap leaves the log empty, so each call returns only the lines since the last one.
        out.swap(heard());
        return out;
    }

    // Belongs to the patcher and goes when that is freed.
    t_chooser* box = nullptr;

private:
    t_jpatcher* patcher_ = nullptr;
    // Starts as nulls, so TearDown() skips recorders that a load() cut short never made.
    object* recorders_[6] = {};
};

}  // namespace kiv::test::chooser
