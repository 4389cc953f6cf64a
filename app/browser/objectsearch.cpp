// The object search client ("objectsearch" in "nobox"): it answers a results list under the
// prefix "results" with three sample rows made from the search text it is told.
#include <cstdio>

#include "browser/browser.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

// Serves a results list with three fixed rows, standing in for a real search. The notify method
// stores the search text it is told, and the item method joins that text to a fixed name each time
// a row is asked for. Row texts are written to one static buffer shared by all clients, so a
// caller must use or copy a text before asking for the next. The other "results_" methods give
// colours and a row height, or answer that a row has no file, drag source or preview.
struct t_objectsearch {
    object ob;
    object* watched;
    object* list;
    symbol* searchtext;
};

// Stays null until registration succeeds; objectsearch_new allocates from it, and the init
// function uses it to detect a repeated call.
kivclass* s_objectsearch_class = nullptr;
// The text of the last row asked for, shared by every client.
char s_objectsearch_row[512];

void* objectsearch_new(symbol*, t_atom_long, atom*)
{
    auto* x = static_cast<t_objectsearch*>(object_alloc(s_objectsearch_class));
    if (!x)
        return nullptr;
    x->watched = nullptr;
    x->list = nullptr;
    // The search text is never null, because the item method reads its name without a check;
    // notify keeps to this by turning null data into the empty symbol.
    x->searchtext = gensym("");
    return x;
}

void objectsearch_free(t_objectsearch* x)
{
    if (x->watched)
        object_detach_byptr(x, x->watched);
    x->watched = nullptr;
}

t_kiv_err objectsearch_notify(t_objectsearch* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == gensym("free") && sender == x->watched) {
        // The pointer is cleared as well, so objectsearch_free does not detach from an object that
        // is gone.
        object_detach_byptr(x, x->watched);
        x->watched = nullptr;
        return 0;
    }
    // The sender is not checked: any object that sends this message sets the text.
    if (msg == gensym("searchtext")) {
        x->searchtext = data ? static_cast<symbol*>(data) : gensym("");
        if (x->list)
            object_method(x->list, gensym("refresh"));
    }
    return 0;
}

void objectsearch_count(t_objectsearch*, t_atom_long* n)
{
    // This count must agree with the kNames table and the row limit in objectsearch_getitem.
    if (n)
        *n = 3;
}

void objectsearch_getitem(t_objectsearch* x, t_atom_long row, t_atom_long, char** text, char** file, char** second,
                          char*)
{
    static const char* const kNames[] = {"huey", "dewey", "louie"};
    // The bounds check keeps the table from being read outside its three names; other rows get
    // "quack".
    const char* name = row >= 0 && row < 3 ? kNames[row] : "quack";
    // Row 1 with the search text "abc" gives "dewey_abc". Longer results are cut to 511
    // characters.
    std::snprintf(s_objectsearch_row, sizeof s_objectsearch_row, "%s_%s", name, x->searchtext->name);
    if (text)
        *text = s_objectsearch_row;
    // File and second text share this one empty string, so callers always receive a valid pointer.
    static char empty[1] = "";
    if (file)
        *file = empty;
    if (second)
        *second = empty;
}

void objectsearch_itemcolors(t_objectsearch*, t_atom_long row, t_atom_long selected, t_jrgba* background,
                             t_jrgba* border, t_jrgba* text)
{
    // Even rows take the light colour and odd rows the dark one, giving stripes. Selection does
    // not change the background.
    if (background)
        jcolor_getcolor(gensym(row % 2 == 0 ? "objectsearch_results_lightrowbg" : "objectsearch_results_darkrowbg"),
                        background, nullptr);
    // The border starts fully transparent, so only a selected row shows one.
    if (border) {
        *border = t_jrgba{0, 0, 0, 0};
        if (selected)
            jcolor_getcolor(gensym("patcher_box_selection"), border, nullptr);
    }
    if (text)
        jcolor_getcolor(gensym("objectsearch_results_textcolor"), text, nullptr);
}

void objectsearch_rowfilename(t_objectsearch*, t_atom_long, char** name)
{
    static char empty[1] = "";
    // An empty string, not null, says that the row has no file.
    if (name)
        *name = empty;
}

void objectsearch_getdrag(t_objectsearch*, t_atom_long, object** source)
{
    // A null source means there is nothing to drag.
    if (source)
        *source = nullptr;
}

void objectsearch_previewcomponent(t_objectsearch*, t_atom_long, void** component)
{
    if (component)
        *component = nullptr;
}

void objectsearch_getrowheight(t_objectsearch*, t_atom_long* height)
{
    if (height)
        *height = 22;
}

// Double clicks and selections are both registered to this empty method, so the messages are
// accepted without effect.
void objectsearch_nothing(t_objectsearch*, t_atom_long) {}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" void objectsearch_initclass(void)
{
    if (s_objectsearch_class)
        return;
    kivclass* c = class_new("objectsearch", as_method(&objectsearch_new), as_method(&objectsearch_free),
                            sizeof(t_objectsearch), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&objectsearch_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_count), "results_count", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_getitem), "results_getitem", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_itemcolors), "results_itemcolors", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_rowfilename), "results_rowfilename", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_getdrag), "results_getdrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_previewcomponent), "results_previewcomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_getrowheight), "results_getrowheight", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_nothing), "results_itemdblclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectsearch_nothing), "results_itemselected", atomtype_cant, 0);
    // If registration fails the class is freed and the static pointer stays null, so a later call
    // tries again.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_objectsearch_class = c;
}
