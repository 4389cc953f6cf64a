// Learning in mapping mode: the first event of the learned type creates an undoable mapping
// of the focused parameter, another source replaces it, Backspace deletes it, and learning off
// the main thread stores at once and records the undo step later.
#include <gtest/gtest.h>

#include <thread>

#include "kiv/systhread.h"
#include "map_fixture.h"

namespace kiv::test {
namespace {

class MapLearning : public MapTest {
protected:
    void learn(const char* type, ubox* box)
    {
        focus_on(box);
        ASSERT_EQ(parameter_map_mappingenabled(patcher(), sym(type), 1), 0);
    }
    std::string source_of(const char* type, const char* dst)
    {
        kiv::params::MapRecord r;
        return kiv::params::copy_record(kiv::params::map_of(patcher(), false), sym(type), sym(dst), &r) ? r.srcname->name
                                                                                                        : "(none)";
    }
};

TEST_F(MapLearning, TheFirstEventCreatesAnUndoableMapping)
{
    ubox* b = named("cutoff", 20, 2000);
    ASSERT_NE(b, nullptr);
    learn("midi", b);
    symbol* type = nullptr;
    EXPECT_EQ(parameter_map_ismapping(patcher(), &type), 1);
    EXPECT_EQ(type, sym("midi"));
    cc(74, 64);
    EXPECT_DOUBLE_EQ(b->value, 0) << "a learning event is not applied";
    ASSERT_EQ(source_of("midi", "cutoff"), "74.ctrl.0.chan.midi");
    const kiv::params::MapRecord r = record("midi", "cutoff");
    EXPECT_DOUBLE_EQ(r.min, 20);
    EXPECT_DOUBLE_EQ(r.raz, 2000);
    EXPECT_EQ(r.flags, 2);
    EXPECT_EQ(ctrl.log, (std::vector<std::string>{"create"}));

    // The same source drives the parameter; a key event does not learn in MIDI mode.
    cc(74, 127);
    EXPECT_DOUBLE_EQ(b->value, 2000);
    key('q', 'q', 0, true);
    EXPECT_EQ(parameter_map_mapcount_forsource(patcher(), sym("key")), 0);

    // Another controller replaces the mapping in one step, keeping its settings.
    cc(75, 1);
    EXPECT_EQ(source_of("midi", "cutoff"), "75.ctrl.0.chan.midi");
    EXPECT_EQ(ctrl.log, (std::vector<std::string>{"create", "begin mapping_create_wrapper", "delete", "create", "end"}));
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(source_of("midi", "cutoff"), "74.ctrl.0.chan.midi");
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(source_of("midi", "cutoff"), "(none)");

    // Switched off, events only drive.
    EXPECT_EQ(parameter_map_mappingenabled(patcher(), sym("midi"), 0), 0);
    EXPECT_EQ(parameter_map_ismapping(patcher(), &type), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"mappingenabled 1 midi", "mappingenabled 0 midi"}));
    EXPECT_EQ(parameter_map_mappingenabled(patcher(), sym("pedal"), 1), -1);
}

// Learning a 14-bit controller: its first part makes a 7-bit mapping, the second replaces it
// with the 14-bit one, and later first parts only drive.
TEST_F(MapLearning, AFourteenBitControllerIsLearnedFromItsSecondPart)
{
    ubox* b = named("fine", 0, 16383);
    ASSERT_NE(b, nullptr);
    learn("midi", b);
    cc(7, 1);
    EXPECT_EQ(source_of("midi", "fine"), "7.ctrl.0.chan.midi");
    cc(39, 2);
    EXPECT_EQ(source_of("midi", "fine"), "7.ctrl14.0.chan.midi");
    cc(7, 3);
    EXPECT_EQ(source_of("midi", "fine"), "7.ctrl14.0.chan.midi");
    cc(39, 4);
    EXPECT_DOUBLE_EQ(b->value, 3 * 128 + 4);
}

// Backspace deletes the focused parameter's mapping of the learned type, and no other.
TEST_F(MapLearning, BackspaceDeletesTheLearnedTypesMapping)
{
    ubox* b = named("gain", 0, 1);
    ubox* other = named("other", 0, 1);
    ASSERT_TRUE(b && other);
    map("midi", "1.ctrl.0.chan.midi", "gain");
    map("midi", "2.ctrl.0.chan.midi", "other");
    map("key", "0.modifiers.0.code.key", "gain");
    learn("midi", b);
    key(8, -7, 0, true);
    EXPECT_EQ(source_of("midi", "gain"), "(none)");
    EXPECT_EQ(source_of("midi", "other"), "2.ctrl.0.chan.midi");
    EXPECT_EQ(source_of("key", "gain"), "0.modifiers.0.code.key");
    EXPECT_EQ(ctrl.log, (std::vector<std::string>{"delete"}));
    key(8, -7, 0, true);  // nothing left to delete
    EXPECT_EQ(ctrl.log.size(), 1u);
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(source_of("midi", "gain"), "1.ctrl.0.chan.midi");
}

// Without a focus box the event only drives; a focus box without a parameter learns nothing.
TEST_F(MapLearning, NothingIsLearnedWithoutAFocusParameter)
{
    ubox* b = named("gain", 0, 127);
    ASSERT_NE(b, nullptr);
    map("midi", "1.ctrl.0.chan.midi", "gain", 0, 127);
    learn("midi", nullptr);
    cc(1, 50);
    EXPECT_DOUBLE_EQ(b->value, 50);
    EXPECT_TRUE(ctrl.log.empty());
}

// From the MIDI thread the mapping is stored at once, a new one with the range of the focused
// parameter; the undo record waits for the main thread, which records it without applying it
// again.
TEST_F(MapLearning, LearningOffTheMainThreadRecordsTheUndoStepLater)
{
    ubox* b = named("cutoff", 0, 127);
    ASSERT_NE(b, nullptr);
    map("midi", "1.ctrl.0.chan.midi", "cutoff");
    learn("midi", b);
    std::thread([] { cc(2, 10); }).join();
    EXPECT_EQ(source_of("midi", "cutoff"), "2.ctrl.0.chan.midi");
    EXPECT_TRUE(ctrl.log.empty()) << "nothing recorded off the main thread";
    for (int i = 0; i < 100 && ctrl.log.empty(); ++i)
        sched_dequeue();
    EXPECT_EQ(ctrl.log, (std::vector<std::string>{"begin mapping_create_wrapper", "delete (recorded)",
                                                  "create (recorded)", "end"}));
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(source_of("midi", "cutoff"), "1.ctrl.0.chan.midi");

    // A new mapping takes the name and range of the parameter the focus moved to, as they are
    // when the event comes: after a rename and a new range too.
    const auto learns = [this](int number, const char* dst, double min, double raz) {
        ctrl.log.clear();
        std::thread([number] { cc(number, 10); }).join();
        const kiv::params::MapRecord r = record("midi", dst);
        EXPECT_EQ(r.srcname, sym((std::to_string(number) + ".ctrl.0.chan.midi").c_str()));
        EXPECT_DOUBLE_EQ(r.min, min);
        EXPECT_DOUBLE_EQ(r.raz, raz);
        for (int i = 0; i < 100 && ctrl.log.empty(); ++i)
            sched_dequeue();
        EXPECT_EQ(ctrl.log, (std::vector<std::string>{"create (recorded)"}));
    };
    ubox* resonance = named("resonance", 5, 50);
    ASSERT_NE(resonance, nullptr);
    parameter_map_setlearning_forparameter(patcher(), sym("resonance"));
    learns(3, "resonance", 5, 50);
    object_attr_setsym(resonance, sym("parameter_longname"), sym("brightness"));
    set_text(param(resonance), "parameter_range", "10 20");
    learns(4, "brightness", 10, 20);
    EXPECT_EQ(source_of("midi", "brightness"), "4.ctrl.0.chan.midi");
}

}  // namespace
}  // namespace kiv::test
