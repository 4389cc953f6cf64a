// The remote protocol's text, written and read.
#include <algorithm>
#include <cstring>

#include "connections/connection_common.h"
#include "objects/objects_test_support.h"
#include "remote/wire.h"

namespace kiv::test {
namespace {

using namespace std::string_literals;

using kiv::remote::format_message;
using kiv::remote::parse_header;
using kiv::remote::ParsedHeader;

// Puts a message together as it is sent: header, argument text, then the line ending. A length
// above 0 is what marks the message as having content.
std::string wire(const char* selector, const char* args, t_atom_long flags = 0, t_atom_long length = 0)
{
    std::vector<atom> av = parse(args);
    std::string header;
    std::string text;
    EXPECT_TRUE(format_message(selector, static_cast<long>(av.size()), av.data(), flags, length, length > 0,
                               header, text));
    return header + text + "\r\n";
}

TEST(RemoteWire, MessagesAsTheyTravel)
{
    struct Case {
        const char* selector;
        const char* args;
        t_atom_long flags;
        t_atom_long length;
        std::string expected;
    };
    // Symbols are quoted and numbers are not. A zero closes the argument text, but a message
    // without arguments has none. The flags and content-length fields appear only when they are
    // set.
    const Case cases[] = {
        {"object_get", "foo", 0, 0, "remote message object_get \"foo\"\0\r\n"s},
        {"object_get_response", "0 7", 0, 0, "remote message object_get_response 0 7\0\r\n"s},
        {"object_free_response", "-1", 0, 0, "remote message object_free_response -1\0\r\n"s},
        {"object_method_typed", "3 set 1.5", 1, 4,
         "remote flags 1 content-length 4 message object_method_typed 3 \"set\" 1.5\0\r\n"s},
        {"object_free", "", 0, 0, "remote message object_free\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire(c.selector, c.args, c.flags, c.length), c.expected) << c.selector;

    atom av[2];
    atom_setlong(&av[0], 0);
    // An atom with no type still has to be written, or the reply would be one value short. It
    // travels as "<unknown>".
    av[1] = atom{};  // an empty result atom
    std::string header;
    std::string text;
    ASSERT_TRUE(format_message("object_method_typed_response", 2, av, 0, 0, false, header, text));
    EXPECT_EQ(text, " 0 <unknown>\0"s);

    // A selector that is too long is refused when writing, not cut, so no message leaves under a
    // shortened name.
    const std::string long_name(3000, 's');
    EXPECT_FALSE(format_message(long_name.c_str(), 0, nullptr, 0, 0, false, header, text));
}

TEST(RemoteWire, HeaderLinesAsTheyAreRead)
{
    struct Case {
        std::string line;
        long result;
        const char* selector;
        const char* args;
        t_atom_long flags;
        t_atom_long length;
    };
    // Words before "remote" are skipped, and the closing zero is not part of the arguments. A line
    // without "message" fails but keeps the fields read before it, such as the length 5. A
    // negative or too large length is reported as -1: 99999999999 is past 32 bits, and the longest
    // one is past 64 bits as well.
    const Case cases[] = {
        {"remote message object_get \"foo\"\0"s, 0, "object_get", "\"foo\"", 0, 0},
        {"remote flags 1 content-length 12 message x 1 2", 0, "x", "1 2", 1, 12},
        {"remote content-length 3 message x", 0, "x", "", 0, 3},
        {"noise remote message y", 0, "y", "", 0, 0},
        {"remote content-length 5 nothing", -1, "", "", 0, 5},
        {"message x", -1, "", "", 0, 0},
        {"remote flags 1", -1, "", "", 1, 0},
        {"remote flags x message y", -1, "", "", 0, 0},
        {"remote content-length -4 message y", -1, "", "", 0, -1},
        {"remote content-length 99999999999 message y", -1, "", "", 0, -1},
        {"remote content-length 99999999999999999999999 message y", -1, "", "", 0, -1},
    };
    for (const Case& c : cases) {
        ParsedHeader h;
        EXPECT_EQ(parse_header(c.line.data(), static_cast<long>(c.line.size()), h), c.result) << c.line;
        // The selector and arguments mean something only on success, while the flags and length
        // are checked for failed lines too.
        if (c.result == 0) {
            EXPECT_EQ(h.selector, c.selector) << c.line;
            EXPECT_EQ(h.args, c.args) << c.line;
        }
        EXPECT_EQ(h.flags, c.flags) << c.line;
        EXPECT_EQ(h.contentlength, c.length) << c.line;
    }
    const std::string long_selector = "remote message " + std::string(3000, 'q') + " 1";
    ParsedHeader h;
    ASSERT_EQ(parse_header(long_selector.data(), static_cast<long>(long_selector.size()), h), 0);
    // Reading cuts an overlong selector to 2047 characters. The rest of the word is skipped and
    // does not spill into the arguments, which are still "1".
    EXPECT_EQ(h.selector.size(), 2047u);
    EXPECT_EQ(h.args, "1");
}

// Messages read from a byte stream that ends after `bytes`: "selector args" of each one read,
// then "end" or "error" for how reading stopped.
std::string read_stream(const std::string& bytes)
{
    // Both callbacks move this one position, so content is read from exactly where the header line
    // ended.
    size_t at = 0;
    auto next = [&](char& c) {
        if (at >= bytes.size())
            return -1;
        c = bytes[at++];
        return 1;
    };
    kiv::remote::MessageSource src{
        [&](char** line, long* length) { return kiv::connections::read_line(next, false, line, length); },
        [&](char* buffer, long count) {
            // The count is limited to the bytes left, so the copy stays inside the string. A short
            // count is how the reader learns that the content was cut off.
            const size_t n = std::min(static_cast<size_t>(count), bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return static_cast<long>(n);
        }};
    std::string out;
    for (;;) {
        kiv::remote::ReadMessage m;
        // The two endings are told apart by position alone: "end" if every byte was used, "error"
        // if reading gave up earlier.
        if (kiv::remote::read_message(src, m, true) != 0)
            return out + (at >= bytes.size() ? "end" : "error");
        out += m.s->name;
        for (long i = 0; i < m.argc; i++)
            out += " " + std::to_string(atom_getlong(&m.argv[i]));
        out += m.content ? " +" + std::string(m.content, static_cast<size_t>(m.contentlength)) : "";
        // Content goes to readers of text (a dictionary's "deserializeblob"): it ends in a zero.
        if (m.content) {
            EXPECT_EQ(m.content[m.contentlength], '\0') << out;
        }
        out += "; ";
        // The atoms and the content belong to the caller after each message, so they are freed
        // before the next one is read.
        sysmem_freeptr(m.argv);
        sysmem_freeptr(m.content);
    }
}

TEST(RemoteWire, OnlyWholeMessagesAreRead)
{
    struct Case {
        std::string bytes;
        std::string read;
    };
    // Empty lines between messages are skipped, including the line ending that follows content.
    // Content announced as 4 bytes with only 2 present yields no message at all, not a short one.
    const Case cases[] = {
        {"remote message object_free 12\0\r\n"s, "object_free 12; end"},
        {"\r\n\r\nremote message a 1\0\r\nremote message b 2\0\r\n"s, "a 1; b 2; end"},
        {"remote content-length 2 message c 3\0\r\nxy\r\n"s, "c 3 +xy; end"},
        // A peer that stops in the middle of a line sent no request: a cut "12" is not "1".
        {"remote message object_free 12\0\r\nremote message object_free 1"s, "object_free 12; end"},
        {"remote message object_free 1"s, "end"},
        {"remote content-length 4 message c 3\0\r\nxy"s, "end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_stream(c.bytes), c.read) << c.bytes;
}

}  // namespace
}  // namespace kiv::test
