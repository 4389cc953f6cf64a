#include "shell/startup.h"

#include <cstdio>

#include "kiv/core.h"
#include "kiv/post.h"
#include "log/logger.h"

namespace kiv::app {
namespace {

// The program runs the kernel as the runtime application.
constexpr t_atom_ulong kTargetFlags = KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME;

}  // namespace

int run(const CommandLine& cl)
{
    kiv::log::set_console_level(cl.log_level);
    for (const auto& e : cl.errors)
        fprintf(stderr, "kiv: %s\n", e.c_str());

    if (kiv_core_init(kTargetFlags) != 0) {
        fprintf(stderr, "kiv: the kernel could not start; see the log\n");
        kiv_core_deinit();
        return 1;
    }
    for (const auto& f : cl.files)
        kivlogger_log(nullptr, 2, "not opening %s: patchers cannot be loaded yet", f.c_str());

    obex_shutdown();
    kiv_core_deinit();
    return 0;
}

}  // namespace kiv::app
