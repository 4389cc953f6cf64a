/* Objects: the header every instance starts with, message-list entries, and the life of
   an object (allocation, creation by class name, reference counts, copying, freeing). */
#ifndef KIV_OBJECT_H
#define KIV_OBJECT_H

#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

/* An object is valid while its header carries this magic. */
#define KIV_OBJECT_MAGIC 0x68CEBD9BULL

/* One entry of a class's message list (24 bytes). A null selector ends a list. */
typedef struct messlist {
    symbol* selector;
    void* (*method)(void*, ...);
    /* Argument-type codes (atomtype_*), at most seven, always followed by 0. */
    char types[8];
} messlist;

/* The header at the start of every instance (32 bytes). */
struct object {
    /* Entry 1 of the class's message list; the entry before it names the class. */
    messlist* message_list;
    t_atom_ulong magic;
    /* Inlet list; absent in instances of tiny classes. */
    void* inlets;
    /* Outlet list; absent in instances of tiny classes. */
    void* outlets;
};

/* The header of an instance of a tiny class (16 bytes): no inlet and outlet words. */
typedef struct object_tiny {
    messlist* message_list;
    t_atom_ulong magic;
} object_tiny;

/* A method wrapped as an object (class "method_object", 56 bytes). */
typedef struct method_object {
    struct object header;
    messlist entry;
} method_object;

/* Allocation and creation */

/* A new instance of the class with its header filled (zeroed unless the class says not), or null. */
KIV_EXPORT void* object_alloc(struct kivclass* c);
/* Finds the class by name in the namespace (null: "nobox") and calls its constructor with the
   eight argument words; null when the class or its constructor is missing. */
KIV_EXPORT void* object_new_imp(symbol* name_space, symbol* classname, void* p1, void* p2, void* p3,
                                void* p4, void* p5, void* p6, void* p7, void* p8);
/* As object_new_imp with up to eight pointer-sized arguments; positions left out carry no
   defined value and the constructor reads only those it declares. C++ callers reach
   object_new_counted instead (see the end of this header). */
#ifndef __cplusplus
KIV_EXPORT void* object_new(symbol* name_space, symbol* classname, ...);
#endif
/* As object_new_imp, knowing that the caller gave n words (the others are null). A class whose
   constructor takes an argument list, given fewer than its three words (selector, count,
   atoms), posts a bug line and is made with the class name and an empty list. */
/* Creates an object of a class whose constructor takes an argument list, with the list (the class
   name as selector). A class whose constructor takes anything else posts a bug line and makes
   nothing. Unlike object_new_typed it does not go through the creation receiver. */
KIV_EXPORT void* object_new_list(symbol* name_space, symbol* classname, t_atom_long ac, atom* av);
KIV_EXPORT void* object_new_counted(symbol* name_space, symbol* classname, t_atom_long n, void* p1, void* p2,
                                    void* p3, void* p4, void* p5, void* p6, void* p7, void* p8);

/* Freeing and reference counts */

/* Drops one reference and tears the object down when none is left. */
KIV_EXPORT void freeobject(void* x);
/* -2 for null, a first word of 0, or a pointer that is not a live object; else freeobject and 0. */
KIV_EXPORT t_kiv_err object_free(void* x);
/* 1 when x was freed during a send on its thread and is to be torn down when the outermost
   send returns (it is gone for its callers), else 0. */
KIV_EXPORT t_atom_long object_free_pending(void* x);
/* freeobject; returns null. */
KIV_EXPORT void* object_release(void* x);
/* Adds one reference (making the obex when missing); -1 when the object has no obex. */
KIV_EXPORT t_kiv_err object_retain(void* x);
/* The number of freeobject calls running their teardown now, on any thread. */
KIV_EXPORT t_atom_long within_freeobject(void);

/* Copying and values */

/* Sends the object "object_clone" and returns the answer. */
KIV_EXPORT void* object_clone(void* x);
/* The default "object_clone": a copy of the instance with its own obex and no inlets or outlets. */
KIV_EXPORT void* object_clone_generic(void* x);
/* Whether the class (or the object's class) answers "object_clone". */
KIV_EXPORT t_atom_long class_clonable(struct kivclass* c);
KIV_EXPORT t_atom_long object_clonable(void* x);
/* Sends "getvalueof" with the two out pointers; -2 when either is null. */
KIV_EXPORT t_kiv_err object_getvalueof(void* x, t_atom_long* ac, atom** av);
/* Sends "setvalueof", then notifies clients "setvalueof"; -2 for a zero count or null atoms. */
KIV_EXPORT t_kiv_err object_setvalueof(void* x, t_atom_long ac, atom* av);
/* "getvalueof_ext" with the extra argument when answered, else "getvalueof". */
KIV_EXPORT t_kiv_err object_getvalueof_ext(void* x, t_atom_long* ac, atom** av, void* extra);
/* "setvalueof_ext" with the extra argument when answered, else "setvalueof"; then notifies. */
KIV_EXPORT t_kiv_err object_setvalueof_ext(void* x, t_atom_long ac, atom* av, void* extra);
/* The default "getvalueof": one symbol "object (<class name>)"; allocates the atom when
   *ac is 0 or *av is null; -2 for a null out pointer. */
KIV_EXPORT t_kiv_err object_getvalueof_default(void* x, t_atom_long* ac, atom** av);

/* The dictionary passed as the first atom of a list (an object atom of class "dictionary"),
   else null. */
KIV_EXPORT void* object_dictionaryarg(t_atom_long ac, atom* av);

/* Class and validity */

/* The object's class; null for null. */
KIV_EXPORT struct kivclass* object_class(void* x);
/* The class name, or the empty symbol. */
KIV_EXPORT symbol* object_classname(void* x);
/* 0 for a null name; else whether the class name (empty symbol for no class) is that name. */
KIV_EXPORT t_atom_long object_classname_compare(void* x, symbol* name);
/* 1 for null or a wrong magic, else 0. */
KIV_EXPORT t_atom_long object_isnogood(void* x);
/* Does nothing. */
KIV_EXPORT void object_zero(void* x);

/* Untyped calls: the eight words go to the method unchanged */

/* Calls what answers the selector with the object and the eight words: the object's own or
   its class's method, an attribute accessor, else the same call on the object that its
   "decorator" names; 0 when nothing answers. "free" frees the object. */
KIV_EXPORT void* object_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4,
                                   void* p5, void* p6, void* p7, void* p8);
/* As object_method_imp with up to eight pointer-sized arguments. C++ callers reach
   object_method_counted instead (see the end of this header). */
#ifndef __cplusplus
KIV_EXPORT void* object_method(void* x, symbol* s, ...);
#endif
/* As object_method_imp, knowing that the caller gave n words (the others are null). A method
   that takes an argument list (gimme: selector, count, atoms; gimmeback: and a result atom),
   given fewer words, posts a bug line and is called with the selector and an empty list. */
KIV_EXPORT void* object_method_counted(void* x, symbol* s, t_atom_long n, void* p1, void* p2, void* p3, void* p4,
                                       void* p5, void* p6, void* p7, void* p8);
/* The function object_method_imp would call, resolved without calling; method_false when none. */
KIV_EXPORT method object_getmethod(void* x, symbol* s);
/* The function for a direct call that bypasses dispatch (follows a decorator); nullfn when
   there is none, with a warning for attribute accessors and "getvalueof". */
KIV_EXPORT method object_method_direct_getmethod(object* x, symbol* s);
/* The object to call object_method_direct_getmethod's function on: x, or its decorator's pick. */
KIV_EXPORT void* object_method_direct_getobject(object* x, symbol* s);
/* The method object for a selector: the object's own methods first, then the class's table. */
KIV_EXPORT method_object* object_getmethod_object(void* x, symbol* s);
/* The typed wrapper entry: the object's own (classes with flag 0x100000), then the class's. */
KIV_EXPORT messlist* object_typedwrapper_get(void* x, symbol* s);
/* The getter or setter of the attribute a selector names ("get" prefix: getter, *isget 1):
   class attributes, then the object's own; null when there is none. */
KIV_EXPORT method object_attr_method(void* x, symbol* s, void** attr, t_atom_long* isget);

/* The class method of an object: getfn posts `doesn't understand` and gives nullfn when there
   is none, zgetfn gives null, egetfn nullfn (both silently). A corrupt object: bug line, nullfn. */
KIV_EXPORT method getfn(object* x, symbol* s);
KIV_EXPORT method zgetfn(object* x, symbol* s);
KIV_EXPORT method egetfn(object* x, symbol* s);
/* The lookup behind getfn: own method (flag 0x100000) or class method, or null; x must be valid. */
method getfn_shared(object* x, symbol* s);
/* Does nothing; answers 0. */
KIV_EXPORT void* nullfn(void);
/* The standard inlet information: *t = 1 for every inlet but the leftmost (number 0). */
KIV_EXPORT void stdinletinfo(void* x, void* b, t_atom_long a, char* t);

/* Typed calls: atoms checked and converted against the method's argument types */

/* Looks the selector up and calls it with the atoms; the method's result, or null. */
KIV_EXPORT void* typedmess(void* x, symbol* s, t_atom_long ac, atom* av);
/* The entry that answers the selector: own and class methods, typed wrappers, readable or
   writable attributes, then (unless exact) "obj:" selectors and "anything"; null when none. */
KIV_EXPORT messlist* typedmess_lookup_quiet(void* x, symbol* s, t_atom_long exact);
/* As typedmess_lookup_quiet; a miss posts `doesn't understand "%s"`. */
KIV_EXPORT messlist* typedmess_lookup(void* x, symbol* s, t_atom_long exact);
/* Calls an entry's method with the atoms (gimme, or checked and converted); its result. */
KIV_EXPORT void* typedmess_fun(void* x, messlist* m, symbol* s, t_atom_long ac, atom* av);
/* Checks the atoms against the entry's types and converts them into buf (seven atoms; null:
   count only); *used gets the number of arguments. 0, -1 bad, -2 extra, -3 missing arguments. */
KIV_EXPORT t_kiv_err typedmess_checkandconverttypes(messlist* m, t_atom_long ac, atom* av, t_atom_long* used,
                                                    atom* buf);
/* Calls f(x, values...) with the converted values (longs, symbols and objects as 64-bit
   words, floats as doubles): every float/int mix of up to four, or five to eight with no
   float. Other lists post "%s: %d: unknown argument combination" and give null. */
void* ob_funcall(method f, void* x, symbol* s, t_atom_long ac, atom* buf);
/* As ob_funcall without the object: f(values...). */
void* funcall(method f, symbol* s, t_atom_long ac, atom* buf);
/* The typed call with a result atom (cleared first): 0, or -1 when nothing answers, the
   method cannot take atoms, or (gimmeback) there is no result atom. */
KIV_EXPORT t_kiv_err object_method_typed(void* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
/* As object_method_typed with the entry already found; -1 for a null entry. */
KIV_EXPORT t_kiv_err object_method_typedfun(void* x, messlist* m, symbol* s, t_atom_long ac, atom* av,
                                            atom* rv);

/* Registered-object selectors: "obj:<namespace>:<name>" */

/* The selector naming the object registered under the namespace and name, or null. */
symbol* reg_object_singlesym(symbol* name_space, symbol* name);
/* Splits an "obj:" selector and finds its object; 0, else -1 with the outputs cleared. */
t_kiv_err reg_object_singlesym_split_resolve(symbol* s, symbol** name_space, symbol** name, void** obj);

/* Object references: an object that passes every message it does not answer to the one it holds */

/* A new reference holding the object. */
KIV_EXPORT void* object_reference_new(void* held);
/* "decorator": the held object. */
void* object_reference_decorator(void* x, symbol* s);
/* Does nothing (the held object is not owned). */
void object_reference_free(void* x);
/* Makes and registers the "nobox" class "object_reference" (start-up); idempotent. */
void object_reference_initclass(void);

/* Notifications */

/* Tells the object's clients that it changed (message and data); 0. */
KIV_EXPORT t_kiv_err object_notify(void* x, symbol* s, void* data);

/* Method functions that answer 1 and 0. */
KIV_EXPORT void* method_true(void* x);
KIV_EXPORT void* method_false(void* x);

KIV_END_C

#ifdef __cplusplus
#include <cstdint>
#include <type_traits>

/* C++ callers of object_method and object_new: the arguments become words in a fixed list (positions left out
   are null, never what the registers held) and their number travels with them, so that a method or constructor
   reading an argument list it was not given is reported, not fed garbage. A call with a float takes the C variadic
   entry without the number (no such checks); it forwards integer registers and stack words only: words keep their
   order, a float takes no word position, and a double arrives only if the dispatch leaves its register alone. */
extern "C" KIV_EXPORT void* object_method_variadic(void* x, symbol* s, ...) __asm__("object_method");
extern "C" KIV_EXPORT void* object_new_variadic(symbol* name_space, symbol* classname, ...) __asm__("object_new");

namespace kiv::calls {

template <class T>
inline constexpr bool is_word_v = std::is_pointer_v<T> || std::is_null_pointer_v<T> || std::is_integral_v<T> ||
                                  std::is_enum_v<T>;

template <class T>
inline constexpr bool is_float_v = std::is_floating_point_v<T>;

template <class T>
inline void* to_word(T v)
{
    if constexpr (std::is_null_pointer_v<T>)
        return nullptr;
    else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
        return reinterpret_cast<void*>(v);
    else if constexpr (std::is_pointer_v<T>)
        return const_cast<void*>(static_cast<const volatile void*>(v)) ;
    else
        return reinterpret_cast<void*>(static_cast<std::intptr_t>(v));
}

}  // namespace kiv::calls

template <class... A>
    requires(sizeof...(A) <= 8 && ((kiv::calls::is_word_v<A> || kiv::calls::is_float_v<A>) && ...))
inline void* object_method(void* x, symbol* s, A... args)
{
    if constexpr ((kiv::calls::is_float_v<A> || ...)) {
        return object_method_variadic(x, s, args...);
    } else {
        void* w[8] = {kiv::calls::to_word(args)...};
        return object_method_counted(x, s, static_cast<t_atom_long>(sizeof...(A)), w[0], w[1], w[2], w[3], w[4],
                                     w[5], w[6], w[7]);
    }
}

template <class... A>
    requires(sizeof...(A) <= 8 && ((kiv::calls::is_word_v<A> || kiv::calls::is_float_v<A>) && ...))
inline void* object_new(symbol* name_space, symbol* classname, A... args)
{
    if constexpr ((kiv::calls::is_float_v<A> || ...)) {
        return object_new_variadic(name_space, classname, args...);
    } else {
        void* w[8] = {kiv::calls::to_word(args)...};
        return object_new_counted(name_space, classname, static_cast<t_atom_long>(sizeof...(A)), w[0], w[1], w[2],
                                  w[3], w[4], w[5], w[6], w[7]);
    }
}
#endif

#endif
