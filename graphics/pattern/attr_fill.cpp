// An object's fill attribute as the source of a context, optionally recoloured.
#include <atomic>

#include "kiv/atom.h"
#include "kiv/jgraphics_attrfill.h"
#include "kiv/jrgba.h"

namespace {

// The reader installed by jgraphics_attr_setfill_sethook, null until then. It is atomic because
// the hook may be replaced on one thread while another draws.
std::atomic<jgraphics_fillspec_reader> s_reader{nullptr};

// The attribute's fill; solid 0 0 0 0 when it cannot be read.
t_fillspec read_fill(void* obj, symbol* attrname)
{
    t_fillspec fs{};
    // The pointer is loaded once into a local, so the null test and the call use the same reader
    // even when the hook is replaced in between.
    if (jgraphics_fillspec_reader reader = s_reader.load(); reader && obj && attrname)
        reader(obj, attrname, &fs);
    return fs;
}

// Both library calls report success as 0. Callers may use out only after true, since a failed
// conversion promises nothing about it.
bool colour_entry(t_dictionary* d, const char* key, t_jrgba* out)
{
    long ac = 0;
    atom* av = nullptr;
    return dictionary_getatoms(d, gensym(key), &ac, &av) == 0 && atoms_to_jrgba(ac, av, out) == 0;
}

// A number entry; any other value (which would read as 0) is no entry.
bool number_entry(t_dictionary* d, const char* key, double* out)
{
    // On every false return *out keeps its old value; transform relies on this for the default
    // proportion.
    atom a;
    if (dictionary_getatom(d, gensym(key), &a) != 0 ||
        (atom_gettype(&a) != atomtype_float && atom_gettype(&a) != atomtype_long))
        return false;
    *out = atom_getfloat(&a);
    return true;
}

// The steps run in this fixed order, whatever the order of the dictionary's entries, and each
// works on the result of the one before. With both "darker" and "brighter" present, the colour is
// darkened first and the darkened colour is then brightened.
void transform(t_jrgba& c, t_dictionary* d)
{
    double amount = 0;
    t_jrgba other{};
    if (number_entry(d, "darker", &amount))
        jgraphics_jrgba_darker(&c, &c, amount);
    if (number_entry(d, "brighter", &amount))
        jgraphics_jrgba_brighter(&c, &c, amount);
    if (number_entry(d, "contrasting", &amount))
        jgraphics_jrgba_contrasting(&c, &c, amount);
    if (colour_entry(d, "contrastwith", &other))
        jgraphics_jrgba_contrastwith(&c, &c, &other);
    if (colour_entry(d, "interpolated", &other)) {
        double proportion = 0.5;
        // The result is ignored on purpose: without a numeric entry the proportion stays 0.5, an
        // even mix.
        number_entry(d, "proportion", &proportion);
        jgraphics_jrgba_interpolate(&c, &c, &other, proportion);
    }
    if (colour_entry(d, "overlay", &other))
        jgraphics_jrgba_overlay(&c, &c, &other);
    // This replaces the alpha instead of scaling it, and comes last so that no earlier step can
    // alter it.
    if (number_entry(d, "withalpha", &amount))
        c.alpha = amount;
}

}  // namespace

extern "C" {

void jgraphics_attr_setfill_sethook(jgraphics_fillspec_reader reader)
{
    s_reader.store(reader);
}

t_jpattern* jgraphics_attr_setfill(void* obj, t_jgraphics* g, symbol* attrname, t_rect* area)
{
    return jgraphics_attr_setfill_transformed(obj, g, attrname, area, nullptr);
}

// A null return is also the normal answer for a solid fill, whose colour is then already the
// source of g. A gradient comes back as a pattern that the caller must destroy.
t_jpattern* jgraphics_attr_setfill_transformed(void* obj, t_jgraphics* g, symbol* attrname, t_rect* area,
                                               t_dictionary* transforms)
{
    if (!g || !area)
        return nullptr;
    t_fillspec fs = read_fill(obj, attrname);
    if (transforms) {
        // The colours changed here belong to the local copy, so the object's attribute keeps its
        // own. With autogradient set, the end colour is later derived from the recoloured color1
        // and color2 goes unused.
        if (fs.type == 0) {
            transform(fs.color, transforms);
        } else {
            transform(fs.color1, transforms);
            transform(fs.color2, transforms);
        }
    }
    return jgraphics_setfill_fromfillspec(g, &fs, area);
}

void jgraphics_attr_fillrect(void* obj, t_jgraphics* g, symbol* attrname, t_rect* area)
{
    if (!g || !area)
        return;
    // Gradient end points are computed from the width and height alone, so the origin has to move
    // to the area's corner for the gradient to line up with it.
    jgraphics_translate(g, area->x, area->y);
    t_rect local{0, 0, area->width, area->height};
    if (t_jpattern* gradient = jgraphics_attr_setfill(obj, g, attrname, &local)) {
        jgraphics_rectangle(g, 0, 0, local.width, local.height);
        jgraphics_fill(g);
        // Gives up the reference made at creation, once the fill has used the pattern.
        jgraphics_pattern_destroy(gradient);
    } else {
        jgraphics_rectangle_fill_fast(g, 0, 0, local.width, local.height);
    }
    jgraphics_translate(g, -area->x, -area->y);
}

}
