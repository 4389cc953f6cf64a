// Object lists: comparing selections, removal, common attributes and the operations on every
// member.
#include <gtest/gtest.h>

#include <cstddef>

#include "kiv/attrargs.h"
#include "kiv/objectlist.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// A plain object that carries attributes of its own.
struct item {
    object ob;
    // The slot through which a single instance carries attributes that its class does not have.
    void* obex;
};

// Classes are registered once and then found again by name, so objects made with the same name
// share one class. The checks for mixed and equal classes depend on that.
kivclass* item_class(const char* name)
{
    kivclass* c = class_findbyname(sym("nobox"), sym(name));
    if (c)
        return c;
    c = class_new(name, nullptr, nullptr, sizeof(item), nullptr, 0);
    // Tells the class where the slot lies in an instance; adding attributes to a single object
    // relies on it.
    class_obexoffset_set(c, offsetof(item, obex));
    class_register(sym("nobox"), c);
    return c;
}

// An object of the class with long attributes of the names; "!name" marks one unique.
object* with_attrs(const char* cls, std::initializer_list<const char*> names)
{
    auto o = static_cast<object*>(object_alloc(item_class(cls)));
    atom zero, one;
    atom_setlong(&zero, 0);
    atom_setlong(&one, 1);
    for (const char* n : names) {
        // For "!id" this is true, and the name used is "id", without the mark.
        const bool unique = n[0] == '!';
        symbol* name = sym(unique ? n + 1 : n);
        // Every attribute starts as one long of value 0. Being unique is itself recorded as an
        // attribute on the attribute, set to 1.
        object_addattr_atoms(o, name, sym("long"), 0, 1, &zero);
        if (unique)
            object_attr_addattr_atoms(o, name, sym("unique"), sym("long"), 0, 1, &one);
    }
    return o;
}

// Takes over the array and frees it, so the caller must not use it afterwards. Sorting makes the
// comparisons independent of the order in which names are found.
std::vector<std::string> names_of(t_atom_long n, symbol** names)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < n; ++i)
        out.push_back(names[i]->name);
    std::sort(out.begin(), out.end());
    sysmem_freeptr(names);
    return out;
}

class ObjectList : public BoxTest {
protected:
    void TearDown() override
    {
        // The hooks are set without naming a list, so they apply to all lists. Clearing them here
        // keeps one test's hooks from being called in the next.
        objectlist_sethooks(nullptr);
        for (object* o : made)
            object_free(o);
        BoxTest::TearDown();
    }
    // The fixture keeps ownership of the list, so tests can create lists inside an expression
    // without freeing them.
    t_objectlist* list(std::vector<object*> members)
    {
        made.push_back(reinterpret_cast<object*>(objectlist_new(static_cast<t_atom_long>(members.size()), members.data())));
        return reinterpret_cast<t_objectlist*>(made.back());
    }
    object* keep(object* o)
    {
        made.insert(made.begin(), o);  // members are freed after the lists
        return o;
    }
    std::vector<std::string> common_box(t_objectlist* x)
    {
        t_atom_long n = 0;
        symbol** names = nullptr;
        EXPECT_EQ(objectlist_getcommonboxattributes(x, &n, &names), 0);
        return names_of(n, names);
    }
    std::vector<std::string> common_obj(t_objectlist* x)
    {
        t_atom_long n = 0;
        symbol** names = nullptr;
        EXPECT_EQ(objectlist_getcommonobjattributes(x, &n, &names), 0);
        return names_of(n, names);
    }

    std::vector<object*> made;
};

// Compares lists with each other, with raw member arrays and with atoms. Only the match form
// accepts {a, b} for {b, a}.
TEST_F(ObjectList, SameIsOrderSensitiveMatchIsNot)
{
    object* a = keep(with_attrs("item", {}));
    object* b = keep(with_attrs("item", {}));
    t_objectlist* ab = list({a, b});
    t_objectlist* ba = list({b, a});
    EXPECT_EQ(objectlist_same(ab, list({a, b})), 1);
    EXPECT_EQ(objectlist_same(ab, ba), 0);
    EXPECT_EQ(objectlist_matchlist(ab, ba->count, ba->members), 1);
    // The lengths must agree as well: one object does not match a list of two.
    EXPECT_EQ(objectlist_matchlist(ab, 1, ba->members), 0);
    // A missing list counts as an empty one, so it matches zero members but not one.
    EXPECT_EQ(objectlist_matchlist(nullptr, 0, nullptr), 1);
    EXPECT_EQ(objectlist_matchlist(nullptr, 1, ab->members), 0);

    long ac = 0;
    atom* av = nullptr;
    // The atoms are allocated by the call and freed at the end of the test. They keep the order b,
    // a, which is why they equal ba and not ab.
    ASSERT_EQ(objectlist_toatoms(ba, &ac, &av), 0);
    EXPECT_EQ(objectlist_atom_sameobjects(ba, ac, av), 1);
    EXPECT_EQ(objectlist_atom_sameobjects(ab, ac, av), 0);
    EXPECT_EQ(objectlist_atom_sameobjects(nullptr, ac, av), 0);
    made.push_back(reinterpret_cast<object*>(objectlist_new_fromatoms(ac, av, 0)));
    EXPECT_EQ(objectlist_same(reinterpret_cast<t_objectlist*>(made.back()), ba), 1);
    sysmem_freeptr(av);
}

TEST_F(ObjectList, RemovalTakesTheLastOccurrence)
{
    object* a = keep(with_attrs("item", {}));
    object* b = keep(with_attrs("item", {}));
    object* c = keep(with_attrs("item", {}));
    t_objectlist* x = list({a, b, c, b, a});
    objectlist_remove(x, b);
    // From {a, b, c, b, a} the second b goes. Taking the first one would leave {a, c, b, a}
    // instead, which this order-sensitive check would reject.
    EXPECT_EQ(objectlist_same(x, list({a, b, c, a})), 1);
    objectlist_remove(x, keep(with_attrs("item", {})));  // not a member
    EXPECT_EQ(objectlist_count(x), 4);
    t_objectlist* one = list({c});
    objectlist_remove(one, c);
    EXPECT_EQ(objectlist_count(one), 0);
    // An emptied list stays usable: its count is zero and its first member is null.
    EXPECT_EQ(objectlist_getfirst(one), nullptr);
}

TEST_F(ObjectList, CommonAttributesDropMissingAndUniqueOnes)
{
    object* number = keep(with_attrs("number", {"value", "min", "shared", "!id"}));
    object* slider = keep(with_attrs("slider", {"value", "size", "shared", "!id"}));
    // Hidden on one member is enough to drop the attribute for the whole selection.
    object_attr_setinvisible(slider, sym("shared"), 1);
    // "min" and "size" each exist on one side only, "shared" is hidden on the slider and "id" is
    // unique, which leaves "value".
    EXPECT_EQ(common_box(list({number, slider})), (std::vector<std::string>{"value"}));
    EXPECT_EQ(common_box(list({number})), (std::vector<std::string>{"id", "min", "shared", "value"}))
        << "a single member keeps its unique attributes";
    EXPECT_TRUE(common_box(list({})).empty());

    EXPECT_TRUE(common_obj(list({number, slider})).empty()) << "mixed classes";
    object* other = keep(with_attrs("number", {"value"}));
    // The second object carries just "value", yet all four names come back. Once the classes
    // agree, this call does not reduce the names to those every member has, and it keeps unique
    // ones.
    EXPECT_EQ(common_obj(list({number, other})), (std::vector<std::string>{"id", "min", "shared", "value"}));
    t_jpatcher* q = new_patcher();
    EXPECT_TRUE(common_obj(list({reinterpret_cast<object*>(p), reinterpret_cast<object*>(q)})).empty())
        << "patchers have no common object attributes";
    object_free(q);
}

TEST_F(ObjectList, AttributesAreSetAddedAndDeletedOnEveryMember)
{
    object* a = keep(with_attrs("number", {"value"}));
    object* b = keep(with_attrs("number", {"value"}));
    t_objectlist* x = list({a, b});
    atom five;
    atom_setlong(&five, 5);
    EXPECT_EQ(objectlist_setattr(x, sym("value"), nullptr, 1, &five), 0);
    EXPECT_EQ(object_attr_getlong(b, sym("value")), 5) << "without a controller each is set directly";

    // Static because a lambda converted to a plain function pointer cannot capture a local. It
    // therefore has to be cleared before use.
    static std::vector<t_atom_long> calls;
    calls.clear();
    t_objectlist_hooks hooks{};
    // Stands in for the controller: it records two numbers per call, the member count and the
    // inherit flag, and changes no attribute.
    hooks.controller_setattr = [](object*, t_atom_long count, atom*, symbol*, t_atom_long inherit, t_atom_long,
                                  atom*) -> t_kiv_err {
        calls.push_back(count);
        calls.push_back(inherit);
        return 0;
    };
    objectlist_sethooks(&hooks);
    objectlist_setattr(x, sym("value"), nullptr, 1, &five);
    EXPECT_EQ(calls, (std::vector<t_atom_long>{2, 0})) << "one step for all, no longer inherited";
    calls.clear();
    objectlist_setinherited(x, sym("value"), nullptr, 1);
    // Two calls, each with count 1 and inherit 1. A single call for both members would have
    // recorded {2, 1}.
    EXPECT_EQ(calls, (std::vector<t_atom_long>{1, 1, 1, 1})) << "one member at a time, following the style";

    EXPECT_NE(objectlist_addattr(x, sym("extra"), sym("long"), 0, 1, &five), nullptr);
    for (object* o : {a, b}) {
        EXPECT_EQ(object_attr_getlong(o, sym("extra")), 5);
        EXPECT_EQ(object_attr_instanceattr(o, sym("extra")), 1);
    }
    // The added attribute lives on the instances, so deleting it must reach both members.
    objectlist_deleteattr(x, sym("extra"));
    EXPECT_EQ(object_attr_get(a, sym("extra")), nullptr);
    EXPECT_EQ(object_attr_get(b, sym("extra")), nullptr);
}

TEST_F(ObjectList, RedrawAndStylesByMemberKind)
{
    tbox* one = box({});
    tbox* two = box({.x = 10, .y = 100});
    t_jpatchline* line = cord(one, 0, two, 0);
    static std::vector<std::string> drawn;
    drawn.clear();
    // Value-initialised, so the hooks not assigned below are null.
    t_objectlist_hooks hooks{};
    hooks.patcher_redraw = [](object*) { drawn.push_back("patcher"); };
    hooks.line_changed = [](object*) { drawn.push_back("line"); };
    hooks.box_redraw = [](object*) { drawn.push_back("box"); };
    hooks.hasstyle = [](object* o) -> t_atom_long { return ispatcher(o); };
    objectlist_sethooks(&hooks);
    // One member of each kind, in an order that the recorded calls must repeat.
    t_objectlist* x = list({reinterpret_cast<object*>(p), reinterpret_cast<object*>(line), reinterpret_cast<object*>(one)});
    objectlist_redraw(x);
    EXPECT_EQ(drawn, (std::vector<std::string>{"patcher", "line", "box"}));

    // The hook says yes for the patcher alone, so "any" holds and "all" does not. For an empty
    // list it is the reverse: "all" holds with nothing to contradict it.
    EXPECT_EQ(objectlist_anyhasstyle(x), 1);
    EXPECT_EQ(objectlist_allhasstyle(x), 0);
    EXPECT_EQ(objectlist_allhasstyle(list({})), 1);
    EXPECT_EQ(objectlist_anyhasstyle(list({})), 0);

    t_objectlist* boxes = list({reinterpret_cast<object*>(one), reinterpret_cast<object*>(two)});
    // A new list that the test owns, hence its place in the fixture's vector.
    made.push_back(reinterpret_cast<object*>(objectlist_fromboxobjectlist(boxes)));
    auto objects = reinterpret_cast<t_objectlist*>(made.back());
    EXPECT_EQ(objectlist_same(objects, boxes), 1) << "these boxes are their own objects";
    EXPECT_EQ(objectlist_classname(objects), sym("tbox"));
}

}  // namespace
}  // namespace kiv::test
