// Colour attributes that follow named colours: new boxes, the per-object message, the saved
// "expression", and what a saved box brings back.
#include <gtest/gtest.h>

#include "styles/dynamiccolors/dynamic_fixture.h"

namespace kiv::test {
namespace {

// Checks which colour an attribute shows, which name it follows and whether following is on, while
// the named colours change around it. Tests make a box with the fixture's box(), act on the
// attribute by message, setter, expression or extended value, and read it back with colour() and
// the dynamiccolor functions. Named colours are shared between boxes, so the tests that loop put
// changed ones back before the next round. Saved dictionaries and boxes are freed by the test that
// made them.
TEST_F(DynamicColours, NewBoxFollowsItsDefaultColourAndSavesNothingForIt)
{
    void* b = box();
    EXPECT_EQ(colour(b, "bgcolor"), as_colour(kBg));
    EXPECT_TRUE(object_attr_dynamiccolor_equalsdefault(b, gensym("bgcolor")));
    const t_jrgba changed{1, 0.5, 0, 1};
    // Only the named colour is changed here; the box has to pick up the new value without being
    // touched.
    jcolor_setcolor(gensym("tbg"), &changed, nullptr);
    EXPECT_EQ(colour(b, "bgcolor"), as_colour(changed));

    t_dictionary* d = saved(b);
    // The attribute is marked to be saved, yet an unchanged default must leave neither a value nor
    // an expression in the entry.
    EXPECT_FALSE(dictionary_hasentry(d, gensym("bgcolor")));
    EXPECT_EQ(saved_expression(d, "bgcolor"), "(none)");
    object_free(d);
    object_free(b);
}

// The attribute's own message, and setting an attribute that follows nothing yet to one name,
// choose what it shows.
TEST_F(DynamicColours, ChoosingAColourOrNumbersDecidesWhatIsFollowedAndSaved)
{
    struct Case {
        const char* attr;
        // "message" sends the attribute's own message; other text takes the plain setter.
        const char* how;
        std::vector<atom> value;
        Colour shown;
        const char* name;
        bool on;
        const char* expression;
    };
    // Numbers switch following off but keep the name: after 1 0 0 1 the name is still "tbg" with
    // on false. Three numbers get alpha 1, so 0 1 0 shows as 0 1 0 1.
    const Case cases[] = {
        {"bgcolor", "message", numbers({1, 0, 0, 1}), {1, 0, 0, 1}, "tbg", false, ""},
        {"bgcolor", "message", numbers({0, 1, 0}), {0, 1, 0, 1}, "tbg", false, ""},
        {"bgcolor", "message", {sym_atom("Other Label")}, as_colour(kOther), "tother", true, "themecolor.tother"},
        {"textcolor", "setter", {sym_atom("tother")}, as_colour(kOther), "tother", true, "themecolor.tother"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " " + c.how + " " + std::to_string(c.value.size()));
        void* b = box();
        std::vector<atom> value = c.value;
        if (std::string(c.how) == "message")
            send(b, c.attr, value);
        else
            object_attr_setvalueof(b, gensym(c.attr), 1, value.data());
        EXPECT_EQ(colour(b, c.attr), c.shown);
        // An ASSERT, since the next line reads through this pointer.
        ASSERT_NE(object_attr_dynamiccolor_getname(b, gensym(c.attr)), nullptr);
        EXPECT_EQ(std::string(object_attr_dynamiccolor_getname(b, gensym(c.attr))->name), c.name);
        EXPECT_EQ(object_attr_dynamiccolor_geton(b, gensym(c.attr)), c.on ? 1 : 0);
        // Changing the default colour no longer reaches the box.
        const t_jrgba changed{0.5, 0.5, 0.5, 1};
        jcolor_setcolor(gensym("tbg"), &changed, nullptr);
        EXPECT_EQ(colour(b, c.attr), c.shown);
        // Put back before the next case, whose new box starts out from "tbg".
        jcolor_setcolor(gensym("tbg"), &kBg, nullptr);

        t_dictionary* d = saved(b);
        EXPECT_TRUE(dictionary_hasentry(d, gensym(c.attr)));
        EXPECT_EQ(saved_expression(d, c.attr), c.expression);
        object_free(d);
        object_free(b);
    }
}

TEST_F(DynamicColours, ExpressionNamesTheFollowedColour)
{
    void* b = box();
    void* attr = object_attr_get(b, gensym("bgcolor"));
    ASSERT_NE(attr, nullptr);
    atom a = sym_atom("themecolor.");
    // The prefix with no id after it is refused with -1, and the box goes on following "tbg".
    EXPECT_EQ(object_attr_setvalueof(attr, gensym("expression"), 1, &a), -1);
    EXPECT_EQ(std::string(object_attr_dynamiccolor_getname(b, gensym("bgcolor"))->name), "tbg");

    // An id no colour has yet: followed anyway, the value kept until the colour appears.
    a = sym_atom("themecolor.later_id");
    EXPECT_EQ(object_attr_setvalueof(attr, gensym("expression"), 1, &a), 0);
    EXPECT_EQ(std::string(object_attr_dynamiccolor_getname(b, gensym("bgcolor"))->name), "later_id");
    EXPECT_TRUE(object_attr_dynamiccolor_geton(b, gensym("bgcolor")));
    EXPECT_EQ(colour(b, "bgcolor"), as_colour(kBg));
    const t_jrgba later{0, 0, 1, 1};
    // Making the colour must by itself update the box that was waiting for it, from 0.25 0.5 0.75
    // 1 to 0 0 1 1.
    jcolor_newnotify(gensym("later_id"), &later, nullptr, JCOLOR_FLAG_NOOFFCOLOR, nullptr, nullptr, nullptr);
    EXPECT_EQ(colour(b, "bgcolor"), as_colour(later));
    object_free(b);
}

// A saved box comes back following what it followed when saved.
TEST_F(DynamicColours, SavedChoiceComesBackWithTheBox)
{
    for (const bool follow_other : {true, false}) {
        SCOPED_TRACE(follow_other);
        void* b = box();
        std::vector<atom> value = follow_other ? std::vector<atom>{sym_atom("tother")} : numbers({1, 0, 0, 1});
        send(b, "bgcolor", value);
        t_dictionary* d = saved(b);
        // The first box is gone before the second is made, so the choice can come back only
        // through the dictionary.
        object_free(b);
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        void* back = object_new_typed(gensym("box"), gensym("tdyn"), 2, av);
        object_free(d);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ(colour(back, "bgcolor"), follow_other ? as_colour(kOther) : (Colour{1, 0, 0, 1}));
        const t_jrgba changed{0.5, 0.5, 0.5, 1};
        // Changes the colour that could move the box: "tother" when it follows that, otherwise the
        // class default "tbg". The first box must turn to 0.5 grey, the second must stay 1 0 0 1.
        jcolor_setcolor(gensym(follow_other ? "tother" : "tbg"), &changed, nullptr);
        EXPECT_EQ(colour(back, "bgcolor"), follow_other ? as_colour(changed) : (Colour{1, 0, 0, 1}));
        jcolor_setcolor(gensym("tother"), &kOther, nullptr);
        jcolor_setcolor(gensym("tbg"), &kBg, nullptr);
        object_free(back);
    }
}

// The six atoms of the extended value: regular colour, name, on.
TEST_F(DynamicColours, ExtendedValueCarriesRegularColourNameAndState)
{
    void* b = box();
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof_ext(b, gensym("bgcolor"), &ac, &av), 0);
    ASSERT_EQ(ac, 6);
    // Atoms 0 to 3 hold the regular colour, atom 4 the name and atom 5 the on state.
    EXPECT_EQ(atom_getsym(av + 4), gensym("tbg"));
    EXPECT_EQ(atom_getlong(av + 5), 1);
    sysmem_freeptr(av);

    // The regular colour is black but the on state is 1, so the box must show "tother" instead.
    // The name is given as a label and comes back as the id.
    std::vector<atom> six = numbers({0, 0, 0, 1});
    six.push_back(sym_atom("Other Label"));
    six.emplace_back();
    atom_setlong(&six.back(), 1);
    ASSERT_EQ(object_attr_setvalueof_ext(b, gensym("bgcolor"), 6, six.data()), 0);
    EXPECT_EQ(colour(b, "bgcolor"), as_colour(kOther));
    EXPECT_EQ(object_attr_dynamiccolor_getname(b, gensym("bgcolor")), gensym("tother"));

    // With four atoms there is no name or state: the numbers become the colour shown and following
    // stops.
    std::vector<atom> four = numbers({0, 1, 1, 1});
    ASSERT_EQ(object_attr_setvalueof_ext(b, gensym("bgcolor"), 4, four.data()), 0);
    EXPECT_EQ(colour(b, "bgcolor"), (Colour{0, 1, 1, 1}));
    EXPECT_FALSE(object_attr_dynamiccolor_geton(b, gensym("bgcolor")));
    // A count of zero is refused with -1.
    EXPECT_EQ(object_attr_setvalueof_ext(b, gensym("bgcolor"), 0, nullptr), -1);
    object_free(b);
}

}  // namespace
}  // namespace kiv::test
