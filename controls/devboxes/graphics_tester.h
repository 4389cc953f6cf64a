// The drawing tester box: its fields, its paint and the table of drawing snippets it selects from.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/jsvg.h"
#include "kiv/symbol.h"

#include <vector>

namespace kiv::controls::devboxes {

// One colour stop: offset, red, green, blue, alpha.
struct ColorStop {
    double offset, red, green, blue, alpha;
};

struct t_jgraphics_tester {
    t_jbox b;
    long cursor;     // standard cursor number, -2 the custom one, other negatives none
    long paintfn;    // index in the snippet table, -1 none
    t_jgraphics_matrix transform;
    t_jgraphics_matrix patterntransform;
    t_jpattern* pattern;  // owned
    double params[4];
    double gradient[6];  // x1, y1, r1, x2, y2, r2
    char radial;
    std::vector<ColorStop>* stops;
    t_jsurface* image;  // owned
    t_jsvg* svg;        // owned
    long autoscale;
    symbol* text;
};

using Snippet = void (*)(t_jgraphics* g, double width, double height);

constexpr long kSnippetCount = 31;
// The painters of a read file, selected only by "read".
constexpr long kImagePainter = 31;
constexpr long kSvgPainter = 32;

// Paint function `index` (0 to kSnippetCount - 1, kImagePainter or kSvgPainter); null outside.
Snippet snippet_at(long index);

// The tester whose paint function is running; the image and SVG painters and the text
// layouts read its file and text.
t_jgraphics_tester* current_tester();
void set_current_tester(t_jgraphics_tester* x);

// The whole paint of the box on a context: transform, pattern, then the selected function.
void tester_paint(t_jgraphics_tester* x, t_jgraphics* g, double width, double height);

}  // namespace kiv::controls::devboxes
