// Making and freeing patchers: reset values, ids, the older six-number form, schedulers and
// the prototype table, and the order of tear-down.
#include <cstdio>

#include "kiv/eventcontext.h"
#include "kiv/sched.h"
#include "patcher/support/patcher_layer.h"

namespace {

using namespace kiv::test;

long id_number(t_jpatcher* p)
{
    long n = -1;
    std::sscanf(jpatcher_getpatcherid(p)->name, "pat-%ld", &n);
    return n;
}

void* new_obex_entry(void* x, const char* key)
{
    void* value = nullptr;
    object_obex_lookup(x, sym(key), &value);
    return value;
}

t_scheduler* scheduler_of(t_jpatcher* p)
{
    return static_cast<t_scheduler*>(new_obex_entry(p, "#S"));
}

TEST(PatcherNew, WithoutArgumentsHasTheResetValues)
{
    PatcherLayer layer;
    t_jpatcher* p = new_patcher();
    ASSERT_NE(p, nullptr);
    struct {
        const char* attr;
        std::vector<double> expected;
    } const cases[] = {
        {"defrect", {0, 0, 640, 480}},
        {"gridsize", {15, 15}},
        {"fileversion", {1}},
        {"numviews", {0}},
        {"count", {0}},
        {"boxanimatetime", {200}},
        {"statusbarvisible", {2}},
        {"inletscaleratio", {0.85}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attr_numbers(p, c.attr), c.expected) << c.attr;
    EXPECT_NE(object_attr_getlong(p, sym("locked")), 0);
    EXPECT_EQ(object_attr_getsym(p, sym("classnamespace")), sym("box"));
    EXPECT_EQ(p->importing, 0);
    EXPECT_EQ(p->constructing, 0);
    EXPECT_EQ(p->legacyfont->number, -1);
    object_free(p);
}

TEST(PatcherNew, IdsCountUpAndResolveUntilFreed)
{
    PatcherLayer layer;
    t_jpatcher* first = new_patcher();
    t_jpatcher* second = new_patcher();
    EXPECT_EQ(id_number(second), id_number(first) + 1);
    symbol* id = jpatcher_getpatcherid(second);
    EXPECT_EQ(jpatcher_frompatcherid(id), second);
    EXPECT_EQ(jpatcher_frompatcherid(jpatcher_getpatcherid(first)), first);

    ASSERT_EQ(object_attr_setsym(second, sym("globalpatchername"), sym("mixer")), 0);
    object_free(second);
    EXPECT_EQ(jpatcher_frompatcherid(id), nullptr);
    EXPECT_EQ(jpatcher_fromglobalpatchername(sym("mixer")), nullptr);
    // The name is free for the next patcher.
    ASSERT_EQ(object_attr_setsym(first, sym("globalpatchername"), sym("mixer")), 0);
    EXPECT_EQ(object_attr_getsym(first, sym("globalpatchername")), sym("mixer"));

    // A reset gives a new id and drops the old one.
    symbol* before = jpatcher_getpatcherid(first);
    jpatcher_initdefaults(first);
    EXPECT_NE(jpatcher_getpatcherid(first), before);
    EXPECT_EQ(jpatcher_frompatcherid(before), nullptr);
    EXPECT_EQ(jpatcher_frompatcherid(jpatcher_getpatcherid(first)), first);
    object_free(first);
}

TEST(PatcherNew, OlderSixNumberForm)
{
    PatcherLayer layer;
    struct {
        std::vector<double> args;
        std::vector<double> defrect;
        bool locked;
    } const cases[] = {
        {{10, 20, 300, 200, 0, 0}, {10, 20, 300, 200}, false},
        {{10, 20, 300, 200, 1, 0}, {10, 20, 300, 200}, true},
        // Missing numbers keep their defaults.
        {{10, 20}, {10, 20, 640, 480}, true},
    };
    for (const auto& c : cases) {
        std::vector<atom> args;
        for (double v : c.args) {
            atom a;
            atom_setlong(&a, static_cast<t_atom_long>(v));
            args.push_back(a);
        }
        t_jpatcher* p = new_patcher(args);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(attr_numbers(p, "defrect"), c.defrect);
        EXPECT_EQ(object_attr_getlong(p, sym("locked")) != 0, c.locked);
        EXPECT_EQ(object_attr_getlong(p, sym("importing")), 1);
        EXPECT_EQ(p->legacyorigin, 1);
        object_free(p);
    }
}

TEST(PatcherNew, TopPatcherOwnsANewSchedulerAndSubpatchersShareIt)
{
    PatcherLayer layer;
    t_scheduler* before = scheduler_get();
    t_jpatcher* top = new_patcher();
    ASSERT_NE(top, nullptr);
    // Made outside a load: "#P" is left as it was found.
    EXPECT_EQ(sym("#P")->binding, nullptr);
    t_scheduler* s = scheduler_of(top);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, scheduler_getglobal());
    EXPECT_EQ(s->owner, top);
    EXPECT_EQ(s->run_by_pluginterface, 0);
    // The current scheduler is given back.
    EXPECT_EQ(scheduler_get(), before);

    // Made while "#P" names the loading parent: inside a load "#P" names the new patcher until
    // the loader gives the parent back.
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_CONSTRUCTION, 0, top);
    sym("#P")->binding = top;
    t_jpatcher* sub = new_patcher();
    eventcontext_end();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->creationparent, reinterpret_cast<object*>(top));
    EXPECT_EQ(scheduler_of(sub), s);
    EXPECT_EQ(sym("#P")->binding, sub);
    EXPECT_EQ(jpatcher_get_parentpatcher(sub), top);
    EXPECT_EQ(jpatcher_get_toppatcher(sub), top);
    object_free(sub);
    object_free(top);
    EXPECT_EQ(sym("#P")->binding, nullptr);
}

TEST(PatcherNew, PrototypeEntriesAreCopiedAsReferencesAndInheritableOnesPassOn)
{
    PatcherLayer layer;
    t_hashtab* proto = hashtab_new(0);
    t_dictionary* keep = dictionary_new();
    t_dictionary* pass = dictionary_new();
    hashtab_storeflags(proto, sym("keep"), keep, 0);
    hashtab_storeflags(proto, sym("pass"), pass, 0x200);
    sym("##nextobexprototype##")->binding = proto;

    t_jpatcher* top = new_patcher();
    // The table handed over is put back for its owner.
    EXPECT_EQ(sym("##nextobexprototype##")->binding, proto);
    sym("##nextobexprototype##")->binding = nullptr;
    ASSERT_NE(top, nullptr);
    t_atom_long flags = 0;
    void* value = nullptr;
    ASSERT_EQ(hashtab_lookupflags(static_cast<t_hashtab*>(object_obex_get(top)), sym("keep"), &value, &flags), 0);
    EXPECT_EQ(value, keep);
    EXPECT_EQ(flags & 1, 1);
    auto inherited = static_cast<t_hashtab*>(new_obex_entry(top, "##obexprototype##"));
    ASSERT_NE(inherited, nullptr);
    value = nullptr;
    EXPECT_NE(hashtab_lookup(inherited, sym("keep"), &value), 0);
    ASSERT_EQ(hashtab_lookup(inherited, sym("pass"), &value), 0);
    EXPECT_EQ(value, pass);

    // A subpatcher takes the entry from its parent's table and holds that table itself.
    t_jpatcher* sub = new_patcher_in(top);
    EXPECT_EQ(new_obex_entry(sub, "pass"), pass);
    EXPECT_EQ(new_obex_entry(sub, "keep"), nullptr);
    EXPECT_EQ(new_obex_entry(sub, "##obexprototype##"), inherited);
    object_free(sub);
    object_free(top);
    // The copies were references: the values are still alive.
    EXPECT_FALSE(object_isnogood(keep));
    EXPECT_FALSE(object_isnogood(pass));
    object_free(proto);
    object_free(keep);
    object_free(pass);
}

TEST(PatcherFree, CordsGoBeforeBoxesAndBoxesFromTheFront)
{
    PatcherLayer layer;
    BoxesAreObjects boxes_are_objects;
    t_jpatcher* top = new_patcher();
    t_jpatcher* inner = new_patcher_in(top);
    linklist_append(inner->boxes, new_fake_item("inner box"));
    linklist_append(top->boxes, new_fake_item("back box"));
    linklist_append(top->boxes, new_fake_item("subpatcher box", inner));
    linklist_append(top->lines, new_fake_item("cord 1"));
    linklist_append(top->lines, new_fake_item("cord 2"));
    journal().clear();
    object_free(top);
    const std::vector<std::string> expected = {
        // Freebang: deepest patcher first, then the patcher's own boxes in list order.
        "freebang inner box", "freebang back box", "freebang subpatcher box",
        "free cord 1", "free cord 2", "free back box", "free subpatcher box",
        // The subpatcher goes with its box; its own freebang was covered by the top patcher's.
        "free inner box",
    };
    EXPECT_EQ(journal(), expected);
}

TEST(PatcherFree, PatchersOutliveTheParentTheyWereMadeIn)
{
    PatcherLayer layer;
    t_jpatcher* parent = new_patcher();
    t_jpatcher* child = new_patcher_in(parent);
    ASSERT_EQ(jpatcher_get_parentpatcher(child), parent);
    object_free(parent);
    // The freed parent is neither read nor taken for a parent any more.
    EXPECT_EQ(child->creationparent, nullptr);
    EXPECT_EQ(jpatcher_get_parentpatcher(child), nullptr);
    EXPECT_EQ(jpatcher_get_toppatcher(child), child);
    object_free(child);
}

TEST(PatcherFree, SubpatchersDropTheSchedulerOfAFreedParent)
{
    PatcherLayer layer;
    t_jpatcher* parent = new_patcher();
    t_jpatcher* child = new_patcher_in(parent);
    ASSERT_EQ(scheduler_of(child), scheduler_of(parent));
    object_free(parent);
    // The parent's scheduler went with it: the child falls back to the global one, and a
    // patcher made inside the child runs on no freed scheduler.
    EXPECT_EQ(scheduler_of(child), nullptr);
    EXPECT_EQ(scheduler_fromobject(child), scheduler_getglobal());
    t_jpatcher* grandchild = new_patcher_in(child);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(scheduler_fromobject(grandchild), scheduler_getglobal());
    object_free(grandchild);
    object_free(child);
}

TEST(PatcherFree, PatchersMadeInASubpatcherForgetItAndKeepTheSharedScheduler)
{
    PatcherLayer layer;
    t_jpatcher* top = new_patcher();
    t_jpatcher* mid = new_patcher_in(top);
    t_jpatcher* leaf = new_patcher_in(mid);
    t_jpatcher* gone = new_patcher_in(mid);
    ASSERT_EQ(jpatcher_get_parentpatcher(leaf), mid);
    ASSERT_EQ(jpatcher_get_parentpatcher(gone), mid);
    // A patcher freed before its parent is not met again when the parent goes.
    object_free(gone);
    object_free(mid);
    EXPECT_EQ(leaf->creationparent, nullptr);
    EXPECT_EQ(jpatcher_get_toppatcher(leaf), leaf);
    // The scheduler was the top patcher's: it stays.
    EXPECT_EQ(scheduler_of(leaf), scheduler_of(top));
    object_free(top);
    EXPECT_EQ(scheduler_of(leaf), nullptr);
    object_free(leaf);
}

TEST(PatcherFree, PatchersMadeUnderASubpatcherWhoseTopIsGone)
{
    PatcherLayer layer;
    t_jpatcher* top = new_patcher();
    t_jpatcher* mid = new_patcher_in(top);
    object_free(top);
    // mid lost the top's prototype table: each patcher made below it must get one that lives.
    t_jpatcher* inner = new_patcher_in(mid);
    t_jpatcher* innermost = new_patcher_in(inner);
    ASSERT_NE(innermost, nullptr);
    EXPECT_EQ(jpatcher_get_toppatcher(innermost), mid);
    object_free(innermost);
    object_free(inner);
    object_free(mid);
}

}  // namespace
