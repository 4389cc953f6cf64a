// The X11 clipboard: only the CLIPBOARD selection counts, whoever holds it; the change number
// follows changes of its owner.
#include "clipboard_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "kiv/x11_selection.h"

namespace kiv::toolkit::test {
namespace {

// How another client answers requests for targets it does not hold.
struct Refusal {
    bool silent = false;  // never answers
    int delay_ms = 0;     // answers late
};

// Another client holding a selection with data of one target, on a connection and a thread
// of its own.
class ForeignOwner {
public:
    ForeignOwner(const char* selection, std::string data, const char* target = "UTF8_STRING", Refusal refusal = {})
        : data_(std::move(data)), refusal_(refusal), display_(XOpenDisplay(nullptr))
    {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        selection_ = XInternAtom(display_, selection, False);
        target_ = XInternAtom(display_, target, False);
        XSetSelectionOwner(display_, selection_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~ForeignOwner()
    {
        stop_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

private:
    void serve()
    {
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == SelectionRequest)
                    answer(e.xselectionrequest);
            }
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 10);
        }
    }
    void answer(const XSelectionRequestEvent& r)
    {
        const bool held = r.target == target_ && r.property != None;
        if (!held && refusal_.silent)
            return;
        if (!held && refusal_.delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(refusal_.delay_ms));
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = r.display;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = None;
        if (held) {
            XChangeProperty(display_, r.requestor, r.property, target_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data_.data()), static_cast<int>(data_.size()));
            reply.property = r.property;
        }
        XEvent e;
        e.xselection = reply;
        XSendEvent(display_, r.requestor, False, 0, &e);
        XFlush(display_);
        // A late answer arrives alone.
        if (!held && refusal_.delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::string data_;
    Refusal refusal_;
    Display* display_;
    Window window_ = 0;
    Atom selection_ = None;
    Atom target_ = None;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Nobody holds the selection.
void release(const char* selection)
{
    Display* d = XOpenDisplay(nullptr);
    XSetSelectionOwner(d, XInternAtom(d, selection, False), None, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

// The change number once it differs from before (owner changes arrive as events).
long changed_from(ClipboardBackend& b, long before)
{
    for (int i = 0; i < 1000 && b.changeNumber() == before; ++i)  // ten seconds at most
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return b.changeNumber();
}

// The clipboard's text as another client reads it, on a connection and a thread of its own,
// while the toolkit's message loop answers.
std::string read_elsewhere()
{
    std::string got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        if (kiv_x11_selection* s = kiv_x11_selection_open()) {
            size_t n = 0;
            if (char* text = kiv_x11_selection_read(s, "UTF8_STRING", 20000, &n)) {
                got.assign(text, n);
                std::free(text);
            }
            kiv_x11_selection_close(s);
        }
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    reader.join();
    return got;
}

class X11Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d)
            GTEST_SKIP() << "no display";
        backend = make_x11_clipboard_backend();
        ASSERT_NE(backend, nullptr);
        release("CLIPBOARD");
        release("PRIMARY");
    }
    std::unique_ptr<ClipboardBackend> backend;
};

TEST_F(X11Clipboard, HighlightedTextIsNotClipboardText)
{
    ForeignOwner primary("PRIMARY", "only highlighted");
    // The toolkit's own reader falls back to the highlighted text...
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "only highlighted");
    // ...the clipboard does not.
    EXPECT_EQ(backend->text(), "");
}

TEST_F(X11Clipboard, ReadsAnotherClientsTextAndSeesItsOwnerChange)
{
    const long before = backend->changeNumber();
    {
        ForeignOwner clipboard("CLIPBOARD", "copied \xc3\xa9lsewhere");
        EXPECT_NE(changed_from(*backend, before), before);
        EXPECT_EQ(backend->text(), "copied \xc3\xa9lsewhere");

        // Our own copy replaces it and is read back.
        const long theirs = backend->changeNumber();
        backend->putText("ours \xe2\x9c\x93");
        EXPECT_NE(backend->changeNumber(), theirs);
        EXPECT_EQ(backend->text(), "ours \xe2\x9c\x93");

        // A text editor of the program replaces it through the toolkit: no owner changes.
        const long ours = backend->changeNumber();
        juce::SystemClipboard::copyTextToClipboard("edited");
        EXPECT_NE(backend->changeNumber(), ours);
        EXPECT_EQ(backend->text(), "edited");
    }
    // Another copy elsewhere takes over again.
    ForeignOwner again("CLIPBOARD", "theirs again");
    EXPECT_EQ(backend->text(), "theirs again");
}

// Text a toolkit text editor copied before the program copied anything reads back: the toolkit's
// own window owns the selection, and asking it from here would wait on ourselves.
TEST_F(X11Clipboard, TextAToolkitEditorCopiedFirstReadsBack)
{
    juce::SystemClipboard::copyTextToClipboard("from a text window");
    // The toolkit's own read sends its claim to the server, as its event loop would.
    juce::SystemClipboard::getTextFromClipboard();
    EXPECT_EQ(backend->text(), "from a text window");
    std::string png;
    EXPECT_FALSE(backend->imagePng(png));
}

TEST_F(X11Clipboard, ReadsAnImageOnlyWhenOffered)
{
    std::string png;
    {
        ForeignOwner text("CLIPBOARD", "words");
        EXPECT_FALSE(backend->imagePng(png));
    }
    juce::Image picture(juce::Image::ARGB, 4, 4, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(picture, out);
    const std::string bytes(static_cast<const char*>(out.getData()), out.getDataSize());
    ForeignOwner image("CLIPBOARD", bytes, "image/png");
    ASSERT_TRUE(backend->imagePng(png));
    EXPECT_EQ(png, bytes);
    EXPECT_EQ(backend->text(), "");
}

TEST_F(X11Clipboard, SlowOrSilentOwnersAreWaitedForOnlySoLong)
{
    {
        // Its refusal of the image comes after the image read gave up: it is not taken as the
        // answer to the text request that follows.
        ForeignOwner late("CLIPBOARD", "w\xc3\xb6rds", "UTF8_STRING", Refusal{false, 600});
        std::string png;
        EXPECT_FALSE(backend->imagePng(png));
        EXPECT_EQ(backend->text(), "w\xc3\xb6rds");
    }
    ForeignOwner silent("CLIPBOARD", "words", "STRING", Refusal{true, 0});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(backend->text(), "words");
    std::string png;
    EXPECT_FALSE(backend->imagePng(png));
    // A hang detector, not a speed check: a silent owner is not waited for without end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// Text reaches other clients whole; text too large for that is not copied: the copy fails and
// says so, and the clipboard keeps what it held.
TEST_F(X11Clipboard, CopiedTextReachesOtherClientsWholeOrTheCopyFails)
{
    set_clipboard_backend(std::move(backend));
    const std::string small(999999, 's');
    ASSERT_EQ(systemclip_puttext(small.data(), small.size()), 0);
    EXPECT_EQ(read_elsewhere(), small);
    // The last is malformed text that its repair makes three times as long.
    for (const std::string& big : {std::string(1000000, 'b'), std::string(size_t{3} << 20, 'b'),
                                   std::string(999999, '\xff')}) {
        const size_t size = big.size();
        ClipboardConsole::get().lines.clear();
        if (systemclip_puttext(big.data(), big.size()) == 0) {
            EXPECT_EQ(read_elsewhere().size(), size) << "the copy reported success";
            continue;
        }
        ASSERT_EQ(ClipboardConsole::get().lines.size(), 1u) << size;
        EXPECT_NE(ClipboardConsole::get().lines[0].find("too large to copy"), std::string::npos)
            << ClipboardConsole::get().lines[0];
        EXPECT_EQ(clipboard_backend().text(), small) << size;
        EXPECT_EQ(read_elsewhere(), small) << size;
    }
    set_clipboard_backend(nullptr);
}

}  // namespace
}  // namespace kiv::toolkit::test
