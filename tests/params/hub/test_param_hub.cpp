// The hub of a patcher: registration under unique long names, gathering, sorting and
// numbering, pruning of deleted parameters, and what the hub tells its clients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/param_hub.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/eventcontext.h"
#include "kiv/qelem.h"
#include "owner/param_owner.h"
#include "param/param_setters.h"
#include "../param/param_fixture.h"
#include "kiv/jediting.h"
#include "kiv/jloadbang.h"
#include "patcher/support/recorder_boxes.h"
#include "patcher/support/replacement.h"
#include "registration/name_search.h"

namespace kiv::test {
namespace {

using namespace kiv::params;

// Every occupancy pattern of base[1..10] with several table sizes: the search ends on a free
// name, and with base[1..k] taken and nothing else it is base[k + 1].
TEST(IndexedNameSearch, EndsOnAFreeNameForEveryOccupancyPattern)
{
    // Ten indices give 1024 masks, few enough to run them all. Index 11 and above read as free in
    // taken, so a free name exists even when the mask is full.
    constexpr int kBits = 10;
    for (unsigned mask = 0; mask < (1u << kBits); ++mask) {
        // Bit n - 1 of the mask stands for index n. The range checks come first, so the shift
        // count stays between 0 and 9 whatever index the search asks for.
        const auto taken = [mask](t_atom_long n) { return n >= 1 && n <= kBits && (mask >> (n - 1)) & 1u; };
        t_atom_long count = 0;
        for (int i = 0; i < kBits; ++i)
            count += (mask >> i) & 1u;
        // The size given to the search is the number of taken names, then one and three more, as
        // in a table that also holds unrelated names. Mask 7 is tried with sizes 3, 4 and 6, and
        // the outcome has to be index 4 each time.
        for (t_atom_long size : {count, count + 1, count + 3}) {
            int probes = 0;
            const NameChoice c = search_indexed_name(size, [&](t_atom_long n) {
                ++probes;
                EXPECT_LT(probes, 1000) << "mask " << mask;
                // EXPECT_LT records the failure but does not stop the test. Answering Free from
                // the 1000th probe on makes a search that runs away end instead of hanging the
                // run.
                if (probes >= 1000)
                    return NameHolder::Free;
                return taken(n) ? NameHolder::Other : NameHolder::Free;
            });
            EXPECT_EQ(c.holder, NameHolder::Free);
            EXPECT_FALSE(taken(c.index)) << "mask " << mask << " size " << size;
            EXPECT_GE(c.index, 1);
            // This holds when the set bits form one run from bit 0, or when none is set. 7 & 8 is
            // 0, so mask 7 counts and must give index 4; 5 & 6 is 4, so mask 5 is skipped, since
            // the search may then end in the gap or beyond it.
            if ((mask & (mask + 1)) == 0) {
                EXPECT_EQ(c.index, count + 1) << "mask " << mask << " size " << size;
            }
        }
    }
}

// The probe gives the same answer for each index, so a search that accepted nothing but Free would
// never return here. The holder has to come back unchanged, because the caller treats its own
// entry and a bogus one differently from a free name.
TEST(IndexedNameSearch, AnOwnOrBogusHolderEndsTheSearchAtOnce)
{
    for (NameHolder h : {NameHolder::Self, NameHolder::Bogus}) {
        const NameChoice c = search_indexed_name(1, [h](t_atom_long) { return h; });
        EXPECT_EQ(c.holder, h);
    }
}

// Records what the hub tells its clients.
struct listener {
    object ob;
};
// Notify methods get no pointer to the running fixture, so they write through this global. SetUp
// points it at the fixture's own vector and TearDown clears it.
std::vector<std::string>* g_heard = nullptr;

// The type behind data depends on the message: a parameter object for param_add and param_remove,
// a symbol for parameter_valuemodified. Other messages are recorded by name alone and their data
// is not touched, so a new message with a payload needs its own branch. Messages are compared as
// symbols, by pointer.
void listener_notify(listener*, symbol*, symbol* msg, void*, void* data)
{
    std::string line = msg->name;
    if (msg == sym("param_add") || msg == sym("param_remove"))
        line += std::string(" ") + static_cast<t_param_object*>(data)->parameter_longname->name;
    else if (msg == sym("parameter_valuemodified"))
        line += std::string(" ") + static_cast<symbol*>(data)->name;
    g_heard->push_back(line);
}

std::vector<std::string>* g_renames = nullptr;
struct renamelistener {
    object ob;
};
// On a rename, data carries the old name while the sender already has the new one, which gives
// lines such as "vbox -> Gain[1]".
void rename_notify(renamelistener*, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == sym("rename"))
        g_renames->push_back(static_cast<symbol*>(data)->name + std::string(" -> ") +
                             static_cast<t_param_object*>(sender)->parameter_longname->name);
}

// Fixture for hub tests on the patcher p. Parameters come from named() or from param(box()), and
// the hub is looked up afresh on each use instead of being cached, because registration is what
// brings it into being.
class ParamHubTest : public ParamObjectTest {
protected:
    void SetUp() override
    {
        ParamObjectTest::SetUp();
        g_heard = &heard;
        g_renames = &renames;
    }
    void TearDown() override
    {
        // The clients go first, while the parameters and the hub they are attached to still exist.
        // The two globals are cleared last, so a notification sent during either step still finds
        // a list to write to.
        for (void* o : clients)
            object_free(o);
        ParamObjectTest::TearDown();
        g_heard = nullptr;
        g_renames = nullptr;
    }

    // A parameter named in its box, registered with the hub as at load.
    t_param_object* named(const char* name, const char* id = nullptr)
    {
        t_param_object* x = param(box(id));
        if (!x)
            return nullptr;
        // The class is made on the first call in a test and then reused for the listeners of later
        // parameters, since rename_class belongs to the fixture and starts null in each test.
        if (!rename_class) {
            rename_class = class_new("renamelistener", nullptr, nullptr, sizeof(renamelistener), nullptr, 0);
            class_addmethod(rename_class, kiv::objects::as_method(&rename_notify), "notify", atomtype_cant, 0);
            class_register(sym("nobox"), rename_class);
        }
        clients.push_back(object_alloc(rename_class));
        // The listener has to be attached before the long name is set: the rename it records is
        // sent from inside that setter, when the wanted name is taken and an indexed one is
        // chosen.
        object_attach_byptr_register(clients.back(), x, sym("nobox"));
        object_attr_setsym(x, sym("parameter_longname"), sym(name));
        return x;
    }
    // With 0 the lookup gives null when the patcher has no hub, so a test must have registered a
    // parameter, or asked with 1, before it uses the result.
    t_param_hub* hub() { return as_hub(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 0)); }
    // A box in the patcher that can hold a subpatcher.
    rbox* holder_box()
    {
        // The class has to be registered before a box of that name can be created. The box takes
        // the patcher and a dictionary as its arguments; the dictionary stays ours and is freed
        // once the box exists.
        recorder_class("holder");
        t_dictionary* d = dictionary_new();
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        auto* holder = static_cast<rbox*>(object_new_typed(sym("box"), sym("holder"), 2, av));
        object_free(d);
        return holder;
    }
    // Reads the current set, not the name table. A parameter whose box was freed still shows up
    // here until it is pruned, and a gathered set does not show until it is swapped in.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (t_param_object* x : hub()->state->current->params)
            out.push_back(x->parameter_longname->name);
        return out;
    }
    // Needs an existing hub, so it follows the first named parameter. What happened before the
    // call is not heard, which tests use to leave out the setup.
    void listen()
    {
        kivclass* c = class_new("hublistener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(c, kiv::objects::as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), c);
        clients.push_back(object_alloc(c));
        object_attach_byptr_register(clients.back(), hub(), sym("nobox"));
    }

    kivclass* rename_class = nullptr;
    std::vector<void*> clients;
    std::vector<std::string> heard;
    std::vector<std::string> renames;
};

// Four parameters ask for a name in turn and a fifth asks for Gain[1]. That name is taken, and so
// are Gain and Gain[2], so the search from the base ends on Gain[3]. The first and fourth get the
// names they asked for and therefore add no line to renames.
TEST_F(ParamHubTest, EqualNamesBecomeIndexedAndAnnounceTheRenameOnce)
{
    t_param_object* a = named("Gain");
    t_param_object* b = named("Gain");
    t_param_object* c = named("Gain");
    t_param_object* d = named("Gain[5]");
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(a->parameter_longname, sym("Gain"));
    EXPECT_EQ(b->parameter_longname, sym("Gain[1]"));
    EXPECT_EQ(c->parameter_longname, sym("Gain[2]"));
    EXPECT_EQ(d->parameter_longname, sym("Gain[5]")) << "a free name is kept";
    t_param_object* e = named("Gain[1]");
    EXPECT_EQ(e->parameter_longname, sym("Gain[3]")) << "the search uses the base before '['";
    // Each box registered under its class name first; the setter's rename is announced once.
    EXPECT_EQ(renames, (std::vector<std::string>{"vbox -> Gain[1]", "vbox -> Gain[2]", "vbox -> Gain[3]"}));
}

// An indexed name that is taken is searched again from its base, not from its index.
TEST_F(ParamHubTest, ATakenIndexedNameStartsTheSearchFromItsBase)
{
    // With Gain and Gain[5] taken, a second Gain[5] becomes Gain[1], the first free index from the
    // base, and not Gain[6].
    t_param_object* a = named("Gain");
    t_param_object* b = named("Gain[5]");
    t_param_object* c = named("Gain[5]");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b->parameter_longname, sym("Gain[5]"));
    EXPECT_EQ(c->parameter_longname, sym("Gain[1]"));
}

TEST_F(ParamHubTest, AParameterWithoutANameTakesItsScriptingNameOrAUniqueBoxName)
{
    vbox* named_box = box();
    jbox_set_varname(reinterpret_cast<object*>(named_box), sym("cutoff"));
    t_param_object* x = param(named_box);
    // An empty long name together with initialized at 0 puts the parameter back to its state
    // before loading, so that param_object_loadfn chooses a name again. The scripting name set
    // above wins over the class name that the second box falls back to.
    x->parameter_longname = sym("");
    x->initialized = 0;
    param_object_loadfn(x);
    EXPECT_EQ(x->parameter_longname, sym("cutoff"));
    t_param_object* y = param(box());
    EXPECT_EQ(y->parameter_longname, sym("vbox"));
}

TEST_F(ParamHubTest, GatherSortsByOrderThenNameAndNumbersTheAutomatable)
{
    // The parameters are created out of order on purpose, so the sorted result cannot come from
    // creation order. Order -1 then puts z ahead of a and b, which shows that the order is
    // compared before the name.
    t_param_object* b = named("b");
    t_param_object* a = named("a");
    t_param_object* stored = named("stored");
    t_param_object* first = named("z");
    for (t_param_object* x : {a, b, first}) {
        object_attr_setlong(x, sym("parameter_type"), kParamFloat);
        object_attr_setlong(x, sym("parameter_invisible"), kAutomatedAndStored);
    }
    object_attr_setlong(first, sym("parameter_order"), -1);
    object_attr_setlong(stored, sym("parameter_type"), kParamInt);
    object_attr_setlong(stored, sym("parameter_invisible"), kStoredOnly);
    EXPECT_EQ(param_hub_has_gathered(hub()), 0);
    // Gathering builds a new set and the swap makes it the current one. Both calls are needed
    // before names(), automatable_count and the indices can be read.
    param_hub_gather(hub(), 0);
    param_hub_swap_data(hub());
    EXPECT_EQ(param_hub_has_gathered(hub()), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"z", "a", "b", "stored"}));
    EXPECT_EQ(hub()->state->current->automatable_count, 3);
    EXPECT_EQ(first->parameter_index, 0);
    EXPECT_EQ(a->parameter_index, 1);
    EXPECT_EQ(b->parameter_index, 2);
    // Stored-only parameters follow the automatable ones and take no number, so the indices 0 to 2
    // match automatable_count and -1 marks a parameter without a place among them.
    EXPECT_EQ(stored->parameter_index, -1);
    EXPECT_EQ(text_of(b, "parameter_index"), "2");
    t_param_object* found = nullptr;
    object_method(hub(), sym("getnamedparameter"), sym("a"), &found);
    EXPECT_EQ(found, a);
}

TEST_F(ParamHubTest, ADeletedParameterIsIgnoredThenPrunedByTheNextGather)
{
    named("keep");
    vbox* doomed = box();
    object_attr_setsym(param(doomed), sym("parameter_longname"), sym("gone"));
    param_hub_gather(hub(), 0);
    param_hub_swap_data(hub());
    // Listening starts after the first gather, so heard holds only what the deletion and the
    // second gather bring.
    listen();
    object_free(doomed);
    // Freeing the box turns its parameter bogus but leaves it listed. The hub already answers for
    // the remaining parameter alone, while names() shows both until the next gather and swap.
    EXPECT_EQ(param_hub_hasparameters(hub()), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"gone", "keep"}));
    param_hub_gather(hub(), 0);
    param_hub_swap_data(hub());
    EXPECT_EQ(names(), (std::vector<std::string>{"keep"}));
    void* left = nullptr;
    // A nonzero result from hashtab_lookup means the key was not found: pruning has to clear the
    // name table as well as the current set, or the name would stay occupied.
    EXPECT_NE(hashtab_lookup(hub_name_table(reinterpret_cast<object*>(p)), sym("gone"), &left), 0);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "param_remove gone"), heard.end());
}

TEST_F(ParamHubTest, ANewBoxTakesOverTheBogusEntryOfItsName)
{
    vbox* doomed = box();
    t_param_object* old = param(doomed);
    object_attr_setsym(old, sym("parameter_longname"), sym("Gain"));
    object_free(doomed);
    // The parameter object outlives its box as a bogus entry, so old can still be read here. It is
    // not touched after the next line, where the new parameter takes over its name.
    ASSERT_EQ(old->parameter_bogus, kOwnerFreed);
    t_param_object* fresh = named("Gain");
    EXPECT_EQ(fresh->parameter_longname, sym("Gain")) << "not Gain[1]: the bogus entry gives way";
    EXPECT_EQ(fresh->parameter_bogus, kActive);
}

TEST_F(ParamHubTest, ClientsHearAddsAndValueChangesAndOneValueChangedPerQueueRun)
{
    // Registering a first parameter gives the patcher a hub for listen() to attach to. Its own
    // param_add is sent too early to be heard.
    named("one");
    listen();
    t_param_object* two = named("two");
    object_attr_setlong(two, sym("parameter_type"), kParamInt);
    // Each value set is reported at once as parameter_valuemodified, hence the count of 2, while
    // param_valuechanged waits for the queue and comes once for both.
    param_object_set_automation_value(two, 5);
    param_object_set_automation_value(two, 6);
    object_attr_setlong(two, sym("parameter_order"), 3);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "param_add two"), heard.end());
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "parameter_valuemodified two"), 2);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "param_modify"), heard.end());
    // Clearing the list here lets the last check compare it whole: the queue run must add one
    // param_valuechanged and nothing else.
    heard.clear();
    sched_dequeue();
    EXPECT_EQ(heard, (std::vector<std::string>{"param_valuechanged"}));
}


TEST_F(ParamHubTest, LoggedDeletionsArePrunedTogether)
{
    named("keep");
    vbox* doomed = box();
    object_attr_setsym(param(doomed), sym("parameter_longname"), sym("gone"));
    // From here on deletions are collected in the hub's log. The freed parameter stays listed
    // until prunedeletions removes the logged ones in one go and gives up the log, without a
    // gather.
    object_method(hub(), sym("logdeletions"));
    object_free(doomed);
    EXPECT_EQ(names(), (std::vector<std::string>{"gone", "keep"}));
    object_method(hub(), sym("prunedeletions"));
    EXPECT_EQ(names(), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(hub()->state->deletion_log, nullptr);
}

// A set gathered for a later swap (as while a plug device holds the swap back) never keeps a
// parameter freed in between: one taken over by a new box of its name, or a logged deletion.
TEST_F(ParamHubTest, AGatheredSetDropsParametersFreedBeforeTheSwap)
{
    const struct {
        const char* what;
        bool takeover;
        std::vector<std::string> listed;
    } cases[] = {{"taken over", true, {"Gain", "Solo"}}, {"pruned", false, {"Gain"}}};
    for (const auto& c : cases) {
        t_param_object* keep = named("Gain");
        vbox* doomed = box();
        object_attr_setsym(param(doomed), sym("parameter_longname"), sym("Solo"));
        param_hub_gather(hub(), 0);
        param_hub_swap_data(hub());
        object_method(hub(), sym("logdeletions"));
        // The second gather still finds the doomed box alive, so the waiting set contains its
        // parameter. Freeing the box afterwards means that set must be corrected before the swap,
        // or the swap would bring a freed parameter back into the current set.
        param_hub_gather(hub(), 0);
        object_free(doomed);
        t_param_object* successor = c.takeover ? named("Solo") : nullptr;
        if (!c.takeover)
            object_method(hub(), sym("prunedeletions"));
        param_hub_swap_data(hub());
        EXPECT_EQ(names(), c.listed) << c.what;
        // Both cases run in the same patcher. Freeing the remaining boxes and gathering once more
        // clears their bogus entries, so that Gain and Solo are free again for the next case.
        object_free(keep->owner);
        if (successor)
            object_free(successor->owner);
        param_hub_gather(hub(), 0);
        param_hub_swap_data(hub());
    }
}

// A patcher controller: the name of its transaction, and whether it is undoing or redoing.
struct hub_controller {
    object ob;
    symbol* transaction;
    t_atom_long replaying;
};

symbol* hub_controller_name(hub_controller* x)
{
    return x->transaction;
}

t_atom_long hub_controller_replaying(hub_controller* x)
{
    return x->replaying;
}

class ParamRestoreTest : public ParamHubTest {
protected:
    void SetUp() override
    {
        ParamHubTest::SetUp();
        // The registered class outlives a single test, so a later test in the same process finds
        // it by name and must not register it again.
        kivclass* c = class_findbyname(sym("nobox"), sym("hub_controller"));
        if (!c) {
            using kiv::objects::as_method;
            c = class_new("hub_controller", nullptr, nullptr, sizeof(hub_controller), nullptr, 0);
            class_addmethod(c, as_method(&hub_controller_name), "gettransactionname", atomtype_cant, 0);
            class_addmethod(c, as_method(&hub_controller_replaying), "isreplaying", atomtype_cant, 0);
            class_register(sym("nobox"), c);
        }
        controller = static_cast<hub_controller*>(object_alloc(c));
        controller->transaction = sym("");
        p->controller = reinterpret_cast<object*>(controller);
    }
    void TearDown() override
    {
        // The patcher lets go of the controller before it is freed, so nothing that the base
        // teardown does to the patcher can reach a dangling pointer.
        p->controller = nullptr;
        object_free(controller);
        ParamHubTest::TearDown();
    }

    // A deleted Int parameter named Gain, range 10..20, unit style 3.
    void delete_gain()
    {
        vbox* b = box();
        t_param_object* x = param(b);
        object_attr_setlong(x, sym("parameter_type"), kParamInt);
        set_text(x, "parameter_range", "10 20");
        object_attr_setlong(x, sym("parameter_unitstyle"), 3);
        object_attr_setsym(x, sym("parameter_longname"), sym("Gain"));
        b->value = 15;
        // Freeing the box leaves a bogus entry under Gain that keeps the type, range and unit
        // style set above. That entry is what a new box of the same name finds.
        object_free(b);
    }

    hub_controller* controller = nullptr;
};

TEST_F(ParamRestoreTest, UndoingADeletionRestoresTheStateOfTheBogusEntry)
{
    for (t_atom_long replaying : {1, 0}) {
        SCOPED_TRACE(replaying);
        delete_gain();
        // Replaying is on just while the new parameter registers, because the state is taken from
        // the bogus entry at that moment. With 1 the range comes back as 10..20; with 0 the new
        // parameter keeps its defaults, 0..127.
        controller->replaying = replaying;
        t_param_object* back = named("Gain");
        controller->replaying = 0;
        EXPECT_EQ(back->parameter_longname, sym("Gain"));
        EXPECT_EQ(back->parameter_bogus, kActive) << "the entry's deleted state stays with the entry";
        EXPECT_EQ(back->parameter_mmin, replaying ? 10 : 0);
        EXPECT_EQ(back->parameter_mmax, replaying ? 20 : 127);
        EXPECT_EQ(back->parameter_unitstyle, replaying ? 3 : kUnitNative);
        EXPECT_EQ(back->parameter_type, replaying ? kParamInt : kParamBlob);
        // Frees the new box and prunes its entry, so the second pass meets the entry left by its
        // own delete_gain and not one from the first pass.
        object_free(reinterpret_cast<object*>(back->owner));
        param_hub_gather(hub(), 0);
        param_hub_swap_data(hub());
    }
}

// A box replaced by another (its parameter left in state 3) while the replacement loads.
TEST_F(ParamRestoreTest, AReplacementKeepsTheNameAndPositionAndAppliesTheCachedValue)
{
    for (const char* name : {"Alpha", "Gain", "Zeta"}) {
        // Each box gets its parameter's name as its id too. The replacement is later created with
        // the id Gain and no long name, so the id is what links it to the box it replaces.
        t_param_object* x = named(name, name);
        object_attr_setlong(x, sym("parameter_type"), kParamFloat);
        object_attr_setlong(x, sym("parameter_invisible"), kAutomatedAndStored);
    }
    param_hub_gather(hub(), 0);
    param_hub_swap_data(hub());
    vbox* old = reinterpret_cast<vbox*>(hub()->state->current->automatable[1]->owner);
    ASSERT_EQ(hub()->state->current->automatable[1]->parameter_longname, sym("Gain"));
    old->value = 15;
    // The transaction name is set just around the free: it is read while the box goes away, and it
    // makes this deletion count as the first half of a replacement.
    controller->transaction = sym("Paste replace");
    object_free(old);
    controller->transaction = sym("");
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, 0, 0, p);
    vbox* fresh = box("Gain");
    eventcontext_end();
    t_param_object* x = param(fresh);
    EXPECT_EQ(x->parameter_longname, sym("Gain")) << "the name the replaced box had";
    // Sorted by name, the automatable parameters are Alpha, Gain and Zeta, so Gain has index 1.
    // The new parameter has to stand there with no gather in between.
    EXPECT_EQ(hub()->state->current->automatable[1], x) << "its place among the automatable parameters";
    EXPECT_EQ(fresh->value, 15) << "the replaced box's value";
}

TEST_F(ParamRestoreTest, DuringATopLevelLoadTheInitialValueWaitsForTheGather)
{
    vbox* b = box();
    t_param_object* x = param(b);
    object_attr_setlong(x, sym("parameter_type"), kParamInt);
    // The box holds 0 and the enabled initial value is 7, so the value shows whether the initial
    // value was applied. Each change of the long name below is an occasion to apply it.
    b->value = 0;
    x->parameter_initial_enable = 1;
    atom seven;
    atom_setlong(&seven, 7);
    x->initial_value = atomarray_new(1, &seven);
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, 0, 0, p);
    object_attr_setsym(x, sym("parameter_longname"), sym("Loading"));
    EXPECT_EQ(b->value, 0) << "the hub has not gathered";
    param_hub_gather(hub(), 0);
    param_hub_swap_data(hub());
    object_attr_setsym(x, sym("parameter_longname"), sym("Gathered"));
    eventcontext_end();
    EXPECT_EQ(b->value, 7);
    // Back to 0, so that a 7 after the next rename must come from that rename. It takes place
    // outside the loading context.
    b->value = 0;
    object_attr_setsym(x, sym("parameter_longname"), sym("NotLoading"));
    EXPECT_EQ(b->value, 7);
}

TEST_F(ParamHubTest, ANameTakenFromAnActiveParameterIsReportedOnceAndListedOnce)
{
    t_param_object* first = named("A");
    t_param_object* second = named("B");
    t_hashtab* table = hub_name_table(reinterpret_cast<object*>(p));
    // Sets up by hand what registration normally prevents: A leaves the table while its parameter
    // stays active and listed. Storing the second parameter under A then makes the hub meet an
    // active parameter in that place.
    hashtab_chuckkey(table, sym("A"));
    first->registration_key = sym("");  // its box keeps it
    core.lines.clear();
    hashtab_storeflags(table, sym("A"), second, HASHTAB_FLAG_REFERENCE);
    const std::string error = "attempting to replace a non-bogus object in param_hub_add_parameter!";
    EXPECT_EQ(std::count_if(core.lines.begin(), core.lines.end(),
                            [&](const std::string& l) { return l.find(error) != std::string::npos; }),
              1);
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "B"})) << "B took A's place; A is gone";
    hashtab_chuckkey(table, sym("A"));
    // Both list entries are the same object, so dropping the last one leaves it listed once. With
    // the extra key removed too, teardown starts from a consistent hub.
    hub()->state->current->params.pop_back();
}

// A subpatcher's hub, made before the subpatcher knew its holder, gives way to the holder's hub:
// its name table and its hub go.
TEST_F(ParamHubTest, TheHolderRemovesTheHubsOfItsSubpatchers)
{
    t_jpatcher* sub = new_patcher();
    rbox* holder = holder_box();
    ASSERT_NE(holder, nullptr);
    // While the subpatcher has no box it counts as a top-level patcher and gets a hub and a name
    // table of its own. The link to its holder is made after that, to produce the two hubs that
    // param_hub_highlander has to reduce to one.
    ASSERT_NE(parameter_get_hub_for_patcher(reinterpret_cast<object*>(sub), 1), nullptr);
    holder->sub = sub;
    sub->box = reinterpret_cast<object*>(holder);
    ASSERT_NE(hub_name_table(reinterpret_cast<object*>(sub)), nullptr);
    ASSERT_NE(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1), nullptr);
    param_hub_highlander(hub());
    EXPECT_EQ(parameter_get_hub_for_patcher(reinterpret_cast<object*>(sub), 0), nullptr);
    EXPECT_EQ(hub_name_table(reinterpret_cast<object*>(sub)), nullptr);
    EXPECT_NE(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 0), nullptr) << "the holder keeps its own";
}

// Replacing a box that holds a subpatcher prunes the parameters deleted with it at once,
// without waiting for a gather; a patcher about to be freed first turns the parameters of its
// boxes bogus.
TEST_F(ParamHubTest, ReplacingASubpatcherBoxPrunesItsParametersAndPreparingToFreeBogusifies)
{
    rbox* holder = holder_box();
    ASSERT_NE(holder, nullptr);
    t_jpatcher* sub = new_patcher();
    // The link goes both ways and is made before the inner box is created, so that its parameter
    // registers with the holder's hub from the start. The table size of 2 below confirms it.
    holder->sub = sub;
    sub->box = reinterpret_cast<object*>(holder);
    t_param_object* inner = param(box(nullptr, sub));
    ASSERT_NE(inner, nullptr);
    object_attr_setsym(inner, sym("parameter_longname"), sym("Inner"));
    t_param_object* outer = named("Outer");
    t_hashtab* table = hub_name_table(reinterpret_cast<object*>(p));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(hashtab_getsize(table), 2) << "the subpatcher's parameter is the holder's";

    atom args[2];
    atom_setobj(args, replacement("@kivclass vbox"));
    atom_setobj(args + 1, holder);
    ASSERT_EQ(jpatcher_replace(p, sym("replace"), 2, args), 0);
    object_free(atom_getobj(args));
    void* found = nullptr;
    EXPECT_NE(hashtab_lookup(table, sym("Inner"), &found), 0) << "pruned with its subpatcher";
    EXPECT_EQ(hashtab_lookup(table, sym("Outer"), &found), 0);

    // After this call the boxes' parameters still exist as objects but are bogus and have no
    // owner, so outer can be read while the hub reports no parameters.
    jpatcher_preparetofree(p);
    EXPECT_NE(outer->parameter_bogus, kActive);
    EXPECT_EQ(outer->owner, nullptr);
    EXPECT_EQ(param_hub_hasparameters(hub()), 0);
}

// A hub's plug device is its patcher's; a parameter's is its owner's patcher's.
TEST_F(ParamHubTest, AHubAsksItsPatcherForThePlugDevice)
{
    t_param_object* x = named("Gain");
    ASSERT_NE(x, nullptr);
    t_jpatcher* device = new_patcher();
    object_obex_storeflags(p, sym("##plugdevice##"), device, 2);
    for (object* asked : {reinterpret_cast<object*>(hub()), reinterpret_cast<object*>(x)}) {
        object* found = nullptr;
        object_parameter_getplugdevice(asked, &found);
        EXPECT_EQ(found, reinterpret_cast<object*>(device)) << object_classname(asked)->name;
    }
    // The entry is cleared before the device is freed, so the patcher is not left pointing at a
    // freed object during teardown.
    object_obex_storeflags(p, sym("##plugdevice##"), nullptr, 2);
    object_free(device);
}

}  // namespace
}  // namespace kiv::test
