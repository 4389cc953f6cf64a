// Operators that cut texts by character position, and the editing operators.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "strings_test_support.h"

namespace kiv::test {
namespace {

// Rotate moves the last n characters to the front for a positive n, and the first -n to the back
// for a negative one, modulo the length: 7 on the five characters of abcde acts as 2 and gives
// deabc. Positions count characters, so the two bytes of an é stay together.
TEST(StringPositionOps, RotateSplitIndex)
{
    // Each row gets a box of its own, so no setting carries over, and the whole log is compared,
    // so an extra output or a changed outlet order fails the row. A split point outside the text
    // leaves one side empty. An index outside it, such as 3 or -4 for abc, sends the unchanged
    // text from outlet 1 and nothing from outlet 0.
    run_cases({
        {"string.rotate 2", {W("abcde")}, {"0: \"deabc\""}},
        {"string.rotate -2", {W("abcde")}, {"0: \"cdeab\""}},
        {"string.rotate 7", {W("abcde")}, {"0: \"deabc\""}},
        {"string.rotate -7", {W("abcde")}, {"0: \"cdeab\""}},
        {"string.rotate 3", {M("emptystring")}, {"0: \"\""}},
        {"string.rotate 1", {W("h\xc3\xa9" "b")}, {"0: \"bh\xc3\xa9\""}},
        // The integer inlet only stores.
        {"string.rotate", {M("int 1", 1), W("abc")}, {"0: \"cab\""}},
        // Outlet 1 (the text from the split point on) first.
        {"string.split 2", {W("a")}, {"1: \"\"", "0: \"a\""}},
        {"string.split 2", {W("abcde")}, {"1: \"cde\"", "0: \"ab\""}},
        {"string.split -1", {W("ab")}, {"1: \"ab\"", "0: \"\""}},
        {"string.split 1", {W("\xc3\xa9" "b")}, {"1: \"b\"", "0: \"\xc3\xa9\""}},
        {"string.split", {M("int 4", 1), W("abcde")}, {"1: \"e\"", "0: \"abcd\""}},
        // The text without the indexed character first, then the character as a message.
        {"string.index -1", {W("abc")}, {"1: \"ab\"", "0: <c>"}},
        {"string.index 3", {W("abc")}, {"1: \"abc\""}},
        {"string.index -4", {W("abc")}, {"1: \"abc\""}},
        {"string.at 0", {W("\xc3\xa9" "b")}, {"1: \"b\"", "0: <\xc3\xa9>"}},
        {"string.index", {M("int 1", 1), W("abc")}, {"1: \"ac\"", "0: <b>"}},
        {"string.index 1", {M("bang")}, {"1: \"\""}},
    });
}

// The end index is included by substring and left out by slice: 1 3 on abcdef gives bcd from one
// and bc from the other. A start after the end makes substring read backwards, so 3 1 gives dcb,
// but makes slice empty. The end 0 in slice 2 0 stands for the end of the text.
TEST(StringPositionOps, SubstringSliceRemove)
{
    // Indices past the text are held to it: a start of 10 yields the last character, f. Negative
    // ones count from the end, so sub 1 -2 runs from index 1 to index 4 and gives bcde. Remove
    // includes both ends and takes them in either order; with one index it drops a single
    // character.
    run_cases({
        {"string.substring 1 3", {W("abcdef")}, {"0: \"bcd\""}},
        {"string.slice 1 3", {W("abcdef")}, {"0: \"bc\""}},
        {"string.slice 1 6", {W("abcdef")}, {"0: \"bcdef\""}},
        {"string.slice 1 10", {W("abcdef")}, {"0: \"bcdef\""}},
        {"string.substring 1 10", {W("abcdef")}, {"0: \"bcdef\""}},
        {"string.substring 3 1", {W("abcdef")}, {"0: \"dcb\""}},
        {"string.slice 3 1", {W("abcdef")}, {"0: \"\""}},
        {"string.slice 2 0", {W("abcdef")}, {"0: \"cdef\""}},
        {"string.substring -2", {W("abcdef")}, {"0: \"ef\""}},
        {"string.slice 10", {W("abcdef")}, {"0: \"f\""}},
        {"string.substring 10", {W("abcdef")}, {"0: \"f\""}},
        {"string.sub 1 -2", {W("abcdef")}, {"0: \"bcde\""}},
        {"string.substring 1 2", {M("emptystring")}, {"0: \"\""}},
        {"string.substring 1 2", {W("h\xc3\xa9llo")}, {"0: \"\xc3\xa9l\""}},
        // The right inlet takes numbers only; one number is a start without an end.
        {"string.substring", {M("list 1 3", 1), W("abcdef")}, {"0: \"bcd\""}},
        {"string.substring 1 3", {M("int 4", 1), W("abcdef")}, {"0: \"ef\""}},
        {"string.substring 1 3", {M("foo 4", 1), W("abcdef")}, {"0: \"bcd\""}},
        {"string.substring 1 3", {M("list", 1), W("abcdef")}, {"0: \"bcd\""}},
        {"string.remove 1 3", {W("abcdef")}, {"0: \"aef\""}},
        {"string.remove 3 1", {W("abcdef")}, {"0: \"aef\""}},
        {"string.remove 2", {W("abcdef")}, {"0: \"abdef\""}},
        {"string.remove 4 99", {W("abcdef")}, {"0: \"abcd\""}},
        {"string.remove", {M("int 1", 1), M("int 3", 2), W("abcdef")}, {"0: \"aef\""}},
        {"string.remove 1 3", {M("emptystring")}, {"0: \"\""}},
    });
}

// Nothing goes between the joined texts unless a separator is set; the space in "abc d" comes from
// turning the list c d into one text.
TEST(StringEditOps, JoinTrimCase)
{
    // Trimming and case changes touch ASCII only: the bytes c2 a0 of a no-break space stay, and so
    // do é under toupper and É under tolower.
    run_cases({
        {"string.concat xy", {W("ab")}, {"0: \"abxy\""}},
        {"string.concat", {M("list c d", 1), W("ab")}, {"0: \"abc d\""}},
        {"string.prepend x @separator -", {W("y")}, {"0: \"x-y\""}},
        {"string.append x @separator -", {W("y")}, {"0: \"y-x\""}},
        {"string.prepend x", {W("y")}, {"0: \"xy\""}},
        {"string.append x @separator -", {M("emptystring", 2), W("y")}, {"0: \"yx\""}},
        {"string.append", {W("z", 1), W("+", 2), W("y")}, {"0: \"y+z\""}},
        {"string.trim", {W("  x ")}, {"0: \"x\""}},
        {"string.trimstart", {W("  x ")}, {"0: \"x \""}},
        {"string.trimend", {W("  x ")}, {"0: \"  x\""}},
        {"string.trim", {W(" \t\n ")}, {"0: \"\""}},
        {"string.trim", {W("\xc2\xa0x")}, {"0: \"\xc2\xa0x\""}},
        {"string.toupper", {W("aB\xc3\xa9z")}, {"0: \"AB\xc3\xa9Z\""}},
        {"string.tolower", {W("aB\xc3\x89Z")}, {"0: \"ab\xc3\x89z\""}},
    });
}

// The attribute and the third inlet set the same separator. The word emptystring stands for none:
// it reads back as that word, yet x and y are joined to xy.
TEST(StringEditOps, SeparatorAttribute)
{
    OpBox x("string.prepend x @separator -");
    EXPECT_EQ(object_attr_getsym(x.box, gensym("separator")), gensym("-"));
    object_attr_setsym(x.box, gensym("separator"), gensym("emptystring"));
    EXPECT_EQ(object_attr_getsym(x.box, gensym("separator")), gensym("emptystring"));
    x.word("y");
    EXPECT_EQ(x.take(), (Log{"0: \"xy\""}));
    // Both atoms form one separator with a space between them, so the attribute still reads as a
    // single symbol.
    send(x.box, "list a b", 2);
    EXPECT_EQ(object_attr_getsym(x.box, gensym("separator")), gensym("a b"));
}

// Both selectors must be refused with one console line and not be reversed as if they were plain
// text.
TEST(StringOps, DictionariesAndArraysAreNotUnderstood)
{
    OpBox x("string.reverse");
    for (const char* message : {"dictionary foo", "array foo"}) {
        // Lines left from the round before would spoil the count of one checked below.
        console().take();
        send(x.box, message);
        const Log lines = console().take();
        const std::string word = message[0] == 'd' ? "dictionary" : "array";
        ASSERT_EQ(lines.size(), 1u) << message;
        EXPECT_NE(lines[0].find("doesn't understand '" + word + "'"), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(x.take().empty());
}

TEST(StringOps, HoverTexts)
{
    // The first number of an entry is 1 for an inlet and 2 for an outlet; the second is its index,
    // counted from 0 at the left.
    expect_hover_texts("string.substring", "", {{1, 0, "string in"}, {1, 1, "subsstring indices (0-based)"},
                                                {2, 0, "substring out"}});
    expect_hover_texts("string.slice", "", {{1, 1, "slice indices (0-based)"}, {2, 0, "sliced string out"}});
    expect_hover_texts("string.remove", "", {{1, 1, "remove start index (0-based)"},
                                             {1, 2, "remove end index (0-based)"}});
    expect_hover_texts("string.append", "", {{1, 1, "string in will be appended to the string in the left inlet"},
                                             {1, 2, "set separator string (or 'emptystring')"}});
    expect_hover_texts("string.change", "", {{2, 0, "string out if changed"},
                                             {2, 1, "1 if different, 0 if identical"}});
    expect_hover_texts("string.endswith", "", {{2, 0, "1 if string1 ends with string2, 0 if not"}});
    // The outlet text quotes the match argument, and the outlet after the last match text takes
    // what matched nothing.
    expect_hover_texts("string.passcmp", "ab", {{1, 0, "string in"},
                                                {2, 0, "string out if comparison matches 'ab'"},
                                                {2, 1, "string out if there are no matches"}});
}

// One step sent again and again from a thread of its own, through a sender of its own.
class ThreadSender {
public:
    // The message is parsed once here, so the sending loop only reads the atoms.
    ThreadSender(void* box, const Step& step) : step_(step), atoms_(parse(step.message.c_str()))
    {
        // A function-local static is initialized once even with several threads, so the class is
        // registered a single time for all senders.
        static kivclass* const k = [] {
            kivclass* c = class_new("strings_thread_sender", nullptr, nullptr, sizeof(object), nullptr, 0);
            class_register(gensym("nobox"), c);
            return c;
        }();
        sender_ = object_alloc(k);
        out_ = outlet_new(sender_, nullptr);
        // The cord bypasses the sender shared by OpBox::word, whose connection is added and
        // removed around each message and so can't serve two threads.
        outlet_add(out_, step.inlet == 0 ? box : inlet_nth(box, step.inlet));
    }
    ~ThreadSender()
    {
        if (sender_)
            object_free(sender_);
    }
    // The vector in the test moves its senders when it grows. The object itself stays where it is,
    // so the copied outlet pointer remains valid.
    ThreadSender(ThreadSender&& o) noexcept : step_(o.step_), atoms_(o.atoms_), sender_(o.sender_), out_(o.out_)
    {
        // Leaves the moved-from sender with nothing to free; otherwise both destructors would free
        // the same object.
        o.sender_ = nullptr;
    }
    // A copy would be a second owner of the same sender object.
    ThreadSender(const ThreadSender&) = delete;
    ThreadSender& operator=(const ThreadSender&) = delete;
    ThreadSender& operator=(ThreadSender&&) = delete;

    void send()
    {
        // A word goes out unparsed as the selector, so text such as "," arrives with its bytes
        // unchanged.
        if (step_.word || atoms_.empty()) {
            outlet_anything(out_, gensym(step_.message.c_str()), 0, nullptr);
            return;
        }
        // The first atom is the selector and must be a symbol, since its w_sym is read without a
        // type check. "list 1 3" gives ac 2 and the atoms 1 and 3.
        const auto ac = static_cast<short>(atoms_.size() - 1);
        if (atoms_[0].a_w.w_sym == gensym("list"))
            outlet_list(out_, nullptr, ac, atoms_.data() + 1);
        else
            outlet_anything(out_, atoms_[0].a_w.w_sym, ac, atoms_.data() + 1);
    }

private:
    Step step_;
    std::vector<atom> atoms_;
    void* sender_ = nullptr;
    void* out_ = nullptr;
};

// Settings sent from another thread change together: every computation sees either the
// settings before a message or those after it.
TEST(StringOps, SettingsFromAnotherThread)
{
    struct Case {
        std::string box;
        std::vector<Step> settings;  // sent in turn, again and again, from another thread
        std::string text;
        // Every line the box may send, whichever setting is in force at the time.
        std::set<std::string> results;
    };
    // A half-applied change would show: start 1 with end 4 gives bcde, and start 2 with end 3
    // gives cd, neither of which is allowed. The settings must send nothing themselves, because
    // the log of OpBox has no lock.
    const std::vector<Case> cases = {
        {"string.substring 1 3", {M("list 1 3", 1), M("list 2 4", 1)}, "abcdef", {"0: \"bcd\"", "0: \"cde\""}},
        {"string.toarray ,", {M("clear"), W(",", 1)}, "a,b", {"0: [\"a,b\"]", "0: [\"a\" \"b\"]"}},
    };
    for (const Case& c : cases) {
        OpBox x(c.box);
        ASSERT_NE(x.box, nullptr);
        // Declared after the box, so the senders are destroyed before it.
        std::vector<ThreadSender> senders;
        for (const Step& s : c.settings)
            senders.emplace_back(x.box, s);
        // With two settings, even rounds send the first and odd rounds the second.
        std::thread other([&] {
            for (int n = 0; n < 3000; ++n)
                senders[static_cast<size_t>(n) % senders.size()].send();
        });
        // Distinct lines are enough. Both results need not turn up, since that depends on how the
        // threads interleave.
        std::set<std::string> seen;
        for (int n = 0; n < 3000; ++n) {
            x.word(c.text);
            for (const std::string& line : x.take())
                seen.insert(line);
        }
        // The thread uses the senders by reference, so it has to end before they go out of scope.
        other.join();
        for (const std::string& line : seen)
            EXPECT_TRUE(c.results.count(line)) << c.box << ": " << line;
    }
}

}  // namespace
}  // namespace kiv::test
