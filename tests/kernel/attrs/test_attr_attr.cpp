// Class attributes and attribute-attributes at class and object level.
#include <gtest/gtest.h>

#include "support/atoms.h"
#include "support/log_capture.h"

#include <string>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/kernel.h"
#include "kernel/objects/object_test_support.h"

using kiv::test::LogCapture;
using kiv::test::sym;
using kiv::test::unique_name;

namespace {

using probe = kiv::test::obex_probe;

// A fresh class with an obex and the attribute "size"; each test gets its own.
class AttrAttr : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Preparation runs before any attribute or class call, because the steps below all create
        // attributes or look them up.
        attr_init();
        // TearDown frees the two instances but not the class, so a new name per test keeps one
        // test's attributes out of another's class.
        name = unique_name("attrattr");
        c = class_new(name.c_str(), nullptr, nullptr, sizeof(probe), nullptr, 0);
        // Tells the class where in a probe its obex slot lies. The tests that give attributes to
        // one instance rely on this being set before make() runs.
        class_obexoffset_set(c, offsetof(probe, obex));
        // "size" goes in before registration, while the tests add their own attributes to a class
        // already registered. If this assertion fails, SetUp returns with a and b still null and
        // googletest skips the test body.
        ASSERT_EQ(class_addattr_parse(c, "size", sym("long"), 0, "0"), 0);
        class_register(sym("nobox"), c);
        a = make();
        b = make();
    }
    void TearDown() override
    {
        freeobject(a);
        freeobject(b);
    }
    // The cast holds because the class was created with sizeof(probe) as its instance size.
    probe* make() { return static_cast<probe*>(object_alloc(c)); }

    std::string name;
    kivclass* c = nullptr;
    probe* a = nullptr;
    probe* b = nullptr;
};

TEST_F(AttrAttr, ClassAttributeAttributesAreSeenByEveryInstance)
{
    // The attribute-attribute is added after a and b were made, yet both see it, since neither has
    // a "size" of its own and both lookups end at the class.
    EXPECT_EQ(class_attr_addattr_parse(c, "size", "style", sym("symbol"), 0, "onoff"), 0);
    EXPECT_EQ(object_attr_attr_getsym(a, sym("size"), sym("style")), sym("onoff"));
    EXPECT_EQ(object_attr_attr_getsym(b, sym("size"), sym("style")), sym("onoff"));
    // Compares pointers, not values: the class and the instance must return the very same
    // attribute object.
    EXPECT_EQ(class_attr_attr_get(c, sym("size"), sym("style")), object_attr_attr_get(a, sym("size"), sym("style")));

    // Setting through one instance changes the shared class attribute.
    atom v = kiv::test::S("rgba");
    // No local copy is made by this write. With no "size" of its own, a resolves to the class's
    // attribute, so b reads the new value too.
    EXPECT_EQ(object_attr_attr_setvalueof(a, sym("size"), sym("style"), 1, &v), 0);
    EXPECT_EQ(object_attr_attr_getsym(b, sym("size"), sym("style")), sym("rgba"));

    // Starting from a zero count and a null pointer leaves the allocation to the call; the caller
    // then owns the returned atoms and releases them with sysmem_freeptr.
    long n = 0;
    atom* got = nullptr;
    EXPECT_EQ(class_attr_attr_getvalueof(c, sym("size"), sym("style"), &n, &got), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getsym(got), sym("rgba"));
    sysmem_freeptr(got);
    atom back = kiv::test::S("onoff");
    // The same sharing in the other direction: a write through the class is read back through an
    // instance.
    EXPECT_EQ(class_attr_attr_setvalueof(c, sym("size"), sym("style"), 1, &back), 0);
    EXPECT_EQ(object_attr_attr_getsym(a, sym("size"), sym("style")), sym("onoff"));
}

TEST_F(AttrAttr, ObjectAttributeAttributesStayOnTheirInstance)
{
    class_attr_addattr_parse(c, "size", "style", sym("symbol"), 0, "onoff");
    // The first object-level add gives a its own "size", so this "style" hides the class's value
    // for a alone.
    EXPECT_EQ(object_attr_addattr_parse(a, "size", "style", sym("symbol"), 0, "rgba"), 0);
    // "label" exists nowhere on the class, which is why b gets a null symbol for it below, while
    // its "style" still comes from the class.
    EXPECT_EQ(object_attr_addattr_parse(a, "size", "label", sym("symbol"), 0, "Mine"), 0);
    EXPECT_EQ(object_attr_attr_getsym(a, sym("size"), sym("style")), sym("rgba"));
    EXPECT_EQ(object_attr_attr_getsym(a, sym("size"), sym("label")), sym("Mine"));
    EXPECT_EQ(object_attr_attr_getsym(b, sym("size"), sym("style")), sym("onoff"));
    EXPECT_EQ(object_attr_attr_getsym(b, sym("size"), sym("label")), nullptr);
    // The pointers show where each value lives: a now holds a separate "size" object, and b still
    // resolves to the class's.
    EXPECT_NE(object_attr_get(a, sym("size")), class_attr_get(c, sym("size")));
    EXPECT_EQ(object_attr_get(b, sym("size")), class_attr_get(c, sym("size")));
}

TEST_F(AttrAttr, EnforceLocalClonesOnce)
{
    // The first call copies the class attribute into the instance. The second finds that copy and
    // succeeds without making another, so the pointer in local stays current.
    EXPECT_EQ(object_attr_enforcelocal(a, sym("size")), 0);
    void* local = object_attr_get(a, sym("size"));
    EXPECT_NE(local, class_attr_get(c, sym("size")));
    EXPECT_EQ(object_attr_enforcelocal(a, sym("size")), 0);
    EXPECT_EQ(object_attr_get(a, sym("size")), local);

    LogCapture log;
    // With no class attribute of that name there is nothing to copy, so the call returns -1 and
    // logs the class name. The object-level add below fails with -1 for the same name.
    EXPECT_EQ(object_attr_enforcelocal(a, sym("missing")), -1);
    EXPECT_TRUE(log.contains("object_attr_enforcelocal: could not enforce missing in " + name));
    EXPECT_EQ(object_attr_addattr_parse(a, "missing", "style", sym("symbol"), 0, "x"), -1);
}

TEST_F(AttrAttr, MissingClassAttributeIsReported)
{
    struct Case {
        kivclass* cls;
        const char* attr;
        std::string message;
    };
    // The null class has no name to print, which leaves two spaces after "class" in the second
    // message.
    const Case cases[] = {
        {c, "nothing", "class_attr_addattr: error, class " + name + " does not have attr nothing"},
        {nullptr, "size", "class_attr_addattr: error, class  does not have attr size"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        // A capture per case, so the first case's message cannot satisfy the check of the second.
        LogCapture log;
        EXPECT_EQ(class_attr_addattr_parse(k.cls, k.attr, "style", sym("symbol"), 0, "onoff"), -1);
        EXPECT_TRUE(log.contains(k.message));
    }
    EXPECT_EQ(class_attr_attr_setvalueof(c, sym("nothing"), sym("style"), 0, nullptr), -1);
    long n = 0;
    atom* av = nullptr;
    EXPECT_EQ(class_attr_attr_getvalueof(c, sym("nothing"), sym("style"), &n, &av), -1);
    EXPECT_EQ(class_attr_attr_get(c, sym("nothing"), sym("style")), nullptr);
    // The numeric getter answers 0 for a missing attribute and the symbol getter answers null, so
    // a 0 alone does not tell a missing value from a stored one.
    EXPECT_EQ(object_attr_attr_getlong(a, sym("nothing"), sym("order")), 0);
    EXPECT_EQ(object_attr_attr_getsym(a, sym("size"), sym("nolabel")), nullptr);
}

TEST_F(AttrAttr, StickyAttributeAttributesApplyFirstAndGiveWayToExplicitOnes)
{
    symbol* kind = sym("sticky_attr");
    // Sticky tables hold their attributes by reference: the caller frees this one.
    void* sticky = attribute_new_parse("category", sym("symbol"), 0, "Sticky");
    // From here until the clear, each attribute added to the class also receives "category". The
    // order of the next four calls decides the result: "later" and "other" fall inside that span,
    // "after" falls outside.
    ASSERT_EQ(class_sticky(c, kind, sym("category"), sticky), 0);
    class_addattr_parse(c, "later", sym("long"), 0, "1");
    class_addattr_parse(c, "other", sym("long"), 0, "1");
    class_sticky_clear(c, kind, nullptr);
    class_addattr_parse(c, "after", sym("long"), 0, "1");

    EXPECT_EQ(object_attr_attr_getsym(a, sym("later"), sym("category")), sym("Sticky"));
    EXPECT_EQ(object_attr_attr_getsym(a, sym("size"), sym("category")), nullptr);  // added before
    EXPECT_EQ(object_attr_attr_getsym(a, sym("after"), sym("category")), nullptr);  // added after clearing

    // Replaces the value on "later" only. "other" still reads "Sticky", so an explicit value on
    // one attribute does not reach its neighbours.
    EXPECT_EQ(class_attr_addattr_parse(c, "later", "category", sym("symbol"), 0, "Explicit"), 0);
    EXPECT_EQ(object_attr_attr_getsym(a, sym("later"), sym("category")), sym("Explicit"));
    EXPECT_EQ(object_attr_attr_getsym(a, sym("other"), sym("category")), sym("Sticky"));
    // Freed only after the last lookup that could still lead to it.
    freeobject(sticky);
}

TEST_F(AttrAttr, AddingAnAttributeTwiceKeepsTheSecond)
{
    class_addattr_parse(c, "dup", sym("long"), 0, "1");
    // The class is registered, so its table holds attributes by reference: the one replaced
    // stays alive for instances that may still hold it, and is the caller's to free.
    void* replaced = class_attr_get(c, sym("dup"));
    // The pointer to the first attribute had to be fetched before this call, since afterwards a
    // lookup of "dup" returns the new one.
    class_addattr_parse(c, "dup", sym("long"), 0, "2");
    EXPECT_EQ(object_attr_getlong(a, sym("dup")), 2);
    freeobject(replaced);

    void* kept = class_attr_get(c, sym("dup"));
    // Adding the object already in the table must not count as replacing it; the read of 2 that
    // follows would otherwise touch a freed attribute.
    EXPECT_EQ(class_addattr(c, kept), 0);  // the same object again stays alive
    EXPECT_EQ(object_attr_getlong(a, sym("dup")), 2);

    // A null class or a null attribute is refused with -2, unlike the -1 given for an attribute
    // name that is not found.
    EXPECT_EQ(class_addattr(nullptr, kept), -2);
    EXPECT_EQ(class_addattr(c, nullptr), -2);
    EXPECT_EQ(class_attr_get(nullptr, sym("dup")), nullptr);
}

TEST_F(AttrAttr, AtomFormsGiveTheEmptySymbolForNoSymbolAtoms)
{
    EXPECT_EQ(class_addattr_atoms(c, "word", sym("symbol"), 0, 0, nullptr), 0);
    EXPECT_EQ(object_attr_getsym(a, sym("word")), sym(""));
    EXPECT_EQ(class_attr_addattr_atoms(c, "size", "label", sym("symbol"), 0, 0, nullptr), 0);
    EXPECT_EQ(object_attr_attr_getsym(a, sym("size"), sym("label")), sym(""));

    atom seven = kiv::test::L(7);
    // "own" is added to one instance without any class attribute behind it, so b finds nothing
    // under that name.
    EXPECT_EQ(object_addattr_atoms(a, sym("own"), sym("long"), 0, 1, &seven), 0);
    EXPECT_EQ(object_attr_getlong(a, sym("own")), 7);
    EXPECT_EQ(object_attr_get(b, sym("own")), nullptr);
    // The target is already local to a, so the attribute-attribute goes on "own" itself with no
    // class attribute to copy first.
    EXPECT_EQ(object_attr_addattr_atoms(a, sym("own"), sym("order"), sym("long"), 0, 1, &seven), 0);
    EXPECT_EQ(object_attr_attr_getlong(a, sym("own"), sym("order")), 7);
}

TEST_F(AttrAttr, FormatFormsPassEveryValueIncludingFloats)
{
    // 0.5 and -1.5 have exact binary forms, so the comparisons below can use equality without a
    // tolerance.
    EXPECT_EQ(class_addattr_format(c, "gain", sym("float64"), 0, "f", 0.5), 0);
    EXPECT_EQ(object_attr_getfloat(a, sym("gain")), 0.5);
    EXPECT_EQ(class_attr_addattr_format(c, "gain", "min", sym("float64"), 0, "d", -1.5), 0);
    long n = 0;
    atom* av = nullptr;
    ASSERT_EQ(class_attr_attr_getvalueof(c, sym("gain"), sym("min"), &n, &av), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getfloat(av), -1.5);
    sysmem_freeptr(av);
    // Gives a its own "gain" carrying "order"; b keeps using the class's "gain", has no "order"
    // and so reads 0.
    EXPECT_EQ(object_attr_addattr_format(a, "gain", "order", sym("long"), 0, "l", 3), 0);
    EXPECT_EQ(object_attr_attr_getlong(a, sym("gain"), sym("order")), 3);
    EXPECT_EQ(object_attr_attr_getlong(b, sym("gain"), sym("order")), 0);
}

}  // namespace
