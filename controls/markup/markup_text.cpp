// Element definitions, colour attributes and escaping text for markup.
#include <cstring>
#include <string>

#include "kiv/markup.h"
#include "kiv/sysmem.h"

// Returns null if memory runs out. The memory starts cleared, so without a colour all four parts
// stay zero and hascolor is 0.
t_markup_element* element_new(symbol* name, symbol* linkformat, long islink, long bold, long italic, long underline,
                              const t_jrgba* colour)
{
    auto* e = reinterpret_cast<t_markup_element*>(sysmem_newptrclear(sizeof(t_markup_element)));
    if (!e)
        return nullptr;
    e->name = name;
    e->linkformat = linkformat;
    e->islink = islink;
    e->bold = bold;
    e->italic = italic;
    e->underline = underline;
    if (colour)
        e->color = *colour;
    e->hascolor = e->color.red != 0 || e->color.green != 0 || e->color.blue != 0 || e->color.alpha != 0;
    return e;
}

// Takes six hex digits with or without a leading #. Null, another length or a bad digit gives
// opaque black. "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, always with alpha 1.
t_jrgba markup_parse_colour(const char* text)
{
    const t_jrgba black{0, 0, 0, 1};
    if (!text)
        return black;
    if (*text == '#')
        ++text;
    if (std::strlen(text) != 6)
        return black;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const int high = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(text[2 * i]));
        const int low = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(text[2 * i + 1]));
        if (high < 0 || low < 0)
            return black;
        parts[i] = (high * 16 + low) / 255.0;
    }
    return t_jrgba{parts[0], parts[1], parts[2], 1};
}

// Escapes text for use between tags: "a<b" becomes "a&#0060;b". Quotes are left alone, so the
// result is not meant for attribute values. The caller owns the result, allocated with
// sysmem_newptr. A null argument or failed allocation returns -1.
t_kiv_err markup_escapedtext_util(const char* text, char** result)
{
    if (!text || !result)
        return -1;
    std::string out;
    out.reserve(std::strlen(text));
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&#0038;";
            break;
        case '<':
            out += "&#0060;";
            break;
        case '>':
            out += "&#0062;";
            break;
        default:
            out += *p;
        }
    }
    *result = reinterpret_cast<char*>(sysmem_newptr(out.size() + 1));
    if (!*result)
        return -1;
    std::memcpy(*result, out.c_str(), out.size() + 1);
    return 0;
}
