// Table hooks: reading and marking a "tabledata" object bound to a symbol, and refusing
// anything else bound there.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kernel/objects/test_registry_support.h"
#include "kiv/toolfile.h"

namespace {

// A table stand-in: answers "gettabhandle" and "getsize" and counts the calls.
struct table_probe {
    // The object header comes first, so a pointer to the probe is also a pointer to an object. The
    // test sets values and size by hand after binding; calls shows whether any message arrived.
    object ob;
    void* obex;
    long** values;
    long size;
    int calls;
};

void* table_gettabhandle(table_probe* x, long*** h)
{
    ++x->calls;
    *h = x->values;
    // The answer travels through the pointer argument; the return value carries nothing.
    return nullptr;
}

void* table_getsize(table_probe* x, long* n)
{
    ++x->calls;
    *n = x->size;
    return nullptr;
}

// A class of the given name that answers like a table.
kivclass* table_like_class(const char* name)
{
    using kiv::objects::as_method;
    kivclass* c = class_new(name, nullptr, nullptr, sizeof(table_probe), nullptr, 0);
    // The class needs to know where the obex pointer lies inside the struct, so this offset must
    // follow any change to table_probe.
    class_obexoffset_set(c, offsetof(table_probe, obex));
    class_addmethod(c, as_method(&table_gettabhandle), "gettabhandle", atomtype_cant, 0);
    class_addmethod(c, as_method(&table_getsize), "getsize", atomtype_cant, 0);
    return c;
}

kivclass* tabledata_class()
{
    // A function-local static makes the class on the first call and hands the same one to every
    // later test.
    static kivclass* const c = table_like_class("tabledata");
    return c;
}

class Table : public ::testing::Test {
protected:
    void SetUp() override { kiv::test::log().clear(); }
    void TearDown() override
    {
        // Symbols outlive the test, so their bindings are cleared before the objects are freed; no
        // symbol is left pointing at freed memory.
        for (symbol* s : bound_)
            s->binding = nullptr;
        for (void* x : owned_)
            freeobject(x);
    }
    table_probe* bind(kivclass* c, symbol* s)
    {
        auto* x = static_cast<table_probe*>(object_alloc(c));
        s->binding = x;
        bound_.push_back(s);
        owned_.push_back(x);
        return x;
    }
    // A name of its own keeps a symbol from carrying a binding or registration over from another
    // test.
    symbol* fresh(const char* base) { return gensym(kiv::test::unique_name(base).c_str()); }

private:
    std::vector<symbol*> bound_;
    std::vector<void*> owned_;
};

TEST_F(Table, GetReadsATableObject)
{
    symbol* s = fresh("tab");
    table_probe* x = bind(tabledata_class(), s);
    long storage[3] = {4, 5, 6};
    long* values = storage;
    x->values = &values;
    x->size = 3;
    long** h = nullptr;
    long n = 0;
    ASSERT_EQ(table_get(s, &h, &n), 0);
    // The caller gets the table's own handle, not a copy of the three values.
    EXPECT_EQ(h, &values);
    EXPECT_EQ(n, 3);
    // One call for the handle and one for the size.
    EXPECT_EQ(x->calls, 2);
}

TEST_F(Table, AnythingButATableIsRefusedAndSentNothing)
{
    // This class answers the same two messages and differs only in its name. Zero calls therefore
    // show that the class name is checked before anything is sent.
    static kivclass* const other = table_like_class("tabledata_lookalike");
    symbol* s = fresh("tab");
    table_probe* x = bind(other, s);
    long** h = nullptr;
    long n = -7;
    EXPECT_EQ(table_get(s, &h, &n), -1);
    EXPECT_EQ(table_dirty(s), -1);
    EXPECT_EQ(x->calls, 0);
    EXPECT_EQ(h, nullptr);
    // A refusal leaves the caller's variables untouched, so n keeps its starting -7.
    EXPECT_EQ(n, -7);

    symbol* unbound = fresh("tab");
    EXPECT_EQ(table_get(unbound, &h, &n), -1);
    EXPECT_EQ(table_dirty(unbound), -1);
    EXPECT_EQ(table_get(nullptr, &h, &n), -1);
    // A binding that is not an object at all.
    long not_an_object[8] = {};
    // The zeroed block gives the check readable memory that carries no object header. The symbol
    // was not bound through bind(), so TearDown will not clear it; the test must do so before the
    // array goes out of scope.
    unbound->binding = not_an_object;
    EXPECT_EQ(table_get(unbound, &h, &n), -1);
    EXPECT_EQ(table_dirty(unbound), -1);
    unbound->binding = nullptr;
}

TEST_F(Table, DirtyNotifiesTheTablesClients)
{
    symbol* s = fresh("tab");
    table_probe* x = bind(tabledata_class(), s);
    symbol* ns = fresh("tabns");
    symbol* name = fresh("tabname");
    ASSERT_EQ(object_register(ns, name, x), x);
    kiv::test::probe* client = kiv::test::new_probe("table_client");
    // Attaching by name returns the registered object, which confirms that the client listens to
    // this very table.
    ASSERT_EQ(object_attach(ns, name, client), x);

    EXPECT_EQ(table_dirty(s), 0);
    const auto heard = kiv::test::log().of(client);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_STREQ(heard[0].message->name, "modified");
    EXPECT_EQ(heard[0].sender, x);

    // The client is detached before it is freed, and the table leaves the registry before TearDown
    // frees it, so neither side keeps a pointer to a dead object.
    object_detach(ns, name, client);
    object_unregister(x);
    freeobject(client);
}

TEST_F(Table, TheTableMakerMakesNothing)
{
    long storage[2] = {1, 2};
    long* values = storage;
    // Even a well-formed handle to two values yields no table.
    EXPECT_EQ(tabfromhandle(reinterpret_cast<char**>(&values), 2), nullptr);
}

}  // namespace
