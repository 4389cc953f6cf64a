/* A box for the program's tests: on a bang it asks the desktop and keyboard bridges as an
   external does and sends "face W S F" (weight and slant of its own box set to bold italic, and
   1 when a font was made from it), "keys M" (the modifier bits held now) and "scale A B" (the
   scale factors of display 5 and display -1). */
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/kernel.h"

typedef struct _bridgeprobe {
    object ob;
    void* out;
    object* patcher;
} t_bridgeprobe;

static struct kivclass* s_class;

static object* own_box(t_bridgeprobe* x)
{
    object* b;
    for (b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(b))
        if (jbox_get_object(b) == &x->ob)
            return b;
    return 0;
}

static void bridgeprobe_bang(t_bridgeprobe* x)
{
    object* box = own_box(x);
    long weight = -1;
    long slant = -1;
    t_jfont* font;
    atom a[4];

    object_attr_setlong(box, gensym("fontface"), 3);
    jbox_fontface_to_weight_slant(box, &weight, &slant);
    font = jbox_createfont(box);
    atom_setlong(a, weight);
    atom_setlong(a + 1, slant);
    atom_setlong(a + 2, font != 0);
    outlet_anything(x->out, gensym("face"), 3, a);
    if (font)
        jfont_destroy(font);

    atom_setlong(a, jkeyboard_getcurrentmodifiers());
    outlet_anything(x->out, gensym("keys"), 1, a);

    atom_setfloat(a, jmonitor_getdisplayscalefactor(5));
    atom_setfloat(a + 1, jmonitor_getdisplayscalefactor(-1));
    outlet_anything(x->out, gensym("scale"), 2, a);
}

static void* bridgeprobe_new(void)
{
    t_bridgeprobe* x = (t_bridgeprobe*)object_alloc(s_class);
    if (x) {
        x->out = outlet_new(x, 0);
        x->patcher = (object*)gensym("#P")->binding;
    }
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("bridgeprobe", (method)bridgeprobe_new, 0, (t_atom_long)sizeof(t_bridgeprobe), 0, 0);
    class_addmethod(s_class, (method)bridgeprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
