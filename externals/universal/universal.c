/* The universal box: sends the message it receives to every object of a named class in the
   patcher it was made in, and with "descend" on to those in every subpatcher below it too.
   Every kernel call it makes binds by name when the program loads it; it links nothing else. */
#include <stddef.h>

#include "kiv/kernel.h"

/* Slots of the common-symbol table; the plug-in interface fixes them. */
enum {
    UNIVERSAL_SYM_ANYTHING = 41,
    UNIVERSAL_SYM_FLOAT = 418,
    UNIVERSAL_SYM_INT = 667,
    UNIVERSAL_SYM_ITERATE = 699,
    UNIVERSAL_SYM_LIST = 783,
    UNIVERSAL_SYM_PATCHER = 1046 /* "#P" */
};

#define UNIVERSAL_ASSIST_INLET 1
#define UNIVERSAL_ASSIST_TEXT "Class Name and Message"

typedef struct _universal {
    struct object ob;
    void* patcher;
    char descend;
    char busy; /* 1 while a message is being handed to one object */
} t_universal;

/* What one walk over the patcher hands to each object. */
typedef struct _universal_pass {
    t_universal* x;
    symbol* classname;
    long ac;
    atom* av;
} t_universal_pass;

static struct kivclass* s_universal_class;
static t_common_symbols_table* s_universal_syms;

static symbol* universal_sym(int slot)
{
    return s_universal_syms->word[slot].sym;
}

/* The message goes out as its first atom makes it: a symbol is the selector, a number is
   "int" or "float" alone and "list" with others; any other first atom sends nothing. */
static void universal_handover(void* target, long ac, atom* av)
{
    symbol* s;
    switch (av[0].a_type) {
    case atomtype_symbol:
        object_method_typed(target, av[0].a_w.w_sym, ac - 1, av + 1, NULL);
        return;
    case atomtype_long:
        s = universal_sym(ac == 1 ? UNIVERSAL_SYM_INT : UNIVERSAL_SYM_LIST);
        break;
    case atomtype_float:
        s = universal_sym(ac == 1 ? UNIVERSAL_SYM_FLOAT : UNIVERSAL_SYM_LIST);
        break;
    default:
        return;
    }
    object_method_typed(target, s, ac, av, NULL);
}

/* Called for each object of the walk; 0 always, so the walk goes through every object. */
static t_atom_long universal_visit(void* data, void* target)
{
    t_universal_pass* pass = (t_universal_pass*)data;
    t_universal* x = pass->x;
    if (!target || x->busy)
        return 0;
    if (pass->classname != universal_sym(UNIVERSAL_SYM_ANYTHING) && object_classname(target) != pass->classname)
        return 0;
    x->busy = 1;
    universal_handover(target, pass->ac, pass->av);
    x->busy = 0;
    return 0;
}

static void universal_sendto(t_universal* x, symbol* classname, long ac, atom* av)
{
    t_universal_pass pass;
    void* stopped = NULL;
    pass.x = x;
    pass.classname = classname;
    pass.ac = ac;
    pass.av = av;
    object_method_imp(x->patcher, universal_sym(UNIVERSAL_SYM_ITERATE), (void*)universal_visit, &pass,
                      (void*)(t_atom_long)(x->descend ? 1 : 0), &stopped, NULL, NULL, NULL, NULL);
}

static void universal_anything(t_universal* x, symbol* s, long ac, atom* av)
{
    if (ac > 0 && av)
        universal_sendto(x, s, ac, av);
}

static void universal_send(t_universal* x, symbol* s, long ac, atom* av)
{
    (void)s;
    if (ac < 2 || !av || av[0].a_type != atomtype_symbol)
        return;
    universal_sendto(x, av[0].a_w.w_sym, ac - 1, av + 1);
}

static void universal_ignore(t_universal* x)
{
    (void)x;
}

static void universal_ignore_long(t_universal* x, t_atom_long n)
{
    (void)x;
    (void)n;
}

static void universal_ignore_float(t_universal* x, double f)
{
    (void)x;
    (void)f;
}

static void universal_ignore_list(t_universal* x, symbol* s, long ac, atom* av)
{
    (void)x;
    (void)s;
    (void)ac;
    (void)av;
}

static void universal_assist(t_universal* x, void* box, long kind, long index, char* text)
{
    const char* from = UNIVERSAL_ASSIST_TEXT;
    (void)x;
    (void)box;
    (void)index;
    if (kind != UNIVERSAL_ASSIST_INLET || !text)
        return;
    while ((*text++ = *from++))
        ;
}

static void* universal_new(symbol* s, long ac, atom* av)
{
    /* The attribute calls count atoms in a short. */
    short n = ac > 0x7fff ? 0x7fff : ac < 0 ? 0 : (short)ac;
    t_universal* x = (t_universal*)object_alloc(s_universal_class);
    (void)s;
    if (!x)
        return NULL;
    x->busy = 0;
    x->descend = 0;
    if (n > 0 && av && attr_args_offset(n, av) > 0)
        x->descend = atom_getlong(av) != 0;
    attr_args_process(x, n, av);
    x->patcher = universal_sym(UNIVERSAL_SYM_PATCHER)->binding;
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    struct kivclass* c;
    symbol* type;
    (void)r;
    s_universal_syms = common_symbols_gettable();
    if (!s_universal_syms)
        return;
    c = class_new("universal", (method)universal_new, NULL, (t_atom_long)sizeof(t_universal), NULL,
                  atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    class_addmethod(c, (method)universal_ignore, "bang", 0);
    class_addmethod(c, (method)universal_ignore_float, "float", atomtype_float, 0);
    class_addmethod(c, (method)universal_ignore_long, "int", atomtype_long, 0);
    class_addmethod(c, (method)universal_anything, "anything", atomtype_gimme, 0);
    class_addmethod(c, (method)universal_ignore_list, "list", atomtype_gimme, 0);
    class_addmethod(c, (method)universal_assist, "assist", atomtype_cant, 0);
    class_addmethod(c, (method)universal_send, "send", atomtype_gimme, 0);
    class_addattr(c, attr_offset_new("descend", gensym("char"), 0, NULL, NULL, offsetof(t_universal, descend)));
    class_attr_addattr_parse(c, "descend", "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_format(c, "descend", "label", gensym("symbol"), 0, "s", gensym_tr("Descend into Subpatchers"));
    class_attr_addattr_parse(c, "descend", "basic", gensym("long"), 0, "1");
    type = (symbol*)object_method_imp(class_attr_get(c, gensym("descend")), gensym("gettype"), NULL, NULL, NULL,
                                      NULL, NULL, NULL, NULL, NULL);
    class_attr_addattr_parse(c, "descend", "default", type, 0, "0");
    class_register(gensym("box"), c);
    s_universal_class = c;
}
