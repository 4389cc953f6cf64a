// Machine and readable names of mapping sources: MIDI events and computer keys.
#pragma once

#include <string>

#include "kiv/symbol.h"

namespace kiv::params {

// The character the key code produces on the mapping key layout (0: none); the lowest code
// producing the character (-1: none).
char32_t key_layout_character(long code);
long key_layout_code(char32_t c);

// MIDI: "CC#7/1/a" and kin from "7.ctrl.0.chan.1.port.midi" and back; null when unreadable.
symbol* midi_readable_name(symbol* srcname);
symbol* midi_source_name(symbol* readable);
// Whether a learned source equals the new one: an existing 14-bit controller equals its own
// first (7-bit) part, whatever the ports.
bool midi_source_equal(symbol* existing, symbol* fresh);

// Keys: "Cmd+Shift+a", "<backspace>" and kin from "3.modifiers.0.code.key" and back.
symbol* key_readable_name(symbol* srcname);
symbol* key_source_name(symbol* readable);
// The readable name of a key code with modifier bits (1 command, 2 shift, 4 control, 8 option);
// the empty symbol when the code has none.
symbol* keycode_readable(long code, long modifiers);
// The name of a special key (negative code) or of a control character; empty when none.
std::string special_key_name(long code);
std::string control_character_name(long c);
// The negative code of a special-key name, the character of a control-character name;
// 0xffff when the name is neither.
long special_key_code(const std::string& name);
long control_character_code(const std::string& name);

// A character as UTF-8.
std::string utf8_of(char32_t c);

}  // namespace kiv::params
