// Stroke and fill settings: stored as given, read back as stored.
#include "context/context.h"
#include "common/interface_enum.h"

// The setting lives in the current State, so jgraphics_save copies it and jgraphics_restore brings
// the earlier value back; the same goes for the other settings here. No range is checked.
void jgraphics_set_line_width(t_jgraphics* g, double width)
{
    g->state->line_width = width;
}

double jgraphics_get_line_width(t_jgraphics* g)
{
    return g->state->line_width;
}

void jgraphics_set_line_cap(t_jgraphics* g, t_jgraphics_line_cap cap)
{
    g->state->line_cap = static_cast<int>(cap);
}

t_jgraphics_line_cap jgraphics_get_line_cap(t_jgraphics* g)
{
    return static_cast<t_jgraphics_line_cap>(g->state->line_cap);
}

void jgraphics_set_line_join(t_jgraphics* g, t_jgraphics_line_join join)
{
    g->state->line_join = static_cast<int>(join);
}

t_jgraphics_line_join jgraphics_get_line_join(t_jgraphics* g)
{
    return static_cast<t_jgraphics_line_join>(g->state->line_join);
}

void jgraphics_set_fill_rule(t_jgraphics* g, t_jgraphics_fill_rule fill_rule)
{
    g->state->fill_rule = kiv::graphics::interface_enum_value(fill_rule);
}

t_jgraphics_fill_rule jgraphics_get_fill_rule(t_jgraphics* g)
{
    return static_cast<t_jgraphics_fill_rule>(g->state->fill_rule);
}

// Replaces the whole dash list rather than adding to it. The lengths are copied, so the caller
// keeps its array. A null array or a count of zero or less leaves the list empty, yet the offset
// is still stored.
void jgraphics_set_dash(t_jgraphics* g, double* dashes, int numdashes, double offset)
{
    auto& s = *g->state;
    s.dashes.clear();
    for (int i = 0; dashes != nullptr && i < numdashes; ++i)
        s.dashes.push_back(static_cast<float>(dashes[i]));
    s.dash_offset = offset;
}
