/*
 * Checks the object that wraps a symbol: its state after creation, its class registration, and the
 * match function with which a list search finds an object by symbol.
 */
#include <gtest/gtest.h>

#include "kiv/kernel.h"

namespace {

TEST(Symobject, CarriesItsSymbolAndClearsItsWords)
{
    symbol* foo = gensym("symobject_test_foo");
    t_symobject* o = symobject_new(foo);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->sym, foo);
    EXPECT_EQ(o->flags, 0);
    EXPECT_EQ(o->thing, nullptr);
    EXPECT_EQ(object_classname(o), gensym("symobject"));
    object_free(o);
}

TEST(Symobject, NullSymbolMeansTheEmptySymbol)
{
    t_symobject* o = symobject_new(nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->sym, ps_);
    object_free(o);
}

TEST(Symobject, MatchFindsTheObjectInAList)
{
    t_linklist* list = linklist_new();
    symbol* names[] = {gensym("alpha"), gensym("beta"), gensym("gamma")};
    for (symbol* s : names)
        linklist_append(list, symobject_new(s));
    void* found = nullptr;
    EXPECT_EQ(linklist_findfirst(list, &found, symobject_linklist_match, gensym("beta")), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<t_symobject*>(found)->sym, gensym("beta"));
    // The match function answers 0 for another symbol, which lets the search above pass over
    // alpha.
    EXPECT_EQ(symobject_linklist_match(found, gensym("alpha")), 0);
    object_free(list);
}

TEST(Symobject, ClassIsFoundInNobox)
{
    // Called directly so that the lookup does not rely on an earlier test having registered the
    // class.
    symobject_initclass();
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("symobject")), nullptr);
}

}  // namespace
