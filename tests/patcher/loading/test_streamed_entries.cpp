// Files loaded on their own make each box and cord from its entry's text as they go: the split
// of the text, and the patcher made from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "fill/file_ids.h"
#include "fill/streamed_entries.h"
#include "json/json_reader_internal.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jfileformat.h"
#include "kiv/jfill.h"
#include "kiv/jloading.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "patcher/support/folder_fixture.h"

namespace kiv::test {
namespace {

using kiv::patcher::StreamedEntries;

// Each case gives a text, whether the split takes it and, if so, the head: the same text with the
// entries cut out and the two arrays left as empty brackets. A refused text must leave nothing
// half done, so its cases expect an empty head and no entries.
TEST(StreamedEntries, TheTopPatchersArraysAreCutOutOrTheTextIsParsedWhole)
{
    struct Case {
        const char* what;
        const char* text;
        bool split;
        const char* head;
        size_t boxes;
        size_t lines;
        size_t length = 0;  // of a text with a NUL byte in it
    };
    // Held as an array, not a pointer, so that sizeof sees the bytes past the embedded NUL. The
    // one taken off in the case's length is the terminator the compiler adds.
    static constexpr char nul_after_number[] = "{\"patcher\": {\"boxes\": [{\"a\": 1\0}]}}";
    const Case cases[] = {
        {"brackets, braces and quotes inside strings",
         R"({"patcher": {"rect": [0, 1], "boxes": [ {"box": {"id": "a"}}, {"box": {"text": "x}]{,\"]"}} ],)"
         R"( "lines": [{"patchline": {"source": ["a", 0]}}]}, "after": 1})",
         true, R"({"patcher": {"rect": [0, 1], "boxes": [], "lines": []}, "after": 1})", 2, 1},
        {"empty arrays", R"({"patcher": {"boxes": [ ], "lines": []}})", true,
         R"({"patcher": {"boxes": [], "lines": []}})", 0, 0},
        {"boxes of a subpatcher stay in their box", R"({"patcher": {"boxes": [{"box": {"patcher": {"boxes": [{}]}}}]}})",
         true, R"({"patcher": {"boxes": []}})", 1, 0},
        {"an entry that is not an object", R"({"patcher": {"boxes": [{"box": {}}, 7]}})", false, "", 0, 0},
        {"boxes given twice", R"({"patcher": {"boxes": [], "boxes": [{}]}})", false, "", 0, 0},
        {"patcher given twice", R"({"patcher": {"boxes": []}, "patcher": {}})", false, "", 0, 0},
        {"no arrays at the patcher's level", R"({"other": {"boxes": [{}]}})", false, "", 0, 0},
        {"a comma before the closing bracket", R"({"patcher": {"boxes": [{"box": {}}, ]}})", false, "", 0, 0},
        {"unbalanced", R"({"patcher": {"boxes": [{"box": {}})", false, "", 0, 0},
        {"unterminated string", R"({"patcher": {"boxes": [{"box": "x}]}})", false, "", 0, 0},
        {"text after the top object", R"({"patcher": {"boxes": []}} x)", false, "", 0, 0},
        {"an even run of backslashes before a quote ends the string",
         R"({"patcher": {"boxes": [{"box": {"text": "a\\"}}, {"box": {"text": "\\\\"}}]}})", true,
         R"({"patcher": {"boxes": []}})", 2, 0},
        {"an odd run of backslashes escapes the quote", R"({"patcher": {"boxes": [{"box": {"text": "a\\\"}, {"}}]}})",
         true, R"({"patcher": {"boxes": []}})", 1, 0},
        {"a quote escaped first in a string", R"({"patcher": {"lines": [{"patchline": {"x": "\"}"}}]}})", true,
         R"({"patcher": {"lines": []}})", 0, 1},
        {"a backslash last in the text", R"({"patcher": {"boxes": [{"box": "x\)", false, "", 0, 0},
        {"a NUL byte after a number", nul_after_number, false, "", 0, 0, sizeof nul_after_number - 1},
    };
    // Head and entries are made fresh for each case, so what one text leaves behind cannot pass
    // for the result of the next.
    for (const Case& c : cases) {
        std::string head;
        StreamedEntries e;
        // A length of 0 means an ordinary C string, read up to its first NUL. The NUL case passes
        // its length, as it would otherwise be cut after the number and test a merely truncated
        // text.
        const std::string text = c.length ? std::string(c.text, c.length) : std::string(c.text);
        // The split takes the text by pointer and length. The string must outlive the use of the
        // entries, since they mark places in the text by offset.
        EXPECT_EQ(kiv::patcher::split_patcher_text(text.data(), text.size(), head, e), c.split) << c.what;
        EXPECT_EQ(head, c.head) << c.what;
        EXPECT_EQ(e.boxes.size(), c.boxes) << c.what;
        EXPECT_EQ(e.lines.size(), c.lines) << c.what;
    }
}

// Entries of every kind the reader meets: plain, escaped, refused, deep and odd.
std::vector<std::string> streamed_entry_texts()
{
    // In the raw strings each backslash belongs to the JSON; in the ordinary literals it belongs
    // to C++. The literal with the no-break space is broken before its b because a hex escape runs
    // on over every hex digit that follows, and b is one. Both tests below read this list, so a
    // new form needs adding just here.
    return {
        R"({"box": {"id": "obj-1", "text": "+ 1", "patching_rect": [1.0, 2, 3e1, -4]}})",
        R"({"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}})",
        R"({"id": "top"})",
        R"({"id": "top", "box": {"text": "no id"}})",
        R"({"id": "top", "box": 5})",
        R"({"id": "top", "box": [{"id": "in an array"}]})",
        R"({"box": {"id": "first"}, "box": {"id": "second"}})",
        R"({"box": {"id": "kept"}, "box": "not an object", "id": "top"})",
        R"({"box": {"id": "a", "id": "b"}})",
        R"({"box": {"id": "a", "patcher": {"box": {"id": "deeper"}, "id": "deeper too"}}})",
        R"({"other": {"id": "not the box"}, "box": {"text": "x"}})",
        R"({"b\u006fx": {"\u0069d": "escaped keys"}})",
        R"({"box": {"id": "esc\"aped \u00e9 \ud83d\ude00 \n"}})",
        R"({"box": {"id": "$1"}})",
        R"({"box": {"id": "\u00241"}})",
        R"({"box": {"id": "$1x"}})",
        R"({"box": {"id": ";"}})",
        R"({"box": {"id": ","}})",
        R"({"box": {"id": ""}})",
        R"({"box": {"id": 7}})",
        R"({"box": {"id": null}})",
        R"({"box": {"id": true}})",
        R"({"box": {"id": ["obj-1"]}})",
        R"({"box": {"id": {"x": 1}}})",
        R"({"box": {}})",
        R"({})",
        R"({"box": {"id": "obj-1"}, })",
        R"({"box": {"id": "obj-1"})",
        R"({"box": {"id": "obj-1" "x": 2}})",
        R"({"box": {"id": "obj-1"}} x)",
        R"({"box": {"id": 01}})",
        R"({"box": {"id": "\x"}})",
        R"({"box": [1, 2,]})",
        R"({"box": {"id": tru}})",
        R"({"box": {"id": "obj-1", "n": 123456789012345678901234567890, "f": 1.5e-300}})",
        "{\"box\": {\"id\": \"a\xc2\xa0" "b\"}}",
        "{\"box\":\xc2\xa0{\"id\": \"after a no-break space\"}}",
        std::string("{\"box\": {\"id\": \"obj-1\"}}") + '\0',
        // Nested past the deepest nesting read.
        std::string("{\"box\": ") + std::string(2100, '[') + std::string(2100, ']') + "}",
        std::string("{\"box\": {\"id\": \"") + std::string(300, 'l') + "\"}}",
        // Plain and nearly plain forms.
        R"({"box": {"id": "obj-1", "n": [-0, 0.5e-3, 1E+2, 2e7, true, false, null, [], {}]}})",
        "{\"box\":\t{\"id\":\r\n\"tabs and breaks\" }}",
        R"({"box": {"id": "obj-1", "n": 1.}})",
        R"({"box": {"id": "obj-1", "n": .5}})",
        R"({"box": {"id": "obj-1", "n": -}})",
        R"({"box": {"id": "obj-1", "n": 1e}})",
        R"({"box": {"id": "obj-1", "n": 1e+}})",
        R"({"box": {"id": "obj-1", "n": +1}})",
        R"({"box": {"id": "obj-1", "n": 1.5.2}})",
        R"({"box": {"id": "obj-1", "n": 0e1}})",
        R"({"box": {"id": "obj-1", "n": -0E+2}})",
        R"({"box": {"id": "obj-1", "n": 0.0e-1}})",
        R"({"box": {"id": "obj-1", "n": nul}})",
        R"({"box": {"id": "obj-1", "n": truex}})",
        R"({"box": {"id": "obj-1"}}})",
        R"({"box": {"id": "obj-1",}})",
        R"({"box": {"id" "obj-1"}})",
        R"({"box": {"id": "obj-1"} "x": 1})",
        "{\"box\": {\"id\": \"control\x01byte\"}}",
        "{\"box\": {\"id\": \"tab\tinside\"}}",
        "{\"box\": {\"id\": \"del\x7f\"}}",
        "{\"box\": {\"id\": \"caf\xc3\xa9\"}}",
        "{\"box\":\x01{\"id\": \"control byte between tokens\"}}",
        R"({"box": {"id": "a"}, "id": "top", "box": 1})",
        R"({"box": {"id": "a", "patcher": {"id": "b"}}, "more": {"id": "c"}})",
        R"({"box": [{"id": "in an array"}], "id": "top"})",
        std::string("{\"box\": {\"id\": \"deep\", \"d\": ") + std::string(70, '[') + std::string(70, ']') + "}}",
    };
}

// The dry check of an entry accepts what parsing it accepts, and finds the box id that the
// parsed entry gives.
TEST(StreamedEntries, CheckingAnEntryAgreesWithParsingIt)
{
    const std::vector<std::string> texts = streamed_entry_texts();
    // One reader serves every text, for parsing and for checking in turn, so anything a refused
    // text left behind in it would show in the texts after it.
    t_jsonreader* reader = jsonreader_new();
    ASSERT_NE(reader, nullptr);
    // Gives the answer to compare with: ok is set when the parse returns 0 and its result is a
    // dictionary, and the id is then taken from that dictionary. A text that parses to something
    // else counts as refused.
    const auto parsed_id = [&](const std::string& text, bool& ok) -> symbol* {
        atom result;
        // The result starts as a null object, so a parse that fails without writing it leaves
        // nothing for the clean-up below to free.
        atom_setobj(&result, nullptr);
        ok = jsonreader_parse_len(reader, text.data(), static_cast<t_atom_long>(text.size()), &result) == 0 &&
             atom_gettype(&result) == atomtype_object && object_classname(atom_getobj(&result)) == gensym("dictionary");
        symbol* id = ok ? kiv::patcher::entry_box_id(static_cast<t_dictionary*>(atom_getobj(&result))) : nullptr;
        // The result is freed whatever its class and whether or not ok was set. The id has to be
        // read before this, while the dictionary still exists.
        if (atom_gettype(&result) == atomtype_object && atom_getobj(&result))
            object_free(atom_getobj(&result));
        return id;
    };
    for (const std::string& text : texts) {
        bool parsed = false;
        symbol* expected = parsed_id(text, parsed);
        // A marker that is neither null nor an id in the list: if the check accepts an entry but
        // never writes the id, the comparison fails even where null is the expected answer.
        symbol* id = gensym("unset");
        const bool checked = kiv::json::check_entry(reader, text.data(), text.size(), &id) == 0;
        EXPECT_EQ(checked, parsed) << text.substr(0, 200);
        // The ids are compared when both sides accept the entry. For a refused one there is no
        // parsed id to hold the check to.
        if (checked && parsed)
            EXPECT_EQ(id, expected) << text.substr(0, 200) << " gave " << (id ? id->name : "(null)");
        // The id is optional: with a null pointer for it the check must reach the same verdict.
        EXPECT_EQ(kiv::json::check_entry(reader, text.data(), text.size(), nullptr) == 0, parsed)
            << text.substr(0, 200);
    }
    object_free(reader);
}

// An entry the split reads as plain is not checked: it must be one the check takes, with the
// same box id, in the boxes and in the lines.
TEST(StreamedEntries, EntriesTheSplitReadsAsPlainAgreeWithTheirCheck)
{
    t_jsonreader* reader = jsonreader_new();
    ASSERT_NE(reader, nullptr);
    const std::vector<std::string> texts = streamed_entry_texts();
    // Counts the entries read as plain. If the split stopped reading any entry as plain, the
    // comparisons for plain entries would be skipped and the test would pass without testing them;
    // the lower bound at the end prevents that.
    size_t plain = 0;
    for (const std::string& text : texts) {
        // Leaves out the entry that ends in a NUL byte. A NUL in a file's text has its own case in
        // the first test.
        if (text.find('\0') != std::string::npos)
            continue;
        // The same entry goes into both arrays of one file, so the reading of boxes and the
        // reading of lines can be compared on equal text.
        const std::string file = R"({"patcher": {"boxes": [)" + text + R"(], "lines": [)" + text + "]}}";
        std::string head;
        StreamedEntries e;
        // Some texts spoil the file around them, such as an entry with a brace too many or with
        // text after it. The split refuses those files whole, which leaves no entry to compare.
        if (!kiv::patcher::split_patcher_text(file.data(), file.size(), head, e))
            continue;
        // The flags and ids run parallel to the entries: one plain flag for each box and each
        // line, and one id for each box. The indexing by 0 below depends on these sizes, hence the
        // asserts.
        ASSERT_EQ(e.boxes.size(), 1u) << text.substr(0, 200);
        ASSERT_EQ(e.plain_boxes.size(), 1u);
        ASSERT_EQ(e.plain_lines.size(), 1u);
        ASSERT_EQ(e.ids.size(), 1u);
        EXPECT_EQ(e.plain_boxes[0], e.plain_lines[0]) << text.substr(0, 200);
        symbol* checked_id = gensym("unset");
        const bool checked = kiv::json::check_entry(reader, text.data(), text.size(), &checked_id) == 0;
        // A plain entry skips the check when a file is loaded, so one wrongly read as plain would
        // reach the making of boxes unverified. An entry that is not plain may be good or bad, and
        // nothing is asked of it here.
        if (e.plain_boxes[0]) {
            ++plain;
            EXPECT_TRUE(checked) << "read as plain, refused by the check: " << text.substr(0, 200);
            if (checked)
                EXPECT_EQ(e.ids[0], checked_id) << text.substr(0, 200) << " gave " << (e.ids[0] ? e.ids[0]->name : "(null)");
        }
        // Checking the streamed entries writes to the struct it is given: for an accepted text the
        // box's id must be in place afterwards, whether the split had already found it or the
        // check had to.
        StreamedEntries again = e;
        EXPECT_EQ(kiv::patcher::check_streamed_entries(again), checked) << text.substr(0, 200);
        if (checked)
            EXPECT_EQ(again.ids[0], checked_id) << text.substr(0, 200);
    }
    // The ordinary entries are read as plain.
    EXPECT_GE(plain, 25u);
    object_free(reader);
}

// As the entries are made, the pages of a large text before the next entry still to be made
// read as zeros, and that entry and all after it are intact; a small text keeps its memory.
TEST(StreamedEntries, MadeEntriesHandBackThePagesBeforeTheNextOneToMake)
{
    // Builds a file of n boxes and n cords with the arrays in either order. The hint grows with i
    // and starts again at every 97th box (96 letters for box 96, none for 97, one for 98), so
    // entries differ in length and begin at varied offsets within a page.
    const auto text_of = [](int n, bool cords_first) {
        std::string boxes = R"("boxes": [)";
        std::string lines = R"("lines": [)";
        for (int i = 1; i <= n; ++i) {
            boxes += std::string(i > 1 ? ", " : "") + R"({"box": {"id": "obj-)" + std::to_string(i) +
                     R"(", "kivclass": "tbox", "hint": ")" + std::string(static_cast<size_t>(i % 97), 'h') + R"("}})";
            lines += std::string(i > 1 ? ", " : "") + R"({"patchline": {"source": ["obj-)" + std::to_string(i) +
                     R"(", 0], "destination": ["obj-1", 0]}})";
        }
        boxes += "]";
        lines += "]";
        return R"({"patcher": {"rect": [0, 0, 1, 1], )" + (cords_first ? lines + ", " + boxes : boxes + ", " + lines) +
               "}}";
    };
    struct Case {
        const char* what;
        int entries;
        bool cords_first;
        bool paged;
    };
    const Case cases[] = {
        {"boxes first", 3000, false, true},
        {"cords first", 3000, true, true},
        {"a small text", 100, false, false},
    };
    // The page size is asked of the system, since the expected amount released below is counted in
    // whole pages of it.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = text_of(c.entries, c.cords_first);
        // The text is copied into page memory because that is what can be handed back piecemeal.
        // The original string stays untouched to compare against.
        kiv::platform::PageText pages;
        ASSERT_TRUE(pages.allocate(original.size()));
        std::memcpy(pages.data(), original.data(), original.size());
        std::string head;
        StreamedEntries e;
        ASSERT_TRUE(kiv::patcher::split_patcher_text(pages.data(), pages.size(), head, e));
        // Set after the split, so no page can go while the text is still being taken apart. The
        // struct just points at the pages, so they must outlive it.
        e.pages = &pages;
        const std::size_t nb = e.boxes.size();
        const std::size_t nl = e.lines.size();
        // Boxes, then cords, in steps: the made counts and the first byte still to be read.
        std::vector<std::pair<std::size_t, std::size_t>> steps;
        // Every seventh count is enough to cross many page borders. With 3000 boxes the steps end
        // at 2996.
        for (std::size_t b = 0; b <= nb; b += 7)
            steps.emplace_back(b, 0);
        // The cords start once all the boxes are made, whichever array comes first in the text, as
        // the order of the calls is boxes and then cords.
        for (std::size_t l = 0; l <= nl; l += 7)
            steps.emplace_back(nb, l);
        // 3000 and 100 are not multiples of 7, so the loops stop short of the full count; this
        // adds the step where everything has been made.
        steps.emplace_back(nb, nl);
        for (const auto& [b, l] : steps) {
            // Tells the entries that b boxes and l cords now exist. Both counts never go down from
            // one step to the next, as released pages cannot come back.
            e.made(b, l);
            // The first byte still needed is the lower of the next box and the next cord. With
            // cords first, the first cord lies near the start of the text, so nothing is released
            // until all the boxes are made and the cords begin. When no entry is left, it is the
            // end of the text.
            std::size_t next = pages.size();
            if (b < nb)
                next = std::min<std::size_t>(next, e.boxes[b].begin);
            if (l < nl)
                next = std::min<std::size_t>(next, e.lines[l].begin);
            // Rounded down to a page border, since the page that holds the next entry must stay
            // whole: with pages of 4096 bytes and a next entry at 10000, 8192 bytes are gone. For
            // the small text nothing is ever expected to go.
            const std::size_t gone = c.paged ? next / page * page : 0;
            ASSERT_EQ(pages.released(), gone) << b << " " << l;
            const std::size_t kept = original.size() - gone;
            // Everything from the border on must be byte for byte the original, which covers the
            // next entry and all the later ones.
            ASSERT_EQ(std::memcmp(pages.data() + gone, original.data() + gone, kept), 0) << b << " " << l;
            // The generated text has no NUL bytes, so a count equal to the released length shows
            // that each released byte now reads as zero.
            ASSERT_EQ(std::count(pages.data(), pages.data() + gone, '\0'), static_cast<std::ptrdiff_t>(gone))
                << b << " " << l;
        }
    }
}

// Adds to the folder fixture a maker of box entries for the files the tests write.
class StreamedLoad : public FolderTest {
protected:
    // The entry has one inlet and one outlet to join cords to. Its x also serves as its name in
    // the tests, because a repeated id may be changed by the load while x stays.
    static std::string box(const char* id, int x)
    {
        return R"({"box": {"id": ")" + std::string(id) + R"(", "kivclass": "tbox", "proxies": 1, "outlets": 1,)" +
               R"( "patching_rect": [)" + std::to_string(x) + ", 5, 30, 20]}}";
    }
};

// What a patcher holds: each box (x and id), each cord and the next id it gives.
std::string describe(object* p)
{
    // Boxes are listed in the order the patcher links them, which in the results expected below is
    // the reverse of the file's: the last entry made comes first. Every box must have an id by
    // now, as its name is read without a test.
    std::string out;
    for (object* b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        out += std::to_string(static_cast<int>(reinterpret_cast<t_jbox*>(b)->b_patching_rect.x)) + "=" +
               reinterpret_cast<t_jbox*>(b)->b_id->name + " ";
    // A cord reads as the x of its source box, the x of its destination box and the inlet: 10>30:1
    // runs from the box at 10 into inlet 1 of the box at 30.
    for (object* l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l))
        out += std::to_string(static_cast<int>(reinterpret_cast<t_jbox*>(jpatchline_get_box1(l))->b_patching_rect.x)) +
               ">" + std::to_string(static_cast<int>(reinterpret_cast<t_jbox*>(jpatchline_get_box2(l))->b_patching_rect.x)) +
               ":" + std::to_string(jpatchline_get_inletnum(l)) + " ";
    return out + "next " + std::to_string(reinterpret_cast<t_jpatcher*>(p)->nextboxid);
}

// The same entries, made one at a time and from a whole parse (a lines entry that is not an
// object keeps the file whole), give the same patcher and the same reports.
TEST_F(StreamedLoad, BoxesCordsIdsAndDroppedEntriesAreAsFromAWholeParse)
{
    // Three kinds of box entry: two good ones with ids of their own (obj-7 and the first obj-3),
    // one without a class that must be dropped, and one that repeats obj-3.
    const std::string boxes = box("obj-7", 10) + R"(, {"box": {"id": "obj-2", "patching_rect": [0, 0, 1, 1]}}, )" +
                              box("obj-3", 30) + "," + box("obj-3", 40);
    // The second entry is a dictionary but has no patchline, so it splits like any other and is
    // refused later, when the cord is to be made.
    const std::string lines = R"({"patchline": {"source": ["obj-7", 0], "destination": ["obj-3", 1]}},
        {"other": 1})";
    std::string made[2];
    for (int whole = 0; whole < 2; ++whole) {
        // Emptied for each run, so that a report left by the streamed load cannot answer for the
        // whole one.
        console.lines.clear();
        const std::string name = whole ? "whole.kivpat" : "streamed.kivpat";
        // The two files differ by the trailing 7 in lines. It is not an object, so the split gives
        // up and the second file goes through the whole parse.
        write(name.c_str(), R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)" + boxes + R"(], "lines": [)" + lines +
                        (whole ? ", 7" : "") + "]}}");
        auto* p = static_cast<object*>(jpatcher_load(name.c_str(), folder, 0, nullptr));
        ASSERT_NE(p, nullptr);
        made[whole] = describe(p);
        EXPECT_TRUE(console.posted("dropped boxes[1]: no \"kivclass\" name")) << name;
        EXPECT_TRUE(console.posted("dropped lines[1]: no patchline dictionary")) << name;
        // The extra 7 must be reported by the whole parse, which also proves that the two files
        // did take different ways in.
        EXPECT_EQ(console.posted("dropped lines[2]: not a dictionary"), whole == 1) << name;
        object_free(p);
    }
    // The cord names obj-3, which two entries use. It must reach the box at 30, the first of them,
    // and not the repeat at 40.
    EXPECT_EQ(made[0], made[1]);
    // The repeated id stays with the first box that held it, and the repeat gets a new id past
    // every id the file uses.
    EXPECT_EQ(made[0], "40=obj-8 30=obj-3 10=obj-7 10>30:1 next 9");
}

TEST_F(StreamedLoad, AnEntryThatDoesNotParseMakesNothingAndIsReportedForTheWholeFile)
{
    // A missing colon, and a number the reader refuses (a zero with an exponent).
    for (const char* bad : {R"({"box": {"id" "obj-2"}})", R"({"box": {"id": "obj-2", "patching_rect": [0e1, 0, 1, 1]}})"}) {
        // Without this the reports for the first bad entry would satisfy the expectations for the
        // second.
        console.lines.clear();
        // The good box stands before the bad entry, so a load that made boxes before knowing the
        // rest to be sound would have one on its hands. The result must still be no patcher at
        // all.
        write("bad.kivpat", R"({"patcher": {"boxes": [)" + box("obj-1", 10) + ", " + bad + "]}}");
        void* p = jpatcher_load("bad.kivpat", folder, 0, nullptr);
        EXPECT_EQ(p, nullptr) << bad;
        // Reached when the expectation above has failed; the patcher is freed so that it does not
        // linger into the next round.
        if (p)
            object_free(p);
        EXPECT_TRUE(console.posted("error parsing patcher file bad.kivpat")) << bad;
        // A bad entry is not to be treated like one that parses but cannot be used: those are
        // dropped one by one, while this one refuses the file.
        EXPECT_FALSE(console.posted("dropped")) << bad;
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// A patcher as saved back to text, or "null" when none was made.
std::string saved(void* p)
{
    // A failed load becomes a text of its own, so that two loads can be compared even when both
    // fail.
    if (!p)
        return "null";
    t_dictionary* d = dictionary_new();
    jpatcher_appendtodictionary(static_cast<t_jpatcher*>(p), d);
    t_jsonwriter* w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    // The output is copied by the handle's size, and before the writer is freed.
    std::string out = h ? std::string(*h, static_cast<size_t>(sysmem_handlesize(h))) : "";
    object_free(w);
    object_free(d);
    // The patcher is used up here: a caller must not touch it again, nor free it.
    object_free(p);
    return out;
}

// Each text loaded from its file (a box at a time where it splits) and parsed whole from the
// same bytes gives the same patcher, saved to the same text, and the same console lines.
TEST_F(StreamedLoad, EveryLayoutLoadsFromItsFileAsFromAWholeParse)
{
    // Puts the given members after the rect in a patcher, so a case writes just the part that
    // matters to it.
    const auto file = [](const std::string& patcher) { return R"({"patcher": {"rect": [0, 0, 300, 200], )" + patcher + "}}"; };
    // The hint is placed in the JSON as it stands, so the caller writes any escapes itself. The
    // first box has the outlet and the second the inlet, as the cord below needs.
    const auto boxes = [](const std::string& hint) {
        return R"("boxes": [{"box": {"id": "obj-1", "kivclass": "tbox", "outlets": 1, "hint": ")" + hint +
               R"(", "patching_rect": [10, 5, 30, 20]}}, {"box": {"id": "obj-2", "kivclass": "tbox", "proxies": 1,)" +
               R"( "patching_rect": [40, 5, 30, 20]}}])";
    };
    const std::string cord = R"("lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 1]}}])";
    // n boxes (ids repeat past 550) in a chain of cords; a text past 256 KB is read into pages
    // handed back as its entries are made.
    const auto many = [](int n, bool cords_first) {
        // Box ids go round at 550: box 549 is obj-549, box 550 is obj-0 and box 551 is obj-1
        // again. The cords count straight on, so those past obj-549 name ids that no box entry in
        // the text carries, and both ways of loading must treat them alike.
        std::string boxes = R"("boxes": [)";
        for (int i = 1; i <= n; ++i)
            boxes += std::string(i > 1 ? ", " : "") + R"({"box": {"id": "obj-)" + std::to_string(i % 550) +
                     R"(", "kivclass": "tbox", "outlets": 1, "proxies": 1, "hint": "\u00e9[)" + std::to_string(i) +
                     R"(]"}})";
        boxes += "]";
        std::string lines = R"("lines": [)";
        for (int i = 1; i < n; ++i)
            lines += std::string(i > 1 ? ", " : "") + R"({"patchline": {"source": ["obj-)" + std::to_string(i) +
                     R"(", 0], "destination": ["obj-)" + std::to_string(i + 1) + R"(", 1]}})";
        lines += "]";
        return cords_first ? lines + ", " + boxes : boxes + ", " + lines;
    };
    struct Case {
        const char* what;
        std::string text;
        bool streamed;  // taken apart an entry at a time, else parsed whole
    };
    // For the nesting cases, five levels surround the value of deep: the top object, the patcher,
    // the boxes array, the entry and its box. So 1995 brackets reach a depth of 2000 and are still
    // streamed, while 1996 make 2001 and are not. Cases marked false are not all bad files; the
    // split merely leaves them to the whole parse.
    const Case cases[] = {
        {"brackets, braces, commas and quotes in a string", file(boxes(R"(a}]{[,\"x\":[1], \"boxes\": [)") + ", " + cord), true},
        {"backslash escapes", file(boxes(R"(back\\slash\\\"q\\\\\/ \n\t\r\b\f)") + ", " + cord), true},
        {"unicode escapes and a surrogate pair", file(boxes(R"(\u00e9\u4e2d\ud83d\ude00\u0000x)") + ", " + cord), true},
        {"a lone surrogate", file(boxes(R"(\ud83d x \ude00)") + ", " + cord), true},
        {"ill-formed UTF-8", file(boxes("\xff\xfe\xc3(\xe2\x82") + ", " + cord), true},
        {"raw control characters in a string", file(boxes("tab\there\nline") + ", " + cord), true},
        {"cords before boxes", file(cord + ", " + boxes("x")), true},
        {"boxes keys inside strings and values", file(R"("note": "\"boxes\": [{}], \"lines\": [", "lines2": {"boxes": [1]}, )" + boxes("y") + ", " + cord), true},
        {"a subpatcher's boxes and lines", file(R"("boxes": [{"box": {"id": "obj-1", "kivclass": "tbox", "patcher": {"boxes": [{"box": {"id": "obj-1"}}], "lines": []}, "patching_rect": [1, 2, 3, 4]}}], )" + cord), true},
        {"boxes named with an escape beside plain lines", file(R"("box\u0065s": [{"box": {"id": "obj-1", "kivclass": "tbox", "outlets": 1}}, {"box": {"id": "obj-2", "kivclass": "tbox", "proxies": 1}}], )" + cord), false},
        {"lines named with an escape", file(boxes("z") + R"(, "l\u0069nes": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 1]}}])"), false},
        {"patcher given twice, once with an escape", R"({"patcher": {)" + boxes("first") + R"(}, "p\u0061tcher": {"rect": [0, 0, 300, 200], )" + boxes("second") + "}}", false},
        {"a key given twice inside an entry", file(R"("boxes": [{"box": {"id": "obj-1", "id": "obj-9", "kivclass": "tbox", "kivclass": "tbox_bg"}}])"), true},
        {"empty arrays", file(R"("boxes": [], "lines": [ ])"), true},
        {"numbers", file(R"("boxes": [{"box": {"id": "obj-1", "kivclass": "tbox", "patching_rect": [-0, 1e2, 12345678901234567890, 1.5E-3]}}])"), true},
        {"line ends and tabs", "\r\n" + file("\t" + boxes("crlf") + ",\r\n\t" + cord) + "\r\n", true},
        {"nested past the splitter's depth", file(R"("boxes": [{"box": {"id": "obj-1", "kivclass": "tbox", "deep": )" + std::string(2100, '[') + std::string(2100, ']') + "}}]"), false},
        {"many boxes", file(many(600, false)), true},
        {"many boxes in a text read into pages", file(many(3000, false)), true},
        {"many cords before many boxes in a text read into pages", file(many(3000, true)), true},
        {"nested to the reader's limit", file(R"("boxes": [{"box": {"id": "obj-1", "kivclass": "tbox", "deep": )" + std::string(1995, '[') + std::string(1995, ']') + "}}]"), true},
        {"nested one past the reader's limit", file(R"("boxes": [{"box": {"id": "obj-1", "kivclass": "tbox", "deep": )" + std::string(1996, '[') + std::string(1996, ']') + "}}]"), false},
        {"a byte order mark", "\xef\xbb\xbf" + file(boxes("bom") + ", " + cord), false},
        {"comments", file("/* c */ " + boxes("c") + ", // x\n" + cord), false},
        {"other white space", "\r\n" + file("\f" + boxes("w") + ",\v" + cord) + "\r\n", false},
        {"a NUL byte inside", file(boxes("n") + ", " + std::string("\0", 1) + cord), false},
        {"a truncated file", file(boxes("t") + ", " + cord).substr(0, 150), false},
        {"truncated inside a string escape", file(boxes("t") + ", " + cord).substr(0, 110) + "\\", false},
        {"text after the top object", file(boxes("a") + ", " + cord) + " {}", false},
        {"a top array", "[" + file(boxes("a")) + "]", false},
    };
    for (const Case& c : cases) {
        std::string head;
        kiv::patcher::StreamedEntries e;
        // The split is asked directly which way the file will go, because the two loads are meant
        // to look alike and could not show it.
        EXPECT_EQ(kiv::patcher::split_patcher_text(c.text.data(), c.text.size(), head, e), c.streamed) << c.what;
        std::string made[2];
        std::vector<std::string> posted[2];
        for (int whole = 0; whole < 2; ++whole) {
            console.lines.clear();
            write("p.kivpat", c.text);
            // The first round loads from the file and the second from the same bytes in memory.
            // Both are given the same name and folder, so reports that name the file can be
            // compared too.
            made[whole] = saved(whole ? jpatcher_load_frombuffer("p.kivpat", folder, c.text.data(),
                                                                  static_cast<t_atom_long>(c.text.size()), 0, nullptr)
                                      : jpatcher_load("p.kivpat", folder, 0, nullptr));
            // Copied after the patcher has been saved and freed, so lines posted by either of
            // those steps are compared as well.
            posted[whole] = console.lines;
        }
        // Two failed loads both read "null" and match: a bad layout must be refused both ways, not
        // just by one.
        EXPECT_EQ(made[0], made[1]) << c.what;
        EXPECT_EQ(posted[0], posted[1]) << c.what;
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// A class of the box namespace whose object is no box: a plain object, smaller than a box.
struct nonbox_plain {
    object ob;
};

// The number of these objects now alive, raised by the constructor and lowered by the free method.
// It is how the tests see that the loader freed an object it could not use.
int& nonbox_plain_live()
{
    static int n;
    return n;
}

void* nonbox_plain_new(symbol* s, t_atom_long, atom*)
{
    ++nonbox_plain_live();
    // The constructor is handed the class name as s and looks its class up in the box namespace,
    // where the tests register it.
    return object_alloc(class_findbyname(sym("box"), s));
}

void nonbox_plain_free(nonbox_plain*)
{
    // Runs when the object is freed, so a missed free leaves the count above zero and a double one
    // takes it below.
    --nonbox_plain_live();
}

// An entry whose class makes an object but no box, loaded from its file a box at a time,
// parsed whole, or pasted: its object is freed and a placeholder keeps the entry, reported
// with its id; an id it repeats moves on as for any box.
TEST_F(StreamedLoad, AnEntryWhoseClassMakesNoBoxLeavesAPlaceholder)
{
    using kiv::objects::as_method;
    // Registered in the box namespace, where an entry's class name is looked up, so the entry gets
    // past the lookup and fails on what the constructor returns.
    kivclass* c = class_new("nonbox_plain", as_method(&nonbox_plain_new), as_method(&nonbox_plain_free),
                            sizeof(nonbox_plain), nullptr, atomtype_gimme, 0);
    class_register(sym("box"), c);
    nonbox_plain_live() = 0;
    // The first box's id is left open: obj-1 differs from that of the second entry, while obj-2
    // clashes with it.
    const auto file = [](const char* first_id) {
        return R"({"patcher": {"boxes": [{"box": {"id": ")" + std::string(first_id) +
               R"(", "kivclass": "tbox", "patching_rect": [10, 50, 40, 20]}}, )" +
               R"({"box": {"id": "obj-2", "kivclass": "nonbox_plain", "patching_rect": [40, 50, 40, 20]}}]}})";
    };
    struct Case {
        const char* first_id;
        const char* made;
        bool repeated;
    };
    // With obj-1 first, the placeholder at 40 keeps obj-2 and the next id is 3. With obj-2 first,
    // that id is taken, so the placeholder becomes obj-3 and the next id is 4.
    const Case cases[] = {
        {"obj-1", "40=obj-2 10=obj-1 next 3", false},
        {"obj-2", "40=obj-3 10=obj-2 next 4", true},
    };
    const char* forms[] = {"streamed", "whole", "pasted"};
    for (const Case& k : cases)
        for (const char* form : forms) {
            const std::string text = file(k.first_id);
            const std::string what = std::string(form) + " " + k.first_id;
            console.lines.clear();
            void* made = nullptr;
            // Comparing pointers is enough here, as form is itself copied out of forms.
            if (form == forms[0]) {
                write("p.kivpat", text);
                made = jpatcher_load("p.kivpat", folder, 0, nullptr);
            } else if (form == forms[1]) {
                made = jpatcher_load_frombuffer("p.kivpat", folder, text.data(), static_cast<t_atom_long>(text.size()),
                                                0, nullptr);
            } else {
                // Pasting needs a patcher to paste into. An empty one lets the result be held to
                // the same description as a loaded one. The dictionary stays the test's own and is
                // freed after the paste.
                made = new_patcher();
                t_dictionary* d = dictionary_fromjson(text.c_str());
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(jpatcher_pastefromdictionary(static_cast<t_jpatcher*>(made), d), 0) << what;
                object_free(d);
            }
            ASSERT_NE(made, nullptr) << what;
            auto* p = static_cast<object*>(made);
            // Zero before the patcher is freed: the unusable object went while the entry was being
            // made, not along with the patcher.
            EXPECT_EQ(nonbox_plain_live(), 0) << what;
            EXPECT_EQ(describe(p), k.made) << what;
            // The placeholder comes from the last entry, so it is the first object in the
            // patcher's list.
            object* placeholder = jpatcher_get_firstobject(p);
            ASSERT_NE(placeholder, nullptr) << what;
            // The object has the placeholder's own class, and the class the entry asked for is
            // kept in realclass.
            EXPECT_EQ(object_classname(placeholder), sym("juibogus")) << what;
            EXPECT_EQ(object_attr_getsym(placeholder, sym("realclass")), sym("nonbox_plain")) << what;
            // The report gives the id written in the file, obj-2, even in the case where the
            // placeholder ends up as obj-3.
            EXPECT_TRUE(console.posted("makes an object, not a box (box id obj-2)")) << what;
            // The class does exist, so the entry must not be reported as if its name were unknown.
            EXPECT_FALSE(console.posted("no such object")) << what;
            EXPECT_EQ(console.posted("box id obj-2 is used by an earlier box: this box is now obj-3"), k.repeated)
                << what;
            // The placeholder saves the entry back under its class.
            const std::string back = saved(p);
            // By now saved has freed the patcher, so neither p nor the placeholder may be used
            // from here on.
            EXPECT_NE(back.find("nonbox_plain"), std::string::npos) << what;
            nonbox_plain_live() = 0;
        }
    // Other callers of "newobject" still get the object.
    t_dictionary* d = dictionary_fromjson(R"({"box": {"kivclass": "nonbox_plain"}})");
    ASSERT_NE(d, nullptr);
    // Outside the loop p is the fixture's patcher again. Here the caller asked for an object and
    // not for a box, so it gets what the class made, with no placeholder, and has to free it.
    void* o = newobject_fromdictionary(p, d);
    object_free(d);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(object_classname(o), sym("nonbox_plain"));
    object_free(o);
    EXPECT_EQ(nonbox_plain_live(), 0);
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// A class of the box namespace whose object is no box and which, while it is made, pastes
// entries into another patcher and makes an object of its own by "newobject".
struct nonbox_nester {
    object ob;
};

// What the test and the constructor share, as the constructor is called by the loader and cannot
// be passed anything more: the count of live objects, the patcher to paste into, and the object
// made on the side, which the test must free.
struct NonboxNesting {
    int live = 0;
    t_jpatcher* target = nullptr;
    void* kept = nullptr;
};

NonboxNesting& nonbox_nesting()
{
    static NonboxNesting n;
    return n;
}

// Does all its nested work before it returns, that is, while the loader is still in the middle of
// the outer entry. The paste brings one entry that makes no box and one that does, and the object
// made after it belongs to no entry.
void* nonbox_nester_new(symbol* s, t_atom_long, atom*)
{
    NonboxNesting& n = nonbox_nesting();
    ++n.live;
    t_dictionary* pasted = dictionary_fromjson(
        R"({"patcher": {"boxes": [{"box": {"id": "in-1", "kivclass": "nonbox_plain", "patching_rect": [5, 5, 20, 20]}},)"
        R"( {"box": {"id": "in-2", "kivclass": "tbox", "patching_rect": [30, 5, 20, 20]}}]}})");
    jpatcher_pastefromdictionary(n.target, pasted);
    object_free(pasted);
    t_dictionary* own = dictionary_fromjson(R"({"box": {"kivclass": "nonbox_plain"}})");
    // Kept for the test to examine and free; the loader must not take it for the product of the
    // entry being made.
    n.kept = newobject_fromdictionary(n.target, own);
    object_free(own);
    // Allocated last, so the outer entry's object reaches the loader after the nested paste has
    // handled entries of its own.
    return object_alloc(class_findbyname(sym("box"), s));
}

void nonbox_nester_free(nonbox_nester*)
{
    --nonbox_nesting().live;
}

// The entry being made is marked across a nested paste: after it the outer entry's object is
// still freed and replaced; the nested entries are handled as their own, and an object made
// by "newobject" meanwhile is left to its maker.
TEST_F(StreamedLoad, AnEntryMadeNoBoxIsFreedAfterANestedPaste)
{
    using kiv::objects::as_method;
    // The class may already be registered by the test before this one, or not at all if this test
    // runs alone; it is looked up first so that it is registered once.
    if (!class_findbyname(sym("box"), sym("nonbox_plain")))
        class_register(sym("box"), class_new("nonbox_plain", as_method(&nonbox_plain_new),
                                             as_method(&nonbox_plain_free), sizeof(nonbox_plain), nullptr,
                                             atomtype_gimme, 0));
    if (!class_findbyname(sym("box"), sym("nonbox_nester")))
        class_register(sym("box"), class_new("nonbox_nester", as_method(&nonbox_nester_new),
                                             as_method(&nonbox_nester_free), sizeof(nonbox_nester), nullptr,
                                             atomtype_gimme, 0));
    const std::string text =
        R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "kivclass": "nonbox_nester", "patching_rect": [40, 50, 40, 20]}}]}})";
    const char* forms[] = {"streamed", "whole"};
    for (const char* form : forms) {
        NonboxNesting& n = nonbox_nesting();
        // Starts each form from zero counts, no target and nothing kept. The target must be set
        // before the load, as the constructor pastes into it.
        n = NonboxNesting{};
        n.target = new_patcher();
        nonbox_plain_live() = 0;
        console.lines.clear();
        void* made = nullptr;
        if (form == forms[0]) {
            write("n.kivpat", text);
            made = jpatcher_load("n.kivpat", folder, 0, nullptr);
        } else {
            made = jpatcher_load_frombuffer("n.kivpat", folder, text.data(), static_cast<t_atom_long>(text.size()), 0,
                                            nullptr);
        }
        ASSERT_NE(made, nullptr) << form;
        // The outer object was freed although another entry's object had been handled while it was
        // being made.
        EXPECT_EQ(n.live, 0) << form;
        // Two plain objects were made: the one for in-1, freed by the paste, and the kept one.
        // Exactly one must be left.
        EXPECT_EQ(nonbox_plain_live(), 1) << form;
        ASSERT_NE(n.kept, nullptr) << form;
        EXPECT_EQ(object_classname(n.kept), sym("nonbox_plain")) << form;
        object* outer = jpatcher_get_firstobject(static_cast<object*>(made));
        ASSERT_NE(outer, nullptr) << form;
        // The outer entry has its placeholder, under the nester's class and not under that of the
        // entry pasted meanwhile.
        EXPECT_EQ(object_attr_getsym(outer, sym("realclass")), sym("nonbox_nester")) << form;
        // The target holds the pasted pair: the box at 30 and the placeholder at 5. Ids such as
        // in-1 do not move the counter, so the next id is still 1.
        EXPECT_EQ(describe(reinterpret_cast<object*>(n.target)), "30=in-2 5=in-1 next 1") << form;
        EXPECT_TRUE(console.posted("makes an object, not a box (box id obj-1)")) << form;
        // The nested entry is reported under its own id, next to the report for the outer one.
        EXPECT_TRUE(console.posted("makes an object, not a box (box id in-1)")) << form;
        // The kept object is freed by the test, its owner. A count of zero after the two patchers
        // are gone shows that neither of them freed it again or left another behind.
        object_free(n.kept);
        object_free(made);
        object_free(n.target);
        EXPECT_EQ(nonbox_plain_live(), 0) << form;
    }
}

}  // namespace
}  // namespace kiv::test
