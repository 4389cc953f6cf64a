// The host sequencer's colour table: the built-in defaults, and the current colours the host
// sends to the one "param_global" object, which lookups answer first.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "colors/host_colors_internal.h"
#include "kiv/connections.h"
#include "kiv/json.h"
#include "kiv/param_colors.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::params {
namespace {

// Takes in sets of colours, keeps the entries that name a row of a fixed table, and answers colour
// lookups from them. Host messages, remote content and the built-in values all go through
// param_global_colors_changed, which fills current_colors() and then tells the theme manager, the
// theme setter and the registered defaults. A colour lookup resolves an alias first, reads
// current_colors() while the object is bound to "arvo_current_colors", and otherwise falls back to
// the table. The object itself carries no state: what its methods share lives in statics.
struct HostRow {
    const char* name;
    std::array<int, 4> rgba;
};

// A row's position is its public index, so inserting or moving a row renumbers the colours that
// callers ask for by number. Components are red, green, blue and alpha in 0..255. The size must
// match the rows exactly: a larger one would leave rows with a null name, which row_named would
// hand to strcmp.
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
    // The prefix is taken off once, so "arvo_lcd_bg" and "lcd_bg" find the same row, while a
    // doubled prefix finds none. Rows are stored without it, and the match is exact, including
    // case.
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

long row_index(const char* name)
{
    const HostRow* row = row_named(name);
    // The row pointer always points into kHostDefaults, so its distance from the start is the
    // index: "control_bg" gives 1. The -1 for an unknown name is what param_global_colors_changed
    // tests to drop a key.
    return row ? static_cast<long>(row - kHostDefaults.data()) : -1;
}

// Only the object header, because the methods work on the statics and ignore their first argument.
// That is why the C functions below can call the index and name methods with a null object.
struct t_param_global {
    object ob;
};

t_param_theme_colour_setter s_theme_setter = nullptr;

symbol* current_binding()
{
    static symbol* const s = gensym("arvo_current_colors");
    return s;
}

kivclass* s_global_class = nullptr;
object* s_global = nullptr;

void send_theme_manager(const char* message)
{
    // The binding is read again for each message, so a theme manager that appears or goes away
    // between two sends is noticed. With none bound, the message is dropped.
    auto manager = static_cast<object*>(gensym("thememanager")->binding);
    if (manager && !object_isnogood(manager))
        object_method_typed(manager, gensym(message), 0, nullptr, nullptr);
}

// Red, green, blue and alpha from 1 to 4 numbers (green and blue 0, alpha 1 when missing),
// each held in 0..1.
t_jrgba colour_of(long ac, const atom* av)
{
    // The starting values fill in what the list leaves out, and numbers after the fourth are
    // ignored. For example, the two numbers 1.5 and 0.25 give red 1, green 0.25, blue 0 and alpha
    // 1.
    double c[4] = {0, 0, 0, 1};
    for (long i = 0; i < std::min(ac, 4L); ++i)
        c[i] = std::clamp(static_cast<double>(atom_getfloat(&av[i])), 0.0, 1.0);
    return t_jrgba{c[0], c[1], c[2], c[3]};
}

// Whether every atom is a number (NaN is none: no range can hold it).
bool numbers_only(long ac, const atom* av)
{
    // This has to run before colour_of, since clamping a NaN would leave it a NaN. Infinities pass
    // here and are clamped to 0 or 1 later. An empty list passes too.
    for (long i = 0; i < ac; ++i)
        if (av[i].a_type != atomtype_long && (av[i].a_type != atomtype_float || std::isnan(av[i].a_w.w_float)))
            return false;
    return true;
}

symbol* global_index_to_colorname(t_param_global*, long n)
{
    // The index is checked while still signed, before the cast to size_t, so a negative number
    // gives null and not a huge index. The name returned is the bare one, without "arvo_".
    return n >= 0 && n < static_cast<long>(kHostDefaults.size()) ? gensym(kHostDefaults[static_cast<size_t>(n)].name)
                                                                   : nullptr;
}

long global_colorname_to_index(t_param_global*, symbol* name)
{
    return name && name->name ? row_index(name->name) : -1;
}

void global_colors_changed(t_param_global*, t_dictionary* d)
{
    param_global_colors_changed(s_global, d);
}

// The largest message content taken as host colours: far more than 71 colours need.
constexpr t_atom_long kMaxRemoteContent = 64 * 1024;

// Host colours in the content of the message the remote-object server is serving.
t_atom_long global_colors_changed_remote(t_param_global*, symbol*, long, atom*, atom*)
{
    t_atom_long length = 0;
    char* content = nullptr;
    // The length is checked before the content is copied, which bounds the size of the string made
    // below.
    if (kivserver_getcontent(&length, &content) != 0 || !content || length <= 0 || length > kMaxRemoteContent)
        return 0;
    // The content is the peer's bytes with no end mark: the reader is given a closed copy.
    const std::string text(content, static_cast<size_t>(length));
    // The dictionary belongs to this method and is freed whether or not the content could be read.
    // The answer is 0 in both cases, so the peer can't tell from it whether any colour was taken.
    t_dictionary* d = dictionary_new();
    if (d && dictionary_deserializeblob(d, length, text.c_str()) == 0)
        param_global_colors_changed(s_global, d);
    if (d)
        object_free(d);
    return 0;
}

object* global_getdefaults(t_param_global*)
{
    return param_global_getdefaults();
}

object* global_getstyleoverride(t_param_global*)
{
    return param_global_getstyleoverride();
}

void global_free(t_param_global*) {}

}  // namespace

std::unordered_map<symbol*, t_jrgba>& current_colors()
{
    // Keys are symbols of bare row names. Writers and readers must both go through
    // gensym(row->name), because the map compares symbol pointers and not text.
    static std::unordered_map<symbol*, t_jrgba> table;
    return table;
}

bool current_colors_bound()
{
    // True from the creation of the object until a reset, and again once a host colour has been
    // accepted. Asking for the existing instance again doesn't restore the binding.
    return s_global && current_binding()->binding == s_global;
}

const char* host_row_name(const char* name)
{
    const HostRow* row = name ? row_named(name) : nullptr;
    return row ? row->name : nullptr;
}

}  // namespace kiv::params

using namespace kiv::params;
using kiv::objects::as_method;

extern "C" {

long arvo_default_color_count(void)
{
    // Counting also builds the theme aliases, so the functions that check an index against this
    // count have them built as a side effect.
    host_aliases_build();
    return static_cast<long>(kHostDefaults.size());
}

const char* arvo_default_color_string(long n)
{
    return n >= 0 && n < arvo_default_color_count() ? kHostDefaults[static_cast<size_t>(n)].name : "";
}

symbol* arvo_default_color_symbol(long n)
{
    return gensym(arvo_default_color_string(n));
}

const char* arvo_default_dynamic_color_string(long n)
{
    if (n < 0 || n >= arvo_default_color_count())
        return "";
    // The joined text is a temporary, so the name is returned from the symbol made of it and not
    // from the string, which is gone when the function returns.
    return gensym((std::string(kPrefix) + kHostDefaults[static_cast<size_t>(n)].name).c_str())->name;
}

object* param_global_getinstance(void)
{
    // Later calls return here without touching the bindings, so a reset stays in force until new
    // colours arrive.
    if (s_global)
        return s_global;
    if (!s_global_class) {
        kivclass* c = class_new("param_global", nullptr, as_method(global_free), sizeof(t_param_global), nullptr, 0);
        class_addmethod(c, as_method(global_colors_changed), "colors_changed", atomtype_cant, 0);
        class_addmethod(c, as_method(global_index_to_colorname), "index_to_colorname", atomtype_cant, 0);
        class_addmethod(c, as_method(global_colorname_to_index), "colorname_to_index", atomtype_cant, 0);
        class_addmethod(c, as_method(global_colors_changed_remote), "colors_changed_remote", atomtype_gimmeback, 0);
        class_addmethod(c, as_method(global_getdefaults), "getdefaults", atomtype_cant, 0);
        class_addmethod(c, as_method(global_getstyleoverride), "getstyleoverride", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        s_global_class = c;
    }
    s_global = static_cast<object*>(object_alloc(s_global_class));
    gensym("param_global_instance")->binding = s_global;
    current_binding()->binding = s_global;
    return s_global;
}

symbol* param_global_index_to_colorname(long n)
{
    return global_index_to_colorname(nullptr, n);
}

long param_global_colorname_to_index(symbol* name)
{
    return global_colorname_to_index(nullptr, name);
}

void param_global_colors_changed(object* global, t_dictionary* d)
{
    if (!global || !d)
        return;
    long count = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != 0)
        return;
    // Sent even if no key turns out to be usable. The early returns all come before it, so each
    // begin is matched by the end message after the loop.
    send_theme_manager("arvothemeupdatebegin");
    // Only the host's own colour names are kept, each component held in 0..1.
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        atom* av = nullptr;
        // A key that fails one of these tests is skipped and the rest still count, so a row keeps
        // its previous colour when its new value isn't numeric. The atoms are fetched only for
        // names the table knows.
        if (row_index(keys[i]->name) < 0 || dictionary_getatoms(d, keys[i], &ac, &av) != 0 || !numbers_only(ac, av))
            continue;
        const HostRow* row = row_named(keys[i]->name);
        const t_jrgba colour = colour_of(ac, av);
        // Stored under the bare name, so if a set holds both "lcd_bg" and "arvo_lcd_bg", the later
        // key wins.
        current_colors()[gensym(row->name)] = colour;
        // Colours arriving after a reset are the current ones again.
        current_binding()->binding = s_global;
        // The setter gets the prefixed name and the address of a local, which is valid only during
        // the call.
        if (s_theme_setter)
            s_theme_setter(gensym((std::string(kPrefix) + row->name).c_str()), &colour);
    }
    send_theme_manager("arvothemeupdateend");
    // Runs after the loop so that the registered defaults see the whole new set and not half of
    // it.
    host_defaults_apply();
    if (keys)
        dictionary_freekeys(d, count, keys);
}

void param_global_initializecolors(void)
{
    t_dictionary* d = dictionary_new();
    for (const HostRow& row : kHostDefaults) {
        atom rgba[4];
        // The built-in values take the same path as a host message, already scaled to 0..1 (135
        // becomes about 0.53), so the theme and the registered defaults receive them as well.
        for (size_t i = 0; i < 4; ++i)
            atom_setfloat(&rgba[i], row.rgba[i] / 255.0);
        dictionary_appendatoms(d, gensym(row.name), 4, rgba);
    }
    param_global_colors_changed(param_global_getinstance(), d);
    object_free(d);
}

void param_global_reset_current_colors(void)
{
    // Lookups return to the built-in table from here on. The object stays alive, and registered
    // defaults keep the values last written to them.
    current_binding()->binding = nullptr;
    current_colors().clear();
}

void param_global_set_theme_colour_setter(t_param_theme_colour_setter fn)
{
    // Colours already held are not replayed to a new setter; it hears only of later changes. Null
    // turns the notification off.
    s_theme_setter = fn;
}

t_jrgba* arvo_default_color_rgba(t_jrgba* out, long n)
{
    if (!out)
        return out;
    *out = t_jrgba{0, 0, 0, 0};
    // Goes through the normal lookup, so the answer is the host's current colour when there is
    // one, and the built-in value otherwise. An index out of range leaves the transparent black
    // set above.
    if (n >= 0 && n < arvo_default_color_count())
        object_parameter_color_get(nullptr, gensym(kHostDefaults[static_cast<size_t>(n)].name), out);
    return out;
}

t_kiv_err object_parameter_color_get(object*, symbol* name, t_jrgba* out)
{
    if (!out)
        return -1;
    if (!name || !name->name)
        return -1;
    if (symbol* alias = host_alias_of(name))
        name = alias;
    const HostRow* row = row_named(name->name);
    // A row the host hasn't sent is missing from the map even while bound, and falls through to
    // its built-in value.
    if (row && current_colors_bound()) {
        const auto current = current_colors().find(gensym(row->name));
        if (current != current_colors().end()) {
            *out = current->second;
            return 0;
        }
    }
    // An unknown name fails with only alpha changed: red, green and blue keep what the caller put
    // there.
    out->alpha = 1;
    if (!row)
        return -1;
    host_aliases_build();
    set_rgba(out, *row);
    return 0;
}

}  // extern "C"
