// SVG markup to drawables: text checked for UTF-8, documents that expand without bound refused,
// and images the toolkit's reader cannot take left out.
#include <algorithm>
#include <climits>
#include <cmath>

#include "imagefile/image_gate.h"
#include "kiv/juce_text.h"
#include "svg/svg.h"

namespace kiv::graphics {

namespace {

// Whether the toolkit's SVG reader can take the image element: it decodes embedded PNG and
// JPEG data, then scales the image to the element's width and height (the image's own when
// absent), as ints. Images linked by file name would be read from wherever the name points.
bool image_element_readable(const juce::XmlElement& element)
{
    const juce::String link = element.getStringAttribute("xlink:href");
    if (!link.startsWith("data:"))
        return false;
    juce::MemoryOutputStream bytes;
    const juce::String base64 = link.fromFirstOccurrenceOf(",", false, false).removeCharacters("\t\n\r ");
    if (!juce::Base64::convertFromBase64(bytes, base64))
        return true;  // nothing is decoded
    // The reader asks its formats about the first 4 bytes even when there are no more.
    if (bytes.getDataSize() <= 4)
        return false;
    const juce::Image image = decode_image_bytes(bytes.getData(), bytes.getDataSize(), "svg image");
    if (!image.isValid())
        return image_kind(bytes.getData(), bytes.getDataSize()) == ImageKind::none;
    auto side = [&element](const char* name, int own) {
        const float value = element.getStringAttribute(name, juce::String(own)).getFloatValue();
        return std::isfinite(value) && value >= 1 && value < 2147483648.0f ? static_cast<uint64_t>(value) : 0;
    };
    return surface_size_fits(side("width", image.getWidth()), side("height", image.getHeight()));
}

// Removes the image elements the toolkit's reader cannot take (it takes the tag in any case).
void drop_unreadable_images(juce::XmlElement& parent)
{
    for (juce::XmlElement* child = parent.getFirstChildElement(); child != nullptr;) {
        juce::XmlElement* next = child->getNextElement();
        if (child->getTagNameWithoutNamespace().equalsIgnoreCase("image")) {
            if (!image_element_readable(*child))
                parent.removeChildElement(child, true);
        } else {
            drop_unreadable_images(*child);
        }
        child = next;
    }
}

}  // namespace

juce::String markup_text(const char* bytes, size_t size)
{
    // UTF-16 with its byte order mark, as the toolkit reads text files; else UTF-8, checked.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    if (size >= 2 && ((b[0] == 0xfe && b[1] == 0xff) || (b[0] == 0xff && b[1] == 0xfe)))
        return kiv::utf8_string(
            juce::String::createStringFromData(bytes, static_cast<int>(std::min<size_t>(size, INT_MAX))).toRawUTF8());
    if (size >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf)
        return kiv::utf8_string(bytes + 3, static_cast<long>(size - 3));
    return kiv::utf8_string(bytes, static_cast<long>(size));
}

t_jsvg* svg_from_text(const juce::String& text)
{
    // Entity declarations can expand without bound: such documents are not read.
    if (text.containsIgnoreCase("<!ENTITY"))
        return nullptr;
    // Parsed from the text alone: no input source, so nothing outside it is fetched.
    const std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(text);
    if (root == nullptr)
        return nullptr;
    drop_unreadable_images(*root);
    return new _jsvg{std::shared_ptr<juce::Drawable>(juce::Drawable::createFromSVG(*root))};
}

}  // namespace kiv::graphics
