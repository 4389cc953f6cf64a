// kiv_core_init and kiv_core_deinit: the fixed order in which the kernel comes up, and
// the target flags.
#include "objects/core_init.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "kiv/charset.h"
#include "kiv/collective.h"
#include "kiv/commonsyms.h"
#include "kiv/eventcontext.h"
#include "kiv/fileformat.h"
#include "kiv/inlet.h"
#include "kiv/itm.h"
#include "kiv/json.h"
#include "kiv/midifile.h"
#include "kiv/msgstack.h"
#include "kiv/pathcache.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/version.h"
#include "kiv/sched.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "kiv/systimer.h"
#include "externals/external_internal.h"
#include "objects/creation_receiver.h"
#include "objects/eventcontext_internal.h"
#include "classes/class_register.h"
#include "classes/globalsymbol.h"
#include "objects/kernel_syms.h"
#include "platform/change_watch.h"
#include "objects/object_sched_seam.h"
#include "symbols/commonsyms.h"
#include "symbols/symtab.h"

namespace kiv::objects {
namespace {

// Atomic so that kiv_target_flags_get can read it without s_core_mutex, which is held for the
// whole of start-up.
std::atomic<t_atom_ulong> s_target_flags{0};
// Held while the start-up steps run, so a second caller waits and then gets the finished result.
// It is not recursive: a step that called kiv_core_init or kiv_core_deinit on the same thread
// would lock up.
std::mutex s_core_mutex;
bool s_core_started = false;
bool s_core_stopped = false;  // kiv_core_deinit ran since the start
// Result of the last start or restart, handed to callers that arrive while the kernel is already
// up.
t_kiv_err s_core_result = 0;

// Log level of the start-up lines (info).
constexpr long kStartupLogLevel = 2;
constexpr long kFailureLogLevel = 5;

// Gives a void function the signature StartupStep::run needs. F is a template argument, so each
// use yields a plain function pointer that fits a constexpr table.
template <void (*F)()>
t_kiv_err always_succeeds()
{
    F();
    return 0;
}

// Opens a context of kind 1 with no data, so that the following steps run inside it until the
// eventcontext_end step closes it. It has to come after eventcontext_startup, which marks every
// pool record free and would release this one while still in use.
void open_startup_context()
{
    eventcontext_begin(1, 0, 0, nullptr);
}

// The timed steps, in start-up order.
constexpr StartupStep kSteps[] = {
    {"utils_init", always_succeeds<utils_init>},
    {"defer_init", always_succeeds<defer_init>},
    {"obex_init", obex_init},
    {"qnew_init", qnew_init},
    {"globalsymbol_initclass", globalsymbol_initclass},
    {"charset_init", charset_init},
    {"jsonreader_initclass", always_succeeds<jsonreader_initclass>},
    {"jsonwriter_initclass", always_succeeds<jsonwriter_initclass>},
    {"fileformat_init", always_succeeds<fileformat_init>},
    {"msg_stack_init", msg_stack_init},
    {"path_init", path_init},
    {"external_loader_init", external_loader_init},
    {"xpcoll_init", xpcoll_init},
    {"eventcontext_startup", always_succeeds<eventcontext_startup>},
    {"eventcontext_begin", always_succeeds<open_startup_context>},
    {"sched_init", always_succeeds<sched_init>},
    {"path_buildcache", always_succeeds<path_buildcache>},
    {"syscrypto_init", always_succeeds<syscrypto_init>},
    {"itm_initclass", always_succeeds<itm_initclass>},
    {"jmidifile_initclass", always_succeeds<jmidifile_initclass>},
    {"proxy_initclass", always_succeeds<proxy_initclass>},
    {"sched_start", always_succeeds<sched_start>},
    {"eventreporter_init", eventreporter_init},
    {"eventcontext_end", always_succeeds<eventcontext_end>},
    {"jpatcher_kernel_syms_init", always_succeeds<jpatcher_kernel_syms_init>},
};

// What kiv_core_deinit stops, brought back when the kernel is started again; the classes and
// symbols stay from the first start.
constexpr StartupStep kRestartSteps[] = {
    {"qnew_init", qnew_init},
    {"fileformat_init", always_succeeds<fileformat_init>},
    {"path_buildcache", always_succeeds<path_buildcache>},
    {"sched_start", always_succeeds<sched_start>},
};

// Brings back only the parts in kRestartSteps and stops at the first failure. The -1 ends up in
// s_core_result, after which kiv_core_init no longer tries a restart.
t_kiv_err restart()
{
    for (const StartupStep& step : kRestartSteps)
        if (run_timed_step(step) != 0) {
            kivlogger_log(nullptr, kFailureLogLevel, "kiv_core_init: %s failed on restart\n", step.name);
            return -1;
        }
    return 0;
}

// Runs the full first start. The symbol table comes up before the table of steps because many of
// them call gensym. A failing step ends the loop at once, and the steps already done are not
// undone.
t_kiv_err start()
{
    kivlogger_log(nullptr, kStartupLogLevel, "Kiv is starting: %s\n", KIV_VERSION_TEXT);
    systhread_init();
    systhread_setmainthread();
    // Objects made before obex_init get no obex.
    object_layer_set_started(false);
    if (mess_init() != 0) {
        kivlogger_log(nullptr, kFailureLogLevel, "kiv_core_init: no symbol table, start-up stopped\n");
        return -1;
    }
    for (const StartupStep& step : kSteps) {
        if (run_timed_step(step) != 0) {
            kivlogger_log(nullptr, kFailureLogLevel, "kiv_core_init: %s failed, start-up stopped\n", step.name);
            return -1;
        }
    }
    return 0;
}

}  // namespace

// Both log lines appear even when the step fails; the caller has to look at the result. The clock
// is steady, so setting the system time during start-up does not distort the figure, which is in
// seconds: a step of 12 ms logs 0.012.
t_kiv_err run_timed_step(const StartupStep& step)
{
    kivlogger_log(nullptr, kStartupLogLevel, "-> %s(%s)", step.name, "");
    const auto began = std::chrono::steady_clock::now();
    const t_kiv_err result = step.run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    kivlogger_log(nullptr, kStartupLogLevel, "<- %s(%s): %0.3f\n", step.name, "", took.count());
    return result;
}

}  // namespace kiv::objects

extern "C" {

void utils_init(void)
{
    gensym("willfree");
}

// Sets up the symbol table first and then the common symbols made in it. It returns -1 if either
// is unavailable, which stops start-up before any timed step.
t_kiv_err mess_init(void)
{
    if (symtab_init() != 0)
        return -1;
    common_symbols_init();
    if (!_common_symbols)
        return -1;
    // Slots are checked from 1 up to and including COMMON_SYMBOLS_SLOTS; slot 0 is not looked at.
    // One null symbol fails the whole start here, before later code can use it.
    for (long slot = 1; slot <= COMMON_SYMBOLS_SLOTS; ++slot)
        if (!_common_symbols->word[slot].sym)
            return -1;
    return 0;
}

// Starts the kernel, restarts it after a shutdown, or just returns the stored result if it is
// running. Flags add up while it runs: a call with 1 and then one with 2 leave 3, but after
// kiv_core_deinit a call with 4 leaves exactly 4.
t_kiv_err kiv_core_init(t_atom_ulong flags)
{
    using namespace kiv::objects;
    std::lock_guard<std::mutex> hold(s_core_mutex);
    // A kernel started again after its shutdown runs as the new start says, not as the old one.
    if (s_core_stopped)
        s_target_flags.store(flags, std::memory_order_release);
    else
        s_target_flags.fetch_or(flags, std::memory_order_acq_rel);
    if (!s_core_started) {
        // Set before start() and never cleared, so the full start is tried once only. If it fails,
        // later calls return the same error, since the restart branch needs a result of 0.
        s_core_started = true;
        logging_init();
        s_core_result = start();
    } else if (s_core_stopped && s_core_result == 0) {
        logging_init();
        s_core_result = restart();
    }
    // From here on further calls add their flags again, until the next kiv_core_deinit.
    s_core_stopped = false;
    return s_core_result;
}

// Marks the kernel as stopped, so that the next kiv_core_init takes the restart path, then shuts
// the parts down. The path cache, the creation receiver and the file formats have their
// counterparts in kRestartSteps, so a part newly stopped here may need a step there.
void kiv_core_deinit(void)
{
    {
        std::lock_guard<std::mutex> hold(kiv::objects::s_core_mutex);
        kiv::objects::s_core_stopped = true;
    }
    systimer_stop();
    path_freecache();
    kiv::platform::change_watch_shutdown();
    kiv::objects::creation_receiver_free();
    kiv::objects::class_ref_loader_shutdown();
    fileformat_shutdown();
    // Logged while the logger is still up; logging_shutdown has to stay last.
    kivlogger_log(nullptr, kiv::objects::kStartupLogLevel, "Kiv is quitting\n");
    logging_shutdown();
}

t_atom_ulong kiv_target_flags_get(void)
{
    return kiv::objects::s_target_flags.load(std::memory_order_acquire);
}

}
