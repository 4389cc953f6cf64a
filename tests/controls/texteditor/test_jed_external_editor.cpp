// Opening a text window with the external editor preference on: shown, handed over, or decided
// by the question for unsaved text, whose answer may be remembered in the preferences file.
#include <gtest/gtest.h>

#include <functional>

#include "jed_object_fixture.h"
#include "kiv/dictionary.h"
#include "kiv/jdialog.h"
#include "kiv/json.h"
#include "kiv/jwind_window.h"
#include "kiv/stdfolders.h"

namespace kiv::controls::texteditor::test {
namespace {

constexpr const char* kPrefs = "kivexttextprefs.json";

class JedExternalTest : public JedObjectTest {
protected:
    void SetUp() override
    {
        JedObjectTest::SetUp();
        ASSERT_EQ(preferences_path(nullptr, 1, &prefs), 0);
        remove_prefs();
        JedExternalEditorShell s;
        s.use_external_editor = [] { return true; };
        s.ask = [this](bool* remember) {
            ++asked;
            *remember = tick;
            if (while_asking)
                while_asking();
            return answer;
        };
        jed_set_external_editor_shell(std::move(s));
        kiv::toolkit::set_workspace_launcher([this](const std::vector<std::string>& w) { launched = w; });
    }
    void TearDown() override
    {
        kiv::toolkit::set_window_shell({});
        remove_prefs();
        jed_set_external_editor_shell({});
        kiv::toolkit::set_workspace_launcher({});
        JedObjectTest::TearDown();
    }
    void remove_prefs()
    {
        char full[MAX_PATH_CHARS] = {};
        if (path_toabsolutesystempath(prefs, kPrefs, full) == 0)
            std::filesystem::remove(full);
    }
    void store(t_atom_long response)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendlong(d, gensym("defaultresponse"), response);
        dictionary_write(d, kPrefs, prefs);
        object_free(d);
    }
    // The stored answer; 0 without a file.
    t_atom_long stored()
    {
        t_dictionary* d = nullptr;
        if (dictionary_read(kPrefs, prefs, &d) != 0 || !d)
            return 0;
        t_atom_long v = -1;
        dictionary_getlong(d, gensym("defaultresponse"), &v);
        object_free(d);
        return v;
    }
    // An editor of an owner that is told when the editor is freed.
    t_jed* make_watched() { return make(&make_owner(1)->ob); }
    // Runs "openwindow"; true when the editor still exists ("edclose" not sent).
    bool open(t_jed* x)
    {
        closed_text = "<open>";
        jed_openwindow(x);
        if (closed_text != "<open>") {
            forget(x);
            return false;
        }
        return true;
    }

    // "Yes" with the checkbox ticked; the save panel then chooses saved.txt in the test folder,
    // or is cancelled.
    void answer_yes_then_save(bool chosen)
    {
        remove_prefs();
        answer = 1;
        tick = true;
        launched.clear();
        kiv::toolkit::WindowShell shell;
        shell.save_panel = [this, chosen](const kiv::toolkit::SavePanelRequest&, kiv::toolkit::SavePanelChoice& c) {
            if (while_saving)
                while_saving();
            c.name = "saved.txt";
            c.folder = folder;
            return chosen;
        };
        kiv::toolkit::set_window_shell(std::move(shell));
    }

    short prefs = 0;
    std::function<void()> while_asking, while_saving;
    int asked = 0;
    bool tick = false;
    long answer = 0;
    std::vector<std::string> launched;
};

TEST_F(JedExternalTest, EmbeddedOwnerTextIsShownInTheProgram)
{
    RecordingOwner* owner = make_owner(1);
    owner->embed = 1;
    t_jed* x = make(&owner->ob);
    ASSERT_TRUE(open(x));
    EXPECT_EQ(x->visible, static_cast<char>(255));
    EXPECT_EQ(asked, 0);
}

// The file reaches the editor as one argument, its full path, whatever its name holds: never
// split, never read as an option.
TEST_F(JedExternalTest, AFileOnDiskIsHandedOverAndTheEditorFreed)
{
    for (const char* name : {"on.txt", "with space.txt", "-n", "--help.txt", "q\"uo'te.txt", "$(touch pwned).txt",
                             "a;b|c&d.txt", "star*.txt"}) {
        write(name, "x");
        launched.clear();
        asked = 0;
        t_jed* x = make_watched();
        object_method(x, gensym("filename"), const_cast<char*>(name), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)));
        EXPECT_FALSE(open(x)) << name;
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(launched.size(), 2u) << name;
        EXPECT_EQ(launched[1], (dir / name).string());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST_F(JedExternalTest, AFileNameWithoutAFileIsShown)
{
    t_jed* x = make_watched();
    object_method(x, gensym("filename"), const_cast<char*>("gone.txt"), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)));
    ASSERT_TRUE(open(x));
    EXPECT_EQ(x->visible, static_cast<char>(255));
}

TEST_F(JedExternalTest, TheAnswerForNewTextIsRememberedExceptCancel)
{
    const struct {
        long answer;
        bool tick;
        bool stays;
        t_atom_long stored;
    } cases[] = {{2, true, true, 2}, {2, false, true, 0}, {0, true, false, 0}};
    for (const auto& c : cases) {
        remove_prefs();
        answer = c.answer;
        tick = c.tick;
        asked = 0;
        t_jed* x = make_watched();
        EXPECT_EQ(open(x), c.stays) << c.answer << c.tick;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(stored(), c.stored) << c.answer << c.tick;
    }
    // A remembered "No" opens later texts in the program without asking.
    store(2);
    asked = 0;
    EXPECT_TRUE(open(make_watched()));
    EXPECT_EQ(asked, 0);
}

TEST_F(JedExternalTest, YesSavesThroughTheSavePanelThenHandsTheFileOver)
{
    for (const bool chosen : {true, false}) {
        answer_yes_then_save(chosen);
        t_jed* x = make_watched();
        jed_settextwithlength(&x->ob, "typed", 0, nullptr);
        const bool stays = open(x);
        EXPECT_EQ(stored(), 1);
        if (chosen) {
            EXPECT_FALSE(stays);
            EXPECT_EQ(read("saved.txt"), "typed");
            ASSERT_EQ(launched.size(), 2u);
            EXPECT_EQ(launched[1], (dir / "saved.txt").string());
        } else {
            // A cancelled save panel leaves the text in a window of the program.
            ASSERT_TRUE(stays);
            EXPECT_EQ(x->visible, static_cast<char>(255));
            EXPECT_TRUE(launched.empty());
        }
    }
}

// The owner may free the editor while the question or the save panel is up (a patch deletes
// the box): nothing touches the freed editor afterwards.
TEST_F(JedExternalTest, AnEditorFreedWhileAskingIsLeftAlone)
{
    for (const bool in_panel : {false, true}) {
        answer_yes_then_save(true);
        t_jed* x = make_watched();
        const auto free_it = [x] { object_free(&x->ob); };
        (in_panel ? while_saving : while_asking) = free_it;
        EXPECT_FALSE(open(x)) << in_panel;
        EXPECT_TRUE(launched.empty()) << in_panel;
        while_saving = while_asking = nullptr;
    }
}

TEST_F(JedExternalTest, AStoredThreeIsIgnored)
{
    store(3);
    answer = 2;
    EXPECT_TRUE(open(make_watched()));
    EXPECT_EQ(asked, 1);
}

TEST_F(JedExternalTest, SuppressedDialogsCloseNewText)
{
    jdialog_settestmode(1);
    const bool stays = open(make_watched());
    jdialog_settestmode(0);
    EXPECT_FALSE(stays);
    EXPECT_EQ(asked, 0);
}

// The command hands over the file as the external editor will read it: edits not saved yet are
// saved to the file first. A save that is refused (then the save panel, cancelled) keeps the
// window, its edits and the old file, and hands nothing over.
TEST_F(JedExternalTest, TheCommandSavesEditsToTheFileBeforeHandingItOver)
{
    int panels = 0;
    kiv::toolkit::WindowShell shell;
    shell.save_panel = [&panels](const kiv::toolkit::SavePanelRequest&, kiv::toolkit::SavePanelChoice&) {
        ++panels;
        return false;
    };
    kiv::toolkit::set_window_shell(std::move(shell));
    for (const t_atom_long cansave : {1, 0}) {
        SCOPED_TRACE(cansave);
        write("edited.txt", "old");
        launched.clear();
        told.clear();
        t_jed* x = make(&make_owner(cansave)->ob);
        object_method(x, gensym("filename"), const_cast<char*>("edited.txt"), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)));
        jed_settextwithlength(&x->ob, "old", 0, nullptr);
        code_editor(x).insertTextAtCaret("new ");
        ASSERT_EQ(x->dirty, 1);
        closed_text = "<open>";
        atom rv;
        object_method_typed(x, gensym("openexternaleditor"), 0, nullptr, &rv);
        if (cansave) {
            EXPECT_EQ(read("edited.txt"), "new old");
            ASSERT_EQ(launched.size(), 2u);
            EXPECT_EQ(launched[1], (dir / "edited.txt").string());
            EXPECT_NE(closed_text, "<open>") << "the editor is freed";
            forget(x);
        } else {
            EXPECT_EQ(read("edited.txt"), "old");
            EXPECT_TRUE(launched.empty());
            EXPECT_EQ(closed_text, "<open>") << "the window stays";
            EXPECT_EQ(x->dirty, 1);
            EXPECT_EQ(panels, 1);
        }
    }
}

}  // namespace
}  // namespace kiv::controls::texteditor::test
