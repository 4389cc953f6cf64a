// Fill dictionaries read into and written from fillspecs, and the conversion
// between a gradient's angle and its end points.
#include <algorithm>
#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "kiv/atom.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jrgba.h"
#include "kiv/jstylefill.h"
#include "kiv/symbol.h"

namespace {

// Translates between fill dictionaries, fillspecs and the fill type used for drawing. A gradient's
// direction can be given by two points or by an angle; fillspec_fromdictionary takes whichever the
// dictionary offers, points first, and works out the other, so that a fillspec read from a
// dictionary has both. The pointsgiven field remembers which was the source, and
// fillspec_setdictionary uses it to write back only points that were really given.
constexpr double kPi = 3.14159265358979323846;
// Distance of each end point from the centre, in box-relative units.
constexpr double kReach = 0.45;

t_jrgba read_colour(t_dictionary* d, const char* key)
{
    // A missing or empty entry leaves opaque black.
    t_jrgba c{0, 0, 0, 1};
    long n = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &n, &av) == 0 && n > 0)
        atoms_to_jrgba(n, av, &c);
    return c;
}

// The first two numbers of the entry; false when it has fewer.
bool read_point(t_dictionary* d, const char* key, double& x, double& y)
{
    long n = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &n, &av) != 0 || n < 2)
        return false;
    x = atom_getfloat(av);
    y = atom_getfloat(av + 1);
    return true;
}

void write_colour(t_dictionary* d, const char* key, const t_jrgba& c)
{
    atom av[4];
    jrgba_to_atoms(&c, av);
    dictionary_appendatoms(d, gensym(key), 4, av);
}

void write_point(t_dictionary* d, const char* key, double x, double y)
{
    atom av[2];
    atom_setfloat(av, x);
    atom_setfloat(av + 1, y);
    dictionary_appendatoms(d, gensym(key), 2, av);
}

}  // namespace

extern "C" {

void fillspec_pointsfromangle(t_pt* pt1, t_pt* pt2, double angle)
{
    // Angles run anticlockwise while y grows downwards, hence the minus sign. For 270 the cosine
    // is 0 and the sine of -270 degrees is 1, so the points are (0.5, 0.05) and (0.5, 0.95) and
    // color1 lies at the top. For 0 they are (0.05, 0.5) and (0.95, 0.5).
    const double theta = -angle * kPi / 180.0;
    const double dx = kReach * std::cos(theta);
    const double dy = kReach * std::sin(theta);
    if (pt1)
        *pt1 = {0.5 - dx, 0.5 - dy};
    if (pt2)
        *pt2 = {0.5 + dx, 0.5 + dy};
}

double fillspec_anglefrompoints(double* angle, double x1, double y1, double x2, double y2)
{
    // The reverse of fillspec_pointsfromangle: from (0.5, 0.05) to (0.5, 0.95) atan2 gives 90
    // degrees, negated and raised by 360 to 270. The fmod turns 360 into 0, keeping results from 0
    // up to but not including 360. Two equal points give 0.
    const double a = std::fmod(std::atan2(y2 - y1, x2 - x1) * (-180.0 / kPi) + 360.0, 360.0);
    if (angle)
        *angle = a;
    return a;
}

void fillspec_fromdictionary(t_dictionary* d, t_fillspec* fs)
{
    if (!fs)
        return;
    if (!d) {
        // Without a dictionary only these fields are set, so a caller should pass a zeroed
        // fillspec, which then means solid black.
        fs->pointsgiven = 0;
        fs->color1 = fs->color2 = fs->color = t_jrgba{0, 0, 0, 1};
        return;
    }
    // Nothing of an earlier reading is kept.
    *fs = t_fillspec{};
    atom type;
    // A missing type, a type that is not a symbol and the symbol "color" all mean solid; any other
    // symbol means a gradient. The number 0 stored by fill_attr_setbgcolor is thus read as solid.
    const bool solid = dictionary_getatom(d, gensym("type"), &type) != 0 || atom_gettype(&type) != atomtype_symbol ||
                       atom_getsym(&type) == gensym("color");
    fs->type = solid ? 0 : 1;
    fs->color = read_colour(d, "color");
    fs->color1 = read_colour(d, "color1");
    fs->color2 = read_colour(d, "color2");
    t_pt p1{}, p2{};
    // Both points must be usable, else the angle decides.
    if (read_point(d, "pt1", p1.x, p1.y) && read_point(d, "pt2", p2.x, p2.y)) {
        fs->pointsgiven = 1;
        // The angle is recomputed from the points, so an "angle" entry that disagrees with them is
        // ignored.
        fillspec_anglefrompoints(&fs->angle, p1.x, p1.y, p2.x, p2.y);
    } else {
        fs->pointsgiven = 0;
        dictionary_getdeffloat(d, gensym("angle"), &fs->angle, 270);
        fillspec_pointsfromangle(&p1, &p2, fs->angle);
    }
    fs->pt1_x = p1.x;
    fs->pt1_y = p1.y;
    fs->pt2_x = p2.x;
    fs->pt2_y = p2.y;
    dictionary_getdeffloat(d, gensym("autogradient"), &fs->autogradient, 0);
    dictionary_getdeffloat(d, gensym("proportion"), &fs->proportion, 0.5);
}

void fillspec_setdictionary(const t_fillspec* fs, t_dictionary* d)
{
    if (!fs || !d)
        return;
    dictionary_appendsym(d, gensym("type"), gensym(fs->type ? "gradient" : "color"));
    write_colour(d, "color", fs->color);
    write_colour(d, "color1", fs->color1);
    write_colour(d, "color2", fs->color2);
    dictionary_appendfloat(d, gensym("angle"), fs->angle);
    dictionary_appendfloat(d, gensym("proportion"), fs->proportion);
    dictionary_appendfloat(d, gensym("autogradient"), fs->autogradient);
    // Points derived from the angle are not written. On the next reading they would count as given
    // and take precedence over the angle.
    if (fs->pointsgiven) {
        write_point(d, "pt1", fs->pt1_x, fs->pt1_y);
        write_point(d, "pt2", fs->pt2_x, fs->pt2_y);
    }
}

void fillspec_getfillcolor_atposition(const t_fillspec* fs, t_jrgba* color, double position)
{
    if (!fs || !color)
        return;
    if (!fs->type) {
        *color = fs->color;
        return;
    }
    // NaN is caught first because std::clamp would let it through. Other positions are held within
    // 0 and 1, so no colour is extrapolated: reds of 0.2 and 0.6 give 0.3 at 0.25, and 0.6 at 1 or
    // beyond.
    const double t = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const t_jrgba& a = fs->color1;
    const t_jrgba& b = fs->color2;
    *color = {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t,
              a.alpha + (b.alpha - a.alpha) * t};
}

}  // extern "C"

void jgraphics_filltype_from_dictionary(t_dictionary* d, double x, double y, double w, double h,
                                        juce::FillType& fill)
{
    t_fillspec fs{};
    fillspec_fromdictionary(d, &fs);
    if (d) {
        // A size stored in the dictionary replaces the caller's; without such an entry the
        // caller's own value is the default and stays.
        dictionary_getdeffloat(d, gensym("width"), &w, w);
        dictionary_getdeffloat(d, gensym("height"), &h, h);
    }
    jgraphics_filltype_from_fillspec(&fs, x, y, w, h, fill);
}
