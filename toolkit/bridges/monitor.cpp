// The displays: their count, areas and scale factors.
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jbridges.h"
#include "screen_coordinate.h"

namespace {

// A reference into the desktop's own list, so fetch it anew for each use rather than storing it
// across display changes.
const juce::Array<juce::Displays::Display>& displays()
{
    return juce::Desktop::getInstance().getDisplays().displays;
}

t_rect to_rect(juce::Rectangle<int> a)
{
    return t_rect{static_cast<double>(a.getX()), static_cast<double>(a.getY()), static_cast<double>(a.getWidth()),
                  static_cast<double>(a.getHeight())};
}

t_pt rounded(t_pt pt)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return t_pt{std::nearbyint(pt.x), std::nearbyint(pt.y)};
}

}  // namespace

long jmonitor_getnumdisplays(void)
{
    return displays().size();
}

void jmonitor_getdisplayrect(long workarea, long displayindex, t_rect* rect)
{
    if (rect == nullptr)
        return;
    // Checked as a long before the cast below, so a huge index can't wrap into a valid int.
    if (displayindex < 0 || displayindex >= displays().size()) {
        *rect = t_rect{0, 0, 0, 0};
        return;
    }
    const auto& d = displays().getReference(static_cast<int>(displayindex));
    *rect = to_rect(workarea != 0 ? d.userArea : d.totalArea);
}

void jmonitor_getdisplayrect_foralldisplays(long workarea, t_rect* rect)
{
    if (rect == nullptr)
        return;
    // Starts empty, and a union with an empty rectangle returns the other one, so the origin isn't
    // pulled in. Displays of 1920x1080 at (0, 0) and 1280x1024 at (1920, 0) give 3200x1080 at (0,
    // 0). With no display the result is all zeros.
    juce::Rectangle<int> all;
    for (const auto& d : displays())
        all = all.getUnion(workarea != 0 ? d.userArea : d.totalArea);
    *rect = to_rect(all);
}

double jmonitor_getdisplayscalefactor(long displayindex)
{
    // An unknown index gets the neutral factor, so callers can multiply or divide without a check.
    if (displayindex < 0 || displayindex >= displays().size())
        return 1.0;
    return displays().getReference(static_cast<int>(displayindex)).scale;
}

double jmonitor_getdisplayscalefactor_forpoint(double x, double y)
{
    using kiv::toolkit::truncated_int32;
    const juce::Point<int> point{truncated_int32(x), truncated_int32(y)};
    const auto* d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(point);
    return d != nullptr ? d->scale : 1.0;
}

t_pt jmonitor_scale_pt(t_pt pt)
{
    const double scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    // Rounding comes before the division and the result isn't rounded: at scale 2, 101.4 becomes
    // 101 and then 50.5.
    const t_pt p = rounded(pt);
    return t_pt{p.x / scale, p.y / scale};
}

t_pt jmonitor_unscale_pt(t_pt pt)
{
    const double scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    // The input is rounded here too, so at scale 2, 50.5 becomes 50 and then 100. Scaling and
    // unscaling in turn need not return the starting point.
    const t_pt p = rounded(pt);
    return t_pt{p.x * scale, p.y * scale};
}
