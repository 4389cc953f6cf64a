// bag keeps a collection of integers; pack combines the values of its inlets into one
// message, each element keeping the type it was made with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/preset_capture.h"
#include "objects/named_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

struct Row {
    const char* cls;
    const char* args;
    std::vector<const char*> steps;  // to the left inlet, or "N: message" to inlet N
    Lines expected;
};

// Each row runs on a fresh box, so no stored value carries over to the next. If a box cannot be
// made, the function ends there and the later rows do not run.
void run_rows(std::initializer_list<Row> rows)
{
    for (const Row& r : rows) {
        void* x = make_box(r.cls, r.args);
        ASSERT_NE(x, nullptr) << r.cls << " " << r.args;
        Caught got(x);
        for (const char* m : r.steps) {
            // A leading digit from 1 to 9 and a colon name the inlet: "1: int 3" goes to inlet 1,
            // and m + 3 skips the digit, the colon and the space.
            if (m[0] >= '1' && m[0] <= '9' && m[1] == ':')
                send(x, m + 3, m[0] - '0');
            else
                send(x, m);
        }
        EXPECT_EQ(got.log, r.expected) << r.cls << " " << r.args;
        object_free(x);
    }
}

TEST(Bag, AddsRemovesAndDumps)
{
    // The right inlet picks adding (non-zero) or removing (0) and starts at 0, so the first int 5
    // of the second row adds nothing. In the first row the repeated 5 is not stored again: bang
    // dumps 7 and 5, newest first, cut sends and drops the oldest, 5, and length gives 1. With dup
    // both 5s count, and removing takes one of them.
    run_rows({
        {"bag", "", {"1: int 1", "int 5", "int 5", "int 7", "bang", "cut", "length", "bang"},
         {"int 7", "int 5", "int 5", "int 1", "int 7"}},
        {"bag", "", {"int 5", "length", "1: int 1", "int 5", "1: int 0", "int 5", "length"}, {"int 0", "int 0"}},
        {"bag", "dup", {"1: int 1", "int 5", "int 5", "float 2.9", "length", "1: int 0", "int 5", "bang"},
         {"int 3", "int 2", "int 5"}},
        {"bag", "", {"cut", "1: int 1", "int 3", "int 4", "clear", "length", "bang"}, {"int 0"}},
    });
}

TEST(Bag, SendsToANamedObject)
{
    void* b = make_box("bag", "");
    send(b, "int 1", 1);
    send(b, "int 2");
    send(b, "int 3");
    Lines got;
    auto* target = static_cast<Catcher*>(object_alloc(catcher_class()));
    target->log = &got;
    gensym("bagtarget")->binding = target;
    console().take();
    for (const char* m : {"send bagtarget", "send bagtarget length", "send bagtarget bar", "send nothingbound",
                          "send 3", "send"})
        message(b, m);
    // The plain send delivers 3 and 2, and the one with length delivers 2; the other four messages
    // add nothing here.
    EXPECT_EQ(got, (Lines{"int 3", "int 2", "int 2"}));
    Lines errors;
    for (const std::string& l : console().take())
        errors.push_back(l);
    EXPECT_EQ(errors, (Lines{"error: missing or incorrect arguments to send",
                             "error: missing or incorrect arguments to send"}));
    // The symbol outlives the test, so it must let go of the target before the target is freed.
    gensym("bagtarget")->binding = nullptr;
    object_free(target);
    object_free(b);
}

TEST(Pack, CombinesTypedElements)
{
    // A symbol as first element becomes the selector, so "foo 1" sends foo 5 without the word
    // list. A symbol reaching an int element is stored as 0. A list on inlet 1 fills from element
    // 1 on and drops what does not fit: 7 8 9 10 leaves 1 7 8. nth counts from 1, and 0 and 4 send
    // nothing from three elements.
    run_rows({
        {"pack", "", {"1: int 3", "int 4"}, {"list 4 3"}},
        {"pack", "0 0.", {"float 2.7"}, {"list 2 0"}},
        {"pack", "0. f", {"1: int 2", "bang"}, {"list 0 2"}},
        {"pack", "foo 1", {"1: int 5", "bang"}, {"foo 5"}},
        {"pack", "a b", {"bar"}, {"bar b"}},
        {"pack", "i i", {"symbol x"}, {"list 0 0"}},
        {"pack", "1 2 3", {"1: list 7 8", "set 4 5 6", "1: bang", "bang"}, {"list 4 5 6"}},
        {"pack", "1 2 3", {"1: list 7 8 9 10", "bang"}, {"list 1 7 8"}},
        {"pack", "1 2 3", {"nth 2", "nth 4", "nth 0"}, {"int 2"}},
        {"pack", "1 x 3", {"1: foo 4", "bang"}, {"list 1 foo 4"}},
        {"pack", "1 2", {"1: float 2.5", "1: symbol s", "bang"}, {"list 1 0"}},
        {"list", "1 2", {"bang"}, {"list 1 2"}},
    });
}

// The atoms the box leaves in a preset capture buffer when sent "preset".
std::vector<atom> preset_atoms(void* box)
{
    binbuf* capture = binbuf_new();
    void* before = preset_capture_set(capture);
    message(box, "preset");
    // Puts the earlier capture target back before the buffer is freed, so that no later preset
    // writes into it.
    preset_capture_set(before);
    long index = 0, word = 0;
    atom a;
    std::vector<atom> out;
    while (binbuf_getatom(capture, &index, &word, &a) == 0)
        out.push_back(a);
    freeobject(capture);
    return out;
}

TEST(Pack, SendAndPreset)
{
    void* p = make_box("pack", "foo 1");
    send(p, "int 5", 1);
    Lines got;
    auto* target = static_cast<Catcher*>(object_alloc(catcher_class()));
    target->log = &got;
    gensym("packtarget")->binding = target;
    message(p, "send packtarget");
    EXPECT_EQ(got, (Lines{"foo 5"}));
    gensym("packtarget")->binding = nullptr;
    object_free(target);

    Lines record;
    for (const atom& a : preset_atoms(p))
        record.push_back(a.a_type == atomtype_object ? (a.a_w.w_obj == p ? "<pack>" : "<other>")
                         : a.a_type == atomtype_semicolon ? ";"
                                                           : atom_text(a));
    EXPECT_EQ(record, (Lines{"<pack>", "pack", "list", "foo", "5", ";"}));
    object_free(p);
}

// The longest pack (32,767 elements) still leaves a preset record, cut by the buffer to its
// longest message like any long record, not lost to a 16-bit wrap.
TEST(Pack, TheLongestPackStillLeavesAPresetRecord)
{
    std::vector<atom> av(32767);
    for (atom& a : av)
        atom_setlong(&a, 7);
    void* p = object_new_typed(gensym("box"), gensym("pack"), static_cast<long>(av.size()), av.data());
    ASSERT_NE(p, nullptr);
    const std::vector<atom> record = preset_atoms(p);
    // The exact length is left open because the buffer cuts the record; this check keeps the reads
    // of indexes 0 to 3 inside the vector.
    ASSERT_GT(record.size(), 4u);
    EXPECT_EQ(record[0].a_w.w_obj, p);
    EXPECT_EQ(atom_text(record[1]), "pack");
    EXPECT_EQ(atom_text(record[2]), "list");
    EXPECT_EQ(atom_text(record[3]), "7");
    object_free(p);
}

TEST(BagPack, HoverTexts)
{
    expect_hover_texts("pack", "1 2. x", {{1, 0, "int to be Element 1 In List, Causes Output"},
                                          {1, 1, "float to be Element 2 In List"},
                                          {1, 2, "symbol to be Element 3 In List"},
                                          {2, 0, "Combined list from Inputs"}});
    expect_hover_texts("bag", "", {{1, 0, " list Adds Items, bang Dumps Items"},
                                   {1, 1, " Item Value in List"},
                                   {2, 0, " Output for Items When bang is Received"}});
}

}  // namespace
}  // namespace kiv::test
