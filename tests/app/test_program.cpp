/*
 * Checks the kiv program from outside: by its command line, its exit code, its two output streams
 * and the symbols its executable exports. A test that runs it makes a TempFolder, puts there the
 * files its arguments name, and compares the ProgramRun that run_program returns. The codes
 * expected are 0 for success, 1 for a file that cannot be opened and 2 for an unknown option. The
 * tests share no state, so they may run in any order.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

TEST(Program, StartUpLinesReachTheConsoleOnlyWhenAskedFor)
{
    struct Case {
        const char* args;
        bool shown;
    };
    // A bare "--log" must show the same lines as "--log info", while "warn" must hide them just as
    // "off" and no option at all do.
    const Case cases[] = {
        {"--log info", true},
        {"--log", true},
        {"", false},
        {"--log warn", false},
        {"--log off", false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = run_program(folder, c.args);
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        // The two streams are joined, so the check does not depend on which of them carries a
        // line.
        const std::string output = run.out + run.err;
        for (const char* line : {"Kiv is starting: ", "-> obex_init()", "<- obex_init(): ",
                                 "<- external_loader_init(): ", "<- jpatcher_kernel_syms_init(): ",
                                 "Kiv is quitting"})
            EXPECT_EQ(output.find(line) != std::string::npos, c.shown) << line << "\n" << output;
    }
}

// Externals bind to the program's own copy of the kernel: the plug-in interface is in its
// dynamic symbol table.
TEST(Program, ExportsThePlugInInterface)
{
    // "-D" reads the dynamic table, which plug-ins are linked against, and "--defined-only" leaves
    // out symbols the program merely imports. The quotes keep a path with spaces in one shell
    // word.
    const std::string command = std::string("nm -D --defined-only '") + KIV_PROGRAM_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string table;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        table.append(chunk, n);
    // A failing nm gives a nonzero status here, so it is not mistaken for missing symbols below.
    ASSERT_EQ(pclose(pipe), 0);
    // " T " marks a global symbol in the code section. Together with the newline it makes the
    // whole name match: "post" is not found in a longer name that begins with it.
    for (const char* name : {"gensym", "post", "object_alloc", "class_new", "class_register", "class_addmethod",
                             "c_setup", "c_install", "external_load", "external_bundleload", "class_getpath",
                             "redirect_open", "redirect_close_and_post", "force_install", "syntax_addtoken",
                             "jbox_get_font_weight", "jbox_get_font_slant"})
        EXPECT_NE(table.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
    // The three families of named values.
    for (const char* family : {"arrayobj_", "stringobj_", "dictobj_"})
        for (const char* op : {"register", "unregister", "findregistered_retain", "release", "findregistered_clone",
                               "namefromptr"})
            EXPECT_NE(table.find(std::string(" T ") + family + op + "\n"), std::string::npos) << family << op;
}

TEST(Program, HelpAndVersionPrintAndSucceed)
{
    TempFolder folder;
    const ProgramRun help = run_program(folder, "--help");
    EXPECT_EQ(help.exit_code(), 0);
    // rfind with position 0 can match at the very start only, so this tests a prefix.
    EXPECT_EQ(help.out.rfind("Usage: kiv [OPTION]... [FILE]...\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ProgramRun version = run_program(folder, "--version");
    EXPECT_EQ(version.exit_code(), 0);
    EXPECT_EQ(version.out, "kiv 8.0.0\n");
    EXPECT_EQ(version.err, "");
    // The version the program prints is the one its log starts with.
    const ProgramRun logged = run_program(folder, "--log info");
    EXPECT_NE((logged.out + logged.err).find("Kiv is starting: 8.0.0"), std::string::npos);
}

TEST(Program, WrongArgumentsAreRefusedWithOneLineEach)
{
    struct Case {
        const char* args;
        int exit_code;
        const char* error;
    };
    // "patch.kvp/inner" fails because patch.kvp is a plain file. In the last row the first file
    // exists, yet one missing file refuses the whole run.
    const Case cases[] = {
        {"--bogus", 2, "kiv: unknown option '--bogus'\nTry 'kiv --help' for more information.\n"},
        {"missing.kvp", 1, "kiv: cannot open 'missing.kvp': No such file or directory\n"},
        {"sub", 1, "kiv: cannot open 'sub': it is a folder, not a file\n"},
        {"patch.kvp/inner", 1, "kiv: cannot open 'patch.kvp/inner': Not a directory\n"},
        {"patch.kvp missing.kvp", 1, "kiv: cannot open 'missing.kvp': No such file or directory\n"},
    };
    TempFolder folder;
    std::filesystem::create_directory(folder.path() + "/sub");
    std::ofstream(folder.path() + "/patch.kvp") << "{}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = run_program(folder, c.args);
        EXPECT_EQ(run.exit_code(), c.exit_code);
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
    }
    // The counterpart to the refusals: a patcher without boxes opens, has nothing to do and ends
    // with 0.
    std::ofstream(folder.path() + "/patch.kivpat") << R"({"patcher": {"boxes": [], "lines": []}})";
    const ProgramRun good = run_program(folder, "--until-idle patch.kivpat");
    EXPECT_EQ(good.exit_code(), 0) << good.err;
}

TEST(Program, UnreadableFileIsRefused)
{
    TempFolder folder;
    const std::string file = folder.path() + "/locked.kvp";
    std::ofstream(file) << "{}";
    // Mode 0 takes the read permission from the owner too; root could still read the file, so the
    // last argument below is true when the test runs as root.
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    const ProgramRun run = run_program(folder, "locked.kvp", geteuid() == 0);
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(run.err, "kiv: cannot open 'locked.kvp': Permission denied\n");
}

}  // namespace
