// Incoming MIDI and keys driving mapped parameters: 14-bit pairs, notes, pitch bend, key
// triggers, pickup, relative encoders, and the editions where nothing is mapped.
#include <gtest/gtest.h>

#include "kiv/core.h"
#include "map_fixture.h"

namespace kiv::test {
namespace {

class MapEvents : public MapTest {};

// CC 7 then CC 39 drives the 14-bit controller with both halves; the 7-bit mapping of CC 7
// follows the first half only.
TEST_F(MapEvents, AFourteenBitPairDrivesBothMappings)
{
    ubox* seven = named("seven", 0, 127);
    ubox* fine = named("fine", 0, 16383);
    ubox* plain = named("plain", 0, 127);
    ASSERT_TRUE(seven && fine && plain);
    map("midi", "7.ctrl.0.chan.midi", "seven", 0, 127);
    map("midi", "7.ctrl14.0.chan.midi", "fine", 0, 16383);
    map("midi", "39.ctrl.0.chan.midi", "plain", 0, 127);
    cc(7, 100);
    cc(39, 5);
    EXPECT_DOUBLE_EQ(seven->value, 100);
    EXPECT_DOUBLE_EQ(fine->value, 100 * 128 + 5);
    EXPECT_DOUBLE_EQ(plain->value, 0) << "the second half is no 7-bit event";

    // An event between the halves breaks the pair: CC 100 (never remembered) or a note.
    const struct {
        const char* between;
        int type, data1, data2;
    } breaks[] = {{"CC 100", 3, 100, 1}, {"note", 1, 60, 90}, {"bend", 6, 0, 64}};
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.between);
        fine->value = plain->value = -1;
        cc(7, 20);
        midi(b.type, b.data1, b.data2);
        cc(39, 9);
        EXPECT_DOUBLE_EQ(fine->value, -1);
        EXPECT_DOUBLE_EQ(plain->value, 9);
    }
    // Another port index breaks it too.
    fine->value = -1;
    cc(7, 20);
    cc(39, 9, 2);
    EXPECT_DOUBLE_EQ(fine->value, -1);
}

// A controller's value is quantised to the steps, curved by the exponent and spread from min
// to raz; min above raz inverts.
TEST_F(MapEvents, TheDefaultMappingStepsCurvesAndSpreads)
{
    ubox* b = named("depth", 0, 100);
    ASSERT_NE(b, nullptr);
    const struct {
        const char* name;
        double min, raz, scale;
        long steps;
        int raw;
        double value;
    } cases[] = {
        {"top", 0, 100, 1, 0, 127, 100},
        {"bottom", 0, 100, 1, 0, 0, 0},
        {"four steps, middle", 0, 100, 1, 4, 64, 50},
        {"four steps, low", 0, 100, 1, 4, 20, 25},
        {"one step: any value is the top", 0, 100, 1, 1, 1, 100},
        {"one step: zero stays", 0, 100, 1, 1, 0, 0},
        {"squared", 0, 100, 2, 4, 64, 25},
        {"squared top", 0, 100, 2, 0, 127, 100},
        {"inverted top", 100, 0, 1, 0, 127, 0},
        {"inverted bottom", 100, 0, 1, 0, 0, 100},
        {"inside the range", 20, 60, 1, 4, 64, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map("midi", "3.ctrl.0.chan.midi", "depth", c.min, c.raz, [&c](t_dictionary* d) {
            dictionary_appendfloat(d, sym("scale"), c.scale);
            dictionary_appendlong(d, sym("steps"), c.steps);
        });
        cc(3, c.raw);
        EXPECT_NEAR(b->value, c.value, 1e-9);
    }
}

// Notes are switch-like: on gives 1, off gives 0; pitch bend reads 14 bits, low byte first.
TEST_F(MapEvents, NotesSwitchAndBendReadsFourteenBits)
{
    ubox* gate = named("gate", 0, 10);
    ubox* pitch = named("pitch", 0, 16383);
    ASSERT_TRUE(gate && pitch);
    map("midi", "60.note.2.chan.1.port.midi", "gate", 0, 10, [](t_dictionary* d) {
        dictionary_appendlong(d, sym("trigger"), 1);
    });
    map("midi", "bend.2.chan.midi", "pitch", 0, 16383);
    midi(1, 60, 99, 2, 1);
    EXPECT_DOUBLE_EQ(gate->value, 10);
    midi(0, 60, 64, 2, 1);
    EXPECT_DOUBLE_EQ(gate->value, 0);
    midi(1, 60, 0, 2, 1);  // a note on with velocity 0 is a release
    EXPECT_DOUBLE_EQ(gate->value, 0);
    midi(6, 3, 100, 2);
    EXPECT_DOUBLE_EQ(pitch->value, 100 * 128 + 3);
    midi(6, 3, 100, 1);  // another channel
    EXPECT_DOUBLE_EQ(pitch->value, 100 * 128 + 3);
    midi(2, 60, 50, 2, 1);  // poly pressure: no source
    EXPECT_DOUBLE_EQ(gate->value, 0);
}

// The switch behaviours of a key: Toggle, Momentary Switch, Cycle on an Int, Retrigger.
TEST_F(MapEvents, KeyTriggersFollowTheirMode)
{
    ubox* b = named("level", 0, 10);
    ASSERT_NE(b, nullptr);
    const struct {
        const char* name;
        int trigger;
        bool is_int;
        double min, raz, start;
        // value after press, release, press, press
        double after[4];
    } cases[] = {
        {"toggle", 0, false, 2, 8, 2, {8, 8, 2, 8}},
        {"toggle from the middle", 0, false, 2, 8, 5, {2, 2, 8, 2}},
        {"momentary", 1, false, 2, 8, 5, {8, 2, 8, 8}},
        {"cycle up", 2, true, 1, 3, 2, {3, 3, 1, 2}},
        {"cycle down", 2, true, 3, 1, 2, {1, 1, 3, 2}},
        {"cycle on a float toggles", 2, false, 2, 8, 2, {8, 8, 2, 8}},
        {"retrigger", 3, false, 0, 10, 4, {4, 4, 4, 4}},
        {"unknown", 7, false, 0, 10, 4, {4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        object_attr_setlong(param(b), sym("parameter_type"), c.is_int ? 1 : 0);
        map("key", "0.modifiers.0.code.key", "level", c.min, c.raz, [&c](t_dictionary* d) {
            dictionary_appendlong(d, sym("trigger"), c.trigger);
        });
        atom start;
        atom_setfloat(&start, c.start);
        ASSERT_EQ(parameter_api_setvalue(patcher(), sym("level"), nullptr, &start), 0);
        double seen[4];
        key('a', 'a', 0, true);
        seen[0] = b->value;
        key('a', 'a', 0, false);
        seen[1] = b->value;
        key('a', 'a', 0, true);
        seen[2] = b->value;
        key('a', 'a', 0, true);
        seen[3] = b->value;
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(seen[i], c.after[i]) << "step " << i;
    }
}

// A key with modifiers goes by its code; without a mapping of the code, by its character.
TEST_F(MapEvents, KeysGoByCodeThenByCharacter)
{
    ubox* coded = named("coded", 0, 10);
    ubox* typed = named("typed", 0, 10);
    ASSERT_TRUE(coded && typed);
    map("key", "3.modifiers.1.code.key", "coded", 0, 10, [](t_dictionary* d) { dictionary_appendlong(d, sym("trigger"), 1); });
    map("key", "83.char.key", "typed", 0, 10, [](t_dictionary* d) { dictionary_appendlong(d, sym("trigger"), 1); });
    key('S', 's', 3, true);  // Cmd+Shift+s: the code mapping takes it
    EXPECT_DOUBLE_EQ(coded->value, 10);
    EXPECT_DOUBLE_EQ(typed->value, 0);
    key('S', 's', 2, true);  // Shift+s: no code mapping, so the character
    EXPECT_DOUBLE_EQ(typed->value, 10);
}

// Pickup waits until the control crosses the parameter's value; Scale moves toward the end
// the control moves to.
TEST_F(MapEvents, PickupWaitsForTheControlToCross)
{
    ubox* b = named("cutoff", 0, 127);
    ASSERT_NE(b, nullptr);
    map("midi", "1.ctrl.0.chan.midi", "cutoff", 0, 127, [](t_dictionary* d) { dictionary_appendlong(d, sym("pickup"), 1); });
    b->value = 64;
    cc(1, 10);
    cc(1, 30);
    EXPECT_DOUBLE_EQ(b->value, 64) << "far from the value";
    cc(1, 70);  // crossed
    EXPECT_DOUBLE_EQ(b->value, 70);
    cc(1, 20);
    EXPECT_DOUBLE_EQ(b->value, 20) << "picked up, it follows";

    map("midi", "1.ctrl.0.chan.midi", "cutoff", 0, 127, [](t_dictionary* d) { dictionary_appendlong(d, sym("pickup"), 2); });
    b->value = 100;
    cc(1, 0);  // fresh and far: recorded only
    EXPECT_DOUBLE_EQ(b->value, 100);
    cc(1, 50);  // moving up halfway to the top moves the value halfway from 100 to 127
    EXPECT_NEAR(b->value, 100 + 27 * (50.0 / 127) / 1.0, 1.0);
    EXPECT_GT(b->value, 100);
    EXPECT_LT(b->value, 127);

    // An inverted mapping picks up where its control stands at the value too.
    map("midi", "1.ctrl.0.chan.midi", "cutoff", 127, 0, [](t_dictionary* d) { dictionary_appendlong(d, sym("pickup"), 1); });
    atom at;
    atom_setfloat(&at, 64);
    ASSERT_EQ(parameter_api_setvalue(patcher(), sym("cutoff"), nullptr, &at), 0);
    cc(1, 64);  // one step from the value's place (63): picked up at once
    EXPECT_DOUBLE_EQ(b->value, 63);

    // A fixed range or a mapping of zero width never divides by zero: the input is applied.
    map("midi", "1.ctrl.0.chan.midi", "cutoff", 5, 5, [](t_dictionary* d) { dictionary_appendlong(d, sym("pickup"), 1); });
    b->value = 90;
    cc(1, 127);
    EXPECT_DOUBLE_EQ(b->value, 5);
}

// Relative encoders step from the current value; unused codes and zero-width mappings do nothing.
TEST_F(MapEvents, RelativeEncodersStepTheValue)
{
    ubox* b = named("pan", 0, 127);
    ASSERT_NE(b, nullptr);
    const struct {
        const char* name;
        int mode;
        double min, raz;
        int raw;
        double start, after;
    } cases[] = {
        {"mode 1 down one", 1, 0, 127, 127, 50, 49},
        {"mode 1 up one", 1, 0, 127, 1, 50, 51},
        {"mode 1 up two steps of 4", 1, 0, 127, 2, 50, 54},
        {"mode 1 ignores 64", 1, 0, 127, 64, 50, 50},
        {"mode 2 down", 2, 0, 127, 63, 50, 49},
        {"mode 2 up", 2, 0, 127, 66, 50, 54},
        {"mode 3 up", 3, 0, 127, 17, 50, 51},
        {"mode 3 ignores 16", 3, 0, 127, 16, 50, 50},
        {"range 10 takes tenths", 1, 0, 10, 1, 5, 5.1},
        {"range 1 takes hundredths", 1, 0, 1, 1, 0.5, 0.51},
        {"clamped at the top", 1, 0, 127, 6, 126, 127},
        {"zero width is skipped", 1, 3, 3, 1, 50, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map("midi", "16.ctrl.0.chan.midi", "pan", c.min, c.raz, [&c](t_dictionary* d) {
            dictionary_appendlong(d, sym("relative"), c.mode);
            dictionary_appendlong(d, sym("flags"), 2);
        });
        b->value = c.start;
        cc(16, c.raw);
        EXPECT_NEAR(b->value, c.after, 1e-9);
    }
}

// Inactive mappings and mappings of another source or type leave the parameter alone.
TEST_F(MapEvents, OnlyActiveMappingsOfTheSourceApply)
{
    ubox* b = named("vol", 0, 127);
    ASSERT_NE(b, nullptr);
    map("midi", "7.ctrl.0.chan.midi", "vol", 0, 127, [](t_dictionary* d) { dictionary_appendlong(d, sym("active"), 0); });
    cc(7, 99);
    EXPECT_DOUBLE_EQ(b->value, 0);
    EXPECT_EQ(parameter_map_active(patcher(), sym("midi"), sym("vol"), 1), 0);
    cc(7, 99);
    EXPECT_DOUBLE_EQ(b->value, 99);
    cc(8, 5);
    midi(3, 7, 5, 1);
    EXPECT_DOUBLE_EQ(b->value, 99);
    EXPECT_EQ(parameter_map_active(patcher(), sym("midi"), sym("nothing"), 1), -1);
}

// A patcher running inside a plug-in device maps nothing.
TEST_F(MapEvents, NothingIsMappedInsideAPluginDevice)
{
    ubox* b = named("vol", 0, 127);
    ASSERT_NE(b, nullptr);
    map("midi", "7.ctrl.0.chan.midi", "vol", 0, 127);
    kivclass* c = class_findbyname(sym("nobox"), sym("kivtilde_plugdevice"));
    if (!c) {
        c = class_new("kivtilde_plugdevice", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(sym("nobox"), c);
    }
    auto* device = static_cast<object*>(object_alloc(c));
    object_obex_storeflags(p, sym("##plugdevice##"), device, 2);
    cc(7, 99);
    EXPECT_DOUBLE_EQ(b->value, 0);
    object_obex_storeflags(p, sym("##plugdevice##"), nullptr, 2);
    cc(7, 99);
    EXPECT_DOUBLE_EQ(b->value, 99);
    object_free(device);
}

// In the plug-in edition no mapping applies.
class MapInPlugin : public MapTest {};

TEST_F(MapInPlugin, MapsNothing)
{
    ubox* b = named("vol", 0, 127);
    ASSERT_NE(b, nullptr);
    map("midi", "7.ctrl.0.chan.midi", "vol", 0, 127);
    ASSERT_EQ(kiv_core_init(KIV_TARGET_PLUGIN), 0);
    cc(7, 99);
    key('a', 'a', 0, true);
    EXPECT_DOUBLE_EQ(b->value, 0);
}

}  // namespace
}  // namespace kiv::test
