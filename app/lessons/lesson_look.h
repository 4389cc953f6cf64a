// What the lesson browser's views draw with: the system font and the colours of statuses and
// themes as JUCE values.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jcolor.h"
#include "kiv/jrgba.h"
#include "kiv/symbol.h"
#include "lessons/lesson.h"
#include "prefs/preferences.h"

inline const char* lesson_fontname()
{
    symbol* name = preferences_getsystemfontname();
    return name && *name->name ? name->name : "DejaVu Sans";
}

inline juce::Font lesson_font(float size, bool bold)
{
    return juce::Font(lesson_fontname(), size, bold ? juce::Font::bold : juce::Font::plain);
}

// The theme colour, black when the theme has none.
inline juce::Colour lesson_themecolour(const char* name)
{
    juce::Colour c = juce::Colours::black;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

inline juce::Colour lesson_statuscolour(long status)
{
    t_jrgba rgba{};
    lesson_colorforstate(status, &rgba);
    return juce::Colour::fromFloatRGBA(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                                       static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha));
}
