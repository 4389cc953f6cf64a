// The print box: the line each message posts, under which name and of which kind, its time
// prefixes, the named values it shows, and its popups.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/console_hooks.h"
#include "console/print_internal.h"
#include "objects/console/console_test_support.h"

namespace {

using kiv::test::Caught;
using kiv::test::Line;
using kiv::test::make_box;
using kiv::test::Recorder;
using kiv::test::send;

// Frees the box at the end of the scope.
struct Box {
    explicit Box(const char* cls, const char* args) : x(make_box(cls, args)) {}
    // Boxes are declared after the Recorder in these tests, so they are destroyed first and
    // anything posted while a box is freed still goes to the Recorder.
    ~Box() { object_free(x); }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    void* x;
};

// Each row makes a new box, sends one message to one inlet and expects exactly one line. The
// arguments name the inlets in order, so "a b" with inlet 1 posts under "b"; without arguments the
// name is "print".
TEST(PrintBox, PostsEachMessageUnderItsInletsName)
{
    struct Row {
        const char* args;
        long inlet;
        const char* message;
        Line expected;
    };
    // The level is not the posted kind: level 1 gives kind 2 and level 2 gives kind 1, while 3
    // stays 3 and a box without a level posts kind 0.
    const Row rows[] = {
        {"", 0, "int 5", {"print", 0, 7, "5"}},
        {"", 0, "int -9223372036854775807", {"print", 0, 7, "-9223372036854775807"}},
        {"", 0, "bang", {"print", 0, 7, "bang"}},
        {"", 0, "float 2.5", {"print", 0, 7, "2.5"}},
        {"foo", 0, "list 1 2", {"foo", 0, 7, "1 2"}},
        {"a b", 1, "hello world", {"b", 0, 7, "hello world"}},
        {"a b", 0, "hello", {"a", 0, 7, "hello"}},
        {"7", 0, "int 1", {"7", 0, 7, "1"}},
        {"x @level 1", 0, "int 1", {"x", 2, 7, "1"}},
        {"x @level 2", 0, "int 1", {"x", 1, 7, "1"}},
        {"x @level 3", 0, "int 1", {"x", 3, 7, "1"}},
        // Selectors with white space are quoted; numeric-looking ones only with clearer quotes.
        {"", 0, "\"a b\" 1", {"print", 0, 7, "\"a b\" 1"}},
        {"", 0, "\"a b\"", {"print", 0, 7, "\"a b\""}},
        {"", 0, "\"3\" a", {"print", 0, 7, "3 a"}},
        {"@bettersymquotes 1", 0, "\"3\" a", {"print", 0, 7, "\"3\" a"}},
        {"@bettersymquotes 1", 0, "\"say \\\"hi\\\" now\"", {"print", 0, 7, "\"say \\\"hi\\\" now\""}},
        {"", 0, "\"say \\\"hi\\\" now\"", {"print", 0, 7, "\"say \"hi\" now\""}},
        // Number-looking symbols among the atoms.
        {"", 0, "list \"12\" x", {"print", 0, 7, "12 x"}},
        {"@bettersymquotes 1", 0, "list \"12\" x", {"print", 0, 7, "\"12\" x"}},
    };
    for (const Row& r : rows) {
        Recorder lines;
        Box box("print", r.args);
        ASSERT_NE(box.x, nullptr) << r.args;
        send(box.x, r.message, r.inlet);
        // Comparing with a one-element vector also catches a message that posts an extra line or
        // none.
        EXPECT_EQ(lines.take(), std::vector<Line>{r.expected}) << "print " << r.args << " <- " << r.message;
    }
}

TEST(PrintBox, FloatPrecisionChangesTheDigits)
{
    struct Row {
        const char* args;
        const char* expected;
    };
    // The attribute picks a format and is not a digit count: 0.123456789 is shown as 0.123457 by
    // default, as 0.12 with 1 and with nine decimals with 2.
    const Row rows[] = {
        {"", "0.123457"},
        {"@floatprecision 1", "0.12"},
        {"@floatprecision 2", "0.123456789"},
    };
    for (const Row& r : rows) {
        Recorder lines;
        Box box("print", r.args);
        send(box.x, "float 0.123456789");
        std::vector<Line> got = lines.take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, r.expected) << r.args;
    }
}

TEST(PrintBox, TimePrefixesTheSchedulerTimeAndTheTimeSinceTheLastLine)
{
    struct Row {
        const char* args;
        const char* pattern;
    };
    // When both prefixes are on, the scheduler time comes first and a single " - " separates them
    // from the text. Either number may be negative.
    const Row rows[] = {
        {"@time 1 @deltatime 1", R"(^-?\d+\.\d ms -?\d+\.\d ms - 5$)"},
        {"@time 1", R"(^-?\d+\.\d ms - 5$)"},
        {"@deltatime 1", R"(^-?\d+\.\d ms - 5$)"},
        {"", R"(^5$)"},
    };
    for (const Row& r : rows) {
        Recorder lines;
        Box box("print", r.args);
        // Two sends, because the first line has no line before it to measure from and must still
        // carry the delta prefix.
        send(box.x, "int 5");
        send(box.x, "int 5");
        for (const Line& l : lines.take())
            EXPECT_TRUE(std::regex_match(l.text, std::regex(r.pattern))) << r.args << ": " << l.text;
    }
    // The second of two lines at one logical time (one scheduler poll) is 0 ms after the first.
    Recorder lines;
    Box box("print", "@deltatime 1");
    auto both = [](void* x) {
        send(x, "int 1");
        send(x, "int 2");
    };
    // The box is the clock's owner and so arrives as the callback's argument. The + turns the
    // captureless lambda into a plain function pointer.
    t_clock* c = clock_new(box.x, kiv::test::to_method(+both));
    double t = 0;
    clock_getftime(&t);
    // The clock is set for one millisecond ahead and the poll is given that same time, so the
    // callback has run when sched_takepoll returns and the test waits for nothing.
    t += 1.0;
    clock_fset(c, t);
    sched_takepoll(1, &t);
    object_free(c);
    std::vector<Line> got = lines.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].text, "0.0 ms - 2");
}

TEST(PrintBox, ErrorLevelLinesReachErrorBoxes)
{
    Recorder lines;
    Box listener("error", "1");
    Caught caught(listener.x);
    Box print("print", "foo @level 2");
    send(print.x, "hello 3");
    EXPECT_EQ(caught.log, std::vector<std::string>{"error foo: hello 3"});
    Box warn("print", "bar @level 1");
    send(warn.x, "int 1");
    // The log is not cleared after the first box, so a count still at 1 means the level 1 line,
    // which is no error, added nothing.
    EXPECT_EQ(caught.log.size(), 1u);
}

TEST(PrintBox, NamedValuesPostTheirContentsOrTheMessage)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("k"), 4);
    symbol* name = gensym("print_test_dict");
    dictobj_register(d, &name);
    struct Row {
        const char* message;
        long flags;     // of the posted line
        const char* text;  // "" only checks the flags
    };
    // Only a single symbol that names a registered object posts contents, with the value flags. An
    // unknown name, no name, a number or an extra atom falls back to the message as an ordinary
    // line. In the last row the atom starting with "obj:" makes the box drop the selector, so
    // "dictionary" is missing from the text.
    const Row rows[] = {
        {"dictionary print_test_dict", POST_FLAGS_VALUE, ""},
        {"dictionary no_such_dict", POST_FLAGS_FORMATTED, "dictionary no_such_dict"},
        {"dictionary", POST_FLAGS_FORMATTED, "dictionary"},
        {"dictionary 3", POST_FLAGS_FORMATTED, "dictionary 3"},
        {"dictionary print_test_dict more", POST_FLAGS_FORMATTED, "dictionary print_test_dict more"},
        {"array no_such_array", POST_FLAGS_FORMATTED, "array no_such_array"},
        {"string no_such_string", POST_FLAGS_FORMATTED, "string no_such_string"},
        {"dictionary obj:a:b c", POST_FLAGS_FORMATTED, "obj:a:b c"},
    };
    for (const Row& r : rows) {
        Recorder lines;
        Box box("print", "");
        send(box.x, r.message);
        std::vector<Line> got = lines.take();
        // Only the first line is checked, so a value that takes several lines passes too.
        ASSERT_FALSE(got.empty()) << r.message;
        EXPECT_EQ(got[0].flags, r.flags) << r.message;
        // For the registered dictionary the test looks for the 4 stored under k and leaves the
        // exact layout open.
        if (*r.text)
            EXPECT_EQ(got[0].text, r.text) << r.message;
        else
            EXPECT_NE(got[0].text.find('4'), std::string::npos) << got[0].text;
    }
    dictobj_release(d);
}

TEST(PrintBox, PopupsAreMadeOncePerInletAndShowTheText)
{
    // Counts are taken relative to this start value, so popups left alive elsewhere in the process
    // do not disturb them. Two inlets give two popups, and setting the attribute to 1 again must
    // not add more.
    const long before = kiv::console::default_popups_alive();
    {
        Recorder lines;
        Box box("print", "a b");
        object_attr_setlong(box.x, gensym("popup"), 1);
        object_attr_setlong(box.x, gensym("popup"), 1);
        EXPECT_EQ(kiv::console::default_popups_alive() - before, 2);
        object_attr_setlong(box.x, gensym("popup"), 0);
        EXPECT_EQ(kiv::console::default_popups_alive(), before);
        object_attr_setlong(box.x, gensym("popup"), 1);
        EXPECT_EQ(kiv::console::default_popups_alive() - before, 2);
    }
    // Freeing the box frees its popups.
    EXPECT_EQ(kiv::console::default_popups_alive(), before);
}

// Popup texts as the installed hooks see them.
std::vector<std::string> g_shown;

// In order, the first three hooks make a popup, free it and show a text in it. The address of
// g_shown serves as the popup, so there is nothing to free.
const kiv::console::ConsoleHooks kRecordingHooks{
    [](object*) -> void* { return &g_shown; },
    [](void*) {},
    [](void*, object*, const char* text) { g_shown.push_back(text); },
    [] {},
    [](object*) {},
};

TEST(PrintBox, PopupTextsNameTheInletOnlyWhenThereAreSeveral)
{
    g_shown.clear();
    // The hooks are installed before the boxes are made and removed after the inner scope has
    // freed them, so each popup is freed by the same hooks that made it.
    kiv::console::set_console_hooks(&kRecordingHooks);
    {
        Recorder lines;
        Box one("print", "solo @popup 1 @time 1");
        Box two("print", "a b @popup 1");
        send(one.x, "int 1");
        send(two.x, "x 2", 1);
        send(two.x, "bang");
    }
    kiv::console::set_console_hooks(nullptr);
    // The first text is just "1": a box with one inlet shows no name, and the time prefix of its
    // console line stays out of the popup. With two inlets the name leads, so inlet 1 gives "b: x
    // 2" and inlet 0 gives "a: bang".
    EXPECT_EQ(g_shown, (std::vector<std::string>{"1", "b: x 2", "a: bang"}));
}

// Popups that count the shows still running when they are freed.
struct Watched {
    // Raised and lowered by the printing thread and read by the thread that frees the popup, hence
    // atomic. It is zero when no show is running.
    std::atomic<int> showing{0};
};
// The hooks are plain function pointers and can capture nothing, so they report through these
// globals, which the test resets first.
std::atomic<long> g_shows{0}, g_freedWhileShowing{0};

const kiv::console::ConsoleHooks kWatchingHooks{
    [](object*) -> void* { return new Watched; },
    [](void* p) {
        // An overlap is only counted here, and the test checks the count once both threads are
        // done.
        auto* w = static_cast<Watched*>(p);
        if (w->showing.load() != 0)
            ++g_freedWhileShowing;
        delete w;
    },
    [](void* p, object*, const char*) {
        auto* w = static_cast<Watched*>(p);
        ++w->showing;
        // The yields hold the show open long enough for the switching thread to try to free the
        // popup in the middle of it.
        for (int i = 0; i < 50; ++i)  // a show that takes a moment
            std::this_thread::yield();
        --w->showing;
        ++g_shows;
    },
    [] {},
    [](object*) {},
};

TEST(PrintBox, PopupsSwitchedOffWhileAnotherThreadPrintsWaitForItsShow)
{
    g_shows = 0;
    g_freedWhileShowing = 0;
    kiv::console::set_console_hooks(&kWatchingHooks);
    {
        Recorder lines;
        Box box("print", "@popup 1");
        std::atomic<bool> stop{false};
        std::thread printer([&] {
            atom one;
            atom_setlong(&one, 1);
            while (!stop)
                object_method_typed(box.x, gensym("int"), 1, &one, nullptr);
        });
        // At least 2000 switches, and more until 100 shows have finished, so the test cannot pass
        // with a printer that never met a live popup. Even rounds switch popups off and odd ones
        // on.
        for (int i = 0; i < 2000 || g_shows < 100; ++i) {
            object_attr_setlong(box.x, gensym("popup"), i & 1);
            // The printer posts without pause, so the recorded lines are thrown away every 256
            // rounds to keep memory bounded.
            if (i % 256 == 0)
                lines.take();
        }
        // The printer uses box.x, so it has to end before the scope frees the box.
        stop = true;
        printer.join();
    }
    kiv::console::set_console_hooks(nullptr);
    EXPECT_EQ(g_freedWhileShowing, 0);
}

TEST(PrintBox, LongValuePopupsAreCutOnAWholeCharacter)
{
    std::string accents;
    // 300 characters of two bytes each make 600 bytes, more than a popup text holds.
    for (int i = 0; i < 300; ++i)
        accents += "\xC3\xA9";
    t_string* value = string_new(accents.c_str());
    object_register(gensym("string"), gensym("print_test_accent"), value);
    g_shown.clear();
    kiv::console::set_console_hooks(&kRecordingHooks);
    {
        Recorder lines;
        Box box("print", "@popup 1");
        send(box.x, "string print_test_accent");
    }
    kiv::console::set_console_hooks(nullptr);
    object_unregister(value);
    object_free(value);
    // Whole two-byte characters up to the 507 bytes before "... ".
    std::string expected = "string print_test_accent = \"";
    // The opening text is 28 bytes, so 239 characters fit and bring it to 506. One more would end
    // at 508, so the last byte stays unused and no character is split.
    while (expected.size() + 2 <= 507)
        expected += "\xC3\xA9";
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], expected + "... ");
}

TEST(PrintBox, HoverTextsAndSourceNames)
{
    kiv::test::expect_hover_texts("print", "", {{1, 0, " Anything to be Printed in Kiv Window"}});
    // The second argument makes a second inlet, but as a number it is not shown in that inlet's
    // hover text, while the symbol foo is.
    kiv::test::expect_hover_texts("print", "foo 5",
                                  {{1, 0, " Anything to be Printed in Kiv Window (foo)"},
                                   {1, 1, " Anything to be Printed in Kiv Window"}});
    Box box("print", "7 @time 1");
    // A number still works as the name for posting: the argument 7 becomes the symbol "7".
    auto* name = static_cast<symbol*>(object_method(box.x, gensym("postname")));
    EXPECT_STREQ(name->name, "7");
    EXPECT_EQ(object_attr_getlong(box.x, gensym("time")), 1);
}

TEST(PrintBox, EverySourceKnowsThePatcherOfItsBox)
{
    Box patcher("print", "");
    symbol* s_p = gensym("#P");
    void* saved = s_p->binding;
    // A new box finds its patcher through the binding of #P. Another print box plays the patcher
    // here, and the old binding is put back as soon as the box is made, so the lookups below
    // depend on what was stored at creation.
    s_p->binding = patcher.x;
    Box box("print", "a b");
    s_p->binding = saved;
    auto* x = static_cast<kiv::console::t_print*>(box.x);
    ASSERT_EQ(x->count, 2);
    // There is one source per inlet. Each must know the patcher by itself and lead back to the box
    // through postreference.
    for (t_atom_long k = 0; k < x->count; ++k) {
        void* p = nullptr;
        object_obex_lookup(x->sources[k], s_p, &p);
        EXPECT_EQ(p, patcher.x) << k;
        EXPECT_EQ(object_method(x->sources[k], gensym("postreference")), box.x);
    }
}

}  // namespace
