// The undo log: its name and place, what it holds between the saved and the present state (also
// once the saved state left the stacks), its deletion, the replay after a crash (undone saved
// edits, unsaved edits, both), the recovery switch, unreadable and hostile logs, and making or
// adopting a log while the writer is busy.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>

#include "edits_fixture.h"
#include "log_folder.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/jundolog.h"
#include "kiv/jworkspace.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "undo/log_writer.h"

namespace undolog_test {

using namespace edits_test;
namespace fs = std::filesystem;

int s_changes = 0;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

t_atom_long always_client(object*)
{
    return 1;
}

void count_change(object*)
{
    ++s_changes;
}

// A log folder of its own; the workspace service counts the changes it is told of.
class UndoLog : public Edits {
protected:
    void SetUp() override
    {
        ASSERT_NE(logs.folder, 0);
        undolog_setrecoverydisabled(0);
        t_workspace_hooks h{};
        h.hasclient = &always_client;
        h.notifychange = &count_change;
        previous = workspace_sethooks(&h);
        s_changes = 0;
        open(json_box("a", "+ 1", 20, 20));
    }
    void TearDown() override
    {
        Edits::TearDown();
        // The freed controller's log is deleted by the log's writer: done before the folder goes.
        undolog_flush();
        undolog_setrecoverydisabled(0);
        workspace_sethooks(&previous);
    }

    void add_box(const char* id, double y)
    {
        ASSERT_EQ(insert(0, json_box(id, "+ 1", 20, y)), 0);
        added += "," + json_box(id, "+ 1", 20, y);
    }
    // The boxes of the patcher as its file holds them once saved.
    std::string saved_file() const { return added; }
    // Runs the writer and waits for the file it asks for.
    void write_log()
    {
        undomanager_doupdatelogfile(ctl->undomanager);
        undolog_flush();
    }
    void save() { p->savedserial = jpatchercontroller_topserialnumber(ctl); }
    fs::path log_path() const { return dir / "logs" / ctl->logname; }
    t_atom_long boxes() const { return linklist_getsize(p->boxes); }
    t_atom_long stack(bool undo) const
    {
        return linklist_getsize(undo ? ctl->undomanager->undostack : ctl->undomanager->redostack);
    }

    // The serials of one stack of the log file, top first.
    std::vector<t_atom_long> logged(const char* which) const
    {
        std::vector<t_atom_long> out;
        t_dictionary* d = nullptr;
        undolog_flush();
        if (dictionary_read(ctl->logname, folder, &d) != 0 || !d)
            return out;
        object* undo = nullptr;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getdictionary(d, gensym("undo"), &undo) == 0 &&
            dictionary_getatoms(reinterpret_cast<t_dictionary*>(undo), gensym(which), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) {
                t_atom_long serial = 0;
                dictionary_getlong(static_cast<t_dictionary*>(atom_getobj(av + i)), gensym("serialnumber"), &serial);
                out.push_back(serial);
            }
        object_free(d);
        return out;
    }

    // Frees the patcher as a crash would leave its log: the file stays.
    std::string crash()
    {
        const std::string name = ctl->logname;
        undolog_flush();
        const std::string text = read_file(log_path());
        object_free(p);
        p = nullptr;
        ctl = nullptr;
        undolog_flush();
        std::ofstream(dir / "logs" / name, std::ios::binary) << text;
        return name;
    }

    // Reopens the saved patch and hands it the log, as the recovery workspace does.
    void recover(const std::string& saved, const std::string& logname, t_atom_long savedserial)
    {
        open(saved);
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("logfilename"), gensym(logname.c_str()));
        dictionary_appendlong(d, gensym("savedserialnumber"), savedserial);
        jpatcher_restorefromkivworkspace_initpatcher_withdictionary(p, d);
        object_free(d);
    }

    LogFolder logs;
    const fs::path& dir = logs.dir;
    const short& folder = logs.folder;
    t_workspace_hooks previous{};
    std::string added = json_box("a", "+ 1", 20, 20);
};

TEST_F(UndoLog, NameCarriesTheTimeAndACounterWithinOneSecond)
{
    const std::regex stamp(R"(stack-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log)");
    t_jpatcher* other = kiv::test::load_patch(R"({"patcher": {"boxes": [], "lines": []}})");
    auto* second = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(other)));
    // Both made within one second: retried when a second boundary falls between them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        jpatchercontroller_createlogfile(ctl);
        jpatchercontroller_createlogfile(second);
        const std::string first = ctl->logname;
        ASSERT_TRUE(std::regex_match(first, stamp)) << first;
        EXPECT_EQ(ctl->logpath, folder);
        EXPECT_TRUE(fs::exists(log_path()));
        if (std::string(second->logname) == first.substr(0, first.size() - 4) + "[1].log")
            break;
        ASSERT_LT(attempt, 4) << second->logname;
        for (t_jpatchercontroller* c : {ctl, second}) {
            path_deletefile(c->logname, c->logpath);
            c->logpath = 0;
            c->logname[0] = 0;
        }
    }
    EXPECT_EQ(s_changes, 2);
    // A controller that has a log keeps it.
    const std::string kept = ctl->logname;
    jpatchercontroller_createlogfile(ctl);
    EXPECT_EQ(ctl->logname, kept);
    object_free(other);
    undolog_flush();
    EXPECT_FALSE(fs::exists(dir / "logs" / (kept.substr(0, kept.size() - 4) + "[1].log")));
}

TEST_F(UndoLog, HoldsOnlyUnsavedEditsAndGoesWhenTheyAreUndone)
{
    add_box("b", 60);
    save();
    add_box("c", 100);
    add_box("d", 140);
    EXPECT_EQ(ctl->logname[0], 0);
    write_log();
    ASSERT_NE(ctl->logname[0], 0);
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{3, 2}));
    EXPECT_TRUE(logged("redostack").empty());
    EXPECT_EQ(s_changes, 1);
    // No temporary file is left beside the log.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "logs"), fs::directory_iterator()), 1);

    jpatchercontroller_undo_or_redo(ctl, 1);
    jpatchercontroller_undo_or_redo(ctl, 1);
    const fs::path was = log_path();
    write_log();
    EXPECT_FALSE(fs::exists(was));
    EXPECT_EQ(ctl->logname[0], 0);
    EXPECT_EQ(ctl->logpath, 0);
    EXPECT_EQ(s_changes, 2);
}

TEST_F(UndoLog, EditsScheduleTheWriterThatRunsOnce)
{
    add_box("b", 60);
    add_box("c", 100);
    sched_dequeue();
    ASSERT_NE(ctl->logname[0], 0);
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{2, 1}));
    EXPECT_EQ(s_changes, 1);
}

// A patcher freed while its write is scheduled takes the write with it.
TEST_F(UndoLog, FreeingThePatcherCancelsItsScheduledWrite)
{
    add_box("b", 60);
    object_free(p);
    p = nullptr;
    ctl = nullptr;
    sched_dequeue();
    EXPECT_TRUE(fs::is_empty(dir / "logs"));
}

TEST_F(UndoLog, ReplayRestoresUndoneSavedEditsOnTheRedoStack)
{
    add_box("b", 60);
    add_box("c", 100);
    add_box("d", 140);
    save();
    const std::string saved = saved_file();
    jpatchercontroller_undo_or_redo(ctl, 1);
    jpatchercontroller_undo_or_redo(ctl, 1);
    write_log();
    EXPECT_EQ(logged("redostack"), (std::vector<t_atom_long>{2, 3}));

    const std::string name = crash();
    recover(saved, name, 3);
    EXPECT_EQ(boxes(), 2);
    EXPECT_EQ(stack(true), 0);
    ASSERT_EQ(stack(false), 2);
    EXPECT_GT(ctl->undomanager->serialcounter, 3);
    EXPECT_EQ(ctl->undomanager->recovering, 0);
    // The redo stack works as before the crash.
    jpatchercontroller_undo_or_redo(ctl, 0);
    jpatchercontroller_undo_or_redo(ctl, 0);
    EXPECT_EQ(boxes(), 4);
    add_box("e", 180);
    auto* top = static_cast<t_undoable_command*>(linklist_getindex(ctl->undomanager->undostack, 0));
    EXPECT_GT(top->serialnumber, 3);
}

TEST_F(UndoLog, ReplayRedoesEditsMadeAfterTheSave)
{
    add_box("b", 60);
    save();
    const std::string saved = saved_file();
    add_box("c", 100);
    add_box("d", 140);
    write_log();

    const std::string name = crash();
    recover(saved, name, 1);
    EXPECT_EQ(boxes(), 4);
    EXPECT_EQ(stack(true), 2);
    EXPECT_EQ(stack(false), 0);
    EXPECT_GT(ctl->undomanager->serialcounter, 3);
    EXPECT_EQ(ctl->undomanager->savedserialnumber, 1);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(boxes(), 3);
}

TEST_F(UndoLog, RecoveryNeverWritesNoLogAndReadsNone)
{
    add_box("b", 60);
    write_log();
    const std::string name = ctl->logname;
    ASSERT_FALSE(name.empty());
    const std::string text = read_file(log_path());
    object_free(p);
    undolog_flush();
    p = nullptr;
    ctl = nullptr;
    std::ofstream(dir / "logs" / name, std::ios::binary) << text;

    undolog_setrecoverydisabled(1);
    open(json_box("a", "+ 1", 20, 20));
    add_box("b", 60);
    EXPECT_EQ(undomanager_logcondition(ctl->undomanager), 0);
    write_log();
    EXPECT_EQ(ctl->logname[0], 0);
    object_free(p);
    p = nullptr;
    ctl = nullptr;

    recover(json_box("a", "+ 1", 20, 20), name, 0);
    EXPECT_EQ(stack(false), 0);
    EXPECT_EQ(stack(true), 0);
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "logs"), fs::directory_iterator()), 1);
}

// A patcher whose associated object answers "nosave" keeps no log.
TEST_F(UndoLog, NosaveOwnerKeepsNoLog)
{
    static kivclass* c = nullptr;
    if (!c) {
        c = class_new("undolog_nosave", nullptr, nullptr, sizeof(object), nullptr, atomtype_cant, 0);
        class_addmethod(c, as_method(+[](object*) -> t_atom_long { return 1; }), "nosave", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* owner = static_cast<object*>(object_alloc(c));
    p->assoc = owner;
    add_box("b", 60);
    write_log();
    EXPECT_EQ(ctl->logname[0], 0);
    p->assoc = nullptr;
    object_free(owner);
}

TEST_F(UndoLog, UnreadableOrHostileLogsLeaveTheStacksAlone)
{
    // A log of one unsaved command whose do list makes the call.
    auto log_of = [](const std::string& message, const std::string& arguments) {
        return R"({"undo": {"savedserialnumber": 0, "undostack": [{"name": "x", "serialnumber": 1,
            "do_invocations": [{"message": ")" + message + R"(", "arguments": )" + arguments +
               R"(}], "undo_invocations": []}]}})";
    };
    struct Case {
        const char* what;
        std::string text;
        t_atom_long undo;
    };
    const Case cases[] = {
        {"not JSON", "{\"undo\": [truncated", 0},
        {"empty file", "", 0},
        {"no undo entry", R"({"redo": 1})", 0},
        {"clipboard call", log_of("copy", "[]"), 0},
        {"unknown call", log_of("free", "[]"), 0},
        // Recorded calls with damaged arguments are replayed and refused by the edit itself.
        {"removeobjects without boxes", log_of("removeobjects", "[]"), 1},
        {"setboxrect of wrong types", log_of("setboxrect", R"(["patching_rect", "x", {"a": 1}, "y", 1, 2, 3])"), 1},
        {"newlines of numbers", log_of("newlines", "[1, 2.5, \"z\"]"), 1},
        {"setattr without arguments", log_of("setattr", "[]"), 1},
        {"entertext of a missing box", log_of("entertext", R"([{"nobox": "obj-99"}, "print"])"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "stack-2020-01-02_03-04-05.log";
        std::ofstream(dir / "logs" / name, std::ios::binary) << c.text;
        kiv::test::console_lines().take();
        recover(json_box("a", "+ 1", 20, 20), name, 0);
        EXPECT_EQ(stack(true), c.undo);
        EXPECT_EQ(stack(false), 0);
        EXPECT_EQ(boxes(), 1);
        // A log that is not replayed is dropped without a word.
        const auto lines = kiv::test::console_lines().take();
        if (c.undo == 0) {
            EXPECT_TRUE(lines.empty());
        }
        // The freed controller's log goes before the next case writes one of that name.
        object_free(p);
        undolog_flush();
        p = nullptr;
        ctl = nullptr;
    }
    // A folder or a pipe under a log's name is not read.
    const std::string name = "stack-2020-01-02_03-04-07.log";
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        fs::remove_all(dir / "logs" / name);
        ASSERT_TRUE(pipe ? mkfifo((dir / "logs" / name).c_str(), 0600) == 0
                         : fs::create_directory(dir / "logs" / name));
        recover(json_box("a", "+ 1", 20, 20), name, 0);
        EXPECT_EQ(stack(true) + stack(false), 0);
        object_free(p);
        p = nullptr;
        ctl = nullptr;
    }
    // A name that is no log name is never adopted.
    std::ofstream(dir / "victim.log") << "{}";
    open(json_box("a", "+ 1", 20, 20));
    EXPECT_EQ(jpatchercontroller_adoptlogfile(ctl, "../victim.log"), -1);
    EXPECT_EQ(jpatchercontroller_adoptlogfile(ctl, "stack-2020-01-02_03-04-06.log"), -1);
    EXPECT_EQ(ctl->logname[0], 0);
}

TEST_F(UndoLog, ReaderLeavesAnEditedPatcherAlone)
{
    add_box("b", 60);
    write_log();
    const std::string name = crash();
    open(json_box("a", "+ 1", 20, 20));
    add_box("z", 200);
    ASSERT_EQ(jpatchercontroller_adoptlogfile(ctl, name.c_str()), 0);
    undomanager_loadfromlogfile(ctl->undomanager);
    EXPECT_EQ(stack(true), 1);
    EXPECT_EQ(boxes(), 2);
    EXPECT_NE(kiv::test::box_with_id(p, "z"), nullptr);
}


// Edits recorded under their own command selectors (stacking, here) come back from the log.
TEST_F(UndoLog, ReplayKeepsEveryRecordedEditKind)
{
    add_box("b", 60);
    save();
    const std::string saved = saved_file();
    const std::vector<std::string> before = ids();
    ASSERT_EQ(send("bringtofront", {box_atom(before.front().c_str())}), 0);
    const std::vector<std::string> stacked = ids();
    ASSERT_NE(stacked, before);
    write_log();
    const std::string name = crash();
    recover(saved, name, 1);
    EXPECT_EQ(stack(true), 1);
    EXPECT_EQ(ids(), stacked);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(ids(), before);
}

// Serial numbers at the top of the range do not wrap the counter.
TEST_F(UndoLog, ReplayOfTheLargestSerialKeepsTheCounterInRange)
{
    const std::string name = "stack-2020-01-02_03-04-05.log";
    std::ofstream(dir / "logs" / name, std::ios::binary)
        << R"({"undo": {"savedserialnumber": 0, "redostack": [{"name": "x", "serialnumber": 9223372036854775807,
            "do_invocations": [], "undo_invocations": []}]}})";
    recover(json_box("a", "+ 1", 20, 20), name, 9223372036854775807);
    EXPECT_EQ(ctl->undomanager->serialcounter, std::numeric_limits<t_atom_long>::max());
    add_box("b", 60);
    EXPECT_EQ(jpatchercontroller_topserialnumber(ctl), std::numeric_limits<t_atom_long>::max());
}

// Beyond the undo levels the oldest commands go from the stack, and the patcher stays dirty when
// every command left is undone; the log still holds every edit since the save, and a recovery
// brings back the state the patcher had.
TEST_F(UndoLog, UndoLevelsBoundTheStackAndTheLogKeepsEveryEdit)
{
    struct Levels {
        t_atom_long previous = undomanager_setlevels(3);
        ~Levels() { undomanager_setlevels(previous); }
    } levels;
    const std::string saved = saved_file();
    for (const char* id : {"b", "c", "d"}) {
        add_box(id, 60);
        write_log();
    }
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{3, 2, 1}));
    add_box("e", 180);
    add_box("f", 220);
    write_log();
    EXPECT_EQ(stack(true), 3);
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{5, 4, 3, 2, 1}));
    for (int i = 0; i < 3; ++i)
        jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    EXPECT_EQ(boxes(), 3);
    EXPECT_NE(jpatchercontroller_topserialnumber(ctl), p->savedserial) << "the patcher is still changed";
    jpatchercontroller_undo_or_redo(ctl, 0);
    write_log();
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{3, 2, 1}));
    const std::string name = crash();
    recover(saved, name, 0);
    EXPECT_EQ(boxes(), 4);
    EXPECT_EQ(stack(true), 3);
}

// Undoing past the save and editing on drops the redo stack that held the saved state; the log
// goes on recording every edit, with the undone saved edits, and a recovery rebuilds the present
// state from the saved file.
TEST_F(UndoLog, EditsAfterUndoingPastTheSaveKeepReachingTheLog)
{
    add_box("b", 60);
    add_box("c", 100);
    add_box("d", 140);
    save();
    const std::string saved = saved_file();
    jpatchercontroller_undo_or_redo(ctl, 1);
    jpatchercontroller_undo_or_redo(ctl, 1);
    write_log();
    EXPECT_EQ(logged("redostack"), (std::vector<t_atom_long>{2, 3}));
    add_box("e", 180);
    write_log();
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{4}));
    EXPECT_EQ(logged("redostack"), (std::vector<t_atom_long>{2, 3}));
    add_box("f", 220);
    write_log();
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{5, 4}));
    EXPECT_EQ(logged("redostack"), (std::vector<t_atom_long>{2, 3}));
    const std::vector<std::string> present = ids();

    const std::string name = crash();
    recover(saved, name, 3);
    EXPECT_EQ(ids(), present);
    EXPECT_EQ(stack(true), 2);
    EXPECT_EQ(stack(false), 0);
    EXPECT_GT(ctl->undomanager->serialcounter, 5);
    // The recovered patcher logs as before the crash, and its edits still undo.
    write_log();
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{5, 4}));
    EXPECT_EQ(logged("redostack"), (std::vector<t_atom_long>{2, 3}));
    jpatchercontroller_undo_or_redo(ctl, 1);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(boxes(), 2);
    EXPECT_EQ(box("e"), nullptr);
    EXPECT_NE(jpatchercontroller_topserialnumber(ctl), p->savedserial);
}

// Making a log and adopting one take the queued log work into account without waiting for the
// writer: a name whose deletion waits is neither taken again nor adopted.
TEST_F(UndoLog, CreatingAndAdoptingDoNotWaitForTheWriter)
{
    using kiv::editor::undo::log_hold;
    struct Held {
        Held() { log_hold(true); }
        ~Held() { log_hold(false); }
    };
    // Runs the call elsewhere while the writer is held: whether it returned within the limit.
    auto returns_while_held = [](const std::function<void()>& call) {
        Held held;
        auto done = std::async(std::launch::async, call);
        const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        log_hold(false);
        done.wait();
        return returned;
    };
    add_box("b", 60);
    write_log();
    const std::string first = ctl->logname;
    ASSERT_FALSE(first.empty());
    t_jpatcher* other = kiv::test::load_patch(R"({"patcher": {"boxes": [], "lines": []}})");
    auto* second = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(other)));

    // The first log's rewrite waits while the second patcher makes its log.
    EXPECT_TRUE(returns_while_held([&] {
        add_box("c", 100);
        undomanager_doupdatelogfile(ctl->undomanager);
        jpatchercontroller_createlogfile(second);
    }));
    EXPECT_NE(second->logname[0], 0);
    EXPECT_NE(std::string(second->logname), first);
    EXPECT_EQ(logged("undostack"), (std::vector<t_atom_long>{2, 1}));

    // The first log's deletion waits: its name is going, and the second patcher's new log,
    // made after its own was deleted, takes another.
    path_deletefile(second->logname, second->logpath);
    second->logpath = 0;
    second->logname[0] = 0;
    t_atom_long adopted = 0;
    EXPECT_TRUE(returns_while_held([&] {
        jpatchercontroller_undo_or_redo(ctl, 1);
        jpatchercontroller_undo_or_redo(ctl, 1);
        undomanager_doupdatelogfile(ctl->undomanager);
        adopted = jpatchercontroller_adoptlogfile(second, first.c_str());
        jpatchercontroller_createlogfile(second);
    }));
    undolog_flush();
    EXPECT_EQ(ctl->logname[0], 0);
    EXPECT_FALSE(fs::exists(dir / "logs" / first));
    EXPECT_EQ(adopted, -1);
    ASSERT_NE(second->logname[0], 0);
    EXPECT_NE(std::string(second->logname), first);
    EXPECT_TRUE(fs::exists(dir / "logs" / second->logname));
    object_free(other);
}

// Temporary files that a write cut short left in the log folder go once they are old; a fresh
// one, which a write under way may still need, and other files stay.
TEST_F(UndoLog, StaleTemporaryFilesOfCutShortWritesAreRemoved)
{
    const fs::path logs = dir / "logs";
    const fs::path stale = logs / "stack-2020-01-02_03-04-05.log.Ab12Cd";
    const fs::path fresh = logs / "stack-2020-01-02_03-04-06.log.Zz99Yy";
    const fs::path other = logs / "notes.txt.Ab12Cd";
    for (const fs::path& f : {stale, fresh, other})
        std::ofstream(f, std::ios::binary) << "{";
    for (const fs::path& f : {stale, other})
        fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::hours(1));
    add_box("b", 60);
    write_log();
    ASSERT_NE(ctl->logname[0], 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(other));
}

// Each write holds the commands as they stand: a command whose lists an undo refreshed is
// written anew, and the file reads back as the undo dictionary of the stacks.
TEST_F(UndoLog, EachWriteHoldsTheCommandsAsTheyAreNow)
{
    auto text_of = [](t_dictionary* d) {
        t_handle h = nullptr;
        std::string out;
        if (d && dictionary_serializeblob(d, &h) == 0 && h && *h)
            out = *h;
        if (h)
            sysmem_freehandle(h);
        if (d)
            object_free(d);
        return out;
    };
    auto kept = [&] {
        t_dictionary* d = dictionary_new();
        undomanager_appendtodictionary(ctl->undomanager, d, 0);
        return text_of(d);
    };
    auto written = [&] {
        write_log();
        return text_of(dictionary_fromjson(read_file(log_path()).c_str()));
    };
    add_box("b", 60);
    add_box("c", 100);
    EXPECT_EQ(written(), kept());
    // Saved with both; the undone insertion is then written from the redo stack, holding the
    // box as it was when undone.
    save();
    t_rect moved{250, 40, 60, 22};
    jbox_set_patching_rect(box("c"), &moved);
    jpatchercontroller_undo_or_redo(ctl, 1);
    const std::string after_undo = written();
    EXPECT_EQ(after_undo, kept());
    EXPECT_EQ(logged("redostack"), (std::vector<t_atom_long>{2}));
    EXPECT_NE(after_undo.find("250"), std::string::npos);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(written(), kept());
    jpatchercontroller_undo_or_redo(ctl, 0);
    jpatchercontroller_undo_or_redo(ctl, 0);
    add_box("d", 140);
    EXPECT_EQ(written(), kept());
}

}  // namespace undolog_test
