// Documentation services, reached through the hooks the documentation browser installs.
#include <atomic>

#include "kiv/jdocs.h"

namespace {

// Installed once at start-up by the browser; read from any thread afterwards.
std::atomic<void (*)(const char*)> s_openhelp{nullptr};
std::atomic<t_kiv_err (*)(const char*, const char*, char**, char**)> s_getmessage{nullptr};

}  // namespace

extern "C" {

void classname_openhelp(const char* classname)
{
    if (auto open = s_openhelp.load(); open && classname && classname[0])
        open(classname);
}

t_kiv_err jclue_getmessage(const char* classname, const char* id, char** head, char** text)
{
    auto get = s_getmessage.load();
    if (!get || !classname || !id)
        return -1;
    char* h = nullptr;
    char* t = nullptr;
    if (get(classname, id, &h, &t) != 0)
        return -1;
    if (head)
        *head = h;
    if (text)
        *text = t;
    return 0;
}

t_jdocs_hooks jdocs_sethooks(const t_jdocs_hooks* hooks)
{
    t_jdocs_hooks previous{s_openhelp.load(), s_getmessage.load()};
    s_openhelp.store(hooks ? hooks->openhelp : nullptr);
    s_getmessage.store(hooks ? hooks->getmessage : nullptr);
    return previous;
}

}
