/* A box for the program's tests: "jurlprint URL" requests the URL on a bang through a jurl,
   with itself as the receiver, and sends the status and body it gets out of its outlet. */
#include "kiv/kernel.h"

typedef struct _jurlprint {
    object ob;
    void* out;
    symbol* url;
    object* jurl;
} t_jurlprint;

static struct kivclass* s_class;

static void jurlprint_bang(t_jurlprint* x)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("url"), x->url);
    dictionary_appendobject(d, gensym("receiver"), &x->ob);
    object_method(x->jurl, gensym("dictionary"), d, 0);
    dictionary_chuckentry(d, gensym("receiver"));
    object_free(d);
}

static void jurlprint_response(t_jurlprint* x, void* jurl, const char* body, t_hashtab* headers, t_atom_long status)
{
    atom a[2];
    (void)jurl;
    (void)headers;
    atom_setlong(a, status);
    atom_setsym(a + 1, gensym(body ? body : ""));
    outlet_list(x->out, 0, 2, a);
}

static void* jurlprint_new(symbol* url)
{
    t_jurlprint* x = (t_jurlprint*)object_alloc(s_class);
    if (!x)
        return 0;
    x->out = outlet_new(x, 0);
    x->url = url;
    x->jurl = (object*)object_new(gensym("nobox"), gensym("jurl"));
    return x;
}

static void jurlprint_free(t_jurlprint* x)
{
    if (x->jurl)
        object_free(x->jurl);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("jurlprint", (method)jurlprint_new, (method)jurlprint_free, (t_atom_long)sizeof(t_jurlprint),
                        0, atomtype_symbol, 0);
    class_addmethod(s_class, (method)jurlprint_bang, "bang", 0);
    class_addmethod(s_class, (method)jurlprint_response, "response", atomtype_cant, 0);
    class_register(gensym("box"), s_class);
}
