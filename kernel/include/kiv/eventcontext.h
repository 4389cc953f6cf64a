/* Event contexts: per thread, a stack of records saying why the running code was entered
   and on whose behalf; the event reporter box and the global event notifier. */
#ifndef KIV_EVENTCONTEXT_H
#define KIV_EVENTCONTEXT_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Event kinds. */
enum {
    EVENTCONTEXT_KIND_UNKNOWN = 0,
    EVENTCONTEXT_KIND_STARTUP = 1,
    EVENTCONTEXT_KIND_UI = 2,
    EVENTCONTEXT_KIND_QUEUE = 3,
    EVENTCONTEXT_KIND_SCHEDULER = 4,
    EVENTCONTEXT_KIND_SYSQUEUE = 5,
    EVENTCONTEXT_KIND_AUDIO = 6,
    EVENTCONTEXT_KIND_MIDI = 7,
    EVENTCONTEXT_KIND_LOADING = 8
};

/* Variant codes with a reporter name. */
enum {
    EVENTCONTEXT_VARIANT_NONE = 0,
    EVENTCONTEXT_VARIANT_COMMAND = 256,
    EVENTCONTEXT_VARIANT_MOUSE = 512,
    EVENTCONTEXT_VARIANT_KEYBOARD = 768,
    EVENTCONTEXT_VARIANT_ENTERTEXT = 769,
    EVENTCONTEXT_VARIANT_PAINT = 770,
    EVENTCONTEXT_VARIANT_WINDOW = 771,
    EVENTCONTEXT_VARIANT_CONSTRUCTION = 1024,
    EVENTCONTEXT_VARIANT_LOADBANG = 1025,
    EVENTCONTEXT_VARIANT_KIVTILDE = 1026,
    EVENTCONTEXT_VARIANT_AQVD = 1027
};

/* One event context. */
typedef struct t_eventcontext {
    t_atom_long kind;
    t_atom_long variant;
    t_atom_long value;
    /* The object the event concerns (patcher, box, project, ...), or null. */
    void* data;
    /* From a process-wide counter; grows with every context begun. */
    t_atom_long id;
    /* The enclosing context of the same thread. */
    struct t_eventcontext* previous;
    /* 1 while a pool record is taken. */
    t_int32 inuse;
} t_eventcontext;

/* Opens a context and makes it the thread's current one. Null only when no record could be
   had at all (reported in the log); the matching eventcontext_end is still required. */
KIV_EXPORT t_eventcontext* eventcontext_begin(t_atom_long kind, t_atom_long variant, t_atom_long value,
                                              void* data);
/* Closes the thread's current context; nothing when none is open. */
KIV_EXPORT void eventcontext_end(void);
/* The thread's current context, or null. */
KIV_EXPORT t_eventcontext* eventcontext_get(void);
/* Makes the record current without linking it; returns the previous current context. */
KIV_EXPORT t_eventcontext* eventcontext_set(t_eventcontext* ec);
/* 1 when the current context or an enclosing one has the kind. */
t_atom_long eventcontext_insideclass(t_atom_long kind);
/* The identifier of the current context, 0 outside any context. */
KIV_EXPORT t_atom_long evnum_get(void);
/* Does nothing: identifiers advance with every context begun. */
KIV_EXPORT void evnum_incr(void);

/* The "eventreporter" box: a constructor taking any arguments, and its "anything" method,
   which sends "event" with the current context's description out of its outlet. */
void* eventreporter_new(symbol* s, t_atom_long ac, atom* av);
void eventreporter_anything(void* x, symbol* s, t_atom_long ac, atom* av);
/* The start-up step "eventreporter_init": makes and registers the box class once. */
t_kiv_err eventreporter_init(void);

/* Makes the notifier class and its one instance, bound to "##eventnotifier##"; 1 when done
   (or done before), 0 when the class is missing or an instance exists without binding. */
t_atom_long global_eventnotifier_init(void);
/* The notifier class's constructor and (empty) free function. */
void* global_eventnotifier_new(void);
void global_eventnotifier_free(void* x);

KIV_END_C

#endif
