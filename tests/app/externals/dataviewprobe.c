/* A box for the program's tests: on a bang "dataviewprobe" is the client of a data view as an
   external would be. Its rows are C strings holding a name and a size; it sends one message out
   per step: whether the program made the data view class, the step between two column ids, the row order after
   each sort and the row that typing finds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiv/jdataview.h"
#include "kiv/kernel.h"

typedef struct _dataviewprobe {
    object ob;
    void* out;
} t_dataviewprobe;

static struct kivclass* s_class;

/* "name size" */
static const char* s_rows[] = {"bar 2", "apple 2", "banana 1"};

static void probe_getcelltext(t_dataviewprobe* x, symbol* column, const char* row, char* text, t_atom_long size)
{
    (void)x;
    if (column == gensym("name"))
        snprintf(text, (size_t)size, "%.*s", (int)strcspn(row, " "), row);
    else
        snprintf(text, (size_t)size, "%s", strchr(row, ' ') + 1);
}

static void probe_getcellvalue(t_dataviewprobe* x, symbol* column, const char* row, t_atom_long* count, atom* av)
{
    (void)x;
    (void)column;
    if (*count >= 1)
        atom_setlong(av, atol(strchr(row, ' ') + 1));
}

static void say_order(t_dataviewprobe* x, t_jdataview* dv, const char* step)
{
    atom names[3];
    char text[64];
    t_jdataview_section* s = jdataview_getnthsection(dv, 0);
    long i;
    for (i = 0; i < 3; ++i) {
        jdataview_getcelltext(dv, gensym("name"), jdataview_id2row(dv, s, i), text, sizeof text);
        atom_setsym(names + i, gensym(text));
    }
    outlet_anything(x->out, gensym(step), 3, names);
}

static void dataviewprobe_bang(t_dataviewprobe* x)
{
    atom a[2];
    t_jdataview* dv;
    t_jcolumn* name;
    t_jcolumn* size;
    const char* found;
    atom_setlong(a, class_findbyname(gensym("nobox"), gensym("jdataview")) != 0);
    outlet_anything(x->out, gensym("class"), 1, a);
    dv = (t_jdataview*)jdataview_new();
    jdataview_setclient(dv, &x->ob);
    name = jdataview_addcolumn(dv, gensym("name"), 0);
    size = jdataview_addcolumn(dv, gensym("size"), gensym("name"));
    jcolumn_setnumeric(size, 1);
    atom_setlong(a, jcolumn_getid(size) - jcolumn_getid(name));
    outlet_anything(x->out, gensym("idstep"), 1, a);
    jdataview_addrows(dv, 3, (void**)s_rows);
    jdataview_sort(dv, gensym("size"), 1);
    say_order(x, dv, "bysize");
    jdataview_sort(dv, gensym("name"), 0);
    say_order(x, dv, "byname");
    jdataview_setsearchcolumn(dv, name);
    found = (const char*)jdataview_keynavigate(dv, "ba");
    atom_setsym(a, gensym(found ? found : "none"));
    outlet_anything(x->out, gensym("typed"), 1, a);
    jdataview_colname_delete(dv, gensym("nosuch"));
    object_free(dv);
}

static void* dataviewprobe_new(void)
{
    t_dataviewprobe* x = (t_dataviewprobe*)object_alloc(s_class);
    if (x)
        x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("dataviewprobe", (method)dataviewprobe_new, 0, (t_atom_long)sizeof(t_dataviewprobe), 0, 0);
    class_addmethod(s_class, (method)dataviewprobe_bang, "bang", 0);
    class_addmethod(s_class, (method)probe_getcelltext, "getcelltext", atomtype_cant, 0);
    class_addmethod(s_class, (method)probe_getcellvalue, "getcellvalue", atomtype_cant, 0);
    class_register(gensym("box"), s_class);
}
