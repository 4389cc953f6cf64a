/* The loopback MIDI driver: two virtual input and output ports ("loop 1", "loop 2"); bytes
   sent to an output port come back on the input port of the same name. "inject" queues
   bytes on an input port directly; "sent" hands out what was sent since the last call. */
#include <stdio.h>
#include <string.h>

#include "kiv/kernel.h"

typedef struct _loopmidi {
    t_sysmididriver d;
    char sent[4096];
    long stops;
} t_loopmidi;

static struct kivclass* s_loopmidi_class;

static void loopmidi_send(object* driver, t_midiportinfo* port, long count, long b1, long b2, long b3)
{
    t_loopmidi* x = (t_loopmidi*)driver;
    unsigned char bytes[3] = {(unsigned char)b1, (unsigned char)b2, (unsigned char)b3};
    size_t used = strlen(x->sent);
    char line[128];
    if (count < 1 || count > 3)
        return;
    snprintf(line, sizeof line, count == 1 ? "%s: %ld\n" : count == 2 ? "%s: %ld %ld\n" : "%s: %ld %ld %ld\n",
             port->name->name, b1, b2, b3);
    if (used + strlen(line) < sizeof x->sent)
        strcat(x->sent, line);
    t_midiportinfo* in = sysmidi_nametoport(port->name, 1);
    if (in)
        sysmidi_enqbigpacket(in, bytes, count, 1, 0);
}

static void* loopmidi_new(void)
{
    t_loopmidi* x = (t_loopmidi*)object_alloc(s_loopmidi_class);
    if (x)
        x->sent[0] = 0;
    return x;
}

static void loopmidi_info(t_loopmidi* x)
{
    x->d.name = gensym("loopmidi");
    x->d.valid = 1;
    x->d.send = loopmidi_send;
}

static void loopmidi_setup(t_loopmidi* x, object* layer)
{
    const long flags = SYSMIDI_PORT_ENABLED | SYSMIDI_PORT_SAVED;
    (void)layer;
    for (long dir = 1; dir >= 0; --dir) {
        sysmidi_createport(sysmidi_uniqueid(), 0, gensym("loop 1"), (object*)x, dir, flags);
        sysmidi_createport(sysmidi_uniqueid(), 0, gensym("loop 2"), (object*)x, dir, flags);
    }
    gensym("#loopmidi")->binding = x;
}

/* (input port name, [time], byte ...): with a float time the packet carries it, otherwise it
   is stamped when read. */
static void loopmidi_inject(t_loopmidi* x, symbol* s, long ac, atom* av)
{
    unsigned char bytes[256];
    long n = 0, i = 1, stamp = 1;
    double time = 0;
    t_midiportinfo* port;
    (void)x;
    (void)s;
    if (ac < 1 || atom_gettype(av) != atomtype_symbol)
        return;
    port = sysmidi_nametoport(atom_getsym(av), 1);
    if (ac > 1 && atom_gettype(av + 1) == atomtype_float) {
        time = atom_getfloat(av + 1);
        stamp = 0;
        i = 2;
    }
    for (; i < ac && n < (long)sizeof bytes; ++i)
        bytes[n++] = (unsigned char)atom_getlong(av + i);
    if (port)
        sysmidi_enqbigpacket(port, bytes, n, stamp, time);
}

static void loopmidi_sent(t_loopmidi* x, char* out, long size)
{
    if (out && size > 0) {
        snprintf(out, (size_t)size, "%s", x->sent);
        x->sent[0] = 0;
    }
}

static void loopmidi_create(t_loopmidi* x, symbol* s, long ac, atom* av)
{
    const long isinput = s == gensym("createinport");
    if (ac >= 1 && atom_gettype(av) == atomtype_symbol)
        sysmidi_createport(sysmidi_uniqueid(), 0, atom_getsym(av), (object*)x, isinput,
                           SYSMIDI_PORT_ENABLED | SYSMIDI_PORT_CREATED | SYSMIDI_PORT_SAVED);
}

static void loopmidi_delete(t_loopmidi* x, t_midiportinfo* port, long isinput, short* result)
{
    (void)x;
    (void)isinput;
    if (result)
        *result = port && port->created ? 1 : 0;
}

static void loopmidi_stop(t_loopmidi* x)
{
    ++x->stops;
}

static long loopmidi_stops(t_loopmidi* x)
{
    return x->stops;
}

static void loopmidi_free(t_loopmidi* x)
{
    if (gensym("#loopmidi")->binding == x)
        gensym("#loopmidi")->binding = 0;
}

static void loopmidi_nothing(t_loopmidi* x)
{
    (void)x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_loopmidi_class = class_new("loopmidi", (method)loopmidi_new, (method)loopmidi_free,
                                 (t_atom_long)sizeof(t_loopmidi), 0, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_info, "mididriverinfo", 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_setup, "setup", atomtype_cant, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_nothing, "openports", 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_stop, "stop", 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_stops, "stops", atomtype_cant, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_inject, "inject", atomtype_gimme, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_sent, "sent", atomtype_cant, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_create, "createinport", atomtype_gimme, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_create, "createoutport", atomtype_gimme, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_delete, "deleteinport", atomtype_cant, 0);
    class_addmethod(s_loopmidi_class, (method)loopmidi_delete, "deleteoutport", atomtype_cant, 0);
    class_register(gensym("nobox"), s_loopmidi_class);
}
