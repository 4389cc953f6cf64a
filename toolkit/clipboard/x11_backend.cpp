// The clipboard on an X display: the CLIPBOARD selection only. Text goes out through the
// toolkit's clipboard; text the program itself holds comes back from it, other owners are asked
// on a connection of our own, so that the toolkit's fall-back to the PRIMARY selection (merely
// highlighted text) never counts as clipboard text.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "kiv/clipboard_backend.h"
#include "kiv/post.h"
#include "kiv/x11_selection.h"
#include "kiv/juce_text.h"

namespace juce {
// The toolkit's hidden window, which owns the selections the toolkit's own copies claim. It has
// no public accessor: should the toolkit rename it the link fails; should it stop claiming with
// it, a toolkit editor's copy reads back empty, which the X11 clipboard tests show.
extern ::Window juce_messageWindowHandle;
}  // namespace juce

namespace kiv::toolkit {
namespace {

constexpr int kTextTimeoutMs = 200;
// The toolkit hands its selection to other clients in one piece, and only below this many bytes
// (it has no incremental transfer): larger text would reach them empty.
constexpr size_t kMaxSelectionBytes = 1000000;
constexpr int kImageTimeoutMs = 500;

std::string latin1_to_utf8(const char* bytes, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

class X11Backend : public ClipboardBackend {
public:
    explicit X11Backend(kiv_x11_selection* s) : selection_(s) {}
    ~X11Backend() override { kiv_x11_selection_close(selection_); }

    // Text a toolkit editor copied is the program's own too: asked on our connection, the
    // program could not answer while it waits.
    bool is_own(Window owner) const { return owner == own_ || owner == juce::juce_messageWindowHandle; }

    std::string text() override
    {
        const Window owner = kiv_x11_selection_owner(selection_);
        if (owner == None)
            return {};
        if (is_own(owner))
            return juce::SystemClipboard::getTextFromClipboard().toStdString();
        size_t n = 0;
        if (char* utf8 = kiv_x11_selection_read(selection_, "UTF8_STRING", kTextTimeoutMs, &n)) {
            std::string out(utf8, n);
            std::free(utf8);
            return out;
        }
        if (char* latin1 = kiv_x11_selection_read(selection_, "STRING", kTextTimeoutMs, &n)) {
            std::string out = latin1_to_utf8(latin1, n);
            std::free(latin1);
            return out;
        }
        return {};
    }

    bool putText(std::string_view utf8) override
    {
        // Measured once repaired: each malformed byte becomes a three-byte replacement character.
        const juce::String text = utf8.size() >= kMaxSelectionBytes
                                      ? juce::String()
                                      : kiv::utf8_string(utf8.data(), static_cast<int>(utf8.size()));
        const size_t bytes = utf8.size() >= kMaxSelectionBytes ? utf8.size() : text.getNumBytesAsUTF8();
        if (bytes >= kMaxSelectionBytes) {
            error("clipboard: text of %zu bytes is too large to copy (at most %zu bytes)", bytes,
                  kMaxSelectionBytes - 1);
            return false;
        }
        juce::SystemClipboard::copyTextToClipboard(text);
        // Asking the toolkit back sends its claim to the server before we look at the owner.
        juce::SystemClipboard::getTextFromClipboard();
        own_ = kiv_x11_selection_owner(selection_);
        ++puts_;
        return true;
    }

    bool imagePng(std::string& png) override
    {
        const Window owner = kiv_x11_selection_owner(selection_);
        if (owner == None || is_own(owner))
            return false;
        size_t n = 0;
        char* bytes = kiv_x11_selection_read(selection_, "image/png", kImageTimeoutMs, &n);
        if (!bytes)
            return false;
        png.assign(bytes, n);
        std::free(bytes);
        return n > 0;
    }

    // Without owner-change reports the text is read again and compared; so is text the program
    // holds, as the toolkit's text editors replace it without a change of owner.
    long changeNumber() override
    {
        const Window owner = kiv_x11_selection_owner(selection_);
        const bool ours = owner != None && is_own(owner);
        if (kiv_x11_selection_watches(selection_) && !ours)
            return puts_ + kiv_x11_selection_changes(selection_) + seen_changes_;
        const long watched = kiv_x11_selection_watches(selection_) ? kiv_x11_selection_changes(selection_) : 0;
        std::string now = text();
        if (now != last_seen_) {
            last_seen_ = std::move(now);
            ++seen_changes_;
        }
        return puts_ + watched + seen_changes_;
    }

private:
    kiv_x11_selection* selection_;
    Window own_ = None;
    long puts_ = 0;
    std::string last_seen_;
    long seen_changes_ = 0;
};

}  // namespace

std::unique_ptr<ClipboardBackend> make_x11_clipboard_backend()
{
    kiv_x11_selection* s = kiv_x11_selection_open();
    if (!s)
        return nullptr;
    return std::make_unique<X11Backend>(s);
}

}  // namespace kiv::toolkit
