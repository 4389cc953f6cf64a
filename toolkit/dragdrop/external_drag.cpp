// Drags from other applications: their data, by type, into the drag information JUCE hands to
// a window's drop targets.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <string>

#include "kiv/dragdata.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

// drag_offer_from picks its decoder by position in this array, so a reordering here must be
// matched there.
const char* const kExternalDragTypes[3] = {"text/uri-list", "text/x-moz-url", "application/x-color"};

namespace {

// The bytes of the text (up to a 0 byte) less a character cut off at its end, which a drop leaves
// out.
size_t whole_characters(const char* text, size_t size)
{
    // Steps back over at most three continuation bytes to the lead byte, whose value tells how
    // long the last character should be. For the bytes 61 e2 82, the lead e2 announces three bytes
    // but only two are there, so the result is 1 and just "a" remains.
    const size_t n = strnlen(text, size);
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xc0) == 0x80)
            continue;
        const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

}  // namespace

// An unknown type, or colour data that is too short, gives an empty offer, which
// send_drag_callback then reports as false.
DragOffer drag_offer_from(const std::string& type, const void* data, size_t size)
{
    DragOffer offer;
    if (type == kExternalDragTypes[0]) {
        // As JUCE reads dropped file names.
        const auto* bytes = static_cast<const char*>(data);
        const juce::String text = kiv::utf8_string(bytes, static_cast<long>(whole_characters(bytes, size)));
        for (const auto& line : juce::StringArray::fromLines(text)) {
            // removeEscapeChars turns "+" into a space, so each plus is first escaped as %2B and
            // comes back as a plus.
            const auto name = juce::URL::removeEscapeChars(line.replace("+", "%2B").replace("file://", {}, true)).trim();
            if (name.isNotEmpty())
                offer.file_names.push_back(name.toStdString());
        }
    } else if (type == kExternalDragTypes[1]) {
        // Copied into a string of its own for alignment and for the terminator that the UTF-16
        // pointer needs. An odd last byte is left out by the division.
        std::u16string units(size / sizeof(char16_t), u'\0');
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
        const juce::String text(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(units.c_str())));
        // This type carries the address on its first line and a title on the next; only the
        // address is kept.
        offer.url = text.upToFirstOccurrenceOf("\n", false, false).toStdString();
    } else if (type == kExternalDragTypes[2] && size >= 4 * sizeof(uint16_t)) {
        uint16_t rgba[4];
        std::memcpy(rgba, data, sizeof rgba);
        // Scales the 16-bit components to 0..1, with 65535 becoming 1.0, as drag_color_text
        // expects.
        offer.color = std::array<double, 4>{rgba[0] / 65535.0, rgba[1] / 65535.0, rgba[2] / 65535.0, rgba[3] / 65535.0};
    }
    return offer;
}

namespace {

bool read_drag(const juce::String& type, const juce::MemoryBlock& data, juce::ComponentPeer::DragInfo& info)
{
    return send_drag_callback(drag_offer_from(type.toStdString(), data.getData(), data.getSize()),
                              [&](const DragData& d) {
                                  // Files and text are both replaced, so nothing of an earlier
                                  // read stays in info. When the offer is empty this does not run
                                  // and info is left as it was.
                                  info.files.clear();
                                  for (const auto& f : d.files)
                                      info.files.add(kiv::utf8_string(f.data(), static_cast<int>(f.size())));
                                  info.text = kiv::utf8_string(d.text.data(), static_cast<int>(d.text.size()));
                                  return true;
                              });
}

}  // namespace

void install_external_drag_reader()
{
    juce::ComponentPeer::externalDragReader = {
        juce::StringArray(kExternalDragTypes, static_cast<int>(std::size(kExternalDragTypes))), read_drag};
}

}  // namespace kiv::toolkit
