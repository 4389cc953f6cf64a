// Base64 decoding of text from outside: the whole text is base64 or the decoding fails.
#include <gtest/gtest.h>

#include <string>

#include "kiv/strutil.h"
#include "kiv/sysmem.h"

namespace {

using Decoder = t_kiv_err (*)(const char*, long, char**, long*);

// The text is a std::string so that a case can carry zero bytes, while the expected bytes are a C
// string and end at their first zero.
struct DecodeCase {
    const char* name;
    std::string text;
    const char* bytes;  // null: the text is refused
};

// Decodes all bytes of text; the bytes decoded, or "<err N>".
std::string decode(Decoder fn, const std::string& text)
{
    // Neither starting value is a legal result, so a decoder that fails without writing its
    // outputs is caught: on failure the pointer must become null and the length 0.
    char* data = reinterpret_cast<char*>(1);
    long len = -7;
    const t_kiv_err err = fn(text.data(), static_cast<long>(text.size()), &data, &len);
    if (err != 0) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(len, 0);
        return "<err " + std::to_string(err) + ">";
    }
    // The copy is bounded by the returned length and taken before the buffer is freed, which is
    // the caller's job after a success.
    std::string out(data, static_cast<size_t>(len));
    sysmem_freeptr(data);
    return out;
}

void check(Decoder fn, const DecodeCase& c)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(fn, c.text), c.bytes ? std::string(c.bytes) : std::string("<err -1>"));
}

TEST(Base64Input, EitherFormRefusesTextThatIsNotBase64Throughout)
{
    // Two characters carry 12 bits, enough for one byte, so "Zg" decodes without its padding. A
    // lone character carries only 6 bits, so "Zm9vZ" is refused. Strings with embedded zeros are
    // built with an explicit length, since a plain literal would stop at the first one.
    const DecodeCase cases[] = {
        {"nothing", "", ""},
        {"one group", "Zm9v", "foo"},
        {"two pads", "Zg==", "f"},
        {"one pad", "Zm8=", "fo"},
        {"unpadded two", "Zg", "f"},
        {"unpadded three", "Zm8", "fo"},
        {"trailing terminators", std::string("Zm9v\0\0", 6), "foo"},
        {"a bad character at the end", "Zm9v!", nullptr},
        {"a bad character first", "!Zm9v", nullptr},
        {"a bad character inside a group", "Zm!v", nullptr},
        {"padding in the middle", "Zg==Zm9v", nullptr},
        {"a byte above 0x7F", "Zm9v\xC3\xA9", nullptr},
        {"a byte above 0x7F inside a group", "Zm\xFFv", nullptr},
        {"a space", "Zm9v Zm9v", nullptr},
        {"a tab", "Zm9v\tZm9v", nullptr},
        {"padding alone", "====", nullptr},
        {"padding after a whole group", "Zm9v=", nullptr},
        {"padding after one character", "Z===", nullptr},
        {"three pads", "Zg===", nullptr},
        {"padding not completing the group", "Zg=", nullptr},
        {"a last group of one character", "Zm9vZ", nullptr},
        {"text after a terminator", std::string("Zm9v\0Zm9v", 9), nullptr},
        {"the url-safe alphabet", "-_-_", nullptr},
    };
    for (Decoder fn : {b64_unencode, b64_unencode_nonl})
        for (const DecodeCase& c : cases)
            check(fn, c);
}

TEST(Base64Input, LineEndsOnlyInTheLineForm)
{
    const struct {
        const char* name;
        std::string text;
        const char* lines;
        const char* one_line;
    } cases[] = {
        {"after the last line", "Zm9v\n", "foo", nullptr},
        {"between lines", "Zm9v\nYmFy\n", "foobar", nullptr},
        {"carriage return and line feed", "Zm9v\r\nYmFy\r\n", "foobar", nullptr},
        {"inside the padding", "Zg=\n=\n", "f", nullptr},
        {"a line end alone", "\n", "", nullptr},
        {"none", "Zm9vYmFy", "foobar", "foobar"},
    };
    for (const auto& c : cases) {
        check(b64_unencode, {c.name, c.text, c.lines});
        check(b64_unencode_nonl, {c.name, c.text, c.one_line});
    }
    // What the line form writes decodes, whole.
    const std::string data(100, 'x');
    // 100 bytes are long enough for the encoder to break its output into lines, which the second
    // decoder below must refuse.
    char* text = nullptr;
    long len = 0;
    ASSERT_EQ(b64_encode(data.data(), static_cast<long>(data.size()), &text, &len), 0);
    EXPECT_EQ(decode(b64_unencode, std::string(text, static_cast<size_t>(len))), data);  // terminator counted
    // Passing the bare pointer drops the counted terminator, so the refusal comes from the line
    // ends alone.
    EXPECT_EQ(decode(b64_unencode_nonl, text), "<err -1>");
    sysmem_freeptr(text);
}

}  // namespace
