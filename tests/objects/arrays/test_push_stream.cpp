// Operators that keep an array between inputs: array.push and its variants grow or shrink a
// stored array; array.stream and array.tuplewise send a sliding window.
#include <gtest/gtest.h>

#include "arrays_test_support.h"

namespace kiv::test {
namespace {

TEST(ArrayPushFamily, GrowsAndShrinksTheStoredArray)
{
    run_cases({
        {"array.push",
         {M("list 1 2", 1), M("int 3"), M("int 4"), M("bang"), M("clear"), M("bang")},
         {"0: [1 2 3]", "0: [1 2 3 4]", "0: [1 2 3 4]", "0: []"}},
        {"array.unshift", {M("list 1 2", 1), M("int 3"), M("list a b")}, {"0: [3 1 2]", "0: [a b 3 1 2]"}},
        {"array.push @wrapmode 1", {M("list 1 2"), M("int 3")}, {"0: [[1 2]]", "0: [[1 2] [3]]"}},
        // A new right array replaces the stored one at the next computation; on its own
        // "bang" it drops nothing that had not been applied yet.
        {"array.push",
         {M("list 1 2", 1), M("int 3"), M("list 9", 1), M("int 4"), M("list 5 6", 1), M("bang")},
         {"0: [1 2 3]", "0: [9 4]", "0: [5 6]"}},
        {"array.pop",
         {M("list 1 2 3", 1), M("bang"), M("bang"), M("bang"), M("bang")},
         {"2: [1 2]", "1: 3", "2: [1]", "1: 2", "2: []", "1: 1", "2: []", "0: bang"}},
        {"array.shift", {M("list 1 2 3", 1), M("bang"), M("bang")}, {"2: [2 3]", "1: 1", "2: [3]", "1: 2"}},
        // Elements leave as what they are.
        {"array.shift",
         {M("list foo 2.5", 1), M("bang"), M("bang")},
         {"2: [2.5]", "1: <foo>", "2: []", "1: <float> 2.5"}},
        // Data at the left inlet of array.shift is ignored.
        {"array.shift", {M("list 1 2", 1), M("int 7"), M("bang")}, {"2: [2]", "1: 1"}},
        {"array.pop", {M("bang")}, {"2: []", "0: bang"}},
    });
}

TEST(ArrayPushFamily, PopWarnsAboutDataAtItsLeftInlet)
{
    console().take();
    OpBox x("array.pop");
    send(x.box, "list 1 2", 1);
    send(x.box, "int 5");
    EXPECT_EQ(x.take(), Log{});
    bool warned = false;
    for (const std::string& line : console().take())
        warned = warned || line.find("only accepts bang or 'clear' in left inlet") != std::string::npos;
    EXPECT_TRUE(warned);
    send(x.box, "bang");
    EXPECT_EQ(x.take(), (Log{"2: [1]", "1: 2"}));
}

TEST(ArrayPushFamily, NamedValuesInTheRightArrayAreResolved)
{
    const NamedArray inner("[7, 8]");
    const NamedArray nested(R"([1, [2, 3]])");
    run_cases({
        // "array <name>" inside the list becomes one nested copy of that array.
        {"array.push", {M("list 1 " + inner.to().message, 1), M("int 2")}, {"0: [1 [7 8] 2]"}},
        // A nested element popped goes out as an array of its own.
        {"array.pop", {nested.to(1), M("bang"), M("bang")}, {"2: [1]", "1: [2 3]", "2: []", "1: 1"}},
    });
}

TEST(ArrayPushFamily, HelpNamesAndHoverTextsFollowTheName)
{
    for (const char* name : {"array.push", "array.pop", "array.shift", "array.unshift"}) {
        void* x = make_box(name, "");
        ASSERT_NE(x, nullptr) << name;
        char text[256] = "";
        object_method(x, gensym("helpname"), text);
        EXPECT_STREQ(text, name);
        object_free(x);
    }
    expect_hover_texts("array.pop", "",
                       {{1, 0, "bang, 'clear' in"}, {2, 0, "array is empty bang"}, {2, 1, "popped element"},
                        {2, 2, "popped array out"}});
    expect_hover_texts("array.unshift", "", {{1, 1, "array in"}, {2, 0, "unshifted array out"}});
    void* pop = make_box("array.pop", "");
    ASSERT_NE(pop, nullptr);
    EXPECT_NE(object_attr_getdisabled(pop, gensym("wrapmode")), 0);
    object_free(pop);
}

TEST(ArrayStream, SendsTheWindowOnceFull)
{
    run_cases({
        {"array.stream 3",
         {M("list 1 2 3 4")},
         {"1: 0", "1: 0", "1: 1", "0: [1 2 3]", "1: 1", "0: [2 3 4]"}},
        {"array.stream -3",
         {M("list 1 2 3 4")},
         {"1: 0", "1: 0", "1: 1", "0: [3 2 1]", "1: 1", "0: [4 3 2]"}},
        {"array.tuplewise 2",
         {M("list 5 6 7"), M("clear"), M("list 8 9")},
         {"1: 0", "0: [5 6]", "1: 1", "0: [6 7]", "1: 0", "0: [8 9]"}},
        {"array.stream 0", {M("list 1 2")}, {"1: 1", "0: []", "1: 1", "0: []"}},
        {"array.stream", {M("int 4")}, {"1: 1", "0: []"}},
        // Single numbers are elements; "bang" reports the window again.
        {"array.stream 2",
         {M("int 5"), M("float 2.5"), M("bang")},
         {"1: 0", "1: 1", "0: [5 2.5]", "1: 1", "0: [5 2.5]"}},
        {"array.tuplewise 2", {M("int 1"), M("bang")}, {}},
        // The length inlet sets N and clears; lists there are ignored.
        {"array.stream 3",
         {M("list 1 2 3"), M("float 2.7", 1), M("list 4 5"), M("list 6 7", 1), M("bang")},
         {"1: 0", "1: 0", "1: 1", "0: [1 2 3]", "1: 0", "1: 0", "1: 1", "0: [4 5]", "1: 1", "0: [4 5]"}},
        {"array.stream 1", {M("int 1"), M("clear")}, {"1: 1", "0: [1]", "1: 0"}},
        // The most negative length is a window no input fills.
        {"array.stream -9223372036854775808", {M("list 1 2")}, {"1: 0", "1: 0"}},
    });
}

TEST(ArrayStream, HelpNamesAndHoverTextsFollowTheName)
{
    expect_hover_texts("array.stream", "-3",
                       {{1, 1, "length in"}, {2, 0, "streamed array out"}, {2, 1, "1 if 3 elements are defined"}});
    expect_hover_texts("array.tuplewise", "2",
                       {{2, 1, "0-based output index since the last clear message was received"}});
    void* x = make_box("array.tuplewise", "2");
    ASSERT_NE(x, nullptr);
    char text[256] = "";
    object_method(x, gensym("helpname"), text);
    EXPECT_STREQ(text, "array.tuplewise");
    object_free(x);
}

// Sends its message once, out of its own outlet, when it first hears anything.
struct Feeder {
    object ob;
    void* out;
    const char* message;
};

void feeder_anything(Feeder* x, symbol*, long, atom*)
{
    const char* m = x->message;
    x->message = nullptr;
    if (!m)
        return;
    std::vector<atom> av = parse(m);
    outlet_list(x->out, gensym("list"), static_cast<short>(av.size()), av.data());
}

void feeder_int(Feeder* x, t_atom_long)
{
    feeder_anything(x, nullptr, 0, nullptr);
}

Feeder* feeder_new(void* into, const char* message)
{
    static kivclass* c = [] {
        kivclass* k = class_new("arrays_test_feeder", nullptr, nullptr, sizeof(Feeder), nullptr, 0);
        class_addmethod(k, to_method(&feeder_anything), "anything", atomtype_gimme, 0);
        class_addmethod(k, to_method(&feeder_anything), "array", atomtype_gimme, 0);
        class_addmethod(k, to_method(&feeder_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto x = static_cast<Feeder*>(object_alloc(c));
    x->out = outlet_new(x, nullptr);
    x->message = message;
    outlet_add(x->out, into);
    return x;
}

TEST(ArrayStream, InputDuringAnOutputReplacesWhatIsPending)
{
    OpBox x("array.stream 1");
    Feeder* f = feeder_new(x.box, "9");
    outlet_add(outlet_nth(x.box, 0), f);
    send(x.box, "list 1 2 3");
    // The feeder hears the first window before the log does, which then reads the window by
    // name after 9 went through; 2 and 3, still pending when 9 arrived, never do.
    EXPECT_EQ(x.take(), (Log{"1: 1", "1: 1", "0: [9]", "0: [9]"}));
    outlet_rm(outlet_nth(x.box, 0), f);
    object_free(f);
}

TEST(ArrayStream, ClearReportsWithTheBoxFreeToTakeInput)
{
    OpBox x("array.stream 1");
    Feeder* f = feeder_new(x.box, "4");
    send(x.box, "int 3");
    x.take();
    outlet_add(outlet_nth(x.box, 1), f);
    send(x.box, "clear");
    // The feeder hears the 0 first and feeds the box from within the report.
    EXPECT_EQ(x.take(), (Log{"1: 1", "0: [4]", "1: 0"}));
    outlet_rm(outlet_nth(x.box, 1), f);
    object_free(f);
}

}  // namespace
}  // namespace kiv::test
