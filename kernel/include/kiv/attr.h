/* Attributes: named, typed values of objects that are read and written by name. Each attribute
   is itself an object of an attribute class; filters rewrite values that pass through it. */
#ifndef KIV_ATTR_H
#define KIV_ATTR_H

#include <stdarg.h>

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct kivclass;
struct binbuf;

/* Attribute flag bits (externals pass them as numbers). */
enum {
    attrflag_noget = 0x00000001,     /* nobody may read it */
    attrflag_noset = 0x00000002,     /* nobody may write it */
    attrflag_nouserget = 0x00000100, /* the user may not read it (not inspectable) */
    attrflag_nouserset = 0x00000200, /* the user may not write it */
    attrflag_get65 = 0x00010000,     /* the getter reports method type 65 instead of 8 */
    attrflag_get66 = 0x00020000,
    attrflag_get67 = 0x00040000,
    attrflag_get68 = 0x00080000,
    attrflag_set65 = 0x01000000,     /* the setter reports method type 65 instead of 8 */
    attrflag_set66 = 0x02000000,
    attrflag_set67 = 0x04000000,
    attrflag_set68 = 0x08000000,
    attrflag_nodictionary = 0x10000000, /* never set from a box dictionary */
    attrflag_dirty = 0x20000000         /* set by writes through the object interface */
};

/* Getter and setter shapes: getter(owner, attribute, &count, &atoms), setter(owner, attribute,
   count, atoms). Both are stored and passed as `method`. */
typedef t_kiv_err (*attr_getter_fn)(void* owner, void* attr, t_atom_long* ac, atom** av);
typedef t_kiv_err (*attr_setter_fn)(void* owner, void* attr, t_atom_long ac, atom* av);
/* A procedure filter's function: procedure(owner, attribute, count, atoms), changing them in place. */
typedef t_kiv_err (*attr_filter_proc_fn)(void* owner, void* attr, t_atom_long ac, atom* av);

/* The fields every attribute object starts with. */
typedef struct _attr {
    struct object ob;
    symbol* name;      /* never null */
    symbol* type;      /* value type ("long", "float64", "atom", ...) */
    t_atom_ulong flags;
    method get;        /* getter(owner, attr, &ac, &av) */
    method set;        /* setter(owner, attr, ac, av) */
    void* filterget;   /* applied to every value read, or null */
    void* filterset;   /* applied to every value written, or null */
} t_attr;

/* Set-up */

/* Makes and registers the attribute and filter classes in "nobox"; 0. Idempotent. */
KIV_EXPORT t_kiv_err attr_init(void);
/* Adds the common attribute methods to a class; 0 (-2 for null). */
KIV_EXPORT t_kiv_err attr_setup_class(struct kivclass* c);
/* Fills the common fields (name interned; type, getter and setter as given) and clears the filters. */
KIV_EXPORT void attr_object_setup(void* attr, const char* name, symbol* type, t_atom_long flags, method get,
                                  method set);
/* Frees both filters (either may be null). */
KIV_EXPORT void attr_object_delete(void* attr);
/* Gives dst clones of src's filters and copies src's "get_ext"/"set_ext" extension entries. */
KIV_EXPORT void attr_object_clone(void* src, void* dst);

/* Constructors: the new attribute, or null. A null getter or setter selects the class default. */

/* Generic attribute: one cleared element of the type. */
KIV_EXPORT void* attribute_new(const char* name, symbol* type, t_atom_long flags, method get, method set);
/* Thread-specific attribute: one atom per thread. */
KIV_EXPORT void* attribute_threadspecific_new(const char* name, symbol* type, t_atom_long flags, method get,
                                              method set);
/* Value at a byte offset inside the owner. */
KIV_EXPORT void* attr_offset_new(const char* name, symbol* type, t_atom_long flags, method get, method set,
                                 t_atom_long offset);
/* Array of at most size elements at a byte offset; offsetcount (0: none) locates a long count. */
KIV_EXPORT void* attr_offset_array_new(const char* name, symbol* type, t_atom_long size, t_atom_long flags,
                                       method get, method set, t_atom_long offsetcount, t_atom_long offset);

/* Generic attributes with an initial value (set with "set" and no owner). For the parse,
   binbuf, attrval, objval and format forms, no atoms with type "symbol" give the empty symbol. */
KIV_EXPORT void* attribute_new_sym(const char* name, symbol* type, t_atom_long flags, symbol* value);
KIV_EXPORT void* attribute_new_long(const char* name, symbol* type, t_atom_long flags, t_atom_long value);
KIV_EXPORT void* attribute_new_float(const char* name, symbol* type, t_atom_long flags, double value);
KIV_EXPORT void* attribute_new_obj(const char* name, symbol* type, t_atom_long flags, void* value);
KIV_EXPORT void* attribute_new_atoms(const char* name, symbol* type, t_atom_long flags, t_atom_long ac,
                                     atom* av);
KIV_EXPORT void* attribute_new_parse(const char* name, symbol* type, t_atom_long flags, const char* text);
KIV_EXPORT void* attribute_new_binbuf(const char* name, symbol* type, t_atom_long flags, struct binbuf* b);
/* The value of another object's attribute. */
KIV_EXPORT void* attribute_new_attrval(const char* name, symbol* type, t_atom_long flags, symbol* attrname,
                                       void* obj);
/* The atoms obj answers to "getvalueof". */
KIV_EXPORT void* attribute_new_objval(const char* name, symbol* type, t_atom_long flags, void* obj);
KIV_EXPORT void* attribute_new_format(const char* name, symbol* type, t_atom_long flags, const char* fmt, ...);
KIV_EXPORT void* attribute_new_format_valist(const char* name, symbol* type, t_atom_long flags,
                                             const char* fmt, va_list args);

/* Gives the attribute the attribute-attributes names[0..count), each of type "long" and value 1
   as attribute_new_long and object_addattr would add them in that order. For a kernel attribute
   without attribute-attributes of its own, at most 4 names, they are made when its own table is
   first read or changed; otherwise now. 0; -1 when one could not be made; -2 for a bad argument. */
KIV_EXPORT t_kiv_err attr_addflags_deferred(void* attr, long count, symbol* const* names);

/* Default getters and setters of the four value-holding classes. */
KIV_EXPORT t_kiv_err attribute_method_get(void* owner, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err attribute_method_set(void* owner, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err attribute_threadspecific_method_get(void* owner, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err attribute_threadspecific_method_set(void* owner, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err attr_offset_get(void* owner, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err attr_offset_set(void* owner, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err attr_offset_array_get(void* owner, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err attr_offset_array_set(void* owner, void* attr, t_atom_long ac, atom* av);

/* What "getmethod" gives when filters are installed. */

/* Getter, then the get filter; -2 without a get filter. */
KIV_EXPORT t_kiv_err attr_filterget_wrap(void* owner, void* attr, t_atom_long* ac, atom** av);
/* The set filter over a copy of at most 256 atoms, then the setter; -2 without a set filter. */
KIV_EXPORT t_kiv_err attr_filterset_wrap(void* owner, void* attr, t_atom_long ac, atom* av);
/* As attr_filterset_wrap, calling fn (a setter) in place of the attribute's setter. */
KIV_EXPORT t_kiv_err attr_filterset_wrap_method(void* owner, void* attr, t_atom_long ac, atom* av, method fn);

/* Filters */

/* A clipping filter: type "float64", scale 1, limits 0..1, limits on, scale off. */
KIV_EXPORT void* attr_filter_clip_new(void);
/* A procedure filter calling proc(owner, attr, count, atoms). */
KIV_EXPORT void* attr_filter_proc_new(method proc);
/* Installs a clipping filter as the set filter; -1 on failure, else 0. */
KIV_EXPORT t_kiv_err attr_addfilterset_clip(void* attr, double min, double max, t_atom_long usemin,
                                            t_atom_long usemax);
KIV_EXPORT t_kiv_err attr_addfilterset_clip_scale(void* attr, double scale, double min, double max,
                                                  t_atom_long usemin, t_atom_long usemax);
/* The same filters installed as get filters. */
KIV_EXPORT t_kiv_err attr_addfilterget_clip(void* attr, double min, double max, t_atom_long usemin,
                                            t_atom_long usemax);
KIV_EXPORT t_kiv_err attr_addfilterget_clip_scale(void* attr, double scale, double min, double max,
                                                  t_atom_long usemin, t_atom_long usemax);
/* Same as attr_addfilterset_clip. */
KIV_EXPORT t_kiv_err attr_addfilter_clip(void* attr, double min, double max, t_atom_long usemin,
                                         t_atom_long usemax);
/* Set filter scaling and clipping, get filter dividing by the scale: values read back in the
   writer's units. */
KIV_EXPORT t_kiv_err attr_addfilter_clip_scale(void* attr, double scale, double min, double max,
                                               t_atom_long usemin, t_atom_long usemax);
KIV_EXPORT t_kiv_err attr_addfilterset_proc(void* attr, method proc);
KIV_EXPORT t_kiv_err attr_addfilterget_proc(void* attr, method proc);

/* Object attribute access: lookup */

/* The object's own attribute, else its class's, else the class's "attr_get" answer; or null. */
KIV_EXPORT void* object_attr_get(void* x, symbol* name);
/* The object that holds the value: x, or what the class's "attr_gettarget" answers. */
KIV_EXPORT void* object_attr_gettarget(void* x, symbol* name);
/* Every attribute name, class names first; *names is a new block when own attributes exist. */
KIV_EXPORT t_kiv_err object_attr_getnames(void* x, t_atom_long* count, symbol*** names);
/* The attribute's "usercanget" / "usercanset" answer; 0 when it does not exist. */
KIV_EXPORT t_atom_long object_attr_usercanget(void* x, symbol* name);
KIV_EXPORT t_atom_long object_attr_usercanset(void* x, symbol* name);
/* 1 when the attribute has a "default" or "defaultname" attribute-attribute. */
KIV_EXPORT t_atom_long object_attr_hasdefault(void* x, symbol* name);

/* Reading and writing as atoms (-1 when the object or attribute is missing) */

KIV_EXPORT t_kiv_err object_attr_getvalueof(void* x, symbol* name, t_atom_long* ac, atom** av);
/* Prefers the attribute's "get_ext" function. */
KIV_EXPORT t_kiv_err object_attr_getvalueof_ext(void* x, symbol* name, t_atom_long* ac, atom** av);
/* Sets, marks dirty and announces "attr_modified"; the setter's result. */
KIV_EXPORT t_kiv_err object_attr_setvalueof(void* x, symbol* name, t_atom_long ac, atom* av);
/* Prefers the attribute's "set_ext" function, which announces nothing. */
KIV_EXPORT t_kiv_err object_attr_setvalueof_ext(void* x, symbol* name, t_atom_long ac, atom* av);
/* Marks dirty and announces "attr_modified" without a change; -1 when missing. */
KIV_EXPORT t_kiv_err object_attr_touch(void* x, symbol* name);
/* Touches every existing attribute named in the text; -1. */
KIV_EXPORT t_kiv_err object_attr_touch_parse(void* x, const char* names);
KIV_EXPORT t_kiv_err object_attr_setparse(void* x, symbol* name, const char* text);
KIV_EXPORT t_kiv_err object_attr_setbinbuf(void* x, symbol* name, struct binbuf* b);
/* Sets from another object's attribute value. */
KIV_EXPORT t_kiv_err object_attr_setattrval(void* x, symbol* name, symbol* srcname, void* src);
/* Sets from the atoms src answers to "getvalueof". */
KIV_EXPORT t_kiv_err object_attr_setobjval(void* x, symbol* name, void* src);
KIV_EXPORT t_kiv_err object_attr_setformat(void* x, symbol* name, const char* fmt, ...);

/* Single values: readers give 0 / null when missing or empty; writers -1 for null object or name. */
KIV_EXPORT t_atom_long object_attr_getlong(void* x, symbol* name);
KIV_EXPORT char object_attr_getchar(void* x, symbol* name);
KIV_EXPORT t_atom_float object_attr_getfloat(void* x, symbol* name);
KIV_EXPORT symbol* object_attr_getsym(void* x, symbol* name);
KIV_EXPORT void* object_attr_getobj(void* x, symbol* name);
KIV_EXPORT t_kiv_err object_attr_setlong(void* x, symbol* name, t_atom_long value);
KIV_EXPORT t_kiv_err object_attr_setchar(void* x, symbol* name, char value);
KIV_EXPORT t_kiv_err object_attr_setfloat(void* x, symbol* name, t_atom_float value);
KIV_EXPORT t_kiv_err object_attr_setsym(void* x, symbol* name, symbol* value);
KIV_EXPORT t_kiv_err object_attr_setobj(void* x, symbol* name, void* value);

/* Arrays: readers convert at most max values and return the value's full count (0 on failure);
   writers set count values (-1 for null object, name or values). */
KIV_EXPORT t_atom_long object_attr_getlong_array(void* x, symbol* name, t_atom_long max, t_atom_long* vals);
KIV_EXPORT t_atom_long object_attr_getchar_array(void* x, symbol* name, t_atom_long max, unsigned char* vals);
KIV_EXPORT t_atom_long object_attr_getfloat_array(void* x, symbol* name, t_atom_long max, float* vals);
KIV_EXPORT t_atom_long object_attr_getdouble_array(void* x, symbol* name, t_atom_long max, double* vals);
KIV_EXPORT t_atom_long object_attr_getsym_array(void* x, symbol* name, t_atom_long max, symbol** vals);
KIV_EXPORT t_kiv_err object_attr_setlong_array(void* x, symbol* name, t_atom_long count,
                                               const t_atom_long* vals);
KIV_EXPORT t_kiv_err object_attr_setchar_array(void* x, symbol* name, t_atom_long count,
                                               const unsigned char* vals);
KIV_EXPORT t_kiv_err object_attr_setfloat_array(void* x, symbol* name, t_atom_long count, const float* vals);
KIV_EXPORT t_kiv_err object_attr_setdouble_array(void* x, symbol* name, t_atom_long count, const double* vals);
KIV_EXPORT t_kiv_err object_attr_setsym_array(void* x, symbol* name, t_atom_long count, symbol* const* vals);

/* The object's recursive attribute lock (made on first use); nests per thread. */
KIV_EXPORT t_kiv_err object_attr_lock(void* x);
/* -1 when the object was never locked. */
KIV_EXPORT t_kiv_err object_attr_unlock(void* x);

/* Per-object switches */

/* -1 when the attribute does not exist; notifies "attr_setdisabled". */
KIV_EXPORT t_kiv_err object_attr_setdisabled(void* x, symbol* name, t_atom_long flag);
/* The object's switch when set, else the attribute-attribute "disabled"; 0 or 1. */
KIV_EXPORT t_atom_long object_attr_getdisabled(void* x, symbol* name);
/* -1 when the attribute does not exist; notifies "attr_setinvisible". */
KIV_EXPORT t_kiv_err object_attr_setinvisible(void* x, symbol* name, t_atom_long flag);
/* Appends enumeration items enabled for the attribute. */
KIV_EXPORT t_kiv_err object_attr_setenumenabled(void* x, symbol* name, t_atom_long ac, atom* av);
/* Copies the enabled items; -1 without any. */
KIV_EXPORT t_kiv_err object_attr_getenumenabled(void* x, symbol* name, t_atom_long* ac, atom** av);

/* Flag tests (0 or 1; object_attr_numeric: 2 float, 1 integer, 0 other) */

KIV_EXPORT t_atom_long object_attr_inspectable(void* x, symbol* name);
KIV_EXPORT t_atom_long object_attr_unique(void* x, symbol* name);
KIV_EXPORT t_atom_long object_attr_instanceattr(void* x, symbol* name);
KIV_EXPORT t_atom_long object_attr_jboxattr(void* x, symbol* name);
KIV_EXPORT t_atom_long object_attr_frozen(void* x, symbol* name);
KIV_EXPORT t_atom_long object_attr_disabled(void* x, symbol* name);
KIV_EXPORT t_atom_long object_attr_numeric(void* x, symbol* name);
/* Tests on the first object of an inspector's object list (a linked list). */
KIV_EXPORT t_atom_long objectlist_attr_isparam(void* list, symbol* name);
KIV_EXPORT t_atom_long objectlist_params_purgeable(void* list, symbol* name);

/* Other operations */

/* The "get<name>" message: sends the object "dumpout" with the name and the value. */
KIV_EXPORT void object_attr_getdump(void* x, symbol* s, t_atom_long ac, atom* av);
/* Accessors for obsolete attributes: no value, nothing stored; 0. */
KIV_EXPORT t_kiv_err object_attr_obsolete_getter(void* owner, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_attr_obsolete_setter(void* owner, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT void object_method_obsolete(void* x, symbol* s, t_atom_long ac, atom* av);
/* Replaces argument references in the atoms by the patcher's "arguments"; -1 without patcher. */
KIV_EXPORT t_kiv_err object_replaceargs(void* x, t_atom_long ac, atom* av, char flag1, char flag2);

KIV_END_C

#endif
