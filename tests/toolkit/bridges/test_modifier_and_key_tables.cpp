// The modifier bits, key codes and typed characters between the toolkit and the kernel, checked
// against the toolkit's own constants.
#include <gtest/gtest.h>

#include "kiv/juce_bridges.h"

namespace {

using juce::KeyPress;
using juce::ModifierKeys;
using kiv::toolkit::kCapsLockFlag;
using kiv::toolkit::kSuperFlag;

constexpr int kShift = ModifierKeys::shiftModifier;
constexpr int kCtrl = ModifierKeys::ctrlModifier;
constexpr int kAlt = ModifierKeys::altModifier;
constexpr int kLeft = ModifierKeys::leftButtonModifier;
constexpr int kRight = ModifierKeys::rightButtonModifier;
constexpr int kMiddle = ModifierKeys::middleButtonModifier;

TEST(ModifierTable, ToolkitFlagsGiveKernelBits)
{
    struct Case {
        int flags;
        long repeat;
        long bits;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kCtrl, 0, 1},
        {kShift, 0, 2},
        {kSuperFlag, 0, 4},
        {kAlt, 0, 8},
        {kLeft, 0, 16},
        {kMiddle, 0, 64},
        // The right button is also the contextual click.
        {kRight, 0, 32 + 128},
        {kShift | kRight, 0, 2 + 32 + 128},
        {kCapsLockFlag, 0, 256},
        {kCtrl | kShift | kSuperFlag | kAlt, 0, 15},
        // Auto-repeat comes from the repeat argument only.
        {0, 1, 512},
        {kShift, 7, 2 + 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kiv_modifiers_from_juce_modifier_keys(ModifierKeys(c.flags), c.repeat), c.bits) << c.flags;
}

TEST(ModifierTable, KernelBitsGiveToolkitFlags)
{
    struct Case {
        long bits;
        int flags;
    };
    const Case cases[] = {
        {1, kCtrl},
        {2, kShift},
        {4, kSuperFlag},
        {8, kAlt},
        {16, kLeft},
        {32, kRight},
        {64, kMiddle},
        {128, kRight},
        // Caps Lock and auto-repeat have no toolkit flag to set.
        {256 | 512, 0},
        {2 + 32 + 128 + 256, kShift | kRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(juce_modifiers_from_kiv_modifiers(c.bits).getRawFlags(), c.flags) << c.bits;

    // Every combination of keys and buttons comes back as it went, with the contextual bit when
    // the right button is in it.
    for (long bits = 0; bits < 128; ++bits) {
        const long expected = bits | ((bits & 32) != 0 ? 128 : 0);
        EXPECT_EQ(kiv_modifiers_from_juce_modifier_keys(juce_modifiers_from_kiv_modifiers(bits), 0), expected) << bits;
    }
}

TEST(KeyCodeTable, SpecialKeysTakeTheKernelsNegativeCodes)
{
    struct Case {
        int toolkit;
        long kernel;
    };
    const Case cases[] = {
        {KeyPress::spaceKey, -2},    {KeyPress::escapeKey, -3},       {KeyPress::returnKey, -4},
        {KeyPress::deleteKey, -6},   {KeyPress::backspaceKey, -7},    {KeyPress::insertKey, -8},
        {KeyPress::upKey, -9},       {KeyPress::rightKey, -12},       {KeyPress::endKey, -16},
        {KeyPress::F1Key, -17},      {KeyPress::F13Key, -29},         {KeyPress::F16Key, -32},
        {KeyPress::numberPad0, -33}, {KeyPress::numberPad9, -42},     {KeyPress::numberPadDelete, -50},
        {KeyPress::playKey, -51},    {KeyPress::rewindKey, -54},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kiv_keycode_from_juce_keycode(c.toolkit), c.kernel) << c.toolkit;
        EXPECT_EQ(juce_keycode_from_kiv_keycode(c.kernel), c.toolkit) << c.kernel;
    }
    // No two kernel codes share a toolkit key.
    for (long code = -2; code >= -54; --code)
        EXPECT_EQ(kiv_keycode_from_juce_keycode(juce_keycode_from_kiv_keycode(code)), code);
}

TEST(KeyCodeTable, LettersAndUnknownCodes)
{
    // Toolkit letters reach the kernel in lower case; kernel letters pass as they are.
    EXPECT_EQ(kiv_keycode_from_juce_keycode('A'), 97);
    EXPECT_EQ(kiv_keycode_from_juce_keycode('Z'), 'z');
    EXPECT_EQ(kiv_keycode_from_juce_keycode('q'), 'q');
    EXPECT_EQ(juce_keycode_from_kiv_keycode(65), 65);
    EXPECT_EQ(juce_keycode_from_kiv_keycode('a'), 'a');
    for (const int code : {0, int{'1'}, int{'['}, 0x12345})
        EXPECT_EQ(kiv_keycode_from_juce_keycode(code), code);
    for (const long code : {-1L, -55L, 0L, 49L})
        EXPECT_EQ(juce_keycode_from_kiv_keycode(code), code);
}

TEST(TypedCharacters, SpecialKeysControlCharactersAndText)
{
    struct Case {
        KeyPress key;
        long character;
    };
    const Case cases[] = {
        {KeyPress(KeyPress::leftKey), 28},
        {KeyPress(KeyPress::rightKey), 29},
        {KeyPress(KeyPress::upKey), 30},
        {KeyPress(KeyPress::downKey), 31},
        {KeyPress(KeyPress::pageUpKey), 11},
        {KeyPress(KeyPress::pageDownKey), 12},
        {KeyPress(KeyPress::homeKey), 1},
        {KeyPress(KeyPress::endKey), 4},
        {KeyPress(KeyPress::deleteKey), 127},
        {KeyPress(KeyPress::F1Key), 16},
        {KeyPress(KeyPress::F12Key), 16},
        // Past F12 a function key gives its text character.
        {KeyPress(KeyPress::F13Key, {}, 0xF710), 0xF710},
        {KeyPress('b', {}, 'b'), 'b'},
        // Ctrl without Alt gives control characters, from either case.
        {KeyPress('a', ModifierKeys(kCtrl), 'a'), 1},
        {KeyPress('A', ModifierKeys(kCtrl | kShift), 'A'), 1},
        {KeyPress('[', ModifierKeys(kCtrl), '['), 27},
        {KeyPress('a', ModifierKeys(kCtrl | kAlt), 0xE5), 0xE5},
        {KeyPress('1', ModifierKeys(kCtrl), '1'), '1'},
        {KeyPress(KeyPress::leftKey, ModifierKeys(kCtrl), 0), 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kiv_character_from_juce_keypress(c.key), c.character) << c.key.getTextDescription();
}

TEST(TypedCharacters, NonTextKeysHaveNoTextCharacter)
{
    for (const long c : {1L, 4L, 11L, 12L, 16L, 28L, 29L, 30L, 31L, 127L})
        EXPECT_EQ(juce_textcharacter_from_kiv_character(c), 0) << c;
    for (const long c : {27L, long{'a'}, 0xE5L, 0L})
        EXPECT_EQ(juce_textcharacter_from_kiv_character(c), c) << c;
}

}  // namespace
