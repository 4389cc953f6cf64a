// Text given to a text window as UTF-8: its encoding detected when not given, converted, and
// refused when it is binary or not valid UTF-8. Needs the kernel's encodings only.
#pragma once

#include <string>

#include "kiv/symbol.h"
#include "kiv/types.h"

namespace kiv::controls::texteditor {

enum class DecodeResult { ok, invalid, conversion_failed };

// text is taken up to its terminating zero; length (0: up to the zero) bounds the detection and
// the check, and a length past the zero makes the data binary. encoding null: UTF-8 when valid,
// else Mac Roman. *error receives a failed conversion's error.
DecodeResult decode_editor_text(const char* text, long length, symbol* encoding, std::string& utf8, t_kiv_err* error);

}  // namespace kiv::controls::texteditor
