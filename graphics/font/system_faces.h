// The faces fontconfig knows: the file behind a family and style, the face that stands in for a
// character a font lacks, and the font folders the toolkit scans.
#pragma once

#include <memory>
#include <string>

#include <fontconfig/fontconfig.h>
#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// One face of a font file, named as FreeType names it (as the toolkit lists faces).
struct SystemFace {
    SystemFace() = default;
    ~SystemFace();
    SystemFace(const SystemFace&) = delete;
    SystemFace& operator=(const SystemFace&) = delete;

    bool has_char(juce::juce_wchar c) const;

    std::string file;
    int index = 0;
    juce::String family, style;
    // The names in the language of the messages locale (English, else the first), or as above.
    juce::String localized_family, localized_style;
    bool fixed_width = false;
    bool italic = false;
    FcCharSet* charset = nullptr;
};

using SystemFacePtr = std::shared_ptr<const SystemFace>;

// Points the toolkit's font scan at fontconfig's font folders, so that both see the same faces
// (FONTCONFIG_FILE included), unless JUCE_FONT_PATH already names them. Every way into the
// toolkit's font list calls it first (the first call reads fontconfig's configuration); later
// calls do nothing. Thread-safe.
void init_system_fonts();

// The face of the family with the style (else "Regular", else any style of the family); null
// when fontconfig knows no face of that family.
SystemFacePtr face_named(const juce::String& family, const juce::String& style);

// The first face, in fontconfig's order of preference for the family, weight and slant, that
// has the character; null when none has it.
SystemFacePtr face_for_char(const juce::String& family, bool bold, bool italic, juce::juce_wchar c);

}  // namespace kiv::graphics
