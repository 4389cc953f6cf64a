// What the clipboard class reads from the clipboard's text: data types, box counts and the
// copy text, and the cache that spares reading the clipboard when it did not change.
#include "clipboard_fixture.h"

#include "kiv/compression.h"

namespace kiv::toolkit::test {
namespace {

std::string compressed(const std::string& json)
{
    t_handle h = sysmem_newhandle(0);
    compression_compressjson(json.c_str(), static_cast<t_atom_long>(json.size()), h);
    // This constructor stops at the first zero byte, which suits the compressed form because it is
    // itself text.
    std::string out(*h);
    sysmem_freehandle(h);
    return out;
}

// The closing brace inside the text value would mislead a count that matches braces without regard
// to strings; the box must still count as 1.
const std::string kOneBox = "{\n\t\"boxes\" : [ {\n\t\t\"box\" : {\n\t\t\t\"id\" : \"obj-1\", \"text\" : \"}\"\n\t\t}\n\t} ]\n}";
const std::string kTwoBoxes =
    "{\n\t\"boxes\" : [ {\n\t\t\"box\" : { \"id\" : \"obj-1\" }\n\t}, {\n\t\t\"box\" : { \"id\" : \"obj-2\" }\n\t} ]\n}";

struct Case {
    const char* what;
    std::string text;
    bool image;
    long types;
    long count;
};

TEST_F(ClipboardTest, DataTypesAndObjectCountFollowTheText)
{
    // The types are a sum of bits: 1 text, 2 old format, 4 patcher JSON, 8 image, 16 attributes,
    // so old text with an image is 1 + 2 + 8 = 11. A copycount replaces the counting of box lines
    // and is held between 0 and 2: 7 gives 2, -3 gives 0, and 1 wins over two newex lines.
    // 4294967296 must give 2 although its low 32 bits are 0, so the limit has to apply before any
    // narrowing.
    const Case cases[] = {
        {"old text after spaces", "   #N vpatcher 10 10 200 200;\r#P newex 10 10 50 196617 print;\r#P pop;\r", false, 3, 1},
        {"old text with an image", "   #N vpatcher 10 10 200 200;\r#P newex 10 10 50 196617 print;\r#P pop;\r", true, 11, 1},
        {"marked old text, two boxes",
         "kiv v2;\r#N vpatcher 1 1 2 2;\r#P window setfont \"Sans\" 9.;\r#P newex 1 1 5 0 t;\r#P message 1 1 5 0 m;\r"
         "#P connect 0 0 1 0;\r#P pop;\r",
         false, 3, 2},
        {"attribute data", "{ \"attributes\" : { \"bgcolor\" : [ 1, 1, 1, 1 ] } }", false, 17, 0},
        {"one box", kOneBox, false, 5, 1},
        {"two boxes", kTwoBoxes, false, 5, 2},
        {"a box key not written as the writer writes it", "{ \"boxes\" : [ { \"box\": { } } ] }", false, 5, 0},
        {"an unterminated box", "{ \"boxes\" : [ { \"box\" : { \"id\" : 1 ", false, 5, 0},
        {"compressed patcher data", compressed(kOneBox), false, 5, 0},
        {"plain text", "hello there", false, 1, 0},
        {"empty text", "", false, 1, 0},
        {"an image alone", "", true, 9, 0},
        {"copy count 7", "#N vpatcher 1 1 2 2;\r#P window clipboard copycount 7;\r#P pop;\r", false, 3, 2},
        {"copy count 1", "#N vpatcher 1 1 2 2;\r#P window clipboard copycount 1;\r#P newex 1 1 1 1 a;\r#P newex 1 1 1 1 b;\r", false, 3, 1},
        {"negative copy count", "#N vpatcher 1 1 2 2;\r#P window clipboard copycount -3;\r#P pop;\r", false, 3, 0},
        {"copy count past 32 bits", "#P window clipboard copycount 4294967296;\r#P pop;\r", false, 3, 2},
        {"copy count past 64 bits", "#P window clipboard copycount 99999999999999999999;\r#P pop;\r", false, 3, 2},
        {"large negative copy count", "#P window clipboard copycount -4294967295;\r#P pop;\r", false, 3, 0},
        {"copy count without a number", "#P window clipboard copycount x;\r#P newex 1 1 1 1 a;\r", false, 3, 0},
        {"cords and pop only", "#P connect 0 0 1 0;\r#P connect 1 0 2 0;\r#P pop;\r", false, 3, 0},
        {"other non-box lines", "#P window setfont x 9.;\r#P fasten 0 0 1 0;\r#P objectname a;\r#P window linecount 2;\r", false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This moves the change number, so neither call below can answer from the cache of the
        // previous case.
        set_text(c.text, c.image);
        EXPECT_EQ(call("datatypes"), c.types);
        EXPECT_EQ(call("objectcount"), c.count);
    }
}

TEST_F(ClipboardTest, HasDataTypeTestsTheBits)
{
    set_text("{ \"attributes\" : { } }");
    // The answer is 1 for a bit that is present, not the bit's own value of 16; a mask with none
    // of its bits present gives 0.
    EXPECT_EQ(call("hasdatatype", reinterpret_cast<void*>(16)), 1);
    EXPECT_EQ(call("hasdatatype", reinterpret_cast<void*>(1)), 1);
    EXPECT_EQ(call("hasdatatype", reinterpret_cast<void*>(2 | 4 | 8)), 0);
}

TEST_F(ClipboardTest, AnswersFromTheCacheUntilTheClipboardChanges)
{
    set_text("#P newex 1 1 1 1 a;\r");
    EXPECT_EQ(call("datatypes"), 3);
    EXPECT_EQ(board.reads, 1);
    EXPECT_EQ(call("datatypes"), 3);
    EXPECT_EQ(board.reads, 1);

    // Another application's copy moves the change number: read again.
    set_text("plain");
    EXPECT_EQ(call("datatypes"), 1);
    EXPECT_EQ(board.reads, 2);

    // The box count keeps its own cache.
    EXPECT_EQ(call("objectcount"), 0);
    EXPECT_EQ(call("objectcount"), 0);
    // Two counts add one read, from 2 to 3: the first cannot use what datatypes cached, the second
    // answers from the count's own cache.
    EXPECT_EQ(board.reads, 3);

    // A text changed without a new change number is not seen.
    board.text = "#P newex 1 1 1 1 a;\r";
    EXPECT_EQ(call("datatypes"), 1);
    // Our own put changes the number.
    ASSERT_EQ(systemclip_puttext(board.text.c_str(), board.text.size()), 0);
    EXPECT_EQ(call("datatypes"), 3);

    // A copy that lands while the clipboard is read is seen by the next call.
    set_text("plain");
    board.copy_after_read = "#P newex 1 1 1 1 a;\r";
    // The read returns "plain", then the backend swaps in the newex text and moves the number. The
    // answer must be kept under the number from before the read; under the later one the second
    // call would repeat 1 instead of giving 3.
    EXPECT_EQ(call("datatypes"), 1);
    EXPECT_EQ(call("datatypes"), 3);
    board.copy_after_read = "plain";
    // The box count follows the same rule: the newex text gives 1, then the copy that landed
    // during that read gives 0.
    EXPECT_EQ(call("objectcount"), 1);
    EXPECT_EQ(call("objectcount"), 0);
}

struct CopyTextCase {
    const char* what;
    std::string text;
    const char* expected;  // null: the handle is left as it was
};

TEST_F(ClipboardTest, CopyTextIsTheSpanBeforeTheNextEnd)
{
    // Surrounding quotes and the semicolon before #E are not part of the copy text. An empty
    // quoted text is still a result and empties the handle, whereas a missing end mark, or the
    // same words inside JSON or plain text, leaves the handle alone.
    const CopyTextCase cases[] = {
        {"quoted", "#N vpatcher 1 1 2 2;\r#P window clipboard copytext \"two words\" #E;\r#P pop;\r", "two words"},
        {"unquoted", "#P window clipboard copytext plain text;#E\r", "plain text"},
        {"empty", "#P window clipboard copytext \"\" #E", ""},
        {"no end", "#P window clipboard copytext \"open\";\r#P pop;\r", nullptr},
        {"no copy text", "#P newex 1 1 1 1 a;\r#E", nullptr},
        {"JSON data", "{ \"boxes\" : [], \"x\" : \"window clipboard copytext a #E\" }", nullptr},
        {"plain text", "window clipboard copytext a #E", nullptr},
    };
    for (const CopyTextCase& c : cases) {
        SCOPED_TRACE(c.what);
        set_text(c.text);
        t_handle h = sysmem_newhandle(6);
        // Five letters and their closing zero fill the six bytes, so the comparison can read the
        // handle even when the call does not touch it.
        std::memcpy(*h, "kept!", 6);
        call("getcopytext", h);
        EXPECT_STREQ(*h, c.expected ? c.expected : "kept!");
        sysmem_freehandle(h);
    }
}

}  // namespace
}  // namespace kiv::toolkit::test
