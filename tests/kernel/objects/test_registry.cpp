// The object registry: registration counts, name collisions, lookups, unique registration,
// attaching, notification forwarding and subscriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/post_values.h"
#include "support/log_capture.h"
#include "test_registry_support.h"

using kiv::test::client_count;
using kiv::test::flags_of;
using kiv::test::LogCapture;
using kiv::test::new_probe;
using kiv::test::probe;
using kiv::test::refcount_of;
using kiv::test::registrations;
using kiv::test::server_count_of;
using kiv::test::unique_name;
using namespace kiv::objects;

namespace {

// Drives the object registry through its calls and checks what comes back: return values, lookups,
// flags, counts, and the notifications and frees that probe objects write into one process-wide
// log. The fixture empties that log before a test, supplies a namespace and a name for it, and
// keeps the probes it makes so that teardown can release those still alive. A test body registers,
// attaches or subscribes, then reads the result from the registry and the log. The parameterised
// suites add a table of cases to the same fixture. Tests that raise the global debug switch put it
// back to 0 afterwards.
symbol* fresh(const std::string& base)
{
    return gensym(unique_name(base).c_str());
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { kiv::test::log().clear(); }
    void TearDown() override
    {
        // The log is the one record of which probes are gone, so a test that cleared it halfway
        // would make teardown free those probes a second time.
        for (void* x : owned)
            if (!kiv::test::log().was_freed(x))
                object_free(x);
    }
    // A probe freed at the end of the test unless the test frees it.
    probe* make(const std::string& classname = "regprobe", t_atom_ulong flags = 0)
    {
        // Ownership is noted by address alone. The registry may free the probe itself, as it does
        // with the loser of a name collision, and teardown then skips it.
        probe* p = new_probe(classname, flags);
        owned.push_back(p);
        return p;
    }
    std::vector<std::string> heard(void* client) { return kiv::test::log().messages(client); }

    symbol* ns = fresh("regns");
    symbol* name = fresh("thing");
    std::vector<void*> owned;
};

TEST_F(Registry, RegisteringTwiceCountsTwiceAndUnregistersInTwoSteps)
{
    probe* x = make();
    probe* client = make();
    EXPECT_EQ(object_register(ns, name, x), x);
    EXPECT_EQ(object_register(ns, name, x), x);
    EXPECT_EQ(registrations(ns, name), 2);
    // Two registrations mean two references, not three. A single registration leaves the count at
    // 1, as the collision cases below show, so just the second one adds a reference.
    EXPECT_EQ(refcount_of(x), 2);
    ASSERT_EQ(object_attach(ns, name, client), x);

    // The result tells whether a registration remains: -1 after going from 2 to 1, when the name
    // still resolves and clients hear nothing, and 0 once the last one is gone.
    EXPECT_EQ(object_unregister(x), -1);
    EXPECT_EQ(object_findregistered(ns, name), x);
    EXPECT_TRUE(heard(client).empty());

    EXPECT_EQ(object_unregister(x), 0);
    EXPECT_EQ(object_findregistered(ns, name), nullptr);
    // Unregistering sends "free" although the object lives on. Freeing a registered server sends
    // "willfree" before it, see FreeingAServerTellsItsClientsAndEmptiesTheirLists.
    EXPECT_EQ(heard(client), std::vector<std::string>{"free"});
    EXPECT_EQ(server_count_of(client), 0);
    EXPECT_FALSE(flags_of(x) & OBEX_FLAG_REGISTERED);
    // The object outlives its registration with one reference left, which teardown gives up.
    EXPECT_EQ(refcount_of(x), 1);
}

TEST_F(Registry, FreeingAReleasedRegistrationKeepsTheObjectUntilTheLastRelease)
{
    probe* x = make();
    object_register(ns, name, x);
    object_register(ns, name, x);
    // With two registrations this call just takes one back, 2 to 1, and the free method does not
    // run. The same call further down releases the last one and destroys the object.
    freeobject(x);
    EXPECT_FALSE(kiv::test::log().was_freed(x));
    EXPECT_EQ(registrations(ns, name), 1);
    freeobject(x);
    EXPECT_TRUE(kiv::test::log().was_freed(x));
    EXPECT_EQ(object_findregistered(ns, name), nullptr);
}

// One collision: the class of the second object, and whether registering it yields the first
// object or null. The first object is of class "regprobe" in each case.
struct collision_case {
    const char* label;
    const char* second_class;
    bool first_returned;
};

class RegistryCollision : public Registry, public ::testing::WithParamInterface<collision_case> {};

TEST_P(RegistryCollision, TheSecondObjectIsFreed)
{
    probe* first = make("regprobe");
    probe* second = make(GetParam().second_class);
    ASSERT_EQ(object_register(ns, name, first), first);
    void* got = object_register(ns, name, second);
    // From here on second is a dangling pointer. It may be compared with addresses in the log but
    // not dereferenced.
    EXPECT_TRUE(kiv::test::log().was_freed(second));
    EXPECT_EQ(object_findregistered(ns, name), first);
    // With equal classes the caller receives the object already there and this counts as another
    // registration, so it must be released like one. With different classes the caller gets null
    // and the first object keeps its single registration and reference.
    if (GetParam().first_returned) {
        EXPECT_EQ(got, first);
        EXPECT_EQ(registrations(ns, name), 2);
        EXPECT_EQ(refcount_of(first), 2);
    } else {
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(registrations(ns, name), 1);
        EXPECT_EQ(refcount_of(first), 1);
    }
}

// The label becomes part of the test name, so it has to be unique within the suite and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryCollision,
                         ::testing::Values(collision_case{"SameClass", "regprobe", true},
                                           collision_case{"OtherClass", "regprobe_other", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Registry, RefusedAndSpecialNames)
{
    probe* x = make();
    {
        LogCapture log;
        symbol* reference = gensym("obj:somewhere:thing");
        // A name written as a reference is refused, yet the object is still returned and stays
        // alive. The return value alone therefore does not prove a registration, which is why the
        // flag is checked below.
        EXPECT_EQ(object_register(ns, reference, x), x);
        EXPECT_TRUE(log.contains("object_register: trying to register object using single symbol registered object "
                                 "syntax obj:somewhere:thing"));
        EXPECT_FALSE(flags_of(x) & OBEX_FLAG_REGISTERED);
    }
    ASSERT_EQ(object_register(ns, name, x), x);
    EXPECT_EQ(object_register(ns, gensym(""), x), x);
    EXPECT_EQ(object_findregistered(ns, name), nullptr);

    // A null name is a unique one, a null namespace "nobox".
    ASSERT_EQ(object_register(nullptr, nullptr, x), x);
    symbol* got_ns = nullptr;
    symbol* got_name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(&got_ns, &got_name, x), 0);
    EXPECT_EQ(got_ns, gensym("nobox"));
    EXPECT_EQ(symbol_is_unique(got_name), 1);

    {
        LogCapture log;
        // An object sits in one namespace at a time. Asking for a second one gives null and leaves
        // the object alive and registered where it was, while a new name inside the same namespace
        // is accepted, as the next test shows.
        EXPECT_EQ(object_register(ns, name, x), nullptr);
        EXPECT_TRUE(log.contains(std::string("object_register: object already registered in nobox, cannot reregister in ") +
                                 ns->name));
    }
    object_unregister(x);
}

TEST_F(Registry, RenamingReleasesTheOldName)
{
    probe* x = make();
    symbol* other = fresh("other");
    object_register(ns, name, x);
    // Registering under a second name in the same namespace moves the object instead of adding an
    // entry: the old name stops resolving at once.
    EXPECT_EQ(object_register(ns, other, x), x);
    EXPECT_EQ(object_findregistered(ns, name), nullptr);
    EXPECT_EQ(object_findregistered(ns, other), x);
    object_unregister(x);
}

TEST_F(Registry, LookupsByPointerAndByReference)
{
    probe* x = make();
    symbol* other_ns = fresh("otherns");
    symbol* got_ns = nullptr;
    symbol* got_name = nullptr;
    // An object without a registration gives -1 here and a null reference below, even though the
    // object itself is valid.
    EXPECT_EQ(object_findregisteredbyptr(&got_ns, &got_name, x), -1);
    EXPECT_EQ(object_findregisteredbyptr(&got_ns, nullptr, x), -1);
    EXPECT_EQ(reg_object_singlesymbyptr(x), nullptr);

    object_register(ns, name, x);
    ASSERT_EQ(object_findregisteredbyptr(&got_ns, &got_name, x), 0);
    EXPECT_EQ(got_ns, ns);
    EXPECT_EQ(got_name, name);
    // Either out pointer may be null when the caller wants just the other half of the answer.
    EXPECT_EQ(object_findregisteredbyptr(nullptr, &got_name, x), 0);

    symbol* reference = reg_object_singlesymbyptr(x);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(std::string(reference->name), std::string("obj:") + ns->name + ":" + name->name);
    EXPECT_EQ(object_findregistered(ns, reference), x);
    // This variant returns the registration record, which holds the object pointer along with the
    // registration and client counts.
    EXPECT_EQ(object_findregistered_regob(ns, reference)->object, x);
    {
        LogCapture log;
        // A reference carries its own namespace, and that must agree with the one passed in. A
        // mismatch gives null and a log message, not the object found elsewhere.
        EXPECT_EQ(object_findregistered(other_ns, reference), nullptr);
        EXPECT_TRUE(log.contains(std::string("object_findregistered: looking for single sym registered object ") +
                                 reference->name + " in namespace:" + other_ns->name + ", but found in " + ns->name));
    }
    EXPECT_EQ(object_findregistered(ns, nullptr), nullptr);
    EXPECT_EQ(object_findregistered(ns, gensym("")), nullptr);

    // The posting layer names registered objects.
    EXPECT_EQ(kiv::post::stringobj_name(x), name);
    EXPECT_EQ(kiv::post::arrayobj_name(make()), nullptr);

    t_atom_long count = 0;
    symbol** names = nullptr;
    ASSERT_EQ(object_register_getnames(ns, &count, &names), 0);
    // The fixture's namespace holds just x at this point, so exactly one name is expected.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[0], name);
    // The array was allocated by the call and belongs to the caller. The symbols in it are not
    // freed.
    sysmem_freeptr(names);
    EXPECT_EQ(object_register_getnames(fresh("never"), &count, &names), -1);
    EXPECT_EQ(reg_object_namespace_lookup(fresh("never")), nullptr);
    object_unregister(x);
}

// The names already registered, the name asked for, and the name that should be granted.
struct unique_case {
    const char* label;
    std::vector<std::string> taken;
    std::string asked;
    std::string expected;
};

class RegistryUnique : public Registry, public ::testing::WithParamInterface<unique_case> {};

TEST_P(RegistryUnique, PicksTheFirstFreeCandidate)
{
    const unique_case& c = GetParam();
    std::vector<probe*> holders;
    for (const std::string& t : c.taken) {
        probe* h = make();
        // Each taken name needs a probe of its own: registering one probe under a second name
        // would move it and free the first name again.
        ASSERT_EQ(object_register(ns, gensym(t.c_str()), h), h);
        holders.push_back(h);
    }
    probe* x = make();
    symbol* got = object_register_unique(ns, gensym(c.asked.c_str()), x);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got->name), c.expected);
    EXPECT_EQ(object_findregistered(ns, got), x);
    // The limit matters for the long case: 252 characters of the base plus the three of "[1]" make
    // exactly 255.
    EXPECT_LE(std::string(got->name).size(), 255u);
    object_unregister(x);
    for (probe* h : holders)
        object_unregister(h);
}

const std::string long_base(300, 'n');

// A free name is granted unchanged. With X and X[1] taken, X gives X[2]. A taken name that already
// ends in a bracketed number drops it and counts from 1 again, so X[5] gives X[1], or X[2] when
// X[1] is taken too. The 300-character base is shortened to make room for the suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryUnique,
    ::testing::Values(unique_case{"Free", {}, "X", "X"}, unique_case{"Taken", {"X"}, "X", "X[1]"},
                      unique_case{"TwoTaken", {"X", "X[1]"}, "X", "X[2]"},
                      unique_case{"BracketedRestarts", {"X[5]"}, "X[5]", "X[1]"},
                      unique_case{"BracketedSkipsTaken", {"X[5]", "X[1]"}, "X[5]", "X[2]"},
                      unique_case{"LongBaseIsCut", {long_base}, long_base, std::string(252, 'n') + "[1]"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegistryUniqueNames, TheFormIsUAndNineDigits)
{
    // Near misses around the accepted form: eight or ten digits, a capital U, another first
    // letter, and a letter or space among the digits.
    struct form_case {
        const char* text;
        t_atom_long unique;
    };
    const form_case cases[] = {{"u123456789", 1}, {"u000000001", 1}, {"u12345678", 0},
                               {"u1234567890", 0}, {"U123456789", 0}, {"u12345678x", 0},
                               {"x123456789", 0},  {"u1234 6789", 0}, {"", 0}};
    for (const form_case& c : cases)
        EXPECT_EQ(symbol_is_unique(gensym(c.text)), c.unique) << c.text;
    EXPECT_EQ(symbol_is_unique(nullptr), 0);
    // Names freed by other tests may wait past the pool's threshold: those come back first
    // (the debug log says so), then the counter goes on.
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(1);
    kiv::test::LogCapture log;
    symbol* a = symbol_unique();
    // Clearing the log before each call makes the check speak of the latest name alone. The cap of
    // 100000 turns a pool that keeps giving names back into a failed test instead of an endless
    // loop.
    for (int given_back = 0; log.contains("symbol_unique: reusing") && given_back < 100000; ++given_back) {
        log.clear();
        a = symbol_unique();
    }
    symbol* b = symbol_unique();
    EXPECT_FALSE(log.contains("symbol_unique: reusing"));
    // The switch is shared by the whole process, so leaving it on would change what later tests
    // find in their logs.
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(0);
    EXPECT_NE(a, b);
    EXPECT_EQ(symbol_is_unique(a), 1);
    // The last digits count up.
    EXPECT_EQ(std::stol(b->name + 4), std::stol(a->name + 4) + 1);
}

TEST_F(Registry, AttachingStoresAClientOnceAndDetachingTheLastClearsTheBit)
{
    probe* server = make();
    probe* a = make();
    probe* b = make();
    EXPECT_EQ(object_attach(ns, name, a), nullptr);  // nothing registered yet
    object_register(ns, name, server);
    EXPECT_EQ(object_attach(ns, name, a), server);
    // Attaching again succeeds but stores nothing new, so one detach is enough to undo both calls.
    EXPECT_EQ(object_attach(ns, name, a), server);
    EXPECT_EQ(client_count(ns, name), 1);
    EXPECT_EQ(object_attach(ns, name, b), server);
    EXPECT_EQ(client_count(ns, name), 2);
    EXPECT_TRUE(flags_of(server) & OBEX_FLAG_ATTACHED);
    EXPECT_EQ(server_count_of(a), 1);

    object_notify(server, gensym("changed"), b);
    const auto got = kiv::test::log().of(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, name);
    EXPECT_EQ(got[0].message, gensym("changed"));
    EXPECT_EQ(got[0].sender, server);
    EXPECT_EQ(got[0].data, b);

    EXPECT_EQ(object_detach(ns, name, a), 0);
    // The bit stands for "has at least one client", so it survives the first detach while b is
    // still attached.
    EXPECT_TRUE(flags_of(server) & OBEX_FLAG_ATTACHED);
    EXPECT_EQ(object_detach(ns, name, b), 0);
    EXPECT_FALSE(flags_of(server) & OBEX_FLAG_ATTACHED);
    EXPECT_EQ(server_count_of(a), 0);
    EXPECT_EQ(object_detach(fresh("none"), name, a), -1);
    EXPECT_EQ(object_detach(ns, name, nullptr), -1);

    object_notify(server, gensym("again"), nullptr);
    // The count is still 1, from "changed": a detached client receives nothing more.
    EXPECT_EQ(kiv::test::log().of(a).size(), 1u);
    object_unregister(server);
}

TEST_F(Registry, AnObjectAttachedToItselfHearsItsOwnNotifications)
{
    probe* x = make();
    object_register(ns, name, x);
    EXPECT_EQ(object_attach(ns, name, x), x);
    // Attaching to itself is tracked by a flag of its own, and the bit for ordinary clients stays
    // clear. Code that looks for listeners has to consider both.
    EXPECT_TRUE(flags_of(x) & OBEX_FLAG_AUTOSTIMULATE);
    EXPECT_FALSE(flags_of(x) & OBEX_FLAG_ATTACHED);
    object_notify(x, gensym("ping"), nullptr);
    const auto got = kiv::test::log().of(x);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, name);
    EXPECT_EQ(got[0].sender, x);
    EXPECT_EQ(object_detach(ns, name, x), 0);
    EXPECT_FALSE(flags_of(x) & OBEX_FLAG_AUTOSTIMULATE);
    object_unregister(x);
}

TEST_F(Registry, ServerListsFollowAttachingAndFreeing)
{
    probe* client = make();
    std::vector<probe*> servers;
    for (int i = 0; i < 3; ++i) {
        probe* s = make();
        symbol* n = fresh("server");
        object_register(ns, n, s);
        object_attach(ns, n, client);
        servers.push_back(s);
    }
    EXPECT_EQ(server_count_of(client), 3);
    object_detach_byptr(client, servers[0]);
    EXPECT_EQ(server_count_of(client), 2);
    object_detach_byptr(client, servers[1]);
    EXPECT_EQ(server_count_of(client), 1);
    // With one server left, the field holds that server's pointer itself. Code reading it must go
    // by server_count. Servers 0 and 1 were detached first, so the survivor is the one attached
    // last.
    EXPECT_EQ(info_of(client)->servers, servers[2]);
    // Goes back from one server to three, so that freeing the client has to leave several servers.
    object_attach_byptr(client, servers[0]);
    object_attach_byptr(client, servers[1]);

    // A freed client leaves every server.
    freeobject(client);
    for (probe* s : servers) {
        symbol* n = nullptr;
        ASSERT_EQ(object_findregisteredbyptr(nullptr, &n, s), 0);
        EXPECT_EQ(client_count(ns, n), 0);
        EXPECT_FALSE(flags_of(s) & OBEX_FLAG_ATTACHED);
        // A leftover client entry would make this call reach freed memory, since the probe's
        // notify method writes into the client.
        object_notify(s, gensym("after"), nullptr);
    }
    EXPECT_TRUE(kiv::test::log().of(client).empty());
}

TEST_F(Registry, FreeingAServerTellsItsClientsAndEmptiesTheirLists)
{
    probe* server = make();
    probe* client = make();
    object_register(ns, name, server);
    object_attach(ns, name, client);
    freeobject(server);
    // The order matters to clients: "willfree" comes first, then "free", and afterwards the server
    // is gone from the client's list.
    EXPECT_EQ(heard(client), (std::vector<std::string>{"willfree", "free"}));
    EXPECT_EQ(server_count_of(client), 0);
    EXPECT_EQ(object_findregistered(ns, name), nullptr);
}

TEST_F(Registry, AttachingByPointer)
{
    probe* server = make("regprobe_server");
    probe* client = make("regprobe_client");
    {
        LogCapture log;
        // Attaching by pointer needs a registered server. Otherwise it returns -1 and logs both
        // class names, hence the distinct classes above.
        EXPECT_EQ(object_attach_byptr(client, server), -1);
        EXPECT_TRUE(log.contains("object_attach_byptr: regprobe_server is not registered. trying to attach regprobe_client"));
    }
    EXPECT_EQ(object_detach_byptr(client, server), -1);
    // Registers the server in the given namespace under a generated unique name, then attaches, so
    // the name has to be looked up afterwards.
    EXPECT_EQ(object_attach_byptr_register(client, server, ns), 0);
    symbol* n = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(nullptr, &n, server), 0);
    EXPECT_EQ(symbol_is_unique(n), 1);
    EXPECT_EQ(client_count(ns, n), 1);
    EXPECT_EQ(object_detach_byptr(client, server), 0);
    EXPECT_EQ(client_count(ns, n), 0);
    object_unregister(server);
}

TEST_F(Registry, NotifyingAnInvalidOrPlainObject)
{
    EXPECT_EQ(object_notify(nullptr, gensym("x"), nullptr), -1);
    probe* x = make();
    // Having no clients is not an error: the result is 0, against -1 for a null object.
    EXPECT_EQ(object_notify(x, gensym("x"), nullptr), 0);
    EXPECT_TRUE(kiv::test::log().of(x).empty());
}

struct forward_case {
    const char* label;
    t_atom_ulong flags;
    bool forwarded;
};

class RegistryBoxForward : public Registry, public ::testing::WithParamInterface<forward_case> {};

TEST_P(RegistryBoxForward, BoxObjectsForwardToTheirBoxClients)
{
    probe* box = make();
    probe* watcher = make();
    symbol* box_name = fresh("box");
    object_register(ns, box_name, box);
    object_attach(ns, box_name, watcher);
    // The label goes into the class name because probe_class keeps classes by name and ignores the
    // flags once a name exists. Sharing one name would give each case the flags of the first.
    probe* x = make(std::string("regprobe_") + GetParam().label, GetParam().flags);
    object_obex_store(x, gensym("#B"), box);
    object_notify(x, gensym("attr_modified"), x);
    const auto got = kiv::test::log().of(watcher);
    if (GetParam().forwarded) {
        ASSERT_EQ(got.size(), 1u);
        // Box clients see the box as the sender, under the box's registered name. The object that
        // was really notified arrives as the data.
        EXPECT_EQ(got[0].sender, box);
        EXPECT_EQ(got[0].data, x);
        EXPECT_EQ(got[0].name, box_name);
    } else {
        EXPECT_TRUE(got.empty());
    }
    // Drops the link before teardown, which frees the box ahead of x because it was made first.
    object_obex_store(x, gensym("#B"), nullptr);
    object_unregister(box);
}

// The box flag alone causes forwarding. Adding the UI flag turns it off, and a class without
// either flag does not forward.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryBoxForward,
                         ::testing::Values(forward_case{"box", CLASS_FLAG_BOX, true},
                                           forward_case{"ui", CLASS_FLAG_BOX | CLASS_FLAG_UI, false},
                                           forward_case{"plain", 0, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Registry, SubscriptionsWithAClassAttachOnlyToThatClass)
{
    probe* subscriber = make();
    EXPECT_EQ(object_subscribe(ns, name, gensym("regprobe_foo"), subscriber), nullptr);
    EXPECT_EQ(object_subscribe(ns, name, gensym("regprobe_foo"), subscriber), nullptr);  // already there

    probe* bar = make("regprobe_bar");
    object_register(ns, name, bar);
    // The subscription waits for regprobe_foo, so an object of another class under the same name
    // is neither attached to nor announced.
    EXPECT_EQ(client_count(ns, name), 0);
    EXPECT_TRUE(heard(subscriber).empty());
    object_unregister(bar);

    probe* foo = make("regprobe_foo");
    object_register(ns, name, foo);
    EXPECT_EQ(client_count(ns, name), 1);
    const auto got = kiv::test::log().of(subscriber);
    // One announcement despite two subscribe calls, so the repeated subscription was not stored
    // twice.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, gensym("subscribe_attach"));
    EXPECT_EQ(got[0].sender, foo);
    EXPECT_EQ(got[0].data, foo);

    // A null class also removes a subscription made with a class. Unsubscribing detaches the
    // client as well, and a second call finds nothing and returns -1.
    EXPECT_EQ(object_unsubscribe(ns, name, nullptr, subscriber), 0);
    EXPECT_EQ(client_count(ns, name), 0);
    EXPECT_EQ(object_unsubscribe(ns, name, nullptr, subscriber), -1);
    EXPECT_EQ(object_regob_subscription_entry_lookup(ns, name), nullptr);
    object_unregister(foo);
}

TEST_F(Registry, SubscribingToARegisteredNameAttachesAtOnce)
{
    probe* x = make("regprobe_bar");
    probe* subscriber = make();
    object_register(ns, name, x);
    // A null class accepts whatever is registered. Since the name is already taken, the object is
    // returned and the announcement sent during the call.
    EXPECT_EQ(object_subscribe(ns, name, nullptr, subscriber), x);
    EXPECT_EQ(client_count(ns, name), 1);
    const auto got = kiv::test::log().of(subscriber);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, gensym("subscribe_attach"));
    EXPECT_EQ(got[0].name, name);

    // Re-registering after the object went attaches the subscriber again, whatever the class.
    object_unregister(x);
    probe* y = make("regprobe_other");
    object_register(ns, name, y);
    // The subscription outlives the object it was attached to and applies to the next one
    // registered under the name.
    EXPECT_EQ(client_count(ns, name), 1);
    object_unsubscribe(ns, name, nullptr, subscriber);
    object_unregister(y);
}

TEST_F(Registry, TracePostsOnlyWithTheDebugSwitch)
{
    probe* x = make();
    {
        LogCapture log;
        object_register(ns, name, x);
        EXPECT_FALSE(log.contains("registering: "));
        object_unregister(x);
    }
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(1);
    {
        LogCapture log;
        // Registering twice is needed to see all three messages: the first unregister lowers the
        // count from 2 to 1, the second removes the entry.
        object_register(ns, name, x);
        object_register(ns, name, x);
        object_unregister(x);
        object_unregister(x);
        EXPECT_TRUE(log.contains(std::string("registering: ") + name->name));
        EXPECT_TRUE(log.contains(std::string("unregistering: ") + name->name));
        EXPECT_TRUE(log.contains(std::string("decrementing: ") + name->name));
    }
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(0);
}

}  // namespace
