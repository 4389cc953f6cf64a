// Crash recovery in the started program: an edit writes the patcher's undo log into the Logs
// folder of the user's data folder, a restored untitled name keeps its number from new windows,
// the patcher views reach the workspace service, and a workspace that is not restored has its
// logs deleted through the patcher class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jloading.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/jwind_list.h"
#include "kiv/jworkspace.h"
#include "kiv/jundolog.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/objectnew.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "appobject/workspace_record.h"
#include "appobject/kivworkspace.h"

namespace {

namespace fs = std::filesystem;

// Each test gets freshly started layers and a temporary data folder of its own, so logs left by
// one test are not counted by the next.
class RecoveryWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override has to be in place before start_layers, so that whatever startup works out
        // from the data folder already sees the temporary one. logs() checks that this worked.
        data_home.emplace("XDG_DATA_HOME", folder.path());
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    }
    void TearDown() override
    {
        // The layers stop while the override still holds. Resetting it first would let shutdown
        // work with a different data folder from the one startup saw.
        kiv::app::stop_layers();
        data_home.reset();
    }

    // The Logs folder of the product folder under the data folder.
    fs::path logs() const
    {
        char out[MAX_PATH_CHARS] = {};
        EXPECT_EQ(path_toabsolutesystempath(undolog_folder(), "", out), 0);
        // rfind with start position 0 can match at the front alone, so this is a prefix test. If
        // it fails, the log folder lies outside the temporary folder and the tests would be
        // writing files elsewhere.
        EXPECT_EQ(std::string(out).rfind(folder.path(), 0), 0u) << out;
        return out;
    }

    // Picks files by the "stack-" prefix, so workspace.json in the same folder is not counted. A
    // missing folder gives an empty list, which lets a test check for "no log" before the first
    // one is written.
    std::vector<fs::path> stack_logs() const
    {
        std::vector<fs::path> out;
        // directory_iterator throws when the folder does not exist, so that case is tested first.
        if (fs::exists(logs()))
            for (const auto& e : fs::directory_iterator(logs()))
                if (e.path().filename().string().rfind("stack-", 0) == 0)
                    out.push_back(e.path());
        return out;
    }

    // Declared before data_home, so it is built first and destroyed last. The override refers to
    // this folder's path.
    kiv::test::TempFolder folder;
    // An optional, because the override starts in SetUp and has to end at a chosen moment in
    // TearDown, after the layers have stopped.
    std::optional<kiv::test::ScopedEnv> data_home;
};

TEST_F(RecoveryWorkspace, AnEditWritesTheLogAndFreeingThePatcherDeletesIt)
{
    t_dictionary* d = dictionary_fromjson(R"({"patcher": {"boxes": [
        {"box": {"id": "a", "kivclass": "newobj", "text": "+ 1", "patching_rect": [20, 20, 60, 22]}}], "lines": []}})");
    auto* p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("edited.kivpat", 0, d, 0, nullptr));
    object_free(d);
    ASSERT_NE(p, nullptr);
    t_dictionary* box =
        dictionary_fromjson(R"({"box": {"id": "b", "kivclass": "newobj", "text": "+ 2", "patching_rect": [20, 60, 60, 22]}})");
    atom av[2];
    atom_setlong(av, 0);
    atom_setobj(av + 1, box);
    object_method_typed(p->controller, gensym("newobjects"), 2, av, nullptr);
    object_free(box);
    // The edit by itself leaves no file. The queued work that sched_dequeue runs and the flush
    // after it both come before a log is expected.
    EXPECT_TRUE(stack_logs().empty());
    sched_dequeue();
    // The log's own thread writes the file.
    undolog_flush();

    const std::vector<fs::path> found = stack_logs();
    // An ASSERT, because found[0] is read below and must exist.
    ASSERT_EQ(found.size(), 1u);
    std::ifstream in(found[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"newobjects\""), std::string::npos) << text;
    // The log names the message that was sent and also its opposite, "removeobjects", so both
    // directions of the edit are on record.
    EXPECT_NE(text.find("\"removeobjects\""), std::string::npos) << text;
    // logname holds the bare file name without the folder, hence the comparison with filename().
    EXPECT_EQ(reinterpret_cast<t_jpatchercontroller*>(p->controller)->logname, found[0].filename().string());
    object_free(p);
    // The deletion is checked after a flush too, since the file work is done on the log's thread.
    undolog_flush();
    EXPECT_TRUE(stack_logs().empty());
}

TEST_F(RecoveryWorkspace, WorkspaceReachesTheViewsAndKeepsUntitledNumbers)
{
    auto& n = kiv::patcherview::neighbours();
    ASSERT_NE(n.inside_workspace_restore, nullptr);
    ASSERT_NE(n.workspace_removeclient, nullptr);
    EXPECT_FALSE(n.inside_workspace_restore());

    auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    // Builds the name a restored untitled patcher would carry, the prefix followed by 3.
    const std::string name = std::string(jwind_getuntitledprefix()) + "3";
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("name"), gensym(name.c_str()));
    jpatcher_restorefromkivworkspace_initpatcher(p, d);
    object_free(d);
    EXPECT_EQ(object_attr_getsym(p, gensym("name")), gensym(name.c_str()));
    // If numbering starts at 0 or 1, four new names in a row would reach 3, so one of them would
    // collide if the restored number were not kept back.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(jwind_nextuntitled(), gensym(name.c_str()));
    object_free(p);
}

TEST_F(RecoveryWorkspace, UnrestoredWorkspaceLosesItsLogsThroughThePatcherClass)
{
    fs::create_directories(logs());
    for (const char* n : {"stack-2022-02-02_02-02-02.log", "stack-2022-02-02_02-02-02[1].log"})
        std::ofstream(logs() / n) << "{}";
    // This file lies outside the Logs folder. The last log name in the dictionary below climbs out
    // with "../" steps, and the file has to survive that.
    std::ofstream(fs::path(folder.path()) / "keep.log") << "{}";
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(class_mess(c, gensym("restorefromkivworkspace")), nullptr);
    using restore_fn = void (*)(t_dictionary*, t_atom_long);
    // The cast through void* switches off type checking, so restore_fn has to match the registered
    // handler's parameters exactly.
    auto restore = reinterpret_cast<restore_fn>(reinterpret_cast<void*>(class_method(c, gensym("restorefromkivworkspace"))));
    t_dictionary* d = dictionary_fromjson(R"({"logfilename": "stack-2022-02-02_02-02-02.log",
        "subpatchers": {"obj-2": {"logfilename": "stack-2022-02-02_02-02-02[1].log"},
                        "obj-3": {"logfilename": "../../../keep.log"}}})");
    // The 0 selects the case where the workspace is not restored: the log named at the top and the
    // one named under obj-2 both go.
    restore(d, 0);
    object_free(d);
    EXPECT_TRUE(stack_logs().empty());
    EXPECT_TRUE(fs::exists(fs::path(folder.path()) / "keep.log"));
}

// What a crashed editing run left: only the patchers whose undo logs can bring edits back are
// offered, and the record is taken once.
TEST_F(RecoveryWorkspace, TheRecordGivesBackThePatchersWithLogsOnce)
{
    fs::create_directories(logs());
    // patcher-1 has a log of its own and patcher-3 has one in a subpatcher, so both qualify. The
    // other two name no log at either level. None of the named log files is created here, so the
    // choice rests on the record alone.
    std::ofstream(logs() / "workspace.json") << R"({
        "patcher-1": {"filepath": "root:/a.kivpat", "logfilename": "stack-2022-02-02_02-02-02.log"},
        "patcher-2": {"filepath": "root:/b.kivpat", "savedserialnumber": 3},
        "patcher-3": {"filepath": "root:/c.kivpat",
                      "subpatchers": {"obj-2": {"logfilename": "stack-2022-02-02_02-02-03.log"}}},
        "patcher-4": {"filepath": "root:/d.kivpat", "subpatchers": {"obj-2": {"savedserialnumber": 1}}}})";
    t_dictionary* taken = kiv::app::workspace_record_take();
    ASSERT_NE(taken, nullptr);
    long n = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(taken, &n, &keys), 0);
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i)
        names.emplace_back(keys[i]->name);
    // The names were copied into strings above because the key array goes here, before the
    // dictionary it came from.
    dictionary_freekeys(taken, n, keys);
    object_free(taken);
    EXPECT_EQ(names, (std::vector<std::string>{"patcher-1", "patcher-3"}));
    // Taking the record removes its file, which is why the second take returns null.
    EXPECT_FALSE(fs::exists(logs() / "workspace.json"));
    EXPECT_EQ(kiv::app::workspace_record_take(), nullptr) << "the record was given back twice";
}

TEST_F(RecoveryWorkspace, ARecordWithNothingToRestoreOffersNothing)
{
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no JSON", "stack-2022-02-02_02-02-02.log"},
        {"no patcher with a log", R"({"patcher-1": {"filepath": "root:/a.kivpat"}})"},
        {"a log name that is no entry of a patcher", R"({"logfilename": "stack-2022-02-02_02-02-02.log"})"},
        {"an empty log name", R"({"patcher-1": {"filepath": "root:/a.kivpat", "logfilename": ""}})"},
        {"empty", "{}"},
    };
    fs::create_directories(logs());
    for (const auto& c : cases) {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the record is taken. Opening it also cuts off what the previous case left.
        std::ofstream(logs() / "workspace.json") << c.text;
        t_dictionary* taken = kiv::app::workspace_record_take();
        EXPECT_EQ(taken, nullptr) << c.what;
        if (taken)
            object_free(taken);
    }
}

}  // namespace

namespace {

// The service's own state: restores counted in and out, data by name, and the copy kept while a
// quit might happen.
TEST_F(RecoveryWorkspace, TheServiceCountsRestoresAndKeepsDataByName)
{
    object* w = kiv::app::kivworkspace_getglobal();
    ASSERT_NE(w, nullptr);
    // Starts at 5 so that the 0 expected below proves the call wrote to it.
    char kind = 5;
    EXPECT_EQ(kiv::app::kivworkspace_inside_restore(w, &kind), 0);
    EXPECT_EQ(kind, 0);
    // Restores nest: two starts and one end leave a count of 1, and the second end brings it back
    // to 0.
    kiv::app::kivworkspace_set_inside_restore(w, 1);
    kiv::app::kivworkspace_set_inside_restore(w, 1);
    kiv::app::kivworkspace_set_inside_restore(w, 0);
    EXPECT_EQ(kiv::app::kivworkspace_inside_restore(w, nullptr), 1);
    kiv::app::kivworkspace_set_inside_restore(w, 0);
    EXPECT_EQ(kiv::app::kivworkspace_inside_restore(w, nullptr), 0);

    // A junk pointer that is never followed. It shows that a failed lookup sets the result to null
    // instead of leaving it alone.
    t_dictionary* found = reinterpret_cast<t_dictionary*>(1);
    EXPECT_NE(kiv::app::kivworkspace_getdata(w, gensym("never-stored"), &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(kiv::app::kivworkspace_getdata(w, gensym("x"), nullptr), -1);
    t_dictionary* d = dictionary_new();
    kiv::app::kivworkspace_adddata(w, gensym("x"), d);
    EXPECT_EQ(kiv::app::kivworkspace_getdata(w, gensym("x"), &found), 0);
    // The same pointer comes back, not a copy, and the test does not free d itself after handing
    // it over.
    EXPECT_EQ(found, d);

    // Might-quit clones the data; will-quit and cancelled free the clone.
    for (auto end : {&kiv::app::kivworkspace_notifywillquit, &kiv::app::kivworkspace_notifyquitcancelled}) {
        // Each round makes a new copy, so both ways of ending a quit are tested from the same
        // starting state.
        kiv::app::kivworkspace_notifymightquit(w);
        t_dictionary* copy = kiv::app::kivworkspace_quitcopy(w);
        ASSERT_NE(copy, nullptr);
        object* cloned = nullptr;
        // The copy stores each entry under a prefixed key: data added as "x" is found as
        // "kivworkspacedata-x".
        EXPECT_EQ(dictionary_getdictionary(copy, gensym("kivworkspacedata-x"), &cloned), 0);
        EXPECT_NE(cloned, nullptr);
        EXPECT_NE(cloned, reinterpret_cast<object*>(d));
        end(w);
        EXPECT_EQ(kiv::app::kivworkspace_quitcopy(w), nullptr);
    }
    kiv::app::kivworkspace_removedata(w, gensym("x"));
    EXPECT_NE(kiv::app::kivworkspace_getdata(w, gensym("x"), &found), 0);
}

}  // namespace
