// The host's remote-control and modulation objects as a hub sees them: fake boxes of those
// classes that register in the holder's tables, remember the index they are told and count
// their relinks.
#include <gtest/gtest.h>

#include <map>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub_remotes.h"
#include "hub/hub_restore.h"
#include "hub_fixture.h"
#include "kiv/json.h"
#include "kiv/jstacking.h"

namespace kiv::test {
namespace {

using namespace kiv::params;
using kiv::objects::as_method;

struct remote_box {
    t_jbox b;
    t_atom_long lastindex;
    t_atom_long normalized;
    std::vector<t_atom_long>* told;
    int relinks;
    t_hashtab* table;
    // Another remote this one frees when it is told anything, as a patch it drives might.
    remote_box* victim;
};

symbol* table_key(const remote_box* x)
{
    return sym(std::to_string(reinterpret_cast<uintptr_t>(x)).c_str());
}

std::vector<std::string> key_names(long kc, symbol** kv)
{
    std::vector<std::string> out;
    for (long i = 0; i < kc; ++i)
        out.push_back(kv[i]->name);
    return out;
}

void free_victim(remote_box* x)
{
    if (remote_box* v = std::exchange(x->victim, nullptr))
        object_free(v);
}
void remote_box_index(remote_box* x, t_atom_long index)
{
    x->told->push_back(index);
    if (index >= 0)
        x->lastindex = index;
    free_victim(x);
}
void remote_box_relink(remote_box* x)
{
    ++x->relinks;
    free_victim(x);
}
void* remote_box_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<remote_box*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->told = new std::vector<t_atom_long>;
    jbox_ready(&x->b);
    return x;
}
void remote_box_free(remote_box* x)
{
    if (x->table)
        hashtab_chuckkey(x->table, table_key(x));
    if (x->victim && x->victim->victim == x)
        x->victim->victim = nullptr;
    delete x->told;
    jbox_free(&x->b);
}

void remote_class(const char* name)
{
    if (class_findbyname(sym("box"), sym(name)))
        return;
    kivclass* c = class_new(name, as_method(&remote_box_new), as_method(&remote_box_free), sizeof(remote_box), nullptr, atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&remote_box_index), "index", atomtype_cant, 0);
    class_addmethod(c, as_method(&remote_box_relink), "relink", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("lastindex", sym("long"), 0, nullptr, nullptr, offsetof(remote_box, lastindex)));
    class_addattr(c, attr_offset_new("normalized", sym("long"), 0, nullptr, nullptr, offsetof(remote_box, normalized)));
    class_register(sym("box"), c);
}

class HubRemotes : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        remote_class("arvo.remote~");
        remote_class("arvo.modulate~");
        for (const char* key : {"_remote_hash", "_modulate_hash"}) {
            tables[key] = hashtab_new(0);
            hashtab_flags(tables[key], HASHTAB_FLAG_DATA);
            object_obex_storeflags(p, sym(key), tables[key], 2);
        }
    }
    void TearDown() override
    {
        // The boxes leave the tables as the patcher frees them.
        HubTest::TearDown();
        for (auto& [key, table] : tables)
            object_free(table);
    }
    // A remote ("arvo.remote~") or modulator box with that id and last index, registered.
    remote_box* remote(const char* cls, const char* id, t_atom_long lastindex, t_jpatcher* in = nullptr)
    {
        auto* x = reinterpret_cast<remote_box*>(box(id, in, cls));
        if (!x)
            return nullptr;
        x->lastindex = lastindex;
        x->table = tables[std::string(cls) == "arvo.remote~" ? "_remote_hash" : "_modulate_hash"];
        hashtab_store(x->table, table_key(x), reinterpret_cast<object*>(x));
        return x;
    }
    t_atom_long ask(const char* method, const char* path = nullptr)
    {
        t_atom_long out = -2;
        if (path)
            object_method(hub(), sym(method), sym(path), &out);
        else
            object_method(hub(), sym(method), &out);
        return out;
    }
    std::map<std::string, t_hashtab*> tables;
};

TEST_F(HubRemotes, RemotesAndModulatorsAreNumberedByTheirLastIndex)
{
    remote_box* r5 = remote("arvo.remote~", "obj-5", 5);
    remote_box* r1 = remote("arvo.remote~", "obj-1", 1);
    remote_box* r3 = remote("arvo.remote~", "obj-3", 3);
    remote_box* m2 = remote("arvo.modulate~", "obj-12", 2);
    remote_box* m0 = remote("arvo.modulate~", "obj-10", 0);
    ASSERT_TRUE(r5 && r1 && r3 && m2 && m0);
    EXPECT_EQ(ask("getremotecount"), 3) << "gathers first";
    EXPECT_EQ(ask("getmodulatecount"), 2);
    const std::vector<std::pair<remote_box*, t_atom_long>> positions = {{r1, 0}, {r3, 1}, {r5, 2}, {m0, 0}, {m2, 1}};
    for (const auto& [r, at] : positions) {
        SCOPED_TRACE(jbox_get_boxpath(&r->b)->name);
        EXPECT_EQ(*r->told, std::vector<t_atom_long>{at}) << "told its position once";
        EXPECT_EQ(ask(std::string(object_classname(r)->name) == "arvo.remote~" ? "getremoteindex" : "getmodulateindex",
                      jbox_get_boxpath(&r->b)->name),
                  at);
    }
    EXPECT_EQ(ask("getremoteindex", "obj-12"), -1) << "a modulator is not a remote";
    EXPECT_EQ(ask("getremoteindex", "obj-99"), -1);

    object_method(hub(), sym("resendremotes"));
    for (remote_box* r : {r1, r3, r5, m0, m2})
        EXPECT_EQ(r->relinks, object_classname(r) == sym("arvo.remote~") ? 1 : 0);
}

// A freed remote leaves an empty slot that no call touches; the next gather closes it. A remote
// of a subpatcher is gathered with those of the holder.
TEST_F(HubRemotes, AFreedRemoteLeavesItsSlotUntilTheNextGather)
{
    remote_box* a = remote("arvo.remote~", "obj-1", 0);
    remote_box* b = remote("arvo.remote~", "obj-2", 1);
    vbox* frame = box("obj-3");
    t_jpatcher* sub = new_patcher_in(p);
    sub->box = reinterpret_cast<object*>(frame);
    remote_box* inner = remote("arvo.remote~", "obj-1", 2, sub);
    ASSERT_TRUE(a && b && inner);
    gather();
    EXPECT_EQ(ask("getremotecount"), 3);
    EXPECT_EQ(inner->told->back(), 2);
    object_free(a);
    object_method(hub(), sym("resendremotes"));
    EXPECT_EQ(b->relinks, 1);
    EXPECT_EQ(ask("getremoteindex", "obj-2"), 1) << "positions hold until the next gather";
    gather();
    EXPECT_EQ(ask("getremotecount"), 2);
    EXPECT_EQ(ask("getremoteindex", "obj-2"), 0);
    EXPECT_EQ(inner->told->back(), 1);
    sub->box = nullptr;
    object_free(sub);
    EXPECT_EQ(ask("getremotecount"), 2) << "count as gathered";
    gather();
    EXPECT_EQ(ask("getremotecount"), 1);
}

// Saved by box path with their last index and "normalized"; a restore tells every registered
// one -1, then each named one its saved index and value, then the gathered ones their new
// positions. The JSON forms and the host's dictionary carry the same.
TEST_F(HubRemotes, IndexesAndNormalizedValuesRoundTripByBoxPath)
{
    remote_box* a = remote("arvo.remote~", "obj-1", 0);
    remote_box* b = remote("arvo.remote~", "obj-2", 1);
    remote_box* m = remote("arvo.modulate~", "obj-3", 0);
    ASSERT_TRUE(a && b && m);
    a->normalized = 40;
    b->normalized = 70;
    m->normalized = 5;
    gather();
    t_handle json = nullptr;
    ASSERT_EQ(object_method(hub(), sym("saveremotestojson"), &json), nullptr);
    ASSERT_NE(json, nullptr);
    const std::string text(*json, sysmem_handlesize(json));
    sysmem_freehandle(json);
    t_handle taken = sysmem_newhandle(1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(hub(), sym("saveremotestojson"), &taken)), -1)
        << "the handle must be null";
    sysmem_freehandle(taken);

    t_dictionary* host = dictionary_new();
    ASSERT_EQ(object_method(hub(), sym("save_params_and_remotelikes_todictionary"), host), nullptr);
    long kc = 0;
    symbol** kv = nullptr;
    dictionary_getkeys_ordered(host, &kc, &kv);
    EXPECT_EQ(key_names(kc, kv), (std::vector<std::string>{"parameters", "remotes", "modulators"}));
    dictionary_freekeys(host, kc, kv);

    // The device moved on; then the saved state comes back.
    a->lastindex = 1;
    b->lastindex = 0;
    a->normalized = b->normalized = m->normalized = 0;
    for (remote_box* r : {a, b, m})
        r->told->clear();
    ASSERT_EQ(param_hub_restore_remotelike_fromdictionary(hub(), nullptr, kRemotes), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(hub(), sym("restoreremotesfromjson"), text.c_str())), 0);
    EXPECT_EQ(*a->told, (std::vector<t_atom_long>{-1, 0, 0}));
    EXPECT_EQ(*b->told, (std::vector<t_atom_long>{-1, 1, 1}));
    EXPECT_EQ(a->normalized, 40);
    EXPECT_EQ(b->normalized, 70);
    EXPECT_TRUE(m->told->empty()) << "modulators are not touched by the remotes' restore";
    EXPECT_EQ(ask("getremoteindex", "obj-1"), 0);

    m->normalized = 0;
    ASSERT_EQ(object_method(hub(), sym("restore_params_and_remotelikes_fromdictionary"), host), nullptr);
    EXPECT_EQ(m->normalized, 5);
    object_free(host);

    for (const char* bad : {"not json", "[1, 2]"})
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(hub(), sym("restoremodulatorsfromjson"), bad)), -1) << bad;
    // A host's text of any shape is read without harm: odd paths, odd value types, far numbers.
    for (const char* hostile :
         {R"({"": {"index": 1}, "::": {"index": 2}, "obj-1::obj-1::obj-1": {"index": 3}, "obj-3::": 4})",
          R"({"obj-1": {"index": "two", "normalized": {"x": 1}}, "obj-2": {"index": [1, 2], "normalized": 1e300}})",
          R"({"obj-1": {"index": -9223372036854775808, "normalized": 9223372036854775807}})",
          R"({"parameters": 5, "remotes": [1], "modulators": {"obj-3": []}})"}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(hub(), sym("restoreremotesfromjson"), hostile)), 0);
        t_dictionary* h = dictionary_fromjson(hostile);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(object_method(hub(), sym("restore_params_and_remotelikes_fromdictionary"), h), nullptr);
        object_free(h);
    }
    EXPECT_EQ(ask("getremotecount"), 2);

    // A path that no longer names a box and a value that is no dictionary are passed over.
    t_dictionary* d = dictionary_fromjson(R"({"obj-77": {"index": 3}, "obj-3": 9, "obj-2": {"normalized": 12}})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(param_hub_restore_remotelike_fromdictionary(hub(), d, kModulators), 0);
    EXPECT_EQ(m->normalized, 5);
    EXPECT_EQ(param_hub_restore_remotelike_fromdictionary(hub(), d, kRemotes), 0);
    EXPECT_EQ(b->normalized, 12);
    object_free(d);
}

// A host's text names boxes by path: only the remotes (or modulators) of the holder's table of
// that kind are told anything, never another box that answers "index".
TEST_F(HubRemotes, ARestoreTouchesOnlyTheRegisteredObjectsOfItsKind)
{
    remote_class("probe.indexed");
    remote_box* r = remote("arvo.remote~", "obj-1", 0);
    remote_box* m = remote("arvo.modulate~", "obj-2", 0);
    auto* other = reinterpret_cast<remote_box*>(box("obj-3", nullptr, "probe.indexed"));
    auto* unlisted = reinterpret_cast<remote_box*>(box("obj-4", nullptr, "arvo.remote~"));
    ASSERT_TRUE(r && m && other && unlisted);
    gather();
    for (remote_box* x : {r, m, other, unlisted}) {
        x->told->clear();
        x->normalized = 0;
    }
    const char* text = R"({"obj-1": {"index": 4, "normalized": 1}, "obj-2": {"index": 5, "normalized": 2},
                           "obj-3": {"index": 6, "normalized": 3}, "obj-4": {"index": 7, "normalized": 4}})";
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(hub(), sym("restoreremotesfromjson"), text)), 0);
    EXPECT_EQ(*r->told, (std::vector<t_atom_long>{-1, 4, 0}));
    EXPECT_EQ(r->normalized, 1);
    for (remote_box* x : {m, other, unlisted}) {
        SCOPED_TRACE(jbox_get_boxpath(&x->b)->name);
        EXPECT_TRUE(x->told->empty());
        EXPECT_EQ(x->normalized, 0);
    }
}

// A remote told its index or asked to relink may run a patch that frees another remote: every
// call that walks them passes over the freed one.
TEST_F(HubRemotes, ARemoteFreedWhileTheHubTellsTheOthersIsPassedOver)
{
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"gather", [this] { gather(); }},
        {"restore",
         [this] {
             object_method(hub(), sym("restoreremotesfromjson"), R"({"obj-1": {"index": 0}, "obj-2": {"index": 1}})");
         }},
        {"resendremotes", [this] { object_method(hub(), sym("resendremotes")); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        remote_box* a = remote("arvo.remote~", "obj-1", 0);
        remote_box* b = remote("arvo.remote~", "obj-2", 1);
        ASSERT_TRUE(a && b);
        if (std::string(name) != "gather")
            gather();
        // Whichever is told first frees the other.
        a->victim = b;
        b->victim = a;
        call();
        std::vector<remote_box*> left = hub_table_values<remote_box>(tables["_remote_hash"]);
        ASSERT_EQ(left.size(), 1u);
        gather();
        EXPECT_EQ(ask("getremotecount"), 1);
        object_free(left.front());
        gather();
    }
}

}  // namespace
}  // namespace kiv::test
