/*
 * Supplies a default font: JUCE's default monospaced name as a symbol, and size 12.
 */
#include "kiv/jed_defaults.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::controls {

symbol* jed_default_fontname()
{
    return gensym(juce::Font::getDefaultMonospacedFontName().toRawUTF8());
}

double jed_default_fontsize()
{
    return 12.0;
}

}  // namespace kiv::controls
