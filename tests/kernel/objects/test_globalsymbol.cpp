// Global symbols: references before and after binding, rebinding, unbinding, records freed
// with their last use, one record per (name, class) pair, and notifying across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "classes/globalsymbol.h"
#include "support/log_capture.h"
#include "test_registry_support.h"

using kiv::test::new_probe;
using kiv::test::probe;
using kiv::test::server_count_of;
using kiv::test::unique_name;

namespace {

// Exercises records that link a name and class to the object bound there and to the users that
// reference it. Binding, unbinding and notifying reach the users as messages from the record,
// which probes write to a shared log that the tests read back. A record lasts while it has a
// binding or a reference, so the tests pair references with dereferences of the same name and
// class. The fixture frees the probes that are left.
class GlobalSymbol : public ::testing::Test {
protected:
    // The log is shared between tests, so messages from an earlier one would otherwise count here.
    void SetUp() override { kiv::test::log().clear(); }
    void TearDown() override
    {
        // Skips probes the log already lists as freed, which would otherwise be freed twice.
        for (void* x : owned)
            if (!kiv::test::log().was_freed(x))
                object_free(x);
    }
    probe* make(const std::string& classname)
    {
        probe* p = new_probe(classname);
        owned.push_back(p);
        return p;
    }
    // The binding record a referencing object is attached to (its only server).
    static t_globalsymbol* record_of(void* user)
    {
        if (server_count_of(user) != 1)
            return nullptr;
        // With a single server the field holds that object itself, so the cast gives the record. A
        // user of two names would have two servers and get null above.
        return static_cast<t_globalsymbol*>(kiv::test::info_of(user)->servers);
    }
    std::vector<std::string> heard(void* x) { return kiv::test::log().messages(x); }

    // The fixture is built anew for each test, so each gets its own name and finds no record from
    // another.
    std::string name = unique_name("buffer");
    std::vector<void*> owned;
};

TEST_F(GlobalSymbol, AReferenceBeforeTheBindingWaitsForIt)
{
    probe* user = make("gsuser");
    probe* provider = make("gsbuffer");
    // Null means only that nothing is bound yet; the reference is still counted and attaches the
    // user to a new record.
    EXPECT_EQ(globalsymbol_reference(user, name.c_str(), "gsbuffer"), nullptr);
    t_globalsymbol* record = record_of(user);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->refcount, 1);
    EXPECT_EQ(record->bound, nullptr);
    EXPECT_EQ(globalsymbol_getname(record), gensym(name.c_str()));

    // Binding takes no class argument: the provider's own class must match the one named in the
    // reference, "gsbuffer" here.
    EXPECT_EQ(globalsymbol_bind(provider, name.c_str()), 0);
    const auto got = kiv::test::log().of(user);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, gensym("globalsymbol_binding"));
    EXPECT_EQ(got[0].sender, record);
    EXPECT_EQ(got[0].data, provider);
    symbol* registered = nullptr;
    // The record is registered under a generated unique symbol and not under the test's name, so
    // that symbol has to be looked up by pointer. The notification carries it as well.
    ASSERT_EQ(object_findregisteredbyptr(nullptr, &registered, record), 0);
    EXPECT_EQ(got[0].name, registered);
    EXPECT_EQ(symbol_is_unique(registered), 1);

    // A second reference gets the bound object at once.
    probe* second = make("gsuser");
    EXPECT_EQ(globalsymbol_reference(second, name.c_str(), "gsbuffer"), provider);
    // Two users give 2 although an object is bound too: the binding is not counted as a reference.
    EXPECT_EQ(record->refcount, 2);

    // Rebinding another object of the class replaces it and notifies again, quietly.
    probe* replacement = make("gsbuffer");
    {
        // The inner scope limits the capture to this one bind, which must log nothing.
        kiv::test::LogCapture log;
        EXPECT_EQ(globalsymbol_bind(replacement, name.c_str()), 0);
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(record->bound, replacement);
    // A replacement is announced as a second binding, with no unbinding in between.
    EXPECT_EQ(heard(user), (std::vector<std::string>{"globalsymbol_binding", "globalsymbol_binding"}));

    // Only the replacement needs unbinding, as it has already displaced the first provider.
    globalsymbol_unbind(replacement, name.c_str());
    globalsymbol_dereference(second, name.c_str(), "gsbuffer");
    globalsymbol_dereference(user, name.c_str(), "gsbuffer");
    EXPECT_EQ(server_count_of(user), 0);
}

TEST_F(GlobalSymbol, UnbindingKeepsTheRecordWhileReferencesRemain)
{
    probe* user = make("gsuser");
    probe* provider = make("gsbuffer");
    globalsymbol_bind(provider, name.c_str());
    // The object is already bound, so it is returned directly and no binding message follows. That
    // is why the unbinding is the only message heard below.
    EXPECT_EQ(globalsymbol_reference(user, name.c_str(), "gsbuffer"), provider);
    t_globalsymbol* record = record_of(user);
    ASSERT_NE(record, nullptr);

    globalsymbol_unbind(provider, name.c_str());
    EXPECT_EQ(heard(user), std::vector<std::string>{"globalsymbol_unbinding"});
    EXPECT_EQ(record_of(user), record);
    EXPECT_EQ(record->bound, nullptr);

    probe* late = make("gsuser");
    EXPECT_EQ(globalsymbol_reference(late, name.c_str(), "gsbuffer"), nullptr);
    // A reference made while nothing is bound joins the record the first user keeps alive.
    EXPECT_EQ(record_of(late), record);
    globalsymbol_dereference(late, name.c_str(), "gsbuffer");
    globalsymbol_dereference(user, name.c_str(), "gsbuffer");
}

TEST_F(GlobalSymbol, TheLastDereferenceFreesTheRecord)
{
    probe* a = make("gsuser");
    probe* b = make("gsuser");
    globalsymbol_reference(a, name.c_str(), "gsbuffer");
    globalsymbol_reference(b, name.c_str(), "gsbuffer");
    t_globalsymbol* record = record_of(a);
    symbol* first_name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(nullptr, &first_name, record), 0);

    // Detaches only this user. The record stays for the other one, which is not told.
    globalsymbol_dereference(a, name.c_str(), "gsbuffer");
    EXPECT_EQ(server_count_of(a), 0);
    EXPECT_EQ(record_of(b), record);
    EXPECT_TRUE(heard(b).empty());

    globalsymbol_dereference(b, name.c_str(), "gsbuffer");
    EXPECT_EQ(server_count_of(b), 0);
    // The record is gone, so it is looked up by its saved name and its old pointer is not used.
    EXPECT_EQ(object_findregistered(gensym("nobox"), first_name), nullptr);

    // A new reference makes a new record under a new unique name.
    globalsymbol_reference(a, name.c_str(), "gsbuffer");
    symbol* second_name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(nullptr, &second_name, record_of(a)), 0);
    // Compares the names because a new record could be given the old one's address.
    EXPECT_NE(second_name, first_name);
    globalsymbol_dereference(a, name.c_str(), "gsbuffer");

    // A binding without references goes with its unbinding.
    probe* provider = make("gsbuffer");
    globalsymbol_bind(provider, name.c_str());
    globalsymbol_unbind(provider, name.c_str());
    globalsymbol_reference(a, name.c_str(), "gsbuffer");
    EXPECT_EQ(record_of(a)->bound, nullptr);
    globalsymbol_dereference(a, name.c_str(), "gsbuffer");
}

// The label becomes part of the test name, so it may hold only letters, digits and underscores.
struct pair_case {
    const char* label;
    const char* name_a;
    const char* class_a;
    const char* name_b;
    const char* class_b;
};

class GlobalSymbolPairs : public GlobalSymbol, public ::testing::WithParamInterface<pair_case> {};

// Each (name, class) pair has its own record, also when "name_class" texts coincide.
TEST_P(GlobalSymbolPairs, EachPairHasItsOwnRecord)
{
    const pair_case& c = GetParam();
    // One prefix for both names keeps them apart from other tests and still lets the joined texts
    // of a case coincide.
    const std::string prefix = unique_name("p");
    const std::string name_a = prefix + c.name_a;
    const std::string name_b = prefix + c.name_b;
    probe* a = make(c.class_a);
    probe* b = make(c.class_b);
    probe* user_a = make("gsuser");
    probe* user_b = make("gsuser");
    // Capture starts before the first bind, so a complaint from either bind would be caught.
    kiv::test::LogCapture log;
    EXPECT_EQ(globalsymbol_bind(a, name_a.c_str()), 0);
    EXPECT_EQ(globalsymbol_bind(b, name_b.c_str()), 0);
    EXPECT_FALSE(log.contains("already bound"));
    EXPECT_EQ(globalsymbol_reference(user_a, name_a.c_str(), c.class_a), a);
    EXPECT_EQ(globalsymbol_reference(user_b, name_b.c_str(), c.class_b), b);
    EXPECT_NE(record_of(user_a), record_of(user_b));
    globalsymbol_dereference(user_a, name_a.c_str(), c.class_a);
    globalsymbol_dereference(user_b, name_b.c_str(), c.class_b);
    globalsymbol_unbind(a, name_a.c_str());
    globalsymbol_unbind(b, name_b.c_str());
}

// In the second case "a_b" with "gs_c" and "a" with "b_gs_c" both join to "a_b_gs_c". A record
// looked up by the joined text would be shared; one looked up by the pair is not.
INSTANTIATE_TEST_SUITE_P(Cases, GlobalSymbolPairs,
                         ::testing::Values(pair_case{"TwoClassesOneName", "buf", "gsbuffer", "buf", "gsother"},
                                           pair_case{"JoinedTextsCoincide", "a_b", "gs_c", "a", "b_gs_c"}),
                         [](const auto& info) { return std::string(info.param.label); });

// An empty or null name creates nothing: references return null, binding returns -1 and the user
// gains no server. With a real name, a notification reaches the user with the record as sender and
// the caller's data passed through.
TEST_F(GlobalSymbol, EmptyNamesAndNotifying)
{
    probe* provider = make("gsbuffer");
    probe* user = make("gsuser");
    EXPECT_EQ(globalsymbol_reference(user, "", "gsbuffer"), nullptr);
    EXPECT_EQ(globalsymbol_reference(user, nullptr, "gsbuffer"), nullptr);
    EXPECT_EQ(globalsymbol_bind(provider, ""), -1);
    globalsymbol_unbind(provider, "");
    globalsymbol_notify(provider, "", gensym("x"), nullptr);
    EXPECT_EQ(server_count_of(user), 0);

    // Notifying a name nobody uses does nothing.
    globalsymbol_notify(provider, name.c_str(), gensym("changed"), nullptr);

    globalsymbol_bind(provider, name.c_str());
    // Referencing after the bind means no binding message, so "changed" is the only entry
    // expected.
    globalsymbol_reference(user, name.c_str(), "gsbuffer");
    globalsymbol_notify(provider, name.c_str(), gensym("changed"), provider);
    const auto got = kiv::test::log().of(user);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, gensym("changed"));
    EXPECT_EQ(got[0].sender, record_of(user));
    EXPECT_EQ(got[0].data, provider);
    globalsymbol_dereference(user, name.c_str(), "gsbuffer");
    globalsymbol_unbind(provider, name.c_str());
}

// Races notifications against records that come and go. A record disappears whenever the provider
// is unbound and the main loop has just dropped its reference, so the notifier can meet it bound,
// unbound, referenced or absent.
TEST_F(GlobalSymbol, NotifyingWhileReferencesComeAndGo)
{
    // The notifier loops without a fixed limit, so recording is off during the run and back on
    // before the test ends.
    kiv::test::log().recording = false;
    probe* provider = make("gsbuffer");
    std::vector<probe*> users;
    for (int i = 0; i < 4; ++i)
        users.push_back(make("gsuser"));
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        symbol* msg = gensym("changed");
        while (!stop.load(std::memory_order_acquire))
            globalsymbol_notify(provider, name.c_str(), msg, nullptr);
    });
    std::thread binder([&] {
        for (int r = 0; r < 500; ++r) {
            globalsymbol_bind(provider, name.c_str());
            globalsymbol_unbind(provider, name.c_str());
        }
    });
    // Takes the four users in turn, 250 rounds each. Every reference is dropped before the next is
    // made, so each user must end with no server.
    for (int r = 0; r < 1000; ++r) {
        probe* u = users[r % users.size()];
        globalsymbol_reference(u, name.c_str(), "gsbuffer");
        globalsymbol_dereference(u, name.c_str(), "gsbuffer");
    }
    // Waiting for the binder first keeps notifications running through all its 500 rounds. The
    // flag must be set before the notifier is joined, or its loop would not end.
    binder.join();
    stop = true;
    notifier.join();
    kiv::test::log().recording = true;
    for (probe* u : users)
        EXPECT_EQ(server_count_of(u), 0);
}

}  // namespace
