/* The loopback MIDI driver: two virtual input and output ports ("loop 1", "loop 2"); bytes
   sent to an output port come back on the input port of the same name. A system-exclusive
   message comes back as one packet, or in packets of at most LOOPMIDI_CHUNK bytes; one left
   unfinished goes back as far as it came on the next main-thread pass. Real-time bytes go
   back at once, also in the middle of one. "inject" queues bytes on an input port directly;
   "sent" hands out what was sent since the last call. */
#include <stdio.h>
#include <string.h>

#include "kiv/kernel.h"

#define LOOPMIDI_CHUNK 65536
#define LOOPMIDI_PORTS 16

/* The system-exclusive bytes of one output port on their way back. */
typedef struct _loopsysex {
    t_midiportinfo* port;
    symbol* name; /* the port's, kept should the port go */
    unsigned char* bytes; /* LOOPMIDI_CHUNK, while a message is under way */
    long used;
    int open; /* between 0xF0 and its end */
} t_loopsysex;

typedef struct _loopmidi {
    t_sysmididriver d;
    char sent[4096];
    size_t sent_used;
    long stops;
    t_systhread_mutex lock; /* the system-exclusive state, from any sending thread */
    t_loopsysex sysex[LOOPMIDI_PORTS];
    t_qelem* flush;
} t_loopmidi;

static struct kivclass* s_loopmidi_class;

static void loopmidi_back(symbol* name, const unsigned char* bytes, long count)
{
    t_midiportinfo* in = count > 0 ? sysmidi_nametoport(name, 1) : 0;
    if (in)
        sysmidi_enqbigpacket(in, bytes, count, 1, 0);
}

static void loopsysex_flush(t_loopsysex* q)
{
    if (q->used > 0)
        loopmidi_back(q->name, q->bytes, q->used);
    q->used = 0;
}

/* The port's entry, made when it first sends system-exclusive bytes; null when none is free. */
static t_loopsysex* loopmidi_sysex(t_loopmidi* x, t_midiportinfo* port, int make)
{
    long i;
    for (i = 0; i < LOOPMIDI_PORTS; ++i)
        if (x->sysex[i].port == port)
            return &x->sysex[i];
    for (i = 0; make && i < LOOPMIDI_PORTS; ++i)
        if (!x->sysex[i].port) {
            x->sysex[i].bytes = (unsigned char*)sysmem_newptr(LOOPMIDI_CHUNK);
            if (!x->sysex[i].bytes)
                return 0;
            x->sysex[i].port = port;
            x->sysex[i].name = port->name;
            x->sysex[i].used = 0;
            x->sysex[i].open = 0;
            return &x->sysex[i];
        }
    return 0;
}

static void loopmidi_flushall(t_loopmidi* x)
{
    long i;
    systhread_mutex_lock(x->lock);
    for (i = 0; i < LOOPMIDI_PORTS; ++i)
        if (x->sysex[i].port)
            loopsysex_flush(&x->sysex[i]);
    systhread_mutex_unlock(x->lock);
}

/* One byte sent: plain and real-time bytes gather in plain[] (sent back together at the end
   of the call), system-exclusive bytes in the port's entry. */
static void loopmidi_byte(t_loopmidi* x, t_midiportinfo* port, unsigned char b, unsigned char* plain, long* nplain)
{
    t_loopsysex* q = loopmidi_sysex(x, port, b == 0xF0);
    if (b >= 0xF8 || !q || (!q->open && b != 0xF0)) {
        plain[(*nplain)++] = b;
        return;
    }
    loopmidi_back(port->name, plain, *nplain);
    *nplain = 0;
    if (b >= 0x80 && b != 0xF7) {
        /* A status byte ends a message still open; 0xF0 starts the next. */
        loopsysex_flush(q);
        q->open = b == 0xF0;
        if (!q->open) {
            plain[(*nplain)++] = b;
            return;
        }
    }
    q->bytes[q->used++] = b;
    if (b == 0xF7)
        q->open = 0;
    if (!q->open || q->used == LOOPMIDI_CHUNK)
        loopsysex_flush(q);
    else
        qelem_set(x->flush);
}

static void loopmidi_send(object* driver, t_midiportinfo* port, long count, long b1, long b2, long b3)
{
    t_loopmidi* x = (t_loopmidi*)driver;
    const unsigned char bytes[3] = {(unsigned char)b1, (unsigned char)b2, (unsigned char)b3};
    unsigned char plain[3];
    long nplain = 0, i;
    char line[128];
    if (count < 1 || count > 3)
        return;
    systhread_mutex_lock(x->lock);
    if (x->sent_used + 1 < sizeof x->sent) {
        const int n = snprintf(line, sizeof line,
                               count == 1 ? "%s: %ld\n" : count == 2 ? "%s: %ld %ld\n" : "%s: %ld %ld %ld\n",
                               port->name->name, b1, b2, b3);
        if (n > 0 && (size_t)n < sizeof line && x->sent_used + (size_t)n < sizeof x->sent) {
            memcpy(x->sent + x->sent_used, line, (size_t)n + 1);
            x->sent_used += (size_t)n;
        }
    }
    for (i = 0; i < count; ++i)
        loopmidi_byte(x, port, bytes[i], plain, &nplain);
    loopmidi_back(port->name, plain, nplain);
    systhread_mutex_unlock(x->lock);
}

static void* loopmidi_new(void)
{
    t_loopmidi* x = (t_loopmidi*)object_alloc(s_loopmidi_class);
    if (x) {
        x->sent[0] = 0;
        x->sent_used = 0;
        memset(x->sysex, 0, sizeof x->sysex);
        systhread_mutex_new(&x->lock, 0);
        x->flush = qelem_new(x, (t_qelem_fn)loopmidi_flushall);
    }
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
        systhread_mutex_lock(x->lock);
        snprintf(out, (size_t)size, "%s", x->sent);
        x->sent[0] = 0;
        x->sent_used = 0;
        systhread_mutex_unlock(x->lock);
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
    long i;
    if (gensym("#loopmidi")->binding == x)
        gensym("#loopmidi")->binding = 0;
    qelem_free(x->flush);
    for (i = 0; i < LOOPMIDI_PORTS; ++i)
        sysmem_freeptr(x->sysex[i].bytes);
    systhread_mutex_free(x->lock);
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
