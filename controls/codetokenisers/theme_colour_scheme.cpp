#include "codetokenisers/theme_colour_scheme.h"

#include "kiv/jcolor.h"
#include "kiv/symbol.h"

namespace kiv::controls {

namespace {

juce::uint8 channel(double v) { return (juce::uint8)juce::jlimit(0, 255, (int)(v * 255.0)); }

juce::Colour theme_colour(const char* key)
{
    t_jrgba on{}, off{};
    if (jcolor_getcolor(gensym(key), &on, &off) != 0)
        return juce::Colour();
    return juce::Colour(channel(on.red), channel(on.green), channel(on.blue), (float)on.alpha);
}

}  // namespace

juce::CodeEditorComponent::ColourScheme theme_colour_scheme(
    const std::vector<std::pair<const char*, const char*>>& entries)
{
    juce::CodeEditorComponent::ColourScheme scheme;
    for (const auto& [name, key] : entries)
        scheme.set(name, theme_colour(key));
    return scheme;
}

}  // namespace kiv::controls
