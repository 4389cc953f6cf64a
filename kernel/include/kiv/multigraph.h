/* Dependency graphs: nodes with numbered inputs and outputs joined by edges, their dependency
   order, and a scheduler that runs every node after the nodes that feed it, on several threads. */
#ifndef KIV_MULTIGRAPH_H
#define KIV_MULTIGRAPH_H

#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/sysparallel.h"

KIV_BEGIN_C

/* Data ownership flags of nodes and edges: bit 1 or 2 means not owned; otherwise bit 4 means a
   memory block, else an object, freed with the node or edge. */
enum { MULTIGRAPH_NOTOWNED = 1, MULTIGRAPH_NOTOWNED_ALT = 2, MULTIGRAPH_DATA_PTR = 4 };

/* multinode_iterfun flags. */
enum {
    MULTINODE_ITER_INPUTS = 0x01,
    MULTINODE_ITER_EDGES = 0x02,
    MULTINODE_ITER_DATA = 0x04,
    MULTINODE_ITER_ONCE = 0x08,
    MULTINODE_ITER_BREAK = 0x10,
    MULTINODE_ITER_NEIGHBOURS = 0x20,
    MULTINODE_ITER_SELF = 0x40
};

struct multigraph;

typedef struct multinode {
    struct object header;
    t_atom_long flags;
    void* data;
    t_atom_long inputcount;
    t_linklist** inputs; /* edges arriving, one list per input */
    t_atom_long numin;   /* incoming edges */
    t_atom_long outputcount;
    t_linklist** outputs; /* edges leaving, one list per output */
    t_atom_long numout;   /* outgoing edges */
    volatile int donecount;
    struct multigraph* graph; /* the graph the node was added to, or null */
} t_multinode;

typedef struct multiedge {
    struct object header;
    t_atom_long flags;
    void* data;
    t_multinode* src;
    t_atom_long outlet;
    t_multinode* dst;
    t_atom_long inlet;
    struct multigraph* graph; /* the graph holding the edge, or null */
} t_multiedge;

typedef struct multigraph {
    struct object header;
    t_atom_long flags;
    void* name;
    t_linklist* nodes;
    t_linklist* edges;
    t_linklist* sources; /* nodes without incoming edges */
    t_linklist* sinks;   /* nodes without outgoing edges */
} t_multigraph;

typedef struct multigraph_scheduler t_multigraph_scheduler;
typedef struct multigraph_parallel_iterator t_multigraph_parallel_iterator;

/* Called by multinode_iterfun with a node, an edge or data; non-zero can stop the scan. */
typedef long (*t_multinode_fun)(void* item, void* arg);
/* Called by the parallel iterator for every node. */
typedef void (*t_multigraph_callback)(t_sysparallel_worker* worker, t_multinode* node, void* data);

/* Makes the classes "multinode", "multiedge", "graph" and "multigraph_scheduler". */
KIV_EXPORT void multinode_init(void);

KIV_EXPORT t_multinode* multinode_new(long inputs, long outputs, void* data, long flags);
/* An edge in the two nodes' lists (edge counts unchanged); null for a missing node or a bad index. */
KIV_EXPORT t_multiedge* multiedge_new(t_multinode* src, long outlet, t_multinode* dst, long inlet, void* data,
                                      long flags);
/* As multiedge_new, and counts the edge on both nodes. */
KIV_EXPORT t_multiedge* multinode_connect(t_multinode* src, long outlet, t_multinode* dst, long inlet, void* data,
                                          long flags);
/* Takes the first matching edge out of both nodes; returns it (not freed), or null. */
KIV_EXPORT t_multiedge* multinode_disconnect(t_multinode* src, long outlet, t_multinode* dst, long inlet);
/* Takes the edge out of the lists of its nodes other than `node`. */
KIV_EXPORT void multiedge_disconnect(t_multiedge* edge, t_multinode* node);
/* Changes the port counts; edges of dropped ports are disconnected and freed. Always -1. */
KIV_EXPORT t_kiv_err multinode_resizeio(t_multinode* node, long inputs, long outputs);
/* Non-zero when `other` is reachable from `node` along outputs. */
KIV_EXPORT long multinode_hasdescendant(t_multinode* node, t_multinode* other);
/* Depth-first traversal; see the MULTINODE_ITER_ flags. */
KIV_EXPORT void multinode_iterfun(t_multinode* node, long flags, t_multinode_fun fun, void* arg);
/* The dependency order upstream of the node (free the list with linklist_chuck); null on a
   cycle, with *out (when given) the node where it was found. */
KIV_EXPORT t_linklist* multinode_dependency_chain(t_multinode* node, t_multinode** out);

KIV_EXPORT t_multigraph* multigraph_new(void* name, long flags);
KIV_EXPORT long multigraph_add(t_multigraph* g, t_multinode* node);
KIV_EXPORT long multigraph_remove(t_multigraph* g, t_multinode* node);
KIV_EXPORT t_kiv_err multigraph_disconnectnode(t_multigraph* g, t_multinode* node);
/* -1 when a node is missing or the edge would close a cycle. */
KIV_EXPORT t_kiv_err multigraph_connect(t_multigraph* g, t_multinode* src, long outlet, t_multinode* dst,
                                        long inlet, void* data, long flags);
KIV_EXPORT t_kiv_err multigraph_connect_relaxed(t_multigraph* g, t_multinode* src, long outlet, t_multinode* dst,
                                                long inlet, void* data, long flags);
KIV_EXPORT t_kiv_err multigraph_disconnect(t_multigraph* g, t_multinode* src, long outlet, t_multinode* dst,
                                           long inlet);
/* Moves the node into or out of the source and sink lists after its edge counts changed from
   those of `before`; the sizes of the two lists added. */
KIV_EXPORT long multigraph_updatefast(t_multigraph* g, t_multinode* node, const t_multinode* before);
/* The dependency order of the whole graph (free the list with linklist_chuck); null on a cycle. */
KIV_EXPORT t_linklist* multigraph_dependency_chain(t_multigraph* g, t_multinode** out);

KIV_EXPORT t_multigraph_scheduler* multigraph_scheduler_new(t_multigraph* g);
/* The next ready node, waiting while none is; null once the run is over. */
KIV_EXPORT t_multinode* multigraph_scheduler_acquire(t_multigraph_scheduler* s);
/* Marks the node done; the number of nodes it made ready. */
KIV_EXPORT long multigraph_scheduler_release(t_multigraph_scheduler* s, t_multinode* node);
/* Readies the scheduler for the next run. */
KIV_EXPORT void multigraph_scheduler_complete(t_multigraph_scheduler* s);

KIV_EXPORT t_multigraph_parallel_iterator* multigraph_parallel_iterator_new(t_multigraph_scheduler* s, void* data,
                                                                            t_multigraph_callback cb,
                                                                            long workers, long priority);
KIV_EXPORT void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator* it,
                                                       t_multigraph_scheduler* s);
KIV_EXPORT void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator* it, void* data);
/* Runs every node once; the task's result (0, or -1 when its pool was busy). */
KIV_EXPORT t_kiv_err multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator* it);
KIV_EXPORT void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator* it);

KIV_END_C

#endif
