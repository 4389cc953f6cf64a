// The snapshot list of a patcher: what its hub allows, what a restore tells the patcher's
// clients, devalidation by the hub, and the restore after a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../param/param_fixture.h"
#include "kiv/jaccess.h"
#include "kiv/jloadbang.h"
#include "kiv/json.h"
#include "kiv/qelem.h"
#include "kiv/snapshots.h"

namespace kiv::test {
namespace {

using kiv::objects::as_method;

// Records the notifications of the patcher it is attached to.
struct hearer {
    object ob;
};
// Points at the running test's list and is null between tests, so a late notification is dropped.
// It is global because the notify method receives no pointer to the fixture.
std::vector<std::string>* g_heard = nullptr;

void hearer_notify(hearer*, symbol*, symbol* msg, void*, void*)
{
    if (g_heard)
        g_heard->push_back(msg->name);
}

kivclass* hearer_class()
{
    // The static local registers the class once per process, and every test that listens reuses
    // it.
    static kivclass* c = [] {
        kivclass* k = class_new("snaphearer", nullptr, nullptr, sizeof(hearer), nullptr, 0);
        class_addmethod(k, as_method(&hearer_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

// The payload value a box's own snapshot list last applied ("v"), -1 for none.
t_atom_long g_child_value = -1;

// Stands in for a box's own payload method and leaves the value in the global, where the test can
// read it after the restore.
void* child_apply(object*, t_dictionary* payload)
{
    dictionary_getlong(payload, sym("v"), &g_child_value);
    return nullptr;
}

class PatcherSnapshots : public ParamObjectTest {
protected:
    void SetUp() override
    {
        ParamObjectTest::SetUp();
        g_heard = &heard;
    }
    // The listener is detached while the patcher still exists, so before the base class tears
    // down. It is detached from p, so a test that listens to another patcher must detach and free
    // the listener itself and set it to null.
    void TearDown() override
    {
        if (listener) {
            object_detach_byptr(listener, p);
            object_free(listener);
        }
        g_heard = nullptr;
        ParamObjectTest::TearDown();
        // Serves work that is still queued, so that it does not run in the middle of the next
        // test.
        sched_dequeue();
    }
    void listen(t_jpatcher* to)
    {
        listener = static_cast<object*>(object_alloc(hearer_class()));
        object_attach_byptr_register(listener, to, sym("nobox"));
    }
    static t_atom_long count_of(t_jpatcher* x)
    {
        // The count comes back in the pointer value itself; it is not an address.
        return reinterpret_cast<t_atom_long>(object_method(x, sym("getnumsnapshots")));
    }
    // The arguments are taken by value, which gives the call a writable atom array that lives
    // until it returns.
    static void message(t_jpatcher* x, const char* s, std::vector<atom> args = {})
    {
        object_method_typed(x, sym(s), static_cast<long>(args.size()), args.data(), nullptr);
    }
    bool heard_after_restore() const
    {
        // Searches the whole list, because other notifications may arrive before or after the one
        // that matters.
        for (const std::string& h : heard)
            if (h == "aftersnapshotrestore")
                return true;
        return false;
    }

    std::vector<std::string> heard;
    object* listener = nullptr;
};

TEST_F(PatcherSnapshots, AHubWithParametersLetsThePatcherSnapshot)
{
    // The list is there even without parameters, so the refusal below does not come from a missing
    // list.
    ASSERT_NE(jpatcher_get_snapshotlist(reinterpret_cast<object*>(p)), nullptr);
    message(p, "addsnapshot");
    message(p, "snapshot");
    EXPECT_EQ(count_of(p), 0) << "no parameters: refused silently";
    EXPECT_TRUE(core.lines.empty());

    ASSERT_NE(box("obj-1"), nullptr);
    // With a box and a hub in place, the same message that was refused above now adds a snapshot.
    ASSERT_NE(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1), nullptr);
    message(p, "addsnapshot");
    ASSERT_EQ(count_of(p), 1);
    t_dictionary* value = nullptr;
    ASSERT_EQ(snapshotlist_momentary_snapshot(jpatcher_get_snapshotlist(reinterpret_cast<object*>(p)), &value), 0);
    EXPECT_STREQ(snapshot_gettype(value)->name, "patcher");
    // Symbols are unique per name, so comparing the pointers compares the names.
    EXPECT_EQ(snapshot_getorigin(value), jpatcher_get_name(reinterpret_cast<object*>(p)));
    object* payload = nullptr;
    dictionary_getdictionary(value, sym("snapshot"), &payload);
    EXPECT_TRUE(dictionary_entryisdictionary(reinterpret_cast<t_dictionary*>(payload), sym("valuedictionary")));
    // The payload lies inside this dictionary and goes with it, so it is not freed separately.
    object_free(value);
}

TEST_F(PatcherSnapshots, ARestoreTellsTheClientsAndTheHubDevalidates)
{
    ASSERT_NE(box("obj-1"), nullptr);
    object* hub = parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1);
    ASSERT_NE(hub, nullptr);
    message(p, "addsnapshot");
    ASSERT_EQ(count_of(p), 1);
    listen(p);

    // The data pointer serves as a flag: null marks a change that leaves the snapshot valid, and
    // the non-null 1 below marks one that devalidates it. The value is not an address.
    object_notify(hub, sym("param_valuechanged"), nullptr);
    EXPECT_EQ(object_attr_getlong(p, sym("snapshotvalid")), 1) << "an invisible change";
    object_notify(hub, sym("param_valuechanged"), reinterpret_cast<void*>(1));
    EXPECT_EQ(object_attr_getlong(p, sym("snapshotvalid")), 0);

    atom zero;
    atom_setlong(&zero, 0);
    message(p, "restore", {zero});
    EXPECT_TRUE(heard_after_restore());
    // The notification is expected straight after the restore, but validity is checked only once
    // the queue has been served.
    sched_dequeue();
    EXPECT_EQ(object_attr_getlong(p, sym("snapshotvalid")), 1);
}

// A parameter object with a snapshot list of its own: its devalidation reaches the patcher that
// holds its hub.
TEST_F(PatcherSnapshots, AParameterOwnerDevalidatesItsDevice)
{
    vbox* b = box("obj-1");
    ASSERT_NE(b, nullptr);
    object_attr_setlong(param(b), sym("parameter_type"), 0);
    ASSERT_NE(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1), nullptr);
    message(p, "addsnapshot");
    ASSERT_EQ(object_attr_getlong(p, sym("snapshotvalid")), 1);
    symbol* types[] = {sym("thing")};
    // Gives the box a list of its own, separate from the patcher's. Devalidating this one has to
    // travel through the parameter and the hub to reach the patcher.
    t_snapshotlist* own = snapshotlist_setup(reinterpret_cast<object*>(b), nullptr, nullptr, 1, types, nullptr, 0);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(object_parameter_is_parameter(reinterpret_cast<object*>(b)));
    snapshotlist_devalidate_snapshot(own);
    EXPECT_EQ(object_attr_getlong(p, sym("snapshotvalid")), 0);
    // The test made this list, so it frees it, and does so while the box it belongs to still
    // exists.
    snapshotlist_free(own);
}

// A payload's child snapshots reach the boxes their paths name, through the boxes' own lists;
// entries that are no dictionaries, have no path or name no box are passed over, and a payload
// without values still tells the clients and sets the patcher valid.
TEST_F(PatcherSnapshots, ChildSnapshotsReachTheBoxesTheyName)
{
    vbox* b = box("obj-1");
    ASSERT_NE(b, nullptr);
    symbol* types[] = {sym("thing")};
    t_snapshotlist* own = snapshotlist_setup(reinterpret_cast<object*>(b), nullptr, nullptr, 1, types, nullptr, 0);
    ASSERT_NE(own, nullptr);
    // The method is added to this one object, so the other boxes of its class keep their
    // behaviour.
    object_addmethod(b, as_method(&child_apply), "applysnapshotpayload", atomtype_cant, 0);
    // Cleared first, so that the 1 checked at the end must come from applying the payload.
    object_attr_setlong(p, sym("snapshotvalid"), 0);
    listen(p);
    // The global outlives a test, so a value from an earlier one is wiped here.
    g_child_value = -1;
    // The header fields that the three full entries share. With these equal, "nopath" and "gone"
    // differ from the good entry only in their box path and value.
    const std::string child = R"("filetype": "Q52Snapshot", "version": 2, "name": "c", "type": "thing")";
    // Each entry carries its own number, so the result shows which one was applied: 1 has no path,
    // 2 names the absent "obj-9", and 4 names "obj-1". A result of -1 would mean that none
    // arrived.
    t_dictionary* payload = dictionary_fromjson((R"({"childsnapshots": {"odd": 5, "nopath": {)" + child +
                                                 R"(, "snapshot": {"v": 1}}, "gone": {"boxpath": "obj-9", )" + child +
                                                 R"(, "snapshot": {"v": 2}}, "one": {"boxpath": "obj-1", )" + child +
                                                 R"(, "snapshot": {"v": 4}}}})")
                                                    .c_str());
    ASSERT_NE(payload, nullptr);
    object_method(p, sym("applysnapshotpayload"), payload);
    object_free(payload);
    EXPECT_EQ(g_child_value, 4);
    EXPECT_TRUE(heard_after_restore());
    sched_dequeue();
    EXPECT_EQ(object_attr_getlong(p, sym("snapshotvalid")), 1);
    snapshotlist_free(own);
}

// Every patcher answers "backtodefault" by sending it to its hub, which gives each parameter
// its initial value back.
TEST_F(PatcherSnapshots, BackToDefaultReachesTheHub)
{
    vbox* b = box("obj-1");
    ASSERT_NE(b, nullptr);
    object_attr_setlong(param(b), sym("parameter_type"), 0);
    ASSERT_EQ(set_text(param(b), "parameter_initial_enable", "1"), 0);
    ASSERT_EQ(set_text(param(b), "parameter_initial", "3"), 0);
    ASSERT_NE(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1), nullptr);
    // Written straight into the field, so the box holds 9 while the initial value is 3. The 3 read
    // afterwards can only come from the message passing through the hub.
    b->value = 9;
    message(p, "backtodefault");
    EXPECT_EQ(b->value, 3);
}

TEST_F(PatcherSnapshots, ALoadedListIsAppliedOnlyAfterTheLoadBangs)
{
    ASSERT_NE(box("obj-1"), nullptr);
    ASSERT_NE(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1), nullptr);
    message(p, "addsnapshot");
    t_dictionary* saved = dictionary_new();
    // Saves the list in the form a patcher is loaded from; the "snapshot" entry shows that the one
    // snapshot went along.
    snapshotlist_appendtodictionary(jpatcher_get_snapshotlist(reinterpret_cast<object*>(p)), saved);
    ASSERT_TRUE(dictionary_entryisdictionary(saved, sym("snapshot")));

    atom arg;
    atom_setobj(&arg, saved);
    t_jpatcher* loaded = new_patcher({arg});
    ASSERT_NE(loaded, nullptr);
    // Freed before the loaded patcher is looked at, so that patcher must not depend on the saved
    // dictionary any more.
    object_free(saved);
    listen(loaded);
    EXPECT_EQ(count_of(loaded), 1);
    EXPECT_FALSE(heard_after_restore()) << "nothing is applied while the patcher is made";
    // The restore happens within this call: the notification is checked without serving the queue
    // first.
    jpatcher_loadbang(loaded);
    EXPECT_TRUE(heard_after_restore());
    // The listener hangs on the loaded patcher, not on p, so it is removed here. The null pointer
    // then makes TearDown skip its own detaching.
    object_detach_byptr(listener, loaded);
    object_free(listener);
    listener = nullptr;
    object_free(loaded);
}

}  // namespace
}  // namespace kiv::test
