// What the shared widgets read when they are built: theme colours, translated texts and the
// system font.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::controls::widgets {

// Transparent black for an unknown name.
inline juce::Colour theme_colour(const char* name)
{
    juce::Colour c = juce::Colours::transparentBlack;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

inline juce::String translated(const char* text)
{
    symbol* s = gensym_tr(text);
    return kiv::utf8_string(s ? s->name : text);
}

inline juce::Font system_font(float points, int style)
{
    return juce::Font(kiv::utf8_string(systemfontsym()->name), points, style);
}

}  // namespace kiv::controls::widgets
