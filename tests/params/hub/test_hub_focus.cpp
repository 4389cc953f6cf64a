// The hub's text queries by index, its focus and the host device's state: a fake view of the
// patcher answers whether a box shows, a fake host device records what it is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hub_host.h"
#include "hub_fixture.h"
#include "kiv/jaccess.h"
#include "kiv/linklist.h"
#include "kiv/sched.h"
#include "values/param_values.h"

namespace kiv::test {
namespace {

using namespace kiv::params;
using kiv::objects::as_method;

// What the fake view and device were told, in order.
std::vector<std::string>& told()
{
    // View, device and listener write into one list, so the tests can compare the order of calls
    // across them. SetUp empties it, since it lives as long as the process.
    static std::vector<std::string> t;
    return t;
}

struct fake_view {
    object ob;
    t_atom_long showing;
};
t_atom_long view_isboxshowing(fake_view* x, object*)
{
    return x->showing;
}
void view_unfocusall(fake_view*)
{
    told().push_back("unfocusall");
}
void view_select(fake_view*)
{
    told().push_back("select");
}

struct fake_device {
    object ob;
    t_atom_long state;
};
void device_focus(fake_device*, t_atom_long index)
{
    told().push_back("focus " + std::to_string(index));
}
void device_deviceselected(fake_device*)
{
    told().push_back("deviceselected");
}
t_kiv_err device_getdevicestate(fake_device* x, symbol*, long, atom*, atom* rv)
{
    atom_setlong(rv, x->state);
    return 0;
}
// The state plus the index asked for; a float for index 1.
t_kiv_err device_getparameterstate(fake_device* x, symbol*, long ac, atom* av, atom* rv)
{
    // Without an argument the index counts as -1. With state 40 the indexes 0, 1 and 2 answer 40,
    // 2.5 and 42, which gives the gather test both integers and a non-integer.
    const t_atom_long index = ac > 0 && av ? atom_getlong(av) : -1;
    if (index == 1)
        atom_setfloat(rv, 2.5);
    else
        atom_setlong(rv, x->state + index);
    return 0;
}

// Counts the "devicestatechanged" notifications a parameter sends, with their state.
struct state_ear {
    object ob;
};
// `data` carries the state itself in the pointer's bits, so it is cast back to an integer and must
// not be followed.
void state_ear_notify(state_ear*, symbol*, symbol* message, void*, void* data)
{
    if (message == sym("devicestatechanged"))
        told().push_back("state " + std::to_string(reinterpret_cast<t_atom_long>(data)));
}

// Makes an instance of a fake class, registering the class on first use; for a name already
// registered the method list is not looked at. Methods whose names start with "get" are typed
// gimmeback since they answer through an atom, the others cant: "getdevicestate" is gimmeback,
// "focus" is cant.
template <typename T>
T* make(const char* name, std::initializer_list<std::pair<method, const char*>> methods)
{
    kivclass* c = class_findbyname(sym("nobox"), sym(name));
    if (!c) {
        c = class_new(name, nullptr, nullptr, sizeof(T), nullptr, 0);
        for (const auto& [m, n] : methods)
            class_addmethod(c, m, n, std::string(n).rfind("get", 0) == 0 ? atomtype_gimmeback : atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    return static_cast<T*>(object_alloc(c));
}

class HubFocus : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        told().clear();
        view = make<fake_view>("hubfocus_view", {{as_method(&view_isboxshowing), "isboxshowing"},
                                                 {as_method(&view_unfocusall), "unfocusall"},
                                                 {as_method(&view_select), "select"}});
        device = make<fake_device>("hubfocus_device", {{as_method(&device_focus), "focus"},
                                                       {as_method(&device_deviceselected), "deviceselected"},
                                                       {as_method(&device_getdevicestate), "getdevicestate"},
                                                       {as_method(&device_getparameterstate), "getparameterstate"}});
    }
    // The hub and the patcher let go of the fakes first, then the base fixture is torn down, and
    // the fakes are freed last. In another order the teardown could reach a freed view or device.
    // The hub may be gone by now, hence the test for null.
    void TearDown() override
    {
        if (hub())
            hub()->plug_device = nullptr;
        show_view(false);
        HubTest::TearDown();
        object_free(view);
        object_free(device);
    }
    // Makes the fake view the patcher's first view, or takes it away.
    void show_view(bool on)
    {
        if (on) {
            // A patcher may have no list of views yet. The fake goes to index 0 because the hub
            // asks the first view.
            if (!p->views)
                p->views = linklist_new();
            linklist_insertindex(p->views, view, 0);
        } else if (p->views) {
            // Chucking takes the view out of the list without freeing it; the fixture still owns
            // it and frees it in TearDown.
            linklist_chuckobject(p->views, view);
        }
    }

    fake_view* view = nullptr;
    fake_device* device = nullptr;
};

TEST_F(HubFocus, TextsAndParsedValuesByIndex)
{
    t_param_object* e = named("E", nullptr, kParamEnum);
    ASSERT_EQ(set_text(e, "parameter_enum", "LOW MID HIGH"), 0);
    ASSERT_EQ(set_text(e, "parameter_enum_icons", "i1 i2 i3"), 0);
    t_param_object* f = named("F");
    ASSERT_EQ(set_text(f, "parameter_range", "20 200"), 0);
    t_param_object* n = named("N", nullptr, kParamInt);
    ASSERT_EQ(set_text(n, "parameter_range", "0 10"), 0);
    gather();

    const char* const* texts = nullptr;
    int32_t count = -1;
    EXPECT_EQ(param_hub_getparamenumicons(hub(), e->parameter_index, &texts, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::string(texts[0]) + texts[2], "i1i3");
    const char* const* names = nullptr;
    EXPECT_EQ(param_hub_getparamenumnames(hub(), e->parameter_index, &names, &count), 0);
    EXPECT_STREQ(texts[1], "i2") << "the icon texts stay while names are asked";
    EXPECT_EQ(param_hub_getparamenumicons(hub(), f->parameter_index, &texts, &count), -1);
    EXPECT_EQ(texts, nullptr);
    EXPECT_EQ(count, 0);

    char edit[kHostTextSize] = "x";
    EXPECT_EQ(param_hub_getparamvalueeditstring(hub(), f->parameter_index, edit, 0.5), 0);
    EXPECT_EQ(std::string(edit), param_object_parameter_editstring(f, 0.5));
    EXPECT_NE(std::string(edit), "");

    struct Case {
        t_param_object* x;
        const char* text;
        bool edit;
        float answer;
    };
    // "mid" finds MID whatever its case and gives its index 1; an unknown name gives -1 with a
    // return of 0. Plain numbers are in the parameter's own units, so "110" is 110 in a range of
    // 20 to 200. For the Int, 2.5 is rounded to 3 and -2.5 is held at the lower bound 0.
    for (const Case& c : {Case{e, "mid", false, 1}, Case{e, "none", false, -1}, Case{f, "110", false, 110},
                          Case{f, "110", true, 110}, Case{n, "2.5", true, 3}, Case{n, "-2.5", true, 0}}) {
        float got = -7;
        const t_atom_long i = c.x->parameter_index;
        EXPECT_EQ(c.edit ? param_hub_geteditstringparamvalue(hub(), i, &got, c.text)
                         : param_hub_getstringparamvalue(hub(), i, &got, c.text),
                  0);
        EXPECT_NEAR(got, c.answer, 1e-6) << c.text << (c.edit ? " (edit)" : "");
    }

    // No parameter at the index: -1, outs as the host gave them or cleared.
    float got = -7;
    EXPECT_EQ(param_hub_getstringparamvalue(hub(), 9, &got, "1"), -1);
    EXPECT_EQ(param_hub_geteditstringparamvalue(hub(), -1, &got, "1"), -1);
    EXPECT_EQ(got, -7);
    EXPECT_EQ(param_hub_getparamvalueeditstring(hub(), 9, edit, 0), -1);
    EXPECT_STREQ(edit, "");
    symbol* title = nullptr;
    const char* note = nullptr;
    EXPECT_EQ(param_hub_getparamannotation(hub(), 9, &title, &note), -1);
    EXPECT_EQ(param_hub_getparamannotation(hub(), f->parameter_index, &title, &note), 0);
    EXPECT_EQ(title, sym("F")) << "the long name stands for a missing annotation name";
}

// Whether a box shows, and selecting it, ask the first view of the box's patcher.
TEST_F(HubFocus, ShowingAndSelectingAskTheFirstView)
{
    t_param_object* x = named("X");
    gather();
    const t_atom_long i = x->parameter_index;
    // Having no view is an answer, not an error: the call returns 0 and writes 0 over the -1.
    // Selecting has no such answer and returns -1.
    int32_t showing = -1;
    EXPECT_EQ(param_hub_getparamisshowing(hub(), i, &showing), 0);
    EXPECT_EQ(showing, 0) << "no view";
    EXPECT_EQ(param_hub_selectparambyindex(hub(), i), -1);
    show_view(true);
    view->showing = 1;
    EXPECT_EQ(param_hub_getparamisshowing(hub(), i, &showing), 0);
    EXPECT_EQ(showing, 1);
    EXPECT_EQ(param_hub_selectparambyindex(hub(), i), 0);
    view->showing = 0;
    EXPECT_EQ(param_hub_selectparambyindex(hub(), i), -1) << "a hidden box is not selected";
    EXPECT_EQ(param_hub_getparamisshowing(hub(), 9, &showing), -1);
}

TEST_F(HubFocus, FocusFollowsTheLastParameterAndTellsTheDevice)
{
    t_param_object* a = named("A");
    t_param_object* b = named("B");
    gather();
    hub()->plug_device = reinterpret_cast<object*>(device);
    show_view(true);

    param_hub_wantsfocus(hub(), a);
    param_hub_wantsfocus(hub(), b);
    EXPECT_EQ(a->parameter_focus, 0);
    EXPECT_EQ(b->parameter_focus, 1);
    EXPECT_EQ(hub()->focused, b);
    const t_atom_long b_index = b->parameter_index;
    // With an index of -1 the parameter has no number to send, so the device hears
    // "deviceselected" in place of "focus" and a number. The real index was saved first because
    // the expected list needs it.
    b->parameter_index = -1;
    param_hub_wantsfocus(hub(), b);
    EXPECT_EQ(told(), (std::vector<std::string>{"focus " + std::to_string(a->parameter_index),
                                                "focus " + std::to_string(b_index), "deviceselected"}));

    told().clear();
    param_hub_unselectdevice(hub());
    EXPECT_EQ(hub()->focused, nullptr);
    EXPECT_EQ(b->parameter_focus, 0);
    EXPECT_EQ(told(), std::vector<std::string>{"unfocusall"});

    // A click on a box that does not take the focus as a parameter box selects in the view.
    told().clear();
    param_hub_wantsfocus(hub(), a);
    // Giving the focus to A is only the set-up; its own message is dropped so that the list holds
    // what the click causes.
    told().clear();
    param_hub_boxclicked(hub(), a->owner);
    EXPECT_EQ(hub()->focused, nullptr);
    EXPECT_EQ(told(), (std::vector<std::string>{"select", "deviceselected"}));
}

TEST_F(HubFocus, DeviceStateChangesTellEveryParameterOnce)
{
    t_param_object* a = named("A");
    t_param_object* b = named("B");
    gather();
    auto* ear = make<state_ear>("hubfocus_listener", {{as_method(&state_ear_notify), "notify"}});
    object_attach_byptr(ear, a);
    object_attach_byptr(ear, b);
    struct Step {
        t_atom_long bits;
        t_atom_long flag;
        t_atom_long state;
        size_t told;
    };
    // The state is a set of bits: flag 1 adds them, flag 0 takes them away. From 6, taking 2
    // leaves 4 and both parameters are told; taking 1, which is not set, leaves 4 and nobody is
    // told. The repeated 6 is silent for the same reason.
    for (const Step& s : {Step{6, 1, 6, 2}, Step{6, 1, 6, 0}, Step{2, 0, 4, 2}, Step{1, 0, 4, 0}}) {
        told().clear();
        EXPECT_EQ(param_hub_devicestate(hub(), s.bits, s.flag), 0);
        EXPECT_EQ(param_hub_getdevicestate(hub()), s.state);
        EXPECT_EQ(told().size(), s.told) << "bits " << s.bits << " flag " << s.flag;
        for (const std::string& t : told())
            EXPECT_EQ(t, "state " + std::to_string(s.state));
    }
    // The listener is detached from both parameters before it is freed, so that neither can notify
    // an object that is gone.
    object_detach_byptr(ear, a);
    object_detach_byptr(ear, b);
    object_free(ear);

    // With a device the hub asks it, and the 9 replaces the 4 built from the bits; with the device
    // gone the last answer remains.
    device->state = 9;
    hub()->plug_device = reinterpret_cast<object*>(device);
    EXPECT_EQ(param_hub_getdevicestate(hub()), 9) << "the device's answer is kept";
    hub()->plug_device = nullptr;
    EXPECT_EQ(param_hub_getdevicestate(hub()), 9);
}

// In a host device each gather asks the parameters' device, on the main thread's next pass, for
// each automatable parameter's automation state: an integer is taken, anything else reads 0.
// Outside a host device nothing is asked.
TEST_F(HubFocus, AGatherInAHostDeviceAsksForEachParametersAutomationState)
{
    // The device stays attached to the patcher for both passes; what changes between them is the
    // hub's plug_device, so that field decides whether the gather asks.
    object_obex_storeflags(p, sym("##plugdevice##"), device, 2);
    const std::vector<t_param_object*> params = {named("A"), named("B"), named("C")};
    device->state = 40;
    for (const bool in_device : {true, false}) {
        SCOPED_TRACE(in_device ? "in a host device" : "outside");
        hub()->plug_device = in_device ? reinterpret_cast<object*>(device) : nullptr;
        // 7 stands for "not asked": none of the answers 40, 0 and 42 equals it.
        for (t_param_object* q : params)
            q->parameter_automation_state = 7;
        gather();
        for (t_param_object* q : params)
            EXPECT_EQ(q->parameter_automation_state, 7) << "asked later, not during the gather";
        // The number of passes is bounded, so a missing answer ends in a failed comparison and not
        // in a hang. Outside a device the 100 passes run out with the 7 in place. The extra pass
        // below serves requests left after the first parameter changed.
        for (int i = 0; i < 100 && params[0]->parameter_automation_state == 7; ++i)
            sched_dequeue();
        sched_dequeue();
        std::vector<t_atom_long> states;
        for (t_param_object* q : params)
            states.push_back(q->parameter_automation_state);
        // 40 plus index 0, the float for index 1 read as 0, and 40 plus index 2.
        const std::vector<t_atom_long> expected = in_device ? std::vector<t_atom_long>{40, 0, 42} : std::vector<t_atom_long>{7, 7, 7};
        EXPECT_EQ(states, expected);
    }
    // The patcher drops the pointer here because TearDown frees the device.
    object_obex_storeflags(p, sym("##plugdevice##"), nullptr, 2);
}

}  // namespace
}  // namespace kiv::test
