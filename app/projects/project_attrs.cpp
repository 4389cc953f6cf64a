// The attributes of the class "project" and their setters.
#include <cstddef>
#include <string>
#include <string_view>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "projects/project_class_internal.h"

using kiv::objects::as_method;

namespace {

// The order is part of the attribute's meaning: value 1 to 5 of "aqvdtype" picks entry 0 to 4, in
// step with the names after None in its enumvals. Both accessors count on five entries.
constexpr t_fourcc kDeviceTypes[] = {0x61616161 /* aaaa */, 0x6D6D6D6D /* mmmm */, 0x69696969 /* iiii */,
                                     0x6E616767 /* nagg */, 0x6E617474 /* natt */};

// A missing argument reads as 0, so setting a flag or number without a value clears it.
t_atom_long long_arg(long ac, atom* av)
{
    return ac > 0 && av ? atom_getlong(av) : 0;
}

// Any nonzero value becomes 1. A plain cast to char would turn 256 into 0.
char byte_arg(long ac, atom* av)
{
    return long_arg(ac, av) ? 1 : 0;
}

t_kiv_err set_flag(t_project*, char* field, long ac, atom* av)
{
    *field = byte_arg(ac, av);
    return KIV_ERR_NONE;
}

t_kiv_err set_autoorganize(t_project* x, void*, long ac, atom* av)
{
    // The organiser's set-up runs here once project items have watchers.
    return set_flag(x, &x->autoorganize, ac, av);
}

t_kiv_err set_showdependencies(t_project* x, void*, long ac, atom* av)
{
    const char on = byte_arg(ac, av);
    // Switching on what is already on does nothing; every other case stores the value and queues
    // an update.
    if (on && x->showdependencies)
        return KIV_ERR_NONE;
    // Implicit items (dependencies) would be removed here; none are kept yet.
    x->showdependencies = on;
    qelem_set(x->update);
    return KIV_ERR_NONE;
}

t_kiv_err set_browsertext(t_project* x, void*, long ac, atom* av)
{
    // Anything but a symbol gives the empty symbol, so this setter does not store null for a
    // missing value.
    x->browsertext = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : gensym("");
    return KIV_ERR_NONE;
}

t_kiv_err set_sortmode(t_project* x, void*, long ac, atom* av)
{
    x->sortmode = long_arg(ac, av);
    qelem_set(x->update);
    return KIV_ERR_NONE;
}

t_kiv_err set_viewmode(t_project* x, void*, long ac, atom* av)
{
    x->viewmode = byte_arg(ac, av);
    qelem_set(x->update);
    return KIV_ERR_NONE;
}

// Changes the type and, with it, the organising of the folder, which is off while a development
// path is in use. The path is then applied again under the new type.
t_kiv_err set_devpathtype(t_project* x, void*, long ac, atom* av)
{
    t_atom_long type = long_arg(ac, av);
    // Values outside 0 to 2 count as disabled, and so does any value for a project that is not a
    // device.
    if (type >= 3 || type < 0 || !project_is_device(x))
        type = 0;
    const bool was_on = x->devpathtype > 0;
    // autoorganize is saved only on the step from off to on. Starting at 1, type 0 to 1 saves 1
    // and sets 0, type 1 to 2 touches neither, and type 2 to 0 brings the 1 back. Saving on the
    // middle step too would overwrite the saved 1 with 0.
    if (type > 0 && !was_on) {
        x->savedautoorganize = x->autoorganize;
        x->autoorganize = 0;
    } else if (type == 0 && was_on) {
        x->autoorganize = x->savedautoorganize;
    }
    // Stored before the path is applied, so project_set_devpath finds the new type in the project.
    x->devpathtype = type;
    project_set_devpath(x, x->devpath, 1);
    object_attr_touch(x, gensym("devpath"));
    return KIV_ERR_NONE;
}

t_kiv_err set_devpath(t_project* x, void*, long ac, atom* av)
{
    // Without a symbol the path becomes ".".
    symbol* text = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : gensym(".");
    project_set_devpath(x, text, 1);
    return KIV_ERR_NONE;
}

t_kiv_err set_aqvdtype(t_project* x, void*, long ac, atom* av)
{
    // Any other number of arguments leaves the type as it was, unlike an index out of range, which
    // resets it to 0.
    if (ac != 1 || !av)
        return KIV_ERR_NONE;
    const t_atom_long index = atom_getlong(av);
    // The project keeps the four-character code, not the index: 4 stores nagg, while 0 or 6 stores
    // 0.
    x->aqvdtype = index >= 1 && index <= 5 ? t_atom_long(kDeviceTypes[index - 1]) : 0;
    return KIV_ERR_NONE;
}

// Room for a getter's one atom.
bool one_atom(long* ac, atom** av)
{
    char alloc = 0;
    return ac && av && atom_alloc(ac, av, &alloc) == 0;
}

// The inverse of set_aqvdtype: nagg reads back as 4, and a code not in the table reads as 0.
t_kiv_err get_aqvdtype(t_project* x, void*, long* ac, atom** av)
{
    if (!one_atom(ac, av))
        return KIV_ERR_GENERIC;
    t_atom_long index = 0;
    for (t_atom_long i = 0; i < 5; ++i)
        if (x->aqvdtype == t_atom_long(kDeviceTypes[i]))
            index = i + 1;
    atom_setlong(*av, index);
    return KIV_ERR_NONE;
}

// Builds the path of "<name>.kivproj" in the project folder on each call, without checking here
// that the file exists. A project without a folder gives the empty symbol.
t_kiv_err get_filepath(t_project* x, void*, long* ac, atom** av)
{
    if (!one_atom(ac, av))
        return KIV_ERR_GENERIC;
    char text[MAX_PATH_CHARS] = "";
    const short folder = project_getprojectfolder_impl(x, 1);
    char file[MAX_FILENAME_CHARS];
    snprintf(file, sizeof file, "%s.kivproj", x->name ? x->name->name : "");
    if (folder)
        path_topotentialname(folder, file, text, 0);
    atom_setsym(*av, gensym(text));
    return KIV_ERR_NONE;
}

// The field is a short while the attribute is declared long, so the value is widened here; the row
// has no offset for direct access.
t_kiv_err get_pluginvol(t_project* x, void*, long* ac, atom** av)
{
    if (!one_atom(ac, av))
        return KIV_ERR_GENERIC;
    atom_setlong(*av, x->pluginvol);
    return KIV_ERR_NONE;
}

// These keys have their text parsed as a number, the others as a symbol. A new numeric key used in
// the table must be added here.
bool numeric_attrattr(std::string_view which)
{
    return which == "save" || which == "order" || which == "basic" || which == "invisible";
}

void attrattr(kivclass* c, const char* name, std::string_view which, std::string_view text)
{
    // The views point into a longer list and do not end in a null character, so both parts are
    // copied before they are passed as C strings.
    const std::string key(which);
    class_attr_addattr_parse(c, name, key.c_str(), gensym(numeric_attrattr(which) ? "long" : "symbol"), 0,
                             std::string(text).c_str());
}

// Attribute-attributes written "key text;key text".
void attrattrs(kivclass* c, const char* name, std::string_view list)
{
    // "invisible 1;save 1" gives the pairs invisible, 1 and save, 1. A text cannot hold a
    // semicolon, even inside quotes, since the split does not look at quotes.
    while (!list.empty()) {
        const size_t end = list.find(';');
        const std::string_view item = list.substr(0, end);
        // Only the first space separates key and text, so a quoted label keeps its own spaces. An
        // item without a space is passed over.
        const size_t space = item.find(' ');
        if (space != std::string_view::npos)
            attrattr(c, name, item.substr(0, space), item.substr(space + 1));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
}

// One attribute of the table below. With an offset the field is read directly, and set, when
// given, replaces the plain store; with -1 the value goes through get and set alone.
struct Row {
    const char* name;
    const char* type;
    long flags;
    method get;
    method set;
    long offset; // -1: get and set are accessors
    const char* attrattrs;
};

}  // namespace

void project_class_addattributes(kivclass* c)
{
    constexpr long ro = attrflag_nouserset;
    constexpr long none = -1;
    const auto off = [](size_t o) { return static_cast<long>(o); };
    // For a row with an offset, the type must match the width of the field: char for a char, long
    // for a t_atom_long, symbol for a symbol pointer.
    const Row rows[] = {
        {"autoorganize", "char", 0, nullptr, as_method(&set_autoorganize), off(offsetof(t_project, autoorganize)),
         "style onoff;label \"Keep Project Folder Organized\";category Project"},
        {"hideprojectwindow", "char", 0, nullptr, nullptr, off(offsetof(t_project, hideprojectwindow)),
         "style onoff;label \"Hide Project Window After Opening\";category Project"},
        {"showdependencies", "char", 0, nullptr, as_method(&set_showdependencies),
         off(offsetof(t_project, showdependencies)),
         "style onoff;label \"Show Patcher Dependencies\";category Project"},
        {"autolocalize", "char", 0, nullptr, nullptr, off(offsetof(t_project, autolocalize)),
         "style onoff;label \"Always Localize Project Items\";category Project"},
        {"browsertext", "symbol", 0, nullptr, as_method(&set_browsertext), off(offsetof(t_project, browsertext)),
         "style text_onesymbol;label Annotation;category Project;save 1"},
        {"name", "symbol", ro, nullptr, nullptr, off(offsetof(t_project, name)), "invisible 1"},
        {"filepath", "symbol", ro, as_method(&get_filepath), nullptr, none, "invisible 1"},
        {"sortmode", "long", 0, nullptr, as_method(&set_sortmode), off(offsetof(t_project, sortmode)),
         "style enumindex;label \"Project Items Sort Order\";category Project;save 1;"
         "enumvals Manual Ascending Descending;basic 1"},
        {"viewmode", "char", 0, nullptr, as_method(&set_viewmode), off(offsetof(t_project, viewmode)),
         "invisible 1;save 1"},
        {"devpathtype", "long", 0, nullptr, as_method(&set_devpathtype), off(offsetof(t_project, devpathtype)),
         "style enumindex;label \"Development Path Type\";category Project;save 1;"
         "enumvals disabled \"relative to device\" absolute;order -1"},
        {"devpath", "symbol", 0, nullptr, as_method(&set_devpath), off(offsetof(t_project, devpath)),
         "style filefolder;label \"Development Path\";category Project;save 1;order -2"},
        {"aqvdtype", "long", 0, as_method(&get_aqvdtype), as_method(&set_aqvdtype), none,
         "style enumindex;label \"Kiv for Arvo Device Type\";category \"#Kiv for Arvo\";save 1;"
         "enumvals None Audio MIDI Instrument \"MIDI Generator\" \"MIDI Transformation\""},
        {"pluginvol", "long", ro, as_method(&get_pluginvol), nullptr, none,
         "invisible 1;category \"#Kiv for Arvo\""},
        {"readonly", "char", 0, nullptr, nullptr, off(offsetof(t_project, readonly)),
         "style onoff;label \"Kiv for Arvo Device is read only\";category \"#Kiv for Arvo\";save 1"},
        {"includepackages", "char", 0, nullptr, nullptr, off(offsetof(t_project, includepackages)),
         "style onoff;label \"Include Packages When Freezing\";category \"#Kiv for Arvo\";save 1"},
    };
    for (const Row& r : rows) {
        // The offset form passes no getter, so a get entry takes effect only in a row whose offset
        // is -1.
        void* attr = r.offset == none ? attribute_new(r.name, gensym(r.type), r.flags, r.get, r.set)
                                      : attr_offset_new(r.name, gensym(r.type), r.flags, nullptr, r.set, r.offset);
        class_addattr(c, attr);
        // Comes after class_addattr, because these settings are attached to the attribute by its
        // name in the class.
        attrattrs(c, r.name, r.attrattrs);
    }
}
