// The kiv program and its application object: a preference set by a ";kiv" message in one
// editing run is in the file and read back by the next run, the video family's placeholder
// bound to "vexlin", and index messages answered by other layers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_support.h"
#include "support/eventually.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// A patcher in the older text form, whose lines before the patcher are messages to the objects
// bound to their first words, as a start-up text file's lines are.
void write_messages_then_patcher(const std::string& file, const std::string& messages)
{
    std::ofstream(file, std::ios::binary) << "kiv v2;\n" + messages +
                                                 "#N vpatcher 10 10 400 400;\n"
                                                 "#P newex 20 20 60 196617 print ran;\n"
                                                 "#P pop;\n";
}

// The file of that name under the folder (the program's user folders live there), or empty.
fs::path settings_file(const TempFolder& folder, const char* name)
{
    for (const auto& e : fs::recursive_directory_iterator(folder.path()))
        if (e.path().filename() == name)
            return e.path();
    return {};
}

fs::path preferences_file(const TempFolder& folder)
{
    return settings_file(folder, "kivpreferences.kivpref");
}

// Whether the JSON text has the key with a value beginning with value.
bool has_entry(const std::string& text, const char* key, const char* value)
{
    const auto at = text.find(std::string("\"") + key + "\"");
    if (at == std::string::npos)
        return false;
    const auto v = text.find_first_not_of(" \t\r\n:", at + std::strlen(key) + 2);
    return v != std::string::npos && text.compare(v, std::strlen(value), value) == 0;
}

TEST(PreferencesInProgram, APreferenceSetInOneEditingRunIsReadBackByTheNext)
{
    TempFolder folder;
    write_messages_then_patcher(folder.path() + "/set.txt", "kiv setoption overdrive 1;\n");
    const ProgramRun first = run_program(folder, "--edit --until-idle set.txt");
    ASSERT_EQ(first.exit_code(), 0) << first.err;
    const fs::path file = preferences_file(folder);
    ASSERT_FALSE(file.empty()) << first.out << first.err;
    EXPECT_EQ(file.parent_path().filename(), "Settings");
    EXPECT_TRUE(fs::is_directory(file.parent_path().parent_path() / "Logs")) << file;
    std::string text = read_all(file.string());
    ASSERT_TRUE(has_entry(text, "overdrive", "1")) << text;
    // A key of a later version and an obsolete key, added between the runs.
    const auto open = text.find('{', text.find("\"preferences\""));
    ASSERT_NE(open, std::string::npos) << text;
    text.insert(open + 1, "\"myfuturepref\": 5, \"setmixerasyncmode\": 1,");
    std::ofstream(file, std::ios::binary) << text;

    write_messages_then_patcher(folder.path() + "/plain.txt", "");
    const ProgramRun second = run_program(folder, "--edit --until-idle plain.txt");
    ASSERT_EQ(second.exit_code(), 0) << second.err;
    // The second run changed nothing: what it wrote at quit is what it read.
    const std::string after = read_all(file.string());
    EXPECT_TRUE(has_entry(after, "overdrive", "1")) << after;
    EXPECT_TRUE(has_entry(after, "myfuturepref", "5")) << after;
    EXPECT_EQ(after.find("setmixerasyncmode"), std::string::npos) << after;
    // No temporary file is left beside it.
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".kivtmp"), std::string::npos) << e.path();
}

// Preferences whose accessors do more than store: what a start-up file sets reaches the
// preferences file, and the video family's cache size the simple preferences file.
TEST(PreferencesInProgram, PreferencesSetByMessagesReachTheirFiles)
{
    TempFolder folder;
    write_messages_then_patcher(folder.path() + "/set.txt",
                                "kiv externaleditor /opt/editors/Scribe.app;\n"
                                "kiv kivurlproxyname http://someone:hidden@proxy.example:8080;\n"
                                "kiv defaultcachesize 2.5;\n");
    const ProgramRun run = run_program(folder, "--edit --until-idle set.txt");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const fs::path prefs = preferences_file(folder);
    ASSERT_FALSE(prefs.empty()) << run.out << run.err;
    const std::string text = read_all(prefs.string());
    EXPECT_TRUE(has_entry(text, "externaleditor", "\"Scribe\"")) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    const fs::path simple = settings_file(folder, "kivsimplepreferences.json");
    ASSERT_FALSE(simple.empty()) << run.out << run.err;
    EXPECT_TRUE(has_entry(read_all(simple.string()), "defaultcachesize", "2.5")) << read_all(simple.string());
    EXPECT_NE((run.out + run.err).find("the user name and password are not kept"), std::string::npos) << run.out;
}

// The default folder for projects names the "Projects" folder inside the folder given.
TEST(PreferencesInProgram, TheDefaultProjectsFolderIsTheProjectsFolderInTheFolderGiven)
{
    TempFolder folder;
    const fs::path mine = fs::path(folder.path()) / "Mine";
    fs::create_directories(mine);
    write_messages_then_patcher(folder.path() + "/set.txt", "kiv defaultprojectsfolder " + mine.string() + ";\n");
    const ProgramRun run = run_program(folder, "--edit --until-idle set.txt");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const fs::path prefs = preferences_file(folder);
    ASSERT_FALSE(prefs.empty()) << run.out << run.err;
    const std::string text = read_all(prefs.string());
    EXPECT_TRUE(has_entry(text, "defaultprojectsfolder", ("\"" + (mine / "Projects").string() + "\"").c_str()))
        << text;
}

// "showprefsfolder" hands the Settings folder to the system's opener, here a stand-in on the
// search path that records its arguments.
TEST(PreferencesInProgram, ShowingTheSettingsFolderHandsItToTheSystemsOpener)
{
    TempFolder folder;
    const fs::path bin = fs::path(folder.path()) / "bin";
    const fs::path opened = fs::path(folder.path()) / "opened";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened.string()
                                    << ".part' && mv '" << opened.string() << ".part' '" << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    write_messages_then_patcher(folder.path() + "/show.txt", "kiv showprefsfolder;\n");
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const ProgramRun run = run_program(folder, "--edit --until-idle show.txt");
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    ASSERT_TRUE(kiv::test::eventually([&] { return fs::exists(opened); })) << run.out << run.err;
    const fs::path prefs = preferences_file(folder);
    ASSERT_FALSE(prefs.empty()) << run.out << run.err;
    std::string given = read_all(opened.string());
    ASSERT_FALSE(given.empty());
    given.pop_back();
    EXPECT_EQ(given.find('\n'), std::string::npos) << "one argument: " << given;
    EXPECT_TRUE(fs::equivalent(given, prefs.parent_path())) << given;
}

TEST(PreferencesInProgram, TheVideoFamilysPlaceholderLoadsItOrDropsTheMessage)
{
    struct Case {
        const char* what;
        bool family;
        const char* expected;  // in the output, or null
    };
    const Case cases[] = {
        {"no family installed: dropped without a word", false, nullptr},
        {"the family loaded by the first message, which it then gets", true,
         "vexlinprobe: hello 2\nvexlinprobe: again 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        if (c.family)
            fs::copy(KIV_APP_TEST_BUNDLES "/zyt.matrix.qvo", folder.path() + "/zyt.matrix.qvo",
                     fs::copy_options::recursive);
        write_messages_then_patcher(folder.path() + "/video.txt", "vexlin hello 1 2;\nzyt again;\n");
        const ProgramRun run = run_program(folder, "--until-idle video.txt");
        ASSERT_EQ(run.exit_code(), 0) << run.err;
        const std::string all = run.out + run.err;
        EXPECT_EQ(all.find("could not initialize"), std::string::npos) << all;
        if (c.expected)
            EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        else
            EXPECT_EQ(run.out.find("vexlinprobe"), std::string::npos) << run.out;
    }
}

// Messages of the application object's index whose bodies are other layers' functions.
TEST(PreferencesInProgram, TheApplicationObjectHandsIndexMessagesToTheirLayers)
{
    TempFolder folder;
    write_messages_then_patcher(folder.path() + "/kinds.txt", "kiv dumpkinds;\n");
    const ProgramRun run = run_program(folder, "--until-idle kinds.txt");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("current kind mappings:"), std::string::npos) << run.out;
    EXPECT_EQ((run.out + run.err).find("doesn't understand"), std::string::npos) << run.out << run.err;
}

}  // namespace
