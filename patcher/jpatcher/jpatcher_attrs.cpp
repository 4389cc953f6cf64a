// The patcher class's attribute table, in declaration order, and the inspector's
// attribute-attributes.
#include <cstddef>
#include <initializer_list>

#include "jpatcher/jpatcher_attr_access.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "classes/method_call.h"

namespace kiv::patcher {
namespace {

// Describes the patcher's attributes as data and adds them to the class. add_attributes walks the
// declarations, and make_attribute turns each into a field, array or accessor attribute. Clip
// filters and inspector settings follow, and they look attributes up by name, so the attributes
// must be on the class by then. Names therefore tie the tables together, and a renamed attribute
// has to be renamed in each table that mentions it.
constexpr long kReadOnly = 514;
constexpr long kHidden = 768;
// The two flags above combined: 514 | 768 = 770.
constexpr long kHiddenReadOnly = 770;
// Negative because offsetof can yield 0 for a real member but not -1.
constexpr std::ptrdiff_t kNoField = -1;

// One attribute: a field (count 0: one value, else an array of count values), or an
// accessor without a field.
struct Decl {
    // Also the key the inspector tables use, and for the shared colour setters the text that
    // colour_field compares.
    const char* name;
    // Must agree with the C++ type of the member at offset, because the attribute reaches the
    // field through the offset alone.
    const char* type;
    // 0 makes an ordinary attribute; otherwise one of the constants above.
    long flags;
    // Byte offset into t_jpatcher, or kNoField when the accessors find the value themselves.
    std::ptrdiff_t offset;
    // Used only for attributes with a field. "rect" and "boguscolor" carry 4 here, but their
    // getters size their own answer.
    long count;
    Getter get;
    // A setter given together with a field has to store the value itself, as set_title does, and
    // may refuse it by returning an error.
    Setter set;
};

// For a single value with no side effects: a write sends no notice from this code, so use
// FIELD_SET when something has to react.
#define FIELD(name, type, flags, member) {name, type, flags, offsetof(t_jpatcher, member), 0, nullptr, nullptr}
#define FIELD_SET(name, type, flags, member, set) {name, type, flags, offsetof(t_jpatcher, member), 0, nullptr, set}
// The type is always float64, so the member must be count doubles in a row, in the order the
// values are sent: x then y for "gridsize", red to alpha for a colour.
#define ARRAY(name, count, member, set) {name, "float64", 0, offsetof(t_jpatcher, member), count, nullptr, set}
// Passes kNoField, so both reading and writing depend on the functions given; the entries below
// that use it have a getter only.
#define ACCESSOR(name, type, flags, get, set) {name, type, flags, kNoField, 0, get, set}

// Table order is the order in which attributes join the class. Entries that need both a getter and
// a setter beside a field are written out in full, since no macro covers them. "rect" has no field
// because its accessors choose between a view and defrect, while "defrect" reaches the stored
// rectangle directly.
const Decl kDecls[] = {
    FIELD("box", "object", kReadOnly, box),
    FIELD_SET("locked", "char", 0, locked, set_locked),
    {"presentation", "char", 0, offsetof(t_jpatcher, presentation), 0, get_presentation, set_presentation},
    FIELD_SET("openinpresentation", "char", 0, openinpresentation, set_openinpresentation),
    ACCESSOR("count", "long", kReadOnly, get_count, nullptr),
    ACCESSOR("fgcount", "long", kReadOnly, get_fgcount, nullptr),
    ACCESSOR("bgcount", "long", kReadOnly, get_bgcount, nullptr),
    ACCESSOR("numviews", "long", kReadOnly, get_numviews, nullptr),
    ACCESSOR("numwindowviews", "long", kReadOnly, get_numwindowviews, nullptr),
    ACCESSOR("firstobject", "object", kReadOnly, get_firstobject, nullptr),
    ACCESSOR("lastobject", "object", kReadOnly, get_lastobject, nullptr),
    ACCESSOR("firstline", "object", kReadOnly, get_firstline, nullptr),
    ACCESSOR("firstview", "object", kReadOnly, get_firstview, nullptr),
    FIELD_SET("title", "symbol", 0, title, set_title),
    ACCESSOR("fulltitle", "symbol", kReadOnly, get_fulltitle, nullptr),
    FIELD("name", "symbol", kReadOnly, name),
    {"filename", "symbol", 0, offsetof(t_jpatcher, filename), 0, get_filename, nullptr},
    FIELD("abstraction", "char", 0, abstraction),
    FIELD("editedabstraction", "char", 0, editedabstraction),
    ACCESSOR("filepath", "symbol", kReadOnly, get_filepath, nullptr),
    FIELD("vol", "long", kReadOnly, path),
    ACCESSOR("savefilepath", "symbol", kReadOnly, get_savefilepath, nullptr),
    ACCESSOR("pathname", "symbol", kHiddenReadOnly, get_pathname, nullptr),
    FIELD("fileversion", "long", 0, fileversion),
    {"noedit", "char", 0, offsetof(t_jpatcher, noedit), 0, get_noedit, set_noedit},
    FIELD_SET("collective", "object", 0, collective, set_collective),
    FIELD("cansave", "char", kReadOnly, cansave),
    FIELD_SET("bglocked", "char", 0, bglocked, set_bglocked),
    {"rect", "float64", 0, kNoField, 4, get_rect, set_rect},
    ARRAY("defrect", 4, defrect, nullptr),
    ARRAY("openrect", 4, openrect, set_openrect),
    FIELD_SET("devicewidth", "float64", 0, devicewidth, set_devicewidth),
    FIELD("deviceheight", "float64", 0, deviceheight),
    ACCESSOR("parentpatcher", "object", kReadOnly, get_parentpatcher, nullptr),
    ACCESSOR("toppatcher", "object", kReadOnly, get_toppatcher, nullptr),
    ACCESSOR("kivclass", "object", kReadOnly, get_kivclass, nullptr),
    ACCESSOR("parentclass", "object", kReadOnly, get_parentclass, nullptr),
    FIELD_SET("controller", "object", kReadOnly, controller, refuse_set),
    FIELD("classnamespace", "symbol", kHidden, classnamespace),
    ACCESSOR("filetype", "object", kReadOnly, get_filetype, nullptr),
    FIELD_SET("project", "object", 0, project, set_project),
    ARRAY("default_plcolor", 4, default_plcolor, set_cordcolor),
    ARRAY("default_sigplcolor", 4, default_sigplcolor, set_cordcolor),
    ARRAY("default_matrixplcolor", 4, default_matrixplcolor, set_cordcolor),
    ARRAY("default_multichannelplcolor", 4, default_multichannelplcolor, set_cordcolor),
    ARRAY("locked_iocolor", 4, locked_iocolor, set_iocolor),
    ARRAY("unlocked_iocolor", 4, unlocked_iocolor, set_iocolor),
    {"boguscolor", "float64", 0, kNoField, 4, get_boguscolor, set_boguscolor},
    ARRAY("gridsize", 2, gridsize, set_gridsize),
    FIELD("gridonopen", "char", 0, gridonopen),
    FIELD("gridsnaponopen", "char", 0, gridsnaponopen),
    FIELD("objectsnaponopen", "char", 0, objectsnaponopen),
    FIELD("defaultfocusbox", "symbol", 0, defaultfocusbox),
    FIELD_SET("enablehscroll", "char", 0, enablehscroll, set_enablehscroll),
    FIELD_SET("enablevscroll", "char", 0, enablevscroll, set_enablevscroll),
    FIELD("boxanimatetime", "int32", 0, boxanimatetime),
    FIELD("integercoordinates", "char", 0, integercoordinates),
    FIELD("fontname", "symbol", 0, fontname),
    FIELD("fontface", "int32", 0, fontface),
    FIELD("fontsize", "float64", 0, fontsize),
    FIELD("statusbarvisible", "char", 0, statusbarvisible),
    FIELD_SET("toolbarvisible", "char", 0, toolbarvisible, set_toolbarvisible),
    FIELD("lefttoolbarpinned", "char", 0, lefttoolbarpinned),
    FIELD("toptoolbarpinned", "char", 0, toptoolbarpinned),
    FIELD("righttoolbarpinned", "char", 0, righttoolbarpinned),
    FIELD("bottomtoolbarpinned", "char", 0, bottomtoolbarpinned),
    FIELD("toolbars_unpinned_last_save", "char", 0, toolbars_unpinned_last_save),
    FIELD_SET("tallnewobj", "char", 0, tallnewobj, set_tallnewobj),
    FIELD("subpatcher_template", "symbol", 0, subpatcher_template),
    FIELD("importing", "char", 0, importing),
    FIELD("save_frozen_text", "char", 0, save_frozen_text),
    {"zoomfactor", "float64", 0, offsetof(t_jpatcher, zoomfactor), 0, get_zoomfactor, set_zoomfactor},
    FIELD("inlettargetwidth", "float64", 0, inlettargetwidth),
    FIELD("inletscaleratio", "float64", 0, inletscaleratio),
    FIELD("inletinset", "float64", 0, inletinset),
    FIELD("helpsidebarclosed", "char", 0, helpsidebarclosed),
    FIELD_SET("description", "symbol", 0, description, set_description),
    FIELD("digest", "symbol", 0, digest),
    FIELD_SET("tags", "symbol", 0, tags, set_tags),
    FIELD("saver", "object", kHidden, saver),
    FIELD("showcpuusage", "char", 0, showcpuusage),
    FIELD("ishelpfile", "char", 0, ishelpfile),
    FIELD("lockededit", "char", 0, lockededit),
    FIELD("newviewdisabled", "char", 0, newviewdisabled),
    FIELD("workspacedisabled", "char", 0, workspacedisabled),
    FIELD_SET("globalpatchername", "symbol", 0, globalpatchername, set_globalpatchername),
    ARRAY("locked_bgcolor", 4, locked_bgcolor, nullptr),
    ARRAY("editing_bgcolor", 4, editing_bgcolor, nullptr),
    FIELD("enabletransparentbgwithtitlebar", "char", 0, enabletransparentbgwithtitlebar),
    FIELD("isolateaudio", "char", 0, isolateaudio),
    FIELD("assistshowspatchername", "char", 0, assistshowspatchername),
    FIELD("boxidprefix", "symbol", 0, boxidprefix),
    FIELD("imprint", "char", 0, imprint),
};

#undef FIELD
#undef FIELD_SET
#undef ARRAY
#undef ACCESSOR

// Inspector entries: label, category, editor style, and the marks basic / selfsave / save / paint.
enum Marks { kBasic = 1, kSelfsave = 2, kSave = 4, kPaint = 8, kShown = 16 };

// One row of inspector settings for an attribute already declared in kDecls; null texts are
// skipped, not written as empty.
struct Inspect {
    // Must equal a name in kDecls, since the settings are attached by name.
    const char* name;
    // English text, passed through gensym_tr when it is attached.
    const char* label;
    const char* category;
    // The editor to show, passed on untranslated; null sets no style.
    const char* style;
    // Marks joined bit by bit: kShown | kBasic | kSelfsave is 16 + 1 + 2 = 19.
    int marks;
};

// An attribute without a row here stays invisible. A row without kShown stays invisible too but
// still gets its other settings, as "locked_bgcolor" does with only its selfsave mark.
const Inspect kInspect[] = {
    {"openinpresentation", "Open in Presentation", "View", "onoff", kShown | kBasic | kSelfsave},
    {"title", "Title", "Description", nullptr, kShown | kSelfsave},
    {"filepath", "File Path", "Description", nullptr, kShown | kSelfsave},
    {"openrect", "Fixed Initial Window Location", "View", "rect", kShown | kSelfsave},
    {"gridsize", "Grid Size", "Editing", nullptr, kShown | kSelfsave},
    {"gridonopen", "Show Grid on Open", "View", "onoff", kShown | kSelfsave},
    {"gridsnaponopen", "Snap to Grid on Open", "View", "onoff", kShown | kSelfsave},
    {"objectsnaponopen", "Snap to Objects on Open", "View", "onoff", kShown | kSelfsave},
    {"defaultfocusbox", "Default Focus Box", "View", "text_onesymbol", kShown | kSelfsave},
    {"enablehscroll", "Show Horizontal Scrollbar", "View", "onoff", kShown | kBasic | kSelfsave},
    {"enablevscroll", "Show Vertical Scrollbar", "View", "onoff", kShown | kBasic | kSelfsave},
    {"boxanimatetime", "Box Animate Time", "Editing", nullptr, kShown | kSelfsave},
    {"integercoordinates", "Snap to Pixel", "Editing", "onoff", kShown | kSelfsave},
    {"fontname", "Default Font Name", "Font", "font", kShown | kBasic | kSelfsave | kPaint},
    {"fontface", "Default Font Style", "Font", "enumindex", kShown | kBasic | kSelfsave | kPaint},
    {"fontsize", "Default Font Size", "Font", "enum", kShown | kBasic | kSelfsave | kPaint},
    {"toolbarvisible", "Show Toolbar on Open", "View", "onoff", kShown | kBasic | kSelfsave},
    {"lefttoolbarpinned", "Pin Left Toolbar on Open", "View", "enumindex", kShown | kSelfsave},
    {"toptoolbarpinned", "Pin Top Toolbar on Open", "View", "enumindex", kShown | kSelfsave},
    {"righttoolbarpinned", "Pin Right Toolbar on Open", "View", "enumindex", kShown | kSelfsave},
    {"bottomtoolbarpinned", "Pin Bottom Toolbar on Open", "View", "enumindex", kShown | kSelfsave},
    {"tallnewobj", "Tall Object Box", "Editing", "onoff", kShown | kBasic | kSelfsave},
    {"subpatcher_template", "Subpatcher Template", "Editing", "enum", kShown | kSelfsave},
    {"helpsidebarclosed", "Help File Sidebar Closed", "Editing", "onoff", kShown | kSelfsave},
    {"description", "Description", "Description", "text_onesymbol", kShown | kSave},
    {"digest", "Digest", "Description", "text_onesymbol", kShown | kSave},
    {"tags", "Tags", "Description", "text_onesymbol", kShown | kSave},
    {"workspacedisabled", "Disable Workspace", "Editing", "onoff", kShown | kSelfsave},
    {"globalpatchername", "Global Patcher Name", "Description", nullptr, kShown | kSave | kSelfsave},
    {"isolateaudio", "Isolate Start and Stop of Patcher Audio", "Editing", "onoff", kShown | kSelfsave},
    {"assistshowspatchername", "Assistance Shows Patcher Name", "Description", "onoff", kShown | kSelfsave},
    // Invisible, with a label.
    {"devicewidth", "Device Width", "View", nullptr, 0},
    {"inlettargetwidth", "Inlet/Outlet Width", nullptr, nullptr, kPaint},
    {"inletscaleratio", "Inlet/Outlet Scale Ratio", nullptr, nullptr, kPaint},
    {"inletinset", "Inlet/Outlet Inset", nullptr, nullptr, kPaint},
    {"boxidprefix", "Box ID Prefix", "Description", nullptr, 0},
    {"default_plcolor", "Default Patchline Color", "Color", "rgba", 0},
    {"default_sigplcolor", "Default Signal Patchline Color", "Color", "rgba", 0},
    {"default_matrixplcolor", "Default Matrix Patchline Color", "Color", "rgba", 0},
    {"default_multichannelplcolor", "Default Multichannel Patchline Color", "Color", "rgba", 0},
    {"locked_iocolor", "Locked Inlet Outlet Color", "Color", "rgba", 0},
    {"unlocked_iocolor", "Unlocked Inlet Outlet Color", "Color", "rgba", 0},
    {"boguscolor", "Bogus Object Color", "Color", "rgba", 0},
    {"locked_bgcolor", nullptr, nullptr, nullptr, kSelfsave},
    {"editing_bgcolor", nullptr, nullptr, nullptr, kSelfsave},
};

// Colour defaults: a plain default, or a name in the defaults table with a fallback.
struct ColourDefault {
    const char* name;
    // Chooses the setting written: "defaultname" when true, "default" when false.
    bool named;
    // Four numbers as text, red, green, blue and alpha, parsed when the setting is attached.
    const char* value;
};

// The "boguscolor" row repeats the starting value of the static colour behind that attribute, so
// the two must be changed together.
const ColourDefault kColourDefaults[] = {
    {"default_plcolor", false, ".8 .8 .8 .9"},
    {"default_sigplcolor", true, "0.854 1. 0.514 1."},
    {"default_matrixplcolor", true, "0.5 0.9 .5 1."},
    {"default_multichannelplcolor", true, "0.43 0.85 1. 1."},
    {"locked_iocolor", true, ".45 .45 .45 1."},
    {"unlocked_iocolor", true, ".33 .33 .33 1."},
    {"boguscolor", true, "0.73 0.62 0.52 0.35"},
};

// Builds one of three kinds of attribute: "count" has no field and goes to attribute_new,
// "gridsize" has a field and count 2 and becomes an array, and "title" has a field and count 0 and
// becomes a single value.
void* make_attribute(const Decl& d)
{
    using kiv::objects::as_method;
    // A missing accessor stays a null method instead of being passed through as_method.
    const method get = d.get ? as_method(d.get) : nullptr;
    const method set = d.set ? as_method(d.set) : nullptr;
    // Tested before count, so "rect", with no field and count 4, is not taken for an array at
    // offset -1.
    if (d.offset == kNoField)
        return attribute_new(d.name, gensym(d.type), d.flags, get, set);
    if (d.count > 0)
        return attr_offset_array_new(d.name, gensym(d.type), d.count, d.flags, get, set, 0, d.offset);
    return attr_offset_new(d.name, gensym(d.type), d.flags, get, set, d.offset);
}

// Hides everything, then shows and describes the chosen attributes. It needs the attributes to be
// on the class already.
void add_inspector_marks(kivclass* c)
{
    symbol* s_long = gensym("long");
    symbol* s_symbol = gensym("symbol");
    // Hidden is the starting state for every declared attribute, so a new one does not appear in
    // the inspector until it gets a row with kShown. For "title" this "1" is replaced by "0" in
    // the next loop.
    for (const Decl& d : kDecls)
        class_attr_addattr_parse(c, d.name, "invisible", s_long, 0, "1");
    for (const Inspect& i : kInspect) {
        if (i.marks & kShown)
            class_attr_addattr_parse(c, i.name, "invisible", s_long, 0, "0");
        // The label goes in as one symbol through the "s" format, so a text with spaces, such as
        // "Grid Size", stays a single value.
        if (i.label)
            class_attr_addattr_format(c, i.name, "label", s_symbol, 0, "s", gensym_tr(i.label));
        if (i.category)
            class_attr_addattr_format(c, i.name, "category", s_symbol, 0, "s", gensym_tr(i.category));
        if (i.style)
            class_attr_addattr_parse(c, i.name, "style", s_symbol, 0, i.style);
        // Pairs each mark bit with its setting name. kShown is left out because it was handled
        // above by clearing "invisible". A new mark needs a row here as well as a bit in the enum.
        const struct {
            int mark;
            const char* name;
        } marks[] = {{kBasic, "basic"}, {kSelfsave, "selfsave"}, {kSave, "save"}, {kPaint, "paint"}};
        // Marks are independent: 19 writes "basic" and "selfsave" and leaves out "save" and
        // "paint". An unset mark writes nothing at all, not a "0".
        for (const auto& m : marks)
            if (i.marks & m.mark)
                class_attr_addattr_parse(c, i.name, m.name, s_long, 0, "1");
    }
    for (const ColourDefault& d : kColourDefaults)
        class_attr_addattr_parse(c, d.name, d.named ? "defaultname" : "default", gensym("float64"), 0, d.value);
    // The quotes keep "bold italic" together, giving four entries instead of five. The style is
    // "enumindex" on an integer field, so the place in the list matters and the order must stay.
    class_attr_addattr_parse(c, "fontface", "enumvals", s_symbol, 0, "regular bold italic \"bold italic\"");
    // The choices are numbers, hence the atom type instead of symbol.
    class_attr_addattr_parse(c, "fontsize", "enumvals", gensym("atom"), 0, "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72");
    // The four pin attributes share one list. Their fields are chars edited by index, so
    // reordering it would change what stored values mean.
    for (const char* pin : {"lefttoolbarpinned", "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned"})
        class_attr_addattr_parse(c, pin, "enumvals", s_symbol, 0, "\"last saved\" pin unpin");
    class_attr_addattr_parse(c, "tallnewobj", "default", s_long, 0, "0");
    class_attr_addattr_parse(c, "newviewdisabled", "default", s_long, 0, "0");
}

// Limits values by filter instead of by a setter, so these two attributes can stay plain fields.
void add_filters(kivclass* c)
{
    // Out-of-range times are pulled to the nearer end: 12000 becomes 10000 and -5 becomes 0.
    attr_addfilter_clip(class_attr_get(c, gensym("boxanimatetime")), 0, 10000, 1, 1);
    // Keeps the flag at 0 or 1, so 5 is stored as 1.
    attr_addfilter_clip(class_attr_get(c, gensym("integercoordinates")), 0, 1, 1, 1);
}

}  // namespace

// Called once while the class is being built, before it is registered. The filters and inspector
// settings have to come after the loop, because they find their attributes by name on the class.
void add_attributes(kivclass* c)
{
    for (const Decl& d : kDecls) {
        // Starts from the table's flags. In a runtime, "locked", recognised by its offset, becomes
        // read-only instead; set_locked ignores writes there as well.
        long flags = d.flags;
        // A runtime cannot be unlocked by users.
        if (d.offset == static_cast<std::ptrdiff_t>(offsetof(t_jpatcher, locked)) && (kiv_target_flags_get() & KIV_TARGET_RUNTIME))
            flags = kReadOnly;
        // The table is const and shared, so the changed flags go into a copy.
        Decl decl = d;
        decl.flags = flags;
        // An attribute that could not be made is passed over and the rest are still added.
        if (void* attr = make_attribute(decl))
            class_addattr(c, attr);
    }
    add_filters(c);
    add_inspector_marks(c);
}

}  // namespace kiv::patcher
