// The "workspace" object: reveals a file in the system's file browser and opens a file in an
// editor. Programs are started with an argument vector, never through a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "window/jwind_internal.h"

extern char** environ;

using kiv::objects::as_method;

namespace {

kivclass* s_class = nullptr;

struct t_workspace {
    object ob;
};

kiv::toolkit::WorkspaceLauncher& launcher()
{
    static kiv::toolkit::WorkspaceLauncher l;
    return l;
}

// Hands words to the launcher if one is set; otherwise starts the program named by words[0],
// searched for on PATH, and returns without waiting for it to end. words must not be empty.
void spawn(const std::vector<std::string>& words)
{
    if (launcher()) {
        launcher()(words);
        return;
    }
    std::vector<char*> argv;
    // The pointers borrow from words, which outlives the call. The vector must end with a null
    // pointer.
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so strerror takes that value and not errno.
    if (const int failed = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)) {
        error("%s: could not start: %s", argv[0], std::strerror(failed));
        return;
    }
    // The child has to be waited for or it stays a zombie. The wait lasts until the program ends,
    // hence a thread of its own, holding a copy of pid.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

std::string system_path(t_atom_long folder, const char* name)
{
    char out[MAX_PATH_CHARS] = {};
    // Failure gives an empty string, on which the callers start nothing.
    if (path_toabsolutesystempath(static_cast<short>(folder), name ? name : "", out) != 0)
        return {};
    return out;
}

void workspace_revealinfinder(t_workspace*, t_atom_long folder, const char*)
{
    if (const std::string p = system_path(folder, ""); !p.empty())
        spawn({"xdg-open", p});
}

void workspace_open(t_workspace*, t_atom_long folder, const char* name, symbol* editor)
{
    const std::string p = system_path(folder, name);
    if (p.empty())
        return;
    // The editor's name becomes one argument and is not split at spaces: "edit -n" would be looked
    // up as a program with that whole name.
    if (editor && editor->name && editor->name[0])
        spawn({editor->name, p});
    else
        spawn({"xdg-open", p});
}

void* workspace_new()
{
    return object_alloc(s_class);
}

}  // namespace

namespace kiv::toolkit {

void set_workspace_launcher(WorkspaceLauncher l)
{
    launcher() = std::move(l);
}

void launch_program(const std::vector<std::string>& words)
{
    spawn(words);
}

namespace window {

void workspace_initclass()
{
    // Repeated calls do nothing while the registered class is still this one; if the lookup gives
    // anything else, the class is built and registered again.
    if (s_class && class_getifloaded(gensym("nobox"), gensym("workspace")) == s_class)
        return;
    kivclass* c = class_new("workspace", as_method(&workspace_new), nullptr, sizeof(t_workspace), nullptr, 0);
    class_addmethod(c, as_method(&workspace_revealinfinder), "revealinfinder", atomtype_cant, 0);
    class_addmethod(c, as_method(&workspace_open), "open", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // workspace_new allocates from s_class, so this must be set before the first object is made.
    s_class = c;
}

}  // namespace window
}  // namespace kiv::toolkit
