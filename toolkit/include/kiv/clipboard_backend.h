#pragma once
// Where the system-clipboard functions read and write: the X server's CLIPBOARD selection
// when there is a display, an in-process text otherwise; tests install their own.
#include <memory>
#include <string>
#include <string_view>

namespace kiv::toolkit {

class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    // The clipboard's text as UTF-8; empty when it holds none.
    virtual std::string text() = 0;
    // False when the text was not copied (said on the console); the clipboard keeps what it held.
    virtual bool putText(std::string_view utf8) = 0;
    // The clipboard's image as PNG bytes; false when it holds none.
    virtual bool imagePng(std::string& png) = 0;
    // Changes whenever the clipboard's contents may have changed.
    virtual long changeNumber() = 0;
};

// Installs a backend (null: the default one, made on next use).
void set_clipboard_backend(std::unique_ptr<ClipboardBackend> backend);
ClipboardBackend& clipboard_backend();

// The X11 backend (null when no display can be opened) and the in-process one.
std::unique_ptr<ClipboardBackend> make_x11_clipboard_backend();
std::unique_ptr<ClipboardBackend> make_local_clipboard_backend();

}  // namespace kiv::toolkit
