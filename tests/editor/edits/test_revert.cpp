// Revert: back to the saved state from wherever the edits went (edited since, undone past it,
// edited on after undoing past it, beyond the undo levels), and a refusal that changes nothing
// when nothing leads to the saved state any more.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controller/controller_internal.h"
#include "edits_fixture.h"
#include "log_folder.h"
#include "kiv/json.h"
#include "kiv/jundolog.h"

namespace revert_test {

using namespace edits_test;

class Revert : public Edits {
protected:
    void SetUp() override
    {
        ASSERT_NE(logs.folder, 0);
        open(json_box("a", "+ 1", 20, 20));
    }
    void TearDown() override
    {
        Edits::TearDown();
        undolog_flush();
        undomanager_setlevels(levels);
    }

public:
    void add(const char* id) { ASSERT_EQ(insert(0, json_box(id, "+ 1", 20, 40.0 * (1 + ids().size()))), 0); }
    // An edit the controller merges into the last one when it comes quickly enough.
    void add_merged(const char* id)
    {
        jpatchercontroller_coalesce_next_transaction(ctl);
        add(id);
    }
    void undo() { jpatchercontroller_undo_or_redo(ctl, 1); }
    void redo() { jpatchercontroller_undo_or_redo(ctl, 0); }
    void save() { p->savedserial = jpatchercontroller_topserialnumber(ctl); }
    // The box ids in order of name.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out = ids();
        std::sort(out.begin(), out.end());
        return out;
    }
    t_atom_long stack(bool undo) const
    {
        return linklist_getsize(undo ? ctl->undomanager->undostack : ctl->undomanager->redostack);
    }

protected:
    LogFolder logs;
    const t_atom_long levels = undomanager_levels();
};

TEST_F(Revert, ReachesTheSavedStateWhereverTheEditsWent)
{
    using Ids = std::vector<std::string>;
    struct Case {
        const char* what;
        t_atom_long levels;
        std::function<void(Revert&)> edits;
        Ids saved;
    };
    const Case cases[] = {
        {"edited since the save", 0, [](Revert& t) { t.add("b"); t.save(); t.add("c"); t.add("d"); }, {"a", "b"}},
        {"undone past the save", 0,
         [](Revert& t) { t.add("b"); t.add("c"); t.save(); t.undo(); t.undo(); }, {"a", "b", "c"}},
        {"edited after undoing past the save", 0,
         [](Revert& t) {
             t.add("b"), t.add("c"), t.add("d"), t.save();
             t.undo(), t.undo(), t.add("e"), t.add("f");
         },
         {"a", "b", "c", "d"}},
        {"that edit undone, and one more", 0,
         [](Revert& t) {
             t.add("b"), t.add("c"), t.add("d"), t.save();
             t.undo(), t.undo(), t.add("e"), t.undo(), t.undo();
         },
         {"a", "b", "c", "d"}},
        {"two branches left behind", 0,
         [](Revert& t) {
             t.add("b"), t.add("c"), t.save();
             t.undo(), t.add("d"), t.undo(), t.undo(), t.add("e");
         },
         {"a", "b", "c"}},
        {"saved state beyond the undo levels", 2,
         [](Revert& t) { t.save(); t.add("b"), t.add("c"), t.add("d"), t.add("e"); }, {"a"}},
        {"saved on the stack, then beyond the levels", 2,
         [](Revert& t) { t.add("b"), t.add("c"), t.save(), t.add("d"), t.add("e"), t.add("f"); },
         {"a", "b", "c"}},
        {"edited after undoing past the save, beyond the levels", 2,
         [](Revert& t) {
             t.add("b"), t.add("c"), t.save();
             t.undo(), t.undo(), t.add("d"), t.add("e"), t.add("f");
         },
         {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undomanager_setlevels(c.levels);
        object_free(p);
        open(json_box("a", "+ 1", 20, 20));
        c.edits(*this);
        ASSERT_EQ(undomanager_reachessavedstate(ctl->undomanager), 1);
        EXPECT_EQ(jpatchercontroller_revertchanges(ctl), KIV_ERR_NONE);
        EXPECT_EQ(names(), c.saved);
        EXPECT_EQ(jpatchercontroller_topserialnumber(ctl), p->savedserial);
        EXPECT_EQ(stack(false), 0);
        // Nothing is left between the saved and the present state.
        t_dictionary* d = dictionary_new();
        EXPECT_EQ(undomanager_appendtodictionary(ctl->undomanager, d, 0), -1);
        object_free(d);
        // The history up to the saved state still undoes.
        if (stack(true) > 0) {
            undo();
            EXPECT_EQ(ids().size() + 1, c.saved.size());
        }
    }
}

// The commands kept behind the undo stack for a saved state are bounded by the undo levels as the
// stacks are: one more drops all the kept commands, and the revert is then refused, reported, and
// changes nothing.
TEST_F(Revert, KeptCommandsBeyondTheUndoLevelsAreDropped)
{
    using Ids = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(Revert&)> edits;
        Ids present;
    };
    const Case cases[] = {
        {"commands behind the undo stack",
         [](Revert& t) { t.save(); t.add("b"), t.add("c"), t.add("d"), t.add("e"), t.add("f"); },
         {"a", "b", "c", "d", "e", "f"}},
        {"a branch and the commands behind the undo stack",
         [](Revert& t) {
             t.add("b"), t.save();
             t.undo(), t.add("c"), t.add("d"), t.add("e"), t.add("f"), t.add("g");
         },
         {"a", "c", "d", "e", "f", "g"}},
    };
    undomanager_setlevels(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object_free(p);
        open(json_box("a", "+ 1", 20, 20));
        c.edits(*this);
        t_undomanager* m = ctl->undomanager;
        EXPECT_LE(linklist_getsize(m->savedbranch), undomanager_levels());
        EXPECT_LE(linklist_getsize(m->behind), undomanager_levels());
        kiv::test::console_lines().take();
        EXPECT_EQ(undomanager_reachessavedstate(m), 0);
        EXPECT_EQ(jpatchercontroller_revertchanges(ctl), KIV_ERR_GENERIC);
        EXPECT_EQ(names(), c.present);
        const auto lines = kiv::test::console_lines().take();
        EXPECT_EQ(lines.size(), 1u);
        for (const std::string& line : lines)
            EXPECT_NE(line.find("saved state can no longer be reached"), std::string::npos) << line;
    }
}

double still_clock()
{
    return 1000.;
}

// A quick repeat of the last edit merges into its command, which takes a new serial: the command
// as it was still leads to the saved state.
TEST_F(Revert, ReachesTheSavedStateThroughAnEditMergedIntoALaterOne)
{
    using Ids = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(Revert&)> edits;
        Ids saved;
    };
    const Case cases[] = {
        {"merged into the saved edit", [](Revert& t) { t.add("b"), t.save(), t.add_merged("c"); }, {"a", "b"}},
        {"merged after undoing past the save",
         [](Revert& t) { t.add("b"), t.add("c"), t.add("d"), t.save(), t.undo(), t.undo(), t.add_merged("e"); },
         {"a", "b", "c", "d"}},
        {"merged at the junction of a branch",
         [](Revert& t) {
             t.add("b"), t.add("c"), t.save(), t.undo(), t.add("d"), t.undo(), t.add_merged("e");
         },
         {"a", "b", "c"}},
    };
    const auto clock = kiv::editor::controller::set_clock(&still_clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object_free(p);
        open(json_box("a", "+ 1", 20, 20));
        c.edits(*this);
        ASSERT_EQ(stack(true), 1) << "the last edit merged";
        EXPECT_EQ(undomanager_reachessavedstate(ctl->undomanager), 1);
        EXPECT_EQ(jpatchercontroller_revertchanges(ctl), KIV_ERR_NONE);
        EXPECT_EQ(names(), c.saved);
        EXPECT_EQ(jpatchercontroller_topserialnumber(ctl), p->savedserial);
    }
    kiv::editor::controller::set_clock(clock);
}

// Stacks replaced from a dictionary that does not lead to the saved state: the revert is
// refused, reported, and changes nothing.
TEST_F(Revert, RefusedWhenNothingLeadsToTheSavedState)
{
    add("b");
    save();
    add("c");
    t_dictionary* d = dictionary_fromjson(R"({"undo": {"savedserialnumber": 0, "undostack": [
        {"name": "x", "serialnumber": 7, "do_invocations": [], "undo_invocations": []}]}})");
    ASSERT_NE(d, nullptr);
    jpatchercontroller_restoreundofromdictionary(ctl, d);
    object_free(d);
    ASSERT_EQ(stack(true), 1);
    kiv::test::console_lines().take();

    EXPECT_EQ(undomanager_reachessavedstate(ctl->undomanager), 0);
    EXPECT_EQ(jpatchercontroller_revertchanges(ctl), KIV_ERR_GENERIC);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stack(true), 1);
    EXPECT_EQ(jpatchercontroller_topserialnumber(ctl), 7);
    const auto lines = kiv::test::console_lines().take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("saved state can no longer be reached"), std::string::npos) << lines[0];
    EXPECT_EQ(undomanager_revertchanges(ctl->undomanager), KIV_ERR_GENERIC);
    EXPECT_EQ(stack(true), 1);
}

}  // namespace revert_test
