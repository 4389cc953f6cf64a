// The program's console: each line of a text that spans several lines carries its source's
// name.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

TEST(Console, EveryLineOfATextCarriesTheSourceName)
{
    TempFolder folder;
    // "t" sends a symbol holding line breaks, "print" shows it.
    std::ofstream(folder.path() + "/lines.kivpat") << R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [0, 0, 60, 22]}},
        {"box": {"id": "obj-2", "kivclass": "newobj", "text": "t \"one\ntwo\r\n\nfour\"", "patching_rect": [0, 40, 60, 22]}},
        {"box": {"id": "obj-3", "kivclass": "newobj", "text": "print several", "patching_rect": [0, 80, 60, 22]}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]}})";
    const ProgramRun run = run_program(folder, "--until-idle lines.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "several: \"one\nseveral: two\nseveral: \nseveral: four\"\n");
}

}  // namespace
