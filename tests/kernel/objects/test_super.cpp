// Super construction and super and this calls on a three-level class C -> B -> A.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "object_test_support.h"
#include "objects/creation_receiver.h"
#include "classes/method_call.h"
#include "test_dispatch_support.h"

using kiv::objects::as_method;

namespace {

// Runs construction and method calls through three nested classes and checks which level each step
// reaches. The constructors of C and B pass their argument to class_super_construct until a_new
// allocates, and the one object made there must belong to the class first asked for. For methods,
// the class stack tells which class's method is running on an object, and super and this calls
// start from it. The classes are built once for the suite; the counter, the trace and the recorded
// stack values are shared by the callbacks and reset before each test.
const auto* const g_super_env = ::testing::AddGlobalTestEnvironment(new kiv::test::ObjectLayerEnvironment);

struct a_obj {
    object ob;
    void* obex;
    t_atom_long a;
};
struct b_obj {
    a_obj base;
    t_atom_long b;
};
struct c_obj {
    b_obj base;
    t_atom_long c[4];
};

kivclass* g_a = nullptr;
kivclass* g_b = nullptr;
kivclass* g_c = nullptr;
int g_allocs = 0;
std::vector<std::string> g_trace;
std::vector<t_atom_long> g_stack_seen;

t_atom_long class_stack_of(void* x)
{
    return object_attr_getlong(x, gensym("class_stack"));
}

// Names A, yet while a subclass is being constructed object_alloc gives an instance of that
// subclass. g_allocs counts the calls, so a second allocation on the way up would show.
void* a_new(t_atom_long v)
{
    ++g_allocs;
    auto x = static_cast<a_obj*>(object_alloc(g_a));
    if (x)
        x->a = v;
    return x;
}
void* b_new(t_atom_long v)
{
    return class_super_construct(g_b, v);
}
void* c_new(t_atom_long v)
{
    auto x = static_cast<c_obj*>(class_super_construct(g_c, v));
    // A null from a level above is passed on unwritten. The last word lies beyond the end of an A
    // or B instance, so this store needs an allocation of C's full size.
    if (x)
        x->c[3] = v;  // the last word of C's instance
    return x;
}

void* a_bang(void* x)
{
    g_trace.push_back("A");
    g_stack_seen.push_back(class_stack_of(x));
    // Not null, so that the caller can tell that the result came back through C's and B's bang.
    return reinterpret_cast<void*>(1);
}
void* b_bang(void* x)
{
    g_trace.push_back("B");
    // Reaches b_who even on a C object, whose class has its own who: the lookup starts at the
    // running class, not at the object's class.
    object_this_method(x, gensym("who"));
    return object_super_method(x, gensym("bang"));
}
void* c_bang(void* x)
{
    g_trace.push_back("C");
    return object_super_method(x, gensym("bang"));
}
void b_who(void*)
{
    g_trace.push_back("who B");
}
void c_who(void*)
{
    g_trace.push_back("who C");
}
void* a_add(void*, t_atom_long p, t_atom_long q)
{
    return reinterpret_cast<void*>(p + q);
}

// Returns the class unregistered, so that the caller can add methods first. A root class sets the
// obex offset itself; the others get it from class_subclass.
kivclass* level(const char* base, method ctor, size_t size, kivclass* super)
{
    kivclass* c = class_new(kiv::test::unique_name(base).c_str(), ctor, nullptr, t_atom_long(size), nullptr,
                            atomtype_long, 0);
    if (super)
        class_subclass(super, c);
    else
        class_obexoffset_set(c, offsetof(a_obj, obex));
    return c;
}

class Super : public kiv::test::PostRecorderTest {
protected:
    // Goes from A down to C, registering each one before the next is made. A superclass must be
    // registered by the time an object is constructed through it, or class_super_construct gives
    // null.
    static void SetUpTestSuite()
    {
        g_a = level("A", as_method(&a_new), sizeof(a_obj), nullptr);
        class_addmethod(g_a, as_method(&a_bang), "bang", 0);
        class_addmethod(g_a, as_method(&a_add), "add", atomtype_long, atomtype_long, 0);
        class_register(gensym("nobox"), g_a);
        g_b = level("B", as_method(&b_new), sizeof(b_obj), g_a);
        class_addmethod(g_b, as_method(&b_bang), "bang", 0);
        class_addmethod(g_b, as_method(&b_who), "who", 0);
        class_register(gensym("nobox"), g_b);
        g_c = level("C", as_method(&c_new), sizeof(c_obj), g_b);
        class_addmethod(g_c, as_method(&c_bang), "bang", 0);
        class_addmethod(g_c, as_method(&c_who), "who", 0);
        class_register(gensym("nobox"), g_c);
    }
    void SetUp() override
    {
        PostRecorderTest::SetUp();
        g_allocs = 0;
        g_trace.clear();
        g_stack_seen.clear();
    }
};

TEST_F(Super, ConstructionThroughEveryLevelGivesOneInstanceOfTheMostDerivedClass)
{
    struct level_case {
        kivclass** c;
        size_t size;
    };
    const level_case cases[] = {{&g_c, sizeof(c_obj)}, {&g_b, sizeof(b_obj)}, {&g_a, sizeof(a_obj)}};
    for (const level_case& k : cases) {
        SCOPED_TRACE((*k.c)->name->name);
        g_allocs = 0;
        // For C, 11 goes through c_new, b_new and a_new and ends in x->a with one allocation; for
        // A, a_new runs directly.
        auto x = static_cast<a_obj*>(object_new(gensym("nobox"), (*k.c)->name, t_atom_long(11)));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(g_allocs, 1);
        EXPECT_EQ(object_class(x), *k.c);
        EXPECT_EQ(object_class(x)->instance_size, t_atom_long(k.size));
        EXPECT_EQ(x->a, 11);
        EXPECT_EQ(object_free(x), 0);
    }
    // The construction class is cleared: a plain A made afterwards is an A.
    auto a = object_alloc(g_a);
    EXPECT_EQ(object_class(a), g_a);
    object_free(a);
}

TEST_F(Super, NestedSuperCallsClimbOneLevelEachAndRestoreTheClassStack)
{
    auto x = static_cast<c_obj*>(object_new(gensym("nobox"), g_c->name, t_atom_long(1)));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_method(x, gensym("bang")), reinterpret_cast<void*>(1));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"C", "B", "who B", "A"}));
    ASSERT_EQ(g_stack_seen.size(), 1u);
    EXPECT_EQ(g_stack_seen[0], reinterpret_cast<t_atom_long>(g_a));
    // No method runs here, so the stack reads 0, and the super and this calls below start from the
    // object's own class, C.
    EXPECT_EQ(class_stack_of(x), 0);
    EXPECT_EQ(object_super_getmethod(x, gensym("bang")), as_method(&b_bang));
    // Arguments reach the superclass's method unchanged.
    EXPECT_EQ(object_super_method(x, gensym("add"), t_atom_long(2), t_atom_long(40)), reinterpret_cast<void*>(42));
    // this: the running class (here C itself).
    g_trace.clear();
    object_this_method(x, gensym("who"));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"who C"}));
    object_free(x);
}

TEST_F(Super, MissingSuperclassOrMethodPostsAndGivesZero)
{
    auto a = object_new(gensym("nobox"), g_a->name, t_atom_long(1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(object_super_method(a, gensym("bang")), nullptr);
    EXPECT_TRUE(posts.has(POST_KIND_ERROR, "object_super_method: no super class or method for bang", a));
    // The lookup below posts the same text, so the earlier post must go first or the check would
    // pass on it.
    posts.clear();
    // The lookup form gives method_false rather than null when it finds nothing.
    EXPECT_EQ(object_super_getmethod(a, gensym("bang")), as_method(&method_false));
    EXPECT_TRUE(posts.has(POST_KIND_ERROR, "object_super_method: no super class or method for bang", a));
    EXPECT_EQ(object_this_method(a, gensym("nothing")), nullptr);
    EXPECT_TRUE(posts.has(POST_KIND_ERROR, "object_this_method: no method for nothing", a));
    EXPECT_EQ(g_trace.size(), 0u);

    auto c = object_new(gensym("nobox"), g_c->name, t_atom_long(1));
    // C has superclasses, but neither B nor A answers this name; the post is the same as for a
    // missing superclass.
    EXPECT_EQ(object_super_method(c, gensym("who_else")), nullptr);
    EXPECT_TRUE(posts.has(POST_KIND_ERROR, "object_super_method: no super class or method for who_else", c));
    object_free(c);
    object_free(a);

    EXPECT_EQ(object_class_stack_set(nullptr, g_a), -1);
    EXPECT_EQ(class_super_construct(g_a, t_atom_long(1)), nullptr);
    EXPECT_EQ(class_super_construct(nullptr), nullptr);
}

TEST_F(Super, UnregisteredSuperclassConstructsNothingSilently)
{
    // Its constructor is a_new, so g_allocs staying at 0 shows that it was not called.
    kivclass* hidden = level("hidden", as_method(&a_new), sizeof(a_obj), nullptr);
    kivclass* sub = level("hiddensub", nullptr, sizeof(b_obj), hidden);
    EXPECT_EQ(class_super_construct(sub, t_atom_long(1)), nullptr);
    EXPECT_EQ(g_allocs, 0);
    EXPECT_TRUE(posts.lines().empty());
    // The construction class is put back.
    auto a = object_alloc(g_a);
    EXPECT_EQ(object_class(a), g_a);
    object_free(a);
    class_free(sub);
    class_free(hidden);
}

TEST_F(Super, ClassStackIsPerThread)
{
    auto x = object_new(gensym("nobox"), g_c->name, t_atom_long(1));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class_stack_set(x, g_b), 0);
    EXPECT_EQ(class_stack_of(x), reinterpret_cast<t_atom_long>(g_b));
    void* attr = object_attr_get(x, gensym("class_stack"));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(object_attr_getlong(attr, gensym("invisible")), 1);

    // Starts at -1, so that a 0 afterwards must come from the thread.
    t_atom_long other = -1;
    std::thread t([&] { other = class_stack_of(x); });
    t.join();
    EXPECT_EQ(other, 0);

    // With B running here, this reaches B's method and super reaches A's.
    object_this_method(x, gensym("who"));
    object_super_method(x, gensym("bang"));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"who B", "A"}));
    // Both calls put back the class set by hand, B, instead of clearing the stack.
    EXPECT_EQ(class_stack_of(x), reinterpret_cast<t_atom_long>(g_b));
    object_class_stack_set(x, nullptr);
    object_free(x);
}

}  // namespace
