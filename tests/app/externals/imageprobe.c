/* A box for the program's tests: on a bang "imageprobe" works an image buffer and the resizer
   as an external would, sending one list out of its outlet per step: the step's name, its
   result and what it reads back. */
#include "kiv/bitwrap.h"
#include "kiv/kernel.h"

typedef struct _imageprobe {
    object ob;
    void* out;
} t_imageprobe;

static struct kivclass* s_class;

static void say(t_imageprobe* x, const char* step, long ac, atom* av)
{
    outlet_anything(x->out, gensym(step), (short)ac, av);
}

/* The result is taken as an integer through t_atom_long before it is narrowed to long, so callers
   can report it as a number. */
static long send(void* image, const char* selector, long ac, atom* av)
{
    return (long)(t_atom_long)typedmess(image, gensym(selector), ac, av);
}

/* The pixel as bytes red, green, blue, alpha after the result. */
static void say_pixel(t_imageprobe* x, const char* step, long result, void* image, long px, long py)
{
    /* Callers pass send(...) as the result argument, so the message has already changed the image
       when the pixel is read here. */
    atom where[2], rv, out[5];
    long ac = 0, i;
    atom* av = 0;
    atom_setlong(where, px);
    atom_setlong(where + 1, py);
    object_method_typed(image, gensym("getpixel"), 2, where, &rv);
    atomarray_getatoms((t_atomarray*)atom_getobj(&rv), &ac, &av);
    atom_setlong(out, result);
    for (i = 0; i < 4 && i < ac; ++i)
        atom_setlong(out + 1 + i, (t_atom_long)(atom_getfloat(av + i) * 255 + 0.5));
    /* av points into this array, so it is freed after the channels have been copied to out. */
    object_free(atom_getobj(&rv));
    say(x, step, 5, out);
}

static void say_size(t_imageprobe* x, const char* step, long result, void* image)
{
    atom out[3];
    /* Zeros to start with, so a size that could not be read is sent as 0 0. */
    t_atom_long size[2] = {0, 0};
    object_attr_getlong_array(image, gensym("size"), 2, size);
    atom_setlong(out, result);
    atom_setlong(out + 1, size[0]);
    atom_setlong(out + 2, size[1]);
    say(x, step, 3, out);
}

static void probe_resizer(t_imageprobe* x)
{
    unsigned char row[16] = {10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 250, 240, 230, 220}, wide[28];
    /* The numbers follow from the arrays: 4 pixels of 4 bytes make a row of 16, 7 pixels of 4
       bytes a row of 28. Change a width together with its row length and array. */
    t_bitwrap_image src = {row, 4, 1, 16, 4, 8, 0, 0}, dst = {wide, 7, 1, 28, 4, 8, 0, 0};
    atom out[3];
    atom_setlong(out, bitwrap_interp(&src, &dst, bitwrap_triangle_filter, 0));
    /* The first byte of the first pixel and the last byte of the last, to be held against 10 and
       220 at the ends of the source row. */
    atom_setlong(out + 1, wide[0]);
    atom_setlong(out + 2, wide[27]);
    say(x, "resize", 3, out);
}

static void imageprobe_bang(t_imageprobe* x)
{
    void* image = object_new_typed(gensym("nobox"), gensym("sketch_image"), 0, 0);
    atom a[6];
    if (!image) {
        say(x, "noimage", 0, 0);
        return;
    }
    say_size(x, "new", 0, image);
    say_pixel(x, "black", 0, image, 0, 0);
    atom_setlong(a, 1);
    atom_setlong(a + 1, 2);
    /* Red 1.5 and green -0.2 lie outside 0 to 1; if they are clamped, the pixel reads back 255 and
       0 there. */
    atom_setfloat(a + 2, 1.5);
    atom_setfloat(a + 3, -0.2);
    atom_setfloat(a + 4, 0.5);
    atom_setfloat(a + 5, 1);
    say_pixel(x, "setpixel", send(image, "setpixel", 6, a), image, 1, 2);
    /* Only the column changes, the other five atoms are kept. Column 32 is the first one past a
       row of 32 pixels, and column 31 is read to see whether its neighbour was touched. */
    atom_setlong(a, 32);
    say_pixel(x, "outside", send(image, "setpixel", 6, a), image, 31, 2);
    atom_setfloat(a, 1);
    atom_setfloat(a + 1, 0);
    atom_setfloat(a + 2, 0);
    /* Full red at half alpha makes premultiplying visible: red times alpha is 1 * 0.5, so the red
       byte falls from 255 to about half while alpha stays. */
    atom_setfloat(a + 3, 0.5);
    say_pixel(x, "clear", send(image, "clear", 4, a), image, 5, 5);
    say_pixel(x, "premultiply", send(image, "premultiply", 0, 0), image, 5, 5);
    atom_setlong(a, 2);
    atom_setlong(a + 1, 2);
    say_size(x, "scale", send(image, "scale", 2, a), image);
    /* The resizer works on its own arrays and not on the image, but it runs only when the image
       could be made, because of the early return above. */
    probe_resizer(x);
    object_free(image);
}

static void* imageprobe_new(void)
{
    t_imageprobe* x = (t_imageprobe*)object_alloc(s_class);
    if (x)
        x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("imageprobe", (method)imageprobe_new, 0, (t_atom_long)sizeof(t_imageprobe), 0, 0);
    class_addmethod(s_class, (method)imageprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
