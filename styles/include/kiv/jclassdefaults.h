#pragma once
// Class defaults: attributes of box and patcher classes whose default the user may change for
// every object of the class. One program-wide defaults object (bound to "defs"); a patcher or an
// object may carry its own under "defaults" in its obex, which overrides it. A changed default
// is taken by every object that still holds the old one.

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

/* A defaults object (nobox class "defaults"). */
typedef struct _defaults t_defaults;

/* One changed default: the data of "defaultvaluechanged", and the pending change of a class
   attribute during an update transaction. */
typedef struct _defaults_update {
    t_defaults* defaults;
    long oldargc;
    atom* oldargv;
    symbol* attrname;
    symbol* classname;
    long newargc;
    atom* newargv;
    symbol* defattrname;
} t_defaults_update;

/* The program-wide instance, made with its class on first use. */
KIV_EXPORT t_defaults* defaults_getinstance(void);
/* After start-up: the program-wide instance's attribute table no longer takes a lock. */
void defaults_startup(void);
/* At shutdown; releases and saves nothing. */
void defaults_shutdown(void);
/* Gives the patcher layer the defaults (attach, detach, notification, colours, comparison and
   registration at class set-up). Runs before the patcher layer's classes are made. */
void defaults_inithooks(void);

/* Files the class attribute's default ("defaultname" and no "default") under "class_attr". */
KIV_EXPORT void defaults_register(struct kivclass* c, void* attr);
KIV_EXPORT void defaults_class_addattr(t_defaults* d, symbol* classname, void* defattr);
/* The defaults attribute or null (null for any null argument). */
KIV_EXPORT void* defaults_class_attr_get(t_defaults* d, symbol* classname, symbol* attrname);

/* The default of the object's attribute: its own defaults object, its patcher's, then the
   program-wide one. 0, or -1 when there is none. With *allocated set the caller frees *argv. */
KIV_EXPORT t_kiv_err defaults_attr_getvalueof(void* obj, symbol* attrname, long* argc, atom** argv, char* allocated);
/* 1 when the attribute holds its default atom for atom, else 0. */
KIV_EXPORT t_atom_long defaults_comparevalue(void* obj, symbol* attrname);
/* Gives the object the record's new value when it still holds the old one. */
KIV_EXPORT void defaults_setdefaultvalue(void* obj, t_defaults_update* record);

KIV_EXPORT void defaults_update_transaction_begin(t_defaults* d);
/* Sends "defaultupdatetransaction", then drops the pending records. */
KIV_EXPORT void defaults_update_transaction_end(t_defaults* d);
/* Applies every pending record of the object's class to the object. */
KIV_EXPORT void defaults_update_transaction_object_apply(t_defaults* d, void* obj);

/* Accessors of a defaults attribute. */
t_kiv_err defaults_attr_get(t_defaults* d, void* defattr, t_atom_long* argc, atom** argv);
t_kiv_err defaults_attr_set(t_defaults* d, void* defattr, t_atom_long argc, atom* argv);

/* Where dynamic colours take a changed default: when supported(obj, attrname) is non-zero,
   apply(obj, attrname) runs instead of the value comparison. Empty entries: no dynamic colours. */
typedef struct _defaults_hooks {
    t_atom_long (*dynamiccolor_supported)(void* obj, symbol* attrname);
    void (*dynamiccolor_apply)(void* obj, symbol* attrname);
} t_defaults_hooks;

const t_defaults_hooks* defaults_hooks(void);
/* Replaces the hooks (null: none); the previous table is returned. */
t_defaults_hooks defaults_sethooks(const t_defaults_hooks* hooks);

KIV_END_C
