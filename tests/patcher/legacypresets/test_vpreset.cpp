// Preset records of the older text form: "#N vpreset" and the "#X append" lines that fill its
// records by slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/binbuf.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// The record's atoms as text, objects as "<obj>".
std::string atoms_of(t_preobj* r)
{
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(r->atoms, &ac, &av);
    std::string out;
    for (long i = 0; i < ac; ++i) {
        if (i)
            out += ' ';
        // Float atoms have no case of their own, so they come out as "?" and make a comparison
        // fail visibly.
        switch (atom_gettype(av + i)) {
        case atomtype_long:
            out += std::to_string(atom_getlong(av + i));
            break;
        case atomtype_symbol:
            out += atom_getsym(av + i)->name;
            break;
        case atomtype_object:
            out += "<obj>";
            break;
        default:
            out += "?";
        }
    }
    return out;
}

class LegacyPresets : public BoxTest {
protected:
    // Evaluates lines of the older text form.
    static void eval(const char* text)
    {
        binbuf* b = binbuf_new();
        // binbuf_text takes the address of a char pointer, so it gets a writable copy; the copy
        // includes the terminating zero, the length passed does not.
        std::vector<char> copy(text, text + std::strlen(text) + 1);
        char* h = copy.data();
        ASSERT_EQ(binbuf_text(b, &h, static_cast<long>(std::strlen(text))), 0);
        binbuf_eval(b, 0, nullptr, nullptr);
        object_free(b);
    }
    t_preobj* record(t_vpreset* v, long slot)
    {
        // Slots count from 1 and list indexes from 0: slot 3 is index 2.
        return static_cast<t_preobj*>(linklist_getindex(v->records, slot - 1));
    }
};

TEST_F(LegacyPresets, AppendFillsItsSlotAndMakesTheSlotsBeforeIt)
{
    // Both lines name slot 3, so the first makes records 1 to 3 and the second makes none. The
    // value is overwritten, 7 then 9, while the atoms accumulate.
    eval("#N vpreset; #X append 3 7 a 1; #X append 3 9 b;");
    // The new object is reached through "#X", the name the append lines are addressed to. It
    // outlives the binbuf that made it, so the test frees it.
    auto v = static_cast<t_vpreset*>(gensym("#X")->binding);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(linklist_getsize(v->records), 3);
    struct Case {
        long slot;
        char set;
        char value;
        const char* atoms;
    };
    const Case cases[] = {
        {1, 0, 0, "0"},
        {2, 0, 0, "0"},
        {3, 1, 9, "a 1 b"},  // the first append replaced the 0, the second added to it
    };
    for (const Case& c : cases) {
        t_preobj* r = record(v, c.slot);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->set, c.set) << c.slot;
        EXPECT_EQ(r->value, c.value) << c.slot;
        EXPECT_EQ(atoms_of(r), c.atoms) << c.slot;
    }
    object_free(v);
    EXPECT_EQ(gensym("#X")->binding, nullptr);
}

TEST_F(LegacyPresets, SlotsOutOfRangeAndShortMessagesAreRefused)
{
    t_vpreset* v = vpreset_new();
    ASSERT_NE(v, nullptr);
    const char* lines[] = {"#X append 0 1 a;", "#X append -4 1 a;", "#X append 65537 1 a;", "#X append 2;"};
    for (const char* line : lines) {
        // Cleared for each line, so that a post from an earlier line cannot satisfy the check
        // below.
        console.lines.clear();
        eval(line);
        // A refused line must not leave filler records for the lower slots either.
        EXPECT_EQ(linklist_getsize(v->records), 0) << line;
        EXPECT_FALSE(console.lines.empty()) << line;
    }
    eval("#X append 2 1;");  // a slot with no atoms: an empty record
    // Exactly two, because the refused lines left nothing: slot 1 as filler and slot 2 itself.
    ASSERT_EQ(linklist_getsize(v->records), 2);
    EXPECT_EQ(atoms_of(record(v, 2)), "");
    object_free(v);
}

TEST_F(LegacyPresets, FreeingAnotherVpresetLeavesTheBindingAlone)
{
    t_vpreset* first = vpreset_new();
    t_vpreset* second = vpreset_new();
    EXPECT_EQ(gensym("#X")->binding, second);
    // Freed while the binding names the second object; clearing it here would cut that one off
    // from later "#X" lines.
    object_free(first);
    EXPECT_EQ(gensym("#X")->binding, second);
    object_free(second);
    EXPECT_EQ(gensym("#X")->binding, nullptr);
}

TEST_F(LegacyPresets, RecordEntriesCarryLengthTargetClassAndSelector)
{
    t_preobj* r = preobj_new();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->set, 0);
    atom args[2];
    atom_setlong(args, 4);
    atom_setsym(args + 1, gensym("x"));
    object_method(r, gensym("append"), p, gensym("set"), reinterpret_cast<void*>(2L), args);
    preobj_append(r, reinterpret_cast<object*>(p), gensym("bang"), 0, nullptr);
    // Each length counts itself: 6 is the length, target, class, selector and two arguments; 4 is
    // the same without arguments. The leading 0 of a new record stays here, unlike after a
    // vpreset's first append.
    EXPECT_EQ(atoms_of(r), "0 6 <obj> jpatcher set 4 x 4 <obj> jpatcher bang");
    // The record holds its targets without owning them.
    object_free(r);
    EXPECT_FALSE(object_isnogood(p));
}

}  // namespace
}  // namespace kiv::test
