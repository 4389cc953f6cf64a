// The preset box storing, recalling and clearing slots in patchers of test boxes, and handing its
// slots to a pattrstorage box.
#include <gtest/gtest.h>

#include <algorithm>

#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "preset_fixture.h"

namespace {

using namespace kiv::test::preset;
using kiv::test::L;
using kiv::test::S;

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new PresetLayers);

void set_dials(const Patch& p, std::initializer_list<std::pair<const char*, long>> values)
{
    for (auto [id, v] : values)
        p.dial(id)->value = v;
}

// Without cords every interface box with a "preset" method is stored; object boxes are not.
TEST(PresetStore, WithoutCordsEveryInterfaceBoxIsStored)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), ui("obj-2", "tdial", "d2"), ui("obj-3", "trecord", "r"),
                   newobj("obj-4", "pack 1 2"), preset()}));
    ASSERT_NE(p.preset(), nullptr);
    set_dials(p, {{"obj-1", 10}, {"obj-2", 20}});
    send(p.preset(), "store", {L(2)});
    const std::string stored = slot_text(p.preset(), 2);
    EXPECT_EQ(stored.size(), std::string("5 @d1 tdial int 10 5 @d2 tdial int 20").size()) << stored;
    EXPECT_NE(stored.find("5 @d1 tdial int 10"), std::string::npos) << stored;
    EXPECT_NE(stored.find("5 @d2 tdial int 20"), std::string::npos) << stored;
    EXPECT_TRUE(kiv::controls::preset::slot_stored(p.preset(), 2));
    EXPECT_FALSE(kiv::controls::preset::slot_stored(p.preset(), 1));
    set_dials(p, {{"obj-1", 0}, {"obj-2", 0}});
    send(p.preset(), "int", {L(2)});
    std::vector<std::string> recalled = sent();
    std::sort(recalled.begin(), recalled.end());
    EXPECT_EQ(recalled, (std::vector<std::string>{"d1 int 10", "d2 int 20"}));
    EXPECT_EQ(p.preset()->current, 2);
}

TEST(PresetStore, AnExcludeCordLeavesItsBoxOut)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), ui("obj-2", "tdial", "d2"), preset()}, {cord("obj-p", 2, "obj-2")}));
    set_dials(p, {{"obj-1", 3}, {"obj-2", 4}});
    send(p.preset(), "store", {L(1)});
    EXPECT_EQ(slot_text(p.preset(), 1), "5 @d1 tdial int 3");
}

// With the include outlet connected, exactly the connected boxes' messages are kept, and "int"
// recalls them and sends the slot number from the recalled outlet.
TEST(PresetStore, TheIncludeOutletChoosesTheBoxes)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), ui("obj-2", "tdial", "d2"), ui("obj-3", "tdial", "d3"),
                   ui("obj-9", "trecord", "out"), preset()},
                  {cord("obj-p", 0, "obj-1"), cord("obj-p", 0, "obj-3"), cord("obj-p", 1, "obj-9")}));
    set_dials(p, {{"obj-1", 1}, {"obj-2", 2}, {"obj-3", 3}});
    send(p.preset(), "store", {L(3)});
    const std::string stored = slot_text(p.preset(), 3);
    EXPECT_NE(stored.find("@d1 tdial int 1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("@d3 tdial int 3"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("@d2"), std::string::npos) << stored;
    sent().clear();
    send(p.preset(), "int", {L(3)});
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent().back(), "out got 3");
    // An empty slot is not recalled and sends nothing.
    sent().clear();
    send(p.preset(), "int", {L(7)});
    EXPECT_TRUE(sent().empty());
}

struct SlotCase {
    const char* message;
    long arg;
    long stored;  // the slot that holds data afterwards, 0 for none
    long current;
};

// "store 0" uses the current slot, or 1 made current; numbers outside 1 to 2048 are ignored.
TEST(PresetStore, SlotNumbersOfStore)
{
    const SlotCase cases[] = {
        {"store", 0, 1, 1},
        {"store", 2048, 2048, 0},
        {"store", 2049, 0, 0},
        {"store", -1, 0, 0},
    };
    for (const SlotCase& c : cases) {
        Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
        send(p.preset(), c.message, {L(c.arg)});
        auto& slots = *p.preset()->slots;
        long stored = 0;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i]->set)
                stored = static_cast<long>(i) + 1;
        EXPECT_EQ(stored, c.stored) << c.message << " " << c.arg;
        EXPECT_EQ(p.preset()->current, c.current) << c.message << " " << c.arg;
    }
}

TEST(PresetClear, ClearingEmptiesSlotsAndTheCurrentOne)
{
    const SlotCase cases[] = {
        // slots 1 and 2 stored, 2 current
        {"clear", -1, 0, 0},
        {"clearall", 0, 0, 0},
        {"clear", 2, 1, 0},
        {"clear", 1, 2, 2},
        {"clear", 0, 1, 0},
        {"clear", 2049, 2, 2},
    };
    for (const SlotCase& c : cases) {
        Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
        send(p.preset(), "store", {L(1)});
        send(p.preset(), "store", {L(2)});
        send(p.preset(), "int", {L(2)});
        if (std::string(c.message) == "clearall")
            send(p.preset(), "clearall");
        else
            send(p.preset(), c.message, {L(c.arg)});
        long stored = 0;
        for (long n : {1L, 2L})
            if (kiv::controls::preset::slot_stored(p.preset(), n))
                stored = stored ? 3 : n;
        if (std::string(c.message) == "clear" && c.arg == 2049)
            EXPECT_EQ(stored, 3) << "both kept";
        else
            EXPECT_EQ(stored, c.stored) << c.message << " " << c.arg;
        EXPECT_EQ(p.preset()->current, c.current) << c.message << " " << c.arg;
    }
}

// Records go to boxes of their class or of their "realclass"; a box that is gone is skipped.
TEST(PresetRecall, RecordsReachOnlyTheirClassAndLiveBoxes)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), ui("obj-2", "tdial", "d2", R"(, "realclass": "knob")"),
                   ui("obj-3", "tdial", "d3"), preset()}));
    t_preobj* slot = kiv::controls::preset::slot_make(p.preset(), 1);
    // An object stored, then freed.
    auto* gone = reinterpret_cast<object*>(linklist_new());
    std::vector<atom> records = {L(5), kiv::test::O(p.box("obj-1")), S("tdial"), S("int"), L(11),
                                 L(5), kiv::test::O(p.box("obj-2")), S("knob"), S("int"), L(12),
                                 L(5), kiv::test::O(p.box("obj-3")), S("other"), S("int"), L(13),
                                 L(5), kiv::test::O(gone), S("tdial"), S("int"), L(14),
                                 L(4), kiv::test::O(p.box("obj-1")), S("tdial")};
    atomarray_setatoms(slot->atoms, static_cast<long>(records.size()), records.data());
    slot->set = 1;
    object_free(gone);
    send(p.preset(), "int", {L(1)});
    EXPECT_EQ(sent(), (std::vector<std::string>{"d1 int 11", "d2 int 12"}));
    send(p.preset(), "clear", {L(1)});
    EXPECT_FALSE(kiv::controls::preset::slot_stored(p.preset(), 1));
}

// While a slot is recalled, store, clear and recall sent back to the box are ignored.
TEST(PresetRecall, ABusyBoxIgnoresNestedMessages)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
    p.dial("obj-1")->value = 9;
    send(p.preset(), "store", {L(1)});
    send(p.preset(), "store", {L(2)});
    p.dial("obj-1")->poke = &p.preset()->b.b_ob;
    send(p.preset(), "int", {L(1)});
    EXPECT_EQ(sent(), (std::vector<std::string>{"d1 int 9"}));
    EXPECT_FALSE(kiv::controls::preset::slot_stored(p.preset(), 5));
    EXPECT_TRUE(kiv::controls::preset::slot_stored(p.preset(), 1));
    EXPECT_EQ(p.preset()->current, 1);
    EXPECT_EQ(p.preset()->busy, 0);
    p.dial("obj-1")->poke = nullptr;
}

// Attribute capture keeps the attributes of boxes cabled to the capture outlet, without unique
// names; "paramonly" keeps only those the box carries by itself.
TEST(PresetCapture, AttributesOfCapturedBoxes)
{
    for (bool paramonly : {false, true}) {
        Patch p(patch({ui("obj-1", "tdial", "d1", R"(, "tag": "u123456789", "value": 6)"),
                       preset(paramonly ? R"(, "paramonly": 1)" : "")},
                      {cord("obj-p", 4, "obj-1")}));
        send(p.preset(), "store", {L(1)});
        const std::string stored = slot_text(p.preset(), 1);
        EXPECT_EQ(stored.find("tag"), std::string::npos) << stored;
        EXPECT_EQ(stored.find("int 6"), std::string::npos) << stored << ": no preset method call";
        if (paramonly)
            EXPECT_EQ(stored.find("value"), std::string::npos) << stored;
        else
            EXPECT_NE(stored.find("5 @d1 tdial value 6"), std::string::npos) << stored;
    }
}

void run_deferred()
{
    for (int i = 0; i < 4; ++i)
        sched_dequeue();
}

// Linked to a pattrstorage box, the box hands store, recall and delete to it and shows its used
// slots; an unknown name leaves the box with its own slots.
TEST(PresetPattrstorage, SlotWorkGoesToTheStorage)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), ui("obj-5", "pattrstorage", "keep"),
                   ui("obj-9", "trecord", "out"), preset(R"(, "pattrstorage": "keep")")},
                  {cord("obj-p", 1, "obj-9")}));
    run_deferred();
    t_preset* x = p.preset();
    ASSERT_EQ(x->pattr, p.box("obj-5"));
    EXPECT_TRUE(kiv::controls::preset::slot_stored(x, 2));
    EXPECT_TRUE(kiv::controls::preset::slot_stored(x, 5));
    sent().clear();
    send(x, "store", {L(3)});
    send(x, "int", {L(3)});
    send(x, "clear", {L(3)});
    send(x, "clear", {L(-1)});
    EXPECT_EQ(sent(), (std::vector<std::string>{"pattrstorage store 3", "pattrstorage int 3", "out got 3",
                                                "pattrstorage delete 3", "pattrstorage delete"}));
    EXPECT_EQ(kiv::controls::preset::pattr_slotname(x, 2), gensym("soft"));
    EXPECT_EQ(kiv::controls::preset::pattr_slotname(x, 5), nullptr);
    // "slot_modified" from the storage attaches again, which marks its slots once more.
    send(x, "clearall");
    x->slots->at(1)->set = 0;
    object_notify(p.box("obj-5"), gensym("slot_modified"), nullptr);
    EXPECT_TRUE(kiv::controls::preset::slot_stored(x, 2));
    EXPECT_EQ(x->pattr, p.box("obj-5"));
}

TEST(PresetPattrstorage, AnUnknownNameKeepsTheBoxsOwnSlots)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset(R"(, "pattrstorage": "nothere")")}));
    run_deferred();
    p.dial("obj-1")->value = 4;
    send(p.preset(), "store", {L(1)});
    EXPECT_EQ(slot_text(p.preset(), 1), "5 @d1 tdial int 4");
    sent().clear();
    send(p.preset(), "int", {L(1)});
    EXPECT_EQ(sent(), (std::vector<std::string>{"d1 int 4"}));
}

}  // namespace
