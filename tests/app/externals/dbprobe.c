/* A box for the program's tests: on a bang it works an SQL database in memory through the db_
   functions of the plug-in interface, as an external does, and sends what it read back: "open
   E", "row ID NAME" for each row, "date TEXT", "filedb E N FILE" twice (the file browser's
   searches "kivclues" and "factory:true kivclues" over the file database: the answer, the row
   count and the first file name), "icon W" (the width of the file kind "file"'s icon, 0 without one) and "cache C F" (a use of
   the cached file "dbprobe.jpg" recorded and checked, 1 when current; 1 when the cache folder
   exists). */
#include "cache/kivcache.h"
#include "database/db.h"
#include "browser/unibrowser_search.h"
#include "database/kivdb.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "extras/extras.h"
#include "kiv/kernel.h"

typedef struct _dbprobe {
    object ob;
    void* out;
} t_dbprobe;

static struct kivclass* s_class;

static void send_long(t_dbprobe* x, const char* what, t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    outlet_anything(x->out, gensym(what), 1, &a);
}

static void send_search(t_dbprobe* x, const char* text)
{
    t_dictionary* found = dictionary_new();
    object* rows = NULL;
    const char* first = "";
    atom a[3];
    atom_setlong(a, unibrowser_search_dosearch(text, found));
    atom_setlong(a + 1, 0);
    if (dictionary_getatomarray(found, gensym("sqlresult"), &rows) == 0 && rows) {
        long n = 0;
        atom* av = NULL;
        atomarray_getatoms((t_atomarray*)rows, &n, &av);
        atom_setlong(a + 1, n);
        if (n > 0)
            dictionary_getstring((t_dictionary*)atom_getobj(av), gensym("_filename"), &first);
    }
    atom_setsym(a + 2, gensym(first ? first : ""));
    outlet_anything(x->out, gensym("filedb"), 3, a);
    object_free(found);
}

static void dbprobe_bang(t_dbprobe* x)
{
    t_database* db = NULL;
    t_db_result* r = NULL;
    t_ptr_uint seconds = 0;
    char date[DB_DATE_TEXT_SIZE];
    t_jsurface* icon;
    atom a[2];
    long i;

    send_long(x, "open", db_open(gensym("dbprobe"), NULL, &db));
    db_query_table_new(db, "things");
    db_query_table_addcolumn(db, "things", "name", "TEXT", NULL);
    db_query(db, NULL, "INSERT INTO things (name) VALUES ('%s')", "first");
    db_query(db, NULL, "INSERT INTO things (name) VALUES ('%s')", "it''s");
    if (db_query(db, &r, "SELECT thing_id, name FROM things ORDER BY thing_id") == 0) {
        for (i = 0; i < db_result_numrecords(r); ++i) {
            atom_setlong(a, db_result_long(r, i, 0));
            atom_setsym(a + 1, gensym(db_result_string(r, i, 1)));
            outlet_anything(x->out, gensym("row"), 2, a);
        }
        object_free(r);
    }
    db_close(&db);

    db_util_stringtodate("2024-02-29 13:05:09", &seconds);
    db_util_datetostring(seconds, date);
    atom_setsym(a, gensym(date));
    outlet_anything(x->out, gensym("date"), 1, a);

    send_search(x, "kivclues");
    send_search(x, "factory:true kivclues");
    icon = filekind_nametoicon(gensym("file"));
    send_long(x, "icon", icon ? jgraphics_image_surface_get_width(icon) : 0);
    if (icon)
        jgraphics_surface_destroy(icon);

    kivcache_usefile("dbprobe.jpg", 0, NULL);
    atom_setlong(a, kivcache_checkfile("dbprobe.jpg", 0, NULL));
    atom_setlong(a + 1, kivcache_getpath() != 0);
    outlet_anything(x->out, gensym("cache"), 2, a);
}

static void* dbprobe_new(void)
{
    t_dbprobe* x = (t_dbprobe*)object_alloc(s_class);
    if (x)
        x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("dbprobe", (method)dbprobe_new, 0, (t_atom_long)sizeof(t_dbprobe), 0, 0);
    class_addmethod(s_class, (method)dbprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
