// Drawables of image or SVG files named from outside (toolbar icons).
#include "imagefile/image_gate.h"
#include "kiv/jsvg_juce.h"
#include "kiv/juce_text.h"
#include "svg/svg.h"

using namespace kiv::graphics;

// Returns a drawable the caller owns, or null when the file can't be read or turned into one.
std::unique_ptr<juce::Drawable> jsvg_drawable_from_file(const char* native_path)
{
    juce::MemoryBlock bytes;
    if (native_path == nullptr || !juce::File(kiv::utf8_string(native_path)).loadFileAsData(bytes))
        return nullptr;
    // The kind comes from the bytes, not the file name. Bytes known as an image that fail to
    // decode give null and are not tried as SVG text.
    if (image_kind(bytes.getData(), bytes.getSize()) != ImageKind::none) {
        const juce::Image image = decode_image_bytes(bytes.getData(), bytes.getSize(), "jsvg_drawable_from_file");
        return image.isValid() ? std::make_unique<juce::DrawableImage>(image) : nullptr;
    }
    std::unique_ptr<_jsvg> svg(svg_from_text(markup_text(static_cast<const char*>(bytes.getData()), bytes.getSize())));
    // The handle goes away on return, so the caller gets a copy of its drawable.
    return svg != nullptr && svg->drawable != nullptr ? svg->drawable->createCopy() : nullptr;
}
