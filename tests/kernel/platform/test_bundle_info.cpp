// A bundle's Info.plist read as XML: top-level strings and the strings of dictionary values.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "kernel/files/test_files_support.h"
#include "platform/bundle.h"

namespace {

using Strings = std::map<std::string, std::string>;
using Dictionaries = std::map<std::string, Strings>;

TEST(BundleInfo, ReadsStringsAndDictionariesOfStrings)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    struct Case {
        const char* what;
        std::string text;  // "" for no file
        bool ok;
        Strings strings;
        Dictionaries dictionaries;
    };
    // Integer n is missing from the expected dictionary, and strings inside an array do not count
    // as top-level ones. Key a, followed directly by key b, yields nothing while b keeps its v.
    // The binary text is given its length, 10, because it holds a zero byte at which a plain
    // literal would be cut off.
    const Case cases[] = {
        {"strings and a dictionary",
         head + "<dict><key>CFBundleExecutable</key><string>hello</string>"
                "<key>Q52ObjectProperties</key><dict><key>q52factoryexternal</key><string>yes</string>"
                "<key>n</key><integer>3</integer></dict>"
                "<key>CFBundleVersion</key>\n  <string>8.6.4</string></dict></plist>",
         true, {{"CFBundleExecutable", "hello"}, {"CFBundleVersion", "8.6.4"}},
         {{"Q52ObjectProperties", {{"q52factoryexternal", "yes"}}}}},
        {"other values are passed over",
         head + "<dict><key>a</key><true/><key>b</key><array><string>x</string><dict><key>c</key>"
                "<string>y</string></dict></array><key>d</key><string>&lt;d&amp;</string></dict></plist>",
         true, {{"d", "<d&"}}, {}},
        {"a key without a value", head + "<dict><key>a</key><key>b</key><string>v</string></dict></plist>", true,
         {{"b", "v"}}, {}},
        {"not well-formed", head + "<dict><key>a</key><string>v</dict></plist>", false, {}, {}},
        {"binary", std::string("bplist00\0\x01", 10), false, {}, {}},
        {"no file", "", false, {}, {}},
    };
    kiv::test::TempFolder tmp;
    int n = 0;
    for (const Case& c : cases) {
        // Numbered folders, 0.qvo, 1.qvo and so on, keep one case's plist out of the next case's
        // sight.
        const std::string folder = tmp.path() + "/" + std::to_string(n++) + ".qvo";
        std::filesystem::create_directories(folder + "/Contents");
        // With an empty text the bundle folder exists but has no Info.plist.
        if (!c.text.empty())
            kiv::test::write_file(folder + "/Contents/Info.plist", c.text);
        kiv::platform::BundleInfo info;
        // The entry must be gone after the read, in the failing cases too: their expected maps are
        // empty, so returning early without clearing would fail the comparison.
        info.strings["stale"] = "x";
        EXPECT_EQ(kiv::platform::bundle_info_read(folder, info), c.ok) << c.what;
        EXPECT_EQ(info.strings, c.strings) << c.what;
        EXPECT_EQ(info.dictionaries, c.dictionaries) << c.what;
    }
}

}  // namespace
