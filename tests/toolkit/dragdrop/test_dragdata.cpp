// What a drag onto a patcher window hands to the window's drag callback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "kiv/dragdata.h"

namespace kiv::toolkit {
namespace {

struct DragCase {
    const char* name;
    DragOffer offer;
    // The expected answer and also the expected number of callback calls: 1 when true, 0 when
    // false. Refused cases keep files and text empty, because seen is then never assigned.
    bool delivered;
    std::vector<std::string> files;
    std::string text;
};

DragOffer url(const char* u)
{
    DragOffer o;
    o.url = u;
    return o;
}

DragOffer color(double r, double g, double b, double a)
{
    DragOffer o;
    o.color = std::array<double, 4>{r, g, b, a};
    return o;
}

DragOffer plain_text(const char* t)
{
    DragOffer o;
    o.plain_text = t;
    return o;
}

// Colours become hex in the order alpha, red, green, blue. For the first row 0.5 * 255 = 127.5 is
// cut to 127, or 7f, giving ffff7f00. In the second the value is 000000ff, written as ff. In the
// third 2.0 is limited to ff, while -1.0 and NaN become 00. URL rows are percent-decoded before
// they are split at line feeds, so %0A separates items just as a real line feed does.
const std::vector<DragCase> kCases = {
    {"colour truncates each component", color(1.0, 0.5, 0.0, 1.0), true, {}, "color: ffff7f00"},
    {"colour has no leading zeros", color(0.0, 0.0, 1.0, 0.0), true, {}, "color: ff"},
    {"colour components are limited", color(2.0, -1.0, std::nan(""), 1.0), true, {}, "color: ffff0000"},
    {"two browser files", url("browserfile:/tmp/a%20b.kivpat\nbrowserfile:/tmp/c.txt"), true,
     {"/tmp/a b.kivpat", "/tmp/c.txt"}, ""},
    {"escaped line feeds split too", url("browserfile:/x%0Abrowserfile:/y"), true, {"/x", "/y"}, ""},
    {"later text item replaces earlier", url("http://a.example/\nbrowserfile:/f\nhttp://b.example/\n"), true,
     {"/f"}, "http://b.example/"},
    {"a decoded NUL never reaches a path", url("browserfile:/etc/passwd%00.kivpat"), false, {}, ""},
    {"malformed escapes stay", url("http://x/%zz%4"), true, {}, "http://x/%zz%4"},
    {"plain text is refused", plain_text("hello"), false, {}, ""},
    {"nothing offered", DragOffer{}, false, {}, ""},
    {"empty URL", url(""), false, {}, ""},
};

TEST(DragData, CallbackSeesTheFirstAcceptedType)
{
    for (const DragCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Counted rather than only flagged, so that a second delivery of the same offer would fail
        // the test.
        int calls = 0;
        DragData seen;
        const bool answer = send_drag_callback(c.offer, [&](const DragData& d) {
            ++calls;
            seen = d;
            return true;
        });
        EXPECT_EQ(answer, c.delivered);
        EXPECT_EQ(calls, c.delivered ? 1 : 0);
        EXPECT_EQ(seen.files, c.files);
        EXPECT_EQ(seen.text, c.text);
    }
}

TEST(DragData, FilesWinOverUrlAndColourAndTheCallbackAnswers)
{
    // All four kinds are offered at once and removed from the strongest down: file names, then
    // promises, then the URL. The colour stays set to the end, so the last text check also shows
    // that a URL wins over a colour.
    DragOffer o = color(1, 1, 1, 1);
    o.url = "http://x/";
    o.file_promises = {"/promised"};
    o.file_names = {"/named"};
    // Dereferencing an empty optional is undefined, so the test stops here if nothing was
    // accepted.
    ASSERT_TRUE(drag_data_from(o).has_value());
    EXPECT_EQ(drag_data_from(o)->files, std::vector<std::string>{"/named"});
    o.file_names.clear();
    EXPECT_EQ(drag_data_from(o)->files, std::vector<std::string>{"/promised"});
    o.file_promises.clear();
    EXPECT_EQ(drag_data_from(o)->text, "http://x/");
    // The callback's refusal is the drag's answer.
    EXPECT_FALSE(send_drag_callback(o, [](const DragData&) { return false; }));
}

// Data from another application is read within its bytes: it carries no terminating NUL, and a
// character may be cut off at its end.
TEST(DragData, ExternalDataIsReadWithinItsBytes)
{
    struct Case {
        const char* name;
        const char* type;
        std::string bytes;
        std::vector<std::string> files;
        std::optional<std::string> url;
    };
    // Copies the code units in the machine's own byte order and adds no terminator. The
    // hand-written bytes 3D D8 in the cases below stand for D83D only on a little-endian machine.
    const auto utf16 = [](std::u16string_view s) {
        return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
    };
    // U+1F600 is the pair D83D DE00 and becomes the four bytes F0 9F 98 80. With the second half
    // missing, D83D alone is still written, as the three bytes ED A0 BD. An unfinished UTF-8
    // character in a file name is dropped instead, and so is a single byte left over from UTF-16.
    const std::vector<Case> cases = {
        {"file names with a two-byte character", "text/uri-list", "file:///tmp/caf\xC3\xA9", {"/tmp/caf\xC3\xA9"}, {}},
        {"file names cut inside a character", "text/uri-list", "file:///tmp/a\xF0", {"/tmp/a"}, {}},
        {"URL with a surrogate pair", "text/x-moz-url", utf16(u"http://x/\U0001F600"), {}, "http://x/\xF0\x9F\x98\x80"},
        {"URL cut after a high surrogate", "text/x-moz-url", utf16(u"http://y/") + "\x3D\xD8", {},
         "http://y/\xED\xA0\xBD"},
        {"URL of an odd number of bytes", "text/x-moz-url", utf16(u"http://z/") + "h", {}, "http://z/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A heap block of exactly the data's size, as the drop delivers it.
        const auto data = std::make_unique<char[]>(c.bytes.size());
        // Copies the bytes without the NUL that std::string keeps behind them, so a memory checker
        // can notice a read even one byte too far.
        std::memcpy(data.get(), c.bytes.data(), c.bytes.size());
        const DragOffer offer = drag_offer_from(c.type, data.get(), c.bytes.size());
        EXPECT_EQ(offer.file_names, c.files);
        EXPECT_EQ(offer.url, c.url);
    }
}

}  // namespace
}  // namespace kiv::toolkit
