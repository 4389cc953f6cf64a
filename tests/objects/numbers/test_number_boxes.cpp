// The number boxes int, float, swap, abs, accum and change: one fixture box per case, rows of
// input and the outputs in order.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "objects/box_steps_support.h"

namespace kiv::test {
namespace {

// Checks the number boxes by sending text messages to numbered inlets and comparing what leaves
// the outlets, each line prefixed by its outlet number, in order of arrival. A box keeps its state
// between the steps of a case, so a later bang reveals what a silent step stored. For sends by
// name, a catcher placed in a symbol's binding logs with -1 instead of an outlet number. The
// console record is shared, so tests that read it empty it first.
TEST(NumberBoxes, IntAndFloatStores)
{
    run_cases({
        {"i", "5", {{0, "bang", {"0: int 5"}}, {0, "float 2.9", {"0: int 2"}}, {1, "int 7", {}}, {0, "bang", {"0: int 7"}}}},
        {"int", "", {{0, "bang", {"0: int 0"}}, {0, "set 4", {}}, {0, "bang", {"0: int 4"}}, {0, "float -2.9", {"0: int -2"}}}},
        {"f", "2.5", {{0, "bang", {"0: float 2.5"}}, {0, "int 3", {"0: float 3"}}, {1, "float 0.25", {}}, {0, "bang", {"0: float 0.25"}}}},
        {"float", "", {{0, "set 1.5", {}}, {0, "bang", {"0: float 1.5"}}}},
    });
}

// A receiver bound to "foo" stands for the receivers of that name.
class BoundName {
public:
    explicit BoundName(const char* name) : name_(gensym(name)), catcher_(tagged_catcher(&log, -1))
    {
        name_->binding = catcher_;
    }
    ~BoundName()
    {
        // The symbol outlives the fixture, so its binding is cleared before the catcher it points
        // to is freed.
        name_->binding = nullptr;
        object_free(catcher_);
    }
    // A copy would free the same catcher twice.
    BoundName(const BoundName&) = delete;
    BoundName& operator=(const BoundName&) = delete;
    std::vector<std::string> log;

private:
    symbol* name_;
    TaggedCatcher* catcher_;
};

TEST(NumberBoxes, SendToANamedReceiver)
{
    struct Row {
        const char* cls;
        const char* args;
        const char* message;
        std::vector<std::string> received;
        const char* then_bang;
    };
    // A value sent by name is also stored, as the bang shows, but an int box ignores a float
    // argument: 3.5 sends the stored 1. In a float box an integer passes through single precision,
    // so 16777217 (2^24 + 1) becomes 16777216, while the float 16777216.5 keeps its fraction. With
    // no receiver, as for bar, the 3 is not stored either.
    const Row rows[] = {
        {"int", "1", "send foo 3", {"-1: int 3"}, "0: int 3"},
        {"int", "1", "send foo 3.5", {"-1: int 1"}, "0: int 1"},
        {"int", "4", "send foo", {"-1: int 4"}, "0: int 4"},
        {"float", "", "send foo 16777217", {"-1: float 16777216"}, "0: float 16777216"},
        {"float", "", "send foo 16777216.5", {"-1: float 16777216.5"}, "0: float 16777216.5"},
        {"float", "", "send foo 0.5", {"-1: float 0.5"}, "0: float 0.5"},
        {"int", "1", "send bar 3", {}, "0: int 1"},
    };
    for (const Row& r : rows) {
        BoundName foo("foo");
        BoxPatch p(r.cls, r.args);
        EXPECT_EQ(p.send(r.message), std::vector<std::string>{}) << r.message;
        EXPECT_EQ(foo.log, r.received) << r.cls << " " << r.message;
        EXPECT_EQ(p.send("bang"), std::vector<std::string>{r.then_bang}) << r.cls << " " << r.message;
    }
}

// A name bound to data that is not an object, or to an object since freed, has no receivers:
// the send does nothing and reads nothing through the binding.
TEST(NumberBoxes, SendToANameBoundToNoObjectDoesNothing)
{
    // Static storage keeps the address valid for as long as the symbol might hold it.
    static double not_an_object = 2.5;
    symbol* name = gensym("number_boxes_not_bound_to_an_object");
    for (const bool stale : {false, true})
        for (const char* cls : {"int", "float"}) {
            BoxPatch p(cls, "1");
            // Freed after the box is made, so that the box cannot take its place.
            void* freed = tagged_catcher(nullptr, -1);
            object_free(freed);
            name->binding = stale ? freed : &not_an_object;
            console().take();
            EXPECT_EQ(p.send("send number_boxes_not_bound_to_an_object 3"), std::vector<std::string>{}) << cls;
            EXPECT_EQ(console().take(), std::vector<std::string>{}) << cls;
            // The name is unbound before the next pass, and the bang then shows that the box still
            // holds its argument 1, not 3.
            name->binding = nullptr;
            EXPECT_EQ(p.send("bang"), std::vector<std::string>{std::string(cls) == "int" ? "0: int 1" : "0: float 1"})
                << cls;
        }
}

TEST(NumberBoxes, SendWithoutANameIsAnError)
{
    for (const char* cls : {"int", "float"}) {
        BoxPatch p(cls, "");
        console().take();
        p.send("send");
        EXPECT_EQ(console().first_error(), "missing or incorrect arguments to send") << cls;
        // A number in place of the name counts as no name. first_error() has emptied the record,
        // so the next check sees this send alone.
        p.send("send 3");
        EXPECT_EQ(console().first_error(), "missing or incorrect arguments to send") << cls;
    }
}

TEST(NumberBoxes, Swap)
{
    // The left value leaves by outlet 1 before the right value leaves by outlet 0. A float
    // argument makes just the right value a float: with 1.5, an incoming 3.7 still goes out as int
    // 3.
    run_cases({
        {"swap", "5", {{0, "int 2", {"1: int 2", "0: int 5"}}, {1, "int 9", {}}, {0, "bang", {"1: int 2", "0: int 9"}}}},
        {"fswap", "", {{0, "int 2", {"1: float 2", "0: int 0"}}, {0, "float 2.5", {"1: float 2.5", "0: int 0"}}}},
        {"swap", "1.5", {{0, "int 2", {"1: int 2", "0: float 1.5"}}, {1, "float 0.25", {}}, {0, "float 3.7", {"1: int 3", "0: float 0.25"}}}},
    });
}

// "in1" and "ft1" sent by name to the left inlet store the right value in the type its
// outlet sends.
TEST(NumberBoxes, SwapRightValueKeepsItsType)
{
    run_cases({
        {"swap", "1.5", {{0, "in1 3", {}}, {0, "bang", {"1: int 0", "0: float 3"}}}},
        {"swap", "5", {{0, "ft1 2.5", {}}, {0, "bang", {"1: int 0", "0: int 2"}}, {0, "ft1 -2.5", {}}, {0, "bang", {"1: int 0", "0: int -2"}}}},
        {"fswap", "0.5", {{0, "in1 -4", {}}, {0, "int 1", {"1: float 1", "0: float -4"}}}},
    });
}

TEST(NumberBoxes, SwapWarnsOfExtraArguments)
{
    console().take();
    BoxPatch p("swap", "1 2");
    ASSERT_NE(p.box(), nullptr);
    bool warned = false;
    for (const std::string& l : console().take())
        warned = warned || l.find("swap: too many arguments") != std::string::npos;
    EXPECT_TRUE(warned);
    // The extra argument draws a warning but the box is made, with the first argument as its right
    // value.
    EXPECT_EQ(p.send("int 7"), (std::vector<std::string>{"1: int 7", "0: int 1"}));
}

TEST(NumberBoxes, Abs)
{
    const std::string min = "int " + std::to_string(LLONG_MIN);
    // The most negative integer has no positive counterpart in 64 bits, so it comes back
    // unchanged. With a float argument, -16777217 loses its last unit to single precision and
    // gives 16777216.
    run_cases({
        {"abs", "", {{0, "int -5", {"0: int 5"}}, {0, "float -2.7", {"0: int 2"}}, {0, min.c_str(), {"0: " + min}}}},
        {"abs", "0.", {{0, "float -2.7", {"0: float 2.7"}}, {0, "float -0.", {"0: float 0"}}, {0, "int -3", {"0: float 3"}},
                    {0, "int -16777217", {"0: float 16777216"}}}},
    });
}

TEST(NumberBoxes, Accum)
{
    // Inlet 2 multiplies the stored value and inlet 1 adds to it: 1 * 3 + 2 = 5. In an integer box
    // a float at the left inlet is rounded, 2.5 to 3 and -2.5 to -3, whereas set truncates 2.7 to
    // 2.
    run_cases({
        {"accum", "1", {{2, "int 3", {}}, {1, "int 2", {}}, {0, "bang", {"0: int 5"}}}},
        {"accum", "", {{0, "float 2.5", {"0: int 3"}}, {0, "float -2.5", {"0: int -3"}}, {0, "float 2.4", {"0: int 2"}}}},
        {"accum", "0.5", {{1, "float 0.25", {}}, {2, "float 2.", {}}, {0, "bang", {"0: float 1.5"}}, {0, "set 4", {}}, {0, "bang", {"0: float 4"}}}},
        {"accum", "", {{0, "set 2.7", {}}, {0, "bang", {"0: int 2"}}, {0, "int 6", {"0: int 6"}}}},
    });
    console().take();
    EXPECT_EQ(make_box("accum", "foo"), nullptr);
    EXPECT_EQ(console().first_error(), "accum: bad input arg");
}

TEST(NumberBoxes, Change)
{
    // The stored value starts at 0, so a first 0 is silent. Leaving zero sends 1 from outlet 1 and
    // returning to it sends 1 from outlet 2, both ahead of outlet 0. Mode + reports rises alone,
    // so 5 then 2 gives nothing; mode - reports that fall as -1. In an integer box 3.7 and 3.2 are
    // both 3, hence no change.
    run_cases({
        {"change", "",
         {{0, "int 0", {}}, {0, "int 3", {"1: int 1", "0: int 3"}}, {0, "int 3", {}}, {0, "int 0", {"2: int 1", "0: int 0"}}}},
        {"change", "+", {{0, "int 1", {"1: int 1", "0: int 1"}}, {0, "int 5", {"0: int 1"}}, {0, "int 2", {}}}},
        {"change", "0 -", {{0, "int 5", {"1: int 1"}}, {0, "int 2", {"0: int -1"}}}},
        {"change", "", {{0, "float 3.7", {"1: int 1", "0: int 3"}}, {0, "float 3.2", {}}}},
        {"change", "0.", {{0, "float 0.5", {"1: int 1", "0: float 0.5"}}, {0, "int 0", {"2: int 1", "0: int 0"}}}},
        {"change", "", {{0, "set 5", {}}, {0, "int 5", {}}, {0, "int 6", {"0: int 6"}}}},
        {"change", "", {{0, "mode +", {}}, {0, "int 4", {"1: int 1", "0: int 1"}}, {0, "mode", {}}, {0, "int 2", {"0: int 2"}}}},
    });
}

}  // namespace
}  // namespace kiv::test
