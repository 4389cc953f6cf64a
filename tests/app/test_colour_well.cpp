// The colour well and the interface colour editor in the program: a patcher with a colour well
// runs, and the editor set up after start-up has rows for the colours of the interface file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/jcolorwell.h"
#include "kiv/jtheme.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "patcher_text.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

TEST(ProgramColourWell, APatcherWithAColourWellRuns)
{
    TempFolder folder;
    write_patcher(folder.path() + "/well.kivpat", {"loadbang", "colorwell", "print done"}, {{0, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle well.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // No console line says the box could not be made.
    EXPECT_EQ(run.out, "done: bang\n");
}

TEST(AppColourEditor, HasRowsForTheInterfaceColours)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    EXPECT_NE(class_findbyname(gensym("box"), gensym("colorwell")), nullptr);
    // The program's interface colours (this test program has no interfaces folder beside it),
    // then the editor set up again as the colour command does.
    short interfaces = 0;
    char filename[4096] = "";
    const std::string folder = std::string(KIV_EXAMPLES_DIR) + "/../resources/interfaces/kivcolors.json";
    ASSERT_EQ(path_frompathname(folder.c_str(), &interfaces, filename), 0);
    jcolor_interface_fromfile(filename, interfaces);
    coloreditor_initclass();
    object* editor = coloreditor_get();
    ASSERT_NE(editor, nullptr);
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_attr_getnames(editor, &count, &names);
    std::vector<std::string> rows;
    for (t_atom_long i = 0; i < count; ++i)
        rows.emplace_back(names[i]->name);
    sysmem_freeptr(names);
    for (const char* row : {"toolbar_background_active", "patcher_background", "bgcolor", "textcolor"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
    double colour[4] = {0, 0, 0, 0};
    EXPECT_EQ(object_attr_getdouble_array(editor, gensym("toolbar_background_active"), 4, colour), 4);
    EXPECT_DOUBLE_EQ(colour[0], 0.16);
    kiv::app::stop_layers();
}

}  // namespace
