/* Compiled as C11 against the plug-in interface: the calling convention of typed dispatch
   as a plain-C external sees it. */
#include "dispatch_probe.h"

#include <string.h>

/* Records the arguments that typed dispatch delivers to C methods of many shapes. Macros generate
   one method for each mix of one to four longs and floats, and longer shapes are written by hand.
   A method resets the record in its object, stores each value with its kind, and returns the
   object. The first dispatch_probe_new call registers the methods under names that spell their
   shapes, and dispatch_probe_last then exposes the record. */
typedef struct _dprobe {
    struct object ob;
    dispatch_probe_record rec;
} t_dprobe;

static kivclass* s_class;

/* Must run before any put_l or put_f, because it wipes the whole record. The zeroed kinds array
   also stays a terminated string, even after eight values. */
static void begin(t_dprobe* x, long n)
{
    memset(&x->rec, 0, sizeof x->rec);
    x->rec.count = n;
}

/* The index is not checked and must stay within 0 to 7, the size of the value arrays. */
static void put_l(t_dprobe* x, int i, t_atom_long v)
{
    x->rec.kinds[i] = 'l';
    x->rec.longs[i] = v;
}

static void put_f(t_dprobe* x, int i, double v)
{
    x->rec.kinds[i] = 'f';
    x->rec.floats[i] = v;
}

/* The shape letters l and f are pasted onto T_, A_ and put_, so one letter selects the C parameter
   type, the registered type code and the storing function together. */
#define T_l t_atom_long
#define T_f double
#define A_l atomtype_long
#define A_f atomtype_float

/* One method per shape. */
#define M1(a) \
    static void* m_##a(t_dprobe* x, T_##a v0) { begin(x, 1); put_##a(x, 0, v0); return x; }
/* M2(l, f) defines m_lf, which takes a long then a double and leaves kinds as "lf". */
#define M2(a, b) \
    static void* m_##a##b(t_dprobe* x, T_##a v0, T_##b v1) \
    { begin(x, 2); put_##a(x, 0, v0); put_##b(x, 1, v1); return x; }
#define M3(a, b, c) \
    static void* m_##a##b##c(t_dprobe* x, T_##a v0, T_##b v1, T_##c v2) \
    { begin(x, 3); put_##a(x, 0, v0); put_##b(x, 1, v1); put_##c(x, 2, v2); return x; }
#define M4(a, b, c, d) \
    static void* m_##a##b##c##d(t_dprobe* x, T_##a v0, T_##b v1, T_##c v2, T_##d v3) \
    { begin(x, 4); put_##a(x, 0, v0); put_##b(x, 1, v1); put_##c(x, 2, v2); put_##d(x, 3, v3); return x; }

/* Every mix of l and f of one to four values. */
#define EACH1(X) X(l) X(f)
#define EACH2(X) EACH2_(X, l) EACH2_(X, f)
/* Each nesting level needs a macro name of its own, since the preprocessor does not expand a macro
   again inside its own expansion. */
#define EACH2_(X, a) X(a, l) X(a, f)
#define EACH3(X) EACH3_(X, l) EACH3_(X, f)
#define EACH3_(X, a) EACH3__(X, a, l) EACH3__(X, a, f)
#define EACH3__(X, a, b) X(a, b, l) X(a, b, f)
#define EACH4(X) EACH4_(X, l) EACH4_(X, f)
#define EACH4_(X, a) EACH4__(X, a, l) EACH4__(X, a, f)
#define EACH4__(X, a, b) EACH4___(X, a, b, l) EACH4___(X, a, b, f)
#define EACH4___(X, a, b, c) X(a, b, c, l) X(a, b, c, f)

/* These four lines define 2 + 4 + 8 + 16 = 30 methods. */
EACH1(M1)
EACH2(M2)
EACH3(M3)
EACH4(M4)

static void* m_lllll(t_dprobe* x, T_l v0, T_l v1, T_l v2, T_l v3, T_l v4)
{
    begin(x, 5);
    put_l(x, 0, v0); put_l(x, 1, v1); put_l(x, 2, v2); put_l(x, 3, v3); put_l(x, 4, v4);
    return x;
}

static void* m_llllll(t_dprobe* x, T_l v0, T_l v1, T_l v2, T_l v3, T_l v4, T_l v5)
{
    begin(x, 6);
    put_l(x, 0, v0); put_l(x, 1, v1); put_l(x, 2, v2); put_l(x, 3, v3); put_l(x, 4, v4); put_l(x, 5, v5);
    return x;
}

static void* m_lllllll(t_dprobe* x, T_l v0, T_l v1, T_l v2, T_l v3, T_l v4, T_l v5, T_l v6)
{
    begin(x, 7);
    put_l(x, 0, v0); put_l(x, 1, v1); put_l(x, 2, v2); put_l(x, 3, v3); put_l(x, 4, v4); put_l(x, 5, v5);
    put_l(x, 6, v6);
    return x;
}

static void* m_llllllll(t_dprobe* x, T_l v0, T_l v1, T_l v2, T_l v3, T_l v4, T_l v5, T_l v6, T_l v7)
{
    begin(x, 8);
    put_l(x, 0, v0); put_l(x, 1, v1); put_l(x, 2, v2); put_l(x, 3, v3); put_l(x, 4, v4); put_l(x, 5, v5);
    put_l(x, 6, v6); put_l(x, 7, v7);
    return x;
}

/* Four longs and a float: no call shape takes it. */
static void* m_llllf(t_dprobe* x, T_l v0, T_l v1, T_l v2, T_l v3, T_f v4)
{
    begin(x, 5);
    put_l(x, 0, v0); put_l(x, 1, v1); put_l(x, 2, v2); put_l(x, 3, v3); put_f(x, 4, v4);
    return x;
}

/* Adjacent string literals join, so R2(l, f) registers m_lf as "m_lf". The closing 0 ends the type
   list. */
#define R1(a) class_addmethod(s_class, (method)m_##a, "m_" #a, A_##a, 0);
#define R2(a, b) class_addmethod(s_class, (method)m_##a##b, "m_" #a #b, A_##a, A_##b, 0);
#define R3(a, b, c) class_addmethod(s_class, (method)m_##a##b##c, "m_" #a #b #c, A_##a, A_##b, A_##c, 0);
#define R4(a, b, c, d) \
    class_addmethod(s_class, (method)m_##a##b##c##d, "m_" #a #b #c #d, A_##a, A_##b, A_##c, A_##d, 0);

void* dispatch_probe_new(void)
{
    /* The class is built once and shared by later probes; there is no locking around this check. */
    if (!s_class) {
        s_class = class_new("dispatch_probe", (method)dispatch_probe_new, NULL, sizeof(t_dprobe), NULL, 0);
        /* The same EACH macros drive definition and registration, so a shape added there gets
           both. */
        EACH1(R1)
        EACH2(R2)
        EACH3(R3)
        EACH4(R4)
        class_addmethod(s_class, (method)m_lllll, "m_lllll", A_l, A_l, A_l, A_l, A_l, 0);
        class_addmethod(s_class, (method)m_llllll, "m_llllll", A_l, A_l, A_l, A_l, A_l, A_l, 0);
        class_addmethod(s_class, (method)m_lllllll, "m_lllllll", A_l, A_l, A_l, A_l, A_l, A_l, A_l, 0);
        class_addmethod(s_class, (method)m_llllllll, "m_llllllll", atomtype_cant, 0);
        class_addmethod(s_class, (method)m_llllf, "m_llllf", A_l, A_l, A_l, A_l, A_f, 0);
        class_register(gensym("nobox"), s_class);
    }
    return object_alloc(s_class);
}

/* Points into the object itself, so the next recorded call overwrites what it shows and freeing
   the object ends its life. */
const dispatch_probe_record* dispatch_probe_last(void* x)
{
    return &((t_dprobe*)x)->rec;
}

void dispatch_probe_clear(void* x)
{
    /* A count of 0 afterwards means that no method has run since the clear, as every method sets
       at least 1. */
    begin((t_dprobe*)x, 0);
}
