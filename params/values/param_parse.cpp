// Typed parameter texts read back into values, and note names.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

constexpr const char* kPitchClasses[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string upper(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t digits_from(const std::string& s, std::size_t i)
{
    while (i < s.size() && is_digit(s[i]))
        ++i;
    return i;
}

// The length of the number at the start of the text: a sign, digits, and a point with digits
// after it; a point without digits after it is not part of the number. 0 without a number.
std::size_t number_length(const std::string& s)
{
    const std::size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    const std::size_t whole = digits_from(s, start);
    if (whole < s.size() && s[whole] == '.' && whole + 1 < s.size() && is_digit(s[whole + 1]))
        return digits_from(s, whole + 1);
    return whole > start ? whole : 0;
}

// The value text at the start of an upper-case text and the unit after it, past spaces. Read by
// scanning: a long text must not cost stack.
void split_value_and_unit(const std::string& s, std::string* number, std::string* unit)
{
    std::size_t n = number_length(s);
    if (n == 0 && s.compare(0, 4, "-INF") == 0)
        n = 4;
    *number = s.substr(0, n);
    std::size_t i = n;
    while (i < s.size() && s[i] == ' ')
        ++i;
    unit->clear();
    for (const char* u : {"ST", "HZ", "KHZ", "DB", "S", "MS", "%", "L", "R"})
        if (s.compare(i, std::strlen(u), u) == 0) {
            *unit = u;
            break;
        }
}

// The note name at the start of a text (octave digits or a letter with an optional sharp) and
// the one-digit octave after it, past spaces, with an optional sign.
void split_note(const std::string& s, std::string* name, std::string* octave)
{
    std::size_t i = digits_from(s, 0);
    if (i < s.size() && ((s[i] >= 'A' && s[i] <= 'G') || (s[i] >= 'a' && s[i] <= 'g') || s[i] == ','))
        ++i;
    if (i < s.size() && s[i] == '#')
        ++i;
    *name = s.substr(0, i);
    while (i < s.size() && s[i] == ' ')
        ++i;
    const bool sign = i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == '|');
    if (sign && i + 1 < s.size() && is_digit(s[i + 1]))
        *octave = s.substr(i, 2);
    else if (i < s.size() && is_digit(s[i]))
        *octave = s.substr(i, 1);
    else
        octave->clear();
}

// The number a whole group text reads as.
bool read_number(const std::string& text, double* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (!end || *end)
        return false;
    *out = v;
    return true;
}

// The number of the value text, with a style's unit applied.
double apply_unit(int32_t style, double v, const std::string& unit)
{
    switch (style) {
    case 0:
        return std::trunc(v);
    case 2:
        return unit == "S" ? v * 1000 : v;
    case 3:
        return unit == "KHZ" ? v * 1000 : v;
    case 6:
        if (unit == "C")
            return 0;
        if (unit == "L")
            return -std::trunc(std::fabs(v) + 0.5);
        if (unit == "R")
            return std::fabs(v);
        return v;
    default:
        return v;
    }
}

}  // namespace

bool param_utils_get_value_and_unit(const char* text, double* value, std::string* unit)
{
    // Read from an upper-case copy: the caller's text may be a shared symbol name.
    std::string number, found_unit;
    split_value_and_unit(upper(text), &number, &found_unit);
    if (unit)
        *unit = found_unit;
    if (value)
        *value = number == "-INF" ? -std::numeric_limits<double>::infinity() : std::strtod(number.c_str(), nullptr);
    return true;
}

std::string param_utils_parameter_num2note(t_atom_long note)
{
    const t_atom_long octave = note / 12 - 2;
    std::string name = kPitchClasses[((note % 12) + 12) % 12];
    if (note >= 0 && note < 24)
        return name + "-" + std::to_string(-octave);
    return name + std::to_string(octave);
}

std::string param_utils_parameter_cnote2str(t_atom_long note, bool shift)
{
    if (note < 0)
        return "-";
    if (note >= 128)
        return "+";
    return param_utils_parameter_num2note(shift ? note + 12 : note);
}

t_atom_long param_utils_parameter_note2num(const char* text)
{
    std::string name_text, octave_text;
    split_note(text ? text : "", &name_text, &octave_text);
    double number = 0;
    t_atom_long base = -1;
    if (read_number(name_text, &number)) {
        // Far beyond any note, but an integer that holds it and its octave.
        constexpr double kEdge = 1e15;
        base = static_cast<t_atom_long>(std::clamp(number, -kEdge, kEdge));
    } else {
        static const struct {
            const char* name;
            t_atom_long number;
        } names[] = {{"C", 24}, {"C#", 25}, {"D", 26},  {"D#", 27}, {"E", 28},  {"F", 29},
                     {"F#", 30}, {"G", 31}, {"G#", 32}, {"A", 33},  {"A#", 34}, {"B", 35}};
        const std::string name = upper(name_text.substr(0, 2).c_str());
        for (const auto& n : names)
            if (name == n.name)
                base = n.number;
        if (base < 0)
            return -1;
    }
    double octave = 0;
    read_number(octave_text, &octave);
    return base + 12 * static_cast<t_atom_long>(octave);
}

double param_object_parameter_stringtovalue(t_param_object* x, const char* text)
{
    double v = 0;
    std::string unit;
    if (x->parameter_type == kParamEnum) {
        // Items are compared with the text as the reader sees it: in upper case.
        const std::string typed = upper(text);
        for (long i = 0; i < x->enum_count; ++i)
            if (typed == atom_getsym(x->enum_items + i)->name)
                return static_cast<double>(i);
        return -1;
    }
    int32_t style = x->parameter_unitstyle;
    if (style == kUnitCustom || style == kUnitNative) {
        if (x->parameter_type == kParamFloat) {
            param_utils_get_value_and_unit(text, &v, &unit);
            return v;
        }
        if (x->parameter_type != kParamInt) {
            object_error(x->owner, "error in native unit style resolution");
            return 0;
        }
        style = 0;
    }
    if (style == 8)
        return static_cast<double>(param_utils_parameter_note2num(text));
    param_utils_get_value_and_unit(text, &v, &unit);
    // "-INF" and its kin stand for the end of the range: never an infinity, which no integer holds.
    if (!std::isfinite(v)) {
        const double low = param_object_parameter_do_mmin_get(x);
        const double high = param_object_parameter_do_mmax_get(x);
        v = std::isnan(v) ? low : v < 0 ? std::min(low, high) : std::max(low, high);
    }
    return apply_unit(style, v, unit);
}

double param_object_parameter_value_get_editstring(t_param_object* x, const char* text)
{
    double v = 0;
    if (!text || std::sscanf(text, "%lf", &v) != 1 || std::isnan(v))
        v = 0;
    const double host = param_object_real2linear(x, v);
    return x->parameter_type == kParamFloat ? host : round_half_away(host);
}

}  // namespace kiv::params
