// Class records, message lists and per-class data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "support/log_capture.h"
#include "object_test_support.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"
#include "data/hashtab_internal.h"
#include "data/linklist_internal.h"

using kiv::objects::as_method;
using kiv::test::LogCapture;
using kiv::test::unique_name;

namespace {

// Exercises class records from creation to release: the message list, the lookups that search it,
// copies, per-class extra data and attributes. Most tests build a class with make_class, add
// methods, and look at both the stored entries and the lookup results. A list begins with a header
// and the classname method and ends with a null selector, and message_count includes these three.
// Registration adds a method table and makes the attribute tables read-only, so the order of
// adding, registering and looking up matters. The small handlers serve as method pointers that can
// be told apart.
struct plain_object {
    object ob;
    t_atom_long value;
};

// Stores 1 where bang_second stores 2, so an instance shows in value which of the two handlers
// ran.
void* bang_first(plain_object* x)
{
    x->value = 1;
    return nullptr;
}

void* bang_second(plain_object* x)
{
    x->value = 2;
    return nullptr;
}

void* ignore_plain(plain_object*)
{
    return nullptr;
}

// The class comes back unregistered. Tests that need the method table, method objects or lookup by
// name must call class_register themselves.
kivclass* make_class(const std::string& base)
{
    return class_new(unique_name(base).c_str(), nullptr, nullptr, sizeof(plain_object), nullptr, 0);
}

// Number of entries with the selector in the class's current message list.
int count_entries(kivclass* c, symbol* s)
{
    int n = 0;
    // message_count covers the header and the terminator as well, so the whole array is walked. A
    // selector stored twice gives 2, which a lookup stopping at the first match would hide.
    for (t_atom_long i = 0; i < c->message_count; ++i)
        n += c->message_list[i].selector == s;
    return n;
}

TEST(ClassNew, StartsWithHeaderClassnameAndTerminator)
{
    kivclass* c = make_class("fresh");
    ASSERT_NE(c, nullptr);
    // The header, the classname method and the terminator make 3, so a class with n added methods
    // has n + 3 entries.
    EXPECT_EQ(c->message_count, 3);
    EXPECT_EQ(c->file_name, c->name);
    EXPECT_EQ(c->constructor->selector, c->name);

    const messlist* list = c->message_list;
    // Entry 0 is not a method. Its selector field holds the class pointer, which is why it is cast
    // before comparing, and its types field holds a fixed tag instead of type codes.
    EXPECT_EQ(reinterpret_cast<kivclass*>(list[0].selector), c);
    EXPECT_EQ(list[0].method, nullptr);
    const unsigned char tag[8] = {0x78, 0x65, 0x62, 0x6F, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(list[0].types, tag, 8), 0);

    EXPECT_EQ(list[1].selector, gensym("classname"));
    EXPECT_EQ(list[1].method, as_method(&object_classname));
    EXPECT_EQ(list[1].types[0], atomtype_cant);
    EXPECT_EQ(list[2].selector, nullptr);

    EXPECT_EQ(class_mess(c, gensym("classname")), &c->message_list[1]);
    EXPECT_EQ(class_mess(c, gensym("bang")), nullptr);
    // The two lookups report the same miss differently: class_mess gives null, while class_method
    // gives method_false, so its caller still gets a function pointer.
    EXPECT_EQ(class_method(c, gensym("bang")), as_method(&method_false));
}

TEST(ClassNew, ConstructorTypesStopAfterGimmeOrSixCodes)
{
    struct Case {
        const char* what;
        std::vector<int> given;  // passed after menu_method, ending with 0
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"none", {0}, {}},
        {"gimme ends the list", {atomtype_long, atomtype_gimme, atomtype_float, 0},
         {atomtype_long, atomtype_gimme}},
        {"cant ends the list", {atomtype_cant, atomtype_long, 0}, {atomtype_cant}},
        {"six at most", {1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1}},
        {"three plain", {atomtype_symbol, atomtype_long, atomtype_float, 0},
         {atomtype_symbol, atomtype_long, atomtype_float}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<int> g = k.given;
        // The codes go to a variadic function, so each case is padded with zeros to eight values
        // and one call fits them all. The first code is a named short parameter, hence the cast.
        g.resize(8, 0);
        kivclass* c = class_new(unique_name("ctor").c_str(), nullptr, nullptr, sizeof(plain_object), nullptr,
                                static_cast<short>(g[0]), g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
        ASSERT_NE(c, nullptr);
        // All eight bytes are compared, so the unused ones must be 0 as well. With seven codes of
        // 1 given, bytes 0 to 5 are 1 and bytes 6 and 7 stay 0.
        char expected[8] = {};
        for (std::size_t i = 0; i < k.kept.size(); ++i)
            expected[i] = static_cast<char>(k.kept[i]);
        EXPECT_EQ(std::memcmp(c->constructor->types, expected, 8), 0);
    }
}

TEST(ClassAddmethod, SecondAddOfASelectorReplacesTheFirst)
{
    kivclass* c = make_class("twice");
    symbol* bang = gensym("bang");
    EXPECT_EQ(class_addmethod(c, as_method(&bang_first), "bang", 0), 0);
    // Three starting entries plus bang make 4. The second add must leave the count at 4, because
    // it overwrites the entry and appends nothing.
    EXPECT_EQ(c->message_count, 4);
    EXPECT_EQ(class_addmethod(c, as_method(&bang_second), "bang", 0), 0);
    EXPECT_EQ(c->message_count, 4);
    EXPECT_EQ(count_entries(c, bang), 1);
    EXPECT_EQ(class_method(c, bang), as_method(&bang_second));
    EXPECT_EQ(class_addmethod(nullptr, as_method(&bang_first), "bang", 0), -2);
}

TEST(ClassAddmethod, SevenTypeCodesAreKeptAndReported)
{
    struct Case {
        int codes;
        bool reported;
    };
    // Six codes are stored silently. A seventh is stored too, in types[6], but is also reported in
    // the log; types[7] remains 0, which is what lets strlen find the end.
    for (Case k : {Case{6, false}, Case{7, true}}) {
        SCOPED_TRACE(k.codes);
        kivclass* c = make_class("codes");
        LogCapture log;
        // The trailing 0 ends the variadic list and is not itself one of the counted codes.
        if (k.codes == 6)
            class_addmethod(c, as_method(&ignore_plain), "m", 1, 2, 3, 1, 2, 3, 0);
        else
            class_addmethod(c, as_method(&ignore_plain), "m", 1, 2, 3, 1, 2, 3, 4, 0);
        messlist* e = class_mess(c, gensym("m"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<int>(std::strlen(e->types)), k.codes);
        EXPECT_EQ(e->types[7], 0);
        EXPECT_EQ(log.contains("class_addmethod: too many args!"), k.reported);
    }
}

TEST(ClassLookup, FreeIsAlwaysTheKernelsFree)
{
    kivclass* c = make_class("freeing");
    // Adding a free method does not change what a lookup of free returns. Both lookups below still
    // lead to object_free, through the one record that mess_freemethod hands out.
    class_addmethod(c, as_method(&ignore_plain), "free", atomtype_cant, 0);
    symbol* s_free = gensym("free");
    EXPECT_EQ(class_method(c, s_free), as_method(&object_free));
    messlist* e = class_mess(c, s_free);
    EXPECT_EQ(e, kiv::objects::mess_freemethod());
    EXPECT_EQ(e->selector, s_free);
    EXPECT_EQ(e->method, as_method(&object_free));

    // With a null class, class_mess returns the shared non-method record instead of null, even for
    // free. A miss in a real class does give null, so callers must tell the two apart.
    EXPECT_EQ(class_mess(nullptr, s_free), kiv::objects::mess_nonmethod());
    EXPECT_EQ(kiv::objects::mess_nonmethod()->method, as_method(&method_false));
    EXPECT_EQ(class_method(nullptr, gensym("bang")), as_method(&method_false));
}

// Up to 20 entries the list is scanned; beyond 20, once registered, the method table
// answers. "classname" lives only in the list, which makes the two paths visible.
TEST(ClassLookup, LinearUpToTwentyEntriesThenMethodTable)
{
    struct Case {
        int added;
        bool registered;
        bool table_lookup;
    };
    // With the three fixed entries, 17 methods make 20 and are still scanned, while 18 make 21 and
    // go to the table. The last case also has 21, but without registration there is no table, so
    // the list is scanned.
    const Case cases[] = {{17, true, false}, {18, true, true}, {18, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.added) + (k.registered ? " registered" : " unregistered"));
        kivclass* c = make_class("many");
        std::vector<symbol*> selectors;
        for (int i = 0; i < k.added; ++i) {
            std::string name = "m" + std::to_string(i);
            class_addmethod(c, as_method(&ignore_plain), name.c_str(), atomtype_long, 0);
            selectors.push_back(gensym(name.c_str()));
        }
        EXPECT_EQ(c->message_count, k.added + 3);
        if (k.registered) {
            ASSERT_EQ(class_register(nullptr, c), 0);
        }
        EXPECT_EQ(c->method_table != nullptr, k.registered);
        for (symbol* s : selectors) {
            messlist* e = class_mess(c, s);
            ASSERT_NE(e, nullptr) << s->name;
            EXPECT_EQ(e->selector, s);
            EXPECT_EQ(e->types[0], atomtype_long);
        }
        // A null result for classname means that the table answered, since a scan of the list
        // would have found the entry.
        EXPECT_EQ(class_mess(c, gensym("classname")) == nullptr, k.table_lookup);
        // Method objects exist only once the class is registered, whichever lookup path class_mess
        // takes.
        EXPECT_EQ(class_getmethod_object(c, selectors[0]) != nullptr, k.registered);
    }
}

TEST(ClassAddmethod, FrozenListTakesNewMethodsInTheTableOnly)
{
    kivclass* c = make_class("frozen");
    class_addmethod(c, as_method(&bang_first), "bang", 0);
    ASSERT_EQ(class_register(nullptr, c), 0);
    // The flag is set after registration, so the method table already exists and can take the next
    // method. The count then stays at 4: the three fixed entries and bang.
    c->flags |= CLASS_FLAG_MESSLIST_FROZEN;

    EXPECT_EQ(class_addmethod(c, as_method(&ignore_plain), "later", 0), 0);
    EXPECT_EQ(c->message_count, 4);
    EXPECT_EQ(count_entries(c, gensym("later")), 0);
    method_object* mo = class_getmethod_object(c, gensym("later"));
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(method_object_getmethod(mo), as_method(&ignore_plain));

    // Replacing a method that is already present works on a frozen class, and the flag is still
    // set afterwards.
    EXPECT_EQ(class_replacemethod(c, as_method(&bang_second), "bang", 0), 0);
    EXPECT_EQ(class_method(c, gensym("bang")), as_method(&bang_second));
    EXPECT_TRUE(c->flags & CLASS_FLAG_MESSLIST_FROZEN);
}

// Instances point into the message list they were made with; growing the list must not
// free it (AddressSanitizer would see the stale reads).
TEST(ClassAddmethod, InstancesKeepWorkingWhileTheListGrows)
{
    kivclass* c = make_class("growing");
    // The instance is made while the list has just its three fixed entries. The 31 adds that
    // follow bring it to 34, and bang, added last, must still be reachable through this older
    // instance.
    auto x = static_cast<plain_object*>(object_alloc(c));
    ASSERT_NE(x, nullptr);
    for (int i = 0; i < 30; ++i)
        class_addmethod(c, as_method(&ignore_plain), ("g" + std::to_string(i)).c_str(), 0);
    class_addmethod(c, as_method(&bang_second), "bang", 0);
    EXPECT_EQ(object_class(x), c);
    EXPECT_EQ(object_classname(x), c->name);
    object_method(x, gensym("bang"));
    EXPECT_EQ(x->value, 2);
    EXPECT_EQ(object_free(x), 0);
}

TEST(ClassExtra, StoreLookupAndNullArguments)
{
    kivclass* c = make_class("extra");
    symbol* key = gensym("counts");
    int data = 0;
    // Null data is refused with -2 and leaves no entry under the key, as the lookup that follows
    // confirms.
    EXPECT_EQ(class_extra_store(c, key, nullptr), -2);
    EXPECT_EQ(class_extra_lookup(c, key), nullptr);
    EXPECT_EQ(class_extra_store(nullptr, key, &data), -2);
    EXPECT_EQ(class_extra_store(c, nullptr, &data), -2);
    // The value is the address of a local int and not an object, so it is stored with the data
    // flag.
    EXPECT_EQ(class_extra_storeflags(c, key, &data, HASHTAB_FLAG_DATA), 0);
    EXPECT_EQ(class_extra_lookup(c, key), &data);
}

TEST(ClassSticky, ClearOneOrAll)
{
    kivclass* c = make_class("sticky");
    symbol* kind = gensym("sticky_attr");
    int a = 0, b = 0;
    EXPECT_EQ(class_sticky(c, kind, gensym("label"), &a), 0);
    EXPECT_EQ(class_sticky(c, kind, gensym("style"), &b), 0);
    // A null value is refused, so the table below has two entries and not three.
    EXPECT_EQ(class_sticky(c, kind, gensym("x"), nullptr), -2);

    // Sticky values are kept in a table that is itself stored as extra data of the class, with the
    // kind as its key. Both values of one kind therefore end up in the same table.
    auto table = static_cast<t_hashtab*>(class_extra_lookup(c, kind));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(hashtab_getsize(table), 2);
    EXPECT_EQ(class_sticky_clear(c, kind, gensym("label")), 0);
    EXPECT_EQ(hashtab_getsize(table), 1);
    // The name all removes the table itself and not an entry of that name. The class then has no
    // data under the kind, so a further clear returns -1. The table pointer must not be used after
    // this call.
    EXPECT_EQ(class_sticky_clear(c, kind, gensym("all")), 0);
    EXPECT_EQ(class_extra_lookup(c, kind), nullptr);
    EXPECT_EQ(class_sticky_clear(c, kind, gensym("label")), -1);
}

TEST(ClassTypedwrapper, StoresASeparateEntry)
{
    kivclass* c = make_class("wrapped");
    EXPECT_EQ(class_addtypedwrapper(nullptr, as_method(&ignore_plain), "new", 0), -2);
    EXPECT_EQ(class_addtypedwrapper(c, as_method(&ignore_plain), "new", atomtype_long, atomtype_float, 0), 0);
    // Wrappers live in a table under the extra key typedwrapper, keyed by method name. Each value
    // is a message list entry of its own, with method and type codes, apart from the class's
    // message list.
    auto table = static_cast<t_hashtab*>(class_extra_lookup(c, gensym("typedwrapper")));
    ASSERT_NE(table, nullptr);
    void* value = nullptr;
    ASSERT_EQ(hashtab_lookup(table, gensym("new"), &value), 0);
    auto e = static_cast<messlist*>(value);
    EXPECT_EQ(e->method, as_method(&ignore_plain));
    EXPECT_EQ(e->types[0], atomtype_long);
    EXPECT_EQ(e->types[1], atomtype_float);
    EXPECT_EQ(e->types[2], 0);
}

// Methods go into the list in place while it has room and into a larger copy when it is full:
// after any number of additions the list holds each method once, in order, then the terminator;
// a copy of the class made on the way keeps the list it was made with.
TEST(ClassAddmethod, ListHoldsEveryMethodInOrderAsItGrows)
{
    // The counts 17 and 18 give lists of 20 and 21 entries, on either side of the scan limit.
    // These classes are not registered, so lookups scan the list at every size.
    for (const int added : {1, 2, 3, 5, 8, 17, 18, 40, 130}) {
        SCOPED_TRACE(added);
        kivclass* c = make_class("b21_growing");
        auto x = static_cast<plain_object*>(object_alloc(c));
        ASSERT_NE(x, nullptr);
        for (int i = 0; i < added; ++i)
            class_addmethod(c, as_method(&ignore_plain), ("b21_m" + std::to_string(i)).c_str(), atomtype_long, 0);
        ASSERT_EQ(c->message_count, added + 3);
        EXPECT_EQ(reinterpret_cast<kivclass*>(c->message_list[0].selector), c);
        EXPECT_EQ(c->message_list[1].selector, gensym("classname"));
        for (int i = 0; i < added; ++i) {
            // Methods start at index 2, after the header and the classname entry; with 5 added
            // they fill 2 to 6 and the terminator is at 7.
            const messlist& e = c->message_list[i + 2];
            EXPECT_EQ(e.selector, gensym(("b21_m" + std::to_string(i)).c_str())) << i;
            EXPECT_EQ(e.method, as_method(&ignore_plain));
            EXPECT_EQ(e.types[0], atomtype_long);
            EXPECT_EQ(e.types[1], 0);
            // Comparing addresses proves that the lookup returns the entry in the current list,
            // not an equal one in a list the class used earlier.
            EXPECT_EQ(class_mess(c, e.selector), &e);
        }
        EXPECT_EQ(c->message_list[added + 2].selector, nullptr);
        // The instance made first reaches the last method through its class.
        EXPECT_EQ(object_classname(x), c->name);
        EXPECT_NE(zgetfn(reinterpret_cast<object*>(x), gensym(("b21_m" + std::to_string(added - 1)).c_str())), nullptr);
        EXPECT_EQ(object_free(x), 0);
    }
    // A copy's list ends where it was when the copy was made, whichever way it was copied.
    const struct {
        const char* how;
        // Lambdas without captures convert to this plain function pointer, which lets one loop
        // drive two functions with different parameters.
        t_kiv_err (*copy)(kivclass* c, symbol* name);
    } copies[] = {
        {"class_copy", [](kivclass* c, symbol* name) { return class_copy(nullptr, c->name, nullptr, name); }},
        {"class_alias", [](kivclass* c, symbol* name) { return class_alias(c, name); }},
    };
    for (const auto& way : copies) {
        SCOPED_TRACE(way.how);
        kivclass* c = make_class("b21_copied");
        for (int i = 0; i < 4; ++i)
            class_addmethod(c, as_method(&ignore_plain), ("b21_c" + std::to_string(i)).c_str(), 0);
        ASSERT_EQ(class_register(nullptr, c), 0);
        symbol* copyname = gensym(unique_name("b21_copy").c_str());
        ASSERT_EQ(way.copy(c, copyname), 0);
        kivclass* copy = class_findbyname(nullptr, copyname);
        ASSERT_NE(copy, nullptr);
        // A copy may share its list with the original. Writing this method over the shared
        // terminator would make it show up in the copy and leave the copy's last entry with a
        // non-null selector; the checks below catch both.
        class_addmethod(c, as_method(&ignore_plain), "b21_after_copy", 0);
        EXPECT_NE(class_mess(c, gensym("b21_after_copy")), nullptr);
        EXPECT_EQ(class_mess(copy, gensym("b21_after_copy")), nullptr);
        EXPECT_NE(class_mess(copy, gensym("b21_c3")), nullptr);
        EXPECT_EQ(copy->message_list[copy->message_count - 1].selector, nullptr);
    }
}

TEST(ClassCopy, RegistersASharingCopy)
{
    kivclass* c = make_class("original");
    class_addmethod(c, as_method(&bang_first), "bang", 0);
    ASSERT_EQ(class_register(nullptr, c), 0);
    symbol* alias = gensym(unique_name("copy").c_str());
    EXPECT_EQ(class_copy(nullptr, c->name, nullptr, alias), 0);
    kivclass* copy = class_findbyname(nullptr, alias);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, c);
    // The copy is a separate class record, but right after copying it points at the very same
    // list, not at an equal one.
    EXPECT_EQ(copy->message_list, c->message_list);
    EXPECT_TRUE(copy->flags & CLASS_FLAG_ALIAS);
    EXPECT_EQ(class_copy(nullptr, gensym("no_such_class_here"), nullptr, alias), -1);
}

TEST(ClassFlags, AccessorsAndNullClass)
{
    kivclass* c = make_class("flags");
    EXPECT_EQ(class_is_ui(c), 0);
    class_set_ui(c);
    class_set_multitouch(c);
    EXPECT_EQ(class_is_ui(c), 1);
    EXPECT_EQ(class_is_multitouch(c), 1);
    EXPECT_EQ(class_is_box(nullptr), 0);
    class_set_ui(nullptr);
    kivclass* pc = c;
    // The function takes the address of a class pointer, hence the extra variable, and returns the
    // class.
    EXPECT_EQ(class_noinlet(&pc), c);
    EXPECT_EQ(c->no_leftmost_inlet, 1);
    EXPECT_EQ(class_obexoffset_get(nullptr), 0);
    EXPECT_EQ(class_free(nullptr), -2);
}

TEST(ClassFree, ReleasesListsAndTables)
{
    kivclass* c = make_class("freed");
    for (int i = 0; i < 5; ++i)
        class_addmethod(c, as_method(&ignore_plain), ("f" + std::to_string(i)).c_str(), 0);
    // The stored pointer refers to a local variable. class_free has to release the table without
    // trying to free this value.
    int data = 0;
    class_extra_storeflags(c, gensym("d"), &data, HASHTAB_FLAG_DATA);
    EXPECT_EQ(class_free(c), 0);
}

// A stand-in class attribute: a name, readable, with a getter and a setter.
struct class_attr_stub {
    object ob;
    symbol* name;
    t_atom_long readable;
};

void* class_attr_getter(void*)
{
    return nullptr;
}
void* class_attr_setter(void*)
{
    return nullptr;
}
symbol* fake_getname(class_attr_stub* x)
{
    return x->name;
}
// Passes the flag through as a pointer-sized value, so 0 becomes null and 1 becomes a non-null
// answer.
void* fake_usercanget(class_attr_stub* x)
{
    return reinterpret_cast<void*>(x->readable);
}
// Any kind other than get yields the setter.
void* fake_getmethod(class_attr_stub*, symbol* kind)
{
    return reinterpret_cast<void*>(kind == gensym("get") ? as_method(&class_attr_getter) : as_method(&class_attr_setter));
}

TEST(ClassAttributes, AccessorsNamesAndDumpMethods)
{
    kivclass* ac = class_new(unique_name("fakeattr").c_str(), nullptr, nullptr, sizeof(class_attr_stub), nullptr, 0);
    class_addmethod(ac, as_method(&fake_getname), "getname", atomtype_cant, 0);
    class_addmethod(ac, as_method(&fake_usercanget), "usercanget", atomtype_cant, 0);
    class_addmethod(ac, as_method(&fake_getmethod), "getmethod", atomtype_cant, 0);
    auto size = static_cast<class_attr_stub*>(object_alloc(ac));
    size->name = gensym("size");
    size->readable = 1;
    // The readable field of this one is never assigned. The test counts on object_alloc leaving it
    // 0, which is what keeps getsecret from being added further down.
    auto secret = static_cast<class_attr_stub*>(object_alloc(ac));
    secret->name = gensym("secret");

    kivclass* c = make_class("attributed");
    // Without an attribute table there is nothing to wrap and the result is -1. The same call
    // returns 0 once the table below is in place.
    EXPECT_EQ(class_dumpout_wrap(c), -1);
    c->attributes = hashtab_new(0);
    hashtab_store(c->attributes, size->name, size);
    hashtab_store(c->attributes, secret->name, secret);

    void* attr = nullptr;
    t_atom_long isget = -1;
    // The name getsize is no attribute itself, so it is taken as get plus size: the getter comes
    // back and isget becomes 1. The plain name size gives the setter and 0. If no attribute
    // matches, the method is null and attr is cleared.
    EXPECT_EQ(class_attr_method(c, gensym("getsize"), &attr, &isget), as_method(&class_attr_getter));
    EXPECT_EQ(attr, size);
    EXPECT_EQ(isget, 1);
    EXPECT_EQ(class_attr_method(c, gensym("size"), &attr, &isget), as_method(&class_attr_setter));
    EXPECT_EQ(isget, 0);
    EXPECT_EQ(class_attr_method(c, gensym("getnone"), &attr, &isget), nullptr);
    EXPECT_EQ(attr, nullptr);

    t_atom_long count = 0;
    symbol** names = nullptr;
    EXPECT_EQ(class_attr_getnames(c, &count, &names), 0);
    EXPECT_EQ(count, 2);
    // The array of names belongs to the caller, who has to release it.
    sysmem_freeptr(names);

    EXPECT_EQ(class_dumpout_wrap(c), 0);
    messlist* e = class_mess(c, gensym("getsize"));
    ASSERT_NE(e, nullptr);
    // The added method takes gimme, and only the readable attribute gets one, so getsecret is not
    // found.
    EXPECT_EQ(e->types[0], atomtype_gimme);
    EXPECT_EQ(class_mess(c, gensym("getsecret")), nullptr);

    c->flags |= CLASS_FLAG_NOATTRIBUTES;
    // The value 7 is a marker: with the flag set, the call still returns 0 but must leave both
    // outputs untouched.
    count = 7;
    names = nullptr;
    EXPECT_EQ(class_attr_getnames(c, &count, &names), 0);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(names, nullptr);
}

}  // namespace

namespace {

// Whether the table and every slot list it has made are read-only (null counts as not).
bool b22_all_readonly(void* table)
{
    auto x = static_cast<t_hashtab*>(table);
    if (!x || !x->readonly.load())
        return false;
    // A slot without a list is skipped. One writable list is enough to fail the check, even when
    // the table itself is read-only.
    for (t_atom_long i = 0; i < x->slotcount; ++i)
        if (t_linklist* list = kiv::data::slot_at(x, i); list && !list->readonly.load())
            return false;
    return true;
}

// Registering a class freezes its attribute table, each attribute's obex and the table of its
// attribute-attributes, and its method table; attribute-attributes keep their values.
TEST(ClassRegister, FreezesTheAttributeAndMethodTables)
{
    kivclass* c = make_class("b22_frozen");
    class_addmethod(c, as_method(&bang_first), "bang", 0);
    for (const char* name : {"b22_alpha", "b22_beta", "b22_gamma"}) {
        ASSERT_EQ(class_addattr(c, attribute_new(name, gensym("long"), 0, nullptr, nullptr)), 0);
        // The value is passed as text and parsed by the given type, so the order text 3 reads back
        // as the number 3 after registration.
        ASSERT_EQ(class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, name), 0);
        ASSERT_EQ(class_attr_addattr_parse(c, name, "order", gensym("long"), 0, "3"), 0);
    }
    ASSERT_EQ(class_register(nullptr, c), 0);
    EXPECT_TRUE(b22_all_readonly(c->attributes));
    EXPECT_TRUE(b22_all_readonly(c->method_table));
    for (const char* name : {"b22_alpha", "b22_beta", "b22_gamma"}) {
        SCOPED_TRACE(name);
        void* attr = class_attr_get(c, gensym(name));
        ASSERT_NE(attr, nullptr);
        void* obex = object_obex_get(attr);
        EXPECT_TRUE(b22_all_readonly(obex));
        void* attrattrs = nullptr;
        // The attribute-attributes sit one level deeper, in a table stored in the attribute's obex
        // under attributes. Each level is checked, since a read-only obex says nothing about the
        // tables inside it.
        ASSERT_EQ(hashtab_lookup(static_cast<t_hashtab*>(obex), gensym("attributes"), &attrattrs), 0);
        EXPECT_TRUE(b22_all_readonly(attrattrs));
        EXPECT_EQ(object_attr_getsym(attr, gensym("label")), gensym(name));
        EXPECT_EQ(object_attr_getlong(attr, gensym("order")), 3);
    }
}

}  // namespace
