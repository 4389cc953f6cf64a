/*
 * Builds the About window from attribute strings and script messages instead of a patcher file.
 * sysabout_show drives it: it makes the class and the About object if needed, has the patcher
 * built, then makes it visible. The object attaches itself to its patcher, so when the patcher is
 * freed the notification clears the pointer and the next show builds a new one. Freeing the About
 * object takes the patcher with it.
 */
#include "appobject/sysabout.h"

#include <string>

#include "appobject/app_object_record.h"
#include "appobject/attribute_patcher.h"
#include "appobject/support_info.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jconvert.h"
#include "kiv/jnewobject.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::app {
namespace {

// The background picture in add_boxes is placed at 492 by 444 as well, so the sizes change
// together.
constexpr double kWidth = 492;
constexpr double kHeight = 444;

kivclass* s_about_class = nullptr;
t_sysabout* s_about = nullptr;

symbol* about_sym(const char* s)
{
    return gensym(s);
}

// Dropping the pointer keeps sysabout_destroy from freeing the patcher a second time and tells
// sysabout_show to build another.
void sysabout_notify(t_sysabout* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == about_sym("free") && sender && sender == x->patcher)
        x->patcher = nullptr;
}

t_atom_long sysabout_updatecommand(t_sysabout* x, symbol* command, long* enabled)
{
    if (enabled)
        *enabled = 1;
    return object_commandenabled(x, command);
}

void* sysabout_alloc()
{
    return object_alloc(s_about_class);
}

// The class's free method: the patcher and the second object go with the About object.
void sysabout_destroy(t_sysabout* about)
{
    if (about->second)
        freeobject(about->second);
    if (object* p = about->patcher) {
        // The pointer is cleared and the attachment undone before the free, so the patcher's
        // "free" notice does not reach an object that is being destroyed.
        about->patcher = nullptr;
        object_detach_byptr(about, p);
        freeobject(p);
    }
    // sysabout_new may have made a newer object the instance, which must then stay.
    if (s_about == about)
        s_about = nullptr;
}

void sysabout_initclass()
{
    if (s_about_class)
        return;
    kivclass* c = class_new("sysabout", app_method(&sysabout_alloc), app_method(&sysabout_destroy), sizeof(t_sysabout), nullptr, 0);
    class_addmethod(c, app_method(&sysabout_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, app_method(&sysabout_updatecommand), "updatecommand", atomtype_cant, 0);
    // On failure s_about_class stays null: sysabout_new returns null and a later call tries the
    // registration again.
    if (class_register(about_sym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_about_class = c;
}

// Takes at most two words, the size of av. {"flags", "nozoom"} with the selector "window" sends
// "window flags nozoom".
void send_symbols(object* patcher, const char* selector, std::initializer_list<const char*> words)
{
    atom av[2];
    long ac = 0;
    for (const char* w : words)
        atom_setsym(av + ac++, about_sym(w));
    object_method_typed(patcher, about_sym(selector), ac, av, nullptr);
}

object* make_window_patcher(const t_rect& r)
{
    char text[256];
    snprintf_zero(text, sizeof(text), "@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"", r.x,
                  r.y, r.width, r.height);
    return patcher_from_attributes(text);
}

bool known(const char* classname)
{
    return class_findbyname(about_sym("box"), about_sym(classname)) != nullptr;
}

// Boxes of classes the program does not have are left out, without a post.
void add_boxes(object* p)
{
    const char* font = systemfontname();
    if (known("comment"))
        newobject_sprintf(p,
                          "@kivclass comment @patching_rect 8 0 220 12 @fixwidth 1 @text \"%s\" @textcolor .8 .8 .8 "
                          "1. @fontsize 11 @bgcolor 1. 1. 1. 0. @fontname %s",
                          sysabout_versiontext(), font);
    if (known("textbutton"))
        newobject_sprintf(p,
                          "@kivclass textbutton @varname about_tb @patching_rect 257. 0. 227. 20. @text \"Copy "
                          "support information to clipboard\" @bgcolor 0. 0. 0. 0. @textoncolor 0.8 0.89 0.9 1 "
                          "@fontname %s",
                          font);
    if (known("message"))
        newobject_sprintf(p, "%s",
                          "@kivclass message @hidden 1 @varname about_mm @patching_rect 301. 239. 180. 32. @text "
                          "\";kiv copysupportinfotoclipboard\"");
    // Sends "script hidden connect about_tb 0 about_mm 0", joining the button's first outlet to
    // the hidden message box's first inlet. Both boxes are found by their varname, so both have to
    // exist by now. Pressing the button thereby triggers the message that copies the support
    // information.
    if (known("textbutton") && known("message")) {
        atom av[6];
        atom_setsym(av, about_sym("hidden"));
        atom_setsym(av + 1, about_sym("connect"));
        atom_setsym(av + 2, about_sym("about_tb"));
        atom_setlong(av + 3, 0);
        atom_setsym(av + 4, about_sym("about_mm"));
        atom_setlong(av + 5, 0);
        object_method_typed(p, about_sym("script"), 6, av, nullptr);
    }
    if (known("comment"))
        newobject_sprintf(p,
                          "@kivclass comment @patching_rect 24 364 464 60 @text \"%s\" @fontname %s @fontsize 11 "
                          "@textcolor .8 .8 .8 1.",
                          sysabout_legaltext(), font);
    newobject_sprintf(p, "%s",
                      "@kivclass svgcolor @patching_rect 0. 0. 492. 444. @filename aboutbox.svg @draggable 0 "
                      "@freesize 1");
}

}  // namespace

const char* sysabout_versiontext()
{
    // A static string, so the returned pointer stays valid after the call.
    static const std::string text = std::string("Version ") + supportinfo_versionline();
    return text.c_str();
}

const char* sysabout_legaltext()
{
    return "Copyright Norwend and the Kiv authors. Built with JUCE, expat, ICU, PCRE2, spdlog, fmt, "
           "OpenSSL, boost and SQLite.";
}

// Expects about->patcher to be null, since it is overwritten without freeing. On failure the About
// object is left unchanged.
t_kiv_err sysabout_makepatcher(t_sysabout* about)
{
    if (!about)
        return -1;
    t_rect area{0, 0, 0, 0};
    jmonitor_getdisplayrect(1, 0, &area);
    // Centres the window on the display: an area of 1920 by 1080 at 0, 0 gives x = 960 - 246 = 714
    // and y = 540 - 222 = 318.
    const t_rect r{area.x + area.width / 2 - kWidth / 2, area.y + area.height / 2 - kHeight / 2, kWidth, kHeight};
    object* p = make_window_patcher(r);
    if (!p)
        return -1;
    object_attr_setlong(p, about_sym("locked"), 1);
    object_attr_setsym(p, about_sym("title"), about_sym(""));
    object_attr_setlong(p, about_sym("noedit"), 1);
    for (const char* flag : {"nozoom", "nominimize", "nogrow"})
        send_symbols(p, "window", {"flags", flag});
    // "exec" follows the flags because it is what applies them to the window.
    send_symbols(p, "window", {"exec"});
    // Attaching fails for a patcher that is not registered; it then gets a unique name and a
    // second try. Without the attachment sysabout_notify would not hear of its end.
    if (object_attach_byptr(about, p) != 0) {
        object_register(about_sym("nobox"), symbol_unique(), p);
        object_attach_byptr(about, p);
    }
    add_boxes(p);
    about->patcher = p;
    return 0;
}

t_sysabout* sysabout_new()
{
    sysabout_initclass();
    if (!s_about_class)
        return nullptr;
    auto* x = static_cast<t_sysabout*>(object_alloc(s_about_class));
    if (!x)
        return nullptr;
    x->patcher = nullptr;
    x->second = nullptr;
    // The result is not checked here: an object without a patcher still becomes the instance, and
    // sysabout_show tries to build one again.
    sysabout_makepatcher(x);
    s_about = x;
    return x;
}

void sysabout_free(t_sysabout* about)
{
    // Ends in sysabout_destroy, the class's free method, which also clears the instance.
    if (about)
        freeobject(reinterpret_cast<object*>(about));
}

t_sysabout* sysabout_instance()
{
    return s_about;
}

void sysabout_show()
{
    t_sysabout* x = s_about;
    if (!x)
        x = sysabout_new();
    else if (!x->patcher)
        sysabout_makepatcher(x);
    // Reached with no patcher when the object or its window could not be made; nothing is shown
    // then.
    if (!x || !x->patcher)
        return;
    object_method(x->patcher, about_sym("vis"));
    if (object* view = jpatcher_get_firstview(x->patcher))
        object_attr_setobj(view, about_sym("owner"), x);
}

}  // namespace kiv::app
