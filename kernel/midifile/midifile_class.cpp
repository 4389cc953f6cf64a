// The class "jmidifile": made once in "nobox" at kernel start-up; construction and freeing.
#include <atomic>
#include <mutex>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "midifile/midifile_internal.h"

namespace {

std::atomic<kivclass*> g_class{nullptr};
std::once_flag g_once;

using kiv::objects::as_method;

t_jmidifile* jmidifile_new()
{
    kivclass* c = g_class.load(std::memory_order_acquire);
    return c ? static_cast<t_jmidifile*>(object_alloc(c)) : nullptr;
}

void jmidifile_free(t_jmidifile* x)
{
    delete x->events;
    delete x->recorded;
    delete x->kept;
    sysmem_freeptr(x->buffer);
}

void add(kivclass* c, method m, const char* name)
{
    class_addmethod(c, m, name, atomtype_cant, 0);
}

void make_class()
{
    kivclass* c = class_new("jmidifile", as_method(&jmidifile_new), as_method(&jmidifile_free),
                            sizeof(t_jmidifile), nullptr, 0);
    if (!c)
        return;
    add(c, as_method(&jmidifile_read), "read");
    add(c, as_method(&jmidifile_write), "write");
    add(c, as_method(&jmidifile_getfirsttempoevent), "getfirsttempoevent");
    add(c, as_method(&jmidifile_getnumevents), "getnumevents");
    add(c, as_method(&jmidifile_geteventatindex), "getevent");
    add(c, as_method(&jmidifile_delayevents), "delayevents");
    add(c, as_method(&jmidifile_scaleevents), "scaleevents");
    add(c, as_method(&jmidifile_clear), "clear");
    add(c, as_method(&jmidifile_setinitialdelay), "setinitialdelay");
    add(c, as_method(&jmidifile_addbyte), "addbyte");
    add(c, as_method(&jmidifile_includemeta), "includemeta");
    class_register(gensym("nobox"), c);
    g_class.store(c, std::memory_order_release);
}

}  // namespace

void jmidifile_initclass(void)
{
    std::call_once(g_once, make_class);
}
