/* The loopback MIDI driver: two virtual input and output ports ("loop 1", "loop 2"); bytes
   sent to an output port come back on the input port of the same name, a whole message to a
   packet, as they would from a device: bytes sent one at a time are gathered into their
   message first. A system-exclusive message comes back as one packet, or in packets of at
   most LOOPMIDI_CHUNK bytes; one left unfinished goes back as far as it came on the next
   main-thread pass. Real-time bytes go back at once, ahead of any message under way.
   "inject" queues bytes on an input port directly; "sent" hands out what was sent since the
   last call. */
#include <stdio.h>
#include <string.h>

#include "kiv/kernel.h"

#define LOOPMIDI_CHUNK 65536
#define LOOPMIDI_PORTS 16

/* The message under way on one output port. */
typedef struct _loopport {
    t_midiportinfo* port;
    symbol* name;         /* the port's, kept should the port go */
    unsigned char msg[3]; /* a channel or system common message */
    long msg_used, msg_need;
    unsigned char running; /* the status that data bytes without one continue */
    unsigned char* sysex;  /* LOOPMIDI_CHUNK, made at the first system-exclusive byte */
    long sysex_used;
    int sysex_open; /* between 0xF0 and its end */
} t_loopport;

typedef struct _loopmidi {
    t_sysmididriver d;
    char sent[4096];
    size_t sent_used;
    long stops;
    t_systhread_mutex lock; /* the messages under way, from any sending thread */
    t_loopport ports[LOOPMIDI_PORTS];
    t_qelem* flush;
} t_loopmidi;

static struct kivclass* s_loopmidi_class;

static void loopmidi_back(symbol* name, const unsigned char* bytes, long count)
{
    t_midiportinfo* in = count > 0 ? sysmidi_nametoport(name, 1) : 0;
    if (in)
        sysmidi_enqbigpacket(in, bytes, count, 1, 0);
}

static void loopport_flush(t_loopport* q)
{
    if (q->sysex_used > 0)
        loopmidi_back(q->name, q->sysex, q->sysex_used);
    q->sysex_used = 0;
}

/* The port's entry, made when it first sends; null when none is free. */
static t_loopport* loopmidi_port(t_loopmidi* x, t_midiportinfo* port)
{
    long i;
    for (i = 0; i < LOOPMIDI_PORTS; ++i)
        if (x->ports[i].port == port)
            return &x->ports[i];
    for (i = 0; i < LOOPMIDI_PORTS; ++i)
        if (!x->ports[i].port) {
            memset(&x->ports[i], 0, sizeof x->ports[i]);
            x->ports[i].port = port;
            x->ports[i].name = port->name;
            return &x->ports[i];
        }
    return 0;
}

static void loopmidi_flushall(t_loopmidi* x)
{
    long i;
    systhread_mutex_lock(x->lock);
    for (i = 0; i < LOOPMIDI_PORTS; ++i)
        if (x->ports[i].port)
            loopport_flush(&x->ports[i]);
    systhread_mutex_unlock(x->lock);
}

/* The bytes of a message with this status byte, itself included. */
static long loopmidi_length(unsigned char status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
}

static void loopport_sysex(t_loopmidi* x, t_loopport* q, unsigned char b)
{
    if (!q->sysex) {
        q->sysex = (unsigned char*)sysmem_newptr(LOOPMIDI_CHUNK);
        if (!q->sysex) {
            loopmidi_back(q->name, &b, 1);
            return;
        }
    }
    q->sysex[q->sysex_used++] = b;
    if (b == 0xF7)
        q->sysex_open = 0;
    if (!q->sysex_open || q->sysex_used == LOOPMIDI_CHUNK)
        loopport_flush(q);
    else
        qelem_set(x->flush);
}

static void loopport_byte(t_loopmidi* x, t_loopport* q, unsigned char b)
{
    if (b >= 0xF8) {
        loopmidi_back(q->name, &b, 1);
        return;
    }
    if (q->sysex_open && b < 0x80) {
        loopport_sysex(x, q, b);
        return;
    }
    if (b == 0xF7 && q->sysex_open) {
        loopport_sysex(x, q, b);
        return;
    }
    if (b >= 0x80) {
        /* A status byte ends the message under way. */
        loopport_flush(q);
        q->sysex_open = 0;
        q->msg_used = 0;
        if (b == 0xF0) {
            q->sysex_open = 1;
            q->running = 0;
            loopport_sysex(x, q, b);
            return;
        }
        q->running = b < 0xF0 ? b : 0;
        q->msg[0] = b;
        q->msg_used = 1;
        q->msg_need = b == 0xF7 ? 1 : loopmidi_length(b);
    } else if (q->msg_used > 0) {
        q->msg[q->msg_used++] = b;
    } else if (q->running) {
        /* Running status: the data bytes come back on their own. */
        q->msg[0] = b;
        q->msg_used = 1;
        q->msg_need = loopmidi_length(q->running) - 1;
    } else {
        loopmidi_back(q->name, &b, 1);
        return;
    }
    if (q->msg_used >= q->msg_need) {
        loopmidi_back(q->name, q->msg, q->msg_used);
        q->msg_used = 0;
    }
}

static void loopmidi_send(object* driver, t_midiportinfo* port, long count, long b1, long b2, long b3)
{
    t_loopmidi* x = (t_loopmidi*)driver;
    const unsigned char bytes[3] = {(unsigned char)b1, (unsigned char)b2, (unsigned char)b3};
    t_loopport* q;
    long i;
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
    q = loopmidi_port(x, port);
    if (!q)
        loopmidi_back(port->name, bytes, count);
    for (i = 0; q && i < count; ++i)
        loopport_byte(x, q, bytes[i]);
    systhread_mutex_unlock(x->lock);
}

static void* loopmidi_new(void)
{
    t_loopmidi* x = (t_loopmidi*)object_alloc(s_loopmidi_class);
    if (x) {
        x->sent[0] = 0;
        x->sent_used = 0;
        memset(x->ports, 0, sizeof x->ports);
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
        sysmem_freeptr(x->ports[i].sysex);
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
