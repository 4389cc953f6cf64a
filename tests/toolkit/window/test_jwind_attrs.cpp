// Attributes forwarded to the owner, notices from the owner, the window's geometry, and saving.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "support/eventually.h"
#include "window_fixture.h"

namespace kiv::toolkit::test {
namespace {

// Drives a window object by attribute and message names and checks what reaches its owner, the
// fake window behind it and the save panel. A case makes an owner, then a window object for it,
// acts on one of the two and reads the other side: the owner's fields and log, the fake window's
// state, or the fixture's lists. Those lists are compared whole, so an extra entry fails a case as
// much as a lacking one, and steps that may have logged are cleared before the part that counts.
// The last case leaves windows aside and starts a real program through the workspace object.
TEST_F(WindowTest, ForwardedAttributesReadAndSetTheOwner)
{
    t_testowner* owner = new_owner("First");
    t_jwind* w = new_window(owner);
    EXPECT_EQ(object_attr_getsym(w, gensym("title")), gensym("First"));
    EXPECT_EQ(object_attr_setsym(w, gensym("title"), gensym("Second")), 0);
    EXPECT_EQ(owner->title, gensym("Second"));
    object_attr_setchar(w, gensym("dirty"), 1);
    EXPECT_EQ(owner->dirty, 1);
    // "filepath" is read here and set only at the owner.
    owner->filepath = gensym("/tmp/a.kivpat");
    // The path was written straight into the owner's field after the window was made, with no
    // notice sent, so this read passes only if the window asks the owner at that moment.
    EXPECT_EQ(object_attr_getsym(w, gensym("filepath")), gensym("/tmp/a.kivpat"));
    object_attr_setsym(w, gensym("filepath"), gensym("/elsewhere"));
    EXPECT_EQ(owner->filepath, gensym("/tmp/a.kivpat"));
}

TEST_F(WindowTest, OwnerChangesOfDirtyTitleAndColourUpdateTheWindow)
{
    t_testowner* owner = new_owner();
    new_window(owner);
    // The class stays for the process: a case run before added the attribute already.
    if (!class_attr_get(testowner_class(), gensym("bgcolor")))
        class_addattr(testowner_class(), attribute_new_long("bgcolor", gensym("long"), 0, 0));
    // Four attributes are touched but three updates expected, in the order of the touches:
    // "filename" reaches the window without making it redraw anything.
    for (const char* attr : {"dirty", "title", "bgcolor", "filename"})
        object_attr_touch(owner, gensym(attr));
    EXPECT_EQ(window_log, (std::vector<std::string>{"updateDirty", "updateTitle", "updateBackgroundColor"}));
}

TEST_F(WindowTest, GettersFailWithoutOwnerOrWindowButSizeAndRectAnswerZeros)
{
    // With this off the window object is still made, but nothing stands behind it. Attributes that
    // describe the window then fail with -1, while "rect" and "size" still answer, with four and
    // two zeros.
    make_windows = false;
    t_jwind* bare = new_window(new_owner());
    ASSERT_NE(bare, nullptr);
    t_atom_long ac = 0;
    atom* av = nullptr;
    for (const char* attr : {"hasgrow", "hastitlebar", "floating", "hasmenu", "minimized"})
        EXPECT_EQ(object_attr_getvalueof(bare, gensym(attr), &ac, &av), -1) << attr;
    EXPECT_EQ(numbers(bare, "rect"), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(numbers(bare, "size"), (std::vector<double>{0, 0}));
    EXPECT_NE(object_attr_setchar(bare, gensym("hasgrow"), 1), 0);

    make_windows = true;
    t_testowner* owner = new_owner();
    t_jwind* w = new_window(owner);
    // The owner goes first here and the window object lives on, so the owner must no longer point
    // to it.
    owner->window = nullptr;
    // The last entry is this owner because none was made after it. It leaves the list before it is
    // freed, or the list would keep a dangling pointer.
    owners.pop_back();
    object_free(owner);
    // Nothing in the case tells the window that its owner went: freeing the owner has to clear
    // both this pointer and the one the fake window answers.
    EXPECT_EQ(w->owner, nullptr);
    EXPECT_EQ(fake(w).owner(), nullptr);
    EXPECT_EQ(object_method(w, gensym("externaleditor_enabled")), nullptr);
    EXPECT_EQ(object_attr_getvalueof(w, gensym("title"), &ac, &av), -1);
    EXPECT_NE(object_attr_setsym(w, gensym("title"), gensym("x")), 0);
    object_free(w);
}

TEST_F(WindowTest, RectanglesRoundHalvesUpAndAddTheWindowFrame)
{
    t_jwind* w = new_window(new_owner());
    FakeWindow& f = fake(w);
    atom r[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(r + i, std::vector<double>{-10.5, 20.4999, 300.5, 200}[static_cast<size_t>(i)]);
    ASSERT_EQ(object_attr_setvalueof(w, gensym("rect"), 4, r), 0);
    // Halves go up, not away from zero: -10.5 becomes -10, 300.5 becomes 301, and 20.4999 becomes
    // 20. The frame then adds 22 at the top, so y is 20 - 22 = -2 and the height 200 + 22 = 222.
    EXPECT_EQ(f.getBounds(), juce::Rectangle<int>(-10, -2, 301, 222));
    // Reading answers the bounds with the frame, so y and height differ from the values that were
    // set.
    EXPECT_EQ(numbers(w, "rect"), (std::vector<double>{-10, -2, 301, 222}));
    // Too few values change nothing.
    EXPECT_NE(object_attr_setvalueof(w, gensym("rect"), 3, r), 0);
    EXPECT_NE(object_attr_setvalueof(w, gensym("size"), 1, r), 0);
    EXPECT_EQ(f.getBounds(), juce::Rectangle<int>(-10, -2, 301, 222));

    double out[4] = {};
    // The result comes back as a pointer-sized value and is cast to a number. It runs against the
    // attribute calls, where 0 is success: -1 comes with a filled array, 0 with a null one.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("getrect"), out)), -1);
    EXPECT_EQ(out[2], 301);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("getrect"), nullptr)), 0);
}

TEST_F(WindowTest, FullScreenGivesBorderAndSizingAndTakesThemBackAfter)
{
    t_jwind* w = new_window(new_owner());
    FakeWindow& f = fake(w);
    // Sizing, floating and plain all start opposite to what full screen needs, so each must be
    // changed on entry and put back on exit.
    f.setResizable(false, false);
    f.floating = true;
    f.plain = true;
    window_log.clear();
    ASSERT_EQ(object_attr_setchar(w, gensym("fullscreen"), 1), 0);
    EXPECT_TRUE(f.full);
    EXPECT_FALSE(f.floating);
    EXPECT_FALSE(f.plain);
    EXPECT_TRUE(f.isResizable());
    EXPECT_EQ(object_attr_getlong(w, gensym("fullscreen")), 1);

    // The message takes the flag as its second argument, after a null first one; 0 leaves full
    // screen as the attribute would.
    object_method(w, gensym("fullscreen"), nullptr, reinterpret_cast<void*>(0));
    EXPECT_FALSE(f.full);
    EXPECT_TRUE(f.floating);
    EXPECT_TRUE(f.plain);
    EXPECT_FALSE(f.isResizable());
    // Each switch turns rebuilds off around its changes and on again after them: one pair for
    // entering, one for leaving.
    EXPECT_EQ(window_log, (std::vector<std::string>{"rebuilds off", "rebuilds on", "rebuilds off", "rebuilds on"}));

    // A window that was an ordinary one stays so.
    f.plain = false;
    f.floating = false;
    f.setResizable(true, false);
    // What is restored must be the state at this entry. Values kept from the first round would
    // make the window floating and plain again.
    object_attr_setchar(w, gensym("fullscreen"), 1);
    object_attr_setchar(w, gensym("fullscreen"), 0);
    EXPECT_FALSE(f.floating);
    EXPECT_FALSE(f.plain);
    EXPECT_TRUE(f.isResizable());
}

// Saving, with the user's support folder in a temporary folder that has an Examples folder.
class WindowSave : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        home = WindowKernel::home();
        char support[MAX_PATH_CHARS] = {};
        ASSERT_EQ(path_toabsolutesystempath(path_appsupport_kivfolder(), "", support), 0);
        examples = std::string(support) + "/Examples";
        std::filesystem::create_directories(examples);
        // An empty file will do: the cases use its name and folder, not its contents.
        fclose(fopen((examples + "/demo.kivpat").c_str(), "w"));
    }

    std::string home;
    std::string examples;
};

TEST_F(WindowSave, AnExamplesFileIsSavedElsewhereStartingInTheUserFolder)
{
    t_testowner* owner = new_owner();
    owner->filepath = gensym((examples + "/demo.kivpat").c_str());
    t_jwind* w = new_window(owner);
    // No choice is set up yet, so the panel ends without a file and the save fails; the owner's
    // log stays empty.
    EXPECT_EQ(jwind_save(w), -1);
    ASSERT_FALSE(console().lines.empty());
    EXPECT_NE(console().lines.back().find("Please save Examples to a new location"), std::string::npos);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].start_folder, path_userkivfolder());
    EXPECT_EQ(panels[0].name, "demo.kivpat");
    EXPECT_TRUE(owner->log->empty());

    // A chosen file goes to the owner.
    panel_chooses = true;
    panel_choice = {"copy.kivpat", path_userkivfolder(), 0};
    EXPECT_EQ(jwind_saveas(w), 0);
    // The line ends in 0 for a file chosen in the panel; a save to the owner's own save path ends
    // in 1.
    EXPECT_EQ(*owner->log, std::vector<std::string>{"saveto copy.kivpat " + std::to_string(path_userkivfolder()) + " 0"});
}

TEST_F(WindowSave, RawsaveThatHandlesTheSaveDecides)
{
    t_testowner* owner = new_owner("Scratch", "testowner_rawsave");
    owner->rawsave_handled = 1;
    owner->rawsave_result = 7;
    t_jwind* w = new_window(owner);
    // The 7 is the owner's own result, passed on unchanged.
    EXPECT_EQ(jwind_save(w), 7);
    EXPECT_EQ(*owner->log, std::vector<std::string>{"rawsave"});
    EXPECT_TRUE(panels.empty());
}

TEST_F(WindowSave, ASaveFilePathIsSavedToWithTheFlag)
{
    t_testowner* owner = new_owner();
    const std::string file = home + "/kept.kivpat";
    fclose(fopen(file.c_str(), "w"));
    owner->savefilepath = gensym(file.c_str());
    t_jwind* w = new_window(owner);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("save"))), 0);
    short folder = 0;
    char name[MAX_FILENAME_CHARS] = {};
    // The owner is given a folder number and a name, so the full path is split the same way to
    // build the expected line.
    ASSERT_EQ(path_frompathname(file.c_str(), &folder, name), 0);
    EXPECT_EQ(*owner->log, std::vector<std::string>{"saveto kept.kivpat " + std::to_string(folder) + " 1"});
    EXPECT_TRUE(panels.empty());
}

// The workspace's "open" starts the editor program itself, named by a full path, with the file's
// full path as its one argument: no shell reads either. A program that cannot start is reported.
TEST_F(WindowTest, WorkspaceOpenStartsTheEditorWithoutAShellAndReportsOneThatCannotStart)
{
    namespace fs = std::filesystem;
    // The folder and the editor both have a space in their names: a command line split at spaces
    // would not find the program.
    const fs::path dir = fs::path(WindowKernel::home()) / "workspace launch";
    fs::create_directories(dir);
    const fs::path editor = dir / "my editor";
    // The script writes its first argument, unchanged and without a newline, to a file beside
    // itself, where the case can compare it.
    std::ofstream(editor) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/got\"\n";
    fs::permissions(editor, fs::perms::owner_all);
    // A shell would expand, split or run parts of this name; it arrives literally only as a plain
    // argument.
    const std::string name = "$(touch pwned); a|b `x`.txt";
    std::ofstream(dir / name) << "x";
    short folder = 0;
    char file[MAX_FILENAME_CHARS] = {};
    ASSERT_EQ(path_frompathname((dir / name).c_str(), &folder, file), 0);
    object* workspace = static_cast<object*>(object_new(gensym("nobox"), gensym("workspace")));
    ASSERT_NE(workspace, nullptr);
    auto open = [&](const fs::path& program) {
        object_method(workspace, gensym("open"), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)), file,
                      gensym(program.c_str()));
    };
    const auto got = [&] {
        std::ifstream in(dir / "got");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    console().lines.clear();
    open(editor);
    // The editor runs as a process of its own, so its output is polled for. A file not there yet,
    // or still empty, reads as an empty string and just means another try.
    ASSERT_TRUE(kiv::test::eventually([&] { return got() == (dir / name).string(); })) << got();
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_TRUE(console().lines.empty());

    for (const fs::path& missing : {dir / "no such editor", fs::path("kiv-no-such-editor")}) {
        console().lines.clear();
        open(missing);
        // There is no wait here: the failure to start must be reported by the time "open" returns,
        // once for each program.
        ASSERT_EQ(console().lines.size(), 1u) << missing;
        EXPECT_NE(console().lines.back().find(missing.string() + ": could not start"), std::string::npos)
            << console().lines.back();
    }
    object_free(workspace);
}

}  // namespace
}  // namespace kiv::toolkit::test
