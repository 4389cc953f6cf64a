// Drags from another X client onto a window: the test plays the drag source of the XDND
// protocol on its own connection and sees what the window's drop targets receive.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include "kiv/dragdata.h"
#include "support/gui_window.h"

namespace kiv::toolkit {
namespace {

using test::run_for;
using test::run_until;
using test::TestWindow;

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

// One drag of one data type from a window of the test's connection.
class XdndSource {
public:
    explicit XdndSource(Display* d) : d_(d), window_(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)) {}
    ~XdndSource() { XDestroyWindow(d_, window_); }

    struct Outcome {
        bool accepted = false;
        bool finished = false;
    };

    Outcome drop(::Window target, juce::Point<int> at, const char* type, const std::string& bytes, int format)
    {
        Outcome out;
        type_ = atom(type);
        bytes_ = bytes;
        format_ = format;
        XSetSelectionOwner(d_, atom("XdndSelection"), window_, CurrentTime);
        send(target, "XdndEnter", {static_cast<long>(window_), 3L << 24, static_cast<long>(type_), 0, 0});
        send(target, "XdndPosition", {static_cast<long>(window_), 0, at.x << 16 | at.y, CurrentTime,
                                      static_cast<long>(atom("XdndActionCopy"))});
        bool status = false;
        pump([&](const XClientMessageEvent& m) {
            if (m.message_type == atom("XdndStatus")) {
                status = true;
                out.accepted = (m.data.l[1] & 1) != 0;
            }
        }, [&] { return status; });
        // A second position once the data had time to arrive, as a moving pointer gives.
        send(target, "XdndPosition", {static_cast<long>(window_), 0, (at.x + 1) << 16 | at.y, CurrentTime,
                                      static_cast<long>(atom("XdndActionCopy"))});
        run_for(20);
        answer_requests();
        send(target, "XdndDrop", {static_cast<long>(window_), 0, CurrentTime, 0, 0});
        pump([&](const XClientMessageEvent& m) { out.finished |= m.message_type == atom("XdndFinished"); },
             [&] { return out.finished; });
        return out;
    }

private:
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

    void send(::Window target, const char* message, std::array<long, 5> data)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target;
        ev.xclient.message_type = atom(message);
        ev.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i)
            ev.xclient.data.l[i] = data[i];
        XSendEvent(d_, target, False, NoEventMask, &ev);
        XFlush(d_);
    }

    // Hands the data to the window that asks for it.
    void answer(const XSelectionRequestEvent& req)
    {
        XEvent ev{};
        ev.xselection.type = SelectionNotify;
        ev.xselection.requestor = req.requestor;
        ev.xselection.selection = req.selection;
        ev.xselection.target = req.target;
        ev.xselection.time = req.time;
        ev.xselection.property = None;
        if (req.target == type_) {
            XChangeProperty(d_, req.requestor, req.property, type_, format_, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes_.data()),
                            static_cast<int>(bytes_.size() / static_cast<size_t>(format_ / 8)));
            ev.xselection.property = req.property;
        }
        XSendEvent(d_, req.requestor, False, NoEventMask, &ev);
        XFlush(d_);
    }

    void answer_requests()
    {
        while (XPending(d_)) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == SelectionRequest)
                answer(ev.xselectionrequest);
            else if (ev.type == ClientMessage && on_message_)
                on_message_(ev.xclient);
        }
    }

    void pump(std::function<void(const XClientMessageEvent&)> on_message, const std::function<bool()>& done)
    {
        on_message_ = std::move(on_message);
        run_until([&] {
            answer_requests();
            return done();
        });
        on_message_ = nullptr;
    }

    Display* d_;
    ::Window window_;
    Atom type_ = None;
    std::string bytes_;
    int format_ = 8;
    std::function<void(const XClientMessageEvent&)> on_message_;
};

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
    return std::string(reinterpret_cast<const char*>(c), sizeof c);
}

struct DropCase {
    const char* name;
    const char* type;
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
        EXPECT_TRUE(outcome.finished);
        if (c.accepted)
            EXPECT_TRUE(run_until([&] { return target.drops == 1; }));
        else
            run_for(50);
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
