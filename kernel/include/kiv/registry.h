/* The object registry: objects found by name inside a namespace, clients attached to a
   registered object (the server) to receive its notifications, subscriptions to names not yet
   registered, unique names; and global symbols, which bind one object per class to a name
   for shared use. object_notify itself is declared in kiv/object.h. */
#ifndef KIV_REGISTRY_H
#define KIV_REGISTRY_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _hashtab;

/* The kernel debug switch: non-zero turns on trace posts of registration, attaching and the
   reuse of unique names. Read and written atomically by the kernel. */
extern t_atom_long g_kiv_debug;

/* Registering */

/* Registers the object under the name in the namespace (null name: a unique one; null
   namespace: "nobox"; the empty symbol: unregisters) and returns the object to use from now
   on: the given one, the object of the same class already registered under the name (the
   given one is then freed), or null (the name is held by another class: the given one is
   freed; or the object is being freed or registered in another namespace). */
KIV_EXPORT void* object_register(symbol* name_space, symbol* s, void* x);
/* Registers under the name, or under the first free "name[n]" (n from 1, built from the text
   before any "["); the name used, or null for a null argument or no namespace table. */
KIV_EXPORT symbol* object_register_unique(symbol* name_space, symbol* s, void* x);
/* Drops one registration: 0 when the registration is gone (or there was none), -1 while other
   registrations of the object under its name remain. */
KIV_EXPORT t_kiv_err object_unregister(void* x);
/* A fresh unique name "u" + nine digits, or a recycled one once more than 10,000 wait. */
KIV_EXPORT symbol* symbol_unique(void);
/* The names registered in the namespace; *names is a new block (sysmem_freeptr). -1 without
   namespace table. */
KIV_EXPORT t_kiv_err object_register_getnames(symbol* name_space, t_atom_long* count, symbol*** names);

/* Looking up */

/* The object registered under the name (or an "obj:namespace:name" reference), or null. */
KIV_EXPORT void* object_findregistered(symbol* name_space, symbol* s);
/* 0 and the namespace (when asked for) and name under which the object is registered; -1. */
KIV_EXPORT t_kiv_err object_findregisteredbyptr(symbol** name_space, symbol** s, void* x);
/* The namespace's table (name to registration record), or null; never made. */
KIV_EXPORT struct _hashtab* reg_object_namespace_lookup(symbol* name_space);

/* Attaching: the client's "notify" method receives (client, sender's name, message, sender,
   data) for every notification of the server */

/* Attaches the client to the object registered under the name and returns it; null when
   nothing is registered there. Attaching an object to itself makes it hear its own. */
KIV_EXPORT void* object_attach(symbol* name_space, symbol* s, void* client);
/* 0, or -1 when nothing is registered there or the registration has no clients. */
KIV_EXPORT t_kiv_err object_detach(symbol* name_space, symbol* s, void* client);
/* Attaches to a server given by pointer; -1 and an error when it is not registered. */
KIV_EXPORT t_kiv_err object_attach_byptr(void* client, void* registered);
/* Registers the object under a unique name in the namespace when it is not registered yet,
   then attaches the client; 0 or -1. */
KIV_EXPORT t_kiv_err object_attach_byptr_register(void* client, void* x, symbol* name_space);
/* Detaches from a server given by pointer; -1 when it is not registered. */
KIV_EXPORT t_kiv_err object_detach_byptr(void* client, void* registered);

/* Subscribing: attaches the client whenever an object (of the class, when one is named)
   registers under the name; returns the object registered there now, else null. */
KIV_EXPORT void* object_subscribe(symbol* name_space, symbol* s, symbol* classname, void* client);
/* Removes the subscription and detaches; 0, or -1 when the client had none there. */
KIV_EXPORT t_kiv_err object_unsubscribe(symbol* name_space, symbol* s, symbol* classname, void* client);

/* Global symbols: one object per class bound to a name */

/* The object bound to the name for the class (or null), counting one reference and attaching
   the referencing object to the binding record, which notifies "globalsymbol_binding",
   "globalsymbol_unbinding" and "free". */
KIV_EXPORT void* globalsymbol_reference(void* x, const char* name, const char* classname);
/* Drops one reference and detaches; the record goes when no reference and no binding remain. */
KIV_EXPORT void globalsymbol_dereference(void* x, const char* name, const char* classname);
/* Binds the object under the name for its class (each class has its own records, so a name
   bound for another class is no obstacle); 0, or -1 for an empty name or when no record can
   be made. */
KIV_EXPORT t_kiv_err globalsymbol_bind(void* x, const char* name);
/* Removes the binding of the object's class under the name. */
KIV_EXPORT void globalsymbol_unbind(void* x, const char* name);
/* Sends a notification from the binding record of the name and the object's class. */
KIV_EXPORT void globalsymbol_notify(void* x, const char* name, symbol* message, void* data);

/* Kernel start-up (not exported) */

/* Makes the registry's mutex, namespace table and pointer map; -1 when the namespace table
   cannot be made. Every registry call also makes them on first use. */
t_kiv_err reg_object_tables_init(void);
/* Makes the registry's record classes and the symbols "subscribe_attach" and
   "subscribe_detach"; 0. */
t_kiv_err reg_object_init(void);
/* Makes the "globalsymbol" class, its table, its lock and the symbols "globalsymbol_binding"
   and "globalsymbol_unbinding"; 0. */
t_kiv_err globalsymbol_initclass(void);

KIV_END_C

#endif
