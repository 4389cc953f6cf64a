// The Preferences window is the inspector of "kiv": the hooks that set it up, the command that
// shows the Settings folder, and the constant font names the kernel asks for.
#include "kiv/attr.h"
#include "kiv/objectnew.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "prefs/preference_tables.h"
#include "prefs/preferences.h"

namespace kiv::app {
namespace {

// Only the size is answered, 640 by 360. The position is left as the caller set it, and either
// size pointer may be null.
void inspector_rect(object*, double* x, double* y, double* width, double* height)
{
    (void)x;
    (void)y;
    if (width)
        *width = 640;
    if (height)
        *height = 360;
}

void inspector_customize(object*, object* inspector)
{
    if (!inspector)
        return;
    object_attr_setlong(inspector, gensym("name_width"), 336);
    object_attr_setlong(inspector, gensym("cluelookupattr"), 1);
}

// Every hook that answers a symbol writes through here, so a caller may pass null for an answer it
// does not want.
void prefwindow_answer(symbol** out, symbol* value)
{
    if (out)
        *out = value;
}

void inspector_title(object*, symbol** out)
{
    prefwindow_answer(out, gensym_tr("Preferences"));
}

void inspector_clueclass(object*, symbol** out)
{
    prefwindow_answer(out, gensym("kiv"));
}

// The answers are the symbols default_fontname, default_fontsize and default_fontface, not a font,
// a size and a face.
void inspector_fontattr(object*, symbol** name, symbol** size, symbol** face)
{
    prefwindow_answer(name, gensym("default_fontname"));
    prefwindow_answer(size, gensym("default_fontsize"));
    prefwindow_answer(face, gensym("default_fontface"));
}

void inspector_toolbarid(object*, symbol** out)
{
    prefwindow_answer(out, gensym("preferenceswindow_group"));
}

// The result is a truth value widened to pointer size: 1 for showprefsfolder, 0 (null) for any
// other command.
void* prefwindow_command_enable(object*, symbol* command)
{
    return reinterpret_cast<void*>(static_cast<t_atom_long>(command == gensym("showprefsfolder")));
}

void inspector_getcommontabname(object*, symbol** out)
{
    prefwindow_answer(out, gensym_tr("Patching"));
}

void prefwindow_showprefsfolder(object*)
{
    short folder = 0;
    // A zero folder counts as failure even when the call reports success, so nothing is revealed
    // without a real folder.
    if (preferences_path(nullptr, 1, &folder) != 0 || folder == 0)
        return;
    auto* workspace = static_cast<object*>(object_new(gensym("nobox"), gensym("workspace")));
    if (!workspace)
        return;
    // The short is widened to t_atom_long before the pointer cast, because it travels as an
    // untyped, pointer-sized argument. The workspace object exists for this one call and is freed
    // right after it.
    object_method(workspace, gensym("revealinfinder"), reinterpret_cast<void*>(static_cast<t_atom_long>(folder)),
                  const_cast<char*>(""));
    freeobject(workspace);
}

// Going through void (*)() lets handlers of different signatures share one method type. The cast
// drops all checking, so the arguments at the call must match the handler's real signature.
template <typename F>
method prefwindow_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

void add_preference_window_methods(kivclass* c)
{
    class_addmethod(c, prefwindow_method(&inspector_rect), "inspector_rect", atomtype_cant, 0);
    class_addmethod(c, prefwindow_method(&inspector_customize), "inspector_customize", atomtype_cant, 0);
    class_addmethod(c, prefwindow_method(&inspector_title), "inspector_title", atomtype_cant, 0);
    class_addmethod(c, prefwindow_method(&inspector_clueclass), "inspector_clueclass", atomtype_cant, 0);
    class_addmethod(c, prefwindow_method(&inspector_fontattr), "inspector_fontattr", atomtype_cant, 0);
    class_addmethod(c, prefwindow_method(&inspector_toolbarid), "inspector_toolbarid", atomtype_cant, 0);
    class_addmethod(c, prefwindow_method(&prefwindow_command_enable), "command_enable", atomtype_cant, 0);
    // The one entry registered without atomtype_cant: its handler takes nothing but the object,
    // while the others expect raw pointers.
    class_addmethod(c, prefwindow_method(&prefwindow_showprefsfolder), "showprefsfolder", 0);
    class_addmethod(c, prefwindow_method(&inspector_getcommontabname), "inspector_getcommontabname", atomtype_cant, 0);
}

}  // namespace kiv::app

extern "C" {

symbol* preferences_getdefaultfontname(void)
{
    return gensym("Arial");
}

symbol* preferences_getsystemfontname(void)
{
    return gensym("Lato Regular");
}

symbol* preferences_getsystemfontname_style(long bold, long italic)
{
    // Both flags are tested first, since either single test would also match the combined case.
    // Bold selects the Heavy face: (1, 0) falls through to Lato Heavy, (0, 0) to Lato Regular.
    if (bold && italic)
        return gensym("Lato Heavy Italic");
    if (italic)
        return gensym("Lato Italic");
    if (bold)
        return gensym("Lato Heavy");
    return gensym("Lato Regular");
}

double preferences_getdefaultfontsize(void)
{
    return 12;
}

}  // extern "C"
