// thispatcher: messages reach the box's patcher on the main thread, replies leave the box that
// asked, and the legacy text form carries the window lines.
#include <thread>

#include "kiv/jaccess.h"
#include "objects/box_steps_support.h"
#include "objects/patchercontrol/patchercontrol_support.h"

namespace {

using namespace kiv::test;

// Sends text messages to a thispatcher box and reads the effect from the patcher's recorded calls,
// its background colour, the box's outlets or its saved text. The timing tests take the recorded
// calls before and after draining the main queue, since some messages run at once and others wait.
// The save tests turn the box into script text and evaluate that text again, with "#Q" leading the
// script lines to the box. That binding is global: making a box sets it and "end" or freeing the
// bound box clears it, so tests that need another state set it first.
class ThisPatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        patcher_class_with_fakes();
        patcher_ = new_patcher();
        ASSERT_NE(patcher_, nullptr);
        box_ = box_in(patcher_, "thispatcher");
        ASSERT_NE(box_, nullptr);
        patcher_calls().take();
    }
    void TearDown() override
    {
        object_free(box_);
        object_free(patcher_);
        run_main_queue();
    }
    object* patcher_ = nullptr;
    void* box_ = nullptr;
};

TEST_F(ThisPatcher, BgcolorSetsTheLockedBackgroundColour)
{
    send(box_, "bgcolor 0.25 0.5 0.75 1.");
    t_jrgba c{};
    // The colour is read without draining the queue, so "bgcolor" from the main thread must take
    // effect at once.
    ASSERT_EQ(jpatcher_get_locked_bgcolor(patcher_, &c), 0);
    EXPECT_DOUBLE_EQ(c.red, 0.25);
    EXPECT_DOUBLE_EQ(c.green, 0.5);
    EXPECT_DOUBLE_EQ(c.blue, 0.75);
    EXPECT_DOUBLE_EQ(c.alpha, 1.0);
}

TEST_F(ThisPatcher, PathAnswersOnlyThroughTheRightOutletOfTheAskingBox)
{
    void* other = box_in(patcher_, "thispatcher");
    std::vector<std::string> log;
    std::vector<TaggedCatcher*> catchers;
    for (void* b : {box_, other})
        for (long n = 0; n < 2; ++n) {
            // Tags are 0 and 1 for the outlets of box_, 10 and 11 for those of the other box. A
            // log line starting with "11:" therefore came from the right outlet of the other box.
            catchers.push_back(tagged_catcher(&log, (b == box_ ? 0 : 10) + n));
            outlet_add(outlet_nth(b, n), catchers.back());
        }
    send(box_, "path");
    EXPECT_EQ(log, (std::vector<std::string>{"1: /patchers/here.kivpat"}));
    log.clear();
    send(other, "path");
    EXPECT_EQ(log, (std::vector<std::string>{"11: /patchers/here.kivpat"}));
    // Outside a thispatcher's message there is no current box.
    EXPECT_EQ(thispatcher_getoutlet2(), nullptr);
    EXPECT_EQ(thispatcher_getoutlet1(), nullptr);
    object_free(other);
    for (TaggedCatcher* c : catchers)
        object_free(c);
}

// Which messages run at once and which wait for the main queue, from the main thread and from
// another thread.
TEST_F(ThisPatcher, MessagesRunOnTheMainThreadAtOnceOrQueued)
{
    // "#Q" names the box whose saved script is being read; here, none.
    gensym("#Q")->binding = nullptr;
    struct Row {
        const char* message;
        bool from_main;
        bool at_once;
    };
    // "testmessage" runs at once from the main thread and waits only when sent from another one.
    // The window, replace, patcher and wclose messages wait even on the main thread.
    const Row rows[] = {
        {"testmessage 1", true, true},   {"window flags grow", true, false}, {"replace x", true, false},
        {"patcher y", true, false},      {"wclose", true, false},            {"testmessage 2", false, false},
        {"window size 1 2", false, false},
    };
    for (const Row& r : rows) {
        if (r.from_main)
            send(box_, r.message);
        else
            std::thread([&] { send(box_, r.message); }).join();
        // take() empties the record, so the second take below sees only what the queue ran. The
        // two counts are 1 then 0, or 0 then 1, so a call that ran twice or got lost fails the
        // row.
        EXPECT_EQ(patcher_calls().take().size(), r.at_once ? 1U : 0U) << r.message;
        run_main_queue();
        const std::vector<std::string> later = patcher_calls().take();
        ASSERT_EQ(later.size(), r.at_once ? 0U : 1U) << r.message;
        if (!later.empty()) {
            EXPECT_EQ(later[0].find("off main"), std::string::npos) << r.message;
        }
    }
}

TEST_F(ThisPatcher, WindowFromAnotherThreadQueuesAfterEarlierEntries)
{
    // Making box_ in SetUp bound it to "#Q", and a bound box runs "window" at once. Without this
    // reset the message would not be queued.
    gensym("#Q")->binding = nullptr;
    send(box_, "replace first");
    // The join fixes the order of the three sends, so the expected order of the queue does not
    // depend on thread timing.
    std::thread([&] { send(box_, "window flags float"); }).join();
    send(box_, "patcher last");
    EXPECT_TRUE(patcher_calls().take().empty());
    run_main_queue();
    EXPECT_EQ(patcher_calls().take(),
              (std::vector<std::string>{"replace first", "window flags float", "patcher last"}));
}

TEST_F(ThisPatcher, WindowToTheBoxBoundToHashQRunsAtOnce)
{
    gensym("#Q")->binding = box_;
    send(box_, "window flags grow");
    // The same message waits in the rows of the earlier test; here the binding alone makes it run
    // without the queue.
    EXPECT_EQ(patcher_calls().take(), (std::vector<std::string>{"window flags grow"}));
    send(box_, "end");
    EXPECT_EQ(gensym("#Q")->binding, nullptr);
}

TEST_F(ThisPatcher, FreeingTheBoxBoundToHashQUnbindsIt)
{
    void* other = box_in(patcher_, "thispatcher");
    // The newest box takes the binding, which box_ held since SetUp. Freeing that box leaves "#Q"
    // empty and does not hand it back to box_.
    EXPECT_EQ(gensym("#Q")->binding, other);
    object_free(other);
    EXPECT_EQ(gensym("#Q")->binding, nullptr);
}

std::string saved_text(void* box)
{
    binbuf* b = binbuf_new();
    object_method(box, gensym("save"), b);
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    binbuf_totext(b, h, &size);
    // The length comes from size, not from a terminator, and the text is copied before the handle
    // is freed.
    std::string out(*h, static_cast<size_t>(size));
    sysmem_freehandle(h);
    object_free(b);
    return out;
}

TEST_F(ThisPatcher, SavingWritesTheWindowLinesOnlyWhenAsked)
{
    EXPECT_EQ(saved_text(box_), "#N thispatcher;\r#Q end;\r");
    // The 5 comes back as 1 in the saved text, so the flag is kept as on or off, not as the number
    // sent.
    send(box_, "savewindow 5");
    EXPECT_EQ(saved_text(box_), "#N thispatcher;\r#Q window 40 60;\r#Q savewindow 1;\r#Q end;\r");
    send(box_, "savewindow 0");
    EXPECT_EQ(saved_text(box_), "#N thispatcher;\r#Q end;\r");
}

// Reading the script back: a new box is bound to "#Q" when made, the window lines reach the
// patcher through it, "savewindow" 1 sets its flag again and "end" unbinds it.
TEST_F(ThisPatcher, TheSavedScriptRestoresTheWindowAndTheFlag)
{
    send(box_, "savewindow 1");
    const std::string saved = saved_text(box_);
    void* restored = box_in(patcher_, "thispatcher");
    ASSERT_EQ(gensym("#Q")->binding, restored);
    // Drops the first line, "#N thispatcher;", because the box it would make was already made
    // above. The script then starts with "#Q window 40 60;".
    std::string script = saved.substr(saved.find('\r') + 1);
    binbuf* b = binbuf_new();
    char* text = script.data();
    ASSERT_EQ(binbuf_text(b, &text, static_cast<long>(script.size())), 0);
    binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
    // No queue run comes before this check: the restored box is bound to "#Q", so its window line
    // acts at once.
    EXPECT_EQ(patcher_calls().take(), (std::vector<std::string>{"window 40 60"}));
    EXPECT_EQ(gensym("#Q")->binding, nullptr);
    // Equal text proves that the flag was restored, since a box with the flag off saves neither
    // the window line nor the savewindow line.
    EXPECT_EQ(saved_text(restored), saved);
    object_free(restored);
}

TEST_F(ThisPatcher, SetactivetabAsksByIndexOrNameAndIgnoresOtherAtoms)
{
    // An integer asks by index and a symbol by name. A float such as 2.5 is not rounded to an
    // index; like a missing argument, it makes no call.
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"setactivetab 2", {"gettabpatcherbyindex 2"}},
        {"setactivetab drums", {"gettabpatcherbyname drums"}},
        {"setactivetab 2.5", {}},
        {"setactivetab", {}},
    };
    for (const auto& [message, calls] : rows) {
        send(box_, message);
        EXPECT_EQ(patcher_calls().take(), calls) << message;
    }
}

TEST(ThisPatcherStartup, ClassesAndThePathHookComeWithTheObjectsLayer)
{
    ASSERT_EQ(kiv_patcher_init(), 0);
    ASSERT_EQ(kiv_objects_init(), 0);
    EXPECT_EQ(jpatcher_hooks()->thispatcher_getoutlet2, &thispatcher_getoutlet2);
    for (const char* name : {"thispatcher", "pcontrol"}) {
        void* x = make_box(name, "");
        ASSERT_NE(x, nullptr) << name;
        EXPECT_STREQ(object_classname(x)->name, name);
        object_free(x);
    }
    // Each entry gives 1 for an inlet or 2 for an outlet, then its index from 0, then the text.
    expect_hover_texts("thispatcher", "",
                       {{1, 0, " Messages (write,dispose,etc.) to Send to Patcher"},
                        {2, 0, " Output From window info Messages"},
                        {2, 1, " Pathname If patcher Is a File"}});
    expect_hover_texts("pcontrol", "",
                       {{1, 0, " Control Message to Send to Patcher Window"},
                        {2, 0, " Connect to Inlet of Patcher to be Controlled"}});
}

}  // namespace
