/* Class records, message lists, method objects and per-class data. Externals compile
   against the field order and widths of kivclass and may set its flag bits directly. */
#ifndef KIV_CLASS_H
#define KIV_CLASS_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _hashtab;

/* The class record (152 bytes). */
typedef struct kivclass {
    symbol* name;
    t_atom_long reserved;
    /* Called by freeobject before the memory is released; may be null. */
    method free_method;
    /* Bytes of one instance, header included. */
    t_atom_long instance_size;
    /* Non-zero: instances have the 16-byte header without inlet and outlet words. */
    char tiny;
    char no_leftmost_inlet;
    symbol* file_name;
    /* Selector = class name, method = constructor, types = constructor argument types. */
    messlist* constructor;
    method menu_method;
    t_atom_ulong flags;
    /* Entries in message_list, header and terminator included. */
    t_atom_long message_count;
    messlist* message_list;
    struct _hashtab* attributes;
    struct _hashtab* extra;
    /* > 0: offset of the obex pointer in each instance; 0: with the first inlet; < 0: none. */
    t_atom_long obex_offset;
    /* Selector to method object; set at registration. */
    struct _hashtab* method_table;
    /* Cached attribute methods: 0 not looked up yet, -1 absent. */
    method attr_get_cache;
    method attr_gettarget_cache;
    method attr_getnames_cache;
    struct kivclass* superclass;
} kivclass;

/* Class flags */
#define CLASS_FLAG_BOX 0x1ULL
#define CLASS_FLAG_PACKAGES 0x2ULL
#define CLASS_FLAG_NEWDICTIONARY 0x4ULL
#define CLASS_FLAG_MESSLIST_FROZEN 0x8ULL
#define CLASS_FLAG_UI 0x10ULL
#define CLASS_FLAG_ALIAS 0x20ULL
#define CLASS_FLAG_MULTITOUCH 0x40ULL
#define CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS 0x80ULL
#define CLASS_FLAG_NOT_ZEROED 0x100ULL
#define CLASS_FLAG_NOATTRIBUTES 0x10000ULL
#define CLASS_FLAG_PARAMETER 0x40000ULL
#define CLASS_FLAG_DICTIONARY_VALUE 0x80000ULL
#define CLASS_FLAG_OBJECT_METHODS 0x100000ULL
#define CLASS_FLAG_PROXY 0x400000ULL
#define CLASS_FLAG_VALUE_OBJECT 0x10000000ULL

/* The header entry of a message list holds these four characters in its type bytes. */
#define CLASS_MESSLIST_HEADER_TAG 0x6F626578U

/* Construction and methods */

/* A new class; the type codes of the constructor follow menu_method and end with 0.
   Null when memory runs out. */
KIV_EXPORT kivclass* class_new(const char* name, method mnew, method mfree, t_atom_long size,
                               method mmenu, short type, ...);
/* Adds (or replaces) a method; type codes follow the name and end with 0. -2 for a null class. */
KIV_EXPORT t_kiv_err class_addmethod(kivclass* c, method m, const char* name, ...);
/* As class_addmethod, also on a class whose message list is frozen. */
KIV_EXPORT t_kiv_err class_replacemethod(kivclass* c, method m, const char* name, ...);
/* The method function for a selector: object_free for "free", method_false when missing. */
KIV_EXPORT method class_method(kivclass* c, symbol* s);
/* The entry for a selector: the "free" entry for "free", the "nonmethod" entry for a null
   class or list, null when not found. */
KIV_EXPORT messlist* class_mess(kivclass* c, symbol* s);
/* The method object for a selector from the method table (null before registration). */
KIV_EXPORT method_object* class_getmethod_object(kivclass* c, symbol* s);
/* Stores a typed wrapper entry for a selector; type codes end with 0. */
KIV_EXPORT t_kiv_err class_addtypedwrapper(kivclass* c, method m, const char* name, ...);

/* Per-class data */

/* Stores a value in the extra table with the given hashtab entry flags. */
KIV_EXPORT t_kiv_err class_extra_storeflags(kivclass* c, symbol* key, void* value, t_atom_long flags);
/* Stores a value in the extra table (entry flags 0); -2 for any null argument. */
KIV_EXPORT t_kiv_err class_extra_store(kivclass* c, symbol* key, void* value);
/* The value stored in the extra table under the key, or null. */
KIV_EXPORT void* class_extra_lookup(kivclass* c, symbol* key);
/* Keeps an attribute-attribute that every later attribute or method of the class receives. */
KIV_EXPORT t_kiv_err class_sticky(kivclass* c, symbol* stickykind, symbol* name, void* attr);
/* Removes one sticky entry, or the whole kind for a null name or "all". */
KIV_EXPORT t_kiv_err class_sticky_clear(kivclass* c, symbol* stickykind, symbol* name);
/* Stores an adornment object under the name of its own class. */
KIV_EXPORT t_kiv_err class_addadornment(kivclass* c, void* adornment);
KIV_EXPORT void* class_adornment_get(kivclass* c, symbol* classname);
KIV_EXPORT t_kiv_err class_obexoffset_set(kivclass* c, t_atom_long offset);
/* 0 for a null class. */
KIV_EXPORT t_atom_long class_obexoffset_get(kivclass* c);
KIV_EXPORT symbol* class_nameget(kivclass* c);
KIV_EXPORT t_atom_long class_is_box(kivclass* c);
KIV_EXPORT t_atom_long class_is_ui(kivclass* c);
KIV_EXPORT t_atom_long class_is_multitouch(kivclass* c);
KIV_EXPORT void class_set_ui(kivclass* c);
KIV_EXPORT void class_set_multitouch(kivclass* c);
KIV_EXPORT void class_setnoinlet(kivclass* c);
/* Sets no_leftmost_inlet on the class pointed to and returns it. */
KIV_EXPORT kivclass* class_noinlet(kivclass** pc);
/* Releases the class record, its message list and its tables; -2 for null. */
KIV_EXPORT t_kiv_err class_free(kivclass* c);
/* Registers a copy of a class under another name (flag 0x20); -1 when the source is missing. */
KIV_EXPORT t_kiv_err class_copy(symbol* src_namespace, symbol* src_name, symbol* dst_namespace,
                                symbol* dst_name);

/* Attributes seen from the class */

/* The getter or setter function of the class attribute a selector names ("get" prefix: getter). */
KIV_EXPORT method class_attr_method(kivclass* c, symbol* s, void** attr, t_atom_long* isget);
/* The names of the class's attributes; nothing for a class with flag 0x10000. 0. */
KIV_EXPORT t_kiv_err class_attr_getnames(kivclass* c, t_atom_long* count, symbol*** names);
/* Gives the class a "get<name>" method for each readable attribute; -1 without attributes. */
KIV_EXPORT t_kiv_err class_dumpout_wrap(kivclass* c);

/* Method objects */

/* A method object holding one entry (up to seven type codes, ending with 0); empty for a null
   method or name. */
KIV_EXPORT method_object* method_object_new(method m, const char* name, ...);
/* A method object holding a copy of the entry (empty for null). */
KIV_EXPORT method_object* method_object_new_messlist(messlist* m);
KIV_EXPORT symbol* method_object_getname(method_object* x);
KIV_EXPORT void method_object_setname(method_object* x, symbol* s);
KIV_EXPORT method method_object_getmethod(method_object* x);
KIV_EXPORT void method_object_setmethod(method_object* x, method m);
KIV_EXPORT messlist* method_object_getmesslist(method_object* x);
KIV_EXPORT void method_object_setmesslist(method_object* x, messlist* m);
/* Does nothing: method objects hold nothing of their own. */
KIV_EXPORT void method_object_free(method_object* x);

/* Lookups used by dispatch */

/* The class's entry for a selector (no special case for "free"), or null. */
KIV_EXPORT messlist* class_fastmess(kivclass* c, symbol* s);
/* The class's typed wrapper entry for a selector, or null. */
KIV_EXPORT messlist* class_typedwrapper_get(kivclass* c, symbol* s);

/* Registration and namespaces ("box": placeable in a patcher; "nobox": made by name) */

/* Registers the class in a namespace (null: "nobox"), finishing box classes; 0, -1 when there
   is no namespace table, -2 for a null class, -3 when the name is taken (box classes: 0). */
KIV_EXPORT t_kiv_err class_register(symbol* name_space, kivclass* c);
/* Enters the class in the namespace's table; 0, or -3 when the name is taken. */
KIV_EXPORT t_kiv_err class_doregister(symbol* name_space, kivclass* c);
/* The "box" part of registration: the file the class came from, then class_doregister. */
t_kiv_err box_class_register(kivclass* c);
/* The class registered under the name, loading its file when needed; null when there is none.
   "patcher" and "p" are never loaded in "box". */
KIV_EXPORT kivclass* class_findbyname(symbol* name_space, symbol* classname);
/* The class registered under the name in the namespace (null: "nobox"), or null; loads nothing. */
KIV_EXPORT kivclass* class_getifloaded(symbol* name_space, symbol* classname);
/* Loads the file that provides the class name; 0 on success, -1 otherwise. */
KIV_EXPORT t_kiv_err class_load(symbol* classname);
/* The path id of the folder the class was loaded from; 0 when none or for a null class. */
KIV_EXPORT short class_getpath(kivclass* c);
/* Records that folder: 0; -1 for a null class or when it cannot be stored, -2 for path 0. */
KIV_EXPORT t_kiv_err class_setpath(kivclass* c, short path);
/* Registers a copy of the class (flag 0x20) under another name, in "box" for box classes else
   "nobox"; class_doregister's result, or -1 when the copy cannot be made. */
KIV_EXPORT t_kiv_err class_alias(kivclass* c, symbol* aliasname);
/* The namespace the class was registered in, or the empty symbol. */
KIV_EXPORT symbol* class_namespace(kivclass* c);
/* class_namespace of the object's class; the empty symbol for null or no class. */
KIV_EXPORT symbol* object_namespace(void* x);
/* The class table (name to class) of a namespace, made when missing. */
KIV_EXPORT struct _hashtab* class_namespace_fromsym(symbol* name_space);
/* The names of a namespace's classes (null: "nobox"); *names is a new block (sysmem_freeptr). 0. */
KIV_EXPORT t_kiv_err class_namespace_getclassnames(symbol* name_space, t_atom_long* count, symbol*** names);
/* 1 when the symbol's name equals the text ignoring letter case, else 0 (also for nulls). */
KIV_EXPORT t_atom_long class_symcompare_casefree(symbol** s, const char* text);
/* The "sendbox" method of box classes: sends the message (first atom) with the remaining
   atoms to the object's box ("#B"); -1 when there is none or nothing answers. */
KIV_EXPORT t_kiv_err object_sendbox(void* x, symbol* s, t_atom_long ac, atom* av);

/* Registration hooks: functions that finish a class of a given name */

typedef void (*class_registration_hook)(kivclass* c);
/* Appends a hook for the class name; -2 for a null name or function. */
KIV_EXPORT t_kiv_err register_class_registration_hook(const char* classname, class_registration_hook fn);
/* Runs the hooks kept under the class's name, in the order they were added. */
KIV_EXPORT void run_class_registration(kivclass* c);
/* Runs the hooks kept under the given name on the class. */
KIV_EXPORT void run_class_registration_with_name(kivclass* c, const char* name);

KIV_END_C

#endif
