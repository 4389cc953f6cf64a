// Machine and readable names of mapping sources, both ways.
#include <gtest/gtest.h>

#include <string>

#include "kiv/param_map.h"
#include "params/owner/owner_fixture.h"

namespace kiv::test {
namespace {

// Checks how a mapping source's dotted machine name turns into the name a user reads or types, and
// back. Each test walks a table of literal pairs through the parameter_map name functions, passing
// the source type ("midi", "key" or "custom") with each name, since the type decides how it is
// parsed. MIDI pairs are checked as exact inverses, while keys have separate tables per direction
// because several machine names can share one meaning. No mapping is created here; only the
// fixture's set-up is needed.
class SourceNames : public OwnerTest {};

// Turns a null symbol into "(none)", so a refused name can stand in the tables as an ordinary
// expected string.
std::string text(symbol* s)
{
    return s ? s->name : "(none)";
}

TEST_F(SourceNames, MidiNamesReadBothWays)
{
    // Channels count from 0 in machine names and from 1 in readable ones, so "15.chan" reads
    // "/16"; ports count from 1 and become letters, so "2.port" reads "/b".
    const struct {
        const char* machine;
        const char* readable;
    } pairs[] = {
        {"7.ctrl.0.chan.midi", "CC#7/1"},
        {"7.ctrl.0.chan.2.port.midi", "CC#7/1/b"},
        {"7.ctrl14.3.chan.midi", "CC14#7/4"},
        {"60.note.15.chan.1.port.midi", "NOTE#60/16/a"},
        {"bend.0.chan.midi", "BEND/1"},
        {"bend.4.chan.3.port.midi", "BEND/5/c"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.machine);
        EXPECT_EQ(text(parameter_map_readablesrcname_fromsrcname(sym("midi"), sym(p.machine))), p.readable);
        EXPECT_EQ(text(parameter_map_srcname_fromreadablename(sym("midi"), sym(p.readable))), p.machine);
    }
}

TEST_F(SourceNames, MidiReadableNamesOutsideTheRangesAreRefused)
{
    // The channel may run to 320, stored as 319, and defaults to 1 when left out. "bend" is taken
    // in lower case, but the port letter "B" is not.
    const struct {
        const char* readable;
        const char* machine;
    } cases[] = {
        {"CC#200/1", "(none)"},     {"CC#7/0", "(none)"},   {"CC#7/321", "(none)"}, {"CC#7/1/B", "(none)"},
        {"CC#-1/1", "(none)"},      {"PC#7/1", "(none)"},   {"BEND/0", "(none)"},
        {"CC#7", "7.ctrl.0.chan.midi"}, {"CC#7/320", "7.ctrl.319.chan.midi"}, {"bend", "bend.0.chan.midi"},
        {"BEND/1", "bend.0.chan.midi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readable);
        EXPECT_EQ(text(parameter_map_srcname_fromreadablename(sym("midi"), sym(c.readable))), c.machine);
    }
    // An unknown MIDI kind gives null, whereas a "custom" source name comes back unchanged.
    EXPECT_EQ(parameter_map_readablesrcname_fromsrcname(sym("midi"), sym("7.pgm.0.chan.midi")), nullptr);
    EXPECT_EQ(text(parameter_map_readablesrcname_fromsrcname(sym("custom"), sym("x.y"))), "x.y");
}

// A 14-bit controller stays learned when its own first part arrives; not the other way round.
TEST_F(SourceNames, AFourteenBitControllerEqualsItsFirstPart)
{
    // Argument order matters, and the second row shows that differing ports do not prevent a
    // match.
    const struct {
        const char* existing;
        const char* fresh;
        bool equal;
    } cases[] = {
        {"7.ctrl14.0.chan.midi", "7.ctrl.0.chan.midi", true},
        {"7.ctrl14.0.chan.1.port.midi", "7.ctrl.0.chan.2.port.midi", true},
        {"7.ctrl.0.chan.midi", "7.ctrl14.0.chan.midi", false},
        {"7.ctrl14.0.chan.midi", "8.ctrl.0.chan.midi", false},
        {"7.ctrl14.0.chan.midi", "7.ctrl.1.chan.midi", false},
        {"7.ctrl.0.chan.midi", "7.ctrl.0.chan.midi", true},
        {"7.note.0.chan.midi", "7.ctrl.0.chan.midi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + " / " + c.fresh);
        EXPECT_EQ(parameter_map_source_isequal(sym("midi"), sym(c.existing), sym(c.fresh)) != 0, c.equal);
    }
}

TEST_F(SourceNames, KeyNamesReadBothWays)
{
    // The modifiers number is a sum of bits: 3 gives Cmd+Shift, 8 gives Alt, and 15 adds Ctrl,
    // leaving it 4. Unrecognised key names come back unchanged instead of null.
    const struct {
        const char* machine;
        const char* readable;
    } to_readable[] = {
        {"0.modifiers.-7.code.key", "<backspace>"},
        {"3.modifiers.0.code.key", "Cmd+Shift+a"},
        {"15.modifiers.1.code.key", "Cmd+Shift+Ctrl+Alt+s"},
        {"8.modifiers.-17.code.key", "Alt+<fn1>"},
        {"0.modifiers.-33.code.key", "<numpad0>"},
        {"0.modifiers.-54.code.key", "<numpad_prevtrack>"},
        {"10.char.key", "<enter>"},
        {"98.char.key", "b"},
        {"97.code.key", "a"},
        {"-2.code.key", "<space>"},
        {"0.modifiers.-99.code.key", "0.modifiers.-99.code.key"},
        {"nonsense", "nonsense"},
    };
    for (const auto& k : to_readable) {
        SCOPED_TRACE(k.machine);
        EXPECT_EQ(text(parameter_map_readablesrcname_fromsrcname(sym("key"), sym(k.machine))), k.readable);
    }
    // Letters typed in either case give the same key code, and "hello" falls back to its first
    // character, 104 for "h".
    const struct {
        const char* readable;
        const char* machine;
    } to_machine[] = {
        {"<enter>", "10.char.key"},
        {"<return>", "0.modifiers.-4.code.key"},
        {"<backspace>", "0.modifiers.-7.code.key"},
        {"Cmd+Shift+a", "3.modifiers.0.code.key"},
        {"Cmd+Shift+A", "3.modifiers.0.code.key"},
        {"a", "0.modifiers.0.code.key"},
        {"Alt+<fn1>", "8.modifiers.-17.code.key"},
        {"\xc3\xa9", "0.char.key"},
        {"hello", "104.char.key"},
        {"", "(none)"},
    };
    for (const auto& k : to_machine) {
        SCOPED_TRACE(k.readable);
        EXPECT_EQ(text(parameter_map_srcname_fromreadablename(sym("key"), sym(k.readable))), k.machine);
    }
}

}  // namespace
}  // namespace kiv::test
