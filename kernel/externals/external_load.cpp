// Loading an external: the collectives' offer, the package test, then the bundle load with
// its checks in their fixed order, the entry call inside an installation record, and the
// record of failures.
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "externals/external_internal.h"
#include "kiv/collective.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/legacy.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::files {

namespace {

// The event kind open while an external's entry runs.
constexpr t_atom_long kEntryContextKind = 17;

std::atomic<external_collective_load_fn> s_collective{nullptr};

using entry_fn = void (*)(void*);

// The executables whose entry runs on this thread. An entry that loads its own bundle again,
// directly or through other externals, is refused there instead of entered without end.
thread_local std::vector<std::string> t_entering;

bool entering(const std::string& executable)
{
    for (const std::string& e : t_entering)
        if (e == executable)
            return true;
    return false;
}

// A load under way: the loaders of the same executable that come meanwhile wait for its
// result instead of opening it and running its entry a second time at once. A loader asking
// with other target flags waits too, then loads under its own.
struct LoadUnderWay {
    std::thread::id loader;
    t_atom_ulong flags = 0;
    bool done = false;
    long result = -1;
};
std::mutex s_loads_lock;
std::condition_variable s_loads_done;
std::map<std::string, std::shared_ptr<LoadUnderWay>> s_loads;
// The executable whose load each waiting thread waits for.
std::map<std::thread::id, std::string> s_waiting;

// Whether this thread, waiting for the load of the executable, would wait for itself: the
// thread loading it waits for a load whose loader waits ... for a load this thread makes (its
// entry loading the other bundle while the other's entry loads this one). Lock held.
bool wait_comes_back(const std::string& executable)
{
    const std::thread::id me = std::this_thread::get_id();
    std::string at = executable;
    // Each step reaches another thread; no chain of waits is longer than the waiting threads.
    for (size_t step = 0; step <= s_waiting.size(); ++step) {
        const auto load = s_loads.find(at);
        if (load == s_loads.end())
            return false;
        if (load->second->loader == me)
            return true;
        const auto waits = s_waiting.find(load->second->loader);
        if (waits == s_waiting.end())
            return false;
        at = waits->second;
    }
    return false;
}

// Runs load once for all loaders of the executable with the same flags that overlap it; each
// gets its result. None, without loading, when waiting for a load under way would never end.
template <class Load>
std::optional<long> load_once(const std::string& executable, t_atom_ulong flags, Load load)
{
    std::shared_ptr<LoadUnderWay> mine;
    {
        std::unique_lock hold(s_loads_lock);
        for (auto it = s_loads.find(executable); it != s_loads.end(); it = s_loads.find(executable)) {
            const std::shared_ptr<LoadUnderWay> theirs = it->second;
            if (wait_comes_back(executable))
                return std::nullopt;
            s_waiting[std::this_thread::get_id()] = executable;
            s_loads_done.wait(hold, [&] { return theirs->done; });
            s_waiting.erase(std::this_thread::get_id());
            if (theirs->flags == flags)
                return theirs->result;
        }
        mine = std::make_shared<LoadUnderWay>();
        mine->loader = std::this_thread::get_id();
        mine->flags = flags;
        s_loads.emplace(executable, mine);
    }
    // Published however the load ends, so that no waiter is left behind.
    struct Publish {
        const std::string& executable;
        LoadUnderWay& load;
        ~Publish()
        {
            {
                std::lock_guard hold(s_loads_lock);
                load.done = true;
                s_loads.erase(executable);
            }
            s_loads_done.notify_all();
        }
    } publish{executable, *mine};
    mine->result = load();
    return mine->result;
}

constexpr t_fourcc kExternalType = (t_fourcc('i') << 24) | (t_fourcc('L') << 16) | (t_fourcc('a') << 8) | 'X';

bool is_external_package(const ExternalBundle& b)
{
    return b.type == kExternalType || b.extension == ".qvo";
}

// Opens the executable, capturing standard error in the editing environment. On failure the
// loader's explanation follows the error line on the console: through the captured stream
// (with whatever else the loader wrote) when there is one, else posted directly.
void* load_executable(const ExternalBundle& b, const char* classname, t_atom_ulong flags)
{
    t_redirect* capture = (flags & KIV_TARGET_RUNTIME) ? nullptr : redirect_open(1);
    void* handle = dlopen(b.executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        if (capture)
            redirect_close(capture, nullptr);
        return handle;
    }
    const char* error_text = dlerror();
    const std::string why = error_text ? error_text : "";
    if (capture && !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
    }
    t_handle text = nullptr;
    if (capture)
        redirect_close(capture, &text);
    object_error(nullptr, "%s: unable to load object bundle executable", classname);
    if (text) {
        redirect_post_text(*text, nullptr, 0);
        sysmem_freehandle(text);
    } else if (!why.empty()) {
        redirect_post_text(why.c_str(), nullptr, 0);
    }
    return nullptr;
}

// Runs the entry with the installation record for the class open; false when it threw.
bool run_entry(entry_fn entry, void* handle, const char* classname, short path, const char* filename)
{
    symbol* name = gensym(classname);
    auto block = reinterpret_cast<messlist*>(sysmem_newptrclear(sizeof(messlist)));
    if (!block)
        return false;
    block->selector = name;
    c_setup(block, name, path, filename);
    eventcontext_begin(kEntryContextKind, 0, 0, nullptr);
    bool ok = true;
    try {
        entry(handle);
    } catch (...) {
        cpost("%s: the external's entry ended with an exception", classname);
        ok = false;
    }
    eventcontext_end();
    c_install(nullptr);
    sysmem_freeptr(block);
    return ok;
}

long fail(short path, const char* filename)
{
    external_loadfailset(path, filename);
    return -1;
}

// The security step; false when the bundle is refused (posted and recorded).
bool passes_security(const ExternalBundle& b, const char* classname, short path, const char* filename)
{
    if (!external_bundleload_checkvalid(b.folder))
        return true;
    bool quarantined = false;
    // Nothing here marks files as quarantined, so a refusal is final.
    if (external_validity_check()(b, &quarantined))
        return true;
    external_security_notice_queue();
    object_error(nullptr, "%s: cannot be loaded due to system security policy", classname);
    fail(path, filename);
    return false;
}

// The checks, the open and the entry of one bundle.
long load_bundle(const ExternalBundle& b, const char* filename, const char* classname, short path,
                 t_atom_ulong flags)
{
    if (!external_executable_is_native(b.executable)) {
        bool is_new = false;
        external_log_loadfail_to_toplevel_patcher(gensym("failedexternals_arch"), gensym(classname),
                                                  gensym("could not load due to incorrect architecture"), &is_new);
        if (is_new)
            object_error(nullptr, "%s: could not load due to incorrect architecture", classname);
        return -1;
    }
    if (const char* why = external_executable_damage(b.executable)) {
        object_error(nullptr, "%s: cannot load %s: %s", classname, b.executable.c_str(), why);
        return fail(path, filename);
    }
    if (external_security_applies(flags) && !passes_security(b, classname, path, filename))
        return -1;
    void* handle = load_executable(b, classname, flags);
    if (!handle)
        return fail(path, filename);
    void* entry = dlsym(handle, "ext_main");
    if (!entry)
        entry = dlsym(handle, "main");
    if (!entry) {
        object_error(nullptr, "%s: unable to load extern, object has no function named 'ext_main' or 'main'",
                     classname);
        dlclose(handle);
        return fail(path, filename);
    }
    cpost("loading external %s", b.folder.c_str());
    t_entering.push_back(b.executable);
    const bool entered = run_entry(reinterpret_cast<entry_fn>(entry), handle, classname, path, filename);
    t_entering.pop_back();
    if (!entered)
        return fail(path, filename);
    return 0;
}

}  // namespace

void external_set_collective_load(external_collective_load_fn fn)
{
    s_collective.store(fn, std::memory_order_release);
}

long external_collective_load(const char* filename, symbol* classname, short path)
{
    external_collective_load_fn fn = s_collective.load(std::memory_order_acquire);
    if (fn)
        return fn(filename, classname, path);
    // Volumes (positive ids) are the open collectives.
    return path > 0 ? xpcoll_extload(filename, classname, path) : -1;
}

long external_bundleload_flags(const char* filename, const char* classname, short path, t_atom_ulong flags)
{
    if (!filename || !classname)
        return -1;
    if (external_loadfail_recorded(path, filename))
        return -1;
    char native[MAX_PATH_CHARS];
    if (const short err = path_toabsolutesystempath(path, filename, native); err != 0)
        return err;
    ExternalBundle b;
    if (!external_bundle_open(filename, path, b) || entering(b.executable))
        return -1;
    const std::optional<long> result =
        load_once(b.executable, flags, [&] { return load_bundle(b, filename, classname, path, flags); });
    if (result)
        return *result;
    object_error(nullptr, "%s: cannot be loaded here: its load on another thread waits for a load on this one",
                 classname);
    return -1;
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

KIV_EXPORT long external_load(const char* filename, short path, symbol* classname)
{
    if (!filename || !classname)
        return -1;
    if (external_collective_load(filename, classname, path) == 0)
        return 0;
    ExternalBundle b;
    if (!external_bundle_open(filename, path, b) || !is_external_package(b))
        return -1;
    return external_bundleload(filename, classname->name, path);
}

KIV_EXPORT long external_bundleload(const char* filename, const char* classname, short path)
{
    return external_bundleload_flags(filename, classname, path, kiv_target_flags_get());
}

KIV_EXPORT long force_install(void)
{
    bug("force_install: no longer supported");
    return 0;
}

}  // extern "C"
