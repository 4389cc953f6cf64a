// The interface colour editor ("coloreditor"): one attribute per interface colour, per off
// colour and per style default colour, each reading and writing the colour table or the global
// style; colour files save and load the whole set.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorwell.h"
#include "kiv/jdialog.h"
#include "kiv/jrgba.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/jstyle.h"
#include "kiv/jstylecolors.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;

// Builds a class whose attributes stand for colours. coloreditor_initclass adds the attributes,
// and the getter and setter shared by a group find their colour from the attribute's own name, so
// the object itself holds no colour. Saving walks the attribute names the object reports and
// writes their values to a dictionary file; loading feeds such a file back through the same
// setters. The class has to be registered before coloreditor_get can make the one shared object.
constexpr const char* kSuffix = ".kivcolors";

kivclass* s_class = nullptr;
object* s_editor = nullptr;
t_hashtab* s_offmap = nullptr; // "<id>_off" -> id
std::set<symbol*> s_added;     // attributes the class has
// Both folder ids are found on first use and then kept; 0 means not found yet, so a failed search
// is tried again at the next call.
short s_interfaces = 0;
short s_savefolder = 0;
// While this is null, saving asks for the name with default_namedialog.
t_coloreditor_namedialog s_namedialog = nullptr;

symbol* sym(const char* s)
{
    return gensym(s);
}

symbol* attr_name(void* attr)
{
    return static_cast<symbol*>(object_method(attr, sym("getname")));
}

// Gives the colour as four atoms. An array already in *av is offered for reuse with its *ac atoms;
// with a null *av the count starts at 0, so the caller's *ac is not read.
t_kiv_err answer(const t_jrgba& c, t_atom_long* ac, atom** av)
{
    long count = *av ? static_cast<long>(*ac) : 0;
    char allocated = 0;
    if (atom_alloc_array(4, &count, av, &allocated) != 0)
        return -1;
    *ac = 4;
    jrgba_to_atoms(&c, *av);
    return 0;
}

t_kiv_err color_get(object*, void* attr, t_atom_long* ac, atom** av)
{
    t_jcolor* c = jcolor_lookup(attr_name(attr));
    return c && ac && av ? answer(c->oncolor, ac, av) : -1;
}

// Fewer than three numbers are no colour: the value is left as it is.
t_kiv_err color_set(object*, void* attr, t_atom_long ac, atom* av)
{
    symbol* id = attr_name(attr);
    t_jcolor* c = jcolor_lookup(id);
    t_jrgba value{};
    if (!c || atoms_to_jrgba(ac, av, &value) != 0)
        return 0;
    // The table changes before the notice goes out, so a listener that looks the colour up on
    // hearing it finds the new value.
    c->oncolor = value;
    object_notify(sym("jcolor_id2color")->binding, sym("color_modified"), id);
    return 0;
}

// Goes back from the "_off" attribute name to the plain id, which is what the colour table is
// searched by. Null when the map is not made yet, the name is not in it or the table lacks the id.
t_jcolor* off_colour(void* attr)
{
    void* id = nullptr;
    if (!s_offmap || hashtab_lookup(s_offmap, attr_name(attr), &id) != 0 || !id)
        return nullptr;
    return jcolor_lookup(static_cast<symbol*>(id));
}

t_kiv_err off_get(object*, void* attr, t_atom_long* ac, atom** av)
{
    t_jcolor* c = off_colour(attr);
    return c && ac && av ? answer(c->offcolor, ac, av) : -1;
}

// The off colour is read when painted next; nothing is told.
t_kiv_err off_set(object*, void* attr, t_atom_long ac, atom* av)
{
    t_jcolor* c = off_colour(attr);
    t_jrgba value{};
    if (c && atoms_to_jrgba(ac, av, &value) == 0)
        c->offcolor = value;
    return 0;
}

t_kiv_err style_get(object*, void* attr, t_atom_long* ac, atom** av)
{
    t_style* global = style_getglobal();
    return global ? object_attr_getvalueof(global, attr_name(attr), ac, av) : -1;
}

// Like the colour rows, fewer than three numbers leave the style's colour as it is.
t_kiv_err style_set(object*, void* attr, t_atom_long ac, atom* av)
{
    t_jrgba value{};
    t_style* global = style_getglobal();
    if (!global || atoms_to_jrgba(ac, av, &value) != 0)
        return 0;
    // The input has passed through t_jrgba, so the style is handed exactly four atoms however many
    // came in.
    atom rgba[4];
    jrgba_to_atoms(&value, rgba);
    style_setvalueof(global, attr_name(attr), sym("default"), 4, rgba);
    return 0;
}

// Four decimals a channel: {1, 0.5, 0, 1} gives "1.0000 0.5000 0.0000 1.0000", the text that the
// attribute's default is parsed from.
std::string rgba_text(const t_jrgba& c)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.4f", c.red, c.green, c.blue, c.alpha);
    return text;
}

// Adds a name once. s_added refuses one seen before, so a repeated coloreditor_initclass adds just
// the new colours, and an interface colour wins over a style colour of the same name because it is
// added first.
void add(kivclass* c, symbol* name, method get, method set, const char* label, const char* category,
         const t_jrgba& dflt)
{
    if (!s_added.insert(name).second)
        return;
    class_addattr(c, attribute_new(name->name, sym("atom"), 0, get, set));
    class_attr_addattr_parse(c, name->name, "style", sym("symbol"), 0, "rgba");
    class_attr_addattr_format(c, name->name, "label", sym("symbol"), 0, "s", sym(label));
    if (category)
        class_attr_addattr_format(c, name->name, "category", sym("symbol"), 0, "s", sym(category));
    class_attr_addattr_parse(c, name->name, "default", sym("float64"), 0, rgba_text(dflt).c_str());
}

void add_interface_colours(kivclass* c)
{
    t_atom_long count = 0;
    symbol** ids = nullptr;
    jcolor_getnames(&count, &ids);
    for (t_atom_long i = 0; i < count; ++i) {
        t_jcolor* colour = jcolor_lookup(ids[i]);
        if (!colour)
            continue;
        // An entry without a label shows its id; a null category makes add() leave the category
        // out.
        const char* label = colour->label ? colour->label : colour->id->name;
        const char* category = colour->category ? str_tr(colour->category) : nullptr;
        add(c, colour->id, as_method(&color_get), as_method(&color_set), str_tr(label), category, colour->oncolor);
        if (colour->flags & JCOLOR_FLAG_NOOFFCOLOR)
            continue;
        const std::string off = std::string(colour->id->name) + "_off";
        // An id foo gets a second attribute foo_off, and the map entry foo_off -> foo is what
        // leads off_colour to the table entry. Without it off_get would return -1 and off_set
        // would change nothing.
        hashtab_store(s_offmap, sym(off.c_str()), colour->id);
        const std::string offlabel = std::string(str_tr(label)) + " " + str_tr("(off)");
        add(c, sym(off.c_str()), as_method(&off_get), as_method(&off_set), offlabel.c_str(), category,
            colour->offcolor);
    }
    // Only the array is released; the symbols live on as attribute names and map values.
    sysmem_freeptr(ids);
}

void add_style_colours(kivclass* c)
{
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    for (long i = 0; i < count; ++i) {
        // Matches anywhere in the name, not just at its start; such entries get no style attribute
        // here.
        if (std::strstr(table[i].name, "bgfillcolor_"))
            continue;
        const t_jrgba dflt{table[i].rgba[0], table[i].rgba[1], table[i].rgba[2], table[i].rgba[3]};
        add(c, sym(table[i].name), as_method(&style_get), as_method(&style_set), str_tr(table[i].name),
            str_tr("Style"), dflt);
    }
}

void* coloreditor_new()
{
    return s_class ? object_alloc(s_class) : nullptr;
}

symbol* coloreditor_title(object*)
{
    return gensym_tr("Interface Colors");
}

void coloreditor_customize(object*, object* inspector)
{
    if (inspector)
        object_attr_setlong(inspector, sym("name_width"), 260);
}

symbol* coloreditor_toolbarid(object*)
{
    return sym("coloreditorwindow");
}

// Turns the dialog's result round: 1 becomes 0, which lets coloreditor_savecolors go on, and any
// other result becomes 1, which stops it.
long default_namedialog(char** name)
{
    return jdialog_showtext(str_tr("Color Filename"), "untitled", 0, name) == 1 ? 0 : 1;
}

// A bare file name with the colour file suffix added.
std::string file_name(const char* name)
{
    return std::string(name) + kSuffix;
}

// The outcome goes into rv, while the function itself returns 0 on every path. rv starts at -1, so
// each early return reports failure, and only the result of dictionary_write replaces it.
t_kiv_err coloreditor_savecolors(object* x, symbol*, t_atom_long, atom*, atom* rv)
{
    if (rv)
        atom_setlong(rv, -1);
    const short folder = coloreditor_savefolder();
    if (!folder)
        return 0;
    char path[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(folder, "", path) == 0)
        post("path is %s\n", path);
    char* name = nullptr;
    // Once the dialog succeeds, the name belongs to this function, which releases it with
    // sysmem_freeptr. A dialog set through coloreditor_setnamedialog has to allocate it to match.
    if ((s_namedialog ? s_namedialog : &default_namedialog)(&name) != 0 || !name)
        return 0;
    if (!coloreditor_isbarename(name)) {
        object_error(x, "%s: not a file name", name);
        sysmem_freeptr(name);
        return 0;
    }
    t_dictionary* d = dictionary_new();
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_attr_getnames(x, &count, &names);
    for (t_atom_long i = 0; i < count; ++i) {
        // Starting from null for each attribute makes the getter supply a new array, so the one
        // freed at the end of the turn is not shared with another attribute.
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(x, names[i], &ac, &av) == 0 && ac > 0)
            dictionary_appendatoms(d, names[i], static_cast<long>(ac), av);
        sysmem_freeptr(av);
    }
    sysmem_freeptr(names);
    const t_kiv_err err = dictionary_write(d, file_name(name).c_str(), folder);
    object_free(d);
    sysmem_freeptr(name);
    if (rv)
        atom_setlong(rv, err);
    return 0;
}

// The name is used as given, suffix included: saving as "warm" writes "warm.kivcolors", and that
// full name loads it again. rv stays -1 unless a file was read.
t_kiv_err coloreditor_loadcolorfile(object* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    if (rv)
        atom_setlong(rv, -1);
    symbol* name = ac > 0 ? atom_getsym(av) : nullptr;
    if (!name || !coloreditor_isbarename(name->name)) {
        object_error(x, "%s: not a file name", name ? name->name : "");
        return 0;
    }
    // Called for its side effect: it looks up s_interfaces, which the loop below reads. The null
    // argument means no list of names is built.
    coloreditor_listcolorfiles(nullptr);
    t_dictionary* d = nullptr;
    // The first folder that yields a dictionary wins, so a file in "interfaces" hides one of the
    // same name in the save folder.
    for (short folder : {s_interfaces, coloreditor_savefolder()})
        if (!d && folder && dictionary_read(name->name, folder, &d) != 0)
            d = nullptr;
    if (!d)
        return 0;
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys(d, &count, &keys);
    for (long i = 0; i < count; ++i) {
        // Keys that are not attributes of the class are ignored, and a colour the file lacks keeps
        // its present value.
        if (!s_added.count(keys[i]))
            continue;
        long n = 0;
        atom* values = nullptr;
        if (dictionary_getatoms(d, keys[i], &n, &values) == 0)
            object_attr_setvalueof(x, keys[i], n, values);
    }
    dictionary_freekeys(d, count, keys);
    object_free(d);
    if (rv)
        atom_setlong(rv, 0);
    return 0;
}

// A folder id of 0, or a folder that does not open, adds nothing, so callers can pass an id
// without checking it.
void list_folder(short folder, std::vector<symbol*>& out)
{
    t_folderstate* state = folder ? path_openfolder(folder) : nullptr;
    if (!state)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, 0))
        if (std::strstr(name, kSuffix))
            out.push_back(sym(name));
    path_closefolder(state);
}

}  // namespace
}  // namespace kiv::controls::colour

using namespace kiv::controls::colour;

// May run more than once: the map and the class are made once, while the two add calls run each
// time. The map has to exist before add_interface_colours stores into it.
void coloreditor_initclass(void)
{
    if (!s_offmap)
        s_offmap = hashtab_new(0);
    if (!s_class) {
        kivclass* c = class_new("coloreditor", as_method(&coloreditor_new), nullptr, sizeof(object), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, as_method(&coloreditor_title), "inspector_title", atomtype_cant, 0);
        class_addmethod(c, as_method(&coloreditor_customize), "inspector_customize", atomtype_cant, 0);
        class_addmethod(c, as_method(&coloreditor_toolbarid), "inspector_toolbarid", atomtype_cant, 0);
        class_addmethod(c, as_method(&coloreditor_savecolors), "savecolors", atomtype_gimmeback, 0);
        class_addmethod(c, as_method(&coloreditor_loadcolorfile), "loadcolorfile", atomtype_gimmeback, 0);
        // s_class is set only after registration succeeds. Until then coloreditor_new and
        // coloreditor_get give null.
        if (class_register(sym("nobox"), c) != 0) {
            class_free(c);
            return;
        }
        s_class = c;
    }
    add_interface_colours(s_class);
    add_style_colours(s_class);
}

// Creates the object at the first call and returns that same one afterwards. Null before the class
// is registered; a failed creation is tried again next time.
object* coloreditor_get(void)
{
    if (!s_editor && s_class) {
        s_editor = static_cast<object*>(object_new(sym("nobox"), sym("coloreditor")));
        if (s_editor) {
            object_register(sym("nobox"), sym("__coloreditor__"), s_editor);
            // The binding lets code reach the editor through the symbol alone, the way color_set
            // reaches "jcolor_id2color".
            sym("__coloreditor__")->binding = s_editor;
        }
    }
    return s_editor;
}

// Accepts "warm"; refuses null, an empty name, ".warm" and "folder/warm".
long coloreditor_isbarename(const char* name)
{
    return name && name[0] && name[0] != '.' && !std::strchr(name, '/');
}

short coloreditor_savefolder(void)
{
    // The condition works by short circuit. A known folder skips it all; otherwise the preferences
    // folder must be found, then the subfolder is looked up, and it is created only when the
    // lookup fails. If creating fails too, the id goes back to 0, which callers read as no folder.
    short prefs = 0;
    if (!s_savefolder && preferences_path(nullptr, 1, &prefs) == 0 && prefs &&
        path_getpath(prefs, "customized-interfaces", &s_savefolder) != 0 &&
        path_createfolder(prefs, "customized-interfaces", &s_savefolder) != 0)
        s_savefolder = 0;
    return s_savefolder;
}

long coloreditor_listcolorfiles(symbol*** names)
{
    // The support folder is tried before the application folder, and the first that has
    // "interfaces" is kept.
    if (!s_interfaces)
        for (const short base : {path_getsupportpath(), path_getapppath()})
            if (!s_interfaces && base && path_getpath(base, "interfaces", &s_interfaces) != 0)
                s_interfaces = 0;
    // A name present in both folders is listed twice, the "interfaces" one first.
    std::vector<symbol*> files;
    list_folder(s_interfaces, files);
    list_folder(coloreditor_savefolder(), files);
    // A null names asks for the count alone. The extra slot keeps the request above zero bytes
    // when no file is found; it is not filled in.
    if (names) {
        *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<long>(sizeof(symbol*) * (files.size() + 1))));
        for (size_t i = 0; i < files.size(); ++i)
            (*names)[i] = files[i];
    }
    return static_cast<long>(files.size());
}

void coloreditor_setnamedialog(t_coloreditor_namedialog fn)
{
    s_namedialog = fn;
}
