// The program reads the files of the translation saved as the user's choice at start-up, from the
// shared product folder's "Translations/<language>", later files replacing earlier entries.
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

// Runs the editing environment on a patcher holding a box of no known class, with the folder as
// its data and shared data folder: the choice saved once in the first run's Settings folder.
ProgramRun run_with_choice(const TempFolder& folder, const std::string& choice)
{
    kiv::test::write_patcher(folder.path() + "/unknown.kivpat", {"nosuchthing"}, {});
    const std::string env = "XDG_DATA_HOME='" + folder.path() + "/data' XDG_DATA_DIRS='" + folder.path() + "/shared' ";
    const std::string start = "cd '" + folder.path() + "' && " + env + "LANGUAGE=fr timeout -s KILL 60 '" +
                              KIV_PROGRAM_PATH + "' --edit unknown.kivpat --until-idle >out 2>err";
    ProgramRun run;
    if (!choice.empty()) {
        // A first run makes the Settings folder.
        if (system(start.c_str()) != 0)
            return run;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path() + "/data"))
            if (entry.is_directory() && entry.path().filename() == "Settings")
                std::ofstream(entry.path() / "translation2.kivpref") << "{\"current_translation\": \"" << choice << "\"}";
    }
    const std::string command = start;
    run.status = system(command.c_str());
    run.out = read_all(folder.path() + "/out");
    run.err = read_all(folder.path() + "/err");
    return run;
}

TEST(TranslationFilesAtStartUp, TheSavedChoiceRewordsTheProgramsTexts)
{
    struct Case {
        const char* language;
        const char* shown;
    };
    // The user's language alone (LANGUAGE=fr in every run) chooses nothing.
    const Case cases[] = {{"Français (fr)", "nosuchthing: Objet inconnu\n"},
                          {"", "nosuchthing: No such object\n"},
                          {"Deutsch (de)", "nosuchthing: No such object\n"},
                          {"../fr", "nosuchthing: No such object\n"}};
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string fr = folder.path() + "/shared/Kiv 8/Translations/fr";
        fs::create_directories(fr);
        // Read in name order: the second file's entry wins; CR/LF line ends are taken.
        std::ofstream(fr + "/1-objects.csv") << "No such object,Inconnu\r\n";
        std::ofstream(fr + "/2-objects.csv") << "Close,Fermer\r\n\"No such object\",\"Objet inconnu\"\r\n";
        fs::create_directories(folder.path() + "/shared/Kiv 8/fr");
        std::ofstream(folder.path() + "/shared/Kiv 8/fr/objects.csv") << "No such object,Hors du dossier\n";
        const ProgramRun run = run_with_choice(folder, c.language);
        EXPECT_EQ(run.exit_code(), 0) << c.language << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.language << "\n" << run.out;
        EXPECT_EQ(run.out.find("no interfaces folder"), std::string::npos) << c.language << "\n" << run.out;
    }
}

}  // namespace
