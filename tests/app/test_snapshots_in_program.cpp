// Patcher snapshots through the program: taken in a loaded patcher, saved with it, and after a
// reload in the kiv program still there and exported to a file by a patch message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kiv/atom.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/snapshots.h"
#include "program_layers_support.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::program_patcher;

// A parameter box, and an "if" box that sends the patcher the message exporting the first
// snapshot to the file when the patcher loads.
std::string snapshot_patcher_text(const std::string& exported)
{
    const std::string gain = R"(, "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": "Gain"})";
    const std::string boxes = program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-5", "newobj", "t 0", 40) +
                              ", " + program_box("obj-2", "newobj", "if $i1 == 0 then exportsnapshot 0 " + exported, 60) +
                              ", " + program_box("obj-3", "newobj", "thispatcher", 100) + ", " +
                              program_box("obj-4", "newobj", "array", 140, gain);
    const std::string lines =
        program_cord("obj-1", 0, "obj-5") + ", " + program_cord("obj-5", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-3");
    return program_patcher(boxes, lines);
}

using SnapshotsInProgram = kiv::test::ProgramLayersTest;

TEST_F(SnapshotsInProgram, ASnapshotSavedWithThePatcherIsThereAfterAReload)
{
    TempFolder original;
    TempFolder saved;
    const std::string exported = saved.path() + "/exported.kivsnap";
    std::ofstream(original.path() + "/snap.kivpat") << snapshot_patcher_text(exported);

    auto* p = static_cast<object*>(fileload("snap.kivpat", folder_id(original.path())));
    ASSERT_NE(p, nullptr);
    sched_dequeue();
    atom none;
    object_method_typed(p, gensym("addsnapshot"), 0, &none, nullptr);
    atom rename[2];
    atom_setlong(rename, 0);
    atom_setsym(rename + 1, gensym("First"));
    object_method_typed(p, gensym("setsnapshotname"), 2, rename, nullptr);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(p, gensym("getnumsnapshots"))), 1)
        << "a patcher with a parameter takes a snapshot";
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher*>(p), nullptr, "snap.kivpat", folder_id(saved.path()), 0), 0);
    object_free(p);
    const std::string text = read_all(saved.path() + "/snap.kivpat");
    EXPECT_NE(text.find("\"snapshotlist\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"First\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"autosave\""), std::string::npos) << text;

    const ProgramRun run = run_program(saved, "--until-idle snap.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string file = read_all(exported);
    EXPECT_NE(file.find("\"First\""), std::string::npos) << run.out << run.err;
    EXPECT_NE(file.find("\"patcher\""), std::string::npos) << file;
    EXPECT_EQ(file.find("fileref"), std::string::npos) << file;
}

// A patch asking to export a snapshot that does not exist is told so.
TEST(SnapshotsInProgramRun, ExportingWithoutASnapshotIsAnError)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/none.kivpat") << snapshot_patcher_text(folder.path() + "/x.kivsnap");
    const ProgramRun run = run_program(folder, "--until-idle none.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE((run.out + run.err).find("No valid snapshot position given."), std::string::npos) << run.out << run.err;
}

}  // namespace
