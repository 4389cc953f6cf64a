// The bottom toolbar's progress, and what the view paints over toolbar icons: badges and
// progress bars.
#include <algorithm>
#include <cmath>

#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "view/view_toolbars.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

// Paints badges and progress bars over toolbar icons and passes progress values to the frame.
// view_paintovericon chooses by command name: a badge for the console, or a bar whose percentage
// is asked from the owner or the application object on each paint. The plug-in scan also swaps the
// command's tooltip and keeps the old one in file-wide variables, so all views share that state.
// The two setters compare with the frame's present value first and forward only a change.
const juce::Colour kDefaultTrack{135, 206, 235};
const juce::Colour kDefaultBar{0, 255, 255};

juce::Colour theme_colour(const char* name)
{
    juce::Colour c;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

void draw_badge(juce::Graphics& g, double w, double h, const char* colour)
{
    const auto r = icon_badge_bounds(w, h);
    g.setColour(theme_colour(colour));
    g.fillEllipse(r);
    // The ring in the background colour is drawn last, on the edge of the filled ellipse, and sets
    // the badge off from the icon beneath.
    g.setColour(theme_colour("toolbar_background_active"));
    g.drawEllipse(r, 1.f);
}

// An answer of the owner or another object, as a number; -1 without the method.
double ask_number(object* o, const char* selector)
{
    symbol* s = gensym(selector);
    if (!o || !zgetfn(o, s))
        return -1;
    // The method's pointer-sized result is read as an integer, not as an address.
    return static_cast<double>(reinterpret_cast<t_atom_long>(object_method(o, s)));
}

// The tooltip of "browser_plugin" while a plug-in scan shows its progress.
juce::String s_oldcaption;
// A flag of its own is needed because the saved tooltip may itself be empty.
bool s_captionSaved = false;

// Runs on every paint of the icon, so it has to notice both the start and the end of a scan from
// the percentage alone.
void plugin_scan(View* x, symbol* command, juce::Graphics& g, double w, double h)
{
    const auto& n = neighbours();
    object* app = n.application_object ? n.application_object() : nullptr;
    const double percent = ask_number(app, "vstscan_getprogress");
    juce::String tooltip;
    // Without the present tooltip there would be nothing to restore later, so neither text nor bar
    // is shown.
    if (!n.command_gettooltip || !n.command_gettooltip(command, tooltip))
        return;
    // 0 to 98 counts as scanning. 99 and above, like the -1 of an absent method, leads to the
    // branch that restores the tooltip.
    if (percent >= 0 && percent <= 98) {
        // Only the first paint of a scan saves; a later one would store the scan's own text as the
        // old tooltip.
        if (!s_captionSaved) {
            s_oldcaption = tooltip;
            s_captionSaved = true;
        }
        symbol* s = gensym("vstscan_gettooltip");
        const char* text = app && zgetfn(app, s) ? static_cast<const char*>(object_method(app, s)) : nullptr;
        if (n.command_settooltip)
            n.command_settooltip(command, kiv::utf8_string(text ? text : ""));
        view_drawprogress(x, command, &g, w, h, percent, nullptr);
    } else if (s_captionSaved) {
        if (n.command_settooltip)
            n.command_settooltip(command, s_oldcaption);
        // Clearing the flag lets the next scan save afresh and keeps later paints from setting the
        // tooltip again.
        s_oldcaption.clear();
        s_captionSaved = false;
    }
}

}  // namespace

// Both sides come from w, so the badge stays round on an icon that is not square. For 30 by 30 it
// is 9.9 wide and starts at x 18, y 3.
juce::Rectangle<float> icon_badge_bounds(double w, double h)
{
    return {static_cast<float>(0.6 * w), static_cast<float>(0.1 * h), static_cast<float>(0.33 * w),
            static_cast<float>(0.33 * w)};
}

void view_setprogress(View* x, double value)
{
    PatcherFrame* f = frame_or_root_frame(x);
    float current = 0;
    symbol* colour = nullptr;
    // A NaN is no position on the bar: clamping would keep it and every repeat would repaint.
    if (std::isnan(value) || !f || !f->getProgress(current, colour))
        return;
    // Values outside the range go to the nearer end: 1.7 becomes 1 and -0.2 becomes 0. The
    // narrowing to float comes before the comparison, because a double 0.1 would differ from the
    // stored float 0.1 and be forwarded every time.
    const float v = static_cast<float>(std::clamp(value, 0.0, 1.0));
    if (v != current)
        f->setProgress(v);
}

void view_setprogresscolor(View* x, symbol* colour)
{
    PatcherFrame* f = frame_or_root_frame(x);
    float current = 0;
    symbol* was = nullptr;
    // Symbols are compared by pointer; a null colour is a value like the others here and is
    // forwarded if one was set before.
    if (f && f->getProgress(current, was) && colour != was)
        f->setProgressColour(colour);
}

void view_drawprogress(View*, symbol*, juce::Graphics* g, double w, double h, double percent, symbol* colour)
{
    if (!g)
        return;
    juce::Colour bar = kDefaultBar, track = kDefaultTrack;
    // A null or empty colour name keeps the default pair. With a named colour the track is derived
    // from the bar, so both stay in one hue.
    if (colour && colour->name[0]) {
        jcolor_getjucecolor(colour, bar);
        track = bar.brighter(0.4f);
    }
    // For an icon of 100 by 40 the track starts at x 10, y 29 and is 80 wide; 25 percent then
    // fills 20 of it. The height is a fixed 4 pixels.
    const float x0 = static_cast<float>(0.1 * w), y0 = static_cast<float>(0.725 * h), width = static_cast<float>(0.8 * w);
    g->setColour(track.withAlpha(0.8f));
    g->fillRoundedRectangle(x0, y0, width, 4.f, 2.f);
    g->setColour(bar.withAlpha(0.9f));
    g->fillRoundedRectangle(x0, y0, static_cast<float>(percent / 100.0) * width, 4.f, 2.f);
}

void view_paintovericon(View* x, symbol* command, t_atom_long paint, void*, juce::Graphics* g, double w, double h)
{
    if (!paint || !g || !command)
        return;
    const juce::String name(command->name);
    if (name == "openkivwindowsidebar") {
        if (!x->kivwindowrows)
            return;
        t_atom_long shown = 0;
        // The badge appears only if the tab is enabled and not already showing; a visible console
        // needs no hint. An error outranks a warning, and plain rows get the neutral colour.
        if (view_sidebartab_enable(x, command, gensym("Kiv"), 0, &shown, 0, 0) && !shown)
            draw_badge(*g, w, h,
                       x->kivwindowerror     ? "toolbar_badge"
                       : x->kivwindowwarning ? "kivwindow_warningtext"
                                             : "toolbar_enabled_off");
    } else if (name == "wuskremotebuild" || name == "wuskstatus") {
        const double percent =
            ask_number(x->owner, name == "wuskstatus" ? "getstatuspercent" : "getremotetargetpercent");
        // An owner without the method answers -1, which means no bar, whereas 0 draws an empty
        // track.
        if (percent >= 0)
            view_drawprogress(x, command, g, w, h, percent, nullptr);
    } else if (name == "browser_plugin") {
        plugin_scan(x, command, *g, w, h);
    }
}

}  // namespace kiv::patcherview
