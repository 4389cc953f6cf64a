// The "photogrid" box: its class, attributes and messages, and the loading of results from its
// controller one per main-thread queue run.
#include <cstring>
#include <string>

#include "browser/photogrid.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jdrag.h"
#include "kiv/jrgba.h"
#include "kiv/jstacking.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/visible_view.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kPhotogridBoxFlags = 67;

// Stays null until photogrid2_initclass has registered the class; photogrid_new makes no box while
// it is null.
kivclass* s_photogrid_class = nullptr;

// Sends a message to an object by name with up to six arguments, filling the unused places with
// null. Integers go through photogrid_word to travel in the pointer slots.
void* tell(object* o, const char* message, void* a = nullptr, void* b = nullptr, void* c = nullptr,
           void* d = nullptr, void* e = nullptr, void* f = nullptr)
{
    return object_method_imp(o, gensym(message), a, b, c, d, e, f, nullptr, nullptr);
}

// The folder and file name of a result joined, or empty when either is missing or the joined
// path does not fit the path buffer.
std::string result_path(t_dictionary* result)
{
    object* metadata = nullptr;
    symbol* filename = nullptr;
    symbol* folder = nullptr;
    // The order matters: the folder is read from the nested metadata dictionary, so that must be
    // found before its "path" is asked for. The first failing lookup ends the chain with an empty
    // path.
    if (dictionary_getdictionary(result, gensym("metadata"), &metadata) != 0 || !metadata ||
        dictionary_getsym(result, gensym("filename"), &filename) != 0 || !filename ||
        dictionary_getsym(reinterpret_cast<t_dictionary*>(metadata), gensym("path"), &folder) != 0 || !folder)
        return {};
    std::string joined = std::string(folder->name) + "/" + filename->name;
    // Strictly less, so that the terminating null still fits: a joined path of exactly
    // MAX_PATH_CHARS characters is refused.
    return joined.size() < MAX_PATH_CHARS ? joined : std::string{};
}

// Loads one result per run and queues itself again, so the main thread can do other work between
// tiles. With 3 results, runs one to three handle indices 0, 1 and 2, and the fourth sends
// "results_refreshed". With no results the first run already sends it.
void photogrid_load_step(t_photogrid2* x)
{
    // Returning without setting the queue element again is what ends the loading when the
    // controller has gone.
    if (!x->controller)
        return;
    if (x->next_result >= x->result_count) {
        object_notify(x, gensym("results_refreshed"), nullptr);
        return;
    }
    const t_atom_long index = x->next_result;
    auto* result = static_cast<t_dictionary*>(tell(x->controller, "getnthresult", photogrid_word(index)));
    const std::string joined = result ? result_path(result) : std::string{};
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    // A result without a usable path or file, or a box without a grid, gets no tile, but the index
    // still advances below. If result 1 is skipped, the tile of result 2 still carries index 2,
    // which the controller needs to find it.
    if (!joined.empty() && path_frompathname(joined.c_str(), &path, name) == 0 && x->grid) {
        PhotoGrid2ContentComponent& content = x->grid->content();
        // A cached tile shown in another grid (or already in this one) stays there; this
        // result then gets a tile of its own.
        if (Photo2Component* cached = photogrid_cached_tile(joined); cached && !cached->getParentComponent()) {
            content.addCachedTile(cached, static_cast<int>(index));
        } else if (cached) {
            content.addItem(juce::String::fromUTF8(name), path, static_cast<int>(index));
        } else {
            auto tile = std::make_unique<Photo2Component>(&content, content.tileCount(), juce::String::fromUTF8(name),
                                                          path);
            // The plain pointer is taken before the move, because the cache becomes the owner and
            // the content is handed a tile it does not own.
            Photo2Component* made = tile.get();
            photogrid_cache_tile(joined, std::move(tile));
            content.addCachedTile(made, static_cast<int>(index));
        }
        x->grid->resized();
    }
    // Advanced for skipped results too; otherwise one bad result would be tried again without end.
    x->next_result = index + 1;
    qelem_set(x->loading_step);
}

// Stops the loading and drops the controller. The methods that forward to it test the pointer and
// then do nothing, and photogrid_acceptsdrag begins to accept files.
void photogrid_forget_controller(t_photogrid2* x)
{
    if (x->loading_step)
        qelem_unset(x->loading_step);
    x->controller = nullptr;
}

// Watches for the end of the controller, whose notifications arrive because photogrid_new attached
// to it. Every message, "free" included, still goes on to jbox_notify.
t_kiv_err photogrid_notify(t_photogrid2* x, symbol* s, symbol* msg, void* sender, void* data)
{
    if (msg == gensym("free") && sender && sender == x->controller)
        photogrid_forget_controller(x);
    return jbox_notify(&x->b, s, msg, sender, data);
}

void photogrid_vis(t_photogrid2* x, object* view)
{
    kiv::controls::box_follow_visible_view(x, x->visible_view, view);
}

void photogrid_invis(t_photogrid2* x, object* view)
{
    kiv::controls::box_unfollow_view(x, x->visible_view, view);
}

// Makes a grid for a new view and makes it the current one. The views map owns the grid; x->grid
// merely points at one of its entries, so the two must be changed together.
void photogrid_newpatcherview(t_photogrid2* x, object* view)
{
    if (!view)
        return;
    void* ignored = nullptr;
    object_method(view, gensym("getcomponent"), &ignored);
    auto grid = std::make_unique<PhotoGrid2Component>(x, view);
    grid->setVisible(true);
    grid->content().selection().setMultiSelect(x->multiselect != 0);
    // Read from the pointer before the map takes over ownership, which leaves the local pointer
    // empty.
    x->grid = grid.get();
    (*x->views)[view] = std::move(grid);
    object_method(view, gensym("setcontainedcomponent"), x, x->grid);
}

// The view's grid goes with it: later messages never reach a freed component.
void photogrid_freepatcherview(t_photogrid2* x, object* view)
{
    const auto found = x->views->find(view);
    if (found == x->views->end())
        return;
    // Ownership moves to a local, so the component is destroyed at the end of the function, after
    // its map entry has gone and x->grid points elsewhere. Code run by its destructor finds no
    // trace of it in the box.
    std::unique_ptr<PhotoGrid2Component> grid = std::move(found->second);
    x->views->erase(found);
    // If the current grid is the one that goes, the last entry in the map's key order takes its
    // place, which need not be the newest view. With no views left it is null, and the other
    // methods test for that.
    if (x->grid == grid.get())
        x->grid = x->views->empty() ? nullptr : x->views->rbegin()->second.get();
}

// Adds a tile for a file found by name; both the "additem" message and a dropped file end up here.
// Null, overlong or unknown names are ignored without a report.
void photogrid_add_named(t_photogrid2* x, const char* text)
{
    // The length test must come before the strcpy below: a name of MAX_FILENAME_CHARS characters
    // would leave no room for the terminating null.
    if (!text || std::strlen(text) >= MAX_FILENAME_CHARS)
        return;
    char name[MAX_FILENAME_CHARS];
    std::strcpy(name, text);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0 || !x->grid)
        return;
    x->grid->content().addItem(juce::String::fromUTF8(name), path);
    x->grid->resized();
}

void photogrid_additem(t_photogrid2* x, symbol* s)
{
    photogrid_add_named(x, s ? s->name : nullptr);
}

// Files may be dropped when the box has no controller; with one, the tiles stand for its results.
t_atom_long photogrid_acceptsdrag(t_photogrid2* x, void*, void*)
{
    return x->controller ? 0 : 1;
}

void photogrid_dragdrop(t_photogrid2* x, t_jdrag* drag)
{
    if (drag)
        photogrid_add_named(x, jdrag_getitemstring(drag, 0, 0, 0));
}

// Empties the grid and starts loading afresh from the controller. It returns before the tiles
// arrive: they come from photogrid_load_step, and "results_refreshed" marks the end.
void photogrid_refresh(t_photogrid2* x)
{
    if (!x->grid || !x->controller)
        return;
    x->grid->content().clearTiles();
    x->grid->setViewPosition(0, 0);
    // Starts at 0, so a controller that leaves the count unwritten gives an empty grid.
    t_atom_long count = 0;
    tell(x->controller, "results_count", &count);
    x->result_count = count;
    // Going back to 0 also restarts a load that was still under way, as the step reads its
    // position from here on each run.
    x->next_result = 0;
    qelem_set(x->loading_step);
    // Results count from 0, so -1 tells the controller that no item is selected any more.
    tell(x->controller, "results_itemselected", photogrid_word(-1));
}

// Passes presses on to the controller and drops releases, for which the tile sends no down flag. A
// double click gives two messages: "results_itemselected" for the first press and
// "results_itemdblclick" for the second.
void photogrid_mouse(t_photogrid2* x, t_atom_long index, t_atom_long clicks, t_atom_long down)
{
    if (!down || !x->controller)
        return;
    tell(x->controller, clicks >= 2 ? "results_itemdblclick" : "results_itemselected", photogrid_word(index));
}

void photogrid_mousetrack(t_photogrid2* x, t_atom_long index)
{
    if (x->controller)
        tell(x->controller, "results_displayinfo", photogrid_word(index));
}

void photogrid_getdrag(t_photogrid2* x, t_atom_long index, object** out)
{
    if (x->controller)
        tell(x->controller, "results_getdrag", photogrid_word(index), out);
}

// Without a controller the two text pointers are left as they were, so the caller must set them
// beforehand.
void photogrid_gettext(t_photogrid2* x, t_atom_long index, const char** title, const char** second)
{
    if (!x->controller)
        return;
    // Gives the controller somewhere to write its last output; the value is not used here.
    char flag = 0;
    tell(x->controller, "results_getitem", photogrid_word(index), photogrid_word(0), title, nullptr, second, &flag);
}

void photogrid_refreshpreview(t_photogrid2* x)
{
    if (!x->grid)
        return;
    // The previewing index may have no tile, in which case nothing is repainted.
    if (Photo2Component* tile = x->grid->content().tile(x->grid->content().previewingIndex()))
        tile->repaint();
}

void photogrid_contextmenu(t_photogrid2* x, t_atom_long index, t_atom_long chosen)
{
    if (x->controller)
        tell(x->controller, "results_contextmenu", photogrid_word(index), photogrid_word(chosen));
}

void photogrid_getcontextmenu(t_photogrid2* x, t_atom_long index, t_atom_long* count, symbol*** items)
{
    if (x->controller)
        tell(x->controller, "results_getcontextmenu", photogrid_word(index), count, items);
}

// Turns the controller's click screen off for the length of a drag; photogrid_dragend turns it on
// again.
void photogrid_dragstart(t_photogrid2* x)
{
    if (x->controller)
        tell(x->controller, "enableclickscreen", photogrid_word(0));
}

// Also reached by a plain click, since a tile sends "dragend" on mouse-up whether or not a drag
// began.
void photogrid_dragend(t_photogrid2* x)
{
    if (x->controller)
        tell(x->controller, "enableclickscreen", photogrid_word(1));
}

// Getter of the "selected" attribute: one integer atom per selected tile, in rising order as the
// sparse set keeps them.
t_kiv_err photogrid_getselected(t_photogrid2* x, void*, t_atom_long* ac, atom** av)
{
    const juce::SparseSet<int> none;
    const juce::SparseSet<int>& set = x->grid ? x->grid->content().selection().selected() : none;
    char allocated = 0;
    // At least one atom is requested, so an empty selection still yields an array. The count is
    // then set to the true size, which may be 0.
    if (atom_alloc_array(set.size() > 0 ? set.size() : 1, ac, av, &allocated) != 0)
        return -1;
    *ac = set.size();
    for (int i = 0; i < set.size(); ++i)
        atom_setlong(*av + i, set[i]);
    return 0;
}

// Setter of the "selected" attribute: replaces the whole selection. An empty or null list
// therefore deselects everything.
t_kiv_err photogrid_setselected(t_photogrid2* x, void*, t_atom_long ac, atom* av)
{
    juce::SparseSet<int> set;
    for (t_atom_long i = 0; i < ac && av; ++i) {
        const t_atom_long v = atom_getlong(av + i);
        // Ranges exclude their end, so index 4 is added as 4 to 5. INT_MAX is refused because
        // adding 1 to it would overflow, and negative values name no tile.
        if (v >= 0 && v < INT_MAX)
            set.addRange({static_cast<int>(v), static_cast<int>(v) + 1});
    }
    if (x->grid)
        x->grid->content().setSelectedItems(set);
    return 0;
}

// Builds a box from its dictionary. The fields get their defaults first, then the saved attributes
// overwrite them, and the controller is looked up last because its name is one of those
// attributes.
void* photogrid_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_photogrid_class || !d)
        return nullptr;
    auto* x = static_cast<t_photogrid2*>(object_alloc(s_photogrid_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kPhotogridBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->grid = nullptr;
    x->visible_view = nullptr;
    x->controller = nullptr;
    // Allocated by hand, because object_alloc runs no C++ constructors; photogrid_free deletes it.
    x->views = new std::map<object*, std::unique_ptr<PhotoGrid2Component>>;
    x->kind = gensym("");
    x->itemsize = 80;
    x->centeringmode = 1;
    x->scalingmode = 0;
    x->playpreview = 0;
    x->readpending = 0;
    x->multiselect = 1;
    x->imagesupplier = nullptr;
    x->imagebgcolor = t_jrgba{0, 0, 0, 0};
    x->result_count = 0;
    x->next_result = 0;
    x->loading_step = nullptr;
    // Must follow the defaults above, which would otherwise wipe out the saved values.
    attr_dictionary_process(x, d);
    if (x->controllername && x->controllername != gensym("")) {
        // The controller is the object bound to the name at this moment. If there is none yet, the
        // box stays without a controller.
        x->controller = static_cast<object*>(x->controllername->binding);
        if (x->controller)
            object_attach_byptr_register(x, x->controller, gensym("nobox"));
    }
    jbox_ready(&x->b);
    x->loading_step = qelem_new(x, reinterpret_cast<t_qelem_fn>(&photogrid_load_step));
    return x;
}

// Takes the box apart: it first detaches from the objects that could still notify it and frees the
// queue element, so no load step can run on a freed box.
void photogrid_free(t_photogrid2* x)
{
    if (x->visible_view)
        object_detach_byptr(x, x->visible_view);
    if (x->controller)
        object_detach_byptr(x, x->controller);
    if (x->loading_step)
        qelem_free(x->loading_step);
    x->loading_step = nullptr;
    x->controller = nullptr;
    jbox_free(&x->b);
    // Cleared before the map is deleted, because it points at a grid the map owns.
    x->grid = nullptr;
    delete x->views;
    x->views = nullptr;
}

// Adds an attribute kept directly in a field of the box. The type name must match the field's
// size, as access goes by offset alone.
void add_attr(kivclass* c, const char* name, const char* type, long offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

}  // namespace

// Finds the grid a box shows in a given view, or null. The class name is tested first because the
// cast below is valid for photogrid boxes alone.
PhotoGrid2Component* photogrid_view_of(object* box, object* patcherview)
{
    if (!box || object_classname(box) != gensym("photogrid"))
        return nullptr;
    auto* x = reinterpret_cast<t_photogrid2*>(box);
    const auto found = x->views->find(patcherview);
    return found == x->views->end() ? nullptr : found->second.get();
}

}  // namespace kiv::app::browser

using namespace kiv::app::browser;

// Registers the class once; later calls return 0 at once. After a failure the class pointer is
// still null, so the call can be repeated.
t_kiv_err photogrid2_initclass()
{
    if (s_photogrid_class)
        return 0;
    kivclass* c = class_new("photogrid", as_method(&photogrid_new), as_method(&photogrid_free), sizeof(t_photogrid2),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    const struct {
        method m;
        const char* name;
    } cant[] = {
        {as_method(&photogrid_notify), "notify"},
        {as_method(&photogrid_vis), "patcherview_vis"},
        {as_method(&photogrid_invis), "patcherview_invis"},
        {as_method(&photogrid_newpatcherview), "newpatcherview"},
        {as_method(&photogrid_freepatcherview), "freepatcherview"},
        {as_method(&photogrid_acceptsdrag), "acceptsdrag"},
        {as_method(&photogrid_dragdrop), "dragdrop"},
        {as_method(&photogrid_mouse), "mouse"},
        {as_method(&photogrid_mousetrack), "mousetrack"},
        {as_method(&photogrid_getdrag), "getdrag"},
        {as_method(&photogrid_gettext), "gettext"},
        {as_method(&photogrid_refreshpreview), "refreshpreview"},
        {as_method(&photogrid_contextmenu), "contextmenu"},
        {as_method(&photogrid_getcontextmenu), "getcontextmenu"},
        {as_method(&photogrid_dragstart), "dragstart"},
        {as_method(&photogrid_dragend), "dragend"},
    };
    // Registered as "cant" because their arguments are raw pointers and words rather than atoms a
    // patch could send.
    for (const auto& m : cant)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    class_addmethod(c, as_method(&photogrid_additem), "additem", atomtype_symbol, 0);
    class_addmethod(c, as_method(&photogrid_refresh), "refresh", 0);
    // Both colours are four float64 values set through the same function and marked to repaint the
    // box on change; they differ in name and offset.
    for (const char* name : {"bgcolor", "imagebgcolor"}) {
        const long offset = std::strcmp(name, "bgcolor") == 0 ? offsetof(t_photogrid2, bgcolor)
                                                              : offsetof(t_photogrid2, imagebgcolor);
        class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                               as_method(&jgraphics_attr_setrgba), 0, offset));
        class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    }
    add_attr(c, "controllername", "symbol", offsetof(t_photogrid2, controllername));
    add_attr(c, "imagesupplier", "object", offsetof(t_photogrid2, imagesupplier));
    add_attr(c, "kind", "symbol", offsetof(t_photogrid2, kind));
    add_attr(c, "itemsize", "long", offsetof(t_photogrid2, itemsize));
    add_attr(c, "centeringmode", "char", offsetof(t_photogrid2, centeringmode));
    add_attr(c, "scalingmode", "char", offsetof(t_photogrid2, scalingmode));
    add_attr(c, "playpreview", "char", offsetof(t_photogrid2, playpreview));
    add_attr(c, "readpending", "char", offsetof(t_photogrid2, readpending));
    add_attr(c, "multiselect", "char", offsetof(t_photogrid2, multiselect));
    // This attribute has no field of its own: its value is read from and written to the current
    // grid's selection.
    class_addattr(c, attribute_new("selected", gensym("long"), 0, as_method(&photogrid_getselected),
                                   as_method(&photogrid_setselected)));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set after registration has succeeded, so photogrid_new never allocates from a class that was
    // freed above.
    s_photogrid_class = c;
    photogrid_make_tile_cache();
    return 0;
}
