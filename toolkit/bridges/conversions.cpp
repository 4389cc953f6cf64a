// Box fonts, edit commands, interface colours and string maps between the kernel and the toolkit.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jcolor.h"
#include "kiv/jfont.h"
#include "kiv/juce_bridges.h"

// Splits the box's face number into two 0-or-1 switches: 0 sets neither, 1 weight, 2 slant and 3
// both. Other numbers give 0 for both, and either result pointer may be null.
void jbox_fontface_to_weight_slant(object* box, long* weight, long* slant)
{
    static symbol* const s_fontface = gensym("fontface");
    const long face = object_attr_getchar(box, s_fontface);
    if (weight != nullptr)
        *weight = (face == 1 || face == 3) ? 1 : 0;
    if (slant != nullptr)
        *slant = (face == 2 || face == 3) ? 1 : 0;
}

// Builds the font from the box's current face, name and size. A null box gives null; the new font
// goes to the caller, as nothing here keeps or frees it.
t_jfont* jbox_createfont(object* box)
{
    if (box == nullptr)
        return nullptr;
    long weight = 0;
    long slant = 0;
    jbox_fontface_to_weight_slant(box, &weight, &slant);
    symbol* name = jbox_get_fontname(box);
    return jfont_create(name != nullptr ? name->name : "", static_cast<t_jgraphics_font_slant>(slant),
                        static_cast<t_jgraphics_font_weight>(weight), jbox_get_fontsize(box));
}

t_kiv_err object_attr_setjrgba(void* x, symbol* name, const t_jrgba* color)
{
    // No colour: the array call's error for a missing array.
    if (color == nullptr)
        return object_attr_setdouble_array(x, name, 4, nullptr);
    // The array order is red, green, blue, alpha; swapping entries would swap channels without any
    // error.
    const double values[4] = {color->red, color->green, color->blue, color->alpha};
    return object_attr_setdouble_array(x, name, 4, values);
}

// Finds the command by comparing symbol pointers, which works because gensym gives one pointer per
// name. A symbol outside the table gives 0.
t_atom_long jmenu_jucecommandid(symbol* command)
{
    static const std::pair<symbol*, int> commands[] = {
        {gensym("cut"), juce::StandardApplicationCommandIDs::cut},
        {gensym("copy"), juce::StandardApplicationCommandIDs::copy},
        {gensym("paste"), juce::StandardApplicationCommandIDs::paste},
        {gensym("selectall"), juce::StandardApplicationCommandIDs::selectAll},
        {gensym("undo"), juce::StandardApplicationCommandIDs::undo},
        {gensym("redo"), juce::StandardApplicationCommandIDs::redo},
    };
    for (const auto& [name, id] : commands)
        if (name == command)
            return id;
    return 0;
}

namespace {

// A channel limited to 0..1 (not a number: 0).
double limited(double v)
{
    // The NaN test has to come first: clamp would hand a NaN back, and converting that to a byte
    // is undefined.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

juce::Colour to_colour(const t_jrgba& c)
{
    // Truncated toward zero.
    const auto byte = [](double v) { return static_cast<juce::uint8>(limited(v) * 255); };
    // A channel of 0.5 becomes 127 (from 127.5) and 1.0 becomes 255. Alpha stays a float from 0 to
    // 1, which selects the constructor taking a fractional alpha.
    return juce::Colour(byte(c.red), byte(c.green), byte(c.blue), static_cast<float>(limited(c.alpha)));
}

}  // namespace

// Writes only what the entry supplies: an unknown name leaves both colours alone, and an entry
// flagged as having no off colour leaves the second alone. Callers should set defaults beforehand.
void jcolor_getjucecolors(symbol* name, juce::Colour& color, juce::Colour& second)
{
    const t_jcolor* entry = jcolor_lookup(name);
    if (entry == nullptr)
        return;
    color = to_colour(entry->oncolor);
    if ((entry->flags & JCOLOR_FLAG_NOOFFCOLOR) == 0)
        second = to_colour(entry->offcolor);
}

t_hashtab* hashtab_fromstringpair(const juce::StringPairArray& pairs)
{
    t_hashtab* table = hashtab_new(0);
    const auto& keys = pairs.getAllKeys();
    const auto& values = pairs.getAllValues();
    // Keys and values are parallel arrays, so one index serves both. An empty array still gives a
    // table, not null.
    for (int i = 0; i < keys.size(); ++i)
        hashtab_storeflags(table, gensym(keys[i].toRawUTF8()), gensym(values[i].toRawUTF8()), HASHTAB_FLAG_DATA);
    return table;
}
