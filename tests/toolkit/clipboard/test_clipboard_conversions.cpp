// The clipboard's conversions: to and from binbufs, dictionaries and raw data, and images.
#include "clipboard_fixture.h"

#include "kiv/compression.h"
#include "kiv/dictionary.h"
#include "kiv/jgraphics.h"
#include "kiv/text.h"

namespace kiv::toolkit::test {
namespace {

// The binbuf of a text as the clipboard parses it: with the older lexer.
std::string parsed_old(const std::string& text)
{
    // binbuf_text is handed the address of a writable character pointer, so the parse runs on a
    // private copy and the caller's text stays untouched.
    binbuf* b = binbuf_new();
    std::string copy = text;
    char* chars = copy.data();
    // The call returns the setting it replaces, which is put back after the parse; otherwise
    // building the expected strings would change the lexer for the code that runs next.
    const long old = cmdlex_setoldreadatom(1);
    binbuf_text(b, &chars, static_cast<long>(copy.size()));
    cmdlex_setoldreadatom(old);
    std::string out = binbuf_string(b);
    object_free(b);
    return out;
}

TEST_F(ClipboardTest, ToBinbufFramesUnmarkedTextOnlyWhenAsked)
{
    const std::string lines = "#P newex 10 10 50 196617 print;\r#P connect 0 0 0 0;\r";
    // The frame expected around unmarked text is the marker line, a vpatcher line with fixed
    // bounds, the lines themselves and a closing pop. The marked text has bounds of its own, 5 5
    // 60 60, so a second or replaced frame would show in the result.
    const std::string framed = "kiv v2;\r#N vpatcher 100 100 700 500;\r" + lines + "#P pop;\r";
    const std::string marked = "kiv v2;\r#N vpatcher 5 5 60 60;\r" + lines + "#P pop;\r";
    struct {
        const char* what;
        std::string text;
        short wrap;
        std::string expected;
        short flag;
    } cases[] = {
        {"unmarked, wrapped", lines, 1, parsed_old(framed), 0},
        {"unmarked, not wrapped", lines, 0, parsed_old(lines), 0},
        {"marked, wrapped", marked, 1, parsed_old(marked), 1},
        {"marked, not wrapped", marked, 0, parsed_old(marked), 1},
    };
    // Both passes compare with the same strings from the older lexer, so the conversion must give
    // one result whichever lexer the caller had set.
    for (const long lexer : {0L, 1L}) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " lexer " + std::to_string(lexer));
            set_text(c.text);
            cmdlex_setoldreadatom(lexer);
            binbuf* b = binbuf_new();
            // The flag goes in as the request to wrap and comes out as whether the text already
            // carried the marker: unmarked text with 1 in gives 0 out, marked text with 0 in gives
            // 1 out.
            short flag = c.wrap;
            EXPECT_EQ(call("tobinbuf", b, &flag), 0);
            EXPECT_EQ(flag, c.flag);
            EXPECT_EQ(binbuf_string(b), c.expected);
            // The lexer setting is the caller's again.
            EXPECT_EQ(cmdlex_setoldreadatom(0), lexer);
            object_free(b);
        }
    }
    // If both parsed to the same text, the wrapped and unwrapped cases above could not be told
    // apart.
    EXPECT_NE(parsed_old(framed), parsed_old(lines));
}

TEST_F(ClipboardTest, FromBinbufPutsItsText)
{
    binbuf* b = binbuf_new();
    std::string text = "#P newex 1 2 3 4 print;";
    char* chars = text.data();
    binbuf_text(b, &chars, static_cast<long>(text.size()));
    call("frombinbuf", b);
    ASSERT_EQ(board.puts.size(), 1u);
    EXPECT_EQ(board.puts[0], binbuf_string(b));
    object_free(b);
}

TEST_F(ClipboardTest, ToDictionaryReadsPlainAndCompressedJson)
{
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        t_dictionary* d = dictionary_new();
        dictionary_appendlong(d, gensym("answer"), 42);
        EXPECT_EQ(call(compress ? "fromdictionary_compress" : "fromdictionary", d, reinterpret_cast<void*>(compress ? 1 : 0)), 0);
        // The source is freed before the read back, so the dictionary returned has to come from
        // the clipboard's text.
        object_free(d);
        // The stored form is checked too, since the round trip would also succeed if the
        // compressing message had put plain JSON.
        EXPECT_EQ(compression_istextcompressedjson(board.text.c_str(), static_cast<t_atom_long>(board.text.size())),
                  compress ? 1 : 0);

        t_dictionary* back = nullptr;
        ASSERT_EQ(call("todictionary", &back), 0);
        ASSERT_NE(back, nullptr);
        t_atom_long v = 0;
        EXPECT_EQ(dictionary_getlong(back, gensym("answer"), &v), 0);
        EXPECT_EQ(v, 42);
        object_free(back);
    }
    EXPECT_TRUE(console().empty());
}

TEST_F(ClipboardTest, TheDictionaryCopiesItselfToTheClipboard)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("k"), 11);
    dictionary_copytoclipboard(d);
    object_free(d);
    ASSERT_EQ(board.puts.size(), 1u);
    // JSON with neither a boxes nor an attributes key counts as text alone, hence type 1.
    EXPECT_EQ(call("datatypes"), 1);
    t_dictionary* back = nullptr;
    ASSERT_EQ(call("todictionary", &back), 0);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(back, gensym("k"), &v), 0);
    EXPECT_EQ(v, 11);
    object_free(back);
}

TEST_F(ClipboardTest, ToDictionaryReportsMalformedJsonAndRefusesOtherValues)
{
    set_text("{ \"boxes\" : [ ");
    t_dictionary* d = nullptr;
    EXPECT_NE(call("todictionary", &d), 0);
    EXPECT_EQ(d, nullptr);
    ASSERT_EQ(console().size(), 2u);
    EXPECT_EQ(console()[0], "1 clipboard JSON conversion");
    // rfind at position 0 tests for a prefix: the second line is also of kind 1, and a size above
    // 2 means a message follows that prefix.
    EXPECT_EQ(console()[1].rfind("1 ", 0), 0u);
    EXPECT_GT(console()[1].size(), 2u);

    console().clear();
    // An array is valid JSON but no dictionary, so it is refused through the return value with
    // nothing posted, unlike the malformed text above.
    set_text("[ 1, 2, 3 ]");
    EXPECT_EQ(call("todictionary", &d), -1);
    EXPECT_EQ(d, nullptr);
    EXPECT_TRUE(console().empty());
}

TEST_F(ClipboardTest, RawDataOfTextAndImages)
{
    set_text("h\xc3\xa9llo");
    // Sizes count bytes: the accented letter takes two in UTF-8, so five characters make 6.
    const long size = call("getdatasize", reinterpret_cast<void*>(1));
    EXPECT_EQ(size, 6);
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(call("getdata", h, reinterpret_cast<void*>(1)), 0);
    EXPECT_EQ(std::strlen(*h), static_cast<std::size_t>(size));
    EXPECT_STREQ(*h, "h\xc3\xa9llo");
    sysmem_freehandle(h);
    EXPECT_EQ(call("getdatasize", reinterpret_cast<void*>(8)), 0);

    // Images cannot be put; text can, up to its length.
    EXPECT_EQ(call("setdata", reinterpret_cast<void*>(3), reinterpret_cast<void*>(8), const_cast<char*>("abc")), -1);
    EXPECT_TRUE(board.puts.empty());
    EXPECT_EQ(call("setdata", reinterpret_cast<void*>(3), reinterpret_cast<void*>(1), const_cast<char*>("abcdef")), 0);
    ASSERT_EQ(board.puts.size(), 1u);
    EXPECT_EQ(board.puts[0], "abc");

    // Clearing is never done.
    EXPECT_EQ(call("clear"), 0);
    EXPECT_EQ(board.text, "abc");
    EXPECT_EQ(systemclip_clear(), -1);

    // Without a handle the text is not copied, but its length is told.
    size_t length = 0;
    EXPECT_EQ(systemclip_gettext(&length, nullptr), -1);
    EXPECT_EQ(length, 3u);

    t_jsurface* surface = nullptr;
    EXPECT_EQ(call("getimage", &surface), -1);
    EXPECT_EQ(surface, nullptr);
    set_text("", true);
    EXPECT_EQ(call("getimage", &surface), 0);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(surface), 3);
    jgraphics_surface_destroy(surface);
    surface = nullptr;
    // For type 8 getdata takes the address of a surface pointer, where type 1 takes a handle. The
    // pointer was set back to null so that the next check proves this call filled it.
    EXPECT_EQ(call("getdata", &surface, reinterpret_cast<void*>(8)), 0);
    ASSERT_NE(surface, nullptr);
    jgraphics_surface_destroy(surface);
}

}  // namespace
}  // namespace kiv::toolkit::test
