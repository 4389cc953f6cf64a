// Allocation of instances and creation by class name.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_alloc_tail.h"
#include "objects/object_live.h"
#include "objects/object_sched_seam.h"

static_assert(sizeof(object) == 32, "the object header is four words");
static_assert(sizeof(object_tiny) == 16, "the tiny header is two words");
static_assert(offsetof(object, message_list) == 0 && offsetof(object, magic) == 8);
static_assert(offsetof(object, inlets) == 16 && offsetof(object, outlets) == 24);

namespace kiv::objects {

namespace {

// Whether c is one of sub's superclasses (not sub itself).
bool is_superclass_of(kivclass* c, kivclass* sub)
{
    for (kivclass* k = sub->superclass; k; k = k->superclass) {
        if (k == c)
            return true;
    }
    return false;
}

std::size_t header_size(const kivclass* c)
{
    return c->tiny ? sizeof(object_tiny) : sizeof(object);
}

// The binding of s as another thread may be writing it (objects are made on any thread).
void* bound(symbol* s)
{
    return std::atomic_ref<void*>(s->binding).load(std::memory_order_acquire);
}

// Records the patcher and box being built in a new box-class object and takes the fresh-box
// mark: one exchange, made only when the mark is set, so one object takes it and objects made
// with nothing bound write nothing. The bindings are global: an object made on another thread
// while a patcher builds a box sees that patcher's bindings and may take its mark.
void record_box_bindings(void* x, kivclass* c)
{
    static symbol* s_patcher = gensym("#P");
    static symbol* s_box = gensym("#B");
    static symbol* s_fresh = gensym("##fresh_#B##");
    if (void* patcher = bound(s_patcher))
        object_obex_store(x, s_patcher, patcher);
    std::atomic_ref<void*> fresh(s_fresh->binding);
    const bool took = fresh.load(std::memory_order_relaxed) && fresh.exchange(nullptr, std::memory_order_acq_rel);
    if (took && !(c->flags & CLASS_FLAG_UI))
        object_obex_store(x, s_box, bound(s_box));  // recorded as it is stored
}

}  // namespace

void* object_alloc_tail(kivclass* c, std::size_t tail)
{
    if (!c)
        return nullptr;
    bool inherited = false;
    if (kivclass* cc = construction_class_get(); cc && is_superclass_of(c, cc)) {
        c = cc;
        construction_class_set(nullptr);
        inherited = true;
    }
    // An instance smaller than its header (or than its obex field) would be written past
    // its end: refused like a size of 0.
    if (c->instance_size <= 0 || static_cast<std::size_t>(c->instance_size) < header_size(c))
        return nullptr;
    if (c->obex_offset > 0 &&
        static_cast<std::size_t>(c->obex_offset) + sizeof(void*) > static_cast<std::size_t>(c->instance_size))
        return nullptr;
    auto x = reinterpret_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(c->instance_size) + tail));
    if (!x)
        return nullptr;
    auto o = reinterpret_cast<object*>(x);
    o->message_list = c->message_list + 1;
    o->magic = KIV_OBJECT_MAGIC;
    if (!c->tiny) {
        o->inlets = nullptr;
        o->outlets = nullptr;
    }
    if (!(c->flags & CLASS_FLAG_NOT_ZEROED) || inherited) {
        kivclass* listed = class_from_entry1(o->message_list);
        std::size_t begin = header_size(c);
        std::size_t end = static_cast<std::size_t>(listed ? listed->instance_size : c->instance_size);
        if (end > static_cast<std::size_t>(c->instance_size))
            end = static_cast<std::size_t>(c->instance_size);
        if (end > begin)
            std::memset(x + begin, 0, end - begin);
    }
    live_object_add(x);

    if (!object_layer_started()) {
        cpost("trying to do this too early");
        return x;
    }
    if (c->obex_offset > 0) {
        if (void* obex = obex_new()) {
            kivclass* listed = class_from_entry1(o->message_list);
            if (listed && listed->obex_offset <= 0 && !listed->tiny) {
                if (object_obex_set_sneaky(x, obex) != 0)
                    freeobject(obex);
            } else {
                *reinterpret_cast<void**>(x + c->obex_offset) = obex;
            }
        }
    } else if (c->tiny) {
        return x;
    }
    if (c->flags & CLASS_FLAG_BOX)
        record_box_bindings(x, c);
    if (c->flags & CLASS_FLAG_PARAMETER)
        kivcore_object_parameter_alloc(o);
    return x;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void* object_alloc(kivclass* c)
{
    return object_alloc_tail(c, 0);
}

KIV_EXPORT void* object_new_imp(symbol* name_space, symbol* classname, void* p1, void* p2, void* p3,
                                void* p4, void* p5, void* p6, void* p7, void* p8)
{
    kivclass* c = class_findbyname(name_space, classname);
    if (!c || !c->constructor || !c->constructor->method)
        return nullptr;
    const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
    return call_constructor_words(c->constructor->method, words);
}

KIV_EXPORT void* object_new_counted(symbol* name_space, symbol* classname, t_atom_long n, void* p1, void* p2,
                                    void* p3, void* p4, void* p5, void* p6, void* p7, void* p8)
{
    kivclass* c = class_findbyname(name_space, classname);
    if (!c || !c->constructor || !c->constructor->method)
        return nullptr;
    // A constructor that takes an argument list reads the selector, the count and the atoms.
    constexpr t_atom_long kListWords = 3;
    if (c->constructor->types[0] == atomtype_gimme && n < kListWords) {
        bug("%s: its constructor takes an argument list, called with %ld of its %ld words", classname->name,
            static_cast<long>(n), static_cast<long>(kListWords));
        return call_constructor_gimme(c->constructor->method, classname, 0, nullptr);
    }
    const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
    return call_constructor_words(c->constructor->method, words);
}

KIV_EXPORT void* object_new_list(symbol* name_space, symbol* classname, t_atom_long ac, atom* av)
{
    kivclass* c = class_findbyname(name_space, classname);
    if (!c || !c->constructor || !c->constructor->method)
        return nullptr;
    if (c->constructor->types[0] != atomtype_gimme) {
        bug("%s: its constructor takes no argument list", classname->name);
        return nullptr;
    }
    return call_constructor_gimme(c->constructor->method, classname, ac, av);
}

}  // extern "C"
