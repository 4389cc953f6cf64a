// Conforming UTF-8 text to the composed form, and UTF-16 to UTF-8 and back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "support/log_capture.h"

namespace {

using kiv::test::LogCapture;

TEST(UtfConform, ConformsOnlyNonAsciiUtf8)
{
    struct Case {
        const char* what;
        const char* text;
        long length;
        bool conformed;
        std::string out;
    };
    // In the first case e followed by U+0301 (CC 81) becomes the single U+00E9 (C3 A9), so six
    // bytes shrink to five. With length 4 the accent is not part of the input, and the rest is
    // plain ASCII.
    const Case cases[] = {
        {"decomposed", "cafe\xCC\x81", 6, true, "caf\xC3\xA9"},
        {"already composed", "caf\xC3\xA9", 5, true, "caf\xC3\xA9"},
        {"accent past the length", "cafe\xCC\x81", 4, false, ""},
        {"ascii", "plain name", 10, false, ""},
        {"length past the text", "abc", 100, false, ""},
        {"not utf-8", "caf\xE9", 4, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Known starting values let the refused cases prove that neither output was written.
        char sentinel = 0;
        char* out = &sentinel;
        long size = -7;
        EXPECT_EQ(kivstring_conform(c.text, c.length, &out, &size), c.conformed ? 1 : 0);
        if (!c.conformed) {
            EXPECT_EQ(out, &sentinel) << "left untouched";
            EXPECT_EQ(size, -7);
            continue;
        }
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(static_cast<t_ptr_uint>(size), sysmem_ptrsize(out)) << "the block's size";
        // The block must be larger than the text to leave room for the terminating zero.
        EXPECT_GT(size, static_cast<long>(c.out.size()));
        sysmem_freeptr(out);
    }
    EXPECT_EQ(kivstring_conform(nullptr, 3, nullptr, nullptr), 0);
    EXPECT_EQ(kivstring_conform("e\xCC\x81", 3, nullptr, nullptr), 0) << "no place for the result";
}

TEST(UtfConform, Utf16ToUtf8)
{
    const unsigned short abc[] = {'a', 'b', 'c', 0, 'd'};
    long count = -1;
    // A length of 0 means reading up to the zero unit, so the d after it is not converted.
    char* out = UnicodeToUTF8(abc, 0, &count);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(count, 3);
    sysmem_freeptr(out);

    const unsigned short decomposed[] = {'e', 0x301, 'x'};
    // Only two units are passed, which keeps x out. Here count is the size of the block, whereas
    // the ASCII text above gave its length of 3.
    out = UnicodeToUTF8(decomposed, 2, &count);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "\xC3\xA9");
    EXPECT_EQ(static_cast<t_ptr_uint>(count), sysmem_ptrsize(out)) << "the block's size";
    sysmem_freeptr(out);

    count = -1;
    EXPECT_EQ(UnicodeToUTF8(nullptr, 3, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(UtfConform, Utf8ToUtf16MarksBadBytes)
{
    LogCapture log;
    long length = -1;
    // The literal is split because a b directly after \xFF would be read as part of the hex
    // escape.
    unsigned short* units = UTF8ToUnicode("a\xFF" "b", &length);
    ASSERT_NE(units, nullptr);
    // The fourth unit is the terminating zero, which length leaves out.
    EXPECT_THAT(std::vector<unsigned short>(units, units + 4), ::testing::ElementsAre('a', '*', 'b', 0));
    EXPECT_EQ(length, 3);
    sysmem_freeptr(units);
    int warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line.find("Attempting to convert non UTF-8 characters") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
