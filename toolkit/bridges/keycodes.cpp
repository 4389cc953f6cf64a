// Key codes and typed characters between the toolkit and the kernel.
#include <utility>
#include <vector>

#include "kiv/juce_bridges.h"

namespace {

using juce::KeyPress;

// (kernel code, toolkit code) of the special keys; the toolkit's values are only known at run time.
const std::vector<std::pair<long, int>>& special_keys()
{
    // Built on the first call and then shared by both directions of the key code conversion.
    static const std::vector<std::pair<long, int>> table = [] {
        std::vector<std::pair<long, int>> t = {
            {-2, KeyPress::spaceKey},
            {-3, KeyPress::escapeKey},
            {-4, KeyPress::returnKey},
            {-5, KeyPress::tabKey},
            {-6, KeyPress::deleteKey},
            {-7, KeyPress::backspaceKey},
            {-8, KeyPress::insertKey},
            {-9, KeyPress::upKey},
            {-10, KeyPress::downKey},
            {-11, KeyPress::leftKey},
            {-12, KeyPress::rightKey},
            {-13, KeyPress::pageUpKey},
            {-14, KeyPress::pageDownKey},
            {-15, KeyPress::homeKey},
            {-16, KeyPress::endKey},
        };
        const int function_keys[] = {KeyPress::F1Key,  KeyPress::F2Key,  KeyPress::F3Key,  KeyPress::F4Key,
                                     KeyPress::F5Key,  KeyPress::F6Key,  KeyPress::F7Key,  KeyPress::F8Key,
                                     KeyPress::F9Key,  KeyPress::F10Key, KeyPress::F11Key, KeyPress::F12Key,
                                     KeyPress::F13Key, KeyPress::F14Key, KeyPress::F15Key, KeyPress::F16Key};
        // From here codes come from position: F1 is -17 and F16 is -32. Inserting or reordering a
        // key shifts the kernel code of those after it.
        long code = -17;
        for (int k : function_keys)
            t.emplace_back(code--, k);
        const int pad[] = {KeyPress::numberPad0,        KeyPress::numberPad1,
                           KeyPress::numberPad2,        KeyPress::numberPad3,
                           KeyPress::numberPad4,        KeyPress::numberPad5,
                           KeyPress::numberPad6,        KeyPress::numberPad7,
                           KeyPress::numberPad8,        KeyPress::numberPad9,
                           KeyPress::numberPadAdd,      KeyPress::numberPadSubtract,
                           KeyPress::numberPadMultiply, KeyPress::numberPadDivide,
                           KeyPress::numberPadSeparator, KeyPress::numberPadDecimalPoint,
                           KeyPress::numberPadEquals,   KeyPress::numberPadDelete,
                           KeyPress::playKey,           KeyPress::stopKey,
                           KeyPress::fastForwardKey,    KeyPress::rewindKey};
        // The count carries on from the function keys, so numberPad0 is -33 and rewindKey, the
        // last, is -54.
        for (int k : pad)
            t.emplace_back(code--, k);
        return t;
    }();
    return table;
}

bool is_letter(long c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Turns a toolkit key code into a kernel one. Letters become lower case, special keys become their
// negative codes, and a code found in neither group passes through unchanged.
long kiv_keycode_from_juce_keycode(int keycode)
{
    // 'A' (65) becomes 'a' (97). Letters are settled before the table search, so a table entry
    // cannot claim them.
    if (keycode >= 'A' && keycode <= 'Z')
        return keycode + 32;
    if (is_letter(keycode))
        return keycode;
    for (const auto& [kernel, toolkit] : special_keys())
        if (toolkit == keycode)
            return kernel;
    return keycode;
}

// Looks the table up in reverse, so -2 gives the space key. Letters skip the search and keep their
// case: a toolkit 'A' that went out as 'a' comes back as 'a'. Codes not in the table are returned
// as they are.
int juce_keycode_from_kiv_keycode(long keycode)
{
    if (!is_letter(keycode))
        for (const auto& [kernel, toolkit] : special_keys())
            if (kernel == keycode)
                return toolkit;
    return static_cast<int>(keycode);
}

// Picks the character in three steps: control characters for Ctrl combinations, fixed characters
// for navigation and function keys, then the text the key press carries. The order matters, since
// an earlier step overrides the typed text.
long kiv_character_from_juce_keypress(const KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    // Ctrl together with Alt is left out, so such a combination can still deliver its typed
    // character.
    if (mods.isCtrlDown() && !mods.isAltDown()) {
        int code = key.getKeyCode();
        // Key codes may arrive in either case; folding to upper case makes Ctrl+a and Ctrl+A both
        // give 65 - 64 = 1.
        if (code >= 'a' && code <= 'z')
            code -= 32;
        // Codes 64 to 95 map to 0 to 31, so Ctrl+[ (91) gives 27. Other codes, such as digits,
        // fall through to the steps below.
        if (code >= 64 && code <= 95)
            return code - 64;
    }
    const int code = key.getKeyCode();
    const std::pair<int, long> keys[] = {
        {KeyPress::leftKey, 28},    {KeyPress::rightKey, 29},    {KeyPress::upKey, 30},
        {KeyPress::downKey, 31},    {KeyPress::pageUpKey, 11},   {KeyPress::pageDownKey, 12},
        {KeyPress::homeKey, 1},     {KeyPress::endKey, 4},       {KeyPress::deleteKey, 127},
    };
    for (const auto& [toolkit, character] : keys)
        if (code == toolkit)
            return character;
    // F1 to F12 share one character, so it can't tell them apart; the key code can. Later function
    // keys fall through to their text character.
    if (code >= KeyPress::F1Key && code <= KeyPress::F12Key)
        return 16;
    return static_cast<long>(key.getTextCharacter());
}

// Gives 0 for the characters that stand for navigation and function keys, which have no text. Keep
// this list in step with the results of kiv_character_from_juce_keypress. The character alone
// decides: Ctrl+A also yields 1 and so becomes 0, while the 3 from Ctrl+C is kept.
long juce_textcharacter_from_kiv_character(long character)
{
    switch (character) {
    case 1: case 4: case 11: case 12: case 16: case 28: case 29: case 30: case 31: case 127:
        return 0;
    default:
        return character;
    }
}
