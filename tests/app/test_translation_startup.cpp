// The program reads the translation files of the user's language at start-up, from
// "translations/<language>" beside it, later files replacing earlier entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/patcher_text.h"
#include "app/program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::TempFolder;

// Runs a copy of the program placed in the folder, with the language given, on a patcher
// holding a box of no known class.
ProgramRun run_in_language(const TempFolder& folder, const std::string& language)
{
    const fs::path program = KIV_PROGRAM_PATH;
    const std::string copy = folder.path() + "/kiv";
    std::error_code ec;
    fs::create_hard_link(program, copy, ec);
    if (ec)
        fs::copy_file(program, copy, ec);
    fs::create_directory_symlink(program.parent_path() / "resources", folder.path() + "/resources", ec);
    kiv::test::write_patcher(folder.path() + "/unknown.kivpat", {"nosuchthing"}, {});
    ProgramRun run;
    const std::string command = "cd '" + folder.path() + "' && XDG_DATA_HOME='" + folder.path() + "' LANGUAGE=" +
                                language + " timeout -s KILL 60 '" + copy + "' unknown.kivpat --until-idle >out 2>err";
    run.status = system(command.c_str());
    run.out = read_all(folder.path() + "/out");
    run.err = read_all(folder.path() + "/err");
    return run;
}

TEST(TranslationFilesAtStartUp, TheUsersLanguageRewordsTheProgramsTexts)
{
    struct Case {
        const char* language;
        const char* shown;
    };
    const Case cases[] = {{"fr", "nosuchthing: Objet inconnu\n"},
                          {"de", "nosuchthing: No such object\n"},
                          {"../fr", "nosuchthing: No such object\n"}};
    for (const Case& c : cases) {
        TempFolder folder;
        fs::create_directories(folder.path() + "/translations/fr");
        // Read in name order: the second file's entry wins; CR/LF line ends are taken.
        std::ofstream(folder.path() + "/translations/fr/1-objects.csv") << "No such object,Inconnu\r\n";
        std::ofstream(folder.path() + "/translations/fr/2-objects.csv")
            << "Close,Fermer\r\n\"No such object\",\"Objet inconnu\"\r\n";
        fs::create_directories(folder.path() + "/fr");
        std::ofstream(folder.path() + "/fr/objects.csv") << "No such object,Hors du dossier\n";
        const ProgramRun run = run_in_language(folder, c.language);
        EXPECT_EQ(run.exit_code(), 0) << c.language << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.language << "\n" << run.out;
        EXPECT_EQ(run.out.find("no interfaces folder"), std::string::npos) << c.language << "\n" << run.out;
    }
}

}  // namespace
