// Files loaded on their own make each box and cord from its entry's text as they go: the split
// of the text, and the patcher made from it.
#include <gtest/gtest.h>

#include <string>

#include "fill/streamed_entries.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "patcher/support/folder_fixture.h"

namespace kiv::test {
namespace {

using kiv::patcher::StreamedEntries;

TEST(StreamedEntries, TheTopPatchersArraysAreCutOutOrTheTextIsParsedWhole)
{
    struct Case {
        const char* what;
        const char* text;
        bool split;
        const char* head;
        size_t boxes;
        size_t lines;
    };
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
    };
    for (const Case& c : cases) {
        std::string head;
        StreamedEntries e;
        const std::string text = c.text;
        EXPECT_EQ(kiv::patcher::split_patcher_text(text.data(), text.size(), head, e), c.split) << c.what;
        EXPECT_EQ(head, c.head) << c.what;
        EXPECT_EQ(e.boxes.size(), c.boxes) << c.what;
        EXPECT_EQ(e.lines.size(), c.lines) << c.what;
    }
}

class StreamedLoad : public FolderTest {
protected:
    static std::string box(const char* id, int x)
    {
        return R"({"box": {"id": ")" + std::string(id) + R"(", "kivclass": "tbox", "proxies": 1, "outlets": 1,)" +
               R"( "patching_rect": [)" + std::to_string(x) + ", 5, 30, 20]}}";
    }
};

// What a patcher holds: each box (x and id), each cord and the next id it gives.
std::string describe(object* p)
{
    std::string out;
    for (object* b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        out += std::to_string(static_cast<int>(reinterpret_cast<t_jbox*>(b)->b_patching_rect.x)) + "=" +
               reinterpret_cast<t_jbox*>(b)->b_id->name + " ";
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
    const std::string boxes = box("obj-7", 10) + R"(, {"box": {"id": "obj-2", "patching_rect": [0, 0, 1, 1]}}, )" +
                              box("obj-3", 30) + "," + box("obj-3", 40);
    const std::string lines = R"({"patchline": {"source": ["obj-7", 0], "destination": ["obj-3", 1]}},
        {"other": 1})";
    std::string made[2];
    for (int whole = 0; whole < 2; ++whole) {
        console.lines.clear();
        const std::string name = whole ? "whole.kivpat" : "streamed.kivpat";
        write(name.c_str(), R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)" + boxes + R"(], "lines": [)" + lines +
                        (whole ? ", 7" : "") + "]}}");
        auto* p = static_cast<object*>(jpatcher_load(name.c_str(), folder, 0, nullptr));
        ASSERT_NE(p, nullptr);
        made[whole] = describe(p);
        EXPECT_TRUE(console.posted("dropped boxes[1]: no \"kivclass\" name")) << name;
        EXPECT_TRUE(console.posted("dropped lines[1]: no patchline dictionary")) << name;
        EXPECT_EQ(console.posted("dropped lines[2]: not a dictionary"), whole == 1) << name;
        object_free(p);
    }
    EXPECT_EQ(made[0], made[1]);
    // The repeated id stays with the first box that held it, and the repeat gets a new id past
    // every id the file uses.
    EXPECT_EQ(made[0], "40=obj-8 30=obj-3 10=obj-7 10>30:1 next 9");
}

TEST_F(StreamedLoad, AnEntryThatDoesNotParseMakesNothingAndIsReportedForTheWholeFile)
{
    write("bad.kivpat", R"({"patcher": {"boxes": [)" + box("obj-1", 10) + R"(, {"box": {"id" "obj-2"}}]}})");
    EXPECT_EQ(jpatcher_load("bad.kivpat", folder, 0, nullptr), nullptr);
    EXPECT_TRUE(console.posted("error parsing patcher file bad.kivpat"));
    EXPECT_FALSE(console.posted("dropped"));
}

}  // namespace
}  // namespace kiv::test
