// The controller's entry points for the view layer: connecting boxes as one step, and applying
// a named prototype to a box.
#include <cstring>

#include "edits_fixture.h"
#include "kiv/binbuf.h"
#include "kiv/jelementtexts.h"
#include "kiv/jpatchercontroller_entry.h"

namespace {

using namespace edits_test;

void set_transaction_text(const char* key, const char* label)
{
    const std::string json = std::string(R"({"class": "transactions", "elements": [{"id": ")") + key +
                             R"(", "label": ")" + label + R"("}]})";
    t_dictionary* d = dictionary_fromjson(json.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(localize_class_fromdictionary(d), 0);
    object_free(d);
}

t_atom_long undo_depth(t_jpatchercontroller* ctl)
{
    return linklist_getsize(ctl->undomanager->undostack);
}

TEST_F(Edits, ConnectingBoxesIsOneStepThatUndoRemovesAndRedoRestores)
{
    open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60) + "," +
             json_box("obj-3", "+ 3", 120, 60),
         json_cord("obj-1", 0, "obj-3", 0));
    const t_atom_long before = undo_depth(ctl);

    // An existing cord adds no step.
    ASSERT_EQ(jpatchercontroller_connectobjects(ctl, box("obj-1"), 0, box("obj-3"), 0, nullptr), 0);
    EXPECT_EQ(undo_depth(ctl), before);

    ASSERT_EQ(jpatchercontroller_connectobjects(ctl, box("obj-1"), 0, box("obj-2"), 1, gensym("connectkey")), 0);
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-3:0", "obj-1:0>obj-2:1"}));
    EXPECT_EQ(undo_depth(ctl), before + 1);
    // A key missing from the table names the step itself.
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "connectkey");

    undo();
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-3:0"}));
    redo();
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-3:0", "obj-1:0>obj-2:1"}));
    EXPECT_EQ(undo_depth(ctl), before + 1);
}

// During a replay the connection is made without a step of its own.
TEST_F(Edits, ConnectionsMadeDuringReplayRecordNothing)
{
    open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60));
    const t_atom_long before = undo_depth(ctl);
    ctl->undomanager->undodepth = 1;
    jpatchercontroller_connectobjects(ctl, box("obj-1"), 0, box("obj-2"), 0, nullptr);
    ctl->undomanager->undodepth = 0;
    ctl->undomanager->redodepth = 1;
    jpatchercontroller_connectobjects(ctl, box("obj-1"), 0, box("obj-2"), 1, nullptr);
    ctl->undomanager->redodepth = 0;
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-2:0", "obj-1:0>obj-2:1"}));
    EXPECT_EQ(undo_depth(ctl), before);
}

// Prototypes for the tests: one only as messages, one as a box dictionary.
binbuf* message_prototype()
{
    binbuf* b = binbuf_new();
    const char* text = "#P newex 30 40 80 22 + 99;";
    char* handle = const_cast<char*>(text);
    binbuf_text(b, &handle, static_cast<long>(std::strlen(text)));
    return b;
}

t_kiv_err prototype_dictionary(symbol*, symbol* name, t_dictionary** out)
{
    if (name != gensym("asdict"))
        return -1;
    // The form the library keeps: the "boxes" of a patcher dictionary.
    *out = dictionary_fromjson((R"({"boxes": [)" + json_box("proto", "+ 7", 30, 40) + "]}").c_str());
    return *out ? 0 : -1;
}

t_kiv_err prototype_messages(symbol*, symbol* name, binbuf** out)
{
    if (name == gensym("asmessages")) {
        *out = message_prototype();
        return 0;
    }
    if (name != gensym("freesitspatcher"))
        return -1;
    // Its box frees the temporary patcher the messages are pasted into.
    *out = binbuf_new();
    const char* text = "#P user clipboard_freesitspatcher 30 40 20;";
    char* handle = const_cast<char*>(text);
    binbuf_text(*out, &handle, static_cast<long>(std::strlen(text)));
    return 0;
}

class Prototypes : public Edits {
protected:
    void SetUp() override
    {
        Edits::SetUp();
        const t_prototype_source source{&prototype_dictionary, &prototype_messages};
        previous = jpatchercontroller_setprototypesource(&source);
    }
    void TearDown() override
    {
        jpatchercontroller_setprototypesource(&previous);
        Edits::TearDown();
    }
    t_prototype_source previous{};
};

TEST_F(Prototypes, AMessagePrototypeIsBuiltInATemporaryPatcherAndNamesTheStep)
{
    set_transaction_text("applyprototype", "Apply Prototype");
    open(json_box("obj-1", "+ 1", 20, 20));
    const t_atom_long before = undo_depth(ctl);
    jpatchercontroller_applyboxprototype(ctl, box("obj-1"), gensym("asmessages"), 1);
    ASSERT_EQ(undo_depth(ctl), before + 1);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "Apply Prototype (asmessages)");
    const auto made = boxes_besides({});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(object_attr_getsym(made[0], gensym("text")), gensym("+ 99"));
    undo();
    EXPECT_EQ(object_attr_getsym(boxes_besides({})[0], gensym("text")), gensym("+ 1"));

    // An unknown prototype does nothing.
    jpatchercontroller_applyboxprototype(ctl, boxes_besides({})[0], gensym("nothing"), 1);
    EXPECT_EQ(object_attr_getsym(boxes_besides({})[0], gensym("text")), gensym("+ 1"));
}

// Messages whose box frees the temporary patcher give no prototype: the box stays as it was.
TEST_F(Prototypes, AMessagePrototypeWhoseBoxFreesItsPatcherChangesNothing)
{
    register_patcher_freeing_box();
    open(json_box("obj-1", "+ 1", 20, 20));
    const t_atom_long before = undo_depth(ctl);
    jpatchercontroller_applyboxprototype(ctl, box("obj-1"), gensym("freesitspatcher"), 1);
    EXPECT_EQ(undo_depth(ctl), before);
    const auto kept = boxes_besides({});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(object_attr_getsym(kept[0], gensym("text")), gensym("+ 1"));
}

TEST_F(Prototypes, ADictionaryPrototypeReplacesTheBox)
{
    open(json_box("obj-1", "+ 1", 20, 20));
    jpatchercontroller_applyboxprototype(ctl, box("obj-1"), gensym("asdict"), 1);
    const auto made = boxes_besides({});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(object_attr_getsym(made[0], gensym("text")), gensym("+ 7"));
}

}  // namespace
