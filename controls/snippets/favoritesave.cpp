// The Save Snippet request object: texts, default name and actions of the save-by-name strip.
#include "kiv/favoritesave.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

using kiv::objects::as_method;

namespace kiv::controls {
namespace {

// Answers the questions of a save-by-name strip and carries out its actions through a table of
// service functions. favoritesave_new registers the class if needed and creates the request, which
// shows the strip and hands itself over; the strip then calls back by method name until cleanup
// frees the request. The serial, the name buffer and the time of disappearing are shared by the
// requests.
constexpr int64_t kReopenDelayMs = 1000;

struct t_favoritesave {
    object ob;
    object* view;
    symbol* command;
    long count;
    atom* atoms;
    // Stays -1 until save_snippet writes an id through the pointer it is given; the edit click
    // does nothing before that.
    t_atom_long dbid;
};

kivclass* s_favoritesave_class = nullptr;
FavoriteSaveServices s_services;

// Shared by all requests for the whole run.
int64_t s_disappear_time = 0;
long s_snippet_serial = 1;
// gettext returns a pointer to this one buffer, so its text holds only until the next gettext call
// of any request.
char s_name[256];

int64_t now_ms()
{
    // A service can supply the clock; its times must be in milliseconds, as the reopen delay is.
    return s_services.now ? s_services.now() : juce::Time::currentTimeMillis();
}

// "snippet-" and the class of the first creation atom's box, then the serial in three digits.
long favoritesave_gettext(t_favoritesave* x, char** out)
{
    const char* cls = "";
    object* box = x->count > 0 && x->atoms ? static_cast<object*>(atom_getobj(x->atoms)) : nullptr;
    if (box) {
        object* inside = jbox_get_object(box);
        // Prefers the class of the object inside the box and falls back to the box itself.
        if (symbol* s = object_classname(inside ? inside : box))
            cls = s->name;
    }
    // Serial 1 with class "toggle" gives "snippet-toggle001", and without atoms "snippet-001".
    // Three digits are a minimum, so 1000 is written in full.
    const int n = std::snprintf(s_name, sizeof s_name, "snippet-%s%.3ld", cls, s_snippet_serial);
    if (out)
        *out = s_name;
    // snprintf returns the length it wanted even when it had to cut the text: for 300 wanted
    // characters the result here is 255, the length really stored. An error gives 0.
    return n < 0 ? 0 : std::min<long>(n, long(sizeof s_name) - 1);
}

void favoritesave_getcmd(t_favoritesave* x, symbol** out)
{
    if (out)
        *out = x->command;
}

void favoritesave_getcount(t_favoritesave* x, long* out)
{
    if (out)
        *out = x->count;
}

void favoritesave_editclicked(t_favoritesave* x)
{
    if (x->dbid != -1 && s_services.show_browser_for_id)
        s_services.show_browser_for_id(x->dbid);
}

void favoritesave_ignore(t_favoritesave*, const void*) {}

void favoritesave_returnkey(t_favoritesave* x, const char* name)
{
    if (s_services.save_snippet)
        s_services.save_snippet(x->view, name ? name : "", &x->dbid);
    // Moves the next default name on, from 001 to 002.
    ++s_snippet_serial;
}

void favoritesave_cleanup(t_favoritesave* x)
{
    // The command state is reset before the view is asked to update, so the update finds the new
    // state. The request frees itself at the end and must not be used after this call.
    if (s_services.set_command_state && x->command)
        s_services.set_command_state(x->command, 0);
    if (x->view)
        object_method(x->view, gensym("commandupdate"));
    object_free(x);
}

const char* favoritesave_successstring(t_favoritesave*)
{
    return str_tr("Snippet Saved!");
}

const char* favoritesave_descriptionstring(t_favoritesave*)
{
    return str_tr("Save Snippet");
}

void favoritesave_disappeartime(t_favoritesave*, int64_t when)
{
    s_disappear_time = when;
}

t_kiv_err favoritesave_notify(t_favoritesave*, symbol*, symbol*, void*, void*)
{
    return 0;
}

void* favoritesave_construct(object* view, void* frame, symbol* command, long count, atom* atoms)
{
    // Refuses a new request until a second after the stored time: with 5000 stored, 5999 gives
    // null and 6000 succeeds.
    if (!s_favoritesave_class || now_ms() < s_disappear_time + kReopenDelayMs)
        return nullptr;
    auto* x = static_cast<t_favoritesave*>(object_alloc(s_favoritesave_class));
    if (!x)
        return nullptr;
    x->view = view;
    x->command = command;
    x->count = count;
    // Only the pointer is kept, so the atoms must stay valid as long as gettext may be called.
    x->atoms = atoms;
    x->dbid = -1;
    // Shown last, because the strip may call back at once and needs the fields filled.
    if (frame && s_services.show_save_by_name)
        s_services.show_save_by_name(frame, &x->ob);
    return x;
}

void favoritesave_free(t_favoritesave*) {}

}  // namespace

void set_favoritesave_services(const FavoriteSaveServices& services)
{
    s_services = services;
}

const FavoriteSaveServices& favoritesave_services()
{
    return s_services;
}

}  // namespace kiv::controls

using namespace kiv::controls;

void favoritesave_initclass()
{
    if (s_favoritesave_class)
        return;
    kivclass* c = class_new("favoritesave", as_method(&favoritesave_construct), as_method(&favoritesave_free),
                            sizeof(t_favoritesave), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    const struct {
        method m;
        const char* name;
    } methods[] = {
        {as_method(&favoritesave_notify), "notify"},
        {as_method(&favoritesave_gettext), "gettext"},
        {as_method(&favoritesave_getcmd), "getcmd"},
        {as_method(&favoritesave_getcount), "getcount"},
        {as_method(&favoritesave_editclicked), "editclicked"},
        {as_method(&favoritesave_ignore), "savebynamefocuslost"},
        {as_method(&favoritesave_returnkey), "savebynamereturnkey"},
        {as_method(&favoritesave_cleanup), "cleanup"},
        {as_method(&favoritesave_successstring), "savebynamesuccessstring"},
        {as_method(&favoritesave_descriptionstring), "savebynamedescriptionstring"},
        {as_method(&favoritesave_disappeartime), "disappeartime"},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_favoritesave_class = c;
}

object* favoritesave_new(object* view, void* frame, symbol* command, long count, atom* atoms)
{
    favoritesave_initclass();
    // The arguments are passed untyped, so their order and types must match the parameters of
    // favoritesave_construct.
    return static_cast<object*>(object_new(gensym("nobox"), gensym("favoritesave"), view, frame, command, count, atoms));
}
