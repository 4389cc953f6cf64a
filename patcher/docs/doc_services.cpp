// Documentation services, reached through the hooks the documentation browser installs.
#include <atomic>

#include "kiv/jdocs.h"

namespace {

// Installed once at start-up by the browser; read from any thread afterwards.
std::atomic<void (*)(const char*)> s_openhelp{nullptr};
std::atomic<t_kiv_err (*)(symbol*, symbol*, char**)> s_getmessage{nullptr};

}  // namespace

extern "C" {

void classname_openhelp(const char* classname)
{
    if (auto open = s_openhelp.load(); open && classname && classname[0])
        open(classname);
}

t_kiv_err jclue_getmessage(symbol* classname, symbol* key, char** text)
{
    if (!text)
        return -1;
    *text = nullptr;
    auto get = s_getmessage.load();
    if (!get || !classname || !key)
        return -1;
    const t_kiv_err err = get(classname, key, text);
    if (err != 0)
        *text = nullptr;
    return err;
}

t_jdocs_hooks jdocs_sethooks(const t_jdocs_hooks* hooks)
{
    t_jdocs_hooks previous{s_openhelp.load(), s_getmessage.load()};
    s_openhelp.store(hooks ? hooks->openhelp : nullptr);
    s_getmessage.store(hooks ? hooks->getmessage : nullptr);
    return previous;
}

}
