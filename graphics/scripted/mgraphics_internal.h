// The scripted-drawing object and its wrappers: instance layouts, the symbols made at set-up and
// the helpers the message files share.
#pragma once

#include "kiv/atom.h"
#include "kiv/jgraphics.h"
#include "kiv/jsvg.h"
#include "kiv/mgraphics.h"
#include "kiv/object.h"

struct _mgraphics {
    object ob;
    void* obex;
    t_atom_long autosketch;
    t_atom_long autopaint;
    t_atom_long autofill;
    t_atom_long relative_coords;
    t_jgraphics* context;  // standalone: owned; attached: installed by the client
    t_jsurface* surface;   // standalone only, owned
    object* owner;         // attached only
    t_atom_long width;     // recorded size
    t_atom_long height;
    object* view;
};

namespace kiv::graphics::scripted {

struct PatternWrapper {
    object ob;
    t_jpattern* pattern;  // one reference owned
};

struct PathWrapper {
    object ob;
    t_jpath* path;  // owned
};

struct SvgWrapper {
    object ob;
    void* obex;
    t_jsvg* drawable;  // owned
    t_atom_long loaded;
    t_jsvg_remap* colormap;  // owned; made for the drawable held now
};

struct Syms {
    symbol *atomarray, *butt, *round, *square, *miter, *bevel, *normal, *bold, *italic, *none, *repeat, *reflect,
        *pad, *solid, *surface, *linear, *radial, *get_image_surface, *sketch_image, *mgraphics_pattern,
        *mgraphics_path, *mgraphics_svg, *vexlin, *zyt_matrix, *nobox, *paint, *newpatcherview, *visible;
};
const Syms& syms();

// The largest side of a standalone surface.
constexpr long kMaxSurfaceSide = 16384;

// A number argument as a double; a non-finite value or a missing or non-number argument is 0.
double finite_arg(long ac, const atom* av, long index, double dflt = 0);
// The object of an atom when it is an instance of the named class, else null.
void* wrapper_arg(const atom* a, symbol* classname);

// The class set-up of the wrappers (after the drawing object's symbols are made).
void wrappers_initclass();
void svg_initclass();
// A new wrapper owning the handle (released when the wrapper cannot be made); null for none.
object* pattern_wrap(t_jpattern* pattern);
object* path_wrap(t_jpath* path);
// A new svg wrapper given the arguments through "setsvg".
object* svg_new_from(long ac, atom* av);
// Draws the wrapper's drawable (recoloured by its colour map) at its natural size, or fitted
// into the rectangle when one is given.
void svg_draw(SvgWrapper* w, t_jgraphics* g, const t_rect* r, double opacity);

// Relative coordinates: whether the numbers are mapped, and the mappings.
bool relative(const t_mgraphics* x);
void map_point(const t_mgraphics* x, double& px, double& py);
double map_length(const t_mgraphics* x, double len);
void map_back_point(const t_mgraphics* x, double& px, double& py);

// The message table: one entry per selector, run by the one dispatcher.
void method_table_init();
void method_table_add_methods(kivclass* c);
t_kiv_err call_jgraphics_method(t_mgraphics* x, symbol* s, long ac, atom* av);

// The messages added to the class directly, and the image sources they read.
void direct_methods_add(kivclass* c);

// The surface an image source names; the surface is released and a temporary image buffer freed
// when it goes out of scope. next is the index of the first argument after the source.
class ImageSource {
public:
    ImageSource(long ac, atom* av);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
    t_jsurface* surface() const { return surface_; }
    long next() const { return next_; }

private:
    t_jsurface* surface_ = nullptr;
    bool release_ = false;
    void* temporary_ = nullptr;
    long next_ = 0;
};

}  // namespace kiv::graphics::scripted
