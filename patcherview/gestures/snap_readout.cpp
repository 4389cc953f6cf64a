/*
 * Builds the title and text that report a move, a sizing or a window rectangle drag, choosing a
 * pattern by box count or dragged edge and filling it through one bounded formatter.
 */
#include "gestures/snap_readout.h"

#include <cstdio>
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

template <typename... Args>
juce::String format(const char* pattern, Args... args)
{
    char text[512];
    // snprintf writes at most 511 bytes and a terminator, so a longer description is cut, not
    // overrun.
    std::snprintf(text, sizeof text, pattern, args...);
    return kiv::utf8_string(text);
}

}  // namespace

Readout move_readout(size_t count, const char* description, int dx, int dy, int x, int y)
{
    if (count == 1)
        return {juce::translate("Move Object"),
                format("%s\nΔx: %d Δy: %d, x: %d y: %d", description ? description : "", dx, dy, x, y)};
    return {juce::translate("Move Objects"), format("Δx: %d Δy: %d", dx, dy)};
}

Readout size_readout(size_t count, bool growboth, const char* description, int dw, int dh, int w, int h)
{
    const char* d = description ? description : "";
    // A count of 0 also takes the plural form, which leaves out description and size.
    if (count != 1)
        return {juce::translate("Size Objects"), format("Δw: %d Δh: %d", dw, dh)};
    if (growboth)
        return {juce::translate("Size Object"), format("%s\nΔw: %d Δh: %d, w: %d h: %d", d, dw, dh, w, h)};
    // Without growboth only the width change is reported, and `dh` goes unused.
    return {juce::translate("Size Object"), format("%s\nΔw: %d, w: %d h: %d", d, dw, w, h)};
}

Readout open_rect_readout(bool right, bool bottom, bool deviceWidth, int dw, int dh, int w, int h)
{
    const juce::String title = juce::translate("Initial Window Size");
    if (right && bottom)
        return {title, format("Δw: %d Δh: %d, w: %d h: %d", dw, dh, w, h)};
    // With deviceWidth the height is left out as well.
    if (right)
        return {title, deviceWidth ? format("Δw: %d, w: %d", dw, w) : format("Δw: %d, w: %d h: %d", dw, w, h)};
    return {title, format("Δh: %d, w: %d h: %d", dh, w, h)};
}

}  // namespace kiv::patcherview
