// The palettes the colour popup offers: the user's three palettes (kept in the simple
// preferences), palette files of the "palettes" folder, the host colour palettes and the
// global style's colours; the current palette, storing colours, import and export.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "colour/colorpopup_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jrgba.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::controls::colour {
namespace {

// Keeps one shared list of palette dictionaries, which the menu and the current index refer to by
// position. colorpopup_initpalettes rebuilds it in a fixed order: user palettes, folder files,
// host colours, style colours; an import goes on the end. Choosing a palette changes the index and
// the cached name, then hands the dictionary to the popup's grid. Storing a colour changes the
// current palette in memory, and colorpopup_saveuserpalettes copies the user palettes into the
// preferences.
constexpr long kCells = 30;

// Entries of list are borrowed, either from inside user or from owned, so nothing is freed through
// list.
struct Palettes {
    t_dictionary* user = nullptr;           // the user palettes dictionary ("palettes")
    std::vector<t_dictionary*> list;        // every palette, in menu order
    std::vector<t_dictionary*> owned;       // the palettes not inside `user`
    long index = 0;
    // Cached display name of the current palette; null makes colorpopup_getpalettename look it up
    // again.
    symbol* name = nullptr;
    t_colorpopup_simpleprefs simpleprefs = nullptr;
    t_colorpopup_filepanel filepanel = nullptr;
};

// Built at the first call, so the setters below work however early they are called.
Palettes& palettes()
{
    static Palettes p;
    return p;
}

symbol* sym_usercolors()
{
    static symbol* s = gensym("usercolors");
    return s;
}

// The flag makes the array free its objects along with itself: freeing a palette takes its cells
// with it, and freeing the user dictionary takes its palettes.
t_atomarray* new_owning_array()
{
    t_atomarray* a = atomarray_new(0, nullptr);
    atomarray_flags(a, ATOMARRAY_FLAG_OWNS_OBJECTS);
    return a;
}

// A palette of empty cells.
t_dictionary* new_cell_palette(const char* label)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("label"), gensym(label));
    t_atomarray* cells = new_owning_array();
    // Each cell has a dictionary of its own, to be filled in place later; a cell without
    // "colorinfo" is an empty one.
    for (long i = 0; i < kCells; ++i) {
        atom a;
        atom_setobj(&a, dictionary_new());
        atomarray_appendatom(cells, &a);
    }
    dictionary_appendatomarray(d, sym_usercolors(), reinterpret_cast<object*>(cells));
    return d;
}

// Writes eleven atoms: the colour at 0 to 3, the same colour again at 4 to 7, the mix name at 8
// and zeros at 9 and 10.
void set_colorinfo(t_dictionary* cell, const t_jrgba& c)
{
    atom av[11];
    jrgba_to_atoms(&c, av);
    jrgba_to_atoms(&c, av + 4);
    atom_setsym(av + 8, gensym("mix with black"));
    atom_setlong(av + 9, 0);
    atom_setfloat(av + 10, 0.0);
    dictionary_appendatoms(cell, gensym("colorinfo"), 11, av);
}

// The cell dictionary at the index of a palette's "usercolors", or null.
t_dictionary* palette_cell(t_dictionary* palette, long index)
{
    object* cells = nullptr;
    atom a;
    if (!palette || dictionary_getatomarray(palette, sym_usercolors(), &cells) != 0 || !cells ||
        atomarray_getindex(reinterpret_cast<t_atomarray*>(cells), index, &a) != 0)
        return nullptr;
    return popup_atomdictionary(&a);
}

// A missing entry counts as writable, and so does a null palette, so callers test for null
// themselves.
bool readonly(t_dictionary* palette)
{
    t_atom_long ro = 0;
    return palette && dictionary_getlong(palette, gensym("readonly"), &ro) == 0 && ro != 0;
}

// Tries the label, then the file name, then gives the empty symbol. The result is not null, and
// the menu code relies on that when it reads ->name directly.
symbol* display_name(t_dictionary* palette)
{
    symbol* s = nullptr;
    if (palette && dictionary_getsym(palette, gensym("label"), &s) == 0 && s)
        return s;
    if (palette && dictionary_getsym(palette, gensym("filename"), &s) == 0 && s)
        return s;
    return gensym("");
}

// The user palettes: the saved ones when the simple preferences hold a usable set, else three
// fresh ones.
t_dictionary* load_user_palettes()
{
    Palettes& p = palettes();
    if (p.simpleprefs) {
        object* saved = nullptr;
        t_dictionary* prefs = p.simpleprefs();
        // A saved set counts only when its "palettes" entry is an atom array. The caller gets a
        // clone, so edits stay out of the preferences until colorpopup_saveuserpalettes, and
        // freeing the user dictionary leaves the preferences alone.
        if (prefs && dictionary_getdictionary(prefs, gensym("userpalettes"), &saved) == 0 && saved &&
            dictionary_entryisatomarray(reinterpret_cast<t_dictionary*>(saved), gensym("palettes")))
            return dictionary_clone(reinterpret_cast<t_dictionary*>(saved));
    }
    t_dictionary* user = dictionary_new();
    t_atomarray* list = new_owning_array();
    for (long i = 1; i <= 3; ++i) {
        char label[64];
        std::snprintf(label, sizeof label, "user palette %ld", i);
        atom a;
        atom_setobj(&a, new_cell_palette(label));
        atomarray_appendatom(list, &a);
    }
    dictionary_appendatomarray(user, gensym("palettes"), reinterpret_cast<object*>(list));
    return user;
}

// Being in list makes the palette selectable, and being in owned gets it freed. The palettes
// inside the user dictionary must not come through here, or they would be freed twice.
void add_owned(t_dictionary* d)
{
    palettes().list.push_back(d);
    palettes().owned.push_back(d);
}

// A ".kivpalette" file: kept when it has "usercolors".
t_dictionary* read_palette_file(const char* name, short path)
{
    t_dictionary* d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d)
        return nullptr;
    if (!dictionary_hasentry(d, sym_usercolors())) {
        object_free(d);
        return nullptr;
    }
    return d;
}

void add_folder_palettes(short folder)
{
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, 0)) {
        t_dictionary* d = nullptr;
        // The two suffixes share ".kivpa" but neither contains the other, so the order of the
        // tests does not matter. A file with neither leaves d null and is skipped.
        if (std::strstr(name, ".kivpat"))
            d = colorpopup_readpatcherpalette(name, folder);
        else if (std::strstr(name, ".kivpalette"))
            d = read_palette_file(name, folder);
        if (d)
            add_owned(d);
    }
    path_closefolder(state);
}

void add_host_palettes()
{
    const long count = host_color_count();
    // With 65 colours, 65 / 30 + 1 gives three palettes. Each asks for thirty indices, the last
    // for 60 to 89, so host_color_rgba also has to answer indices past the count.
    for (long n = 0; n < count / kCells + 1; ++n) {
        t_dictionary* d = dictionary_new();
        std::vector<atom> colours(static_cast<size_t>(kCells * 4));
        for (long i = 0; i < kCells; ++i) {
            const t_jrgba c = host_color_rgba(n * kCells + i);
            // Colour i starts at atom i * 4, so colour 2 fills atoms 8 to 11.
            jrgba_to_atoms(&c, colours.data() + i * 4);
        }
        // These palettes hold one flat "colors" list instead of "usercolors" cells, so
        // palette_cell finds nothing in them.
        dictionary_appendatoms(d, gensym("colors"), static_cast<long>(colours.size()), colours.data());
        dictionary_appendlong(d, gensym("count"), kCells);
        char label[128];
        std::snprintf(label, sizeof label, str_tr("Arvo Colors %d"), static_cast<int>(n));
        dictionary_appendsym(d, gensym("label"), gensym(label));
        dictionary_appendlong(d, gensym("readonly"), 1);
        add_owned(d);
    }
}

void add_style_palette()
{
    t_dictionary* d = new_cell_palette("Style Colors");
    dictionary_appendlong(d, gensym("readonly"), 1);
    // Without a global style the palette is still added, with all its cells empty.
    if (t_style* global = style_getglobal()) {
        t_atom_long count = 0;
        symbol** names = nullptr;
        object_attr_getnames(global, &count, &names);
        long cell = 0;
        for (t_atom_long i = 0; i < count && cell < kCells; ++i) {
            // Picks out the colour attributes by their "style" mark of "rgba", the same mark the
            // colour editor puts on its own attributes.
            if (object_attr_attr_getsym(global, names[i], gensym("style")) != gensym("rgba"))
                continue;
            t_jrgba c{0, 0, 0, 1};
            long ac = 0;
            atom* av = nullptr;
            // cell moves on only when a colour was read, so an attribute that fails leaves no gap
            // among the cells.
            if (object_attr_getvalueof(global, names[i], &ac, &av) == 0 && atoms_to_jrgba(ac, av, &c) == 0)
                set_colorinfo(palette_cell(d, cell++), c);
            if (av)
                sysmem_freeptr(av);
        }
        if (names)
            sysmem_freeptr(names);
    }
    add_owned(d);
}

// The support folder comes before the application folder; 0 means neither has "palettes", and the
// folder step is then skipped.
short palettes_folder()
{
    short folder = 0;
    for (const short base : {path_getsupportpath(), path_getapppath()})
        if (base && path_getpath(base, "palettes", &folder) == 0)
            return folder;
    return 0;
}

// The file panel: the toolkit's synchronous chooser, the name split into file and folder.
short toolkit_filepanel(char* name, short* path, long save)
{
    juce::FileChooser chooser(save ? str_tr("Export") : str_tr("Import"), juce::File(), "*.kivpalette");
    const bool chosen = save ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen();
    if (!chosen)
        return 1;
    juce::File file = chooser.getResult();
    // Any other extension is replaced on export: "warm" and "warm.txt" both become
    // "warm.kivpalette".
    if (save && !file.hasFileExtension("kivpalette"))
        file = file.withFileExtension("kivpalette");
    if (!file.getParentDirectory().isDirectory())
        return 1;
    char filename[MAX_FILENAME_CHARS] = "";
    if (path_frompathname(file.getParentDirectory().getFullPathName().toRawUTF8(), path, filename) != 0)
        return 1;
    // The caller's buffer must hold MAX_FILENAME_CHARS; a longer name is cut to fit.
    std::snprintf(name, MAX_FILENAME_CHARS, "%s", file.getFileName().toRawUTF8());
    return 0;
}

// A result of 0 means a file was chosen and name and path are filled in; anything else ends the
// import or export. A panel set from outside has to keep to this.
short run_filepanel(char* name, short* path, long save)
{
    Palettes& p = palettes();
    return p.filepanel ? p.filepanel(name, path, save) : toolkit_filepanel(name, path, save);
}

// The cached name is renewed first because colorpopup_setpalette shows it; otherwise the popup
// would go on showing the former palette's name. With a null popup the name is still renewed.
void show_current(object* popup)
{
    Palettes& p = palettes();
    p.name = display_name(colorpopup_getpalette(p.index));
    colorpopup_setpalette(popup);
}

}  // namespace

}  // namespace kiv::controls::colour

using namespace kiv::controls::colour;

extern "C" {

// Takes effect at the next load or save; palettes already loaded are not read again.
void colorpopup_setsimpleprefs(t_colorpopup_simpleprefs fn)
{
    palettes().simpleprefs = fn;
}

// Null brings back the toolkit's own chooser.
void colorpopup_setfilepanel(t_colorpopup_filepanel fn)
{
    palettes().filepanel = fn;
}

// Frees the owned palettes one by one and the user palettes through their dictionary, then empties
// the list that borrowed from both. Pointers from colorpopup_getpalette are invalid afterwards.
// The two callbacks are kept, so colorpopup_initpalettes can still use them.
void colorpopup_freepalettes(void)
{
    Palettes& p = palettes();
    for (t_dictionary* d : p.owned)
        object_free(d);
    if (p.user)
        object_free(p.user);
    p.user = nullptr;
    p.owned.clear();
    p.list.clear();
    p.index = 0;
    p.name = nullptr;
}

// Frees the old set first, so colours stored since the last colorpopup_saveuserpalettes are lost
// and the index returns to 0.
void colorpopup_initpalettes(void)
{
    colorpopup_freepalettes();
    Palettes& p = palettes();
    p.user = load_user_palettes();
    object* list = nullptr;
    if (dictionary_getatomarray(p.user, gensym("palettes"), &list) == 0 && list) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(list), &ac, &av);
        // The list takes pointers into the user dictionary, so storing a colour changes that
        // dictionary directly. Atoms that hold no dictionary are passed over.
        for (long i = 0; i < ac; ++i)
            if (t_dictionary* d = popup_atomdictionary(av + i))
                p.list.push_back(d);
    }
    if (const short folder = palettes_folder())
        add_folder_palettes(folder);
    add_host_palettes();
    add_style_palette();
}

long colorpopup_palettecount(void)
{
    return static_cast<long>(palettes().list.size());
}

// Null for an index out of range, which covers every index while the list is empty. The dictionary
// stays owned by the palette set.
t_dictionary* colorpopup_getpalette(long index)
{
    const auto& list = palettes().list;
    return index >= 0 && index < static_cast<long>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

void colorpopup_getpalettenames(long* count, symbol*** names)
{
    const auto& list = palettes().list;
    *count = static_cast<long>(list.size());
    *names = reinterpret_cast<symbol**>(sysmem_newptr(sizeof(symbol*) * (list.size() + 1)));
    for (size_t i = 0; i < list.size(); ++i)
        (*names)[i] = display_name(list[i]);
}

long colorpopup_getpaletteindex(void)
{
    return palettes().index;
}

symbol* colorpopup_getpalettename(void)
{
    Palettes& p = palettes();
    if (!p.name)
        p.name = display_name(colorpopup_getpalette(p.index));
    return p.name;
}

// An index out of range leaves the choice as it was. No popup is touched, so an open one needs
// colorpopup_setpalette afterwards.
void colorpopup_selectpalette(long index)
{
    if (!colorpopup_getpalette(index))
        return;
    palettes().index = index;
    palettes().name = display_name(colorpopup_getpalette(index));
}

// Makes a read-only palette from a patcher file: each box with a "bgcolor" gives one colour, in
// box order. A box without one, whose varname is "label", gives the palette's label through its
// text.
t_dictionary* colorpopup_readpatcherpalette(const char* filename, short path)
{
    t_dictionary* file = nullptr;
    if (dictionary_read(filename, path, &file) != 0 || !file)
        return nullptr;
    object* patcher = nullptr;
    object* boxes = nullptr;
    if (dictionary_getdictionary(file, gensym("patcher"), &patcher) != 0 || !patcher ||
        dictionary_getatomarray(reinterpret_cast<t_dictionary*>(patcher), gensym("boxes"), &boxes) != 0 || !boxes) {
        object_free(file);
        return nullptr;
    }
    t_dictionary* d = dictionary_new();
    std::vector<atom> colours;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(boxes), &ac, &av);
    for (long i = 0; i < ac; ++i) {
        object* box = nullptr;
        t_dictionary* entry = popup_atomdictionary(av + i);
        if (!entry || dictionary_getdictionary(entry, gensym("box"), &box) != 0 || !box)
            continue;
        auto* b = reinterpret_cast<t_dictionary*>(box);
        if (dictionary_hasentry(b, gensym("bgcolor"))) {
            t_jrgba c{1, 1, 1, 1};
            long cc = 0;
            atom* cv = nullptr;
            // A colour that cannot be read becomes white instead of being dropped, so the colours
            // after it keep their places.
            if (dictionary_getatoms(b, gensym("bgcolor"), &cc, &cv) != 0 || atoms_to_jrgba(cc, cv, &c) != 0)
                c = t_jrgba{1, 1, 1, 1};
            // Grows by one colour and writes into the new end: with 8 atoms held, the size becomes
            // 12 and the colour goes to atoms 8 to 11.
            colours.resize(colours.size() + 4);
            jrgba_to_atoms(&c, colours.data() + colours.size() - 4);
            continue;
        }
        symbol* varname = nullptr;
        if (dictionary_getsym(b, gensym("varname"), &varname) == 0 && varname == gensym("label")) {
            symbol* text = nullptr;
            if (dictionary_getsym(b, gensym("text"), &text) != 0 || !text)
                text = symbol_unique();
            dictionary_appendsym(d, gensym("label"), text);
        }
    }
    if (!colours.empty())
        dictionary_appendatoms(d, gensym("colors"), static_cast<long>(colours.size()), colours.data());
    dictionary_appendlong(d, gensym("count"), static_cast<t_atom_long>(colours.size() / 4));
    // display_name falls back on this when no box gave a label.
    dictionary_appendsym(d, gensym("filename"), gensym(filename));
    dictionary_appendlong(d, gensym("readonly"), 1);
    // Freed only now, because the boxes read above belong to it.
    object_free(file);
    return d;
}

// Item ids are list positions plus one: with seven palettes, 1 to 7 choose a palette, 8 imports
// and 9 exports. colorpopup_palettemenu_choose works the ids out again from the current count, so
// the list must not change between building the menu and choosing.
t_jpopupmenu* colorpopup_palettemenu(void)
{
    Palettes& p = palettes();
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    const long n = colorpopup_palettecount();
    for (long i = 0; i < n; ++i)
        jpopupmenu_additem(menu, i + 1, display_name(p.list[static_cast<size_t>(i)])->name, nullptr,
                           i == p.index, 0, nullptr);
    jpopupmenu_addseparator(menu);
    jpopupmenu_additem(menu, n + 1, str_tr("Import..."), nullptr, 0, 0, nullptr);
    t_dictionary* current = colorpopup_getpalette(p.index);
    if (current && !readonly(current)) {
        char text[512];
        std::snprintf(text, sizeof text, str_tr("Export %s..."), display_name(current)->name);
        jpopupmenu_additem(menu, n + 2, text, nullptr, 0, 0, nullptr);
    }
    return menu;
}

// An id outside the menu's range, such as 0, does nothing. Import and export leave the current
// palette as it is.
void colorpopup_palettemenu_choose(object* popup, long item)
{
    const long n = colorpopup_palettecount();
    if (item >= 1 && item <= n) {
        palettes().index = item - 1;
        show_current(popup);
    } else if (item == n + 1) {
        colorpopup_importpalette();
    } else if (item == n + 2) {
        colorpopup_exportpalette();
    }
}

void colorpopup_setpalette(object* popup)
{
    auto* x = reinterpret_cast<t_colorpopup*>(popup);
    if (!x)
        return;
    popup_settext(x->palettename, std::string(colorpopup_getpalettename()->name) + down_arrow());
    // When the index has no palette, the grid keeps what it was showing.
    if (t_dictionary* d = colorpopup_getpalette(palettes().index); d && x->grid) {
        object_method(x->grid, gensym("palette"), d);
    }
}

// Stops at the last palette without wrapping round, but refreshes the popup even then.
void colorpopup_nextpalette(object* popup)
{
    Palettes& p = palettes();
    if (p.index + 1 < colorpopup_palettecount())
        ++p.index;
    show_current(popup);
}

void colorpopup_previouspalette(object* popup)
{
    Palettes& p = palettes();
    if (p.index > 0)
        --p.index;
    show_current(popup);
}

// Goes on the end of the list without being selected, so existing positions stay valid. It lasts
// until the palettes are next freed. A cancelled panel and an unusable file both give -1.
long colorpopup_importpalette(void)
{
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    if (run_filepanel(name, &path, 0) != 0)
        return -1;
    t_dictionary* d = read_palette_file(name, path);
    if (!d)
        return -1;
    add_owned(d);
    return 0;
}

long colorpopup_exportpalette(void)
{
    t_dictionary* current = colorpopup_getpalette(palettes().index);
    if (!current || readonly(current))
        return -1;
    char name[MAX_FILENAME_CHARS];
    std::snprintf(name, sizeof name, "%s", str_tr("untitled"));
    short path = 0;
    if (run_filepanel(name, &path, 1) != 0)
        return -1;
    // The label is the file name up to its last dot: "warm.kivpalette" gives "warm", and
    // "a.b.kivpalette" gives "a.b".
    std::string label = name;
    if (const auto dot = label.rfind('.'); dot != std::string::npos)
        label.erase(dot);
    // The new label goes on a clone, so the palette in the list keeps its own name.
    t_dictionary* copy = dictionary_clone(current);
    dictionary_appendsym(copy, gensym("label"), gensym(label.c_str()));
    const t_kiv_err err = dictionary_write(copy, name, path);
    object_free(copy);
    if (err != 0)
        error("colorpopup: could not export palette %s (error %ld)", name, static_cast<long>(err));
    return err;
}

// Copies one grid cell into the same cell of the current palette. A palette from a file can be
// changed too unless it is read-only, but colorpopup_saveuserpalettes does not save that change.
void colorpopup_storecolorinuserpalette(object* popup, long cell)
{
    auto* x = reinterpret_cast<t_colorpopup*>(popup);
    t_dictionary* palette = colorpopup_getpalette(palettes().index);
    if (!x || !x->grid || !palette || readonly(palette))
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_method(x->grid, gensym("getcolorinfo"), reinterpret_cast<void*>(static_cast<t_atom_long>(cell)), &ac, &av);
    if (t_dictionary* d = palette_cell(palette, cell)) {
        // An empty answer from the grid removes the entry, so clearing a cell there empties it in
        // the palette as well.
        if (ac > 0 && av)
            dictionary_appendatoms(d, gensym("colorinfo"), static_cast<long>(ac), av);
        else
            dictionary_deleteentry(d, gensym("colorinfo"));
        x->palettes_changed = 1;
    }
    if (av)
        sysmem_freeptr(av);
}

// Stores a clone, so later edits to the user palettes do not reach the preferences until the next
// call. Without a preferences callback or loaded user palettes nothing happens.
void colorpopup_saveuserpalettes(void)
{
    Palettes& p = palettes();
    t_dictionary* prefs = p.simpleprefs ? p.simpleprefs() : nullptr;
    if (!prefs || !p.user)
        return;
    dictionary_deleteentry(prefs, gensym("userpalettes"));
    dictionary_appenddictionary(prefs, gensym("userpalettes"), reinterpret_cast<object*>(dictionary_clone(p.user)));
}

}  // extern "C"
