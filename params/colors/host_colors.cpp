// The host sequencer's colour table. No host runs here, so no host ever sends its current
// colours: every lookup answers the table's default.
#include <array>
#include <cstring>

#include "kiv/param_colors.h"
#include "kiv/symbol.h"

namespace kiv::params {
namespace {

struct HostRow {
    const char* name;
    std::array<int, 4> rgba;
};

constexpr std::array<HostRow, 71> kHostDefaults{{
    {"surface_bg", {135, 135, 135, 255}},
    {"control_bg", {165, 165, 165, 255}},
    {"control_text_bg", {195, 195, 195, 255}},
    {"control_fg", {0, 0, 0, 255}},
    {"control_fg_on", {0, 0, 0, 255}},
    {"control_fg_off", {0, 0, 0, 255}},
    {"control_selection", {255, 181, 50, 255}},
    {"control_zombie", {195, 195, 195, 255}},
    {"value_arc", {109, 215, 255, 255}},
    {"value_bar", {109, 215, 255, 255}},
    {"active_automation", {255, 88, 76, 255}},
    {"inactive_automation", {200, 200, 200, 255}},
    {"macro_assigned", {0, 218, 72, 255}},
    {"contrast_frame", {80, 80, 80, 255}},
    {"key_assignment", {255, 100, 0, 255}},
    {"midi_assignment", {64, 52, 239, 255}},
    {"macro_assignment", {0, 218, 72, 255}},
    {"assignment_text_bg", {165, 165, 165, 255}},
    {"control_fg_zombie", {105, 105, 105, 255}},
    {"value_arc_zombie", {195, 195, 195, 255}},
    {"numbox_triangle", {109, 215, 255, 255}},
    {"macro_title", {165, 165, 165, 255}},
    {"selection", {199, 237, 255, 255}},
    {"led_bg", {90, 90, 90, 255}},
    {"meter_bg", {40, 40, 40, 255}},
    {"surface_frame", {90, 90, 90, 255}},
    {"control_fg_off_zombie", {90, 90, 90, 255}},
    {"control_fg_on_zombie", {90, 90, 90, 255}},
    {"focus_frame", {80, 80, 80, 255}},
    {"dial_triangle", {40, 40, 40, 255}},
    {"dial_fg", {40, 40, 40, 255}},
    {"dial_needle", {40, 40, 40, 255}},
    {"dial_fg_zombie", {105, 105, 105, 255}},
    {"dial_needle_zombie", {105, 105, 105, 255}},
    {"control_text_zombie", {90, 90, 90, 255}},
    {"control_text_selection", {0, 0, 0, 255}},
    {"control_fill_handle", {165, 165, 165, 255}},
    {"lcd_bg", {40, 40, 40, 255}},
    {"lcd_frame", {80, 80, 80, 255}},
    {"lcd_control_fg", {255, 181, 50, 255}},
    {"lcd_control_fg_alt", {109, 215, 255, 255}},
    {"lcd_control_fg_zombie", {140, 140, 140, 255}},
    {"freeze_color", {79, 163, 252, 255}},
    {"threshold_line_color", {109, 215, 255, 255}},
    {"gain_reduction_line_color", {255, 181, 50, 255}},
    {"input_curve_color", {255, 255, 255, 38}},
    {"input_curve_outline_color", {0, 0, 0, 0}},
    {"output_curve_color", {215, 221, 228, 38}},
    {"output_curve_outline_color", {237, 240, 244, 255}},
    {"spectrum_default_color", {100, 100, 100, 255}},
    {"spectrum_alternative_color", {74, 161, 255, 255}},
    {"spectrum_grid_lines", {159, 159, 159, 85}},
    {"display_scale_text", {255, 255, 255, 102}},
    {"display_line_one", {255, 177, 0, 255}},
    {"display_line_two", {85, 222, 246, 255}},
    {"display_handle_one", {255, 177, 0, 255}},
    {"display_handle_two", {247, 110, 110, 255}},
    {"modulation", {0, 236, 255, 255}},
    {"selection_standby", {171, 198, 203, 255}},
    {"control_text_selection_standby", {18, 18, 18, 255}},
    {"value_bar_two", {248, 118, 128, 255}},
    {"value_bar_three", {241, 172, 0, 255}},
    {"prelisten", {26, 125, 241, 255}},
    {"control_selection_alt", {0, 238, 255, 255}},
    {"alert", {255, 125, 67, 255}},
    {"surface_frame_focus", {110, 110, 110, 255}},
    {"desktop", {129, 129, 129, 255}},
    {"record", {255, 89, 95, 255}},
    {"lcd_title", {206, 206, 206, 255}},
    {"play", {0, 250, 163, 255}},
    {"arranger_grid_tiles", {10, 10, 10, 255}},
}};

constexpr const char* kPrefix = "arvo_";

const HostRow* row_named(const char* name)
{
    if (std::strncmp(name, kPrefix, std::strlen(kPrefix)) == 0)
        name += std::strlen(kPrefix);
    for (const HostRow& row : kHostDefaults)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

void set_rgba(t_jrgba* out, const HostRow& row)
{
    *out = t_jrgba{row.rgba[0] / 255.0, row.rgba[1] / 255.0, row.rgba[2] / 255.0, row.rgba[3] / 255.0};
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

long arvo_default_color_count(void)
{
    return static_cast<long>(kHostDefaults.size());
}

const char* arvo_default_color_string(long n)
{
    return n >= 0 && n < arvo_default_color_count() ? kHostDefaults[static_cast<size_t>(n)].name : "";
}

t_jrgba* arvo_default_color_rgba(t_jrgba* out, long n)
{
    if (!out)
        return out;
    *out = t_jrgba{0, 0, 0, 0};
    if (n >= 0 && n < arvo_default_color_count())
        object_parameter_color_get(nullptr, gensym(kHostDefaults[static_cast<size_t>(n)].name), out);
    return out;
}

t_kiv_err object_parameter_color_get(object*, symbol* name, t_jrgba* out)
{
    if (!out)
        return -1;
    out->alpha = 1;
    const HostRow* row = name && name->name ? row_named(name->name) : nullptr;
    if (!row)
        return -1;
    set_rgba(out, *row);
    return 0;
}

}  // extern "C"
