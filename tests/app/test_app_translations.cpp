// Interface translations and the application object's definition messages, through the
// program's own start-up: translations found in the shared product folder's "Translations", the
// saved choice read at start, its folders put on the search path, the "translation" preference,
// and "settranslation", "setcolor", "fileformat" and the registry messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/program_support.h"
#include "alerts/alerts.h"
#include "app/console_rows_support.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/filekind.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/jcolor.h"
#include "kiv/jrgba.h"
#include "kiv/locatefile.h"
#include "kiv/sysmem.h"
#include "kiv/object.h"
#include "kiv/pathcache.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "files/pathlist_internal.h"
#include "shell/startup.h"
#include "shell/translations.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::TempFolder;

// Builds a small translations folder on disk, starts the program's layers over it and checks what
// the application object loads, stores and refuses. SetUp only prepares the folder and points
// XDG_DATA_DIRS at it, so a test can write a saved choice with save_choice before it calls start,
// which is when a choice takes effect. Calling stop and then start plays a restart of the program.
// started_ tells TearDown whether layers are still running, and ja_ and settings_ keep the folders
// that results are compared with.
std::string read_file(const fs::path& p)
{
    // A file that cannot be opened gives an empty string, so a search in it finds nothing and the
    // check fails in the normal way.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string folder_of(short path)
{
    char dir[MAX_PATH_CHARS] = "";
    // Path 0 and a failed conversion both give an empty name, which does not equal the folder a
    // test expects.
    return path && path_toabsolutesystempath(path, "", dir) == 0 ? dir : "";
}

// A shared product folder of the test's own ("Translations" with a Japanese translation holding
// a quoted-pairs file, a comma-separated file, a help sub-folder and one interface file), and
// the program's layers started in the editing environment over it.
class Translations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string because the pointer from getenv need not survive the
        // setenv below. The optional stays empty when the variable was not set, so TearDown can
        // tell unset from empty.
        if (const char* old = std::getenv("XDG_DATA_DIRS"))
            saved_dirs_ = old;
        setenv("XDG_DATA_DIRS", shared_.path().c_str(), 1);
        const fs::path ja = fs::path(shared_.path()) / "Kiv 8" / "Translations" / "ja";
        fs::create_directories(ja / "help" / "ja-only");
        fs::create_directories(ja / "interfaces" / "deeper");
        std::ofstream(ja / "menus.txt") << "\"Close\" \"Tojiru\"\n";
        std::ofstream(ja / "objects.csv") << "No such object,Sonna obujekuto wa nai\r\n";
        // The content is a proper quoted pair, so "Open" stays untranslated because of the kind of
        // file and not because of what is in it.
        std::ofstream(ja / "notes.json") << "\"Open\" \"not a translation file\"\n";
        std::ofstream(ja / "interfaces" / "deeper" / "kivinterface.json") << "{}";
        fs::create_directories(fs::path(shared_.path()) / "Kiv 8" / "Translations" / "de");
        ja_ = ja;
    }

    void TearDown() override
    {
        if (started_)
            kiv::app::stop_layers();
        // The variable changes back only after the layers have stopped, so they see the test's
        // folder for as long as they run.
        if (saved_dirs_)
            setenv("XDG_DATA_DIRS", saved_dirs_->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }

    void start()
    {
        // The shared product folder is found anew for this test's own.
        kiv::files::path_target_flags_override(false, 0);
        kiv::app::CommandLine line;
        line.edit = true;
        // A failed ASSERT leaves only this helper, not the test that called it. started_ then
        // stays false and TearDown does not stop layers that never came up.
        ASSERT_EQ(kiv::app::start_layers(line), 0);
        started_ = true;
    }

    void stop()
    {
        kiv::app::stop_layers();
        started_ = false;
    }

    // The Settings folder's name, learnt from one start.
    fs::path settings()
    {
        // The name can be asked for only while the layers run, so the first call starts and stops
        // them once and later calls return the remembered name. That first call must come while
        // the layers are stopped, or it would start them a second time and then stop the test's
        // own run.
        if (settings_.empty()) {
            start();
            short path = 0;
            EXPECT_EQ(preferences_path(nullptr, 1, &path), 0);
            settings_ = folder_of(path);
            stop();
        }
        return settings_;
    }

    void save_choice(const char* json)
    {
        const fs::path folder = settings();
        // The old file goes first in either case, so a null json leaves no saved choice at all.
        fs::remove(folder / "translation2.kivpref");
        if (json)
            std::ofstream(folder / "translation2.kivpref") << json;
    }

    static object* app() { return static_cast<object*>(gensym("kiv")->binding); }

    static void send(const char* selector, const std::vector<atom>& av)
    {
        ASSERT_NE(app(), nullptr);
        object_method_typed(app(), gensym(selector), static_cast<long>(av.size()), const_cast<atom*>(av.data()),
                            nullptr);
    }

    static atom sym(const char* s)
    {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }

    static atom num(double v)
    {
        // Numbers go out as floats, also where a message takes a flag or a count.
        atom a;
        atom_setfloat(&a, v);
        return a;
    }

    static bool console_has(const std::string& text) { return kiv::test::console_count(text) > 0; }

    TempFolder shared_;
    fs::path ja_;
    fs::path settings_;
    std::optional<std::string> saved_dirs_;
    bool started_ = false;
};

TEST_F(Translations, TheSavedChoiceOfALanguageLoadsItsFiles)
{
    struct Case {
        const char* saved;  // the file's text, or null for no file
        bool translated;
        const char* current;
    };
    // A choice may be the full name with the code in brackets or the code alone. Text that names
    // no installed translation falls back to English. The current name is the bare code for "ja"
    // and "de", but the full "English (en)" for English.
    const Case cases[] = {
        {R"x({"current_translation": "日本語 (ja)"})x", true, "ja"},
        {R"x({"current_translation": "ja"})x", true, "ja"},
        {R"x({"current_translation": "English (en)"})x", false, "English (en)"},
        {R"x({"current_translation": "en"})x", false, "English (en)"},
        // An installed translation without files.
        {R"x({"current_translation": "Deutsch (de)"})x", false, "de"},
        {R"x({"current_translation": "../ja"})x", false, "English (en)"},
        {R"x({"current_translation": "fr"})x", false, "English (en)"},
        {R"x({"other": 1})x", false, "English (en)"},
        {nullptr, false, "English (en)"},
    };
    // Each row is a whole restart. Rows that expect plain text come after rows that loaded
    // Japanese, so they also show that stopping drops the loaded texts.
    for (const Case& c : cases) {
        save_choice(c.saved);
        start();
        EXPECT_STREQ(str_tr("No such object"), c.translated ? "Sonna obujekuto wa nai" : "No such object")
            << (c.saved ? c.saved : "no file");
        EXPECT_STREQ(str_tr("Close"), c.translated ? "Tojiru" : "Close") << (c.saved ? c.saved : "no file");
        // Only text and comma-separated files are read.
        EXPECT_STREQ(str_tr("Open"), "Open");
        EXPECT_STREQ(translation_currentname()->name, c.current);
        stop();
    }
}

TEST_F(Translations, TheChosenTranslationsFoldersJoinTheSearchPath)
{
    save_choice(R"x({"current_translation": "日本語 (ja)"})x");
    start();
    short help = 0;
    // ja-only lies below the translation's help folder, so finding it by its bare name shows that
    // the sub-folders of help are on the path too.
    ASSERT_EQ(path_nameinpath("ja-only", 0, &help), 0);
    EXPECT_EQ(fs::path(folder_of(help)), ja_ / "help" / "ja-only");
    // A file the translation has comes from its interfaces folder; another from the program's.
    short folder = 0;
    // The file itself lies one level down, in interfaces/deeper, yet the folder given back is
    // interfaces.
    EXPECT_EQ(translation_getinterfacepath("kivinterface.json", &folder), 0);
    EXPECT_EQ(fs::path(folder_of(folder)), ja_ / "interfaces");
    short untranslated = 0;
    // The program's own interfaces folder may not exist where the test runs. The outcome of this
    // lookup is therefore kept as the expected one: the same error, and folder 0 if it failed.
    const short err = path_sysnameinpath("interfaces", &untranslated);
    EXPECT_EQ(translation_getinterfacepath("kivstyles.json", &folder), err);
    EXPECT_EQ(folder, err == 0 ? untranslated : 0);
    stop();

    save_choice(R"x({"current_translation": "English (en)"})x");
    // err and untranslated still come from the first run, so the lookups after this restart must
    // give the same error and the same path number.
    start();
    EXPECT_NE(path_nameinpath("ja-only", 0, &help), 0);
    EXPECT_EQ(translation_getinterfacepath("kivinterface.json", &folder), err);
    EXPECT_EQ(folder, err == 0 ? untranslated : 0);
}

TEST_F(Translations, ThePreferenceOffersEachLanguageAndStoresTheChoice)
{
    save_choice(nullptr);
    // save_choice has already learnt the Settings folder, so the settings() calls below return the
    // remembered name and do not start the layers again.
    start();
    // Restoring the preferences at start wrote no choice.
    EXPECT_FALSE(fs::exists(settings() / "translation2.kivpref"));
    long ac = 0;
    atom* av = nullptr;
    // The choices are one string of quoted names: English first, then the installed folders de and
    // ja under their English names.
    EXPECT_EQ(kiv::app::translation_choices(), "\"English (en)\" \"German (de)\" \"Japanese (ja)\"");
    ASSERT_EQ(object_attr_getvalueof(app(), gensym("translation"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_STREQ(atom_getsym(av)->name, "English (en)");
    sysmem_freeptr(av);
    // The restart question is answered "Cancel": the choice waits for the next start.
    std::string asked;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        asked = r.message;
        return 1;
    });
    atom choice = sym("Japanese (ja)");
    object_attr_setvalueof(app(), gensym("translation"), 1, &choice);
    // The runner holds a reference to the local string asked, so it is taken out as soon as the
    // question has been put.
    kiv::app::set_alert_runner({});
    EXPECT_EQ(asked, "Restart Kiv?");
    // The choice is written at once, although the restart was turned down, and a console line says
    // that a restart is still needed.
    EXPECT_NE(read_file(settings() / "translation2.kivpref").find("\"Japanese (ja)\""), std::string::npos);
    EXPECT_TRUE(console_has("Restart Kiv to change Kiv Translation."));
    stop();
    // The choice takes effect at the next start.
    start();
    EXPECT_STREQ(str_tr("Close"), "Tojiru");
}

TEST_F(Translations, SetTranslationStoresKnownNamesAndRefusesOthers)
{
    save_choice(nullptr);
    start();
    // save_choice(nullptr) left no file, so a file found after this refused name could only have
    // come from the message.
    send("settranslation", {sym("xx (xx)")});
    EXPECT_TRUE(console_has("xx (xx): no such translation"));
    EXPECT_FALSE(fs::exists(settings() / "translation2.kivpref"));
    struct Case {
        std::vector<atom> args;
        const char* stored;
    };
    // A known code or full name is stored as it was given. English is stored as its full name
    // inside quotes of its own, both for "en" and for a message without atoms; the backslashes are
    // the JSON escapes as they stand in the file.
    const Case cases[] = {
        {{sym("ja")}, "\"ja\""},
        {{sym("en")}, "\"\\\"English (en)\\\"\""},
        {{}, "\"\\\"English (en)\\\"\""},
        {{sym("Deutsch (de)")}, "\"Deutsch (de)\""},
    };
    for (const Case& c : cases) {
        send("settranslation", c.args);
        const std::string saved = read_file(settings() / "translation2.kivpref");
        // The searched text includes the spaces around the colon, so this check also depends on
        // how the file is laid out.
        EXPECT_NE(saved.find(std::string("\"current_translation\" : ") + c.stored), std::string::npos)
            << c.stored << "\n" << saved;
    }
}

TEST_F(Translations, DefinitionMessagesCheckTheirAtoms)
{
    start();
    const t_jrgba grey{0.5, 0.5, 0.5, 1};
    ASSERT_NE(jcolor_new(gensym("inspector_disabled_text"), &grey, &grey, 0, "Disabled", "Inspector", ""), nullptr);
    // Read back and not assumed to be the grey above, so the comparison holds whatever value the
    // name has at this point.
    t_jrgba before{};
    jcolor_getcolor(gensym("inspector_disabled_text"), &before, nullptr);
    // Four numbers and no name, or a name and three numbers, set nothing.
    send("setcolor", {num(1), num(0), num(0), num(1), num(0)});
    send("setcolor", {sym("inspector_disabled_text"), num(1), num(0), num(0)});
    t_jrgba c{};
    jcolor_getcolor(gensym("inspector_disabled_text"), &c, nullptr);
    // Had the message with three numbers been taken, red would now be 1.
    EXPECT_EQ(c.red, before.red);
    send("setcolor", {sym("inspector_disabled_text"), num(1), num(0), num(0), num(1)});
    jcolor_getcolor(gensym("inspector_disabled_text"), &c, nullptr);
    EXPECT_DOUBLE_EQ(c.red, 1.0);
    EXPECT_DOUBLE_EQ(c.green, 0.0);

    // "fileformat": the fifth atom on are kinds, at most sixteen of them.
    std::vector<atom> args = {sym(".trx"), sym("TRXF"), num(0), sym("")};
    // Twenty kinds follow the four fixed atoms. trxkind0 to trxkind15 fill the sixteen places and
    // trxkind16 is the first one left out, which is why the checks below ask for 15 and 16.
    for (int i = 0; i < 20; ++i)
        args.push_back(sym(("trxkind" + std::to_string(i)).c_str()));
    send("fileformat", args);
    long count = 0;
    t_fourcc* types = nullptr;
    char owned = 0;
    EXPECT_EQ(filekind_getfiletypes(gensym("trxkind15"), &count, &types, &owned), 0);
    EXPECT_GE(count, 1);
    // owned says whether the array was allocated for the caller, who frees it only then.
    if (owned)
        sysmem_freeptr(types);
    // The array may just have been freed, so the pointer is cleared before it is passed to a call
    // that is expected to fail.
    types = nullptr;
    EXPECT_NE(filekind_getfiletypes(gensym("trxkind16"), &count, &types, &owned), 0);
    if (owned)
        sysmem_freeptr(types);

    // A single file joins and leaves the search path.
    TempFolder folder;
    const std::string file = folder.path() + "/lonely.kivpat";
    std::ofstream(file) << "{}";
    // The file sits alone in a temporary folder that was not put on the search path, so finding it
    // by name depends on this message.
    send("addfiletosearchpath", {sym(file.c_str())});
    char name[MAX_FILENAME_CHARS] = "lonely.kivpat";
    short found = 0;
    t_fourcc type = 0;
    EXPECT_EQ(locatefile_extended(name, &found, &type, nullptr, 0), 0);
    send("removefilefromsearchpath", {sym(file.c_str())});
    EXPECT_NE(locatefile_extended(name, &found, &type, nullptr, 0), 0);
}

}  // namespace
