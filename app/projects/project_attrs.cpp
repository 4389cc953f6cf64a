// The attributes of the class "project" and their setters.
#include <cstddef>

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

constexpr t_fourcc kDeviceTypes[] = {0x61616161 /* aaaa */, 0x6D6D6D6D /* mmmm */, 0x69696969 /* iiii */,
                                     0x6E616767 /* nagg */, 0x6E617474 /* natt */};

t_atom_long long_arg(long ac, atom* av)
{
    return ac > 0 && av ? atom_getlong(av) : 0;
}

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
    if (on && x->showdependencies)
        return KIV_ERR_NONE;
    // Implicit items (dependencies) would be removed here; none are kept yet.
    x->showdependencies = on;
    qelem_set(x->update);
    return KIV_ERR_NONE;
}

t_kiv_err set_browsertext(t_project* x, void*, long ac, atom* av)
{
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

t_kiv_err set_devpathtype(t_project* x, void*, long ac, atom* av)
{
    t_atom_long type = long_arg(ac, av);
    if (type >= 3 || type < 0 || !project_is_device(x))
        type = 0;
    const bool was_on = x->devpathtype > 0;
    if (type > 0 && !was_on) {
        x->savedautoorganize = x->autoorganize;
        x->autoorganize = 0;
    } else if (type == 0 && was_on) {
        x->autoorganize = x->savedautoorganize;
    }
    x->devpathtype = type;
    project_set_devpath(x, x->devpath, 1);
    object_attr_touch(x, gensym("devpath"));
    return KIV_ERR_NONE;
}

t_kiv_err set_devpath(t_project* x, void*, long ac, atom* av)
{
    symbol* text = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : gensym(".");
    project_set_devpath(x, text, 1);
    return KIV_ERR_NONE;
}

t_kiv_err set_aqvdtype(t_project* x, void*, long ac, atom* av)
{
    if (ac != 1 || !av)
        return KIV_ERR_NONE;
    const t_atom_long index = atom_getlong(av);
    x->aqvdtype = index >= 1 && index <= 5 ? t_atom_long(kDeviceTypes[index - 1]) : 0;
    return KIV_ERR_NONE;
}

// Room for a getter's one atom.
bool one_atom(long* ac, atom** av)
{
    char alloc = 0;
    return ac && av && atom_alloc(ac, av, &alloc) == 0;
}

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

t_kiv_err get_pluginvol(t_project* x, void*, long* ac, atom** av)
{
    if (!one_atom(ac, av))
        return KIV_ERR_GENERIC;
    atom_setlong(*av, x->pluginvol);
    return KIV_ERR_NONE;
}

template <class F>
void add(kivclass* c, const char* name, const char* type, long flags, F setter, size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, setter ? as_method(setter) : nullptr,
                                     static_cast<long>(offset)));
}

void attrattr(kivclass* c, const char* name, const char* which, const char* text)
{
    class_attr_addattr_parse(c, name, which, gensym(which[0] == 's' && which[1] == 'a' ? "long" : "symbol"), 0, text);
}

// Style, label, category and whether it is saved.
void describe(kivclass* c, const char* name, const char* style, const char* label, const char* category, bool saved)
{
    attrattr(c, name, "style", style);
    attrattr(c, name, "label", label);
    attrattr(c, name, "category", category);
    if (saved)
        attrattr(c, name, "save", "1");
}

}  // namespace

void project_class_addattributes(kivclass* c)
{
    using S = t_kiv_err (*)(t_project*, void*, long, atom*);
    constexpr long readonly = attrflag_nouserset;
    add(c, "autoorganize", "char", 0, &set_autoorganize, offsetof(t_project, autoorganize));
    describe(c, "autoorganize", "onoff", "\"Keep Project Folder Organized\"", "Project", false);
    add(c, "hideprojectwindow", "char", 0, S(nullptr), offsetof(t_project, hideprojectwindow));
    describe(c, "hideprojectwindow", "onoff", "\"Hide Project Window After Opening\"", "Project", false);
    add(c, "showdependencies", "char", 0, &set_showdependencies, offsetof(t_project, showdependencies));
    describe(c, "showdependencies", "onoff", "\"Show Patcher Dependencies\"", "Project", false);
    add(c, "autolocalize", "char", 0, S(nullptr), offsetof(t_project, autolocalize));
    describe(c, "autolocalize", "onoff", "\"Always Localize Project Items\"", "Project", false);
    add(c, "browsertext", "symbol", 0, &set_browsertext, offsetof(t_project, browsertext));
    describe(c, "browsertext", "text_onesymbol", "Annotation", "Project", true);
    add(c, "name", "symbol", readonly, S(nullptr), offsetof(t_project, name));
    attrattr(c, "name", "invisible", "1");
    class_addattr(c, attribute_new("filepath", gensym("symbol"), readonly, as_method(&get_filepath), nullptr));
    attrattr(c, "filepath", "invisible", "1");
    add(c, "sortmode", "long", 0, &set_sortmode, offsetof(t_project, sortmode));
    describe(c, "sortmode", "enumindex", "\"Project Items Sort Order\"", "Project", true);
    attrattr(c, "sortmode", "enumvals", "Manual Ascending Descending");
    attrattr(c, "sortmode", "basic", "1");
    add(c, "viewmode", "char", 0, &set_viewmode, offsetof(t_project, viewmode));
    attrattr(c, "viewmode", "invisible", "1");
    attrattr(c, "viewmode", "save", "1");
    add(c, "devpathtype", "long", 0, &set_devpathtype, offsetof(t_project, devpathtype));
    describe(c, "devpathtype", "enumindex", "\"Development Path Type\"", "Project", true);
    attrattr(c, "devpathtype", "enumvals", "disabled \"relative to device\" absolute");
    attrattr(c, "devpathtype", "order", "-1");
    add(c, "devpath", "symbol", 0, &set_devpath, offsetof(t_project, devpath));
    describe(c, "devpath", "filefolder", "\"Development Path\"", "Project", true);
    attrattr(c, "devpath", "order", "-2");
    class_addattr(c, attribute_new("aqvdtype", gensym("long"), 0, as_method(&get_aqvdtype), as_method(&set_aqvdtype)));
    describe(c, "aqvdtype", "enumindex", "\"Kiv for Arvo Device Type\"", "\"#Kiv for Arvo\"", true);
    attrattr(c, "aqvdtype", "enumvals", "None Audio MIDI Instrument \"MIDI Generator\" \"MIDI Transformation\"");
    class_addattr(c, attribute_new("pluginvol", gensym("long"), readonly, as_method(&get_pluginvol), nullptr));
    attrattr(c, "pluginvol", "invisible", "1");
    attrattr(c, "pluginvol", "category", "\"#Kiv for Arvo\"");
    add(c, "readonly", "char", 0, S(nullptr), offsetof(t_project, readonly));
    describe(c, "readonly", "onoff", "\"Kiv for Arvo Device is read only\"", "\"#Kiv for Arvo\"", true);
    add(c, "includepackages", "char", 0, S(nullptr), offsetof(t_project, includepackages));
    describe(c, "includepackages", "onoff", "\"Include Packages When Freezing\"", "\"#Kiv for Arvo\"", true);
}
