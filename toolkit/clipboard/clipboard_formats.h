#pragma once
// The clipboard's text formats: old-format patcher text (message text framed by "kiv v2;" and
// "#P pop;"), JSON patcher data (plain or compressed), JSON attribute data and plain text.
// Pure functions over text, shared by the clipboard class.
#include <string>
#include <string_view>

namespace kiv::toolkit::clipboard {

// The data-type bits of "datatypes".
constexpr long kText = 1;
constexpr long kOldPatcherText = 2;
constexpr long kJsonPatcher = 4;
constexpr long kImage = 8;
constexpr long kJsonAttributes = 16;

// The JSON kinds: none, patcher data, attribute data.
enum class JsonKind { none = 0, patcher = 1, attributes = 2 };

// Old-format patcher text: after leading white space, "kiv v2;", "#P" or "#N".
bool is_old_patcher_text(std::string_view text);
JsonKind json_kind(std::string_view text);

// The data-type bits of the text (the image bit is the caller's).
long text_data_types(std::string_view text);

// 0, 1, or 2 for two or more boxes in the clipboard's patcher data.
long object_count(std::string_view text);

// The old-format text framed as a one-patcher clipboard text (marker, "#N vpatcher" line with
// the default size, "#P pop;").
std::string wrap_old_patcher_text(std::string_view text);

// The text a text editor receives from old-format patcher data: false when there is none.
bool copy_text(std::string_view text, std::string& out);

}  // namespace kiv::toolkit::clipboard
