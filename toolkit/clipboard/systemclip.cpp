// The system-clipboard functions over the installed backend, and the in-process backend.
#include <cstdlib>
#include <cstring>

#include "kiv/clipboard_backend.h"
#include "kiv/jgraphics_image.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"

namespace kiv::toolkit {
namespace {

// Keeps the text in the process: the clipboard of a run without a display.
class LocalBackend : public ClipboardBackend {
public:
    std::string text() override { return text_; }
    bool putText(std::string_view utf8) override
    {
        text_.assign(utf8);
        // Counts every put, even of the same text, so values cached against the number are
        // computed again.
        ++changes_;
        return true;
    }
    bool imagePng(std::string&) override { return false; }
    long changeNumber() override { return changes_; }

private:
    std::string text_;
    long changes_ = 0;
};

std::unique_ptr<ClipboardBackend>& installed()
{
    static std::unique_ptr<ClipboardBackend> b;
    return b;
}

object* s_patcher_context = nullptr;

bool has_display()
{
    // A DISPLAY that is set but empty counts as no display.
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

}  // namespace

void set_clipboard_backend(std::unique_ptr<ClipboardBackend> backend)
{
    // Destroys the previous backend, so references from clipboard_backend() must not be kept
    // across this call. A null pointer makes the next use choose a backend again.
    installed() = std::move(backend);
}

ClipboardBackend& clipboard_backend()
{
    auto& b = installed();
    // b refers to the stored pointer, so the choice made here lasts. The X11 maker returns null
    // when it cannot open its selection, and the local backend then takes over.
    if (!b && has_display())
        b = make_x11_clipboard_backend();
    if (!b)
        b = make_local_clipboard_backend();
    return *b;
}

std::unique_ptr<ClipboardBackend> make_local_clipboard_backend()
{
    return std::make_unique<LocalBackend>();
}

}  // namespace kiv::toolkit

using kiv::toolkit::clipboard_backend;

extern "C" {

t_kiv_err systemclip_gettext(size_t* length, t_handle handle)
{
    // Read once, so the reported length and the copied bytes belong to the same text.
    const std::string text = clipboard_backend().text();
    // Written before the handle is checked, so a caller can ask for the length alone with a null
    // handle, despite the error result. The terminator is not counted.
    if (length)
        *length = text.size();
    if (!handle)
        return -1;
    if (sysmem_resizehandle(handle, static_cast<t_atom_long>(text.size() + 1)) != 0)
        return -1;
    std::memcpy(*handle, text.c_str(), text.size() + 1);
    return 0;
}

t_kiv_err systemclip_puttext(const char* text, size_t length)
{
    // A null text is put as empty text, whatever the length says.
    return clipboard_backend().putText(text ? std::string_view(text, length) : std::string_view()) ? 0 : -1;
}

t_kiv_err systemclip_puttext_open(const char* text, size_t length)
{
    return systemclip_puttext(text, length);
}

t_kiv_err systemclip_getimage(t_jsurface** out)
{
    std::string png;
    if (!clipboard_backend().imagePng(png))
        return -1;
    t_jsurface* surface = jgraphics_image_surface_create_from_filedata(png.data(), png.size());
    if (!surface)
        return -1;
    // The caller takes over the surface. Without out the call only tests for a usable image, so
    // the surface is destroyed here.
    if (out)
        *out = surface;
    else
        jgraphics_surface_destroy(surface);
    return 0;
}

t_kiv_err systemclip_clear(void)
{
    return -1;
}

long systemclip_changenumber(void)
{
    return clipboard_backend().changeNumber();
}

long systemclip_privatechangenumber(void)
{
    // The same count as systemclip_changenumber, so a caller comparing both sees them move
    // together.
    return clipboard_backend().changeNumber();
}

void systemclip_beginpatchercontext(object* patcher)
{
    kiv::toolkit::s_patcher_context = patcher;
}

void systemclip_endpatchercontext(void)
{
    kiv::toolkit::s_patcher_context = nullptr;
}

}
