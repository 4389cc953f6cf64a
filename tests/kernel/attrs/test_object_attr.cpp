// Object attribute access: lookup order and names, reads and writes with their notices,
// typed and array forms, boxes and value targets, switches, flag tests and the lock.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "objects/app_interfaces.h"
#include "attrs/attr_internal.h"
#include "support/atoms.h"
#include "support/log_capture.h"
#include "test_attr_support.h"

using kiv::objects::as_method;
using kiv::test::F;
using kiv::test::L;
using kiv::test::LogCapture;
using kiv::test::S;
using namespace kiv::test;

namespace {

// Returns its error without storing anything. The nonzero code lets a test see that the setter's
// own result reaches the caller unchanged, and that a refused write is still announced and still
// marks the attribute dirty.
t_kiv_err refusing_setter(void*, void*, t_atom_long, atom*)
{
    return -7;
}

// Outlives a single test, so a test that counts calls sets it back to 0 first.
int g_ext_calls = 0;
// Counts the call and then hands over to attribute_method_set, so the value is really stored and
// can be read back afterwards.
t_kiv_err counting_setter(void* owner, void* attr, t_atom_long ac, atom* av)
{
    ++g_ext_calls;
    return attribute_method_set(owner, attr, ac, av);
}

// An owner class with "lval" (offset long), "gen" (generic atom), "shared" (class) and
// "refused" (a setter that refuses), and owners made from it.
class ObjectAttr : public ::testing::Test {
protected:
    // Builds a new class and owner for each test, which is why tests may add methods to c or
    // change its flags. The class table ends up with five attributes; the name counts in
    // OwnAttributeIsFoundFirstAndListedOnce depend on that number, so adding one here means
    // changing them too.
    void SetUp() override
    {
        c = make_owner_class("object_attr_owner");
        put_class_attr(c, attr_offset_new("lval", sym("long"), 0, nullptr, nullptr, offsetof(attr_owner, lval)));
        put_class_attr(c, attr_offset_new("sval", sym("symbol"), 0, nullptr, nullptr, offsetof(attr_owner, sval)));
        put_class_attr(c, attribute_new("gen", sym("atom"), 0, nullptr, nullptr));
        put_class_attr(c, attribute_new("shared", sym("long"), 0, nullptr, nullptr));
        put_class_attr(c, attribute_new("refused", sym("long"), 0, nullptr, as_method(&refusing_setter)));
        x = make_owner(c);
    }
    // Frees the fixture's own owner; its class's free method deletes the heard list. Tests that
    // make further owners free those themselves.
    void TearDown() override { freeobject(x); }

    kivclass* c = nullptr;
    attr_owner* x = nullptr;
};

TEST_F(ObjectAttr, OwnAttributeIsFoundFirstAndListedOnce)
{
    // Has the same name as a class attribute, so the lookup must choose between two, and the name
    // list must merge them into one.
    void* own = attribute_new("shared", sym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, own), 0);
    object_addattr(x, attribute_new("extra", sym("long"), 0, nullptr, nullptr));
    EXPECT_EQ(object_attr_get(x, sym("shared")), own);
    EXPECT_NE(object_attr_get(x, sym("lval")), nullptr);
    EXPECT_EQ(object_attr_get(x, sym("missing")), nullptr);
    EXPECT_EQ(object_attr_get(nullptr, sym("lval")), nullptr);

    t_atom_long n = 0;
    symbol** names = nullptr;
    ASSERT_EQ(object_attr_getnames(x, &n, &names), 0);
    // Five class names plus "extra" make 6. The object's own "shared" adds nothing, because the
    // class already lists that name.
    ASSERT_EQ(n, 6);
    std::vector<std::string> listed;
    for (t_atom_long i = 0; i < n; ++i)
        listed.push_back(names[i]->name);
    sysmem_freeptr(names);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "shared"), 1);
    EXPECT_EQ(listed.back(), "extra");  // own names the class lacks come last

    // A second instance without own attributes lists the class's names.
    attr_owner* y = make_owner(c);
    // n and names are reused: the earlier block was freed above, and the call fills both in again.
    ASSERT_EQ(object_attr_getnames(y, &n, &names), 0);
    EXPECT_EQ(n, 5);
    sysmem_freeptr(names);
    freeobject(y);
}

TEST_F(ObjectAttr, NoAttributesClassLeavesTheCallersNames)
{
    c->flags |= CLASS_FLAG_NOATTRIBUTES;
    // 99 is a marker. The call succeeds with 0 but must not write to n, so a result of 0 names
    // would fail this test as well.
    t_atom_long n = 99;
    symbol** names = nullptr;
    EXPECT_EQ(object_attr_getnames(x, &n, &names), 0);
    EXPECT_EQ(n, 99);
    // The flag is taken back so that TearDown frees x with the class as SetUp left it.
    c->flags &= ~CLASS_FLAG_NOATTRIBUTES;
}

TEST_F(ObjectAttr, EveryWriteIsAnnouncedAndMarksDirty)
{
    struct Case {
        const char* name;
        t_kiv_err result;
    };
    // Three routes through a write: into the owner's field, into a generic attribute, and into a
    // setter that refuses. All three must give one notice and set the dirty flag; what differs is
    // the returned code, for example -7 for "refused".
    for (const Case k : {Case{"lval", 0}, Case{"gen", 0}, Case{"refused", -7}}) {
        SCOPED_TRACE(k.name);
        // Emptied for each case, so that the count of 1 below belongs to this write alone.
        x->heard->clear();
        auto a = static_cast<t_attr*>(object_attr_get(x, sym(k.name)));
        // The flag is cleared first, so finding it set afterwards proves that this write set it.
        a->flags &= ~static_cast<t_atom_ulong>(attrflag_dirty);
        atom v = L(5);
        EXPECT_EQ(object_attr_setvalueof(x, sym(k.name), 1, &v), k.result);
        // The notice carries the attribute itself as its data, so the count is limited to notices
        // about a.
        EXPECT_EQ(count_heard(x, "attr_modified", a), 1);
        EXPECT_TRUE(a->flags & attrflag_dirty);
    }
    EXPECT_EQ(x->lval, 5);
    atom v = L(1);
    // With no attribute or no object the answer is -1, which differs from the -7 a setter can
    // return.
    EXPECT_EQ(object_attr_setvalueof(x, sym("missing"), 1, &v), -1);
    EXPECT_EQ(object_attr_setvalueof(nullptr, sym("lval"), 1, &v), -1);
}

TEST_F(ObjectAttr, SetExtFunctionIsUsedSilentlyButMarksDirty)
{
    auto a = static_cast<t_attr*>(object_attr_get(x, sym("shared")));
    // The setter is installed on the attribute under the name "set_ext";
    // object_attr_setvalueof_ext uses it, while the plain write further down leaves the call count
    // at 1.
    object_method(a, sym("setmethod"), sym("set_ext"), as_method(&counting_setter));
    a->flags &= ~static_cast<t_atom_ulong>(attrflag_dirty);
    g_ext_calls = 0;
    atom v = L(3);
    EXPECT_EQ(object_attr_setvalueof_ext(x, sym("shared"), 1, &v), 0);
    EXPECT_EQ(g_ext_calls, 1);
    // No data argument is given, so this rules out an "attr_modified" notice about any attribute,
    // not just a.
    EXPECT_EQ(count_heard(x, "attr_modified"), 0);
    EXPECT_TRUE(a->flags & attrflag_dirty);
    EXPECT_EQ(object_attr_getlong(x, sym("shared")), 3);
    // The plain write ignores "set_ext".
    EXPECT_EQ(object_attr_setlong(x, sym("shared"), 4), 0);
    EXPECT_EQ(g_ext_calls, 1);
    EXPECT_EQ(count_heard(x, "attr_modified", a), 1);
}

TEST_F(ObjectAttr, TypedReadersConvertLikeAtoms)
{
    struct Case {
        const char* text;
        t_atom_long as_long;
        double as_float;
        bool warns;
    };
    // Each text is stored as a symbol and then read as a number. "0.1" gives 0 as a long, and as a
    // float it passes through 32-bit precision, so the expected double is 0.1f widened (about
    // 0.1000000015) and not 0.1. "abc" reads as 0 and logs a warning.
    const Case cases[] = {
        {"42", 42, 42.0, false},
        {"0.1", 0, static_cast<double>(0.1f), false},
        {"abc", 0, 0.0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ASSERT_EQ(object_attr_setsym(x, sym("sval"), sym(k.text)), 0);
        // Made after the write, so what it captures comes from the two reads below.
        LogCapture log;
        EXPECT_EQ(object_attr_getlong(x, sym("sval")), k.as_long);
        EXPECT_EQ(object_attr_getfloat(x, sym("sval")), k.as_float);
        EXPECT_EQ(log.contains(std::string(k.text) + ": bad number"), k.warns);
    }
    EXPECT_EQ(object_attr_setfloat(x, sym("gen"), -2.7), 0);
    // Conversion to a long cuts toward zero: -2.7 becomes -2, not -3.
    EXPECT_EQ(object_attr_getlong(x, sym("gen")), -2);
    EXPECT_EQ(object_attr_setlong(x, sym("gen"), 300), 0);
    // Only the low byte is kept: 300 - 256 = 44.
    EXPECT_EQ(object_attr_getchar(x, sym("gen")), static_cast<char>(44));
    // "abc" is what the last pass of the loop left in the field.
    EXPECT_EQ(object_attr_getsym(x, sym("sval")), sym("abc"));
    EXPECT_EQ(object_attr_setobj(x, sym("gen"), x), 0);
    EXPECT_EQ(object_attr_getobj(x, sym("gen")), x);
    // A number is not turned into an object pointer: reading a long attribute as an object gives
    // null.
    EXPECT_EQ(object_attr_getobj(x, sym("lval")), nullptr);
    EXPECT_EQ(object_attr_getlong(x, sym("missing")), 0);
    EXPECT_EQ(object_attr_getsym(nullptr, sym("sval")), nullptr);
    EXPECT_EQ(object_attr_setlong(x, nullptr, 1), -1);
}

TEST_F(ObjectAttr, ArrayReadersFillAtMostMaxAndAnswerTheFullCount)
{
    const t_atom_long five[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(object_attr_setlong_array(x, sym("gen"), 5, five), 0);
    // The array has one more slot than the maximum passed below. Slot 2 keeping its -1 shows that
    // nothing is written past that maximum, while the answer 5 tells the caller how many values
    // there are.
    t_atom_long out[3] = {-1, -1, -1};
    EXPECT_EQ(object_attr_getlong_array(x, sym("gen"), 2, out), 5);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], -1);

    const double d[] = {0.5, 1.5};
    ASSERT_EQ(object_attr_setdouble_array(x, sym("gen"), 2, d), 0);
    float f[2] = {};
    EXPECT_EQ(object_attr_getfloat_array(x, sym("gen"), 2, f), 2);
    // 1.5 is exact in both float and double, so comparing for equality holds after the conversion.
    EXPECT_EQ(f[1], 1.5f);
    symbol* const syms[] = {sym("a"), sym("b")};
    ASSERT_EQ(object_attr_setsym_array(x, sym("gen"), 2, syms), 0);
    symbol* back[2] = {};
    EXPECT_EQ(object_attr_getsym_array(x, sym("gen"), 2, back), 2);
    EXPECT_EQ(back[1], sym("b"));
    EXPECT_EQ(object_attr_getlong_array(x, sym("missing"), 2, out), 0);
    // A count of 2 with a null array is refused with -1 instead of being read.
    EXPECT_EQ(object_attr_setlong_array(x, sym("gen"), 2, nullptr), -1);
}

// Counts of 1000 and 600 are well above 256, so the writers cannot get by with a fixed block of
// that many atoms. Checking the last element, 999, shows that the tail of the list arrived too.
TEST_F(ObjectAttr, ArrayWritersBeyond256ValuesDoNotOverflow)
{
    std::vector<t_atom_long> many(1000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<t_atom_long>(i);
    ASSERT_EQ(object_attr_setlong_array(x, sym("gen"), 1000, many.data()), 0);
    std::vector<t_atom_long> back(1000);
    EXPECT_EQ(object_attr_getlong_array(x, sym("gen"), 1000, back.data()), 1000);
    EXPECT_EQ(back[999], 999);
    std::vector<unsigned char> bytes(600, 200);
    ASSERT_EQ(object_attr_setchar_array(x, sym("gen"), 600, bytes.data()), 0);
    // The bytes are taken as unsigned: 200 comes back as 200, not as -56.
    EXPECT_EQ(object_attr_getlong(x, sym("gen")), 200);
}

TEST_F(ObjectAttr, WritesFromOtherSources)
{
    // The text is split into three atoms, and "two" stays a symbol between two numbers.
    EXPECT_EQ(object_attr_setparse(x, sym("gen"), "1 two 3.5"), 0);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(x, sym("gen"), &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(av[1].a_w.w_sym, sym("two"));
    sysmem_freeptr(av);

    attr_owner* y = make_owner(c);
    // x and y both find "gen" in the class table, so the same attribute is read through x and
    // written through y. All three values must come through whole.
    EXPECT_EQ(object_attr_setattrval(y, sym("gen"), sym("gen"), x), 0);
    EXPECT_EQ(object_attr_getlong(y, sym("gen")), 1);
    // The old block has been freed, so count and pointer go back to 0 and null; the getter then
    // hands out a block of its own, which the caller frees.
    ac = 0;
    av = nullptr;
    object_attr_getvalueof(y, sym("gen"), &ac, &av);
    EXPECT_EQ(ac, 3);
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_setformat(y, sym("lval"), "l", 77), 0);
    EXPECT_EQ(y->lval, 77);
    freeobject(y);
}

TEST_F(ObjectAttr, TouchMarksAndAnnouncesWithoutChange)
{
    x->lval = 9;
    auto a = static_cast<t_attr*>(object_attr_get(x, sym("lval")));
    a->flags &= ~static_cast<t_atom_ulong>(attrflag_dirty);
    EXPECT_EQ(object_attr_touch(x, sym("lval")), 0);
    EXPECT_TRUE(a->flags & attrflag_dirty);
    EXPECT_EQ(count_heard(x, "attr_modified", a), 1);
    EXPECT_EQ(object_attr_touch(x, sym("missing")), -1);
    x->heard->clear();
    object_attr_touch_parse(x, "lval missing gen");
    // Three names were given and one of them is missing. It is passed over without stopping the
    // rest, which leaves two notices.
    EXPECT_EQ(count_heard(x, "attr_modified"), 2);
    EXPECT_EQ(x->lval, 9);
}

// Sends the attribute's name as an ordinary message, so the write is reached through message
// dispatch and not through an object_attr call. The check asks for at least one notice and does
// not fix the exact number.
TEST_F(ObjectAttr, MessageNamedLikeTheAttributeSetsAndAnnounces)
{
    atom v = L(12);
    typedmess(x, sym("lval"), 1, &v);
    EXPECT_EQ(x->lval, 12);
    EXPECT_GE(count_heard(x, "attr_modified"), 1);
}

// ---- value targets and boxes

attr_owner* g_target = nullptr;
// Ignores both the object and the attribute name, so every attribute of the class is redirected to
// g_target. The test must set g_target before the first attribute access on the front object.
void* target_of(void*, symbol*)
{
    return g_target;
}

// The value 31 lands in the target's field while the front object's own lval stays 0, yet both
// hear one notice. Reading through the front object follows the same redirection and gives 31
// again.
TEST_F(ObjectAttr, ValueTargetHoldsTheValueAndHearsTheNotice)
{
    kivclass* tc = make_owner_class("object_attr_targeted");
    put_class_attr(tc, attr_offset_new("lval", sym("long"), 0, nullptr, nullptr, offsetof(attr_owner, lval)));
    class_addmethod(tc, as_method(&target_of), "attr_gettarget", atomtype_cant, 0);
    attr_owner* front = make_owner(tc);
    g_target = make_owner(c);
    EXPECT_EQ(object_attr_setlong(front, sym("lval"), 31), 0);
    EXPECT_EQ(g_target->lval, 31);
    EXPECT_EQ(front->lval, 0);
    EXPECT_EQ(count_heard(front, "attr_modified"), 1);
    EXPECT_EQ(count_heard(g_target, "attr_modified"), 1);
    EXPECT_EQ(object_attr_getlong(front, sym("lval")), 31);
    freeobject(front);
    freeobject(g_target);
    g_target = nullptr;
}

// A patcher model stand-in: one box holding one inner object.
class BoxCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
    // Answers 1 for the one box and 0 for everything else, so the inner object is not taken for a
    // box itself.
    short isnewex(object* o) override { return o == box ? 1 : 0; }
    object* jbox_get_object(object* o) override { return o == box ? inner : nullptr; }
    object* box = nullptr;
    object* inner = nullptr;
};

// The box's class has no attribute table entries of its own, so "lval" can be found only through
// the inner object. Unlike a value target, the object that holds the value hears nothing here; the
// box gets the one notice.
TEST_F(ObjectAttr, BoxWriteReachesTheInnerObjectAndNotifiesTheBoxOnly)
{
    kivclass* bc = make_owner_class("object_attr_box");
    attr_owner* box = make_owner(bc);
    BoxCore core;
    core.box = &box->ob;
    core.inner = &x->ob;
    kiv::set_core_interface(&core);
    EXPECT_EQ(object_attr_setlong(box, sym("lval"), 8), 0);
    EXPECT_EQ(object_attr_getlong(box, sym("lval")), 8);
    // core is a local, so the kernel's pointer to it must be removed before the test returns. The
    // checks between installing and removing it are EXPECT and not ASSERT, since an early return
    // would leave a dangling pointer behind.
    kiv::set_core_interface(nullptr);
    EXPECT_EQ(x->lval, 8);
    EXPECT_EQ(count_heard(box, "attr_modified"), 1);
    EXPECT_EQ(count_heard(x, "attr_modified"), 0);
    freeobject(box);
}

// ---- switches and flag tests

TEST_F(ObjectAttr, DisabledSwitchOverridesTheAttributeAttribute)
{
    auto a = object_attr_get(x, sym("shared"));
    // Attributes are objects and can carry attributes themselves. This one gives "shared" a
    // default of not disabled.
    ASSERT_EQ(object_addattr(a, attribute_new_long("disabled", sym("long"), 0, 0)), 0);
    EXPECT_EQ(object_attr_getdisabled(x, sym("shared")), 0);
    EXPECT_EQ(object_attr_setdisabled(x, sym("shared"), 5), 0);
    // The switch is stored as a truth value: 5 was set and 1 is read. It also wins over the 0 held
    // by the attribute's own "disabled".
    EXPECT_EQ(object_attr_getdisabled(x, sym("shared")), 1);
    EXPECT_EQ(object_attr_disabled(x, sym("shared")), 1);
    EXPECT_EQ(count_heard(x, "attr_setdisabled", a), 1);
    EXPECT_EQ(object_attr_setdisabled(x, sym("shared"), 0), 0);
    EXPECT_EQ(object_attr_getdisabled(x, sym("shared")), 0);
    // Without a table entry the attribute-attribute decides.
    object_attr_setlong(a, sym("disabled"), 1);
    EXPECT_EQ(object_attr_getdisabled(x, sym("lval")), 0);
    attr_owner* y = make_owner(c);
    // x has its own entry for "shared" from the calls above and y has none, so y gets the 1 just
    // written to the attribute-attribute.
    EXPECT_EQ(object_attr_getdisabled(y, sym("shared")), 1);
    freeobject(y);
    EXPECT_EQ(object_attr_setdisabled(x, sym("missing"), 1), -1);
}

// Takes one reason at a time for hiding an attribute, each on a different attribute so that they
// don't mask one another.
TEST_F(ObjectAttr, InspectableRespectsUserFlagsAliasAndInvisibility)
{
    EXPECT_EQ(object_attr_inspectable(x, sym("lval")), 1);
    EXPECT_EQ(object_attr_setinvisible(x, sym("lval"), 1), 0);
    EXPECT_EQ(object_attr_inspectable(x, sym("lval")), 0);
    auto gen = object_attr_get(x, sym("gen"));
    object_addattr(gen, attribute_new_sym("alias", sym("symbol"), 0, sym("other")));
    EXPECT_EQ(object_attr_inspectable(x, sym("gen")), 0);
    object_method(object_attr_get(x, sym("shared")), sym("setflags"), reinterpret_cast<void*>(attrflag_nouserget));
    EXPECT_EQ(object_attr_inspectable(x, sym("shared")), 0);
    // The flag blocks reading but not writing: usercanget answers 0 while usercanset still answers
    // 1.
    EXPECT_EQ(object_attr_usercanget(x, sym("shared")), 0);
    EXPECT_EQ(object_attr_usercanset(x, sym("shared")), 1);
    EXPECT_EQ(object_attr_usercanget(x, sym("missing")), 0);
}

TEST_F(ObjectAttr, NumericAnswersByTypeAndSize)
{
    struct Case {
        const char* type;
        int values;
        t_atom_long answer;
    };
    // The answer is 2 for a single floating-point value, 1 for a single long or char, and 0
    // otherwise. int32 gives 0 although it is an integer type, and so does float64 once it holds
    // four values.
    const Case cases[] = {
        {"float64", 1, 2}, {"float32", 1, 2}, {"long", 1, 1}, {"char", 1, 1},
        {"int32", 1, 0},   {"symbol", 1, 0},  {"float64", 4, 0},
    };
    for (const Case& k : cases) {
        void* a = attribute_new("num", sym(k.type), 0, nullptr, nullptr);
        set_atoms(a, nullptr, std::vector<atom>(k.values, L(1)));
        // Every pass adds an attribute under the same name "num", so the check relies on the
        // newest one being found: "long" must answer 1 right after "float32" answered 2.
        object_addattr(x, a);
        EXPECT_EQ(object_attr_numeric(x, sym("num")), k.answer) << k.type << " x" << k.values;
    }
}

TEST_F(ObjectAttr, EnumEnabledItemsAreKeptPerObject)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Before anything is set the answer is -1, which tells "never set" apart from a list that
    // exists.
    EXPECT_EQ(object_attr_getenumenabled(x, sym("gen"), &ac, &av), -1);
    atom items[] = {S("one"), S("three")};
    EXPECT_EQ(object_attr_setenumenabled(x, sym("gen"), 2, items), 0);
    ASSERT_EQ(object_attr_getenumenabled(x, sym("gen"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(av[1].a_w.w_sym, sym("three"));
    sysmem_freeptr(av);
}

// ---- dump and lock

std::vector<std::pair<symbol*, t_atom_long>> g_dumped;
// Notes the name and the number of atoms for each call; the atoms themselves are not kept.
void* record_dumpout(void*, symbol* name, t_atom_long ac, atom*)
{
    g_dumped.emplace_back(name, ac);
    return nullptr;
}

TEST_F(ObjectAttr, GetdumpHandsTheValueToDumpout)
{
    object_attr_getdump(x, sym("getlval"), 0, nullptr);  // no "dumpout": nothing happens
    // Added after x was made and still takes effect, because the method is looked up in the class
    // when the dump is asked for.
    class_addmethod(c, as_method(&record_dumpout), "dumpout", atomtype_cant, 0);
    g_dumped.clear();
    object_attr_setparse(x, sym("gen"), "1 2 3");
    object_attr_getdump(x, sym("getgen"), 0, nullptr);
    ASSERT_EQ(g_dumped.size(), 1u);
    // The request is named "getgen", but dumpout receives the attribute's name without the "get".
    EXPECT_EQ(g_dumped[0].first, sym("gen"));
    EXPECT_EQ(g_dumped[0].second, 3);
}

// Locks are counted: after two locks two unlocks succeed, whereas an unlock with no lock held
// gives -1.
TEST_F(ObjectAttr, LockNestsAndUnlockWithoutLockFails)
{
    EXPECT_EQ(object_attr_unlock(x), -1);
    EXPECT_EQ(object_attr_lock(x), 0);
    EXPECT_EQ(object_attr_lock(x), 0);
    EXPECT_EQ(object_attr_unlock(x), 0);
    EXPECT_EQ(object_attr_unlock(x), 0);
    EXPECT_EQ(object_attr_lock(nullptr), -1);
}

TEST_F(ObjectAttr, ReplaceargsTakesThePatchersArguments)
{
    atom a = S("#1");
    // Nothing is stored under "#P" yet, so there are no arguments to take and the call fails.
    EXPECT_EQ(object_replaceargs(x, 1, &a, '#', 0), -1);
    attr_owner* patcher = make_owner(c);
    object_addattr(patcher, attribute_new_parse("arguments", sym("atom"), 0, "10 20"));
    object_obex_store(x, sym("#P"), patcher);
    atom list[] = {S("#1"), S("#0"), S("plain")};
    EXPECT_EQ(object_replaceargs(x, 3, list, '#', 0), 0);
    // The digits count from zero: "#0" takes the first argument, 10, and "#1" the second, 20. The
    // atom changes from a symbol to a long, and one that is no placeholder stays as it was.
    EXPECT_EQ(list[0].a_w.w_long, 20);
    EXPECT_EQ(list[1].a_w.w_long, 10);
    EXPECT_EQ(list[2].a_w.w_sym, sym("plain"));
    // The entry is cleared before the patcher is freed, so x does not hold a pointer to a freed
    // object when TearDown runs.
    object_obex_store(x, sym("#P"), nullptr);
    freeobject(patcher);
}

// A class that answers "attr_get" for names it does not keep in a table.
void* g_dynamic_attr = nullptr;
void* dynamic_attr_get(void*, symbol* name)
{
    return name == gensym("dyn") ? g_dynamic_attr : nullptr;
}

TEST_F(ObjectAttr, ClassAttrGetMethodIsTheLastLookup)
{
    kivclass* dc = make_owner_class("object_attr_dynamic");
    class_addmethod(dc, as_method(&dynamic_attr_get), "attr_get", atomtype_cant, 0);
    g_dynamic_attr = attribute_new("dyn", sym("long"), 0, nullptr, nullptr);
    attr_owner* d = make_owner(dc);
    EXPECT_EQ(object_attr_get(d, sym("dyn")), g_dynamic_attr);
    EXPECT_EQ(object_attr_get(d, sym("other")), nullptr);
    EXPECT_EQ(object_attr_setlong(d, sym("dyn"), 6), 0);
    EXPECT_EQ(object_attr_getlong(d, sym("dyn")), 6);
    freeobject(d);
    // This attribute is in no table, neither the object's nor the class's, so the test frees it
    // itself, after the object that answers with it.
    freeobject(g_dynamic_attr);
}

}  // namespace

namespace {

// Users of attribute values elsewhere in the kernel: dictionaries and redefined methods.
TEST_F(ObjectAttr, DictionaryAttributeEntriesReadAndWriteTheAttribute)
{
    x->lval = 14;
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(dictionary_appendattribute(d, sym("k"), sym("lval"), &x->ob), 0);
    t_atom_long saved = 0;
    ASSERT_EQ(dictionary_getlong(d, sym("k"), &saved), 0);
    // The entry holds the value read from the attribute, 14, as an ordinary long.
    EXPECT_EQ(saved, 14);
    dictionary_appendlong(d, sym("k"), 23);
    EXPECT_EQ(dictionary_getattribute(d, sym("k"), sym("lval"), &x->ob), 0);
    EXPECT_EQ(x->lval, 23);
    // Copying the attribute into the dictionary is only a read; the single notice comes from
    // writing 23 back.
    EXPECT_EQ(count_heard(x, "attr_modified"), 1);
    freeobject(d);
}

// Never called in this test. It and second_version exist to give "act" two registrations.
void* first_version(void*)
{
    return nullptr;
}
void* second_version(void*)
{
    return nullptr;
}

TEST_F(ObjectAttr, RedefinedMethodOfASubclassIsMarkedOverridden)
{
    kivclass* sub = make_owner_class("object_attr_sub");
    sub->superclass = c;
    class_addmethod(sub, as_method(&first_version), "act", atomtype_cant, 0);
    // "act" is added to sub twice and not to c, so the mark checked below comes from the second
    // registration and not from hiding a method of the superclass.
    class_addmethod(sub, as_method(&second_version), "act", atomtype_cant, 0);
    auto methods = static_cast<t_hashtab*>(class_extra_lookup(sub, sym("methods")));
    ASSERT_NE(methods, nullptr);
    void* mo = nullptr;
    ASSERT_EQ(hashtab_lookup(methods, sym("act"), &mo), 0);
    EXPECT_EQ(object_attr_getlong(mo, sym("overridden")), 1);
}

}  // namespace

namespace {

// The attribute object_attr_get answered before it read the obex's attribute slot in place:
// the object's own table through the obex look-up, then the class's table, then "attr_get".
void* object_attr_by_obex_lookup(void* x, symbol* name)
{
    if (!x || object_isnogood(x) || !object_class(x))
        return nullptr;
    kivclass* c = object_class(x);
    void* table = nullptr;
    void* a = nullptr;
    // A missing table, a missing name and a null entry all fall through to the class's table. The
    // order of the conditions matters: the table is used only once it is known to be there.
    if (object_obex_lookup(x, gensym("attributes"), &table) == 0 && table &&
        hashtab_lookup(static_cast<t_hashtab*>(table), name, &a) == 0 && a)
        return a;
    if (c->attributes && hashtab_lookup(c->attributes, name, &a) == 0 && a)
        return a;
    // method_false counts as having no "attr_get" method, so it is not called.
    if (method m = class_method(c, gensym("attr_get")); m && m != as_method(&method_false))
        return kiv::objects::call_method_1(m, x, name);
    return nullptr;
}

TEST_F(ObjectAttr, InPlaceLookupAgreesWithTheObexLookup)
{
    // Allocated directly, because make_owner would give it an obex. The heard list is therefore
    // made by hand.
    auto bare = static_cast<attr_owner*>(object_alloc(c));  // no obex at all
    bare->heard = new std::vector<std::pair<symbol*, void*>>();
    attr_owner* plain = make_owner(c);  // obex, no own attributes
    attr_owner* own = make_owner(c);    // own "shared" and "extra"
    void* own_shared = attribute_new("shared", sym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(own, own_shared), 0);
    ASSERT_EQ(object_addattr(own, attribute_new("extra", sym("long"), 0, nullptr, nullptr)), 0);
    attr_owner* later = make_owner(c);  // gets its own between reads

    // Attributes as objects: one waiting for its attribute-attributes, one with them made, one
    // with none.
    symbol* const flags[] = {sym("save"), sym("invisible")};
    void* waiting = attr_offset_new("w", sym("long"), 0, nullptr, nullptr, offsetof(attr_owner, lval));
    ASSERT_EQ(attr_addflags_deferred(waiting, 2, flags), 0);
    void* made = attr_offset_new("m", sym("long"), 0, nullptr, nullptr, offsetof(attr_owner, lval));
    ASSERT_EQ(attr_addflags_deferred(made, 2, flags), 0);
    // Asking for one deferred flag makes the attribute-attributes, which puts this attribute in a
    // different state from the waiting one before the comparison begins.
    object_attr_get(made, sym("save"));
    object_obex_enforce(made);
    void* none = attribute_new("n", sym("long"), 0, nullptr, nullptr);

    struct Case {
        const char* label;
        void* x;
        void (*between)(void* x);  // changes the object after the first read
    };
    const Case cases[] = {
        {"no obex", bare, nullptr},
        {"obex, class attributes only", plain, nullptr},
        {"own attributes override", own, nullptr},
        {"own attribute added while read",
         later,
         [](void* x) { object_addattr(x, attribute_new("shared", gensym("long"), 0, nullptr, nullptr)); }},
        {"waiting attribute", waiting, nullptr},
        {"attribute with its attribute-attributes", made, nullptr},
        {"attribute without any",
         none,
         [](void* x) { object_addattr(x, attribute_new_long("min", gensym("long"), 0, 1)); }},
        {"null", nullptr, nullptr},
    };
    // A waiting attribute makes its attribute-attributes when first asked for one of them.
    const char* names[] = {"save", "shared", "extra", "lval", "gen", "missing", "invisible", "min", "attributes"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // The second round repeats every lookup after the object may have changed, so an answer
        // kept from the first round would show up. "min" on the last attribute, for example, is
        // null in round 0 and found in round 1.
        for (int round = 0; round < 2; ++round) {
            for (const char* n : names) {
                SCOPED_TRACE(n);
                // Must run before the reference lookup: on a waiting attribute this call makes the
                // attribute-attributes, which the reference then finds in the table.
                void* fast = object_attr_get(k.x, sym(n));
                EXPECT_EQ(fast, object_attr_by_obex_lookup(k.x, sym(n)));
                // None of these objects redirects its values, so each is its own target, and null
                // stays null.
                EXPECT_EQ(object_attr_gettarget(k.x, sym(n)), k.x);
            }
            if (round == 0 && k.between)
                k.between(k.x);
        }
    }
    // Agreement alone would also hold if both lookups were wrong in the same way, so these three
    // checks pin down actual answers.
    EXPECT_EQ(object_attr_get(own, sym("shared")), own_shared);
    EXPECT_NE(object_attr_get(later, sym("shared")), object_attr_get(plain, sym("shared")));
    EXPECT_NE(object_attr_get(none, sym("min")), nullptr);
    // The three attributes at the end were never added to an object, so they are freed here along
    // with the owners.
    for (void* o : {static_cast<void*>(bare), static_cast<void*>(plain), static_cast<void*>(own),
                    static_cast<void*>(later), waiting, made, none})
        freeobject(o);
}

}  // namespace
