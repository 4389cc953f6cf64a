// One table of modifier keys and buttons between the toolkit and the kernel.
#include "kiv/jbridges.h"
#include "kiv/juce_bridges.h"
// After the toolkit's declarations: the X headers define KeyPress as a macro.
#include <X11/Xlib.h>

#include "kiv/x11_pointer.h"

namespace kiv::toolkit {
namespace {

struct FlagPair {
    int toolkit;
    long kernel;
};

// Both directions; the contextual click, Caps Lock and auto-repeat are handled apart.
constexpr FlagPair kFlags[] = {
    {juce::ModifierKeys::ctrlModifier, 1},
    {juce::ModifierKeys::shiftModifier, 2},
    {kSuperFlag, 4},
    {juce::ModifierKeys::altModifier, 8},
    {juce::ModifierKeys::leftButtonModifier, 16},
    {juce::ModifierKeys::rightButtonModifier, 32},
    {juce::ModifierKeys::middleButtonModifier, 64},
};

constexpr long kContextual = 128;
constexpr long kCapsLock = 256;
constexpr long kRepeat = 512;

// The toolkit's own X connection is private to it: the pointer mask is read over one of ours,
// kept for the run.
Display* x11()
{
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

}  // namespace

juce::ModifierKeys modifier_flags_from_x11(unsigned int mask)
{
    static constexpr std::pair<unsigned int, int> kMasks[] = {
        {ShiftMask, juce::ModifierKeys::shiftModifier},
        {ControlMask, juce::ModifierKeys::ctrlModifier},
        {Mod1Mask, juce::ModifierKeys::altModifier},
        {Mod4Mask, kSuperFlag},
        {Button1Mask, juce::ModifierKeys::leftButtonModifier},
        {Button3Mask, juce::ModifierKeys::rightButtonModifier},
        {Button2Mask, juce::ModifierKeys::middleButtonModifier},
        {LockMask, kCapsLockFlag},
    };
    int flags = 0;
    for (const auto& [x11, toolkit] : kMasks)
        if (mask & x11)
            flags |= toolkit;
    return juce::ModifierKeys(flags);
}

juce::ModifierKeys current_modifier_flags()
{
    if (Display* d = x11())
        return modifier_flags_from_x11(kiv_x11_pointer_mask(d));
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

juce::ModifierKeys with_x11_keys(juce::ModifierKeys mods)
{
    Display* d = x11();
    if (!d)
        return mods;
    const int extra = modifier_flags_from_x11(kiv_x11_pointer_mask(d)).getRawFlags() & (kSuperFlag | kCapsLockFlag);
    return juce::ModifierKeys(mods.getRawFlags() | extra);
}

long event_modifiers(const juce::MouseEvent& e)
{
    return kiv_modifiers_from_juce_modifier_keys(with_x11_keys(e.mods), 0);
}

}  // namespace kiv::toolkit

long kiv_modifiers_from_juce_modifier_keys(juce::ModifierKeys mods, long repeat)
{
    using namespace kiv::toolkit;
    const int flags = mods.getRawFlags();
    long bits = 0;
    for (const auto& f : kFlags)
        if (flags & f.toolkit)
            bits |= f.kernel;
    if (flags & juce::ModifierKeys::rightButtonModifier)
        bits |= kContextual;
    if (flags & kCapsLockFlag)
        bits |= kCapsLock;
    if (repeat != 0)
        bits |= kRepeat;
    return bits;
}

juce::ModifierKeys juce_modifiers_from_kiv_modifiers(long modifiers)
{
    using namespace kiv::toolkit;
    int flags = 0;
    for (const auto& f : kFlags)
        if (modifiers & f.kernel)
            flags |= f.toolkit;
    if (modifiers & kContextual)
        flags |= juce::ModifierKeys::rightButtonModifier;
    return juce::ModifierKeys(flags);
}

long jkeyboard_getcurrentmodifiers(void)
{
    return kiv_modifiers_from_juce_modifier_keys(kiv::toolkit::current_modifier_flags(), 0);
}
