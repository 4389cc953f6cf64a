// Super and this calls: construction through the superclass and the methods of the class
// above (or of) the one whose code is running, tracked per object and thread in the
// thread-specific attribute "class_stack".
#include "classes/object_super.h"

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objects/object_sched_seam.h"

namespace kiv::objects {

namespace {

// Runs a method or constructor of the class above, or a method of the current class, while
// remembering per thread which class level an object is executing at. A super call finds its
// method from the recorded level, records the superclass while that method runs, then puts the
// earlier value back, so nested super calls climb one level at a time. With nothing recorded, the
// object's own class is the level. Construction keeps a separate record, the construction class,
// which is saved and restored in the same manner.
struct SuperSyms {
    symbol* class_stack = gensym("class_stack");
    symbol* type_long = gensym("long");
};

// The symbols are interned on the first call rather than at program start, and the same set is
// reused afterwards.
const SuperSyms& super_syms()
{
    static const SuperSyms k;
    return k;
}

// attrflag_nouserset: set by the kernel only.
constexpr t_atom_long kClassStackFlags = 512;

// Null means that no level is recorded: either the attribute was not yet added to the object, or
// null was stored when the outermost super call ended.
kivclass* class_stack_get(void* x)
{
    atom value;
    atom* av = &value;
    t_atom_long ac = 1;
    if (!object_attr_get(x, super_syms().class_stack))
        return nullptr;
    if (object_attr_getvalueof(x, super_syms().class_stack, &ac, &av) != 0 || ac < 1)
        return nullptr;
    return reinterpret_cast<kivclass*>(atom_getlong(av));
}

// The superclass's method for the selector, from its method table; null when there is none.
method super_method(void* x, symbol* s)
{
    kivclass* running = object_running_class(x);
    if (!running || !running->superclass || !s)
        return nullptr;
    method_object* mo = class_getmethod_object(running->superclass, s);
    return mo ? mo->entry.method : nullptr;
}

const char* name_of(symbol* s)
{
    return s && s->name ? s->name : "(null)";
}

}  // namespace

// A recorded null counts as no record, so the object's own class is used again after the outermost
// super call.
kivclass* object_running_class(void* x)
{
    if (kivclass* c = class_stack_get(x))
        return c;
    return object_class(x);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void* class_super_construct_imp(kivclass* c, void* p1, void* p2, void* p3, void* p4, void* p5,
                                           void* p6, void* p7, void* p8)
{
    if (!c || !c->superclass)
        return nullptr;
    kivclass* previous = construction_class_get();
    // A deeper level of the same construction keeps the most derived class.
    if (!(previous && previous->superclass == c))
        construction_class_set(c);
    kivclass* super = c->superclass;
    void* made = nullptr;
    // The constructor comes from the class found under the superclass's namespace and name. If
    // none is found, or it has no constructor, the result stays null.
    if (kivclass* found = class_findbyname(class_namespace(super), super->name)) {
        if (found->constructor && found->constructor->method) {
            const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
            made = call_constructor_words(found->constructor->method, words);
        }
    }
    construction_class_set(previous);
    return made;
}

KIV_EXPORT void* object_super_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4, void* p5,
                                         void* p6, void* p7, void* p8)
{
    // The lookup must come before class_stack changes, because it starts from the running class.
    method fn = super_method(x, s);
    if (!fn) {
        object_error(static_cast<object*>(x), "object_super_method: no super class or method for %s", name_of(s));
        return nullptr;
    }
    // Null for the outermost super call; writing it back below returns the object to its own
    // class.
    kivclass* earlier = class_stack_get(x);
    // Take C derived from B, and B from A. A super call in C's method records B while B's method
    // runs, so a super call made there looks in A. Without this step it would look in B again and
    // the method would call itself.
    object_class_stack_set(x, object_running_class(x)->superclass);
    const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
    void* result = call_method_words(fn, x, words);
    object_class_stack_set(x, earlier);
    return result;
}

// Looks in the running class, not the object's class: inside B's method reached by a super call
// from C, this finds B's version. The called method belongs to the same level, so class_stack
// stays unchanged.
KIV_EXPORT void* object_this_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4, void* p5,
                                        void* p6, void* p7, void* p8)
{
    kivclass* running = object_running_class(x);
    method_object* mo = (running && s) ? class_getmethod_object(running, s) : nullptr;
    if (!mo || !mo->entry.method) {
        object_error(static_cast<object*>(x), "object_this_method: no method for %s", name_of(s));
        return nullptr;
    }
    const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
    return call_method_words(mo->entry.method, x, words);
}

// Only looks up and leaves class_stack alone. On failure it returns method_false instead of null,
// so the caller has something to call.
KIV_EXPORT method object_super_getmethod(void* x, symbol* s)
{
    if (method fn = super_method(x, s))
        return fn;
    object_error(static_cast<object*>(x), "object_super_method: no super class or method for %s", name_of(s));
    return as_method(&method_false);
}

KIV_EXPORT t_kiv_err object_class_stack_set(void* x, kivclass* c)
{
    if (!x)
        return -1;
    // The attribute is added to the object on the first set and found again on later ones.
    if (!object_attr_get(x, super_syms().class_stack)) {
        void* attr =
            attribute_threadspecific_new("class_stack", super_syms().type_long, kClassStackFlags, nullptr, nullptr);
        if (!attr)
            return -1;
        if (void* invisible = attribute_new_parse("invisible", super_syms().type_long, 0, "1"))
            object_addattr(attr, invisible);
        object_addattr(x, attr);
    }
    atom value;
    // The class pointer travels as an integer atom, which class_stack_get casts back.
    atom_setlong(&value, reinterpret_cast<t_atom_long>(c));
    return object_attr_setvalueof(x, super_syms().class_stack, 1, &value);
}

}  // extern "C"

// The variadic forms lay out their pointer-sized arguments exactly as the fixed-argument
// _imp forms take them (x86-64 System V), so each is a plain jump.
#if defined(__x86_64__) && defined(__ELF__)
asm(R"(
    .text
    .globl class_super_construct
    .type class_super_construct, @function
    .p2align 4
class_super_construct:
    .cfi_startproc
    endbr64
    jmp class_super_construct_imp@PLT
    .cfi_endproc
    .size class_super_construct, .-class_super_construct

    .globl object_super_method
    .type object_super_method, @function
    .p2align 4
object_super_method:
    .cfi_startproc
    endbr64
    jmp object_super_method_imp@PLT
    .cfi_endproc
    .size object_super_method, .-object_super_method

    .globl object_this_method
    .type object_this_method, @function
    .p2align 4
object_this_method:
    .cfi_startproc
    endbr64
    jmp object_this_method_imp@PLT
    .cfi_endproc
    .size object_this_method, .-object_this_method
)");
#else
#error "the variadic super calls forward arguments for x86-64 System V only"
#endif
