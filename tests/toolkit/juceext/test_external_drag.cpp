// Drags from another X client onto a window: the test plays the drag source of the XDND
// protocol on its own connection and sees what the window's drop targets receive.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include "kiv/dragdata.h"
#include "support/gui_window.h"
#include "support/xdnd_source.h"

namespace kiv::toolkit {
namespace {

using test::run_until;
using test::TestWindow;
using test::XdndSource;

// Drops data of several types onto a window from a simulated XDND source and checks whether the
// window accepts it and what arrives as files or as text. The window takes both kinds and records
// the last content and a shared drop count, so a delivery through the wrong handler shows up too.
// The drag reader is installed before the first drop, and each case gets a new window and source
// so that no result carries over.
class DropTarget : public TestWindow, public juce::FileDragAndDropTarget, public juce::TextDragAndDropTarget {
public:
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray& f, int, int) override
    {
        files = f;
        ++drops;
    }
    bool isInterestedInTextDrag(const juce::String&) override { return true; }
    void textDropped(const juce::String& t, int, int) override
    {
        text = t;
        ++drops;
    }

    juce::StringArray files;
    juce::String text;
    int drops = 0;
};

// Puts a zero byte after each character, which is little-endian UTF-16 for ASCII input only: "ab"
// becomes the bytes 61 00 62 00.
std::string utf16(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

std::string color_bytes(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    const uint16_t c[4] = {r, g, b, a};
    // The size is passed explicitly because a component such as 0 contains zero bytes, which would
    // otherwise end the string early.
    return std::string(reinterpret_cast<const char*>(c), sizeof c);
}

struct DropCase {
    const char* name;
    const char* type;
    // Bits per item of the X property: 16 for the colour components, 8 for byte data.
    int format;
    std::string bytes;
    bool accepted;
    std::vector<std::string> files;
    std::string text;
};

TEST(ExternalDrag, WindowsReadFileNamesUrlsAndColoursAndRefuseText)
{
    auto display = test::open_test_display();
    if (!display)
        GTEST_SKIP() << "needs an X display";
    install_external_drag_reader();
    // The expected colour is written alpha first with the high byte of each component: 32767 is
    // 7fff in hex and gives 7f, hence ffff7f00. In the browser URL, %0A separates the two files
    // and the title after the line break is dropped.
    const std::vector<DropCase> cases = {
        {"colour", "application/x-color", 16, color_bytes(65535, 32767, 0, 65535), true, {}, "color: ffff7f00"},
        {"URL of two browser files", "text/x-moz-url", 8, utf16("browserfile:/tmp/a.kivpat%0Abrowserfile:/tmp/b c\ntitle"),
         true, {"/tmp/a.kivpat", "/tmp/b c"}, ""},
        {"web URL", "text/x-moz-url", 8, utf16("https://example.org/x\nExample"), true, {}, "https://example.org/x"},
        {"file names", "text/uri-list", 8, "file:///tmp/one%20two\r\nfile:///tmp/three\r\n", true,
         {"/tmp/one two", "/tmp/three"}, ""},
        {"plain text", "text/plain", 8, "hello", false, {}, ""},
        {"UTF-8 text", "UTF8_STRING", 8, "hello", false, {}, ""},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        DropTarget target;
        ASSERT_TRUE(test::run_until_viewable(display.get(), target.xwindow()));
        XdndSource source(display.get());
        const auto outcome = source.drop(target.xwindow(), target.getScreenBounds().getCentre(), c.type, c.bytes, c.format);
        EXPECT_EQ(outcome.accepted, c.accepted);
        // The source must be told that the exchange is over even when the drop was refused.
        EXPECT_TRUE(outcome.finished);
        if (c.accepted)
            EXPECT_TRUE(run_until([&] { return target.drops == 1; }));
        else  // the exchange has finished: what the toolkit posted for it is handled by then
            EXPECT_TRUE(test::run_posted());
        // Checked after the wait in both branches: it catches a refused drop that was delivered
        // anyway.
        EXPECT_EQ(target.drops, c.accepted ? 1 : 0);
        std::vector<std::string> files;
        for (const auto& f : target.files)
            files.push_back(f.toStdString());
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(target.text.toStdString(), c.text);
    }
}

}  // namespace
}  // namespace kiv::toolkit
