#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error
};

// Runs the kiv program with the arguments, its log folder in a fresh temporary folder.
ProgramRun run_program(const std::string& args)
{
    char folder[] = "/tmp/kiv_program_XXXXXX";
    ProgramRun run;
    if (!mkdtemp(folder))
        return run;
    const std::string command =
        std::string("XDG_DATA_HOME='") + folder + "' '" + KIV_PROGRAM_PATH + "' " + args + " 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
            run.output.append(buf, n);
        run.status = pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    return run;
}

TEST(Program, StartUpLinesReachTheConsoleOnlyWhenAskedFor)
{
    struct Case {
        const char* args;
        bool shown;
    };
    const Case cases[] = {
        {"--log info", true},
        {"--log", true},
        {"", false},
        {"--log warn", false},
        {"--log off", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = run_program(c.args);
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
        for (const char* line : {"Kiv is starting: ", "-> obex_init()", "<- obex_init(): ",
                                 "<- jpatcher_kernel_syms_init(): ", "Kiv is quitting"})
            EXPECT_EQ(run.output.find(line) != std::string::npos, c.shown) << line << "\n" << run.output;
    }
}

}  // namespace
