// Chooser boxes in the program: a file kind and a collection listed from the file database of the
// search path, and a row played by a media player of an outside package on the preview outlet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::TempFolder;

// The folder's two sound files of three (one in a subfolder), announced, then the first of them
// on a bang; a collection of the user's names two of the folder's files and one that is nowhere:
// the two are listed. Turning factory content off populates the boxes once their outlets are
// joined.
TEST(ChooserInProgram, AFileKindAndACollectionFillFromTheSearchPathsFiles)
{
    TempFolder folder;
    fs::create_directories(folder.path() + "/sounds/inner");
    for (const char* name : {"sounds/kick.wav", "sounds/inner/snare.aiff", "sounds/notes.txt"})
        std::ofstream(folder.path() + "/" + name) << "x";
    const std::string settings = folder.path() + "/Norwend/kiv/Settings";
    fs::create_directories(settings);
    std::ofstream(settings + "/kivsearchpaths.txt") << "kiv setsearchpath 5 " << folder.path() << "/sounds mine;\r";
    // The user's collections folder of the program's run: only what this test made goes after it.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const fs::path documents = fs::path(home) / "Documents";
    const fs::path kivfolder = documents / "kiv";
    const bool made_documents = !fs::exists(documents);
    const bool made_kivfolder = !fs::exists(kivfolder);
    fs::create_directories(kivfolder / "collections");
    std::ofstream(kivfolder / "collections" / "Beats.kivcoll")
        << R"({"name": "Beats", "type": "filelist", "contents": ["snare.aiff", "notes.txt", "elsewhere.wav"]})";
    std::ofstream(folder.path() + "/kinds.kivpat") << kiv::test::program_patcher(
        program_box("obj-0", "newobj", "loadbang", 10) + "," +
            program_box("obj-1", "newobj", "t b factorycontent", 40) + "," +
            program_box("obj-2", "chooser", "", 70, R"(, "filekind": "audio", "autopopulate": 1, "factorycontent": 1)") +
            "," + program_box("obj-3", "newobj", "print kinds", 190) + "," +
            program_box("obj-4", "newobj", "print item", 220) + "," +
            program_box("obj-5", "chooser", "", 250, R"(, "collection": "Beats", "autopopulate": 1, "factorycontent": 1)") +
            "," + program_box("obj-6", "newobj", "print collected", 370),
        program_cord("obj-0", 0, "obj-1") + "," + program_cord("obj-1", 0, "obj-2") + "," +
            program_cord("obj-1", 1, "obj-2") + "," + program_cord("obj-2", 5, "obj-3") + "," +
            program_cord("obj-2", 1, "obj-4") + "," + program_cord("obj-1", 1, "obj-5") + "," +
            program_cord("obj-5", 5, "obj-6"));
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--until-idle --headless kinds.kivpat");
    std::error_code ec;
    fs::remove_all(kivfolder / "collections", ec);
    if (made_kivfolder)
        fs::remove_all(kivfolder, ec);
    if (made_documents)
        fs::remove_all(documents, ec);
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const size_t count = run.out.find("kinds: populate 2\n");
    ASSERT_NE(count, std::string::npos) << run.out << run.err;
    const bool first = run.out.find("item: kick.wav\n", count) != std::string::npos ||
                       run.out.find("item: snare.aiff\n", count) != std::string::npos;
    EXPECT_TRUE(first) << run.out << run.err;
    EXPECT_NE(run.out.find("collected: populate 2\n"), std::string::npos) << run.out << run.err;
}

// The player links itself when the cord is made; "play 1" loads row 1's text, turns looping
// off and starts it; while it plays it is polled and banged (it has no "automatic" on), and its
// first bang ends the run.
TEST(ChooserInProgram, APlayerOnThePreviewOutletPlaysTheRow)
{
    TempFolder folder;
    fs::copy(KIV_APP_TEST_BUNDLES "/zyt.movie.qvo", folder.path() + "/zyt.movie.qvo", fs::copy_options::recursive);
    std::ofstream(folder.path() + "/preview.kivpat") << kiv::test::program_patcher(
        program_box("obj-0", "newobj", "loadbang", 10) + "," + program_box("obj-1", "newobj", "pack play 1", 40) +
            "," + program_box("obj-2", "chooser", "", 70, R"(, "preview": 1, "items": ["one.mov", ",", "two.mov"])") +
            "," + program_box("obj-3", "newobj", "zyt.movie", 190) + "," +
            program_box("obj-4", "newobj", "print player", 220),
        program_cord("obj-0", 0, "obj-1") + "," + program_cord("obj-1", 0, "obj-2") + "," +
            program_cord("obj-2", 4, "obj-3") + "," + program_cord("obj-3", 0, "obj-4"));
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--headless preview.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.out << run.err;
    size_t at = 0;
    for (const char* line : {"player: read two.mov\n", "player: loop 0\n", "player: toggleplay\n", "player: bang\n"}) {
        at = run.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << run.out << run.err;
    }
}

}  // namespace
