// Theme start-up and the two theme settings: the chosen theme's name ("colortheme") and
// whether the host sequencer's colours are taken over ("followarvotheme": 0 Off, 1 On,
// 2 Persist).
#include <cstring>

#include "kiv/atom.h"
#include "kiv/jtheme.h"
#include "kiv/object.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace kiv::styles {
void theme_list_build(short interfaces);
short theme_app_folder();
}  // namespace kiv::styles

namespace {

symbol* s_jcolor_curtheme = nullptr;
t_atom_long g_kivapp_followarvotheme = 0;

// One atom for a getter: into the caller's array or a new one.
t_kiv_err give_atom(const atom& a, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return KIV_ERR_GENERIC;
    long count = static_cast<long>(*ac);
    char allocated = 0;
    if (const t_kiv_err err = atom_alloc(&count, av, &allocated); err != KIV_ERR_NONE)
        return err;
    **av = a;
    *ac = 1;
    return KIV_ERR_NONE;
}

// The host's colours, kept in the settings folder, then a redraw of every window.
void follow_host_theme()
{
    short settings = 0;
    if (preferences_path(nullptr, 0, &settings) == 0 && settings)
        jcolor_loadtheme("followarvotheme.kivtheme", settings, JCOLOR_THEME_STYLEDEFAULTS);
    if (void* app = gensym("kiv")->binding)
        object_method(app, gensym("refresh"));
}

}  // namespace

extern "C" {

t_kiv_err jcolor_attr_gettheme(void*, void*, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setsym(&a, s_jcolor_curtheme ? s_jcolor_curtheme : gensym("default"));
    return give_atom(a, ac, av);
}

t_kiv_err jcolor_attr_settheme(void*, void*, t_atom_long ac, atom* av)
{
    if (ac >= 1 && av && atom_gettype(av) == atomtype_symbol)
        s_jcolor_curtheme = atom_getsym(av);
    return KIV_ERR_NONE;
}

t_kiv_err jcolor_attr_getfollowarvotheme(void*, void*, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setlong(&a, g_kivapp_followarvotheme);
    return give_atom(a, ac, av);
}

t_kiv_err jcolor_attr_setfollowarvotheme(void*, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return KIV_ERR_NONE;
    g_kivapp_followarvotheme = atom_getlong(av);
    if (g_kivapp_followarvotheme >= 2)
        follow_host_theme();
    return KIV_ERR_NONE;
}

void jcolor_theme_initpreferences(const char* commandline)
{
    if (g_kivapp_followarvotheme >= 2) {
        atom a;
        atom_setlong(&a, g_kivapp_followarvotheme);
        jcolor_attr_setfollowarvotheme(nullptr, nullptr, 1, &a);
    } else if (g_kivapp_followarvotheme == 1 && commandline && std::strstr(commandline, "/sms ")) {
        // Started by the host sequencer.
        follow_host_theme();
    }
}

void jcolor_initthemes(short interfaces, const char* commandline)
{
    themecolor_initclass();
    kiv::styles::theme_list_build(interfaces);
    s_jcolor_curtheme = gensym("default");
    if (const short themes = kiv::styles::theme_app_folder())
        jcolor_loadtheme("default.kivtheme", themes, JCOLOR_THEME_STYLEDEFAULTS);
    jcolor_theme_initpreferences(commandline);
}

}
