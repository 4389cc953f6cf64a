// The classes of the dependency graph.
#include <mutex>

#include "data/multigraph_internal.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

using kiv::objects::as_method;

namespace {

// Null until multinode_init has run, and null after it too if class_new failed; the accessors
// below return these pointers without starting the registration.
kivclass* g_node = nullptr;
kivclass* g_edge = nullptr;
kivclass* g_graph = nullptr;
kivclass* g_scheduler = nullptr;

kivclass* make(const char* name, method free_fn, long size)
{
    kivclass* c = class_new(name, nullptr, free_fn, size, nullptr, atomtype_cant, 0);
    if (c)
        class_register(gensym("nobox"), c);
    return c;
}

}  // namespace

KIV_EXPORT void multinode_init(void)
{
    // multinode_new and multigraph_scheduler_new call this on each use; call_once makes concurrent
    // first callers wait until all four classes are set up.
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace kiv::data;
        g_node = make("multinode", as_method(&multinode_free), sizeof(t_multinode));
        g_edge = make("multiedge", as_method(&multiedge_free), sizeof(t_multiedge));
        g_graph = make("graph", as_method(&multigraph_free), sizeof(t_multigraph));
        // The scheduler's struct is defined only in its own source file, so sizeof cannot be used
        // here.
        g_scheduler = make("multigraph_scheduler", as_method(&multigraph_scheduler_free),
                           kiv::data::multigraph_scheduler_size());
    });
}

namespace kiv::data {

kivclass* multinode_class()
{
    return g_node;
}
kivclass* multiedge_class()
{
    return g_edge;
}
kivclass* multigraph_class()
{
    return g_graph;
}
kivclass* multigraph_scheduler_class()
{
    return g_scheduler;
}

}  // namespace kiv::data
