// The file-dialog layer on the program's start-up: dialog folders per key, kept across a restart
// in the Settings folder, the one-shot start folders, the save-as formats, the folder dialog,
// suppression in test mode and the Command-period flag, with the panels scripted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filedialogs/file_dialogs.h"
#include "filepanels/filepanel_dialog.h"
#include "kiv/fileformat.h"
#include "kiv/atom.h"
#include "kiv/connections.h"
#include "kiv/fileref.h"
#include "kiv/jdialog.h"
#include "kiv/jwind_window.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "shell/sched_ui_flags.h"
#include "shell/startup.h"

namespace {

namespace fp = kiv::toolkit::filepanels;
namespace fs = std::filesystem;

// Runs the file-dialog layer on the program's real start-up while a Script answers in the user's
// place. A test sets the Script's answer, calls a dialog function and then reads what the panel
// was asked: its start folder, options or formats. The fixture owns the Script and a folder tree
// of its own, and both outlive restart(), so a test can compare dialogs before and after one. The
// panel runners go in after the layers have started and come out before they stop.
constexpr t_fourcc kOtxt = 0x6f747874;  // 'otxt'
constexpr t_fourcc kText = 0x54455854;  // 'TEXT'

// What the scripted panels were asked and what they answer next.
struct Script {
    std::vector<std::string> starts;  // each panel's start folder ("" for none)
    // Filled by open panels only, as formats is by save panels. Both kinds add to starts, so an
    // index into starts does not fit these two lists once a test mixes the kinds.
    std::vector<int> options;
    // Read while the panel would be up, one entry a panel, so a test can check the flag during a
    // dialog after that dialog has returned.
    std::vector<char> cmdperiod_ignored;
    std::vector<fp::SaveFormats> formats;
    std::string answer;  // the chosen item's full path; empty: cancel
    int shown() const { return int(starts.size()); }
    bool answer_with(const fp::OpenRequest& r, juce::Array<juce::File>& chosen)
    {
        // Noted before the cancel test, so a cancelled dialog still counts in shown() and its
        // start folder can be checked.
        note(r.start);
        options.push_back(r.options);
        if (answer.empty())
            return false;
        chosen.add(juce::File(answer));
        return true;
    }
    bool answer_with(const fp::SaveRequest& r, juce::File& chosen)
    {
        note(r.start);
        formats.push_back(r.formats);
        if (answer.empty())
            return false;
        chosen = juce::File(answer);
        return true;
    }
    void note(const juce::File& start)
    {
        // A default juce::File stands for no start folder. It becomes "" here so that tests can
        // compare plain strings.
        starts.push_back(start == juce::File() ? std::string() : start.getFullPathName().toStdString());
        cmdperiod_ignored.push_back(kiv::app::sched_ui_ignorecmdperiod());
    }
};

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Leftovers under a reused id are removed first.
        root = fs::temp_directory_path() / ("filedialogs-" + std::to_string(getpid()));
        fs::remove_all(root);
        // The third name holds a semicolon, blanks and the words of a message, for the test that
        // stores it as a dialog folder.
        for (const char* name : {"first", "second", "x; kiv startkivserver"})
            fs::create_directories(root / name);
        start();
    }
    void TearDown() override
    {
        // The runners hold a pointer to this fixture, so they must be gone before it is destroyed.
        fp::set_panel_runners(nullptr, nullptr);
        kiv::app::stop_layers();
        fs::remove_all(root);
        // Later tests start without these folders.
        short settings = 0;
        // Looked up after the layers have stopped, so a file written during the shutdown is
        // removed as well.
        if (preferences_path(nullptr, 0, &settings) == 0 && settings) {
            char folder[MAX_PATH_CHARS] = "";
            if (path_toabsolutesystempath(settings, "", folder) == 0)
                fs::remove(fs::path(folder) / "kivdialogpaths.txt");
        }
    }

    void start()
    {
        // A failed ASSERT returns from start() alone. The calling SetUp() or restart() carries on,
        // with the failure recorded.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        fp::set_panel_runners([this](const fp::OpenRequest& r, juce::Array<juce::File>& c) { return script.answer_with(r, c); },
                              [this](const fp::SaveRequest& r, juce::File& c) { return script.answer_with(r, c); });
    }
    // Stands in for quitting and launching again. The Script is not reset, so starts goes on
    // growing and its indexes count from the beginning of the test, not from the restart.
    void restart()
    {
        fp::set_panel_runners(nullptr, nullptr);
        kiv::app::stop_layers();
        start();
    }

    std::string at(const char* name) const { return (root / name).string(); }
    // Turns an absolute folder into the path id the dialog functions use. It returns a value,
    // which rules out ASSERT, so a failed lookup is reported through EXPECT and the function still
    // returns what id holds.
    static short id_of(const std::string& folder)
    {
        char name[MAX_FILENAME_CHARS] = "";
        short id = 0;
        EXPECT_EQ(path_frompathname(folder.c_str(), &id, name), 0) << folder;
        return id;
    }
    static void send(const char* selector, long value)
    {
        // The message goes to the object bound to the symbol "kiv", with the value as its single
        // argument. That object exists only while the layers run, so call this between start() and
        // the stop.
        atom a;
        atom_setlong(&a, value);
        object_method_typed(static_cast<object*>(gensym("kiv")->binding), gensym(selector), 1, &a, nullptr);
    }
    // An open dialog of the key (0: none) that chooses the file, or cancels for "".
    short open_with(t_fourcc key, const std::string& file)
    {
        // Key 0 does not clear anything: a key set earlier and not yet used still applies to this
        // open. The folder dialog test relies on that.
        if (key)
            dialog_setkey(key);
        // The open panel chooses what exists.
        if (!file.empty() && !fs::exists(file))
            std::ofstream(file) << "x";
        // The answer stays after the call, so a dialog function called directly afterwards gets
        // the same one unless the test changes it.
        script.answer = file;
        char name[MAX_FILENAME_CHARS] = "";
        short path = 0;
        t_fourcc type = 0;
        return open_dialog(name, &path, &type, nullptr, 0);
    }

    fs::path root;
    Script script;
};

TEST_F(FileDialogs, AKeyedOpenStartsWhereTheLastOfItsKeyEndedAlsoAfterARestart)
{
    ASSERT_EQ(open_with(kOtxt, at("first") + "/a.txt"), 0);
    ASSERT_EQ(open_with(kOtxt, at("second") + "/b.txt"), 0);
    // The first dialog of the key ended in "first", so the second starts there. The second ended
    // in "second", which is the folder expected after the restart.
    EXPECT_EQ(script.starts.back(), at("first"));
    // Another key, or none, starts elsewhere.
    ASSERT_EQ(open_with(0x6f746865, at("first") + "/c.txt"), 0);
    ASSERT_EQ(open_with(0, at("first") + "/c.txt"), 0);
    // Entries 0 and 1 are the two opens with kOtxt, so 2 is the open with the other key and 3 the
    // one without a key.
    EXPECT_EQ(script.starts[2], "");
    EXPECT_EQ(script.starts[3], "");

    restart();
    // The result 1 is the cancel. The panel was still shown, so its start folder is on record.
    ASSERT_EQ(open_with(kOtxt, ""), 1);
    EXPECT_EQ(script.starts.back(), at("second"));
    // A cancelled dialog leaves no folder for the next one, in this run or the next.
    ASSERT_EQ(open_with(kOtxt, at("first") + "/d.txt"), 0);
    EXPECT_EQ(script.starts.back(), "");
    // The open before this one chose a file in "first", so without the cancel the key would have
    // that folder after the restart. The empty start below shows that the cancel replaced it.
    ASSERT_EQ(open_with(kOtxt, ""), 1);
    restart();
    ASSERT_EQ(open_with(kOtxt, ""), 1);
    EXPECT_EQ(script.starts.back(), "");
}

TEST_F(FileDialogs, AFolderWithBlanksAndSemicolonsComesBackAsItselfAndRunsNothing)
{
    const std::string odd = at("x; kiv startkivserver");
    ASSERT_EQ(open_with(kOtxt, odd + "/notes.txt"), 0);
    restart();
    // If the stored folder were cut at its semicolon when read back, the rest would run as the
    // message "kiv startkivserver" and an instance would exist here.
    EXPECT_EQ(kivserver_instance(), nullptr);
    ASSERT_EQ(open_with(kOtxt, ""), 1);
    EXPECT_EQ(script.starts.back(), odd);
    // The keys' texts are four characters at most and lose their padding.
    atom av[2];
    atom_setsym(&av[0], gensym("ab"));
    atom_setsym(&av[1], gensym(at("first").c_str()));
    object_method_typed(static_cast<object*>(gensym("kiv")->binding), gensym("setdialogpath"), 2, av, nullptr);
    // Only the key changes; av[1] still holds "first". The text is cut to four characters, so the
    // folder is stored under "long".
    atom_setsym(&av[0], gensym("longer"));
    object_method_typed(static_cast<object*>(gensym("kiv")->binding), gensym("setdialogpath"), 2, av, nullptr);
    restart();
    short settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 0, &settings), 0);
    char folder[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(settings, "", folder), 0);
    std::ifstream in(fs::path(folder) / "kivdialogpaths.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("setdialogpath ab "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("setdialogpath long "), std::string::npos) << text.str();
    // The key is 'ab' filled up with two blanks (0x61 0x62 0x20 0x20). The text "ab" from the
    // message has to lead to the same key, just as "longer" leads to 0x6c6f6e67, 'long', below.
    ASSERT_EQ(open_with(0x61622020, ""), 1);
    EXPECT_EQ(script.starts.back(), at("first"));
    ASSERT_EQ(open_with(0x6c6f6e67, ""), 1);
    EXPECT_EQ(script.starts.back(), at("first"));
}

TEST_F(FileDialogs, KeysOfAnyCharactersComeBackAsThemselvesAndSpoilNoOtherFolder)
{
    // The last two bytes are one accented letter in UTF-8, so the folder itself also holds bytes
    // past seven bits.
    const std::string cafe = at("first") + "/caf\xc3\xa9";
    fs::create_directories(cafe);
    ASSERT_EQ(open_with(kOtxt, cafe + "/notes.txt"), 0);
    // A key given as text: "fow" and a Mac Roman character, in UTF-8.
    atom av[2];
    atom_setsym(&av[0], gensym("fow\xc3\xa0"));
    atom_setsym(&av[1], gensym(cafe.c_str()));
    object_method_typed(static_cast<object*>(gensym("kiv")->binding), gensym("setdialogpath"), 2, av, nullptr);
    // Keys with bytes past seven bits, a blank inside, a blank in front.
    const t_fourcc keys[] = {0x8a8b8c8d, 0x61206220, 0x20616263};
    // These keys end in "second", while kOtxt and the text key end in the accented folder. A key
    // read back as another one would therefore show up as a wrong start folder.
    for (const t_fourcc key : keys)
        ASSERT_EQ(open_with(key, at("second") + "/k.txt"), 0);
    // Each run confirms every dialog, so every folder is written again.
    for (int run = 0; run < 2; ++run) {
        restart();
        ASSERT_EQ(open_with(kOtxt, cafe + "/notes.txt"), 0);
        EXPECT_EQ(script.starts.back(), cafe) << run;
        // The text key as a number: "fow" is 0x66 0x6f 0x77, and the accented letter, two bytes in
        // UTF-8, is the single byte 0x88 in Mac Roman.
        ASSERT_EQ(open_with(0x666f7788, cafe + "/notes.txt"), 0);
        EXPECT_EQ(script.starts.back(), cafe) << run;
        for (const t_fourcc key : keys) {
            ASSERT_EQ(open_with(key, at("second") + "/k.txt"), 0);
            EXPECT_EQ(script.starts.back(), at("second")) << std::hex << key << " " << run;
        }
    }
}

TEST_F(FileDialogs, AnExplicitStartFolderWinsOnce)
{
    ASSERT_EQ(open_with(kOtxt, at("first") + "/a.txt"), 0);
    opendialog_pathset(id_of(at("second")));
    ASSERT_EQ(open_with(kOtxt, at("first") + "/a.txt"), 0);
    // The key's own last folder is "first", so "second" can only come from the explicit setting.
    EXPECT_EQ(script.starts.back(), at("second"));
    opendialog_pathset(id_of(at("second")));
    ASSERT_EQ(open_with(0, at("first") + "/a.txt"), 0);
    ASSERT_EQ(open_with(0, at("first") + "/a.txt"), 0);
    EXPECT_EQ(script.starts[2], at("second"));
    // The open before used the explicit folder up. It also chose a file in "first", but without a
    // key that leaves no start folder for this one.
    EXPECT_EQ(script.starts[3], "");
}

TEST_F(FileDialogs, TheSaveStartFolderFollowsTheSetDialogToFilePathSetting)
{
    struct Case {
        long setting;
        short force;
        bool taken;
    };
    // Either the setting or the force argument is enough for the folder to be taken. With both at
    // 0 the dialog starts without one.
    const Case cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}};
    for (const Case& c : cases) {
        send("setdlgtofilepath", c.setting);
        saveasdialog_pathset(id_of(at("second")), c.force);
        script.answer = at("first") + "/saved.txt";
        char name[MAX_FILENAME_CHARS] = "untitled.txt";
        short path = 0;
        ASSERT_EQ(saveas_dialog(name, &path, nullptr), 0);
        EXPECT_EQ(script.starts.back(), c.taken ? at("second") : "") << c.setting << " " << c.force;
        EXPECT_STREQ(name, "saved.txt");
        // The path comes back as the folder of the chosen file, "first", whichever folder the
        // panel started in.
        EXPECT_EQ(path, id_of(at("first")));
    }
    // Consumed by the dialog that took it.
    char name[MAX_FILENAME_CHARS] = "again.txt";
    // The last case left the setting at 1, so a folder still waiting would be taken here. The
    // empty start means that it was used up, not that it was ignored.
    ASSERT_EQ(saveas_dialog(name, nullptr, nullptr), 0);
    EXPECT_EQ(script.starts.back(), "");
}

TEST_F(FileDialogs, SaveAsWithAFormatAnswersTwoForTheBinaryFormAndZeroForText)
{
    // A described suffix of the binary form, so that the panel offers it.
    fileformat_add(gensym(".kivbin"), gensym("kivb"), 0, gensym("Binary message file"), gensym("binary"));
    struct Case {
        short format_in;
        const char* chosen;
        short format_out;
    };
    // The suffix of the chosen name decides the result, not the format passed in: .kivbin gives 2
    // from 1 as well as from 0, and .txt gives 0 from 1.
    const Case cases[] = {{1, "/m.kivbin", 2}, {1, "/m.txt", 0}, {0, "/m.kivbin", 2}};
    for (const Case& c : cases) {
        script.answer = at("first") + c.chosen;
        char name[MAX_FILENAME_CHARS] = "m";
        short path = 0;
        short format = c.format_in;
        ASSERT_EQ(saveas_dialog(name, &path, &format), 0) << c.chosen;
        EXPECT_EQ(format, c.format_out) << c.chosen;
        // Both forms are offered whichever format the caller passed in.
        ASSERT_EQ(script.formats.back().table.size(), 2u);
    }
    // Without a format argument the list is the text form alone: any name.
    script.answer = at("first") + "/m.kivbin";
    char name[MAX_FILENAME_CHARS] = "m.txt";
    short path = 0;
    ASSERT_EQ(saveas_dialog(name, &path, nullptr), 0);
    EXPECT_TRUE(script.formats.back().generic);
    script.answer.clear();
    short format = 1;
    // A cancel gives 1 and leaves the caller's format as it was.
    EXPECT_EQ(saveas_dialog(name, &path, &format), 1);
    EXPECT_EQ(format, 1);
}

TEST_F(FileDialogs, TheFolderDialogStoresUnderFoldAndLeavesTheKeySet)
{
    ASSERT_EQ(open_with(kOtxt, at("first") + "/a.txt"), 0);
    dialog_setkey(kOtxt);
    script.answer = at("second");
    short folder = 0;
    ASSERT_EQ(getfolder(&folder), 0);
    EXPECT_EQ(folder, id_of(at("second")));
    // With the key set, the folder dialog starts where 'otxt' ended. Its own result, "second",
    // does not replace that folder, as the next open shows by starting in "first" again.
    EXPECT_EQ(script.starts.back(), at("first"));
    EXPECT_EQ(script.options.back(), fp::panel_folders);
    // The key is still set: this open starts in its folder; the next folder dialog in 'fold''s.
    ASSERT_EQ(open_with(0, at("first") + "/a.txt"), 0);
    EXPECT_EQ(script.starts.back(), at("first"));
    script.answer.clear();
    // The open has used the key, so this dialog falls back on the folder kept for folder dialogs.
    // It is cancelled, and the caller's variable must keep the earlier id.
    EXPECT_NE(getfolder(&folder), 0);
    EXPECT_EQ(script.starts.back(), at("second"));
    EXPECT_EQ(folder, id_of(at("second")));
}

TEST_F(FileDialogs, SuppressedDialogsAnswerOneAndTouchNoRecord)
{
    ASSERT_EQ(open_with(kOtxt, at("first") + "/a.txt"), 0);
    send("testing_dialogsuppress", 1);
    const int shown = script.shown();
    char name[MAX_FILENAME_CHARS] = "x";
    short path = 0;
    short format = 1;
    t_fourcc types[] = {kText};
    t_fourcc type = 0;
    // The Script has a file ready for this open, so a panel that did run would give 0. The 1 comes
    // from the suppression.
    EXPECT_EQ(open_with(kOtxt, at("second") + "/b.txt"), 1);
    dialog_setkey(kOtxt);
    EXPECT_EQ(saveas_dialog(name, &path, &format), 1);
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, types, 1), 1);
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 1);
    EXPECT_EQ(getfolder(&path), 1);
    EXPECT_EQ(format, 1);
    EXPECT_EQ(script.shown(), shown);
    send("testing_dialogsuppress", 0);
    ASSERT_EQ(open_with(kOtxt, ""), 1);
    // A cancelled panel would have cleared the key's folder and a chosen file would have moved it
    // to "second". It is still "first", so the suppressed calls changed neither.
    EXPECT_EQ(script.starts.back(), at("first"));
}

TEST_F(FileDialogs, TheCommandPeriodFlagIsSetWhileADialogRuns)
{
    script.answer = at("first") + "/a.txt";
    // open_dialog is called directly here, without open_with(), so the test makes the file that
    // the panel chooses.
    std::ofstream(script.answer) << "x";
    char name[MAX_FILENAME_CHARS] = "a.txt";
    short path = 0;
    t_fourcc type = 0;
    ASSERT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 0);
    script.answer = at("first");
    ASSERT_EQ(getfolder(&path), 0);
    // One entry each for the open, the save and the folder panel. The flag is back at 0 once they
    // have returned.
    EXPECT_EQ(script.cmdperiod_ignored, (std::vector<char>{1, 1, 1}));
    EXPECT_EQ(kiv::app::sched_ui_ignorecmdperiod(), 0);
}

TEST_F(FileDialogs, ThePreselectedTypeAndTheTypeArrayGiveTheChosenType)
{
    t_fourcc types[] = {0x4a534f4e, kText};  // 'JSON', 'TEXT'
    script.answer = at("first") + "/p.kivhelp";
    std::ofstream(script.answer) << "{}";
    char name[MAX_FILENAME_CHARS] = "p";
    short path = 0;
    t_fourcc type = kText;
    ASSERT_EQ(open_dialog(name, &path, &type, types, 2), 0);
    // The type went in as 'TEXT' and comes out as 'JSON', so the chosen .kivhelp file decides and
    // not the preselection.
    EXPECT_EQ(type, 0x4a534f4eu);
    // A name no pair holds leaves the save's entry cleared.
    script.answer = at("first") + "/p.wav";
    type = 0x4a534f4e;
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, types, 2), 0);
    EXPECT_EQ(type, 0u);
    // A cancelled panel leaves the entry as the dialog set it: the preselection, used once.
    script.answer.clear();
    saveas_setselectedtype(kText);
    type = 0x4a534f4e;
    EXPECT_NE(saveasdialog_extended(name, &path, &type, types, 2), 0);
    // The type passed in was 'JSON', so 'TEXT' can only be the preselection. The second cancel
    // leaves 'JSON' in place, because the preselection is gone by then.
    EXPECT_EQ(type, kText);
    type = 0x4a534f4e;
    EXPECT_NE(saveasdialog_extended(name, &path, &type, types, 2), 0);
    EXPECT_EQ(type, 0x4a534f4eu);
}

// After the start-up a window's Save As reaches the dialog layer's panel, and the services other
// start-up steps gave the windows stay.
TEST_F(FileDialogs, AWindowsSavePanelIsTheDialogLayersAfterTheStartUp)
{
    kiv::toolkit::SavePanelRequest request;
    request.start_folder = id_of(at("second"));
    request.name = "made.kivpat";
    request.types = {0x4a534f4e};
    request.default_type = 0x4a534f4e;
    script.answer = at("first") + "/made.kivpat";
    kiv::toolkit::SavePanelChoice choice;
    // Calls the function a window uses for its Save As and not the dialog layer itself. The Script
    // is reached only if the start-up has connected the two.
    ASSERT_TRUE(kiv::toolkit::show_save_panel(request, choice));
    ASSERT_EQ(script.shown(), 1);
    EXPECT_EQ(script.starts[0], at("second"));
    EXPECT_EQ(choice.name, "made.kivpat");
    EXPECT_EQ(choice.folder, id_of(at("first")));
    EXPECT_TRUE(kiv::toolkit::current_window_shell().external_editor);
}

}  // namespace
