// Parameters of a patcher tree by long name: the query functions, the listener classes that
// scripting clients create by name, and the param.api box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "owner_fixture.h"
#include "self_box.h"

namespace kiv::test {
namespace {

using kiv::objects::as_method;

// Records the notifications it hears from what it is attached to.
struct t_client {
    // The header comes first so that one pointer serves both as the object the library handles and
    // as the client.
    object ob;
    // Borrowed from the test that made the client, so the vector has to outlive it.
    std::vector<std::string>* heard;
};

// Keeps the message name alone, so a test can compare the whole sequence of notifications,
// including how many came.
void client_notify(t_client* x, symbol*, symbol* message, void*, void*)
{
    x->heard->push_back(message->name);
}

// Gives each test a fresh patcher in p and boxes made in it by long name. A test that frees the
// patcher itself has to null p, or TearDown would free it a second time.
class ByName : public OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        ubox_class();
        p = new_patcher();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        // Null when the test has already freed the patcher, or when SetUp failed to make one.
        if (p)
            object_free(p);
        OwnerTest::TearDown();
    }
    // A box in parameter mode under the long name.
    ubox* named(const char* name, t_jpatcher* in = nullptr) { return new_ubox(in ? in : p, name); }
    object* patcher() { return reinterpret_cast<object*>(p); }
    // Makes a listener that can be attached to another object. The class is registered on the
    // first call and found by name on later ones, since registering outlasts a single test. The
    // caller frees the object.
    t_client* client(std::vector<std::string>* heard)
    {
        static symbol* const name = sym("params_test_client");
        kivclass* c = class_findbyname(sym("nobox"), name);
        if (!c) {
            c = class_new(name->name, nullptr, nullptr, sizeof(t_client), nullptr, 0);
            class_addmethod(c, as_method(&client_notify), "notify", atomtype_cant, 0);
            class_register(sym("nobox"), c);
        }
        auto* x = static_cast<t_client*>(object_alloc(c));
        // Set before the client is attached to anything, because client_notify follows this
        // pointer without a check.
        x->heard = heard;
        return x;
    }
    t_jpatcher* p = nullptr;
};

// A value within 2^-23 of an integer is set as that integer; others as they are.
TEST_F(ByName, SetValueSnapsToNearIntegers)
{
    ubox* b = named("level");
    ASSERT_NE(b, nullptr);
    const struct {
        double given;
        double set;
    } cases[] = {{2.0000001, 2}, {2.001, 2.001}, {3.99999999, 4}, {7.5, 7.5}};
    // 2^-23 is about 0.00000012. 2.0000001 is 0.0000001 away from 2 and snaps, 3.99999999 is
    // closer still to 4 and snaps, while 2.001 is 0.001 away and is kept. 7.5 comes last because
    // the normalized check below relies on it.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.given);
        atom a;
        atom_setfloat(&a, k.given);
        EXPECT_EQ(parameter_api_setvalue(patcher(), sym("level"), nullptr, &a), 0);
        EXPECT_DOUBLE_EQ(b->value, k.set);
        t_atom_long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(parameter_api_getvalue(patcher(), sym("level"), &ac, &av), 0);
        EXPECT_DOUBLE_EQ(atom_getfloat(av), k.set);
        // The getter hands over an array that the caller has to free, so each round releases its
        // own.
        sysmem_freeptr(av);
    }
    atom a;
    atom_setfloat(&a, 5);
    EXPECT_EQ(parameter_api_setvalue(patcher(), sym("other"), nullptr, &a), -1);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // The failed set of 5 on "other" must have left "level" at 7.5. That gives 0.75, where a stray
    // 5 would have given a different fraction.
    ASSERT_EQ(parameter_api_getnormalizedvalue(patcher(), sym("level"), &ac, &av), 0);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 0.75);
    sysmem_freeptr(av);
    // Here nonzero means the name exists, unlike the calls above, where zero means success.
    EXPECT_NE(parameter_api_verify_paramname(patcher(), sym("level")), 0);
    EXPECT_EQ(parameter_api_verify_paramname(patcher(), sym("other")), 0);
}

// A silent set gives no "modified"; a set gives one, once the main thread's queue runs.
TEST_F(ByName, AListenerReportsItsSetsOnTheMainThread)
{
    ubox* b = named("gain");
    ASSERT_NE(b, nullptr);
    auto* listener = static_cast<object*>(object_new(sym("nobox"), sym("paramlistener"), patcher(), sym("gain")));
    ASSERT_NE(listener, nullptr);
    std::vector<std::string> heard;
    t_client* c = client(&heard);
    object_attach_byptr(c, listener);
    atom a;
    atom_setfloat(&a, 3);
    // The 1 is the atom count, passed as a pointer-sized argument, and the returned pointer is
    // cast back to an integer to read the error code.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(listener, sym("setvalue_silent"), reinterpret_cast<void*>(1), &a)), 0);
    EXPECT_DOUBLE_EQ(b->value, 3);
    // Draining the queue first gives the empty check its meaning: a notification wrongly queued by
    // the silent set would be delivered here.
    sched_dequeue();
    EXPECT_TRUE(heard.empty());
    atom_setfloat(&a, 4);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(listener, sym("setvalue"), reinterpret_cast<void*>(1), &a)), 0);
    // The value changes at once; the notification alone waits for the queue.
    EXPECT_DOUBLE_EQ(b->value, 4);
    EXPECT_TRUE(heard.empty()) << "not before the queue runs";
    sched_dequeue();
    EXPECT_EQ(heard, std::vector<std::string>{"modified"});
    t_atom_long ac = 0;
    atom* av = nullptr;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(listener, sym("getvalue"), &ac, &av)), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 4);
    sysmem_freeptr(av);
    // Detached while both objects still exist, before either is freed.
    object_detach_byptr(c, listener);
    object_free(c);
    object_free(listener);
}

// Copies the symbol names out of an atom array and then frees it, so the caller must not use av
// afterwards. With a count of zero the result is empty.
std::vector<std::string> words(t_atom_long ac, atom* av)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < ac; ++i)
        out.push_back(atom_getsym(av + i)->name);
    sysmem_freeptr(av);
    return out;
}

// A listener or provider whose patcher goes first finds no parameter after it.
TEST_F(ByName, ListenersOutliveTheirPatcher)
{
    named("gain");
    auto* listener = static_cast<object*>(object_new(sym("nobox"), sym("paramlistener"), patcher(), sym("gain")));
    auto* provider = static_cast<object*>(object_new(sym("nobox"), sym("paraminfoprovider"), patcher()));
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(provider, nullptr);
    object_free(p);
    // Keeps TearDown from freeing the patcher again.
    p = nullptr;
    t_atom_long ac = 0;
    atom* av = nullptr;
    atom a;
    atom_setfloat(&a, 3);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(listener, sym("getvalue"), &ac, &av)), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(listener, sym("setvalue"), reinterpret_cast<void*>(1), &a)), -1);
    t_dictionary* info = nullptr;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(provider, sym("getinfo"), sym("gain"), &info, nullptr)), -1);
    // Unlike the other requests, listing the names still succeeds: with no patcher the answer is
    // an empty list, not an error.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(provider, sym("getnames"), &ac, &av)), 0);
    EXPECT_EQ(ac, 0);
    object_free(provider);
    object_free(listener);
}

// The first "getchanges" lists every name as added, the next nothing; a rename shows as one
// removed and one added.
TEST_F(ByName, AnInfoProviderReportsWhichParametersCameAndWent)
{
    // Created before "alpha" yet expected after it, so the lists are in name order and not in
    // order of creation.
    named("beta");
    ubox* renamed = named("alpha");
    ASSERT_NE(renamed, nullptr);
    auto* provider = static_cast<object*>(object_new(sym("nobox"), sym("paraminfoprovider"), patcher()));
    ASSERT_NE(provider, nullptr);
    // Asks for the differences since the previous call and replaces both vectors with them. The
    // two arrays are freed by words().
    auto changes = [provider](std::vector<std::string>* added, std::vector<std::string>* removed) {
        t_atom_long na = 0, nr = 0;
        atom* a = nullptr;
        atom* r = nullptr;
        const auto err = reinterpret_cast<t_atom_long>(object_method(provider, sym("getchanges"), &na, &a, &nr, &r));
        *added = words(na, a);
        *removed = words(nr, r);
        return err;
    };
    std::vector<std::string> added, removed;
    EXPECT_EQ(changes(&added, &removed), 0);
    EXPECT_EQ(added, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_TRUE(removed.empty());
    // Each call moves the baseline forward, so asking again with nothing altered yields two empty
    // lists.
    EXPECT_EQ(changes(&added, &removed), 0);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());
    object_attr_setsym(renamed, sym("parameter_longname"), sym("gamma"));
    EXPECT_EQ(changes(&added, &removed), 0);
    // "beta" appears in neither list because it did not change.
    EXPECT_EQ(added, std::vector<std::string>{"gamma"});
    EXPECT_EQ(removed, std::vector<std::string>{"alpha"});
    t_atom_long n = 0;
    atom* names = nullptr;
    // The full current set, whatever "getchanges" has already reported.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(provider, sym("getnames"), &n, &names)), 0);
    EXPECT_EQ(words(n, names), (std::vector<std::string>{"beta", "gamma"}));
    object_free(provider);
}

// "getinfo" describes the parameter; an Enum of four items spans 0 to 3 and lists them.
TEST_F(ByName, AnInfoProviderDescribesAParameter)
{
    ubox* b = named("mode");
    ASSERT_NE(b, nullptr);
    auto* x = param(b);
    ASSERT_NE(x, nullptr);
    object_attr_setlong(x, sym("parameter_type"), 2);
    // Four items take the indices 0, 1, 2 and 3, hence the range expected below.
    set_text(x, "parameter_enum", "a b c d");
    auto* provider = static_cast<object*>(object_new(sym("nobox"), sym("paraminfoprovider"), patcher()));
    ASSERT_NE(provider, nullptr);
    t_dictionary* d = nullptr;
    object* box = nullptr;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(provider, sym("getinfo"), sym("mode"), &d, &box)), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(box, reinterpret_cast<object*>(b));
    // Starting at -1, which is neither expected result, shows that the lookups really wrote the
    // values.
    double min = -1, raz = -1;
    EXPECT_EQ(dictionary_getfloat(d, sym("min"), &min), 0);
    EXPECT_EQ(dictionary_getfloat(d, sym("raz"), &raz), 0);
    EXPECT_DOUBLE_EQ(min, 0);
    EXPECT_DOUBLE_EQ(raz, 3);
    symbol* type = nullptr;
    EXPECT_EQ(dictionary_getsym(d, sym("type"), &type), 0);
    EXPECT_EQ(type, sym("enum"));
    long n = 0;
    atom* items = nullptr;
    EXPECT_EQ(dictionary_getatoms(d, sym("enumvals"), &n, &items), 0);
    EXPECT_EQ(n, 4);
    // The description belongs to the caller. The items are checked before this and not freed
    // separately.
    object_free(d);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(provider, sym("getinfo"), sym("none"), &d, &box)), -1);
    object_free(provider);
}

// The editor's question whether a box is, or can become, a parameter.
TEST_F(ByName, ParameterEnableStates)
{
    ubox* on = named("on");
    ASSERT_NE(on, nullptr);
    // The answers in this test read as two bits: 1 for a box in parameter mode, 2 for a switch the
    // user can see. Both together give 3.
    EXPECT_EQ(parameter_api_getparameterenablestate(patcher(), reinterpret_cast<object*>(on)), 3);
    // Hides the switch on this one box while parameter mode stays on, which leaves 1.
    object_attr_addattr_parse(on, "parameter_enable", "invisible", sym("long"), 0, "1");
    EXPECT_EQ(parameter_api_getparameterenablestate(patcher(), reinterpret_cast<object*>(on)), 1);
    ubox* off = named("off");
    // Off but with its switch still visible, so the box can become a parameter: 2.
    object_attr_setlong(off, sym("parameter_enable"), 0);
    EXPECT_EQ(parameter_api_getparameterenablestate(patcher(), reinterpret_cast<object*>(off)), 2);
    EXPECT_EQ(parameter_api_getparameterenablestate(patcher(), nullptr), 0);
}

}  // namespace
}  // namespace kiv::test
