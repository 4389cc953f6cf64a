// The undo manager and its commands: merging repeated edits, the stacks, deep copies of
// arguments, the undo dictionary and the commands kept for the saved state.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/json.h"
#include "patcher/support/dict_reading.h"
#include "undo_fakes.h"

namespace {

using namespace undo_test;
using kiv::test::keys;

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new Started);

symbol* sym(const char* s)
{
    return gensym(s);
}

// Fixture giving each test an empty patcher, that patcher's own undo manager and a Model for the
// commands to change. The tests reach into the manager's stacks and counters directly, so state
// set on m lasts only as long as the patcher loaded here.
class Undo : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = kiv::test::load_patch(R"({"patcher": {"boxes": [], "lines": []}})");
        ASSERT_NE(p, nullptr);
        ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
        ASSERT_NE(ctl, nullptr);
        m = ctl->undomanager;
        model = new_model();
        // The counter is a static shared by the whole test program, so it has to start from zero
        // here for a test to compare it with exact numbers.
        token_frees() = 0;
    }
    void TearDown() override
    {
        // Commands still on the manager's stacks hold invocations aimed at the model, so the
        // patcher goes first and the model outlives it.
        object_free(p);
        object_free(model);
    }

    // A command with one do and one undo invocation on the model.
    t_undoable_command* command(const char* name, t_atom_long to, t_atom_long from)
    {
        // Flags 0 and no match test mean both invocations are simply added. The lists mirror each
        // other: doing sets the model to `to`, undoing sets it back to `from`. The caller owns the
        // result until it is pushed or appended to a stack.
        t_undoable_command* c = undoable_command_new(name);
        undoable_command_add_invocation(c, c->dolist, 0, set_call(model, to), nullptr, nullptr);
        undoable_command_add_invocation(c, c->undolist, 0, set_call(model, from), nullptr, nullptr);
        return c;
    }

    // Puts a command with the serial number straight onto a stack (bottom first).
    void place(t_linklist* stack, t_atom_long serial)
    {
        // Goes round undomanager_pushundoablecommand, so neither serialcounter nor the other stack
        // changes. Appending leaves the first command placed at index 0, the end where a push puts
        // its newest: placing 8, 7, 6 gives the order that three pushes numbered 6, 7, 8 would.
        t_undoable_command* c = command(("c" + std::to_string(serial)).c_str(), serial, serial - 1);
        c->serialnumber = serial;
        linklist_append(stack, c);
    }

    // Serial numbers from index 0 on. A null list reads as empty, so a selection that comes back
    // as null can be compared with {} like any other.
    static std::vector<t_atom_long> serials(t_linklist* list)
    {
        std::vector<t_atom_long> out;
        for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
            out.push_back(static_cast<t_undoable_command*>(linklist_getindex(list, i))->serialnumber);
        return out;
    }

    t_jpatcher* p = nullptr;
    t_jpatchercontroller* ctl = nullptr;
    // Borrowed from the controller; the fixture does not free it.
    t_undomanager* m = nullptr;
    Model* model = nullptr;
};

// "setboxrect <box> x y w h" as an edit records it.
t_invocation* setboxrect(const char* box, double x)
{
    // Only the box and x vary, and these are the two values contents() reads back; the remaining
    // numbers are filler. There is no target, as these invocations are stored and compared but not
    // run.
    atom av[5];
    atom_setsym(av, gensym(box));
    atom_setfloat(av + 1, x);
    atom_setfloat(av + 2, 10);
    atom_setfloat(av + 3, 50);
    atom_setfloat(av + 4, 20);
    return invocation_new(nullptr, gensym("setboxrect"), 5, av);
}

// The match test: `entry` is already in the list, `added` is the new one. x is left out on
// purpose, so b@1 and b@2 count as the same edit. Comparing pointers is enough because gensym
// returns one symbol per name.
t_atom_long same_box(t_invocation* entry, t_invocation* added)
{
    return entry->selector == added->selector && atom_getsym(entry->arguments) == atom_getsym(added->arguments);
}

// A key that differs per box, so "other" and "b" are filed apart and a lookup for "b" leads to an
// entry same_box accepts.
symbol* box_key(t_invocation* added)
{
    return atom_getsym(added->arguments);
}

// The opposite of box_key: "other" and "b" collide, so what the key leads to may be an entry that
// same_box rejects, and the right one must still be found.
symbol* one_key(t_invocation*)
{
    return gensym("everything");
}

// The dictionary under the key, or the index-th element of the array there; null otherwise.
t_dictionary* entry(t_dictionary* d, const char* key, long index = -1)
{
    // With the default index the value must be exactly one atom; with an index, anything at or
    // past the array's end gives null. A null dictionary also gives null, so lookups can be
    // nested. The result still belongs to d.
    long ac = 0;
    atom* av = nullptr;
    if (!d || dictionary_getatoms(d, gensym(key), &ac, &av) != 0)
        return nullptr;
    const atom* a = index < 0 ? av : (index < ac ? av + index : nullptr);
    if (!a || (index < 0 && ac != 1) || atom_gettype(a) != atomtype_object)
        return nullptr;
    object* o = static_cast<object*>(atom_getobj(a));
    // The atom may hold an object of another class, so the class name is checked before the cast.
    return object_classname(o) == gensym("dictionary") ? reinterpret_cast<t_dictionary*>(o) : nullptr;
}

// Box and x of every invocation of the list, in list order.
std::vector<std::string> contents(t_linklist* list)
{
    // An invocation of box "b" at x 5.0 becomes "b@5", which lets a whole list be compared in one
    // expectation, order included.
    std::vector<std::string> out;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i) {
        auto* inv = static_cast<t_invocation*>(linklist_getindex(list, i));
        out.push_back(std::string(atom_getsym(inv->arguments)->name) + "@" +
                      std::to_string(static_cast<int>(atom_getfloat(inv->arguments + 1))));
    }
    return out;
}

// Without a match test the do list grows at its end and the undo list at its front. With one,
// flags decide which of the five "b" edits survives. Flags 1 suits a drag: redoing needs the last
// rectangle, b@5, while undoing needs the one recorded first, b@1.
TEST_F(Undo, RepeatedEditsMergeByTheirFlags)
{
    struct Case {
        const char* what;
        bool dolist;
        t_atom_long flags;
        // Null turns merging off, even when a key is given.
        t_invocation_match match;
        t_invocation_key key;
        std::vector<std::string> expected;
    };
    // "other" first, then "b" five times at x = 1..5.
    const Case cases[] = {
        {"flags 2, do list: the last rectangle in the first place", true, 2, same_box, nullptr, {"other@0", "b@5"}},
        {"flags 2, undo list", false, 2, same_box, nullptr, {"b@5", "other@0"}},
        {"flags 1, do list keeps the newest", true, 1, same_box, nullptr, {"other@0", "b@5"}},
        {"flags 1, undo list keeps the first", false, 1, same_box, nullptr, {"b@1", "other@0"}},
        {"flags 0 keep the oldest", true, 0, same_box, nullptr, {"other@0", "b@1"}},
        {"a key finds the entry", true, 2, same_box, box_key, {"other@0", "b@5"}},
        {"a shared key falls back to the list", true, 2, same_box, one_key, {"other@0", "b@5"}},
        {"a key without a match test adds all", true, 2, nullptr, box_key,
         {"other@0", "b@1", "b@2", "b@3", "b@4", "b@5"}},
        {"no match test: do list in order", true, 2, nullptr, nullptr, {"other@0", "b@1", "b@2", "b@3", "b@4", "b@5"}},
        {"no match test: undo list newest first", false, 2, nullptr, nullptr,
         {"b@5", "b@4", "b@3", "b@2", "b@1", "other@0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_undoable_command* cmd = undoable_command_new("drag");
        t_linklist* list = c.dolist ? cmd->dolist : cmd->undolist;
        ASSERT_EQ(undoable_command_add_invocation(cmd, list, c.flags, setboxrect("other", 0), c.match, c.key), 0);
        for (int x = 1; x <= 5; ++x)
            ASSERT_EQ(undoable_command_add_invocation(cmd, list, c.flags, setboxrect("b", x), c.match, c.key), 0);
        EXPECT_EQ(contents(list), c.expected);
        // Adding to one list must leave the command's other list untouched.
        EXPECT_EQ(linklist_getsize(c.dolist ? cmd->undolist : cmd->dolist), 0);
        object_free(cmd);
    }
}

// The list passed in has to be one of the command's own two. On refusal the call still takes the
// invocation over and frees it, so a caller must not free it again after -1.
TEST_F(Undo, AddingToAListOfAnotherCommandIsRefused)
{
    t_undoable_command* a = undoable_command_new("a");
    t_undoable_command* b = undoable_command_new(nullptr);
    EXPECT_STREQ(b->name, "");
    object* token = new_token();
    atom arg;
    atom_setobj(&arg, token);
    EXPECT_EQ(undoable_command_add_invocation(a, b->dolist, 0, invocation_new(nullptr, sym("x"), 1, &arg), nullptr,
                                              nullptr),
              -1);
    EXPECT_EQ(token_frees(), 1);  // the refused invocation and its token are freed once
    EXPECT_EQ(linklist_getsize(b->dolist), 0);
    object_free(a);
    object_free(b);
}

TEST_F(Undo, PushNumbersCommandsAndClearsTheRedoStack)
{
    // The extra invocation carries a token, so token_frees() tells when a command has really been
    // destroyed rather than moved between stacks.
    auto with_token = [&](const char* name) {
        t_undoable_command* c = command(name, 1, 0);
        atom a;
        atom_setobj(&a, new_token());
        undoable_command_add_invocation(c, c->undolist, 0, invocation_new(nullptr, sym("hold"), 1, &a), nullptr,
                                        nullptr);
        return c;
    };
    // The counter holds the last number given out: from 10, the three pushes get 11, 12 and 13.
    m->serialcounter = 10;
    for (const char* name : {"one", "two", "three"})
        undomanager_pushundoablecommand(m, with_token(name));
    EXPECT_EQ(serials(m->undostack), (std::vector<t_atom_long>{13, 12, 11}));
    EXPECT_EQ(undomanager_undo(m), 0);
    EXPECT_EQ(undomanager_undo(m), 0);
    // Undo moved 13 first and 12 after it, so 12 is on top and is the next to be redone.
    EXPECT_EQ(serials(m->redostack), (std::vector<t_atom_long>{12, 13}));
    EXPECT_EQ(undomanager_redo(m), 0);
    EXPECT_EQ(serials(m->undostack), (std::vector<t_atom_long>{12, 11}));  // serials kept
    EXPECT_EQ(token_frees(), 0);

    // At this point 13 is alone on the redo stack. "four" has no token itself, so the single free
    // counted below can come only from 13. Its number is 14, since undo and redo leave the counter
    // alone.
    undomanager_pushundoablecommand(m, command("four", 1, 0));
    EXPECT_EQ(token_frees(), 1);  // the redo command was freed with its invocations
    EXPECT_EQ(linklist_getsize(m->redostack), 0);
    EXPECT_EQ(serials(m->undostack), (std::vector<t_atom_long>{14, 12, 11}));

    // A null command or a null manager is ignored and uses up no serial number.
    undomanager_pushundoablecommand(m, nullptr);
    undomanager_pushundoablecommand(nullptr, nullptr);
    EXPECT_EQ(m->serialcounter, 14);
}

TEST_F(Undo, ReplayRunsOneListWithItsDepthRaised)
{
    // model_set asks this manager whether it is replaying, and the log it writes is shared between
    // tests, hence the clear.
    watched() = m;
    set_calls().clear();
    t_undoable_command* c = undoable_command_new("edit");
    for (t_atom_long v : {1, 2})
        undoable_command_add_invocation(c, c->dolist, 0, set_call(model, v), nullptr, nullptr);
    // Recorded as 0 then 1, but the undo list grows at its front and holds 1, 0. Undo therefore
    // passes through 1 and ends at 0, the value before the edit; redo runs 1, 2 and ends at 2.
    for (t_atom_long v : {0, 1})
        undoable_command_add_invocation(c, c->undolist, 0, set_call(model, v), nullptr, nullptr);
    undomanager_pushundoablecommand(m, c);

    EXPECT_EQ(undomanager_undo(m), 0);
    EXPECT_EQ(model->value, 0);
    EXPECT_EQ(undomanager_redo(m), 0);
    EXPECT_EQ(model->value, 2);
    // Two calls for the undo and two for the redo: pushing a command does not run it.
    ASSERT_EQ(set_calls().size(), 4u);
    // Undo runs the undo list front to back: the newest recorded first.
    EXPECT_EQ(set_calls()[0].value, 1);
    EXPECT_EQ(set_calls()[1].value, 0);
    for (const SetCall& call : set_calls())
        EXPECT_TRUE(call.replaying);
    // The depths must return to zero and the replayed command be forgotten, or later edits would
    // look like part of a replay.
    EXPECT_EQ(m->undodepth, 0);
    EXPECT_EQ(m->redodepth, 0);
    EXPECT_EQ(m->replayed, nullptr);

    EXPECT_EQ(undomanager_redo(m), -1);
    EXPECT_EQ(undomanager_undo(m), 0);
    EXPECT_EQ(undomanager_undo(m), -1);
    EXPECT_EQ(undomanager_undo(nullptr), -1);
    // The manager goes away with the patcher, so the static pointer must not outlive this test.
    watched() = nullptr;
}

// An invocation owns the objects among its arguments. A clone therefore needs its own copy of the
// dictionary, and null where the object cannot be cloned; sharing the pointer would free it twice.
TEST_F(Undo, ClonedArgumentsAreOwnedOnce)
{
    t_dictionary* moniker = dictionary_new();
    dictionary_appendsym(moniker, sym("id"), sym("obj-1"));
    atom av[3];
    atom_setobj(av, moniker);
    atom_setobj(av + 1, new_token());  // no clone: the copy gets none
    atom_setlong(av + 2, 7);
    t_invocation* inv = invocation_new(reinterpret_cast<object*>(model), sym("set"), 3, av);
    t_invocation* copy = invocation_clone(inv);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 3);
    EXPECT_NE(atom_getobj(copy->arguments), moniker);
    auto* cloned = static_cast<t_dictionary*>(atom_getobj(copy->arguments));
    ASSERT_NE(cloned, nullptr);
    symbol* id = nullptr;
    dictionary_getsym(cloned, sym("id"), &id);
    EXPECT_EQ(id, sym("obj-1"));
    EXPECT_EQ(atom_getobj(copy->arguments + 1), nullptr);
    EXPECT_EQ(atom_getlong(copy->arguments + 2), 7);
    object_free(copy);
    object_free(inv);
    EXPECT_EQ(token_frees(), 1);
}

TEST_F(Undo, DictionaryHoldsStacksCommandsAndInvocations)
{
    t_undoable_command* c = command("Move", 2, 1);
    t_dictionary* moniker = dictionary_new();
    dictionary_appendsym(moniker, sym("id"), sym("obj-3"));
    atom a;
    atom_setobj(&a, moniker);
    undoable_command_add_invocation(c, c->dolist, 0, invocation_new(nullptr, sym("moveboxes"), 1, &a), nullptr,
                                    nullptr);
    // With the counter at 3, "Move" becomes 4 and "Size" 5. Undoing "Size" then leaves one command
    // on each stack, so both are written.
    m->savedserialnumber = 3;
    m->serialcounter = 3;
    undomanager_pushundoablecommand(m, c);
    undomanager_pushundoablecommand(m, command("Size", 3, 2));
    undomanager_undo(m);

    t_dictionary* d = dictionary_new();
    // The last argument 1 writes both stacks whole; 0, used further down, writes just the commands
    // between the saved and the present state.
    ASSERT_EQ(undomanager_appendtodictionary(m, d, 1), 0);
    t_dictionary* undo = entry(d, "undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(keys(undo), (std::vector<std::string>{"savedserialnumber", "undostack", "redostack"}));
    t_atom_long saved = 0;
    dictionary_getlong(undo, sym("savedserialnumber"), &saved);
    EXPECT_EQ(saved, 3);
    t_dictionary* move = entry(undo, "undostack", 0);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(keys(move), (std::vector<std::string>{"name", "serialnumber", "do_invocations", "undo_invocations"}));
    const char* name = nullptr;
    dictionary_getstring(move, sym("name"), &name);
    EXPECT_STREQ(name, "Move");
    // Index 0 is the "set" invocation that command() added; "moveboxes" came second.
    t_dictionary* moved = entry(move, "do_invocations", 1);
    ASSERT_NE(moved, nullptr);
    // The target is not written, which is why reading has to supply one: the controller that owns
    // the manager being filled.
    EXPECT_EQ(keys(moved), (std::vector<std::string>{"message", "arguments"}));
    t_dictionary* written = entry(moved, "arguments", 0);
    ASSERT_NE(written, nullptr);
    EXPECT_NE(written, moniker);  // a copy, written as the dictionary it is
    EXPECT_NE(entry(undo, "redostack", 0), nullptr);

    // Read back into another patcher's manager: same commands, invocations aimed at its owner.
    t_jpatcher* q = kiv::test::load_patch(R"({"patcher": {"boxes": [], "lines": []}})");
    auto* other = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(q)));
    ASSERT_EQ(undomanager_fromdictionary(other->undomanager, d), 0);
    t_undomanager* r = other->undomanager;
    EXPECT_EQ(serials(r->undostack), (std::vector<t_atom_long>{4}));
    EXPECT_EQ(serials(r->redostack), (std::vector<t_atom_long>{5}));
    auto* read = static_cast<t_undoable_command*>(linklist_getindex(r->undostack, 0));
    EXPECT_STREQ(read->name, "Move");
    ASSERT_EQ(linklist_getsize(read->dolist), 2);
    auto* again = static_cast<t_invocation*>(linklist_getindex(read->dolist, 1));
    EXPECT_EQ(again->selector, sym("moveboxes"));
    EXPECT_EQ(again->target, reinterpret_cast<object*>(other));
    ASSERT_EQ(again->count, 1);
    EXPECT_NE(atom_getobj(again->arguments), moniker);
    // Neither the original nor the dictionary in d is shared, so q and d can be freed
    // independently.
    EXPECT_NE(atom_getobj(again->arguments), written);
    EXPECT_EQ(linklist_getsize(read->undolist), 1);
    object_free(q);
    object_free(d);
}

TEST_F(Undo, ReadingReplacesTheStacksOnlyFromAnUndoEntry)
{
    for (t_atom_long s : {1, 2})
        place(m->undostack, s);
    t_dictionary* none = dictionary_fromjson(R"({"other": 1})");
    // Without an "undo" entry the read fails before anything is cleared.
    EXPECT_EQ(undomanager_fromdictionary(m, none), -1);
    EXPECT_EQ(serials(m->undostack), (std::vector<t_atom_long>{1, 2}));

    // Serials loaded above the saved one: new commands are numbered past them.
    t_dictionary* d = dictionary_fromjson(R"({"undo": {"savedserialnumber": 5, "redostack": [
        {"name": "a", "serialnumber": 7, "do_invocations": [{"message": "setboxrect", "arguments": [1, 2]},
                                                            {"arguments": [3]}, 4],
         "undo_invocations": []},
        "not a command"]}})");
    ASSERT_EQ(undomanager_fromdictionary(m, d), 0);
    // The entry names no "undostack", and the old commands 1 and 2 are dropped all the same: both
    // stacks are replaced, not merged.
    EXPECT_EQ(linklist_getsize(m->undostack), 0);
    ASSERT_EQ(serials(m->redostack), (std::vector<t_atom_long>{7}));
    auto* read = static_cast<t_undoable_command*>(linklist_getindex(m->redostack, 0));
    EXPECT_EQ(linklist_getsize(read->dolist), 1);  // the entries without "message" are skipped
    EXPECT_EQ(m->savedserialnumber, 5);
    undomanager_pushundoablecommand(m, command("next", 1, 0));
    EXPECT_EQ(serials(m->undostack), (std::vector<t_atom_long>{8}));

    // A damaged file with a serial at the top of the range: the counter stays there.
    t_dictionary* highest = dictionary_fromjson(R"({"undo": {"undostack": [
        {"name": "b", "serialnumber": 9223372036854775807, "do_invocations": [{"message": "x"}]}]}})");
    ASSERT_EQ(undomanager_fromdictionary(m, highest), 0);
    undomanager_pushundoablecommand(m, command("after", 1, 0));
    // One more than the largest value would overflow a signed integer, so the new command shares
    // the serial of the loaded one.
    EXPECT_EQ(serials(m->undostack),
              (std::vector<t_atom_long>{std::numeric_limits<t_atom_long>::max(), std::numeric_limits<t_atom_long>::max()}));
    object_free(none);
    object_free(d);
    object_free(highest);
}

// Serials after the saved one are kept from the undo stack, and those up to and including it from
// the redo stack. Saved at 8 with 5 on top, 6, 7 and 8 are needed to get back to the file's state,
// while 9 is not.
TEST_F(Undo, CommandsToSaveLieBetweenTheSavedAndThePresentState)
{
    struct Case {
        const char* what;
        t_atom_long saved;
        std::vector<t_atom_long> undo, redo;
        std::vector<t_atom_long> keep_undo, keep_redo;
    };
    const Case cases[] = {
        {"edited since the save", 5, {8, 7, 6, 5, 4}, {}, {8, 7, 6}, {}},
        {"undone past the save", 8, {5, 4}, {6, 7, 8, 9}, {}, {6, 7, 8}},
        {"at the saved state", 6, {6, 5}, {7}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linklist_clear(m->undostack);
        linklist_clear(m->redostack);
        for (t_atom_long s : c.undo)
            place(m->undostack, s);
        for (t_atom_long s : c.redo)
            place(m->redostack, s);
        // The selection goes by the patcher's savedserial, not by the manager's savedserialnumber.
        p->savedserial = c.saved;
        for (auto [stack, expected] : {std::pair{m->undostack, c.keep_undo}, std::pair{m->redostack, c.keep_redo}}) {
            t_linklist* kept = undomanager_create_commands_to_save_list(m, stack);
            EXPECT_EQ(serials(kept), expected);
            if (kept)
                object_free(kept);
        }
        // Read after the selected lists are freed: the commands must still be on the stack,
        // unharmed.
        EXPECT_EQ(serials(m->undostack), c.undo);  // the selection owns nothing

        t_dictionary* d = dictionary_new();
        // When nothing lies between the two states, the call returns -1 and leaves no empty "undo"
        // entry behind.
        bool any = !c.keep_undo.empty() || !c.keep_redo.empty();
        EXPECT_EQ(undomanager_appendtodictionary(m, d, 0), any ? 0 : -1);
        EXPECT_EQ(dictionary_hasentry(d, sym("undo")), any ? 1 : 0);
        object_free(d);
    }
    p->savedserial = 0;
}

}  // namespace
