// Deferred writing in the editor and in a runtime, and files that embed a bpatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kiv/jqueries.h"
#include "kiv/path.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/temp_folder.h"

namespace kiv::test {
namespace {

// Test fixture holding a patcher that has no file yet and a temporary folder of its own. The flags
// pick the target the layer is brought up for, so a derived fixture repeats the same set-up under
// another target.
class Writing : public ::testing::Test {
protected:
    explicit Writing(t_atom_ulong flags = KIV_TARGET_EDITOR) : layer(flags) {}
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        ASSERT_FALSE(tmp.dir.empty());
        p = new_patcher();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stops at a failed assertion, so p can still be null here.
        if (p)
            object_free(p);
    }
    // The patcher's file is the folder's file of that name.
    void own(const char* name)
    {
        char leaf[MAX_FILENAME_CHARS];
        short folder = 0;
        // locate splits the name into a folder number and a leaf name, the two forms in which a
        // patcher keeps its file.
        ASSERT_EQ(tmp.locate(name, &folder, leaf), 0);
        p->path = folder;
        p->filename = gensym(leaf);
    }

    // Members are built in this order and destroyed in reverse, so the console is there before the
    // layer starts and until after it has gone.
    Console console;
    PatcherLayer layer;
    TempFolder tmp;
    t_jpatcher* p = nullptr;
};

// Holds no quoted "patcher" key, so finding that key later shows that the file was written anew.
constexpr const char* kBefore = "kept as it was\n";

TEST_F(Writing, TheEditorSavesToThePatchersFile)
{
    tmp.write("mine.kivpat", kBefore);
    own("mine.kivpat");
    jpatcher_dowrite(p);
    EXPECT_NE(tmp.read("mine.kivpat").find("\"patcher\""), std::string::npos);
}

TEST_F(Writing, NoFileNoWrite)
{
    // own() was not called, so the patcher has no file name to save to.
    jpatcher_dowrite(p);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.dir));
}

class WritingInARuntime : public Writing {
protected:
    WritingInARuntime() : Writing(KIV_TARGET_RUNTIME | KIV_TARGET_RUNTIME_APP) {}
};

TEST_F(WritingInARuntime, NothingIsWritten)
{
    tmp.write("mine.kivpat", kBefore);
    own("mine.kivpat");
    jpatcher_dowrite(p);
    jpatcher_dowriteas(p);
    // The whole content is compared, so a truncated or partly written file fails too.
    EXPECT_EQ(tmp.read("mine.kivpat"), kBefore);
    EXPECT_TRUE(console.lines.empty());  // not even a failed save
}

TEST_F(Writing, FilesEmbeddingABpatcher)
{
    auto patcher_with = [](const std::string& boxes) {
        return "{\"patcher\": {\"boxes\": [" + boxes + "], \"lines\": []}}\n";
    };
    const std::string bp_embedded = R"({"box": {"kivclass": "bpatcher", "embed": 1}})";
    const std::string bp_linked = R"({"box": {"kivclass": "bpatcher", "embed": 0}})";
    // Sets embed to 1 on another class, so an answer that looked at embed alone would be 1 for
    // none.kivpat instead of 0.
    const std::string other = R"({"box": {"kivclass": "newobj", "embed": 1}})";
    struct Case {
        const char* name;
        std::string text;  // empty: no such file
        t_atom_long want;
    };
    // The first bpatcher in the list settles the answer: in first_decides.kivpat a linked one
    // precedes an embedded one and the result is 0.
    const Case cases[] = {
        {"embedded.kivpat", patcher_with(other + "," + bp_embedded), 1},
        {"first_decides.kivpat", patcher_with(bp_linked + "," + bp_embedded), 0},
        {"bare_entry.kivpat", patcher_with(R"({"kivclass": "bpatcher", "embed": 1})"), 1},
        {"none.kivpat", patcher_with(other), 0},
        // Entries that are no dictionaries are passed over, not read as ones.
        {"array_entries.kivpat", patcher_with(R"([1, 2], ["box", 3], )" + bp_embedded), 1},
        {"box_is_array.kivpat", patcher_with(R"({"box": [1, 2]}, )" + bp_embedded), 1},
        {"notjson.kivpat", "not a patcher", 0},
        {"missing.kivpat", "", 0},
    };
    for (const Case& c : cases) {
        if (!c.text.empty())
            tmp.write(c.name, c.text);
        EXPECT_EQ(jpatcher_file_contains_bpatcher(tmp.file(c.name).c_str()), c.want) << c.name;
    }
    // Neither long name belongs to a file, so both must give 0, whatever buffer the path passes
    // through.
    const std::string huge(3000, 'n');
    EXPECT_EQ(jpatcher_file_contains_bpatcher(huge.c_str()), 0);
    EXPECT_EQ(jpatcher_file_contains_bpatcher(std::string(2047, 'n').c_str()), 0);
    EXPECT_EQ(jpatcher_file_contains_bpatcher(nullptr), 0);
}

}  // namespace
}  // namespace kiv::test
