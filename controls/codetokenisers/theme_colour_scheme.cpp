/*
 * Turns theme keys into toolkit colours and builds the tokenisers' schemes from lists of entry
 * names and keys.
 */
#include "codetokenisers/theme_colour_scheme.h"

#include "kiv/jcolor.h"
#include "kiv/symbol.h"

namespace kiv::controls {

namespace {

// The fraction is cut off, not rounded: 0.5 gives 127. Values outside 0 to 1 are clamped to 0 or
// 255.
juce::uint8 channel(double v) { return (juce::uint8)juce::jlimit(0, 255, (int)(v * 255.0)); }

}  // namespace

juce::Colour theme_colour(const char* key)
{
    t_jrgba on{}, off{};
    if (jcolor_getcolor(gensym(key), &on, &off) != 0)
        return juce::Colour();
    return juce::Colour(channel(on.red), channel(on.green), channel(on.blue), (float)on.alpha);
}

juce::CodeEditorComponent::ColourScheme theme_colour_scheme(const ColourEntries& entries)
{
    juce::CodeEditorComponent::ColourScheme scheme;
    for (const auto& [name, key] : entries)
        scheme.set(name, theme_colour(key.c_str()));
    return scheme;
}

ColourEntries scanner_colour_entries(const std::string& key_prefix)
{
    ColourEntries entries;
    // The order matters: the editor finds a token's colour by its type as an index.
    for (const char* name : {"Error", "Comment", "Keyword", "Identifier", "Integer", "Float", "String", "Operator",
                             "Bracket", "Punctuation"})
        entries.emplace_back(name, key_prefix + juce::String(name).toLowerCase().toStdString());
    return entries;
}

}  // namespace kiv::controls
