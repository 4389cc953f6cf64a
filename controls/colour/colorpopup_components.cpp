// The small boxes the colour popup is built from: "clickscreen" (an invisible click area that
// hands presses to a listener), the colour components "sw2" (field), "sw3" (preview), "sw4"
// (variations), "sw5" (palette grid), and private stand-ins for "comment", "panel", "tab" and
// "slider". These keep only the state the popup reads and writes; a class of the same name
// registered earlier is left in place. The stand-ins for the common box names live under names
// of their own, so a user's patcher holding such boxes still loads them as placeholders that
// keep every entry.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "colour/colorpopup_internal.h"
#include "colour/swatch_grid_component.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/outlet.h"
#include "kiv/sysmem.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;
using kiv::objects::method_as;

// No box drawn, grows in both directions: the click area. The components also take cords into
// their first inlet, the box itself.
constexpr t_atom_ulong kBoxFlags = JBOX_NODRAWBOX | JBOX_GROWBOTH;
constexpr t_atom_ulong kComponentFlags = kBoxFlags | JBOX_DRAWFIRSTIN;
// Four base channels, four resulting channels, the transform, the variation index and the amount:
// 4 + 4 + 3 = 11.
constexpr long kInfoAtoms = 11;
// Equals the default 3 rows by 10 columns. Raising the grid's attributes alone gives extra cells
// that stay empty, since component_getcolorinfo refuses any index from 30 up.
constexpr long kGridCells = 30;

// One layout serves every class registered here, and each class exposes the fields it needs as
// attributes by offset. The t_jbox has to stay first, because the same pointer is used as the box
// and as the object.
struct t_component {
    t_jbox b;
    void* outlets[2];
    // Colour components.
    atom colorinfo[kInfoAtoms];
    // Set once a full colorinfo has been stored.
    long hasinfo;
    // Also holds "fontface" for the comment and tab classes.
    symbol* transform;
    // Also holds "fontsize" for the comment and tab classes, which therefore have no brightness of
    // their own.
    double brightness;
    double linewidth;
    t_atom_long count;
    double maximum;
    double minimum;
    t_atom_long rows;
    t_atom_long columns;
    // Whoever sends "palette" must keep the dictionary alive while it is set here, as the grid
    // reads it again for each cell query.
    t_dictionary* palette; // the popup's palette, not owned
    double opacity;
    // Comment.
    symbol* text;
    // Panel and slider colours.
    double bgcolor[4];
    double knobcolor[4];
    t_atom_long rounded;
    // Slider.
    t_atom_long value;
    t_atom_long thickness;
    t_atom_long size;
    t_atom_long knobshape;
    // Tab.
    t_atom_long activetab;
    symbol* activetabname;
    // Number of valid entries in tabs, at most 8; entries past it may be left over from an
    // earlier, longer list.
    t_atom_long ntabs;
    atom tabs[8];
    // Also holds the comment class's "textjustification".
    t_atom_long valign;
    t_atom_long segmented;
    t_atom_long colorselectedtext;
    double tabcolor[4];
    double htabcolor[4];
    double textcolor[4];
    // Clickscreen.
    object* listener;
    // The palette grid's swatches in the last view (the view deletes them).
    SwatchGridComponent* gridview;
};

symbol* sym(const char* s)
{
    return gensym(s);
}

t_atom_ulong flags_of(symbol* name)
{
    return name == sym("clickscreen") ? kBoxFlags : kComponentFlags;
}

// Shared constructor for all the classes: s, the name asked for, selects both the class and its
// box flags. It needs a dictionary among the arguments and returns null without one.
void* component_new(symbol* s, t_atom_long argc, atom* argv)
{
    kivclass* c = class_findbyname(sym("box"), s);
    t_dictionary* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!c || !d)
        return nullptr;
    auto* x = static_cast<t_component*>(object_alloc(c));
    if (!x)
        return nullptr;
    const bool made = jbox_new(&x->b, flags_of(s), argc, argv) == 0;
    x->b.b_firstin = &x->b.b_ob;
    // Defaults go in before attr_dictionary_process so that values saved in the dictionary
    // override them; set later, they would wipe out the saved ones.
    x->transform = sym("mix with black");
    x->text = sym("");
    x->activetabname = sym("");
    x->size = 128;
    x->count = 5;
    x->rows = 3;
    x->columns = 10;
    x->opacity = 100;
    // Runs downwards, so outlets[0], the one the slider sends its value from, is created last.
    for (long i = 1; i >= 0; --i)
        x->outlets[i] = outlet_new(x, nullptr);
    if (made) {
        attr_dictionary_process(x, d);
        // Comes after the attributes, so the box is announced as ready with its saved values in
        // place.
        jbox_ready(&x->b);
    }
    return x;
}

// The swatches hold callbacks that captured this box as a raw pointer, so they are told to let go
// of it before the box is torn down.
void component_free(t_component* x)
{
    if (x->gridview)
        x->gridview->forgetOwner();
    jbox_free(&x->b);
}

// "colorinfo": base colour, resulting colour, transform, variation index, amount.
void component_colorinfo(t_component* x, symbol*, t_atom_long ac, atom* av)
{
    // Shorter lists are ignored whole, leaving the previous colorinfo in place; atoms past the
    // eleventh are dropped.
    if (ac < kInfoAtoms || !av)
        return;
    std::memcpy(x->colorinfo, av, sizeof(atom) * kInfoAtoms);
    x->hasinfo = 1;
}

// Keeps the pointer without taking ownership, then repaints so that the swatches show the new
// palette's colours. Null is accepted and makes every cell empty.
void component_palette(t_component* x, t_dictionary* palette)
{
    x->palette = palette;
    if (x->gridview)
        x->gridview->repaint();
}

void component_float(t_component* x, double f)
{
    x->opacity = f;
}

// The transforms of the variation strip, as a new array the caller frees.
void component_gettransforms(t_component*, long* count, symbol*** names)
{
    static const char* const kTransforms[] = {"mix with black", "mix with white", "saturation", "hue",
                                              "contrast"};
    constexpr long n = sizeof kTransforms / sizeof kTransforms[0];
    *count = n;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(sizeof(symbol*) * n));
    for (long i = 0; i < n; ++i)
        (*names)[i] = sym(kTransforms[i]);
}

// The cell's colorinfo from the palette shown: a new array, count 0 for an empty cell. A palette
// of plain colours gives each its own colour, unvaried.
void component_getcolorinfo(t_component* x, t_atom_long cell, t_atom_long* count, atom** av)
{
    *count = 0;
    *av = nullptr;
    object* cells = nullptr;
    atom a;
    // The outputs are already cleared here, so every early return reports an empty cell.
    if (!x->palette || cell < 0 || cell >= kGridCells)
        return;
    t_dictionary* entry = nullptr;
    // A palette entry in "usercolors" is tried first. Once one is found for the cell it decides
    // the result, even if its colorinfo is missing and the cell comes out empty.
    if (dictionary_getatomarray(x->palette, sym("usercolors"), &cells) == 0 && cells &&
        atomarray_getindex(reinterpret_cast<t_atomarray*>(cells), static_cast<long>(cell), &a) == 0 &&
        (entry = popup_atomdictionary(&a))) {
        long ac = 0;
        atom* info = nullptr;
        if (dictionary_getatoms(entry, sym("colorinfo"), &ac, &info) == 0 && ac > 0) {
            *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * static_cast<size_t>(ac)));
            // Copied because the atoms from dictionary_getatoms still belong to the entry, while
            // the caller frees what it receives.
            std::memcpy(*av, info, sizeof(atom) * static_cast<size_t>(ac));
            *count = ac;
        }
        return;
    }
    t_atom_long colours = 0;
    long ac = 0;
    atom* values = nullptr;
    // "colors" is a flat list of four atoms per colour, so cell 2 reads atoms 8 to 11 and needs at
    // least 4 * (2 + 1) = 12 of them.
    if (dictionary_getlong(x->palette, sym("count"), &colours) != 0 || cell >= colours ||
        dictionary_getatoms(x->palette, sym("colors"), &ac, &values) != 0 || ac < 4 * (cell + 1))
        return;
    *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * kInfoAtoms));
    // Base and resulting colour are made the same, which fits variation index 0 and amount 0
    // below.
    for (long i = 0; i < 4; ++i) {
        atom_setfloat(*av + i, atom_getfloat(values + 4 * cell + i));
        atom_setfloat(*av + 4 + i, atom_getfloat(values + 4 * cell + i));
    }
    atom_setsym(*av + 8, sym("mix with black"));
    atom_setlong(*av + 9, 0);
    atom_setfloat(*av + 10, 0);
    *count = kInfoAtoms;
}

// Takes the resulting colour, atoms 4 to 7, not the base colour, so a swatch shows the variation
// applied. No value means an empty cell.
std::optional<juce::Colour> cell_colour(t_component* x, int cell)
{
    t_atom_long count = 0;
    atom* info = nullptr;
    component_getcolorinfo(x, cell, &count, &info);
    std::optional<juce::Colour> c;
    if (count >= 8)
        c = juce::Colour::fromFloatRGBA(static_cast<float>(atom_getfloat(info + 4)),
                                        static_cast<float>(atom_getfloat(info + 5)),
                                        static_cast<float>(atom_getfloat(info + 6)),
                                        static_cast<float>(atom_getfloat(info + 7)));
    if (info)
        sysmem_freeptr(info);
    return c;
}

// A click on a filled cell: the popup hears the cell's colorinfo as chosen.
void choose_cell(t_component* x, int cell)
{
    t_atom_long count = 0;
    atom* info = nullptr;
    component_getcolorinfo(x, cell, &count, &info);
    if (count > 0) {
        t_atomarray* chosen = atomarray_new(static_cast<long>(count), info);
        // The array is released straight after the notification, so a listener that needs the
        // colour later has to copy it while handling "colorchosen".
        object_notify(x, sym("colorchosen"), chosen);
        object_free(chosen);
    }
    if (info)
        sysmem_freeptr(info);
}

void grid_newpatcherview(t_component* x, object* view)
{
    if (!view)
        return;
    // Rows and columns are read once, here; changing these attributes later does not alter a grid
    // already built. The colours, by contrast, are fetched through the callback.
    x->gridview = new SwatchGridComponent(
        static_cast<int>(x->rows), static_cast<int>(x->columns), [x](int cell) { return cell_colour(x, cell); },
        [x](int cell) { choose_cell(x, cell); });
    object_method(view, sym("setcontainedcomponent"), x, x->gridview);
}

void grid_freepatcherview(t_component* x, object*)
{
    delete x->gridview;
    // Cleared so that component_palette and component_free don't reach a deleted component.
    x->gridview = nullptr;
}

// A symbol goes through the "text" attribute, a number straight into value. The number is neither
// sent from the outlet nor notified, unlike a drag, so setting a slider from code does not echo
// back.
void component_set(t_component* x, symbol* s, t_atom_long ac, atom* av)
{
    (void)s;
    if (ac < 1 || !av)
        return;
    if (atom_gettype(av) == atomtype_symbol)
        object_attr_setsym(x, sym("text"), atom_getsym(av));
    else
        x->value = atom_getlong(av);
}

t_atom_long component_getvalueof(t_component* x, long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // An array supplied with room for at least one atom is reused; otherwise a new one is
    // allocated, which the caller then has to free.
    if (!*av || *ac < 1)
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
    *ac = 1;
    atom_setlong(*av, x->value);
    return 0;
}

void component_int(t_component* x, t_atom_long n)
{
    // Also refuses every index while no tabs have been set, as ntabs is then 0.
    if (n < 0 || n >= x->ntabs)
        return;
    // The name is stored before the attribute is set, so code that reacts to "activetab" changing
    // already finds the matching name.
    x->activetabname = atom_getsym(x->tabs + n);
    object_attr_setlong(x, sym("activetab"), n);
}

// Slider presses and drags: the notifications a drag of the knob gives.
void slider_mousedown(t_component* x, object*, t_pt, t_atom_long)
{
    object_notify(x, sym("slider_mousedown"), nullptr);
}
void slider_mousedrag(t_component* x, object*, t_pt pt, t_atom_long)
{
    // A box without a width counts as 1 wide, which avoids dividing by zero.
    const double width = x->b.b_patching_rect.width > 0 ? x->b.b_patching_rect.width : 1;
    // Maps the box's width onto 0 to size - 1. With size 128 and width 100, x = 50 gives 0.5 * 127
    // = 63.5, cut to 63.
    t_atom_long v = static_cast<t_atom_long>(pt.x / width * static_cast<double>(x->size - 1));
    // A drag can leave the box on either side, so the result is held at the ends of the range.
    v = v < 0 ? 0 : (v >= x->size ? x->size - 1 : v);
    // Stored before the notification, so a listener that asks for the value through "getvalueof"
    // gets the new one.
    x->value = v;
    object_notify(x, sym("modified"), nullptr);
    outlet_int(x->outlets[0], v);
}
void slider_mouseup(t_component* x, object*, t_pt, t_atom_long)
{
    object_notify(x, sym("slider_mouseup"), nullptr);
}

// A click area's presses go to its listener with the click area first.
void clickscreen_mouse(t_component* x, const char* name, object* view, t_pt pt, t_atom_long modifiers)
{
    if (!x->listener)
        return;
    // Called through a typed pointer because the point is passed by value. The handler must have
    // exactly this signature, as popup_clickscreen_mousedown_method does; a listener without the
    // method is skipped. Nothing touches x afterwards, which matters because the press handler can
    // run a menu during which the popup closes.
    if (method m = object_getmethod(x->listener, sym(name)))
        method_as<void (*)(object*, object*, object*, t_pt, t_atom_long)>(m)(x->listener, &x->b.b_ob, view, pt,
                                                                                modifiers);
}
void clickscreen_mousedown(t_component* x, object* view, t_pt pt, t_atom_long modifiers)
{
    clickscreen_mouse(x, "clickscreen_mousedown", view, pt, modifiers);
}
void clickscreen_mouseup(t_component* x, object* view, t_pt pt, t_atom_long modifiers)
{
    clickscreen_mouse(x, "clickscreen_mouseup", view, pt, modifiers);
}

t_kiv_err tabs_set(t_component* x, void*, t_atom_long ac, atom* av)
{
    // Lists longer than the array are cut: of ten tabs the first eight are kept.
    x->ntabs = ac < 8 ? ac : 8;
    for (t_atom_long i = 0; i < x->ntabs; ++i)
        x->tabs[i] = av[i];
    return 0;
}

t_kiv_err tabs_get(t_component* x, void*, t_atom_long* ac, atom** av)
{
    // The capacity in *ac means something only when the caller supplies an array; otherwise it
    // counts as 0, so that a new one is allocated.
    long count = *av ? static_cast<long>(*ac) : 0;
    char allocated = 0;
    // Asks for at least one atom so that an empty tab list still yields a valid array, with *ac
    // reporting 0.
    if (atom_alloc_array(x->ntabs > 0 ? x->ntabs : 1, &count, av, &allocated) != 0)
        return -1;
    *ac = x->ntabs;
    for (t_atom_long i = 0; i < x->ntabs; ++i)
        (*av)[i] = x->tabs[i];
    return 0;
}

// Returns null when a box class of that name exists already, which is how an earlier registration
// stays in force. Callers have to check for it, add their methods and attributes, and then pass
// the class to end_class.
kivclass* begin_class(const char* name)
{
    if (class_findbyname(sym("box"), sym(name)))
        return nullptr;
    kivclass* c = class_new(name, as_method(&component_new), as_method(&component_free), sizeof(t_component),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    // component_new depends on this flag, since it refuses to build a box without a dictionary
    // argument.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, flags_of(sym(name)));
    return c;
}

void end_class(kivclass* c)
{
    // A class that fails to register is freed here, so callers must not use c after this call.
    if (c && class_register(sym("box"), c) != 0)
        class_free(c);
}

// These helpers bind an attribute directly to memory in t_component, so the field's type has to
// match the helper: t_atom_long here, double, symbol pointer and double[4] for the others.
void add_long(kivclass* c, const char* name, size_t offset)
{
    class_addattr(c, attr_offset_new(name, sym("long"), 0, nullptr, nullptr, static_cast<long>(offset)));
}
void add_float(kivclass* c, const char* name, size_t offset)
{
    class_addattr(c, attr_offset_new(name, sym("float64"), 0, nullptr, nullptr, static_cast<long>(offset)));
}
void add_symbol(kivclass* c, const char* name, size_t offset)
{
    class_addattr(c, attr_offset_new(name, sym("symbol"), 0, nullptr, nullptr, static_cast<long>(offset)));
}
void add_rgba(kivclass* c, const char* name, size_t offset)
{
    class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, nullptr, 0, static_cast<long>(offset)));
}

// "sw2" and "sw3" get just the shared part; the name adds the transform list for "sw4" and the
// palette grid for "sw5".
void make_swatch_class(const char* name)
{
    kivclass* c = begin_class(name);
    if (!c)
        return;
    class_addmethod(c, as_method(&component_colorinfo), "colorinfo", atomtype_gimme, 0);
    add_float(c, "brightness", offsetof(t_component, brightness));
    add_float(c, "linewidth", offsetof(t_component, linewidth));
    if (std::strcmp(name, "sw4") == 0) {
        add_symbol(c, "transform", offsetof(t_component, transform));
        add_long(c, "count", offsetof(t_component, count));
        add_float(c, "maximum", offsetof(t_component, maximum));
        add_float(c, "minimum", offsetof(t_component, minimum));
        // popup_transformmenu and popup_transformmenu_choose call this by name on the popup's
        // strip and expect the count and array outputs of component_gettransforms.
        class_addmethod(c, as_method(&component_gettransforms), "gettransforms", atomtype_cant, 0);
    }
    if (std::strcmp(name, "sw5") == 0) {
        add_long(c, "rows", offsetof(t_component, rows));
        add_long(c, "columns", offsetof(t_component, columns));
        class_addmethod(c, as_method(&component_palette), "palette", atomtype_cant, 0);
        class_addmethod(c, as_method(&component_float), "float", atomtype_float, 0);
        class_addmethod(c, as_method(&component_getcolorinfo), "getcolorinfo", atomtype_cant, 0);
        class_addmethod(c, as_method(&grid_newpatcherview), "newpatcherview", atomtype_cant, 0);
        class_addmethod(c, as_method(&grid_freepatcherview), "freepatcherview", atomtype_cant, 0);
    }
    end_class(c);
}

void make_text_classes()
{
    if (kivclass* c = begin_class("colorpopup_comment")) {
        class_addmethod(c, as_method(&component_set), "set", atomtype_gimme, 0);
        add_symbol(c, "text", offsetof(t_component, text));
        // Font settings are kept in fields named for the colour components. That works because no
        // class registers both uses of the same field.
        add_float(c, "fontsize", offsetof(t_component, brightness));
        add_symbol(c, "fontface", offsetof(t_component, transform));
        add_long(c, "textjustification", offsetof(t_component, valign));
        add_rgba(c, "textcolor", offsetof(t_component, textcolor));
        end_class(c);
    }
    if (kivclass* c = begin_class("colorpopup_panel")) {
        add_rgba(c, "bgcolor", offsetof(t_component, bgcolor));
        add_long(c, "rounded", offsetof(t_component, rounded));
        end_class(c);
    }
}

void make_control_classes()
{
    if (kivclass* c = begin_class("colorpopup_slider")) {
        class_addmethod(c, as_method(&component_set), "set", atomtype_gimme, 0);
        class_addmethod(c, as_method(&component_getvalueof), "getvalueof", atomtype_cant, 0);
        class_addmethod(c, as_method(&slider_mousedown), "mousedown", atomtype_cant, 0);
        class_addmethod(c, as_method(&slider_mousedrag), "mousedrag", atomtype_cant, 0);
        class_addmethod(c, as_method(&slider_mouseup), "mouseup", atomtype_cant, 0);
        add_long(c, "thickness", offsetof(t_component, thickness));
        add_long(c, "size", offsetof(t_component, size));
        add_long(c, "knobshape", offsetof(t_component, knobshape));
        add_rgba(c, "bgcolor", offsetof(t_component, bgcolor));
        add_rgba(c, "knobcolor", offsetof(t_component, knobcolor));
        end_class(c);
    }
    if (kivclass* c = begin_class("colorpopup_tab")) {
        class_addmethod(c, as_method(&component_int), "int", atomtype_long, 0);
        // Needs its own accessors because the list's length varies and ntabs has to be kept in
        // step with it.
        class_addattr(c, attribute_new("tabs", sym("atom"), 0, as_method(&tabs_get), as_method(&tabs_set)));
        add_long(c, "activetab", offsetof(t_component, activetab));
        add_symbol(c, "activetabname", offsetof(t_component, activetabname));
        add_float(c, "fontsize", offsetof(t_component, brightness));
        add_symbol(c, "fontname", offsetof(t_component, text));
        add_symbol(c, "fontface", offsetof(t_component, transform));
        add_long(c, "valign", offsetof(t_component, valign));
        add_long(c, "segmented", offsetof(t_component, segmented));
        add_long(c, "colorselectedtext", offsetof(t_component, colorselectedtext));
        add_rgba(c, "tabcolor", offsetof(t_component, tabcolor));
        add_rgba(c, "htabcolor", offsetof(t_component, htabcolor));
        end_class(c);
    }
}

}  // namespace
}  // namespace kiv::controls::colour

using namespace kiv::controls::colour;

extern "C" {

void clickscreen_initclass(void)
{
    kivclass* c = begin_class("clickscreen");
    if (!c)
        return;
    class_addmethod(c, as_method(&clickscreen_mousedown), "mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&clickscreen_mouseup), "mouseup", atomtype_cant, 0);
    // Whoever sets the listener receives the presses, and has to stay alive for as long as it is
    // set.
    class_addattr(c, attr_offset_new("listener", sym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_component, listener))));
    end_class(c);
}

const char* colorpopup_componentclass(const char* name)
{
    static const char* const kStandIns[][2] = {{"comment", "colorpopup_comment"},
                                                {"panel", "colorpopup_panel"},
                                                {"tab", "colorpopup_tab"},
                                                {"slider", "colorpopup_slider"}};
    for (const auto& entry : kStandIns)
        if (std::strcmp(name, entry[0]) == 0)
            return class_findbyname(sym("box"), sym(name)) ? name : entry[1];
    return name;
}

// Does not register "clickscreen", which has its own clickscreen_initclass. Calling this again
// does no harm to classes already present, since begin_class passes over them.
void colorpopup_components_initclass(void)
{
    for (const char* name : {"sw2", "sw3", "sw4", "sw5"})
        make_swatch_class(name);
    make_text_classes();
    make_control_classes();
}

}  // extern "C"
