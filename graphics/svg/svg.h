// The SVG handle.
#pragma once

#include <memory>

#include "kiv/jsvg_juce.h"

struct _jsvg {
    // Null when the document's root made no drawable. Shared with holders of a cached drawable.
    std::shared_ptr<juce::Drawable> drawable;
};

namespace kiv::graphics {

// The bytes of an SVG file as text: UTF-16 after its byte order mark, else UTF-8, repaired.
juce::String markup_text(const char* bytes, size_t size);

// A handle for the parsed text; null without a root element or when it declares entities.
t_jsvg* svg_from_text(const juce::String& text);

}  // namespace kiv::graphics
