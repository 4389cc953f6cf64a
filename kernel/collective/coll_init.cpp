// Set-up of collectives: the module switches, the hooks to the patcher and external layers,
// and what the kernel's start-up runs.
#include "collective/coll_internal.h"
#include "kiv/fileformat.h"

using namespace kiv::collective;

namespace {

const t_xpcoll_hooks s_no_hooks{};
const t_xpcoll_hooks* s_hooks = &s_no_hooks;
bool s_debug = false;
long s_cantclose = 0;

// The content sniffer of collectives: the first four bytes.
const short kSnifferPattern[4] = {'q', 'v', '@', 'c'};

}  // namespace

namespace kiv::collective {

const t_xpcoll_hooks& hooks()
{
    return *s_hooks;
}

bool debug_on()
{
    return s_debug;
}

long cantclosetoplevel()
{
    return s_cantclose;
}

}  // namespace kiv::collective

extern "C" {

void xpcoll_sethooks(const t_xpcoll_hooks* hooks)
{
    s_hooks = hooks ? hooks : &s_no_hooks;
}

void xpcoll_setdebug(long on)
{
    s_debug = on != 0;
}

void xpcoll_setcantclosetoplevel(long on)
{
    s_cantclose = on;
}

t_kiv_err xpcoll_init(void)
{
    set_next_volume(XPCOLL_FIRST_VOLUME);
    open_list();
    fileformat_installsniffer(fourcc("qv@c"), fileformat_sniff_pattern, 4, kSnifferPattern);
    xpcoll_createtempfolder();
    return 0;
}

}  // extern "C"
