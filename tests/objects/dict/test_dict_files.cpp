// Dict files: the suffix rule, reads and writes reported from the file outlet, the dialogs,
// and the watcher that re-reads a changed file.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dict_test_support.h"
#include "kiv/dicthooks.h"
#include "kiv/fileref.h"
#include "kiv/filewatcher.h"
#include "kiv/qelem.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Type codes handed to the suffix rule and the save dialog. In the rule, 0 stands for "no type
// chosen yet".
constexpr t_fourcc kJson = 0x4A534F4E;
constexpr t_fourcc kYaml = 0x59414D4C;
constexpr t_fourcc kDict = 0x44494354;

TEST(DictFiles, TheSuffixRuleAppendsAndChoosesTheFormat)
{
    struct Row {
        const char* name;
        t_fourcc type;
        const char* after;
        t_fourcc type_after;
    };
    // With type 0 a known suffix picks the type, and anything else, even .txt, gets .json
    // appended. With a type given, the suffix has to agree with it: data.yaml asked for as JSON
    // becomes data.yaml.json, while .yml is accepted for YAML as it stands. kDict leaves a name
    // without suffix alone.
    const Row rows[] = {
        {"data", 0, "data.json", kJson},
        {"data.json", 0, "data.json", kJson},
        {"data.yml", 0, "data.yml", kYaml},
        {"data.yaml", 0, "data.yaml", kYaml},
        {"data.txt", 0, "data.txt.json", kJson},
        {"data.yaml", kJson, "data.yaml.json", kJson},
        {"data.yml", kYaml, "data.yml", kYaml},
        {"data", kYaml, "data.yaml", kYaml},
        {"data", kDict, "data", kDict},
    };
    for (const Row& r : rows) {
        char name[MAX_FILENAME_CHARS];
        // The rule edits both the name and the type in place, so it works on a copy in a buffer of
        // full size and the row keeps its values for the messages.
        std::snprintf(name, sizeof name, "%s", r.name);
        t_fourcc type = r.type;
        dictobj_enforce_filesuffix(name, &type);
        EXPECT_STREQ(name, r.after) << r.name;
        EXPECT_EQ(type, r.type_after) << r.name;
    }
    // Never past the buffer.
    char full[MAX_FILENAME_CHARS];
    // Fills the buffer up to its last character before the terminator, which leaves no room for
    // ".json". The length must come back unchanged.
    std::memset(full, 'a', sizeof full - 1);
    full[sizeof full - 1] = '\0';
    t_fourcc type = 0;
    dictobj_enforce_filesuffix(full, &type);
    EXPECT_EQ(std::strlen(full), sizeof full - 1);
}

// A folder of its own under the test's temporary folder.
class DictFileCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset TMPDIR and an empty one both fall back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/dict_files_" + std::to_string(::getpid());
        // Clears what an earlier run with the same process id may have left, so that the checks
        // for missing files start from an empty folder.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        console().take();
    }
    void TearDown() override
    {
        // The hooks are shared by the whole program, and a test may have installed a struct from
        // its own stack. They are reset here even when an assertion ended that test early.
        dict_set_ui_hooks(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    // The whole file as text. A file that can't be opened gives an empty string, so the content
    // checks fail instead of crashing.
    std::string read(const char* name) const
    {
        std::ifstream in(path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir;
};

TEST_F(DictFileCase, WriteAddsTheSuffixAndReportsTheName)
{
    t_dictobj* x = dict_box("file_box");
    send(x, "set k 1");
    // Outlet 4 carries the file reports: the message, the file name, then 1 for success or 0 for
    // failure.
    Caught got(x, 4);
    const std::string data = path("data");
    send(x, ("write " + data).c_str());
    // The report has just the file name with the suffix added, while file_path keeps the full
    // path.
    EXPECT_EQ(got.log, Lines{"write data.json 1"});
    EXPECT_NE(read("data.json").find("\"k\" : 1"), std::string::npos) << read("data.json");
    EXPECT_EQ(x->file_path, gensym((data + ".json").c_str()));
    // Read back by the name without its suffix; "readany" takes the name as it is.
    send(x, "clear");
    got.log.clear();
    send(x, ("read " + data).c_str());
    EXPECT_EQ(box_json(x), R"({"k":1})");
    send(x, ("readany " + data).c_str());
    // read applies the same suffix rule as write and finds data.json. readany looks for "data"
    // itself, which does not exist, so it reports the name as it was given, folder included, and
    // 0.
    EXPECT_EQ(got.log, (Lines{"read data.json 1", "read " + data + " 0"}));
    EXPECT_EQ(console().first_error(), "file not found: " + data);
    got.disconnect();
    object_free(x);
}

TEST_F(DictFileCase, FileMessagesFromOtherThreadsWaitForTheMainThread)
{
    t_dictobj* x = dict_box("threaded_box");
    send(x, "set k 1");
    Caught got(x, 4);
    atom name;
    atom_setsym(&name, gensym(path("later.json").c_str()));
    // Joined before anything is checked, so the call has returned by then and the references
    // captured by the lambda are still valid.
    std::thread other([&] { object_method_typed(x, gensym("write"), 1, &name, nullptr); });
    other.join();
    // Nothing may have happened yet: the message is only queued until the main thread serves its
    // queue.
    EXPECT_FALSE(std::filesystem::exists(path("later.json")));
    EXPECT_TRUE(got.log.empty());
    // Serves the queue until the report arrives, but at most 20 times, so a lost message fails the
    // test and does not hang it.
    for (int i = 0; i < 20 && got.log.empty(); ++i)
        sched_dequeue();
    EXPECT_EQ(got.log, Lines{"write later.json 1"});
    EXPECT_TRUE(std::filesystem::exists(path("later.json")));
    got.disconnect();
    object_free(x);
}

TEST_F(DictFileCase, CancelledDialogsReportUnknown)
{
    t_dictobj* x = dict_box("dialog_box");
    Caught got(x, 4);
    // Without a file name each of these needs a dialog, and no hooks are installed in this test.
    // That ends like a cancelled dialog: the name <unknown> and 0.
    send(x, "write");
    send(x, "read");
    send(x, "export");
    EXPECT_EQ(got.log, (Lines{"write <unknown> 0", "read <unknown> 0", "export <unknown> 0"}));
    got.disconnect();
    object_free(x);
}

TEST_F(DictFileCase, DialogsGiveTheFileAndType)
{
    // The hook is a plain function pointer, so its lambda can't capture anything. A static can be
    // used inside it without a capture.
    static std::string folder;
    folder = dir;
    t_dict_ui_hooks hooks{};
    // Plays the user's part: it checks what the dialog is offered, then hands back a name without
    // suffix, the JSON type and the folder. Its result is that of the path lookup.
    hooks.saveas = [](const char* prompt, const t_fourcc* types, short ntypes, char* name, short* p,
                      t_fourcc* type) -> short {
        EXPECT_STREQ(prompt, "Export as file...");
        EXPECT_EQ(ntypes, 3);
        EXPECT_EQ(types[0], kDict);
        std::snprintf(name, MAX_FILENAME_CHARS, "chosen");
        *type = kJson;
        char file[MAX_FILENAME_CHARS];
        return path_frompathname(folder.c_str(), p, file);
    };
    dict_set_ui_hooks(&hooks);
    t_dictobj* x = dict_box("dialog_choice_box");
    send(x, "set a 2");
    Caught got(x, 4);
    send(x, "export");
    // The hook answered "chosen" with the JSON type, and the suffix rule made it chosen.json.
    EXPECT_EQ(got.log, Lines{"export chosen.json 1"});
    EXPECT_TRUE(std::filesystem::exists(path("chosen.json")));
    got.disconnect();
    object_free(x);
}

TEST_F(DictFileCase, YamlNamesWriteAndReadYaml)
{
    t_dictobj* x = dict_box("yaml_box");
    set_contents(x, R"({"a":1,"f":2.5,"s":"two words","n":{"list":[1,"x",{"deep":true}]}})");
    // The box's own form of the contents is the reference, so the comparison below covers only the
    // trip through YAML and not how the JSON above was first read.
    const std::string before = box_json(x);
    Caught got(x, 4);
    send(x, ("write " + path("data.yml")).c_str());
    // Top-level keys start at the first column, and keys as well as strings are written in quotes.
    EXPECT_EQ(read("data.yml").rfind("\"a\": 1\n", 0), 0u) << read("data.yml");
    EXPECT_NE(read("data.yml").find("\"s\": \"two words\""), std::string::npos) << read("data.yml");
    send(x, "clear");
    send(x, ("read " + path("data.yml")).c_str());
    EXPECT_EQ(got.log, (Lines{"write data.yml 1", "read data.yml 1"}));
    EXPECT_EQ(box_json(x), before);
    got.disconnect();
    object_free(x);
}

TEST_F(DictFileCase, AChangedFileIsReadAgainThroughTheWatcher)
{
    t_dictobj* x = dict_box("watched_box");
    send(x, "set v 1");
    const std::string data = path("watched.json");
    send(x, ("write " + data).c_str());
    // Writing the file is enough to start watching it; no read is needed first.
    ASSERT_NE(x->watcher, nullptr);
    EXPECT_TRUE(filewatcher_getstarted(x->watcher));
    t_filewatcher* watching = x->watcher;
    // Attached after the write, so the log and the count below hold only what the second read
    // causes.
    Caught got(x, 4);
    Modified m(x);
    {
        // The inner block closes the stream, which puts the text on disk before the box is told to
        // read it.
        std::ofstream out(data);
        out << "{ \"v\" : 2 }\n";
    }
    // The watcher's report, as it calls it on the main thread.
    object_method(x, gensym("filechanged"), const_cast<char*>("watched.json"),
                  reinterpret_cast<void*>(static_cast<t_atom_long>(x->file_path_id)));
    // This report carries the full path, unlike the one after a read message, which has the file
    // name alone.
    EXPECT_EQ(got.log, Lines{"read " + data + " 1"});
    EXPECT_EQ(box_json(x), R"({"v":2})");
    EXPECT_EQ(m.count(), 1);
    // Reading the file again must keep the running watcher and not replace it.
    EXPECT_EQ(x->watcher, watching);
    got.disconnect();
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
