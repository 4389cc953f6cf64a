// Preset slot records on their own: the bounded walk, and the conversions to and from the
// collection buffer, the saved form and the older text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/binbuf.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "preset/preset_records.h"
#include "support/atoms.h"

namespace {

using namespace kiv::controls::preset;
using kiv::test::L;
using kiv::test::O;
using kiv::test::S;

struct WalkCase {
    const char* name;
    std::vector<atom> atoms;
    std::vector<RecordSpan> spans;
    bool overrun;
};

// Lengths below the header end the walk; one that passes the end ends it as an overrun.
TEST(PresetRecords, TheWalkStopsAtShortAndOverlongRecords)
{
    const std::vector<WalkCase> cases = {
        {"empty", {}, {}, false},
        {"a fresh slot's zero", {L(0)}, {}, false},
        {"two records", {L(4), O(nullptr), S("c"), S("bang"), L(5), O(nullptr), S("c"), S("int"), L(3)},
         {{0, 4}, {4, 5}}, false},
        {"length below the header", {L(3), O(nullptr), S("c"), L(4)}, {}, false},
        {"negative length", {L(-7), S("x")}, {}, false},
        {"past the end", {L(4), O(nullptr), S("c"), S("bang"), L(9), O(nullptr), S("c")}, {{0, 4}}, true},
        {"not a number", {S("x"), O(nullptr), S("c"), S("bang")}, {}, false},
    };
    for (const WalkCase& c : cases) {
        bool overrun = !c.overrun;
        const auto spans = record_spans(static_cast<long>(c.atoms.size()), c.atoms.data(), &overrun);
        ASSERT_EQ(spans.size(), c.spans.size()) << c.name;
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].start, c.spans[i].start) << c.name;
            EXPECT_EQ(spans[i].length, c.spans[i].length) << c.name;
        }
        EXPECT_EQ(overrun, c.overrun) << c.name;
    }
}

TEST(PresetRecords, BufferMessagesBecomeCountedRecords)
{
    binbuf* b = binbuf_new();
    ASSERT_NE(b, nullptr);
    binbuf_vinsert(b, "ossl", nullptr, gensym("tdial"), gensym("int"), 7);
    binbuf_vinsert(b, "oss", nullptr, gensym("tdial"), gensym("bang"));
    const std::vector<atom> records = records_from_binbuf(b);
    freeobject(b);
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(atom_getlong(&records[0]), 5);
    EXPECT_EQ(atom_getsym(&records[3]), gensym("int"));
    EXPECT_EQ(atom_getlong(&records[4]), 7);
    EXPECT_EQ(atom_getlong(&records[5]), 4);
    EXPECT_EQ(atom_getsym(&records[8]), gensym("bang"));
}

// Objects become ids and back; an object without an id, and an id that names nothing, give
// "<invalid>" and null; an overlong record is not written.
TEST(PresetRecords, SavedFormRoundTrip)
{
    int a = 0, b = 0;
    auto* known = reinterpret_cast<object*>(&a);
    auto* unknown = reinterpret_cast<object*>(&b);
    const std::vector<atom> live = {L(5), O(known), S("slider"), S("int"), L(64), L(4), O(unknown), S("x"), S("bang"),
                                    L(8), O(known)};
    bool overrun = false;
    const std::vector<atom> saved = to_save_form(static_cast<long>(live.size()), live.data(),
                                                 [&](object* o) { return o == known ? gensym("obj-3") : nullptr; }, &overrun);
    EXPECT_TRUE(overrun);
    ASSERT_EQ(saved.size(), 9u);
    EXPECT_EQ(atom_getsym(&saved[1]), gensym("obj-3"));
    EXPECT_EQ(atom_getsym(&saved[6]), gensym("<invalid>"));

    std::vector<atom> back = saved;
    atom_setsym(&back[1], gensym("obj-3"));
    from_save_form(back, [&](symbol* id) { return id == gensym("obj-3") ? known : nullptr; });
    EXPECT_EQ(back[1].a_w.w_obj, known);
    EXPECT_EQ(atom_gettype(&back[6]), atomtype_object);
    EXPECT_EQ(back[6].a_w.w_obj, nullptr);
}

// Runs end with ";" (symbol or separator); position first, the message from the fifth atom.
TEST(PresetRecords, OlderTextRunsBecomeRecords)
{
    auto* target = reinterpret_cast<object*>(linklist_new());
    atom semi;
    atom_setsym(&semi, gensym(";"));
    const std::vector<atom> text = {L(2), L(0), L(0), L(0), S("int"), L(42), semi,
                                    L(9), L(0), L(0), L(0), semi,  // no message: left out
                                    L(7), L(0), L(0), L(0), S("set"), L(1), L(2), kiv::test::T(atomtype_semicolon)};
    const std::vector<atom> records = convert_text_form(static_cast<long>(text.size()), text.data(), [&](t_atom_long i) {
        return i == 2 ? target : nullptr;
    });
    ASSERT_EQ(records.size(), 11u);
    EXPECT_EQ(atom_getlong(&records[0]), 5);
    EXPECT_EQ(records[1].a_w.w_obj, target);
    EXPECT_EQ(atom_getsym(&records[2]), gensym("linklist"));
    EXPECT_EQ(atom_getsym(&records[3]), gensym("int"));
    EXPECT_EQ(atom_getlong(&records[4]), 42);
    EXPECT_EQ(atom_getlong(&records[5]), 6);
    EXPECT_EQ(records[6].a_w.w_obj, nullptr);
    EXPECT_EQ(atom_getsym(&records[7]), gensym("<invalid>"));
    EXPECT_EQ(atom_getsym(&records[8]), gensym("set"));
    object_free(target);
}

}  // namespace
