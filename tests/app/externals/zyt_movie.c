/* A stand-in media player "zyt.movie" for the program's tests: asked "__controller__" it links
   itself to the box bound to that name; it sends every message it is given ("read NAME",
   "loop N", "toggleplay", "bang") out of its left outlet and answers "getplaystate" with its
   play state (toggleplay flips it and notifies its clients "update").
   - Without an argument: it answers the position 0.5 while playing and, at its first "bang"
     while playing, bangs its right outlet and ends the program as SIGTERM does.
   - "zyt.movie N": a movie of N frames that goes on running: "read" rewinds it, each "bang"
     while playing shows the next frame (its clients are notified "update"), the position is the
     frame over N, and it stays at its last frame. Its attribute "automatic" (0 by default) says
     whether it plays its frames by itself (it never does: with it on, it stays where it is). */
#include <signal.h>
#include <stddef.h>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/kernel.h"

typedef struct _zytmovie {
    object ob;
    void* heard;
    void* polled;
    t_atom_long playing;
    t_atom_long bangs;
    t_atom_long frames;
    t_atom_long frame;
    t_atom_long automatic;
} t_zytmovie;

static struct kivclass* s_zytmovie_class;

static void zytmovie_anything(t_zytmovie* x, symbol* s, long ac, atom* av)
{
    outlet_anything(x->heard, s, (short)ac, av);
}

static void zytmovie_read(t_zytmovie* x, symbol* s, long ac, atom* av)
{
    x->frame = 0;
    outlet_anything(x->heard, s, (short)ac, av);
}

static void zytmovie_controller(t_zytmovie* x, symbol* s, long ac, atom* av)
{
    object* controller = (object*)s->binding;
    (void)ac;
    (void)av;
    if (controller)
        object_method(controller, gensym("link"), x);
}

static void zytmovie_toggleplay(t_zytmovie* x)
{
    x->playing = !x->playing;
    outlet_anything(x->heard, gensym("toggleplay"), 0, NULL);
    object_notify(x, gensym("update"), NULL);
}

static void zytmovie_bang(t_zytmovie* x)
{
    outlet_anything(x->heard, gensym("bang"), 0, NULL);
    if (x->frames > 0) {
        if (x->playing && x->frame < x->frames) {
            ++x->frame;
            object_notify(x, gensym("update"), NULL);
        }
    } else if (x->playing && x->bangs++ == 0) {
        outlet_bang(x->polled);
        raise(SIGTERM);
    }
}

static void zytmovie_getplaystate(t_zytmovie* x, t_atom_long* state, double* position)
{
    if (state)
        *state = x->playing;
    if (position)
        *position = x->frames > 0 ? (double)x->frame / (double)x->frames : x->playing ? 0.5 : 0;
}

static void* zytmovie_new(symbol* s, long ac, atom* av)
{
    t_zytmovie* x = (t_zytmovie*)object_alloc(s_zytmovie_class);
    (void)s;
    if (x) {
        x->polled = outlet_new(x, 0);
        x->heard = outlet_new(x, 0);
        if (ac > 0 && atom_gettype(av) == atomtype_long)
            x->frames = atom_getlong(av);
        attr_args_process(x, (short)ac, av);
    }
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_zytmovie_class =
        class_new("zyt.movie", (method)zytmovie_new, 0, (t_atom_long)sizeof(t_zytmovie), 0, atomtype_gimme, 0);
    class_addmethod(s_zytmovie_class, (method)zytmovie_controller, "__controller__", atomtype_gimme, 0);
    class_addmethod(s_zytmovie_class, (method)zytmovie_toggleplay, "toggleplay", 0);
    class_addmethod(s_zytmovie_class, (method)zytmovie_bang, "bang", 0);
    class_addmethod(s_zytmovie_class, (method)zytmovie_read, "read", atomtype_gimme, 0);
    class_addmethod(s_zytmovie_class, (method)zytmovie_getplaystate, "getplaystate", atomtype_cant, 0);
    class_addmethod(s_zytmovie_class, (method)zytmovie_anything, "anything", atomtype_gimme, 0);
    class_addattr(s_zytmovie_class,
                  attr_offset_new("automatic", gensym("long"), 0, 0, 0, offsetof(t_zytmovie, automatic)));
    class_register(gensym("box"), s_zytmovie_class);
}
