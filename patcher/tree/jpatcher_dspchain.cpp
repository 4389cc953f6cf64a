// The DSP chain that serves a patcher.
#include "kiv/jtree.h"
#include "kiv/symbol.h"

extern "C" {

// Climbs from the patcher through its parents and gives the first chain it meets, or null.
void jpatcher_getdspchain(t_jpatcher* p, object** out)
{
    if (!out)
        return;
    *out = nullptr;
    // A bounded climb: a parent chain that loops ends without a chain.
    for (int depth = 0; p && depth < 4096; ++depth) {
        if (p->signalchain) {
            *out = p->signalchain;
            return;
        }
        // At a patcher without a box the climb can end with no chain: when either symbol is bound,
        // or when the associated object says it owns the chain.
        if (!p->box) {
            if (gensym("__poly~__")->binding || gensym("__pfft~__")->binding)
                return;
            if (p->assoc && !object_isnogood(p->assoc) && object_method(p->assoc, gensym("ownsdspchain")))
                return;
        }
        p = jpatcher_getparentpatcher(p);
    }
}

void jpatcher_setdspchain(t_jpatcher* p, object* chain)
{
    // Setting the same chain again sends neither message, so references and releases stay paired.
    if (!p || p->signalchain == chain)
        return;
    if (p->signalchain && !object_isnogood(p->signalchain))
        object_method(p->signalchain, gensym("derefpatcher"), p);
    // The field is set between the two messages, so the new chain already finds itself in the
    // patcher when refpatcher arrives.
    p->signalchain = chain;
    if (chain && !object_isnogood(chain))
        object_method(chain, gensym("refpatcher"), p);
}

void jpatcher_signal_getcpuusage(t_jpatcher* p, void* a, void* b, void* c)
{
    object* chain = nullptr;
    jpatcher_getdspchain(p, &chain);
    if (chain && !object_isnogood(chain))
        object_method(chain, gensym("getcpuusage_forpatcher"), p, a, b, c);
}

}
