// Class registration in the "box" and "nobox" namespaces, lookup by name, aliases, the
// "sendbox" method and registration hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/class_register.h"
#include "classes/method_call.h"
#include "test_dispatch_support.h"

using kiv::objects::as_method;
using kiv::test::PostRecorderTest;
using kiv::test::unique_name;

namespace {

struct registered_object {
    object ob;
    t_atom_long a;
    t_atom_long b;
    // Counts up from what object_alloc leaves, so the tests rely on new objects starting at zero.
    int calls;
};

// Stands in wherever a test needs a method to exist under some name; what it does is of no
// interest.
void* nothing(void*)
{
    return nullptr;
}

// The class is only made here. Until class_register is called it has no namespace and cannot be
// found by name.
kivclass* make_registered_class(const std::string& name)
{
    return class_new(name.c_str(), nullptr, nullptr, sizeof(registered_object), nullptr, 0);
}

// gensym gives the same symbol for the same text, so namespaces can be compared by pointer.
symbol* box()
{
    return gensym("box");
}

symbol* nobox()
{
    return gensym("nobox");
}

// The base fixture supplies posts, the record of posted lines and of the parameter requests made
// to the application.
class Register : public PostRecorderTest {};

TEST_F(Register, NullNamespaceIsNobox)
{
    kivclass* c = make_registered_class(unique_name("plain"));
    EXPECT_EQ(class_register(nullptr, nullptr), -2);
    ASSERT_EQ(class_register(nullptr, c), 0);
    EXPECT_EQ(class_namespace(c), nobox());
    EXPECT_EQ(class_findbyname(nobox(), c->name), c);
    // A null namespace means "nobox" for lookups as well as for registration.
    EXPECT_EQ(class_getifloaded(nullptr, c->name), c);
    // The namespaces are separate: a class known in one is not found through the other.
    EXPECT_EQ(class_getifloaded(box(), c->name), nullptr);
    EXPECT_FALSE(c->flags & CLASS_FLAG_BOX);

    void* x = object_alloc(c);
    EXPECT_EQ(object_namespace(x), nobox());
    object_free(x);
    EXPECT_EQ(object_namespace(nullptr), gensym(""));
    EXPECT_EQ(class_namespace(make_registered_class(unique_name("unregistered"))), gensym(""));
}

TEST_F(Register, ATakenNameIsRefused)
{
    const std::string name = unique_name("foo");
    kivclass* first = make_registered_class(name);
    kivclass* second = make_registered_class(name);
    ASSERT_EQ(class_register(nobox(), first), 0);
    // A taken name gives -3, while a null class gives -2. The refused class is left without a
    // namespace, as checked below.
    EXPECT_EQ(class_register(nobox(), second), -3);
    EXPECT_EQ(class_findbyname(nobox(), gensym(name.c_str())), first);
    EXPECT_EQ(class_namespace(second), gensym(""));

    // In "box" the refusal is not passed on, and the first class stays.
    kivclass* box_first = make_registered_class(name);
    kivclass* box_second = make_registered_class(name);
    // The name is already taken in "nobox", but that does not count against it in "box".
    EXPECT_EQ(class_register(box(), box_first), 0);
    // The 0 does not mean that box_second got the name. A caller who needs to know must look the
    // name up, as the next line does.
    EXPECT_EQ(class_register(box(), box_second), 0);
    EXPECT_EQ(class_getifloaded(box(), gensym(name.c_str())), box_first);
}

TEST_F(Register, ASecondNamespaceIsAnnouncedAndWins)
{
    kivclass* c = make_registered_class(unique_name("twice"));
    ASSERT_EQ(class_register(nobox(), c), 0);
    symbol* other = gensym(unique_name("elsewhere").c_str());
    EXPECT_EQ(class_doregister(other, c), 0);
    EXPECT_TRUE(posts.has(POST_KIND_POST, "warning duplicate class registration for " + std::string(c->name->name) +
                                              " (was nobox, registering " + other->name + ")"));
    // The latest registration decides what class_namespace answers.
    EXPECT_EQ(class_namespace(c), other);
}

TEST_F(Register, BoxClassesGetFlagSendboxAndParameterSupport)
{
    // A class supports parameters when it has both value methods and no "parameter_enable"
    // attribute of its own. Row two has all three and so gets none.
    const struct Case {
        bool getvalueof;
        bool setvalueof;
        bool parameter_enable;
        bool parameter;
    } cases[] = {
        {true, true, false, true},
        {true, true, true, false},
        {true, false, false, false},
        {false, true, false, false},
    };
    for (const Case& k : cases) {
        // Names the failing row by its three inputs, for example "110" for the first one.
        SCOPED_TRACE(std::to_string(k.getvalueof) + std::to_string(k.setvalueof) + std::to_string(k.parameter_enable));
        kivclass* c = make_registered_class(unique_name("boxed"));
        if (k.getvalueof)
            class_addmethod(c, as_method(&nothing), "getvalueof", atomtype_cant, 0);
        if (k.setvalueof)
            class_addmethod(c, as_method(&nothing), "setvalueof", atomtype_cant, 0);
        if (k.parameter_enable) {
            // A table holding just this key takes the place of a declared attribute. It has to be
            // there before class_register, which makes the decision.
            c->attributes = hashtab_new(0);
            hashtab_storeflags(c->attributes, gensym("parameter_enable"), c, HASHTAB_FLAG_DATA);
        }
        ASSERT_EQ(class_register(box(), c), 0);
        EXPECT_TRUE(c->flags & CLASS_FLAG_BOX);
        EXPECT_EQ(class_namespace(c), box());
        // The class never added this method; registration in "box" did.
        EXPECT_EQ(class_method(c, gensym("sendbox")), as_method(&object_sendbox));
        EXPECT_EQ((c->flags & CLASS_FLAG_PARAMETER) != 0, k.parameter);
        std::vector<kivclass*> inited = posts.parameter_classes();
        // The record is not cleared between rows, so entries are counted for this class rather
        // than in total.
        EXPECT_EQ(std::count(inited.begin(), inited.end(), c), k.parameter ? 1 : 0);
        // Each object of a class with parameters gets its parameter from the application.
        auto x = static_cast<object*>(object_alloc(c));
        std::vector<object*> made = posts.parameter_objects();
        EXPECT_EQ(std::count(made.begin(), made.end(), x), k.parameter ? 1 : 0);
        object_free(x);
    }
}

// A creator for the class name in the creation receiver's list gives the box class its
// constructor types.
TEST_F(Register, BoxConstructorTypesComeFromTheCreator)
{
    const std::string name = unique_name("created");
    kivclass* receiver_class = make_registered_class(unique_name("receiver"));
    // The creator is a method of the receiver's class, named after the class that is registered
    // below.
    class_addmethod(receiver_class, as_method(&nothing), name.c_str(), atomtype_long, atomtype_float, 0);
    void* receiver = object_alloc(receiver_class);
    symbol* hash_n = gensym("#N");
    void* saved = hash_n->binding;
    // "#N" holds the current creation receiver. It is shared state, so the old binding is kept and
    // put back.
    hash_n->binding = receiver;

    // Four symbol types of its own, so that the test can tell which of them registration
    // overwrites.
    kivclass* c = class_new(name.c_str(), as_method(&nothing), nullptr, sizeof(registered_object), nullptr, atomtype_symbol,
                            atomtype_symbol, atomtype_symbol, atomtype_symbol, 0);
    ASSERT_EQ(class_register(box(), c), 0);
    // Copied up to and with the creator's first 0; the bytes after it stay.
    const char expected[8] = {atomtype_long, atomtype_float, 0, atomtype_symbol, 0, 0, 0, 0};
    // The class starts with symbol, symbol, symbol, symbol, 0. Copying long, float, 0 over the
    // first three leaves the fourth symbol in place behind the new end.
    EXPECT_TRUE(std::equal(expected, expected + 8, c->constructor->types));

    // The receiver answering a name means "a creator, not a file": nothing is looked up.
    EXPECT_EQ(class_findbyname(box(), gensym(name.c_str())), c);
    symbol* creator_only = gensym(unique_name("creator_only").c_str());
    class_addmethod(receiver_class, as_method(&nothing), creator_only->name, atomtype_long, 0);
    // No class has this name, but the receiver has a method for it, so the lookup ends with null.
    EXPECT_EQ(class_findbyname(nullptr, creator_only), nullptr);

    // A zero-filled struct has no valid object header. The lookup has to notice that, report it
    // and answer null instead of calling into it.
    registered_object corrupt{};
    hash_n->binding = &corrupt;
    EXPECT_EQ(class_findbyname(box(), creator_only), nullptr);
    EXPECT_TRUE(posts.has(POST_KIND_BUG, std::string("zgetfn (") + creator_only->name + "): corrupt object"));

    // Put back before the receiver is freed and before corrupt goes out of scope, as the symbol
    // outlives both.
    hash_n->binding = saved;
    object_free(receiver);
}

// A file loader that provides every name it is asked for, registering it in "box".
std::vector<symbol*> g_loaded;

// Registering the class is what provides it: the lookup that called the loader can then find the
// name in "box". The request is recorded first, so even a refused one shows in g_loaded.
t_kiv_err load_any_name(symbol* name)
{
    g_loaded.push_back(name);
    return class_register(box(), make_registered_class(name->name));
}

TEST_F(Register, PatcherNamesAreNeverLoaded)
{
    g_loaded.clear();
    kiv::objects::class_file_loader_set(&load_any_name);
    // Even with a class of the name present elsewhere and a loader that would provide them,
    // "p" and "patcher" are not found in "box" unless registered there.
    kivclass* p = make_registered_class("p");
    // In "nobox" only, so finding it through "box" would mean that the lookup crossed namespaces.
    class_register(nobox(), p);
    EXPECT_EQ(class_findbyname(box(), gensym("p")), nullptr);
    EXPECT_EQ(class_findbyname(box(), gensym("patcher")), nullptr);
    EXPECT_EQ(class_findbyname(nullptr, gensym("patcher")), nullptr);
    EXPECT_EQ(class_findbyname(box(), nullptr), nullptr);
    EXPECT_TRUE(g_loaded.empty());

    // Any other name is loaded.
    symbol* other = gensym(unique_name("loadable").c_str());
    kivclass* found = class_findbyname(box(), other);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, other);
    EXPECT_EQ(g_loaded, std::vector<symbol*>{other});

    // The loader is global. Left in place, it would provide classes for unknown names in later
    // tests, and the lookup below would succeed.
    kiv::objects::class_file_loader_set(nullptr);
    EXPECT_EQ(class_findbyname(box(), gensym("no_class_has_this_name")), nullptr);
}

TEST_F(Register, AliasesShareTheClassAndLeaveItsNamespace)
{
    kivclass* c = make_registered_class(unique_name("aliased"));
    class_addmethod(c, as_method(&nothing), "bang", 0);
    ASSERT_EQ(class_register(box(), c), 0);
    // Cleared so that the check for no posted lines covers the aliasing alone and not the
    // registration before it.
    posts.clear();

    symbol* alias = gensym(unique_name("alias").c_str());
    EXPECT_EQ(class_alias(c, alias), 0);
    kivclass* copy = class_getifloaded(box(), alias);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, c);
    EXPECT_EQ(copy->flags & (CLASS_FLAG_ALIAS | CLASS_FLAG_BOX), CLASS_FLAG_ALIAS | CLASS_FLAG_BOX);
    EXPECT_FALSE(c->flags & CLASS_FLAG_ALIAS);
    // The alias is a separate class struct that points at the same message list, so "bang" is
    // available under both names.
    EXPECT_EQ(copy->message_list, c->message_list);
    EXPECT_EQ(class_namespace(c), box());
    EXPECT_TRUE(posts.lines().empty());
    // Unlike class_register in "box", class_alias does pass on the refusal of a taken name.
    EXPECT_EQ(class_alias(c, alias), -3);

    kivclass* internal = make_registered_class(unique_name("internal"));
    ASSERT_EQ(class_register(nobox(), internal), 0);
    symbol* internal_alias = gensym(unique_name("internal_alias").c_str());
    EXPECT_EQ(class_alias(internal, internal_alias), 0);
    // An alias goes into the namespace of the class it copies, here "nobox".
    EXPECT_NE(class_getifloaded(nobox(), internal_alias), nullptr);
    EXPECT_EQ(class_getifloaded(box(), internal_alias), nullptr);
}

void* box_size(registered_object* x, t_atom_long a, t_atom_long b)
{
    x->a = a;
    x->b = b;
    ++x->calls;
    return nullptr;
}

// The message name is not among the arguments, so ac counts only what follows it. -1 in b marks a
// message that came without any.
void* box_anything(registered_object* x, symbol*, t_atom_long ac, atom* av)
{
    x->a = ac;
    x->b = ac > 0 ? atom_getlong(av) : -1;
    ++x->calls;
    return nullptr;
}

TEST_F(Register, SendboxSendsTheMessageToTheBox)
{
    kivclass* box_class = make_registered_class(unique_name("thebox"));
    class_addmethod(box_class, as_method(&box_size), "size", atomtype_long, atomtype_long, 0);
    class_addmethod(box_class, as_method(&box_anything), "anything", atomtype_gimme, 0);
    class_register(nobox(), box_class);
    auto the_box = static_cast<registered_object*>(object_alloc(box_class));
    kivclass* c = make_registered_class(unique_name("inbox"));
    class_register(box(), c);
    void* x = object_alloc(c);

    std::vector<atom> av(3);
    atom_setsym(&av[0], gensym("size"));
    atom_setlong(&av[1], 10);
    atom_setlong(&av[2], 20);
    EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 3, av.data()), -1);  // no box recorded yet
    // The "#B" entry is how object_sendbox finds the box; before it was stored the same call gave
    // -1.
    ASSERT_EQ(object_obex_store(x, gensym("#B"), the_box), 0);

    // Goes through the method that registration added. The argument count travels as a
    // pointer-sized value and the error code comes back as a pointer, hence the casts.
    EXPECT_EQ(reinterpret_cast<t_kiv_err>(
                  object_method(x, gensym("sendbox"), gensym("sendbox"), reinterpret_cast<void*>(3), av.data())),
              0);
    EXPECT_EQ(the_box->calls, 1);
    EXPECT_EQ(the_box->a, 10);
    EXPECT_EQ(the_box->b, 20);

    atom_setsym(&av[0], gensym("resize"));
    EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 3, av.data()), 0);  // the box's "anything"
    // The first atom is taken as the message name, so "resize" 10 20 arrives as two arguments with
    // 10 in front.
    EXPECT_EQ(the_box->a, 2);
    EXPECT_EQ(the_box->b, 10);

    EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 0, av.data()), -1);
    atom_setlong(&av[0], 1);
    EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 3, av.data()), -1);
    // Neither the empty list nor the list starting with a number reached the box, so the count
    // stays at the two good sends.
    EXPECT_EQ(the_box->calls, 2);

    // x goes first, as its "#B" entry still points at the box.
    object_free(x);
    object_free(the_box);
}

std::vector<std::string> g_hook_runs;

// The letter tells the hooks apart and the class name shows which class was handed in.
void hook_a(kivclass* c)
{
    g_hook_runs.push_back(std::string("a:") + c->name->name);
}

void hook_b(kivclass* c)
{
    g_hook_runs.push_back(std::string("b:") + c->name->name);
}

void hook_c(kivclass* c)
{
    g_hook_runs.push_back(std::string("c:") + c->name->name);
}

TEST_F(Register, HooksRunInOrderOnlyWhenTheSetUpAsks)
{
    const std::string name = unique_name("hooked");
    const std::string other = unique_name("other");
    // hook_b is registered ahead of hook_a, so the expected "b:", "a:" can only come from the
    // order of registration and not from sorting.
    EXPECT_EQ(register_class_registration_hook(name.c_str(), hook_b), 0);
    EXPECT_EQ(register_class_registration_hook(other.c_str(), hook_c), 0);
    EXPECT_EQ(register_class_registration_hook(name.c_str(), hook_a), 0);
    EXPECT_EQ(register_class_registration_hook(nullptr, hook_a), -2);
    g_hook_runs.clear();

    kivclass* c = make_registered_class(name);
    class_register(box(), c);
    // class_register by itself runs no hooks; they wait for run_class_registration.
    EXPECT_TRUE(g_hook_runs.empty());

    run_class_registration(c);
    EXPECT_EQ(g_hook_runs, (std::vector<std::string>{"b:" + name, "a:" + name}));
    g_hook_runs.clear();
    run_class_registration_with_name(c, other.c_str());
    // The given name only selects the hooks. They still receive c, so the entry carries the name
    // of c and not the name used for the choice.
    EXPECT_EQ(g_hook_runs, (std::vector<std::string>{"c:" + name}));
    g_hook_runs.clear();
    run_class_registration_with_name(c, "no hooks under this name");
    EXPECT_TRUE(g_hook_runs.empty());
}

TEST_F(Register, NamespaceQueries)
{
    symbol* ns = gensym(unique_name("space").c_str());
    // Asking for an unknown namespace still gives a non-null result, and the query below then
    // reports it as empty.
    EXPECT_NE(class_namespace_fromsym(ns), nullptr);
    // Starts at -1 so that a count of 0 shows that the call wrote it.
    t_atom_long count = -1;
    symbol** names = nullptr;
    EXPECT_EQ(class_namespace_getclassnames(ns, &count, &names), 0);
    EXPECT_EQ(count, 0);
    // The caller frees the array, also after an empty result.
    sysmem_freeptr(names);

    kivclass* a = make_registered_class(unique_name("first"));
    kivclass* b = make_registered_class(unique_name("second"));
    class_register(ns, a);
    class_register(ns, b);
    names = nullptr;
    EXPECT_EQ(class_namespace_getclassnames(ns, &count, &names), 0);
    ASSERT_EQ(count, 2);
    std::vector<symbol*> got(names, names + count);
    // The names are searched for rather than compared in sequence, so the test does not depend on
    // their order.
    EXPECT_NE(std::find(got.begin(), got.end(), a->name), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), b->name), got.end());
    sysmem_freeptr(names);

    // Case is ignored but length is not: "foo " with its trailing space differs from "Foo".
    const struct {
        const char* sym;
        const char* text;
        t_atom_long equal;
    } cases[] = {{"Foo", "foo", 1}, {"FOO", "Foo", 1}, {"Foo", "fop", 0}, {"Foo", "foo ", 0}};
    for (const auto& k : cases) {
        symbol* s = gensym(k.sym);
        EXPECT_EQ(class_symcompare_casefree(&s, k.text), k.equal) << k.sym << " " << k.text;
    }
    symbol* none = nullptr;
    EXPECT_EQ(class_symcompare_casefree(&none, "foo"), 0);
    EXPECT_EQ(class_symcompare_casefree(nullptr, "foo"), 0);
}

// Threads registering same-named classes in a namespace that does not exist yet: the
// namespace's table is made once and exactly one class gets the name.
TEST(RegisterThreads, OneOfManySameNamedClassesGetsTheName)
{
    constexpr int kThreads = 8;
    const std::string name = unique_name("raced");
    symbol* ns = gensym(unique_name("racespace").c_str());
    std::vector<kivclass*> classes;
    // All classes are made before any thread starts, so the threads compete in registration and
    // not in class creation.
    for (int i = 0; i < kThreads; ++i)
        classes.push_back(make_registered_class(name));
    std::atomic<int> registered{0};
    std::atomic<int> refused{0};
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, i] {
            t_kiv_err r = class_register(ns, classes[i]);
            if (r == 0)
                ++registered;
            else if (r == -3)
                ++refused;
            // By now this thread has won or been refused, and a refusal means that another class
            // holds the name, so each of the eight lookups must succeed.
            found += class_findbyname(ns, classes[i]->name) != nullptr;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(refused, kThreads - 1);
    EXPECT_EQ(found, kThreads);
    kivclass* winner = class_getifloaded(ns, gensym(name.c_str()));
    // Which thread wins is open, so any of the classes is accepted.
    EXPECT_NE(std::find(classes.begin(), classes.end(), winner), classes.end());
    t_atom_long count = 0;
    symbol** names = nullptr;
    class_namespace_getclassnames(ns, &count, &names);
    EXPECT_EQ(count, 1);
    sysmem_freeptr(names);
}

}  // namespace
