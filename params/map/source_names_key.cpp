// Names of computer-key mapping sources. "M.modifiers.C.code.key" names a key code C (negative
// for the special keys) pressed with the modifier bits M; "N.char.key" names a character N
// typed without modifiers. Readable forms: "Cmd+Shift+a", "<backspace>", "<enter>".
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "map/source_names.h"

namespace kiv::params {
namespace {

// Converts key sources between machine names and the text shown for them. Special keys come from a
// list in which the position gives the negative code, control characters from a small table, and
// other keys from the layout functions key_layout_character and key_layout_code. key_readable_name
// splits a machine name and leaves the form with modifiers to keycode_readable. key_source_name
// goes the other way: it tries the two name tables, then peels off modifier prefixes and asks the
// layout for a code.
constexpr long kNone = 0xffff;

// Special keys take the codes -2, -3, ... in this order.
const std::vector<std::string>& special_names()
{
    // The position is the code, so inserting or moving a name changes what existing machine names
    // mean; new names belong at the end. The first 15 names take -2 to -16, the function keys -17
    // to -32, the keypad digits -33 to -42, and the last name takes -54.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"<space>",  "<esc>",    "<return>", "<tab>",  "<delete>",
                                      "<backspace>", "<insert>", "<up>",   "<down>", "<left>",
                                      "<right>",  "<pageup>", "<pagedown>", "<home>", "<end>"};
        for (int i = 1; i <= 16; ++i)
            n.push_back("<fn" + std::to_string(i) + ">");
        for (int i = 0; i <= 9; ++i)
            n.push_back("<numpad" + std::to_string(i) + ">");
        for (const char* s : {"<numpad_add>", "<numpad_subtract>", "<numpad_multiply>", "<numpad_divide>",
                              "<numpad_separator>", "<numpad_decimalpoint>", "<numpad_equals>", "<numpad_delete>",
                              "<numpad_playpause>", "<numpad_stop>", "<numpad_nextrack>", "<numpad_prevtrack>"})
            n.emplace_back(s);
        return n;
    }();
    return names;
}

// The reverse of special_key_name, built by counting down from -2 over the same list, so the two
// cannot drift apart.
const std::unordered_map<std::string, long>& special_codes()
{
    static const std::unordered_map<std::string, long> codes = [] {
        std::unordered_map<std::string, long> c;
        long code = -2;
        for (const std::string& n : special_names())
            c.emplace(n, code--);
        return c;
    }();
    return codes;
}

struct ControlName {
    long c;
    const char* name;
};

// Eight of these nine names are special-key names too, and key_source_name asks that list first.
// Only "<enter>" therefore comes back as a character, "10.char.key".
constexpr ControlName kControlNames[] = {{10, "<enter>"}, {13, "<return>"}, {27, "<esc>"},   {28, "<left>"},     {29, "<right>"},
                                         {30, "<up>"},    {31, "<down>"},   {32, "<space>"}, {127, "<backspace>"}};

bool is_ascii_letter(long c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The first character of UTF-8 text as a UTF-16 code unit (0 for none).
long first_unit(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto b = static_cast<unsigned char>(s[0]);
    char32_t c = b;
    size_t len = 1;
    // The lead byte gives the length and the first bits; each following byte adds six. For C3 A9
    // that is 3, then 3 * 64 + 41 = 233.
    if (b >= 0xF0)
        c = b & 0x07, len = 4;
    else if (b >= 0xE0)
        c = b & 0x0F, len = 3;
    else if (b >= 0xC0)
        c = b & 0x1F, len = 2;
    // Text cut off inside a character gives its first byte as it stands, without reading past the
    // end.
    if (len > s.size())
        return b;
    for (size_t i = 1; i < len; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    // U+1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D.
    if (c >= 0x10000)
        return 0xD800 + static_cast<long>((c - 0x10000) >> 10);  // the leading surrogate
    return static_cast<long>(c);
}

symbol* key_name(const char* prefix, long number, const char* kind)
{
    char out[512];
    std::snprintf(out, sizeof out, "%s%ld.%s.key", prefix, number, kind);
    return gensym(out);
}

// "Cmd+", "Shift+", "Ctrl+", "Alt+" in front of a key; the modifier bits and the rest.
long take_modifiers(std::string_view& text)
{
    static constexpr std::pair<std::string_view, long> prefixes[] = {
        {"Cmd+", 1}, {"Command+", 1}, {"Shift+", 2}, {"Ctrl+", 4}, {"Alt+", 8}, {"Option+", 8}};
    long mods = 0;
    // Prefixes may come in any order and are taken until a pass finds none. "Shift+Cmd+a" loses
    // "Shift+" in the first pass and "Cmd+" in the second, which gives 2 | 1 = 3 and leaves "a". A
    // prefix is removed only when something follows it, so the rest is not emptied: "Ctrl++"
    // leaves "+".
    for (bool found = true; found && text.size() > 1;) {
        found = false;
        for (const auto& [p, bit] : prefixes)
            if (text.size() > p.size() && text.substr(0, p.size()) == p) {
                mods |= bit;
                text.remove_prefix(p.size());
                found = true;
            }
    }
    return mods;
}

}  // namespace

// 233 lies below 0x800 and becomes C3 A9. Values from 0x110000 on give an empty string.
std::string utf8_of(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string special_key_name(long code)
{
    // -7 gives index 5, "<backspace>". Code -1 and codes beyond the list fall outside the range
    // and give an empty name.
    const long index = -code - 2;
    return index >= 0 && index < static_cast<long>(special_names().size()) ? special_names()[static_cast<size_t>(index)]
                                                                           : std::string();
}

std::string control_character_name(long c)
{
    for (const ControlName& n : kControlNames)
        if (n.c == c)
            return n.name;
    return {};
}

long special_key_code(const std::string& name)
{
    const auto it = special_codes().find(name);
    return it == special_codes().end() ? kNone : it->second;
}

long control_character_code(const std::string& name)
{
    for (const ControlName& n : kControlNames)
        if (name == n.name)
            return n.c;
    return kNone;
}

symbol* keycode_readable(long code, long modifiers)
{
    std::string key;
    // Negative codes go to the special list. Otherwise a printable layout character stands for
    // itself and a control character goes by its name; a code for which the layout has no
    // character is itself tried as a control character.
    if (code < 0) {
        key = special_key_name(code);
    } else if (const char32_t c = key_layout_character(code); c >= 0x20 && c != 127) {
        key = utf8_of(c);
    } else if (const char32_t lc = key_layout_character(code)) {
        key = control_character_name(static_cast<long>(lc));
    } else {
        key = control_character_name(code);
    }
    if (key.empty())
        return gensym("");
    std::string prefix;
    if (modifiers & 1)
        prefix += "Cmd+";
    if (modifiers & 2)
        prefix += "Shift+";
    if (modifiers & 4)
        prefix += "Ctrl+";
    if (modifiers & 8)
        prefix += "Alt+";
    return gensym((prefix + key).c_str());
}

symbol* key_readable_name(symbol* srcname)
{
    if (!srcname || !srcname->name)
        return srcname;
    const char* name = srcname->name;
    long first = 0;
    long code = 0;
    char second[64] = {};
    char fourth[64] = {};
    char last[64] = {};
    std::string readable;
    // The five-part form is tried first; "3.modifiers.0.code.key" fills all five fields. The
    // widths of 63 keep each part within its buffer of 64. A name that fits neither form is
    // returned unchanged at the end.
    if (std::sscanf(name, "%ld.%63[^.].%ld.%63[^.].%63s", &first, second, &code, fourth, last) == 5 &&
        !std::strcmp(second, "modifiers") && !std::strcmp(fourth, "code") && !std::strcmp(last, "key")) {
        // Only the four known modifier bits are passed on.
        readable = keycode_readable(code, first & 15)->name;
    } else if (std::sscanf(name, "%ld.%63[^.].%63s", &first, second, last) == 3 && !std::strcmp(last, "key")) {
        if (!std::strcmp(second, "char")) {
            readable = control_character_name(first);
            if (readable.empty() && first > 0 && first < 0x110000)
                readable = utf8_of(static_cast<char32_t>(first));
        } else if (!std::strcmp(second, "code")) {
            readable = is_ascii_letter(first) ? std::string(1, static_cast<char>(first)) : special_key_name(first);
        }
    }
    return readable.empty() ? srcname : gensym(readable.c_str());
}

symbol* key_source_name(symbol* readable)
{
    if (!readable || !readable->name || !*readable->name)
        return nullptr;
    const std::string text = readable->name;
    // Special names win over control names: "<return>" becomes "0.modifiers.-4.code.key", not a
    // character name.
    if (const long code = special_key_code(text); code != kNone)
        return key_name("0.modifiers.", code, "code");
    if (const long c = control_character_code(text); c != kNone)
        return key_name("", c, "char");
    // A key with modifier prefixes ("Cmd+Shift+a") or one key alone: the code producing it.
    std::string_view rest = text;
    const long mods = take_modifiers(rest);
    const std::string prefix = std::to_string(mods) + ".modifiers.";
    // Reached with modifiers only, since a bare special name was handled above. "Cmd+<up>" becomes
    // "1.modifiers.-9.code.key".
    if (const long special = special_key_code(std::string(rest)); mods && special != kNone)
        return key_name(prefix.c_str(), special, "code");
    const long unit = first_unit(rest);
    // True when the rest is exactly one character: encoding its first unit again must give as many
    // bytes as the rest has. For "abc" this is 1 against 3, and the whole text is then named by
    // its first character, "97.char.key".
    if (utf8_of(static_cast<char32_t>(unit)).size() == rest.size()) {
        // Letters are looked up in lower case, because Shift is carried by the modifier bits: 'A'
        // is 65, and 65 | 0x20 is 97. A character that the layout cannot produce gives
        // "0.char.key".
        const long code = key_layout_code(static_cast<char32_t>(is_ascii_letter(unit) ? (unit | 0x20) : unit));
        return code < 0 ? key_name("", 0, "char") : key_name(prefix.c_str(), code, "code");
    }
    return key_name("", first_unit(text), "char");
}

}  // namespace kiv::params
