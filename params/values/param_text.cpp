// Display and edit texts of parameter values, by unit style.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/post.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

// Turns a host-facing value into two texts, one to show and one to edit. Both first let the
// owner's own method supply the text and return that as it stands. Otherwise they map the value
// with param_object_linear2real, resolve the unit style and print by it. The built-in edit texts
// leave the unit out.
constexpr int kTextSize = 256;

// These are the numbers stored in parameter_unitstyle, so they must not be renumbered: the parser
// in param_parse.cpp tests 0, 2, 3, 6 and 8 as bare literals.
enum Style : int32_t {
    kInt = 0,
    kFloat = 1,
    kTime = 2,
    kFrequency = 3,
    kLoudness = 4,
    kPercent = 5,
    kPan = 6,
    kSemitone = 7,
    kMidiNote = 8,
};

// The arguments reach snprintf unchecked, so each must have exactly the type its conversion names:
// a long for %ld, a double for %f.
template <typename... Args>
std::string format(const char* fmt, Args... args)
{
    char buffer[kTextSize];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// A double made an integer for "%ld": a value outside the long range (or NaN) is held at its edge.
long as_long(double v)
{
    // clamp cannot order a NaN and casting one to an integer is undefined, so it is caught first.
    if (std::isnan(v))
        return 0;
    constexpr double kEdge = 9.2e18;
    return static_cast<long>(std::clamp(v, -kEdge, kEdge));
}

// Enum formats natively; Custom and Native format as Float or Int for those types.
int32_t effective_style(const t_param_object* x)
{
    if (x->parameter_type == kParamEnum)
        return kUnitNative;
    const int32_t s = x->parameter_unitstyle;
    if (s != kUnitCustom && s != kUnitNative)
        return s;
    if (x->parameter_type == kParamFloat)
        return kFloat;
    if (x->parameter_type == kParamInt)
        return kInt;
    // Left for a type that is neither Enum, Float nor Int; both text functions answer it with
    // native_error.
    return kUnitNative;
}

// |m| below 10, 100, 1000 in ms / Hz, then in s / kHz.
std::string scaled(double m, const char* small, const char* large)
{
    // The size picks the format but m itself is printed, so the sign stays: -1500 gives "-1.50
    // kHz". The unit words become part of the format string and must hold no percent sign.
    const double a = std::fabs(m);
    if (a < 10)
        return format((std::string("%.2f ") + small).c_str(), m);
    if (a < 100)
        return format((std::string("%.1f ") + small).c_str(), m);
    if (a < 1000)
        return format((std::string("%.0f ") + small).c_str(), m);
    if (a < 10000)
        return format((std::string("%.2f ") + large).c_str(), m * 0.001);
    return format((std::string("%.1f ") + large).c_str(), m * 0.001);
}

std::string enum_item(const t_param_object* x, double m)
{
    const double index = round_half_away(m);
    // NaN needs its own test, as it would pass both range comparisons and reach the cast below.
    // Rounding comes first, so 1.6 picks item 2.
    if (std::isnan(index) || index < 0 || index >= static_cast<double>(x->enum_count))
        return "";
    std::string text = atom_getsym(x->enum_items + static_cast<long>(index))->name;
    return text.substr(0, kTextSize - 1);
}

void native_error(t_param_object* x)
{
    object_error(x->owner, "error in native unit style resolution");
}

// The owner's own text method ("valuetostring", "valuetoeditstring"), when its class has one.
bool owner_text(t_param_object* x, const char* selector, double v, std::string& out)
{
    method fn = x->owner ? zgetfn(x->owner, gensym(selector)) : nullptr;
    if (!fn)
        return false;
    char buffer[kTextSize] = "";
    using TextFn = void (*)(object*, char*, long, double);
    reinterpret_cast<TextFn>(reinterpret_cast<void (*)()>(fn))(x->owner, buffer, kTextSize, v);
    // Ends the buffer even if the method filled it to the last byte. A method that writes nothing
    // still counts as an answer, an empty one.
    buffer[kTextSize - 1] = '\0';
    out = buffer;
    return true;
}

}  // namespace

std::string param_object_parameter_string(t_param_object* x, double v)
{
    if (!x || !x->owner)
        return "";
    std::string text;
    // The owner gets v before any mapping, and its text skips the custom units added at the end.
    if (owner_text(x, "valuetostring", v, text))
        return text;
    const double m = param_object_linear2real(x, v);
    const double a = std::fabs(m);
    switch (effective_style(x)) {
    case kInt:
        text = format("%ld", as_long(round_half_away(m)));
        break;
    case kFloat:
        text = format("%.2f", m);
        break;
    case kTime:
        text = scaled(m, "ms", "s");
        break;
    case kFrequency:
        text = scaled(m, "Hz", "kHz");
        break;
    case kLoudness:
        // -69.4 gives "-69 dB"; from -70 down the text is "-inf dB".
        text = a < 10 ? format("%.1f dB", m) : m > -70 ? format("%.0f dB", m) : std::string("-inf dB");
        break;
    case kPercent:
        if (x->parameter_type == kParamInt)
            text = format("%ld %%", as_long(std::trunc(m)));
        else
            text = format(a < 10 ? "%.2f %%" : a < 100 ? "%.1f %%" : "%.0f %%", m);
        break;
    case kPan: {
        // The letter carries the sign: -12.6 gives 13 and "13L", while 0.4 truncates to 0 and
        // gives "C".
        const long t = as_long(std::trunc(a + 0.5));
        text = t == 0 ? std::string("C") : m < 0 ? format("%ldL", t) : format("%ldR", as_long(std::trunc(m + 0.5)));
        break;
    }
    case kSemitone:
        text = m < 0   ? format("%ld st", as_long(std::trunc(m - 0.5)))
               : m > 0 ? format("+%ld st", as_long(std::trunc(m + 0.5)))
                       : std::string("0 st");
        break;
    case kMidiNote:
        text = param_utils_parameter_cnote2str(as_long(round_half_away(m)), false);
        break;
    default:
        if (x->parameter_type == kParamEnum)
            text = enum_item(x, m);
        else
            native_error(x);
        break;
    }
    // Custom units without a formatter follow the number as text units.
    if (x->parameter_unitstyle == kUnitCustom && x->parameter_units && x->parameter_units->name[0])
        text = (text + " " + x->parameter_units->name).substr(0, kTextSize - 1);
    return text;
}

std::string param_object_parameter_editstring(t_param_object* x, double v)
{
    if (!x || !x->owner)
        return "";
    std::string text;
    if (owner_text(x, "valuetoeditstring", v, text))
        return text;
    const double l = param_object_linear2real(x, v);
    const double a = std::fabs(l);
    const int32_t style = effective_style(x);
    const bool float_param = x->parameter_type == kParamFloat;
    if (style == kLoudness) {
        // From -70 down the edit text is the number -140 in place of the display's "-inf dB".
        text = a < 10 ? format("%.1f", l) : l <= -70 ? std::string("-140") : format("%ld", as_long(round_half_away(l)));
    } else if ((style == kTime || style == kFrequency || style == kPercent) && float_param) {
        // There is no step up to s or kHz, because param_object_parameter_value_get_editstring
        // reads the number without a unit: 1500 Hz edits as "1500".
        text = a < 10 ? format("%.2f", l) : a < 100 ? format("%.1f", l) : format("%ld", as_long(round_half_away(l)));
    } else if (style == kFloat) {
        text = format("%.2f", l);
    } else if (style == kUnitNative) {
        if (x->parameter_type == kParamEnum)
            text = format("%ld", as_long(round_half_away(l)));
        else
            native_error(x);
    } else if (style == kPercent) {
        text = format("%ld", as_long(std::trunc(l)));
    } else {
        // Notes edit as their number and pan keeps its sign, so -12.6 gives "-13" here.
        text = format("%ld", as_long(round_half_away(l)));
    }
    return text;
}

}  // namespace kiv::params
