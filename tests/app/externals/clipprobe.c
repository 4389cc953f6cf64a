/* A box for the program's tests: on a bang it puts patcher data on the clipboard through the
   clipboard class, as the editor does, and sends what the class then tells: "clip TYPES COUNT
   IMAGEPUT SIZE NAME", NAME being the untitled name after number 7 was marked as in use. */
#include <string.h>

#include "kiv/jwind_list.h"
#include "kiv/kernel.h"

typedef struct _clipprobe {
    object ob;
    void* out;
} t_clipprobe;

static struct kivclass* s_class;

static const char* const kCopied =
    "{\n\t\"boxes\" : [ {\n\t\t\"box\" : { \"id\" : \"obj-1\" }\n\t}, {\n\t\t\"box\" : { \"id\" : \"obj-2\" }\n\t} ]\n}";

static t_atom_long ask(object* clip, const char* message, void* a, void* b, void* c)
{
    return (t_atom_long)object_method(clip, gensym(message), a, b, c);
}

static void clipprobe_bang(t_clipprobe* x)
{
    atom a[6];
    object* clip = (object*)object_new(gensym("nobox"), gensym("clipboard"));
    if (!clip) {
        atom_setsym(a, gensym("noclipboard"));
        outlet_list(x->out, 0, 1, a);
        return;
    }
    ask(clip, "setdata", (void*)(t_atom_long)strlen(kCopied), (void*)1, (void*)kCopied);
    atom_setsym(a, gensym("clip"));
    atom_setlong(a + 1, ask(clip, "datatypes", 0, 0, 0));
    atom_setlong(a + 2, ask(clip, "objectcount", 0, 0, 0));
    atom_setlong(a + 3, ask(clip, "setdata", (void*)3, (void*)8, (void*)"abc"));
    atom_setlong(a + 4, ask(clip, "getdatasize", (void*)1, 0, 0));
    object_free(clip);
    jwind_setuntitlednum_inuse(7);
    atom_setsym(a + 5, jwind_nextuntitled());
    outlet_list(x->out, 0, 6, a);
}

static void* clipprobe_new(void)
{
    t_clipprobe* x = (t_clipprobe*)object_alloc(s_class);
    if (!x)
        return 0;
    x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("clipprobe", (method)clipprobe_new, 0, (t_atom_long)sizeof(t_clipprobe), 0, 0);
    class_addmethod(s_class, (method)clipprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
