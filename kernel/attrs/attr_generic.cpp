// The generic attribute ("attribute"): the value lives in the attribute, in a block of
// elements of its type, guarded by the attribute's own mutex.
#include <algorithm>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/sysmem.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// Keeps an attribute's value as one packed block of elements inside the attribute and converts to
// and from atoms as it is read and written. attribute_new makes the object with one cleared
// element; after that the getter, setter, resize, type change and clone work on data, bytes and
// count while holding x->lock, so that the three agree with the type. The count may be larger than
// the block covers: readers test each element against bytes and give 0 for the rest. The class
// must have been made by attr_init, or attribute_new answers null.
t_attribute* as_generic(void* attr)
{
    return static_cast<t_attribute*>(attr);
}

std::size_t elem(const t_attribute* x)
{
    return attr_type_size(x->a.type);
}

// The count itself is the answer, packed in a pointer; a null attribute counts 0 elements.
void* m_getsize(t_attribute* x)
{
    return reinterpret_cast<void*>(x ? x->count : 0);
}

// Under the lock: resizes the storage (new bytes cleared).
void* resize(t_attribute* x, t_atom_long count)
{
    if (count < 0)
        count = 0;
    // An equal count leaves the block as it is, and an unknown type is then not reported either.
    if (count == x->count)
        return nullptr;
    const bool known = attr_check_type(x->a.type);
    const std::size_t bytes = static_cast<std::size_t>(count) * elem(x);
    // With an unknown type the requested count is still recorded, without a block, and the getter
    // answers that many zeros.
    if (!known || bytes == 0) {
        sysmem_freeptr(x->data);
        x->data = nullptr;
        x->bytes = 0;
        x->count = count;
        return nullptr;
    }
    // The old block is released also when the new one cannot be had.
    x->data = x->data ? sysmem_resizeptrclear(x->data, bytes) : sysmem_newptrclear(bytes);
    // The count falls to 0 together with bytes, so the attribute is left empty and consistent when
    // -4 is answered.
    if (!x->data) {
        x->bytes = 0;
        x->count = 0;
        return reinterpret_cast<void*>(-4);
    }
    x->bytes = static_cast<t_atom_long>(bytes);
    x->count = count;
    return nullptr;
}

// Answers null on success, -2 for a null attribute and -4 when resize finds no memory, each as a
// number cast to a pointer.
void* m_size(t_attribute* x, t_atom_long count)
{
    if (!x)
        return reinterpret_cast<void*>(-2);
    pthread_mutex_lock(&x->lock);
    void* result = resize(x, count);
    pthread_mutex_unlock(&x->lock);
    return result;
}

void* m_clone(t_attribute* x)
{
    auto copy = static_cast<t_attribute*>(object_clone_generic(x));
    if (!copy)
        return nullptr;
    // The copy must not keep a pointer to x's block: attribute_free releases data, so a shared
    // block would be freed twice.
    copy->data = nullptr;
    copy->bytes = 0;
    // The copy gets a mutex of its own, since each attribute destroys its mutex when freed.
    pthread_mutex_init(&copy->lock, nullptr);
    attr_object_clone(x, copy);
    // Type, count, bytes and contents are read under one hold of x's lock, so a concurrent set or
    // type change cannot mix old and new parts.
    pthread_mutex_lock(&x->lock);
    attr_check_type(x->a.type);
    copy->a.type = x->a.type;
    copy->count = x->count;
    const auto bytes = static_cast<std::size_t>(x->bytes);
    if (x->data && bytes > 0) {
        copy->data = sysmem_newptr(bytes);
        if (copy->data) {
            std::memcpy(copy->data, x->data, bytes);
            copy->bytes = x->bytes;
        } else {
            // Without memory for the block the clone is still returned, but empty. When x itself
            // has no block, the count copied above stays and its elements read as 0.
            copy->count = 0;
        }
    }
    pthread_mutex_unlock(&x->lock);
    return copy;
}

// Also runs for an attribute that attribute_new gives up on half way, so data and the mutex must
// be set up before anything there can fail. The mutex goes last.
void attribute_free(t_attribute* x)
{
    attr_object_delete(x);
    sysmem_freeptr(x->data);
    x->data = nullptr;
    x->bytes = 0;
    pthread_mutex_destroy(&x->lock);
}

// The class constructor: the same arguments as attribute_new.
void* attribute_construct(const char* name, symbol* type, t_atom_long flags, method get, method set)
{
    return attribute_new(name, type, flags, get, set);
}

}  // namespace

namespace kiv::objects {

// The two "default" entries answer the accessor function itself rather than calling it. The size
// given here is what object_alloc reserves in attribute_new.
kivclass* attr_make_generic_class()
{
    return attr_build_class("attribute", as_method(&attribute_construct), as_method(&attribute_free),
                            sizeof(t_attribute), true,
                            {
                                {as_method(&m_getsize), "getsize"},
                                {as_method(&m_size), "size"},
                                {as_method(&m_clone), "object_clone"},
                                {as_method(&attr_answer_accessor<&attribute_method_get>), "get_default"},
                                {as_method(&attr_answer_accessor<&attribute_method_set>), "set_default"},
                            });
}

// Changes the type while keeping the count. With 3 elements going from 4 to 8 bytes each, values
// are read at 0, 4 and 8 and written at 0, 8 and 16 in a new block of 24 bytes. The old block is
// the source, so it is freed only after the loop.
void attr_generic_settype(t_attribute* x, symbol* type)
{
    pthread_mutex_lock(&x->lock);
    symbol* const old = x->a.type;
    const std::size_t old_size = elem(x);
    const std::size_t new_size = attr_type_size(type);
    // Each stored value is read with the old layout and written with the new one; a value
    // that cannot be kept (unknown type, no memory) reads as 0 afterwards.
    char* data = nullptr;
    // An unknown new type has size 0, so no block is made and the loop is skipped.
    std::size_t bytes = x->count > 0 ? static_cast<std::size_t>(x->count) * new_size : 0;
    if (bytes > 0)
        data = static_cast<char*>(sysmem_newptrclear(bytes));
    if (!data)
        bytes = 0;
    for (t_atom_long i = 0; data && i < x->count; ++i) {
        const auto at = static_cast<std::size_t>(i) * old_size;
        atom value;
        if (old_size > 0 && x->data && at + old_size <= static_cast<std::size_t>(x->bytes))
            attr_element_to_atom(old, x->data + at, &value);
        else
            atom_setlong(&value, 0);
        attr_atom_to_element(type, data + static_cast<std::size_t>(i) * new_size, &value);
    }
    sysmem_freeptr(x->data);
    x->data = data;
    x->bytes = static_cast<t_atom_long>(bytes);
    // Set while the lock is still held, so the getter and setter see the new type only with the
    // new block. The release store serves readers that use attr_type_of without the lock.
    attr_type_set(&x->a, type);
    pthread_mutex_unlock(&x->lock);
}

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT void* attribute_new(const char* name, symbol* type, t_atom_long flags, method get, method set)
{
    kivclass* c = attr_class_generic();
    if (!c)
        return nullptr;
    auto x = static_cast<t_attribute*>(object_alloc(c));
    if (!x)
        return nullptr;
    // No type, or the empty symbol, means that the elements are whole atoms.
    if (!type || type == attr_syms().empty)
        type = attr_syms().atom;
    attr_object_setup(x, name, type, flags, get ? get : as_method(&attribute_method_get),
                      set ? set : as_method(&attribute_method_set));
    // A new attribute has one element. If its type is unknown there is no block, and that element
    // reads as 0.
    x->count = 1;
    x->data = nullptr;
    x->bytes = 0;
    pthread_mutex_init(&x->lock, nullptr);
    if (attr_check_type(type)) {
        x->data = sysmem_newptrclear(elem(x));
        if (!x->data) {
            // freeobject leads to attribute_free, which relies on the null data and the
            // initialised mutex from above.
            freeobject(x);
            return nullptr;
        }
        x->bytes = static_cast<t_atom_long>(elem(x));
    }
    return x;
}

// Copies the elements out as atoms. When the caller passes a block, n is cut to its size: with 5
// elements and *ac of 2, the first two are written and *ac stays 2. When *av is null, a new block
// is made.
KIV_EXPORT t_kiv_err attribute_method_get(void*, void* attr, t_atom_long* ac, atom** av)
{
    t_attribute* x = as_generic(attr);
    if (!x || !ac || !av)
        return -2;
    pthread_mutex_lock(&x->lock);
    const std::size_t size = elem(x);
    t_atom_long n = x->count;
    if (attr_getter_block(ac, av, n) != 0) {
        pthread_mutex_unlock(&x->lock);
        return -4;
    }
    atom* out = *av;
    for (t_atom_long i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i) * size;
        // The whole element must lie inside the block: with 8-byte elements and bytes of 16, index
        // 1 ends at 16 and is read, while index 2 would end at 24 and gives 0.
        if (size > 0 && x->data && at + size <= static_cast<std::size_t>(x->bytes))
            attr_element_to_atom(x->a.type, x->data + at, out + i);
        else
            atom_setlong(out + i, 0);
    }
    *ac = n;
    pthread_mutex_unlock(&x->lock);
    return 0;
}

// Replaces the whole value; a count of 0 or less, or null atoms, empties the attribute.
KIV_EXPORT t_kiv_err attribute_method_set(void*, void* attr, t_atom_long ac, atom* av)
{
    t_attribute* x = as_generic(attr);
    if (!x)
        return -2;
    pthread_mutex_lock(&x->lock);
    const std::size_t size = elem(x);
    if (ac > 0 && av) {
        const std::size_t bytes = static_cast<std::size_t>(ac) * size;
        // The block is reused only for the same count when it is large enough. Going from 5 to 3
        // elements of 8 bytes replaces the 40-byte block with one of 24.
        if (ac != x->count || bytes > static_cast<std::size_t>(x->bytes)) {
            sysmem_freeptr(x->data);
            x->data = nullptr;
            x->bytes = 0;
            x->count = 0;
            if (bytes > 0) {
                x->data = sysmem_newptr(bytes);
                if (!x->data) {
                    pthread_mutex_unlock(&x->lock);
                    // The old value is already gone here, so a failed set leaves the attribute
                    // empty.
                    return -4;
                }
                x->bytes = static_cast<t_atom_long>(bytes);
            }
            // Recorded for an unknown type too, where size is 0 and nothing is stored.
            x->count = ac;
        }
        if (size > 0) {
            for (t_atom_long i = 0; i < ac; ++i)
                attr_atom_to_element(x->a.type, x->data + i * size, av + i);
        }
    } else {
        sysmem_freeptr(x->data);
        x->data = nullptr;
        x->bytes = 0;
        x->count = 0;
    }
    pthread_mutex_unlock(&x->lock);
    return 0;
}

}  // extern "C"
