/* A box class from outside the program that owns a drag list, as object classes may: it shows
   "count" rows (and photos) in each of its patcher views, painting row i in the colour of
   table entry i, and sends out what the rows and photos tell it: "down <index> <x>",
   "selected <index>", "photo <index>", "menu <index> <choice>" (also to what "playlist_heard" names). Its "source" attribute is the
   file every photo shows; "managed" 1 paints the photos itself; "reorder" 1 gives rows a handle; "menuitems" (0 to 2) is
   the length of a row's menu; "refreshonselect" 1 rebuilds the rows when one is selected; "grid" 1 shows the photos in new views. A row is dragged as
   "row<i>" in the role "clip" ("dragname", "dragrole"). It takes dropped files and drags, one row more each,
   and tells "files <position> <onto>" and "drag <position> <onto>". Row i's hint is
   "row i". An int through its inlet shows the list (0) or the photos (any other). */
#include <stdio.h>
#include <stddef.h>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/draglist.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatcherview.h"
#include "kiv/kernel.h"

/* A box that hosts a drag list, supplies its rows and photos, and reports what happens to them as
   messages. owner_newpatcherview creates the list when the first view arrives and hands the box to
   it; the methods registered by name in ext_main then answer questions about counts, painting,
   menus, hints and drags. Those answers come mostly from plain fields that the attributes write
   directly. Handlers for clicks, selections, menu choices and drops go through tell, which sends
   the same message to the outlet and to a bound listener. One list serves the box for all its
   views and lives until owner_free. */
typedef struct _playlist_owner {
    t_jbox b;
    void* out;
    object* list;
    t_atom_long count;
    t_atom_long reorder;
    t_atom_long managed;
    t_atom_long menuitems;
    t_atom_long refreshonselect;
    t_atom_long grid;
    symbol* dragrole;
    symbol* dragname;
    symbol* source;
} t_playlist_owner;

static struct kivclass* s_class;
static const double s_rows[3][3] = {{0.9, 0.1, 0.1}, {0.1, 0.7, 0.1}, {0.1, 0.1, 0.9}};

/* Both atoms are filled every time, but only the first n are sent. With n = 1, as for "selected"
   and "photo", b is a placeholder and the message carries the index alone. */
static void tell(t_playlist_owner* x, const char* what, t_atom_long a, t_atom_long b, int n)
{
    atom av[2];
    atom_setlong(av, a);
    atom_setlong(av + 1, b);
    outlet_anything(x->out, gensym(what), n, av);
    /* And to a listener bound to "playlist_heard", for tests inside the program's process. */
    if (gensym("playlist_heard")->binding)
        object_method_typed(gensym("playlist_heard")->binding, gensym(what), n, av, 0);
}

static void fill_row(object* view, t_atom_long index, double width, double height)
{
    t_jgraphics* g = (t_jgraphics*)patcherview_get_jgraphics(view);
    /* The three colours repeat, so index 4 takes entry 1 (4 % 3), the green one. Rows and photos
       share this function, so the same index has the same colour in both. */
    const double* c = s_rows[index % 3];
    if (!g)
        return;
    jgraphics_set_source_rgba(g, c[0], c[1], c[2], 1.0);
    /* Inset by 2 on each side: a 100 x 20 row is filled from (2, 2) over 96 x 16, which leaves a
       gap between neighbours. */
    jgraphics_rectangle(g, 2, 2, width - 4, height - 4);
    jgraphics_fill(g);
}

static t_atom_long owner_getnumitems(t_playlist_owner* x)
{
    return x->count;
}

static void owner_paintitem(t_playlist_owner* x, object* view, long index, long position, double width, double height)
{
    (void)x;
    (void)position;
    fill_row(view, index, width, height);
}

static void owner_paintphoto(t_playlist_owner* x, object* view, long index, long zero, double width, double height)
{
    (void)x;
    (void)zero;
    fill_row(view, index, width, height);
}

static t_atom_long owner_photomanagecontent(t_playlist_owner* x)
{
    return x->managed;
}

static void* owner_getitem_source(t_playlist_owner* x, t_atom_long index)
{
    (void)index;
    /* An unset source is answered with null rather than with the empty symbol, so the caller can
       tell "no file" by the pointer alone. */
    return x->source && x->source->name[0] ? x->source : 0;
}

static t_atom_long owner_display_reorder(t_playlist_owner* x)
{
    return x->reorder;
}

static void owner_itemmousedown(t_playlist_owner* x, t_atom_long index, double* position, double* width, long* mods)
{
    (void)width;
    (void)mods;
    /* Only the horizontal place is told, with its fraction dropped: 12.7 is sent as 12. */
    tell(x, "down", index, (t_atom_long)position[0], 2);
}

/* Declared early because owner_itemselected calls it ahead of its definition. */
static void owner_refresh(t_playlist_owner* x);

static void owner_itemselected(t_playlist_owner* x, t_atom_long index)
{
    /* The message goes out before any rebuild, and the rebuild then runs inside this same call,
       before the caller that reported the selection gets control back. */
    tell(x, "selected", index, 0, 1);
    if (x->refreshonselect)
        owner_refresh(x);
}

static void owner_getitemhint(t_playlist_owner* x, t_atom_long index, char** hint)
{
    /* The caller receives a pointer to this buffer, so it must outlive the call. It is shared by
       all boxes of the class, and the next hint overwrites it. */
    static char text[32];
    (void)x;
    snprintf(text, sizeof text, "row %ld", (long)index);
    *hint = text;
}

static void owner_photomousedown(t_playlist_owner* x, t_atom_long index, double* position, double* width, long* mods)
{
    (void)position;
    (void)width;
    (void)mods;
    tell(x, "photo", index, 0, 1);
}

static void owner_getcontextualmenu(t_playlist_owner* x, t_atom_long index, t_atom_long* count, symbol*** items)
{
    /* Static because the caller reads the entries after this method has returned. Both are filled
       whatever the count, and "menuitems" is clamped to the array's size: -1 gives 0 entries, 5
       gives 2. */
    static symbol* entries[2];
    (void)index;
    entries[0] = gensym("Play");
    entries[1] = gensym("Remove");
    *count = x->menuitems < 0 ? 0 : x->menuitems > 2 ? 2 : x->menuitems;
    *items = entries;
}

static void owner_contextualmenuresult(t_playlist_owner* x, t_atom_long index, t_atom_long choice)
{
    tell(x, "menu", index, choice, 2);
}

static t_atom_long owner_candropfiles(t_playlist_owner* x, t_atom_long index, t_atom_long count, symbol** paths)
{
    (void)x;
    (void)index;
    /* Requires at least one path and a non-null first one; later paths are not looked at, and the
       row under the files makes no difference. */
    return count > 0 && paths && paths[0];
}

static t_atom_long owner_dropfiles(t_playlist_owner* x, long position, long onto, long count, symbol** paths)
{
    (void)paths;
    tell(x, "files", position, onto, 2);
    /* Raised after the message is sent, so a listener that reads "count" while handling it still
       sees the old number. With 3 rows, dropping 2 files makes 5. */
    x->count += count;
    return 1;
}

static t_atom_long owner_item_acceptsdrag(t_playlist_owner* x, void* a, void* b, object* drag)
{
    (void)x;
    (void)a;
    (void)b;
    return drag != 0;
}

static t_atom_long owner_item_dragdrop(t_playlist_owner* x, t_atom_long onto, t_atom_long position, object* drag)
{
    (void)drag;
    /* The arguments arrive as onto, then position, but are told the other way round, to match the
       order of "files". */
    tell(x, "drag", position, onto, 2);
    x->count += 1;
    return 1;
}

static t_atom_long owner_getdragdescription(t_playlist_owner* x, t_atom_long index, symbol** name, symbol** role)
{
    char text[32];
    (void)x;
    /* A local buffer is enough here, unlike for the hint, because the text leaves as a symbol made
       by gensym. */
    snprintf(text, sizeof text, "row%ld", (long)index);
    *name = gensym(text);
    *role = gensym("clip");
    return 1;
}

static void owner_setname(t_playlist_owner* x, symbol* name)
{
    /* Writes the field behind the "dragname" attribute, so the name last handed over can be read
       back from the box. */
    x->dragname = name;
}

static void owner_newpatcherview(t_playlist_owner* x, object* view)
{
    /* Created on the first view only; later views join the same list. */
    if (!x->list)
        x->list = draglist_new(&x->b.b_ob, 1);
    if (x->list)
        object_method(x->list, gensym("newpatcherview"), view);
    /* Sent after the view has been added, and to the list as a whole, since no view is passed.
       With "grid" at 0 nothing is sent and the list keeps its current mode. */
    if (x->list && x->grid)
        object_method(x->list, gensym("showview"), (void*)1);
}

static void owner_freepatcherview(t_playlist_owner* x, object* view)
{
    /* Only the view is given up; the list stays, ready for another view. */
    if (x->list)
        object_method(x->list, gensym("freepatcherview"), view);
}

static void owner_int(t_playlist_owner* x, t_atom_long n)
{
    /* Before the first view there is no list, and the number is dropped rather than remembered.
       The cast passes it as a pointer-sized argument through the untyped call. */
    if (x->list)
        object_method(x->list, gensym("showview"), (void*)n);
}

static void owner_refresh(t_playlist_owner* x)
{
    if (x->list)
        object_method(x->list, gensym("refresh"));
}

static void* owner_new(symbol* s, t_atom_long argc, atom* argv)
{
    /* Null when the box was typed rather than restored from a dictionary; the choice further down
       depends on it. */
    struct _dictionary* d = (struct _dictionary*)object_dictionaryarg(argc, argv);
    t_playlist_owner* x;
    (void)s;
    x = (t_playlist_owner*)object_alloc(s_class);
    if (!x)
        return 0;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_new(x, 0);
    x->list = 0;
    /* Defaults must be set before the attributes are processed, so that given values win: "@count
       5" replaces this 3. */
    x->count = 3;
    x->reorder = 0;
    x->managed = 0;
    x->menuitems = 2;
    x->refreshonselect = 0;
    x->grid = 0;
    x->dragrole = gensym("");
    x->dragname = gensym("");
    x->source = gensym("");
    /* From a box dictionary, or from a typed box's "@name value" arguments. */
    if (d)
        attr_dictionary_process(x, d);
    else
        attr_args_process(x, (short)argc, argv);
    /* Called last, once the defaults and attributes have settled the fields. */
    jbox_ready(&x->b);
    return x;
}

static void owner_free(t_playlist_owner* x)
{
    /* The list was given this box as its owner, so it is freed while the box is still whole. It is
       null if no view ever came. */
    if (x->list)
        object_free(x->list);
    jbox_free(&x->b);
}

KIV_EXPORT void ext_main(void* r)
{
    struct kivclass* c;
    (void)r;
    c = class_new("playlist_owner", (method)owner_new, (method)owner_free, (t_atom_long)sizeof(t_playlist_owner), 0,
                  atomtype_gimme, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_NODRAWBOX);
    /* Methods registered with atomtype_cant receive raw C arguments with no type check, so each
       handler's parameters must match what its caller passes. */
    class_addmethod(c, (method)owner_getnumitems, "getnumitems", atomtype_cant, 0);
    class_addmethod(c, (method)owner_paintitem, "paintitem", atomtype_cant, 0);
    class_addmethod(c, (method)owner_paintphoto, "paintphoto", atomtype_cant, 0);
    class_addmethod(c, (method)owner_photomanagecontent, "photomanagecontent", atomtype_cant, 0);
    class_addmethod(c, (method)owner_getitem_source, "getitem_source", atomtype_cant, 0);
    class_addmethod(c, (method)owner_display_reorder, "display_reorder", atomtype_cant, 0);
    class_addmethod(c, (method)owner_itemmousedown, "itemmousedown", atomtype_cant, 0);
    class_addmethod(c, (method)owner_itemselected, "itemselected", atomtype_cant, 0);
    class_addmethod(c, (method)owner_candropfiles, "candropfiles", atomtype_cant, 0);
    class_addmethod(c, (method)owner_dropfiles, "dropfiles", atomtype_cant, 0);
    class_addmethod(c, (method)owner_item_acceptsdrag, "item_acceptsdrag", atomtype_cant, 0);
    class_addmethod(c, (method)owner_item_dragdrop, "item_dragdrop", atomtype_cant, 0);
    class_addmethod(c, (method)owner_getdragdescription, "getdragdescription", atomtype_cant, 0);
    class_addmethod(c, (method)owner_setname, "setname", atomtype_cant, 0);
    class_addmethod(c, (method)owner_getitemhint, "getitemhint", atomtype_cant, 0);
    class_addmethod(c, (method)owner_photomousedown, "photomousedown", atomtype_cant, 0);
    class_addmethod(c, (method)owner_getcontextualmenu, "getcontextualmenu", atomtype_cant, 0);
    class_addmethod(c, (method)owner_contextualmenuresult, "contextualmenuresult", atomtype_cant, 0);
    class_addmethod(c, (method)owner_newpatcherview, "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, (method)owner_freepatcherview, "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, (method)owner_int, "int", atomtype_long, 0);
    class_addmethod(c, (method)owner_refresh, "refresh", 0);
    /* These attributes have no accessors of their own: setting one just stores the value, and
       changing "count" does not rebuild the rows until "refresh" is sent. */
    class_addattr(c, attr_offset_new("count", gensym("long"), 0, 0, 0, offsetof(t_playlist_owner, count)));
    class_addattr(c, attr_offset_new("reorder", gensym("long"), 0, 0, 0, offsetof(t_playlist_owner, reorder)));
    class_addattr(c, attr_offset_new("managed", gensym("long"), 0, 0, 0, offsetof(t_playlist_owner, managed)));
    class_addattr(c, attr_offset_new("menuitems", gensym("long"), 0, 0, 0, offsetof(t_playlist_owner, menuitems)));
    class_addattr(c, attr_offset_new("refreshonselect", gensym("long"), 0, 0, 0,
                                     offsetof(t_playlist_owner, refreshonselect)));
    class_addattr(c, attr_offset_new("grid", gensym("long"), 0, 0, 0, offsetof(t_playlist_owner, grid)));
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, 0, 0, offsetof(t_playlist_owner, dragrole)));
    class_addattr(c, attr_offset_new("dragname", gensym("symbol"), 0, 0, 0, offsetof(t_playlist_owner, dragname)));
    class_addattr(c, attr_offset_new("source", gensym("symbol"), 0, 0, 0, offsetof(t_playlist_owner, source)));
    class_register(gensym("box"), c);
    /* owner_new allocates from s_class, so no box can be made before this assignment. */
    s_class = c;
}
