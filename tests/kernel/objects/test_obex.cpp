// The obex: placement, fast keys, per-object attributes and methods, sticky tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "objects/obex_container.h"
#include "objects/obex_internal.h"
#include "support/log_capture.h"

using kiv::objects::as_method;
using kiv::test::LogCapture;
using kiv::test::unique_name;

namespace {

// Tests here drive the obex, an object's own keyed table, through the kernel calls that place it,
// store in it, and hang attributes, methods and sticky tables on it. They check return codes,
// table contents and who frees what. The fixture builds a new class per request, so a test chooses
// where the obex lives before allocating an obex_body. Two globals carry what callbacks observe:
// g_heard, filled by record_notify, and g_attrs_freed, raised by attr_free. Both outlive a test,
// so they must be reset just before the step being measured.
struct obex_body {
    object ob;
    void* obex;
    t_atom_long value;
};

// Notifications an object heard about itself: (message, data).
using heard_list = std::vector<std::pair<symbol*, void*>>;
// Holds raw pointers that may outlive their objects, such as a replaced attribute, so entries may
// be compared but not dereferenced.
heard_list g_heard;

// Keeps the message and data only; the receiver and sender are dropped, so a test should have one
// listening object at a time.
void* record_notify(obex_body*, symbol*, symbol* msg, void*, void* data)
{
    g_heard.emplace_back(msg, data);
    return nullptr;
}

// Filters by message but keeps arrival order, so a test can compare the exact sequence without
// being disturbed by other notifications.
heard_list heard(symbol* msg)
{
    heard_list out;
    for (auto& h : g_heard) {
        if (h.first == msg)
            out.push_back(h);
    }
    return out;
}

// A stand-in attribute: answers "getname" and "object_clone"; counts frees.
struct obex_attr {
    // Must stay the first member, because object_alloc's result is cast straight to this struct.
    object ob;
    symbol* name;
};
int g_attrs_freed = 0;
kivclass* g_attr_class = nullptr;

// A null name is passed on unchanged, which lets a test present an attribute without a name.
symbol* attr_getname(obex_attr* x)
{
    return x->name;
}
void attr_free(obex_attr*)
{
    ++g_attrs_freed;
}
// Declared ahead because attr_clone calls make_attr, while make_attr installs attr_clone in the
// class.
obex_attr* make_attr(const char* name);
// Builds a separate object with the same name, so a clone is recognised by its different address.
// The name must not be null here.
void* attr_clone(obex_attr* x)
{
    return make_attr(x->name->name);
}

// Returns an attribute the caller owns until a table accepts it.
obex_attr* make_attr(const char* name)
{
    // The class is made once and shared by later calls, with both methods added before its first
    // object exists.
    if (!g_attr_class) {
        g_attr_class = class_new(unique_name("attr").c_str(), nullptr, as_method(&attr_free), sizeof(obex_attr),
                                 nullptr, 0);
        class_addmethod(g_attr_class, as_method(&attr_getname), "getname", atomtype_cant, 0);
        class_addmethod(g_attr_class, as_method(&attr_clone), "object_clone", atomtype_cant, 0);
    }
    auto a = static_cast<obex_attr*>(object_alloc(g_attr_class));
    a->name = gensym(name);
    return a;
}

class Obex : public ::testing::Test {
protected:
    // An object of a class whose obex lives with its first inlet, hearing its own notifications.
    void* make_listening()
    {
        kivclass* c = class_new(unique_name("listening").c_str(), nullptr, nullptr, sizeof(obex_body), nullptr, 0);
        class_addmethod(c, as_method(&record_notify), "notify", atomtype_cant, 0);
        void* x = object_alloc(c);
        object_obex_autostimulate_set(x, 1);
        // Cleared last, so that a test sees only the notifications it causes itself.
        g_heard.clear();
        return x;
    }
    // Offset and tiny flag are set before any object is allocated. A field's offset puts the obex
    // in that field, 0 asks for the inlet list and -1 for no obex.
    kivclass* plain_class(t_atom_long offset, bool tiny)
    {
        kivclass* c = class_new(unique_name("plain").c_str(), nullptr, nullptr, sizeof(obex_body), nullptr, 0);
        class_obexoffset_set(c, offset);
        c->tiny = tiny ? 1 : 0;
        return c;
    }
};

// Where the obex lives, by class obex offset and tiny flag.
TEST_F(Obex, PlacementFollowsTheClass)
{
    struct Case {
        const char* what;
        t_atom_long offset;
        bool tiny;
        bool has_obex;
        bool in_field;
    };
    // The tiny flag matters only when there is no field: at offset 0 it turns "kept in the inlet
    // list" into "no obex", while a tiny class with a field still has one.
    const Case cases[] = {
        {"field", static_cast<t_atom_long>(offsetof(obex_body, obex)), false, true, true},
        {"field of a tiny class", static_cast<t_atom_long>(offsetof(obex_body, obex)), true, true, true},
        {"first inlet", 0, false, true, false},
        {"tiny without field", 0, true, false, false},
        {"none", -1, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* x = object_alloc(plain_class(k.offset, k.tiny));
        ASSERT_NE(x, nullptr);
        void* obex = object_obex_enforce(x);
        EXPECT_EQ(obex != nullptr, k.has_obex);
        // Also holds for the classes without an obex, where both sides are null.
        EXPECT_EQ(object_obex_get(x), obex);
        if (k.in_field) {
            EXPECT_EQ(static_cast<obex_body*>(x)->obex, obex);
        }
        EXPECT_EQ(object_obex_storelong(x, gensym("k"), 7) == 0, k.has_obex);
        // Starts at 0 so that a failed lookup, answering -1, can be told from one that delivers
        // the stored 7.
        t_atom_long v = 0;
        EXPECT_EQ(object_obex_lookuplong(x, gensym("k"), &v), k.has_obex ? 0 : -1);
        EXPECT_EQ(v, k.has_obex ? 7 : 0);
        object_free(x);
    }
}

TEST_F(Obex, ContainerHoldsTheObexOfAnObjectWithoutInlets)
{
    void* x = object_alloc(plain_class(0, false));
    // Asking for the obex does not create it; the enforce call below does, and adds the container
    // to the inlet list.
    EXPECT_EQ(object_obex_get(x), nullptr);
    void* obex = object_obex_enforce(x);
    auto o = static_cast<object*>(x);
    ASSERT_NE(o->inlets, nullptr);
    EXPECT_TRUE(kiv::objects::is_obex_container(o->inlets));
    auto record = static_cast<kiv::objects::inlet_shape*>(o->inlets);
    EXPECT_EQ(record->obex, obex);
    EXPECT_EQ(record->owner, x);
    // The container is the list's only record, as the object has no inlets of its own.
    EXPECT_EQ(record->next, nullptr);
    object_free(x);
}

TEST_F(Obex, FastKeys)
{
    void* x = object_alloc(plain_class(offsetof(obex_body, obex), false));
    symbol* s_patcher = gensym("#P");
    symbol* s_box = gensym("#B");
    // Points at itself to start non-null, so the null seen after the lookup must have been written
    // by it.
    void* value = &value;
    // An obex without a patcher answers 0 and null for "#P", not -1.
    EXPECT_EQ(object_obex_lookup(x, s_patcher, &value), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(object_obex_lookup(x, gensym("not_stored"), &value), -1);

    int box = 0;
    EXPECT_EQ(object_obex_store(x, s_box, &box), 0);
    // "#B" is kept in its fast slot only, so chucking it leaves the box in place.
    EXPECT_EQ(object_obex_chuck(x, s_box), -1);
    EXPECT_EQ(object_obex_lookup(x, s_box, &value), 0);
    EXPECT_EQ(value, &box);
    // The obex is itself a hash table whose size counts ordinary entries; the stored "#B" adds
    // nothing to it.
    EXPECT_EQ(hashtab_getsize(static_cast<t_hashtab*>(object_obex_get(x))), 0);

    object_obex_storesym(x, gensym("name"), gensym("bob"));
    symbol* s = nullptr;
    EXPECT_EQ(object_obex_lookupsym(x, gensym("name"), &s), 0);
    EXPECT_EQ(s, gensym("bob"));
    // An ordinary key, unlike "#B", really leaves the table, so the next lookup answers -1.
    EXPECT_EQ(object_obex_chuck(x, gensym("name")), 0);
    EXPECT_EQ(object_obex_lookupsym(x, gensym("name"), &s), -1);
    object_free(x);
}

TEST_F(Obex, NoObexForInvalidObjects)
{
    // Non-null at first, to show that a failing lookup on a null object still writes null.
    void* value = &value;
    EXPECT_EQ(object_obex_lookup(nullptr, gensym("#P"), &value), -1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(object_obex_enforce(nullptr), nullptr);
    EXPECT_EQ(object_obex_set(nullptr, nullptr), -1);
    // Zeroed stack memory that never went through object_alloc, so the kernel must not take it for
    // an object.
    obex_body fake{};
    EXPECT_EQ(object_obex_get(&fake), nullptr);
    EXPECT_EQ(object_obex_storelong(&fake, gensym("k"), 1), -1);
}

TEST_F(Obex, SneakyPlacementRefusesAnOccupiedSlot)
{
    void* x = object_alloc(plain_class(0, false));
    void* first = object_obex_enforce(x);
    void* second = obex_new();
    LogCapture log;
    EXPECT_EQ(object_obex_set_sneaky(x, second), -1);
    EXPECT_TRUE(log.contains("object_obex_set_sneaky: already existing outlet object hashtab for " +
                             std::string(object_classname(x)->name)));
    EXPECT_EQ(object_obex_get(x), first);
    // The refused table was not taken over, so the test still owns it and frees it apart from the
    // object.
    freeobject(second);
    object_free(x);
}

TEST_F(Obex, AddattrTwiceKeepsTheSecondAndNotifiesEachTime)
{
    void* x = make_listening();
    // Same name, different objects: the name makes them collide in the table and the address tells
    // which one stayed.
    obex_attr* a1 = make_attr("colour");
    obex_attr* a2 = make_attr("colour");
    g_attrs_freed = 0;
    EXPECT_EQ(object_addattr(x, a1), 0);
    EXPECT_EQ(object_addattr(x, a2), 0);
    EXPECT_EQ(g_attrs_freed, 1);  // the first, replaced

    void* table = nullptr;
    // Attributes sit in a second table, stored in the obex under "attributes" and keyed by name.
    ASSERT_EQ(object_obex_lookup(x, gensym("attributes"), &table), 0);
    void* found = nullptr;
    ASSERT_EQ(hashtab_lookup(static_cast<t_hashtab*>(table), gensym("colour"), &found), 0);
    EXPECT_EQ(found, a2);
    // The first attribute is already freed by now; only its address is compared.
    EXPECT_EQ(heard(gensym("attr_added")),
              (heard_list{{gensym("attr_added"), a1}, {gensym("attr_added"), a2}}));

    EXPECT_EQ(object_addattr(x, nullptr), -2);
    obex_attr* nameless = make_attr("n");
    nameless->name = nullptr;
    EXPECT_EQ(object_addattr(x, nameless), -2);
    // A refused attribute stays with the caller.
    freeobject(nameless);

    g_attrs_freed = 0;
    object_free(x);
    EXPECT_EQ(g_attrs_freed, 1);  // the obex owned the second
}

TEST_F(Obex, DeleteattrNotifiesOnlyWhenPresent)
{
    void* x = make_listening();
    obex_attr* a = make_attr("size");
    object_addattr(x, a);
    // Drops the "attr_added" entry, leaving the list empty for the deletions.
    g_heard.clear();
    g_attrs_freed = 0;
    // Deleting an absent name also answers 0, so only the missing notification shows that nothing
    // was removed.
    EXPECT_EQ(object_deleteattr(x, gensym("absent")), 0);
    EXPECT_TRUE(heard(gensym("attr_deleted")).empty());
    EXPECT_EQ(object_deleteattr(x, gensym("size")), 0);
    EXPECT_EQ(heard(gensym("attr_deleted")), (heard_list{{gensym("attr_deleted"), a}}));
    EXPECT_EQ(g_attrs_freed, 1);
    EXPECT_EQ(object_deleteattr(x, nullptr), -2);

    obex_attr* kept = make_attr("kept");
    object_addattr(x, kept);
    // Chucking takes the attribute out without freeing it, which hands ownership back to the test.
    EXPECT_EQ(object_chuckattr(x, gensym("kept")), 0);
    object_free(x);
    EXPECT_EQ(object_isnogood(kept), 0);  // chucked, so not freed with the object
    freeobject(kept);
}

// Leaves a mark in the object, so the test can see that this function was the one called.
void* own_bang(obex_body* x)
{
    x->value = 99;
    return nullptr;
}

TEST_F(Obex, AddmethodAppliesTheStickyAttributesOfThatMoment)
{
    void* x = object_alloc(plain_class(offsetof(obex_body, obex), false));
    symbol* kind = gensym("sticky_method");
    EXPECT_EQ(object_sticky(x, kind, gensym("label"), make_attr("label")), 0);
    EXPECT_EQ(object_addmethod(x, as_method(&own_bang), "bang", 0), 0);
    // The flag is set on the class, although the method belongs to a single object.
    EXPECT_TRUE(object_class(x)->flags & CLASS_FLAG_OBJECT_METHODS);
    // Added after "bang", so "bang" keeps only "label" (1 attribute), while "other" gets "label"
    // and "hint" (2).
    EXPECT_EQ(object_sticky(x, kind, gensym("hint"), make_attr("hint")), 0);
    EXPECT_EQ(object_addmethod(x, as_method(&own_bang), "other", 0), 0);

    void* methods = nullptr;
    ASSERT_EQ(object_obex_lookup(x, gensym("methods"), &methods), 0);
    // A method object has an obex of its own holding its attributes. A missing method or table
    // counts as 0, so a failed step shows up as a wrong count.
    auto attr_count = [&](const char* selector) {
        void* mo = nullptr;
        hashtab_lookup(static_cast<t_hashtab*>(methods), gensym(selector), &mo);
        void* attrs = nullptr;
        if (!mo || object_obex_lookup(mo, gensym("attributes"), &attrs) != 0 || !attrs)
            return static_cast<t_atom_long>(0);
        return hashtab_getsize(static_cast<t_hashtab*>(attrs));
    };
    EXPECT_EQ(attr_count("bang"), 1);
    EXPECT_EQ(attr_count("other"), 2);

    object_method(x, gensym("bang"));  // the object's own method answers
    EXPECT_EQ(static_cast<obex_body*>(x)->value, 99);

    // With a "methods" table present, an unknown selector still answers 0; the -1 below needs the
    // table itself to be absent.
    EXPECT_EQ(object_chuckmethod(x, gensym("nothing")), 0);
    void* without = object_alloc(plain_class(offsetof(obex_body, obex), false));
    EXPECT_EQ(object_chuckmethod(without, gensym("bang")), -1);  // no "methods" table
    object_free(without);
    EXPECT_EQ(object_deletemethod(x, gensym("other")), 0);
    EXPECT_EQ(object_deletemethod(nullptr, gensym("other")), -2);
    EXPECT_EQ(object_addmethod(nullptr, as_method(&own_bang), "bang", 0), -2);
    object_free(x);
}

TEST_F(Obex, StickyClearOneOrAll)
{
    void* x = object_alloc(plain_class(offsetof(obex_body, obex), false));
    symbol* kind = gensym("sticky_attr");
    object_sticky(x, kind, gensym("a"), make_attr("a"));
    object_sticky(x, kind, gensym("b"), make_attr("b"));
    void* table = nullptr;
    ASSERT_EQ(object_obex_lookup(x, kind, &table), 0);
    // Removes one entry and keeps the category's table, so the pointer fetched above is still good
    // for the size check.
    EXPECT_EQ(object_sticky_clear(x, kind, gensym("a")), 0);
    EXPECT_EQ(hashtab_getsize(static_cast<t_hashtab*>(table)), 1);
    // "all" is a reserved name that removes the whole category, after which the old table pointer
    // must not be used and further clears answer -1.
    EXPECT_EQ(object_sticky_clear(x, kind, gensym("all")), 0);
    EXPECT_EQ(object_obex_lookup(x, kind, &table), -1);
    EXPECT_EQ(object_sticky_clear(x, kind, gensym("a")), -1);
    EXPECT_EQ(object_sticky(x, kind, nullptr, nullptr), -2);
    object_free(x);
}

TEST_F(Obex, AttrhashApplyAddsClones)
{
    // A listening object is used because the "attr_added" data reveals which attribute objects
    // were really added.
    void* x = make_listening();
    t_hashtab* source = hashtab_new(0);
    obex_attr* a = make_attr("a");
    obex_attr* b = make_attr("b");
    hashtab_store(source, gensym("a"), a);
    hashtab_store(source, gensym("b"), b);
    EXPECT_EQ(object_attrhash_apply(x, source), 0);
    auto added = heard(gensym("attr_added"));
    ASSERT_EQ(added.size(), 2u);
    for (auto& h : added) {
        EXPECT_NE(h.second, a);
        EXPECT_NE(h.second, b);
    }
    // The originals stayed in the source table, so it is freed separately from the object holding
    // the clones.
    freeobject(source);
    object_free(x);
}

TEST_F(Obex, NotifyMethodIsCached)
{
    void* x = make_listening();
    kiv::objects::obex_info* info = kiv::objects::object_obex_info(x);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->refcount, 1);
    method m = object_obex_notify_get(x);
    EXPECT_EQ(m, as_method(&record_notify));
    // The lookup leaves its result in the info record; for a class without "notify", below, the
    // record's field stays null.
    EXPECT_EQ(info->notify_method, m);

    void* silent = object_alloc(plain_class(offsetof(obex_body, obex), false));
    EXPECT_EQ(object_obex_notify_get(silent), nullptr);
    EXPECT_EQ(kiv::objects::object_obex_info(silent)->notify_method, nullptr);
    object_free(silent);
    object_free(x);
}

TEST_F(Obex, FlagsAndQuickref)
{
    void* x = object_alloc(plain_class(0, false));
    // The object has no obex yet, so setting the flag also has to create one; the info record read
    // next depends on that.
    EXPECT_EQ(object_obex_needsschedpurge_set(x, 1), 0);
    kiv::objects::obex_info* info = kiv::objects::object_obex_info(x);
    EXPECT_EQ(kiv::objects::obex_flags_get(info), kiv::objects::OBEX_FLAG_SCHEDPURGE);
    object_obex_needsschedpurge_set(x, 0);
    EXPECT_EQ(kiv::objects::obex_flags_get(info), 0u);
    LogCapture log;
    // Null arguments will do, as the test looks only for the logged message.
    object_obex_quickref(x, nullptr, nullptr);
    EXPECT_TRUE(log.contains("object_obex_quickref obsolete"));
    EXPECT_EQ(object_obex_dumpout(x, gensym("x"), 0, nullptr), -1);
    object_free(x);
}

}  // namespace
