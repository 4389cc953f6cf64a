// The "projectsave" object behind the Duplicate Project bar: it proposes a free name, and the
// name typed duplicates the project into its default folder.
#include <cstdio>
#include <string>

#include <juce_core/juce_core.h>

#include "classes/method_call.h"
#include "frame/patcher_frame_component.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/viewanswers.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "menus/jmenu.h"
#include "projects/projectsave.h"

namespace {

using kiv::objects::as_method;

// Acts as the client of a save-by-name bar that duplicates a project. projectsave_show looks up
// the frame of the project's window and has projectsave_new make the client and show it there; the
// bar and the client then meet through the messages registered in projectsave_initclass, which
// must have run first. One message proposes a name, another clones the project under the name
// typed, and cleanup resets the menu command and frees the client. The time in s_disappeared is
// shared by all clients and holds back a new bar just after the last one went.
struct t_projectsave {
    object ob;
    object* patcher;
    symbol* cmd;
    t_project* project;
    char text[MAX_PATH_CHARS];
};

kivclass* s_projectsave_class = nullptr;
// Far enough in the past not to hold back the first bar: with now at 0 the difference is 1000000,
// well over the 1000 projectsave_new asks for.
int64_t s_disappeared = -1000000;

const char* ps_gettext(t_projectsave* x, const char** out)
{
    // The name is worked out afresh on each call, so it takes account of copies made since. The
    // result lives in the client's own buffer, cut to fit, and lasts until the next call or
    // cleanup.
    const std::string name = projectsave_proposename(x->project);
    std::snprintf(x->text, sizeof x->text, "%s", name.c_str());
    if (out)
        *out = x->text;
    return x->text;
}

symbol* ps_getcmd(t_projectsave* x, symbol** out)
{
    if (out)
        *out = x->cmd;
    return x->cmd;
}

void* ps_getcount(t_projectsave*, long* out)
{
    if (out)
        *out = 1;
    return reinterpret_cast<void*>(t_atom_long(1));
}

void* ps_nothing(t_projectsave*)
{
    return nullptr;
}

void* ps_returnkey(t_projectsave* x, const char* name)
{
    if (!x->project || !name || !name[0])
        return nullptr;
    const short folder = project_get_defaultpath(x->project);
    // The object that clone returns is not kept here, so it is freed at once; a null result leaves
    // nothing to free.
    if (auto* copy = static_cast<object*>(
            object_method(x->project, gensym("clone"), gensym(name), reinterpret_cast<void*>(t_atom_long(folder)))))
        object_free(copy);
    return nullptr;
}

void* ps_cleanup(t_projectsave* x)
{
    // Takes back the state 1 that projectsave_show set. The command and the patcher are both read
    // from x, so object_free must stay last.
    if (x->cmd)
        jmenu_command_setstate(x->cmd, 0);
    if (x->patcher)
        object_method(x->patcher, gensym("commandupdate"));
    object_free(x);
    return nullptr;
}

const char* ps_successstring(t_projectsave*)
{
    return gensym_tr("Project Duplicated!")->name;
}

const char* ps_descriptionstring(t_projectsave*)
{
    return gensym_tr("Duplicate Project")->name;
}

void* ps_disappeartime(t_projectsave*, t_atom_long when)
{
    s_disappeared = when;
    return nullptr;
}

}  // namespace

std::string projectsave_proposename(t_project* x)
{
    if (!x || !x->name)
        return {};
    const short folder = project_get_defaultpath(x);
    // For a project "Song" this tries "Song Copy", "Song Copy 1", "Song Copy 2" and so on, as n =
    // 0 gives no suffix. With a folder of 0 there is nothing to check against, and the first name
    // is returned at once.
    for (long n = 0;; ++n) {
        const std::string suffix = n ? " " + std::to_string(n) : std::string();
        const std::string name = std::string(x->name->name) + " Copy" + suffix;
        if (!folder || !path_exists(folder, name.c_str()))
            return name;
    }
}

object* projectsave_new(object* patcher, void* frame, symbol* command, t_project* project, int64_t now)
{
    if (!s_projectsave_class || now - s_disappeared < 1000)
        return nullptr;
    auto* x = static_cast<t_projectsave*>(object_alloc(s_projectsave_class));
    if (!x)
        return nullptr;
    x->patcher = patcher;
    x->cmd = command;
    x->project = project;
    if (frame)
        static_cast<kiv::app::PatcherFrameComponent*>(frame)->showSaveByName(&x->ob);
    return &x->ob;
}

object* projectsave_show(t_project* project, symbol* command)
{
    object* view = project && project->window ? jpatcher_get_firstview(project->window) : nullptr;
    object* root = view ? patcherview_get_rootview(view) : nullptr;
    void* frame = nullptr;
    if (root)
        object_method(root, gensym("getframecomponent_nosearch"), &frame);
    // The frame arrives through a void pointer that is read as a juce::Component; the dynamic_cast
    // then gives null both for no frame and for a component of another kind.
    auto* component = dynamic_cast<kiv::app::PatcherFrameComponent*>(static_cast<juce::Component*>(frame));
    if (!component)
        return nullptr;
    // Passes component, not frame: projectsave_new casts the void pointer straight to
    // PatcherFrameComponent, so it must have been made from that type.
    object* bar = projectsave_new(project->window, component, command, project, juce::Time::currentTimeMillis());
    if (bar && command)
        jmenu_command_setstate(command, 1);
    return bar;
}

void projectsave_setdisappeared(int64_t when)
{
    s_disappeared = when;
}

extern "C" t_kiv_err projectsave_initclass(void)
{
    if (s_projectsave_class)
        return 0;
    kivclass* c = class_new("projectsave", nullptr, nullptr, sizeof(t_projectsave), nullptr, 0);
    if (!c)
        return -1;
    struct Row {
        const char* name;
        method fn;
    };
    const Row rows[] = {
        {"gettext", as_method(&ps_gettext)},
        {"getcmd", as_method(&ps_getcmd)},
        {"getcount", as_method(&ps_getcount)},
        {"editclicked", as_method(&ps_nothing)},
        {"savebynamefocuslost", as_method(&ps_nothing)},
        {"notify", as_method(&ps_nothing)},
        {"savebynamereturnkey", as_method(&ps_returnkey)},
        {"cleanup", as_method(&ps_cleanup)},
        {"savebynamesuccessstring", as_method(&ps_successstring)},
        {"savebynamedescriptionstring", as_method(&ps_descriptionstring)},
        {"disappeartime", as_method(&ps_disappeartime)},
    };
    for (const Row& r : rows)
        class_addmethod(c, r.fn, r.name, atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only after registration succeeds, so a failed call leaves it null and a later call can
    // try again.
    s_projectsave_class = c;
    return 0;
}
