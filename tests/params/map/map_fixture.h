// A top-level patcher with parameter boxes, a view that names the learning focus box, and a
// fake patcher controller that records the mapping transactions, applies them through the
// direct functions and can undo them step by step.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/jviews.h"
#include "kiv/keyevents.h"
#include "kiv/param_map.h"
#include "kiv/sysmem.h"
#include "map/map_internal.h"
#include "params/owner/owner_fixture.h"
#include "params/owner/self_box.h"

namespace kiv::test {

// A view of the patcher that has a learning focus box and hears the mapping messages.
struct focusview {
    object ob;
    t_jpatcher* patcher;
    object* focus;
    // Borrowed from the fixture, which outlives the view.
    std::vector<std::string>* heard;
};

inline object* focusview_getfocus(focusview* v)
{
    return v->focus;
}

// The flag arrives in a pointer-sized argument and is turned back into an integer, so enabling
// with 1 is recorded as "mappingenabled 1 " and the type's name. The colour is not recorded.
inline void focusview_mappingenabled(focusview* v, void* enable, symbol* type, t_jrgba*)
{
    v->heard->push_back(std::string("mappingenabled ") + std::to_string(reinterpret_cast<t_ptr_int>(enable)) + " " +
                        type->name);
}

inline void focusview_repaint(focusview* v)
{
    v->heard->push_back("repaintlearningfocusbox");
}

inline void focusview_setfocus(focusview* v, object* box)
{
    v->focus = box;
}

// Uses the patcher, so a view must be freed before the patcher it is linked to.
inline void focusview_free(focusview* v)
{
    jpatcher_unlinkview(v->patcher, &v->ob);
}

// Registers the class on the first call; later calls and later tests find it by name.
inline kivclass* focusview_class()
{
    kivclass* c = class_findbyname(sym("nobox"), sym("mapfocusview"));
    if (c)
        return c;
    using kiv::objects::as_method;
    c = class_new("mapfocusview", nullptr, as_method(&focusview_free), sizeof(focusview), nullptr, 0);
    class_addmethod(c, as_method(&focusview_getfocus), "getlearningfocusbox", atomtype_cant, 0);
    class_addmethod(c, as_method(&focusview_mappingenabled), "mappingenabled", atomtype_cant, 0);
    class_addmethod(c, as_method(&focusview_repaint), "repaintlearningfocusbox", atomtype_cant, 0);
    class_addmethod(c, as_method(&focusview_setfocus), "setlearningfocusbox", atomtype_cant, 0);
    class_register(sym("nobox"), c);
    return c;
}

// The controller: every edit is one step unless a wrapper groups several.
struct FakeController {
    std::vector<std::string> log;
    // One entry per undoable step, each holding the inverses of its edits in the order the edits
    // were made.
    std::vector<std::vector<std::function<void()>>> steps;
    int depth = 0;
    // Owned until the controller is destroyed, because the inverses capture bare pointers to these
    // dictionaries.
    std::vector<t_dictionary*> kept;

    // Clones the dictionary, since the caller keeps the original and may free it long before an
    // undo needs it.
    t_dictionary* keep(t_dictionary* d)
    {
        t_dictionary* c = dictionary_clone(d);
        kept.push_back(c);
        return c;
    }
    // Only the outermost call opens a step. A wrapper followed by a create goes to depth 2 but
    // adds a single step, so one undo reverts the whole group.
    void begin()
    {
        if (depth++ == 0)
            steps.emplace_back();
    }
    // Cancel counts at the outermost level and drops the step without running its inverses: edits
    // already applied stay applied and can no longer be undone.
    void end(bool cancel)
    {
        if (--depth == 0 && cancel)
            steps.pop_back();
    }
    // Must be called between begin and end, or the inverse lands in an earlier step, or in none at
    // all if steps is empty.
    void inverse(std::function<void()> fn) { steps.back().push_back(std::move(fn)); }
    // Undoes the last step; false when there is none.
    bool undo()
    {
        if (steps.empty())
            return false;
        std::vector<std::function<void()>> last = std::move(steps.back());
        steps.pop_back();
        // Runs the inverses last to first, so an edit that built on an earlier one is reverted
        // before it. They call the direct functions, not the hooks, so an undo adds nothing to the
        // log or to steps.
        for (auto it = last.rbegin(); it != last.rend(); ++it)
            (*it)();
        return true;
    }
    ~FakeController()
    {
        for (t_dictionary* d : kept)
            object_free(d);
    }
};

// The hook lambdas capture nothing and reach the running test's controller through this pointer.
// It is returned by reference so that SetUp and TearDown can assign it.
inline FakeController*& controller()
{
    static FakeController* c = nullptr;
    return c;
}

inline t_parameter_map_hooks fake_hooks()
{
    t_parameter_map_hooks h{};
    h.create = [](object* p, t_dictionary* d, char apply) -> t_kiv_err {
        FakeController& c = *controller();
        c.log.push_back(apply ? "create" : "create (recorded)");
        c.begin();
        t_dictionary* copy = c.keep(d);
        // The inverse is recorded whether or not apply is set. With apply 0 the hook makes no
        // change itself and just logs and records the edit.
        c.inverse([p, copy] { parameter_map_dodelete_direct(p, copy); });
        const t_kiv_err err = apply ? parameter_map_docreate_direct(p, d) : 0;
        c.end(false);
        return err;
    };
    h.remove = [](object* p, t_dictionary* d, char apply) -> t_kiv_err {
        FakeController& c = *controller();
        c.log.push_back(apply ? "delete" : "delete (recorded)");
        c.begin();
        t_dictionary* copy = c.keep(d);
        c.inverse([p, copy] { parameter_map_docreate_direct(p, copy); });
        const t_kiv_err err = apply ? parameter_map_dodelete_direct(p, d) : 0;
        c.end(false);
        return err;
    };
    h.update = [](object* p, t_dictionary* before, t_dictionary* after) -> t_kiv_err {
        FakeController& c = *controller();
        c.log.push_back("update");
        c.begin();
        t_dictionary* b = c.keep(before);
        t_dictionary* a = c.keep(after);
        // Undo is the same update with its two dictionaries swapped.
        c.inverse([p, a, b] { parameter_map_doupdate_direct(p, a, b); });
        const t_kiv_err err = parameter_map_doupdate_direct(p, before, after);
        c.end(false);
        return err;
    };
    h.state = [](object* p, t_dictionary* d) {
        FakeController& c = *controller();
        c.log.push_back("state");
        c.begin();
        // The snapshot has to be taken before the new state is applied below, or undo would
        // restore the new state.
        t_dictionary* now = dictionary_new();
        parameter_map_appendtodictionary(p, now);
        // With nothing written for the map, an empty entry is added, so that undo loads an empty
        // map and not a dictionary without the key.
        if (!dictionary_hasentry(now, sym("parameter_map")))
            dictionary_appenddictionary(now, sym("parameter_map"), reinterpret_cast<object*>(dictionary_new()));
        c.kept.push_back(now);
        c.inverse([p, now] { parameter_map_fromdictionary_direct(p, now, 1); });
        parameter_map_fromdictionary_direct(p, d, 1);
        c.end(false);
    };
    h.wrapper_begin = [](object*, symbol* key) {
        controller()->log.push_back(std::string("begin ") + key->name);
        controller()->begin();
    };
    h.wrapper_end = [](object*, t_atom_long cancel) {
        controller()->log.push_back(cancel ? "cancel" : "end");
        controller()->end(cancel != 0);
    };
    return h;
}

class MapTest : public OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        ubox_class();
        p = new_patcher();
        ASSERT_NE(p, nullptr);
        global_eventnotifier_init();
        // Set before the hooks are installed, because each hook dereferences the controller
        // without a check.
        controller() = &ctrl;
        const t_parameter_map_hooks h = fake_hooks();
        parameter_map_sethooks(&h);
        ASSERT_EQ(parameter_map_initpatcher(patcher()), 0);
    }
    void TearDown() override
    {
        // The view goes before the patcher, which its free method still uses. Hooks and controller
        // are cleared after the patcher is gone, so a hook called while it is being freed still
        // works. The null checks cover a SetUp that stopped early.
        if (view)
            object_free(view);
        if (p)
            object_free(p);
        parameter_map_sethooks(nullptr);
        controller() = nullptr;
        OwnerTest::TearDown();
    }
    object* patcher() { return reinterpret_cast<object*>(p); }
    // A Float parameter over low..high under the long name.
    ubox* named(const char* name, double low = 0, double high = 10) { return new_ubox(p, name, low, high); }
    // The patcher's view, focusing the box.
    focusview* focus_on(ubox* box)
    {
        // One view serves the whole test: later calls just move the focus, and a null box clears
        // it.
        if (!view) {
            view = static_cast<focusview*>(object_alloc(focusview_class()));
            view->patcher = p;
            view->heard = &heard;
            jpatcher_linkview(p, &view->ob);
        }
        view->focus = box ? &box->b.b_ob : nullptr;
        return view;
    }
    // A mapping in full form, created directly.
    void map(const char* type, const char* src, const char* dst, double min = 0, double raz = 1,
             std::function<void(t_dictionary*)> extra = nullptr)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, sym("srctype"), sym(type));
        dictionary_appendsym(d, sym("srcname"), sym(src));
        dictionary_appendsym(d, sym("dstname"), sym(dst));
        dictionary_appendfloat(d, sym("min"), min);
        dictionary_appendfloat(d, sym("raz"), raz);
        // Lets a test add entries before the mapping is created. Creation goes past the hooks, so
        // it is neither logged nor undoable.
        if (extra)
            extra(d);
        EXPECT_EQ(parameter_map_docreate_direct(patcher(), d), 0);
        object_free(d);
    }
    kiv::params::MapRecord record(const char* type, const char* dst)
    {
        kiv::params::MapRecord r;
        // Cleared first, so that srcname is still null when no record is copied; the failed
        // expectation does not end the test.
        r.srcname = nullptr;
        EXPECT_TRUE(kiv::params::copy_record(kiv::params::map_of(patcher(), false), sym(type), sym(dst), &r))
            << type << " " << dst;
        return r;
    }
    static void midi(int type, int data1, int data2, long channel = 0, short portindex = 0, void* port = nullptr)
    {
        // Fields not set below stay zero. Both data values are cut to 8 bits, so 256 would be sent
        // as 0.
        t_midi_eventnotification n{};
        n.type = static_cast<char>(type);
        n.data1 = static_cast<unsigned char>(data1);
        n.data2 = static_cast<unsigned char>(data2);
        n.channel = channel;
        n.portindex = portindex;
        n.port = port;
        parameter_map_global_midievent(&n);
    }
    static void cc(int number, int value, short portindex = 0) { midi(3, number, value, 0, portindex); }
    static void key(long character, long independent, long modifiers, bool down)
    {
        // The helper takes independent before modifiers, while both key functions take it last.
        down ? kiv_unicodekeydown(character, -1, modifiers, independent) : kiv_unicodekeyup(character, -1, modifiers, independent);
    }

    FakeController ctrl;
    t_jpatcher* p = nullptr;
    focusview* view = nullptr;
    std::vector<std::string> heard;
};

}  // namespace kiv::test
