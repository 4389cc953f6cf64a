// The class "jmidifile": made once in "nobox" at kernel start-up; construction and freeing.
#include <atomic>
#include <mutex>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "midifile/midifile_internal.h"

namespace {

// Builds the class a single time and publishes it through an atomic pointer, which the constructor
// loads to allocate objects. The pointer is stored last, so a constructor that sees it also sees
// the methods added and the class registered. Before that, creating an object gives null.
std::atomic<kivclass*> midifile_g_class{nullptr};
std::once_flag midifile_g_once;

using kiv::objects::as_method;

t_jmidifile* jmidifile_new()
{
    kivclass* c = midifile_g_class.load(std::memory_order_acquire);
    return c ? static_cast<t_jmidifile*>(object_alloc(c)) : nullptr;
}

void jmidifile_free(t_jmidifile* x)
{
    // The sequences and the kept file come from new, the byte buffer from sysmem_newptr, so each
    // goes back the way it came. Those never filled are still null, which delete accepts.
    delete x->events;
    delete x->recorded;
    delete x->kept;
    sysmem_freeptr(x->buffer);
}

void midifile_add(kivclass* c, method m, const char* name)
{
    class_addmethod(c, m, name, atomtype_cant, 0);
}

void midifile_make_class()
{
    kivclass* c = class_new("jmidifile", as_method(&jmidifile_new), as_method(&jmidifile_free),
                            sizeof(t_jmidifile), nullptr, 0);
    // The pointer then stays null. As this function returns normally, call_once counts it as done
    // and later calls do not try again.
    if (!c)
        return;
    midifile_add(c, as_method(&jmidifile_read), "read");
    midifile_add(c, as_method(&jmidifile_write), "write");
    midifile_add(c, as_method(&jmidifile_getfirsttempoevent), "getfirsttempoevent");
    midifile_add(c, as_method(&jmidifile_getnumevents), "getnumevents");
    midifile_add(c, as_method(&jmidifile_geteventatindex), "getevent");
    midifile_add(c, as_method(&jmidifile_delayevents), "delayevents");
    midifile_add(c, as_method(&jmidifile_scaleevents), "scaleevents");
    midifile_add(c, as_method(&jmidifile_clear), "clear");
    midifile_add(c, as_method(&jmidifile_setinitialdelay), "setinitialdelay");
    midifile_add(c, as_method(&jmidifile_addbyte), "addbyte");
    midifile_add(c, as_method(&jmidifile_includemeta), "includemeta");
    class_register(gensym("nobox"), c);
    // Pairs with the acquire load in jmidifile_new.
    midifile_g_class.store(c, std::memory_order_release);
}

}  // namespace

void jmidifile_initclass(void)
{
    std::call_once(midifile_g_once, midifile_make_class);
}
