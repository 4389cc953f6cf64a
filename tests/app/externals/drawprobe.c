/* A box for the program's tests: on a bang "drawprobe" makes a drawing object of 200 by 100,
   sends it messages as a script host would and draws with the pen-and-rectangle calls, sending
   one list out of its outlet per step: the step's name and what it reads back. */
#include "kiv/jgraphics.h"
#include "kiv/kernel.h"
#include "kiv/qd.h"

typedef struct _drawprobe {
    object ob;
    void* out;
} t_drawprobe;

static struct kivclass* s_class;

/* With ac 0 a null av is passed on, and the step goes out as its bare name. */
static void say(t_drawprobe* x, const char* step, long ac, atom* av)
{
    outlet_anything(x->out, gensym(step), (short)ac, av);
}

static void send(void* o, const char* selector, long ac, atom* av)
{
    typedmess(o, gensym(selector), ac, av);
}

/* Four atoms are filled whatever n is, but n of them are sent, so callers pad the unused places
   with 0. n must not exceed 4. */
static void send_numbers(void* o, const char* selector, long n, double a, double b, double c, double d)
{
    atom av[4];
    atom_setfloat(av, a);
    atom_setfloat(av + 1, b);
    atom_setfloat(av + 2, c);
    atom_setfloat(av + 3, d);
    send(o, selector, n, av);
}

/* The answer of the message: an atom array's numbers, or a symbol. */
static void say_answer(t_drawprobe* x, const char* step, void* o, const char* selector)
{
    atom rv;
    long ac = 0;
    atom* av = 0;
    object_method_typed(o, gensym(selector), 0, 0, &rv);
    if (atom_gettype(&rv) == atomtype_symbol) {
        say(x, step, 1, &rv);
        return;
    }
    /* An answer that is neither a symbol nor an object still sends the step's name, with no
       values, so the sequence of steps stays complete. */
    if (atom_gettype(&rv) != atomtype_object) {
        say(x, step, 0, 0);
        return;
    }
    /* av points into the array, so the array can be freed only after say has sent the atoms. */
    atomarray_getatoms((t_atomarray*)atom_getobj(&rv), &ac, &av);
    say(x, step, ac, av);
    object_free(atom_getobj(&rv));
}

static void say_pixel(t_drawprobe* x, const char* step, t_jsurface* s, int px, int py)
{
    t_jrgba c = {0, 0, 0, 0};
    atom out[4];
    jgraphics_image_surface_get_pixel(s, px, py, &c);
    /* Adding 0.5 before the cast rounds to the nearest byte: a channel of 0.5 gives 127.5 + 0.5 =
       128. */
    atom_setlong(out, (t_atom_long)(c.red * 255 + 0.5));
    atom_setlong(out + 1, (t_atom_long)(c.green * 255 + 0.5));
    atom_setlong(out + 2, (t_atom_long)(c.blue * 255 + 0.5));
    atom_setlong(out + 3, (t_atom_long)(c.alpha * 255 + 0.5));
    say(x, step, 4, out);
}

static void probe_scripted(t_drawprobe* x)
{
    atom size[2], rv, name;
    void* g;
    void* pattern;
    t_jsurface* surface;
    atom_setlong(size, 200);
    atom_setlong(size + 1, 100);
    g = object_new_typed(gensym("nobox"), gensym("mgraphics"), 2, size);
    if (!g) {
        say(x, "nodrawing", 0, 0);
        return;
    }
    /* The surface is fetched once and belongs to the drawing object: it is not destroyed here, and
       it must not be read after g is freed. */
    surface = (t_jsurface*)object_method(g, gensym("get_surface_private"));
    /* Three numbers go out here, where the rectangle further down takes four, so this tries a
       message that is one argument short. */
    send_numbers(g, "rectangle", 3, 1, 2, 3, 0);
    object_attr_setlong(g, gensym("relative_coords"), 1);
    /* The point is set in relative coordinates and then read in both systems, so "relative" and
       "plain" describe one position. */
    send_numbers(g, "move_to", 2, 0, 0, 0, 0);
    say_answer(x, "relative", g, "get_current_point");
    object_attr_setlong(g, gensym("relative_coords"), 0);
    say_answer(x, "plain", g, "get_current_point");
    object_attr_setlong(g, gensym("relative_coords"), 1);
    /* No fill message is sent in this function, so a coloured pixel below can come only from
       autofill acting on the rectangle. */
    object_attr_setlong(g, gensym("autofill"), 1);
    send_numbers(g, "set_source_rgba", 4, 1, 0, 0, 1);
    send_numbers(g, "rectangle", 4, -1, 1, 1, 1);
    /* With the origin in the middle, y pointing up and a unit of half the height (50 pixels), the
       rectangle at -1, 1 of size 1 by 1 covers x 50 to 100 and y 0 to 50. Then 75, 25 is its
       centre and 25, 25 lies to its left. */
    say_pixel(x, "filled", surface, 75, 25);
    say_pixel(x, "outside", surface, 25, 25);
    object_attr_setlong(g, gensym("relative_coords"), 0);
    /* No path is begun after the rectangle, so the extents tell whether autofill used the path up. */
    say_answer(x, "emptied", g, "fill_extents");
    /* The picture's name is made up; nothing is read back from this message, but the steps after
       it need the drawing object to go on working. */
    atom_setsym(&name, gensym("no_such_picture.png"));
    send(g, "image_surface_draw", 1, &name);
    object_method_typed(g, gensym("pattern_create_linear"), 0, 0, &rv);
    pattern = atom_getobj(&rv);
    /* The made-up mode "foo" is set and the mode read back, which shows what an unknown name
       leaves in the pattern. */
    atom_setsym(&name, gensym("foo"));
    send(pattern, "set_extend", 1, &name);
    say_answer(x, "extend", pattern, "get_extend");
    /* The pattern came back through rv as an object of its own and is freed here, apart from the
       drawing object. */
    object_free(pattern);
    object_free(g);
}

static void probe_pen(t_drawprobe* x)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 20, 20);
    t_jgraphics* g = jgraphics_create(s);
    t_qd* qd = qd_new(g);
    /* Colour channels here run to 65535, so 32768 is about half. back starts as black, so orange
       read back must come from qd_GetForeColor. */
    t_qd_rgbcolor orange = {65535, 32768, 0}, back = {0, 0, 0};
    t_rect r = {0, 0, 10, 10};
    atom out[3];
    qd_RGBForeColor(qd, &orange);
    qd_GetForeColor(qd, &back);
    atom_setlong(out, back.red);
    atom_setlong(out + 1, back.green);
    atom_setlong(out + 2, back.blue);
    say(x, "forecolor", 3, out);
    qd_PenSize(qd, 3, 3);
    qd_MoveTo(qd, 2, 2);
    qd_LineTo(qd, 12, 2);
    /* The line runs along row 2 and the pixel is read in row 3, which a pen one pixel high at row
       2 would not reach. */
    say_pixel(x, "line", s, 2, 3);
    /* The point 10, 10 is the far corner of the rectangle, so the answer tells whether that edge
       counts as inside. */
    atom_setlong(out, qd_TPtInTRect(&r, 10, 10));
    say(x, "edge", 1, out);
    /* Torn down in the reverse order of making: qd was made on g, and g on s. The pixel must be
       read before this. */
    object_free(qd);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

static void drawprobe_bang(t_drawprobe* x)
{
    probe_scripted(x);
    probe_pen(x);
}

static void* drawprobe_new(void)
{
    t_drawprobe* x = (t_drawprobe*)object_alloc(s_class);
    if (x)
        x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("drawprobe", (method)drawprobe_new, 0, (t_atom_long)sizeof(t_drawprobe), 0, 0);
    class_addmethod(s_class, (method)drawprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
