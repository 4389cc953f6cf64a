// trigger and unpack: one fixture box per case, rows of input and the outputs in order
// ("outlet: message"), which shows that the rightmost outlet sends first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/box_steps_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

TEST(TriggerBox, ConvertsTheInputPerOutletRightToLeft)
{
    run_cases({
        {"t", "b i", {{0, "int 5", {"1: int 5", "0: bang"}}, {0, "foo 3", {"1: int 0", "0: bang"}}}},
        {"t", "1 2.5 foo", {{0, "bang", {"2: foo", "1: float 2.5", "0: int 1"}}, {0, "list 7 8", {"2: foo", "1: float 2.5", "0: int 1"}}}},
        {"t", "l",
         {{0, "bang", {"0: bang"}},
          {0, "int 3", {"0: int 3"}},
          {0, "float 1.5", {"0: float 1.5"}},
          {0, "foo 1 2", {"0: foo 1 2"}},
          {0, "list 1 2", {"0: list 1 2"}}}},
        // The empty selector: a number as the bare message, a list as its atoms.
        {"t", "s", {{0, "int 3", {"0: "}}, {0, "list 4 5", {"0:  4 5"}}, {0, "foo 1", {"0: foo 1"}}, {0, "bang", {"0: bang"}}}},
        {"trigger", "",
         {{0, "int 5", {"1: int 5", "0: int 5"}},
          {0, "float -2.7", {"1: int -2", "0: int -2"}},
          {0, "list 3.9 x", {"1: int 3", "0: int 3"}},
          {0, "foo 9", {"1: int 0", "0: int 0"}}}},
        {"t", "f i", {{0, "list 2.5 1", {"1: int 2", "0: float 2.5"}}, {0, "list x 1", {"1: int 0", "0: float 0"}}}},
        // An unreplaced "#1" passes the input on in its own kind.
        {"t", "#1",
         {{0, "int 4", {"0: int 4"}},
          {0, "list 1.5 2", {"0: float 1.5"}},
          {0, "list x 2", {"0:  x 2"}},
          {0, "foo 1", {"0: foo 1"}},
          {0, "bang", {"0: bang"}}}},
        // Only the one-letter words convert; longer ones are constants.
        {"t", "bang getx", {{0, "int 1", {"1: getx", "0: bang"}}}},
        // The constant "list" is the message "list" without atoms, like any other constant.
        {"t", "list s", {{0, "int 1", {"1: ", "0: list"}}}},
    });
}

TEST(TriggerBox, OutletsAndHoverTexts)
{
    for (auto [args, outlets] : {std::pair{"", 2L}, {"b b b", 3L}, {"1 x 2.5 i", 4L}}) {
        void* t = make_box("trigger", args);
        ASSERT_NE(t, nullptr) << args;
        EXPECT_EQ(outlet_count(t), outlets) << args;
        object_free(t);
    }
    expect_hover_texts("t", "3 2.5 foo i f s l #1 b",
                       {{1, 0, "Message to be Fanned to Multiple Outputs"},
                        {2, 0, "Output Order 9 (3)"},
                        {2, 1, "Output Order 8 (2.500000)"},
                        {2, 2, "Output Order 7 (foo)"},
                        {2, 3, "Output Order 6 (int)"},
                        {2, 4, "Output Order 5 (float)"},
                        {2, 5, "Output Order 4 (symbol)"},
                        {2, 6, "Output Order 3 (list)"},
                        {2, 7, "Output Order 2 (anything)"},
                        {2, 8, "Output Order 1 (bang)"}});
}

// A long line as its first four words and its last: "0: list 1 2 ... 32767".
std::string shorten(const std::string& line)
{
    if (line.size() <= 40)
        return line;
    std::size_t end = 0;
    for (int w = 0; w < 4; ++w)
        end = line.find(' ', end + 1);
    return line.substr(0, end) + " ... " + line.substr(line.rfind(' ') + 1);
}

// The outlets carry at most 32,767 atoms: a longer message is refused on the outlets that pass
// its atoms on, with an error, while the others still send.
TEST(TriggerBox, MessagesTooLongForAnOutlet)
{
    struct Row {
        const char* args;
        const char* selector;
        long atoms;
        Lines out;
        bool error;
    };
    const Row rows[] = {
        {"l i", "list", 40000, {"1: int 1"}, true},
        {"l i", "list", 65537, {"1: int 1"}, true},
        {"s b", "foo", 40000, {"1: bang"}, true},
        {"#1", "foo", 65537, {}, true},
        {"#1 f", "list", 65537, {"1: float 1", "0: int 1"}, false},
        {"b i", "list", 65537, {"1: int 1", "0: bang"}, false},
        {"l", "list", 32767, {"0: list 1 2 ... 32767"}, false},
    };
    for (const Row& r : rows) {
        BoxPatch p("t", r.args);
        std::vector<atom> av(static_cast<std::size_t>(r.atoms));
        for (std::size_t i = 0; i < av.size(); ++i)
            atom_setlong(&av[i], static_cast<t_atom_long>(i + 1));
        console().take();
        Lines out = p.send(gensym(r.selector), av);
        for (std::string& l : out)
            l = shorten(l);
        EXPECT_EQ(out, r.out) << r.args << " " << r.selector << " " << r.atoms;
        const std::string error = console().first_error();
        EXPECT_EQ(error.empty(), !r.error) << r.args << " " << r.atoms << ": " << error;
    }
}

TEST(UnpackBox, SendsElementsRightToLeftAndKeepsThem)
{
    run_cases({
        {"unpack", "0 0 0",
         {{0, "list 1 2", {"1: int 2", "0: int 1"}},
          {0, "bang", {"2: int 0", "1: int 2", "0: int 1"}},
          // The selector is element 0: a symbol reads as 0 in an integer element.
          {0, "foo 1 2", {"2: int 2", "1: int 1", "0: int 0"}},
          {0, "list 4 5 6 7", {"2: int 6", "1: int 5", "0: int 4"}},
          {0, "float 3.9", {"0: int 3"}}}},
        {"unpack", "x 0 0", {{0, "foo 1 2", {"2: int 2", "1: int 1", "0: foo"}}, {0, "int 8", {"0: int 8"}}}},
        {"unpack", "f i", {{0, "list 1 2.7", {"1: int 2", "0: float 1"}}, {0, "foo 1 2", {"1: int 1", "0: float 0"}}}},
        {"unpack", "", {{0, "int 7", {"0: int 7"}}, {0, "bang", {"1: int 0", "0: int 7"}}}},
        {"unpack", "2.5 x", {{0, "bang", {"1: x", "0: float 2.5"}}, {0, "list 3 4.5", {"1: float 4.5", "0: float 3"}}}},
    });
}

TEST(UnpackBox, HoverTexts)
{
    expect_hover_texts("unpack", "1 2 3", {{1, 0, "List to be Unpacked"}, {2, 0, "Element 1 of List"}, {2, 2, "Element 3 of List"}});
}

}  // namespace
}  // namespace kiv::test
