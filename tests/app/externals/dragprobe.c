/* A box for the program's tests: on a bang "dragprobe" works the drag object as an external
   that makes drags and receives drops does, sending one list out of its outlet per step. */
#include "kiv/jdrag.h"
#include "kiv/kernel.h"

/* ob must stay the first field: the box is allocated as an object and &x->ob is handed to the drag
   object as source and drop target. */
typedef struct _dragprobe {
    object ob;
    void* out;
} t_dragprobe;

static struct kivclass* s_class;

static void say_long(t_dragprobe* x, const char* step, t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    outlet_anything(x->out, gensym(step), 1, &a);
}

/* A drop action: the item index it was sent for. */
static void* dragprobe_dropped(t_dragprobe* x, t_jdrag* d, t_atom_long index, void* view, void* arg)
{
    (void)d;
    (void)view;
    (void)arg;
    say_long(x, "dropped", index);
    return 0;
}

static void dragprobe_bang(t_dragprobe* x)
{
    t_jdrag* d = jdrag_new();
    t_jdrag* named;
    atom loc[2];
    double px = 0, py = 0;
    /* Pointers are compared, so 1 means the text led back to this same drag object and not to an
       equal copy. */
    say_long(x, "payload", jdrag_fromstring(jdrag_tostring(d)) == d);
    say_long(x, "bogus", jdrag_fromstring("0x1") != 0);
    say_long(x, "forcemenu", object_attr_getlong(d, gensym("forcemenu")));

    named = jdrag_fromstring(jdrag_url_tostring("object:metro"));
    say_long(x, "object", jdrag_matchdragrole(named, gensym("object"), 0));
    {
        /* The item's text goes out as a symbol, which say_long cannot send. */
        atom s;
        atom_setsym(&s, gensym(jdrag_getitemstring(named, 0, 0, 0)));
        outlet_anything(x->out, gensym("name"), 1, &s);
    }
    say_long(x, "color", jdrag_matchdragrole(jdrag_fromstring(jdrag_color_tostring(gensym("red"), 0, gensym(""), 0, 1, 0, 0, 1)),
                                             gensym("color"), 0));

    d = jdrag_new();
    /* The same source is added twice on purpose, to exercise a duplicate. */
    jdrag_addsource(d, &x->ob, 0);
    jdrag_addsource(d, &x->ob, 0);
    /* The action's symbol must match the name "dropped" registered in ext_main, or the drop finds
       no method here. "unused" below has no method in this class. */
    jdrag_add_iterated(d, &x->ob, gensym("dropped"), "Drop %s", 0);
    jdrag_add(d, &x->ob, gensym("unused"), "Other", 0);
    jdrag_process_drop(d, &x->ob, 0, gensym("dropaction"), 0, 10.4, 20.5);
    jdrag_getlocation(d, 0, &px, &py);
    /* The casts cut the fraction off: a location read back as 10.4, 20.5 is sent as 10 20. px and
       py start at 0, so an unanswered call sends 0 0. */
    atom_setlong(loc, (t_atom_long)px);
    atom_setlong(loc + 1, (t_atom_long)py);
    outlet_anything(x->out, gensym("location"), 2, loc);
}

static void* dragprobe_new(void)
{
    t_dragprobe* x = (t_dragprobe*)object_alloc(s_class);
    if (x)
        x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("dragprobe", (method)dragprobe_new, 0, (t_atom_long)sizeof(t_dragprobe), 0, 0);
    class_addmethod(s_class, (method)dragprobe_bang, "bang", 0);
    /* The arguments include raw pointers, so the method is registered with atomtype_cant and its
       signature must match what the drag object passes. */
    class_addmethod(s_class, (method)dragprobe_dropped, "dropped", atomtype_cant, 0);
    class_register(gensym("box"), s_class);
}
