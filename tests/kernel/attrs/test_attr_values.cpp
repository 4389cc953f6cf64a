// Attribute values across a change of type, and getters given a count they cannot use.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/text.h"
#include "support/atoms.h"
#include "test_attr_support.h"

using kiv::test::F;
using kiv::test::L;
using kiv::test::S;
using namespace kiv::test;

namespace {

bool same_atom(const atom& a, const atom& b)
{
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case atomtype_long:
        return a.a_w.w_long == b.a_w.w_long;
    case atomtype_float:
        return a.a_w.w_float == b.a_w.w_float;
    default:
        return a.a_w.w_sym == b.a_w.w_sym;
    }
}

class AttrValues : public ::testing::Test {
protected:
    void SetUp() override { attr_init(); }
};

// The stored values are read with the old type and written with the new one: a number never
// comes back as a symbol pointer.
TEST_F(AttrValues, SettypeOnAGenericAttributeConvertsTheStoredValues)
{
    struct Case {
        const char* from;
        std::vector<atom> stored;
        const char* to;
        std::vector<atom> read;
    };
    const Case cases[] = {
        {"long", {L(5)}, "atom", {L(5)}},
        {"long", {L(1), L(2), L(3)}, "float64", {F(1), F(2), F(3)}},
        {"float64", {F(2.5)}, "long", {L(2)}},
        {"atom", {S("abc")}, "symbol", {S("abc")}},
        {"symbol", {S("abc")}, "atom", {S("abc")}},
        {"long", {L(7)}, "no_such_type", {L(0)}},  // an unknown type keeps the count, reads 0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.from) + " -> " + k.to);
        void* a = attribute_new("v", sym(k.from), 0, nullptr, nullptr);
        set_atoms(a, nullptr, k.stored);
        object_method(a, gensym("settype"), gensym(k.to));
        EXPECT_EQ(object_method(a, gensym("gettype")), gensym(k.to));
        std::vector<atom> got = get_atoms(a, nullptr);
        ASSERT_EQ(got.size(), k.read.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same_atom(got[i], k.read[i])) << "value " << i;
        // The text of what is read is made without touching a bad pointer.
        long size = 0;
        char* text = nullptr;
        EXPECT_EQ(atom_gettext(static_cast<long>(got.size()), got.data(), &size, &text, 0), 0);
        sysmem_freeptr(text);
        freeobject(a);
    }
}

// An offset attribute describes its owner's own field: a new type changes how it is read,
// never the owner's bytes.
TEST_F(AttrValues, SettypeOnAnOffsetAttributeLeavesTheOwnersField)
{
    kivclass* c = make_owner_class("retyped_owner");
    attr_owner* x = make_owner(c);
    x->lval = 7;
    void* a = attr_offset_new("n", sym("long"), 0, nullptr, nullptr, offsetof(attr_owner, lval));
    object_method(a, gensym("settype"), gensym("float64"));
    EXPECT_EQ(object_method(a, gensym("gettype")), gensym("float64"));
    EXPECT_EQ(x->lval, 7);
    freeobject(a);
    object_free(x);
}

// A negative count from the caller is taken as 0: the getter hands out a block of its own
// with the real count.
TEST_F(AttrValues, GettersTakeANegativeCountAsZero)
{
    kivclass* c = make_owner_class("negcount_owner");
    attr_owner* x = make_owner(c);
    x->lval = 42;
    x->arr[0] = 8;
    x->arr[1] = 9;
    x->arrcount = 2;
    struct Case {
        const char* what;
        void* attr;
        std::vector<atom> read;
    };
    void* generic = attribute_new("g", sym("long"), 0, nullptr, nullptr);
    set_atoms(generic, nullptr, {L(3), L(4), L(5)});
    void* threadspecific = attribute_threadspecific_new("t", sym("atom"), 0, nullptr, nullptr);
    set_atoms(threadspecific, nullptr, {L(6)});
    const Case cases[] = {
        {"generic", generic, {L(3), L(4), L(5)}},
        {"threadspecific", threadspecific, {L(6)}},
        {"offset", attr_offset_new("o", sym("long"), 0, nullptr, nullptr, offsetof(attr_owner, lval)), {L(42)}},
        {"offset array",
         attr_offset_array_new("a", sym("long"), 4, 0, nullptr, nullptr, offsetof(attr_owner, arrcount),
                               offsetof(attr_owner, arr)),
         {L(8), L(9)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        atom mine[4] = {L(-1), L(-1), L(-1), L(-1)};
        t_atom_long ac = -3;
        atom* av = mine;
        object_method(k.attr, gensym("get"), x, &ac, &av);
        ASSERT_EQ(ac, static_cast<t_atom_long>(k.read.size()));
        ASSERT_NE(av, nullptr);
        EXPECT_NE(av, mine) << "the caller's block holds no atoms";
        for (std::size_t i = 0; i < k.read.size(); ++i)
            EXPECT_TRUE(same_atom(av[i], k.read[i])) << "value " << i;
        if (av != mine)
            sysmem_freeptr(av);
        freeobject(k.attr);
    }
    object_free(x);
}

}  // namespace
