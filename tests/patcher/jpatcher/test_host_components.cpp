// The plug-in edition's host side seen from a new patcher: absent, a plug-in interface class
// with the mixer engine present, and a host device owner.
#include "kiv/sched.h"
#include "patcher/support/patcher_layer.h"

namespace {

using namespace kiv::test;

// Checks what a new patcher picks up from a plug-in host. The host's parts are small classes
// registered by the tests, and symbol bindings carry them into new_patcher. Those bindings are
// global, so a test sets one just before making the patcher and clears it right after, before a
// later patcher can see it. The tests then look into the patcher's table to see which interface
// and scheduler it got.
void* obex_entry(void* x, const char* key)
{
    void* value = nullptr;
    object_obex_lookup(x, sym(key), &value);
    return value;
}

// Stand-in for the host's plug-in interface: records the prototype table it is handed.
struct fake_pluginterface {
    object ob;
    void* obex;
    t_atom_long plugcontext;
    void* prototype;
};

fake_pluginterface* s_made = nullptr;

// The instance is remembered in s_made so that a test can compare it with what the patcher's table
// holds. The class is found by name, so it must be registered before a patcher is made.
void* fake_pluginterface_new()
{
    kivclass* c = class_findbyname(sym("nobox"), sym("pluginterface"));
    s_made = static_cast<fake_pluginterface*>(object_alloc(c));
    return s_made;
}

void fake_pluginterface_free(fake_pluginterface*)
{
    journal().push_back("free pluginterface");
}

// Keeps just the address; the test asks no more than that a table was handed over.
void fake_pluginterface_setup(fake_pluginterface* x, void* table)
{
    x->prototype = table;
}

void register_fake_pluginterface()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("pluginterface", as_method(&fake_pluginterface_new), as_method(&fake_pluginterface_free),
                            sizeof(fake_pluginterface), nullptr, 0);
    // The object needs a table of its own, because the test looks up its "#S" entry. The offset
    // says where in the struct that table's pointer lives.
    class_obexoffset_set(c, offsetof(fake_pluginterface, obex));
    class_addmethod(c, as_method(&fake_pluginterface_setup), "setupnextobexprototype", atomtype_cant, 0);
    // The attribute is tied to the field by its offset, so a value set by name can be read as
    // s_made->plugcontext.
    class_addattr(c, attr_offset_new("plugcontext", sym("long"), 0, nullptr, nullptr,
                                     offsetof(fake_pluginterface, plugcontext)));
    class_register(sym("nobox"), c);
}

// An object of a class named as the host's device owner.
object* new_named_object(const char* classname)
{
    // The class has no constructor, so the instance is allocated directly. It is a bare object
    // header, and its class name is all that tells one owner from another.
    kivclass* c = class_new(classname, nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(sym("nobox"), c);
    return static_cast<object*>(object_alloc(c));
}

TEST(PatcherHost, WithoutHostComponentsNothingIsMade)
{
    PatcherLayer layer;
    EXPECT_EQ(sym("##mixerengineinstance##")->binding, nullptr);
    t_jpatcher* p = new_patcher();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(obex_entry(p, "pluginterface_to_delete"), nullptr);
    auto s = static_cast<t_scheduler*>(obex_entry(p, "#S"));
    ASSERT_NE(s, nullptr);
    // Even without a host the patcher has a scheduler; 0 says that no plug-in interface runs it.
    EXPECT_EQ(s->run_by_pluginterface, 0);
    // The engine alone, without the interface class, is skipped as well.
    object* engine = new_named_object("mixerengine_double");
    sym("##mixerengineinstance##")->binding = engine;
    t_jpatcher* q = new_patcher();
    sym("##mixerengineinstance##")->binding = nullptr;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(obex_entry(q, "pluginterface_to_delete"), nullptr);
    object_free(q);
    object_free(p);
    object_free(engine);
}

TEST(PatcherHost, MixerEngineMakesAPlugInterfaceForATopPatcher)
{
    PatcherLayer layer;
    // Other cases run without the host's interface class.
    const ClassForgotten forgotten{"nobox", "pluginterface"};
    register_fake_pluginterface();
    object* engine = new_named_object("mixerengine_double");
    sym("##mixerengineinstance##")->binding = engine;
    t_jpatcher* p = new_patcher();
    sym("##mixerengineinstance##")->binding = nullptr;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(s_made, nullptr);
    // One object is stored under two keys. The subpatcher below is checked for the second of them.
    EXPECT_EQ(obex_entry(p, "pluginterface_to_delete"), s_made);
    EXPECT_EQ(obex_entry(p, "##pluginterface##"), s_made);
    EXPECT_EQ(s_made->plugcontext, 2);
    EXPECT_NE(s_made->prototype, nullptr);
    EXPECT_EQ(obex_entry(s_made, "#S"), obex_entry(p, "#S"));
    // A subpatcher finds the interface through its parent's table and makes none of its own.
    fake_pluginterface* first = s_made;
    t_jpatcher* sub = new_patcher_in(p);
    // The constructor overwrites s_made at every call, so an unchanged pointer shows that no
    // second interface was made.
    EXPECT_EQ(s_made, first);
    EXPECT_EQ(obex_entry(sub, "##pluginterface##"), first);
    object_free(sub);
    // Cleared once the subpatcher is gone, so the one entry expected below comes from freeing the
    // top patcher.
    journal().clear();
    object_free(p);
    EXPECT_EQ(journal(), std::vector<std::string>{"free pluginterface"});
    object_free(engine);
}

TEST(PatcherHost, HostDeviceOwnerDrivesTheScheduler)
{
    PatcherLayer layer;
    struct {
        const char* owner;
        // Of these three owner classes, arvoowner alone sets the flag; jqv_device is treated like
        // an unknown name.
        char expected;
    } const cases[] = {{"arvoowner", 1}, {"jqv_device", 0}, {"some_other_owner", 0}};
    for (const auto& c : cases) {
        object* owner = new_named_object(c.owner);
        t_hashtab* proto = hashtab_new(0);
        // The table refers to the owner without owning it, so the owner is freed separately at the
        // end of the loop.
        hashtab_flags(proto, HASHTAB_FLAG_REFERENCE);
        hashtab_store(proto, sym("##plugdevice##"), owner);
        sym("##nextobexprototype##")->binding = proto;
        // No parent is offered through "#P", so the owner is tried on a top patcher.
        sym("#P")->binding = nullptr;
        t_jpatcher* p = new_patcher();
        sym("##nextobexprototype##")->binding = nullptr;
        ASSERT_NE(p, nullptr) << c.owner;
        auto s = static_cast<t_scheduler*>(obex_entry(p, "#S"));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->run_by_pluginterface, c.expected) << c.owner;
        // Users go before what they use: the patcher was made from the table, and the table refers
        // to the owner.
        object_free(p);
        object_free(proto);
        object_free(owner);
    }
}

}  // namespace
