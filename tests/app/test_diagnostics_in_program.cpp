// The program's documentation and diagnostic messages, sent by a start-up text: the results
// reach the terminal, the web page reaches the system's opener (a stand-in on the search path)
// as its one argument, and the refused tests leave the run to end normally.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_support.h"
#include "support/eventually.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::ScopedEnv;
using kiv::test::run_program;
using kiv::test::TempFolder;

TEST(DiagnosticsInProgram, MessagesToKivReportAndOpenPagesWithoutAShell)
{
    TempFolder folder;
    const fs::path bin = fs::path(folder.path()) / "bin";
    const fs::path opened = fs::path(folder.path()) / "opened";
    fs::create_directories(bin);
    // The stand-in opener writes each argument on a line of its own.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened.string() << ".part' && mv '"
                                    << opened.string() << ".part' '" << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    std::ofstream(folder.path() + "/diag.txt", std::ios::binary)
        << "kiv v2;\n"
           "kiv test3floats 1.5 2.5 3.5;\n"
           "kiv goto 1 1 1970;\n"
           "kiv crash;\n"
           "kiv debugbreak;\n"
           "kiv mempagetest;\n"
           "kiv debug 1;\n"
           "kiv showdoc no-such-page;\n"
           "kiv openweb;\n"
           "kiv launchbrowser \"https://example.org/a b&c=$(touch pwned)\";\n"
           "#N vpatcher 10 10 400 400;\n"
           "#P newex 20 20 60 196617 print ran;\n"
           "#P pop;\n";
    const ScopedEnv path("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    const ScopedEnv zone("TZ", "UTC");
    const ProgramRun run = run_program(folder, "--headless --until-idle diag.txt");
    ASSERT_EQ(run.exit_code(), 0) << run.out << run.err;
    for (const char* line : {"kiv: f1=1.500000, f2=2.500000, f3=3.500000\n", "kiv: 7c25b080\n",
                             "kiv: turning on debugging\n", "kiv: kiv showweb needs URL/filename\n",
                             "kiv: crash: this test is not offered (it would harm the running program)\n",
                             "kiv: mempagetest: this test is not offered (it would harm the running program)\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    ASSERT_TRUE(kiv::test::eventually([&] { return fs::exists(opened); })) << run.out << run.err;
    EXPECT_EQ(read_all(opened.string()), "https://example.org/a b&c=$(touch pwned)\n");
    EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "pwned"));
}

}  // namespace
