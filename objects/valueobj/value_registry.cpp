// The register, find, copy and name functions of the array, string and dictionary families.
#include "kiv/registry.h"
#include "registry/registry_internal.h"
#include "valueobj/valueobj.h"

namespace {

// Forwards the typed register, find, clone and name functions to shared helpers, with a Family row
// supplying the namespace and class name that the lookup is given. A find returns a retained
// reference that the caller gives up through the matching release. A clone takes the same path,
// copies the object while it holds that reference, then lets the reference go, so the caller gets
// only the copy.
struct Family {
    const char* name_space;
    const char* classname;
};

constexpr Family kArray{"array", "atomarray"};
constexpr Family kString{"string", "string"};
constexpr Family kDictionary{"dictionary", "dictionary"};

template <class T>
T* register_named(const Family& f, T* x, symbol** name)
{
    if (!x || !name)
        return nullptr;
    // The generated name is written to the caller's own variable, so the caller learns which name
    // the object was registered under.
    if (!*name || !(*name)->name[0])
        *name = symbol_unique();
    return static_cast<T*>(object_register(gensym(f.name_space), *name, x));
}

void* findregistered_retain(const Family& f, symbol* name)
{
    return kiv::objects::registry_find_retain(gensym(f.name_space), gensym(f.classname), name);
}

template <class T>
T* findregistered_clone(const Family& f, symbol* name)
{
    void* x = findregistered_retain(f, name);
    if (!x)
        return nullptr;
    // The reference from the lookup keeps the original alive while it is copied. It is given back
    // after the copy, also when the copy comes out null.
    void* copy = object_clone(x);
    object_release(x);
    return static_cast<T*>(copy);
}

symbol* namefromptr(void* x)
{
    if (!x || object_isnogood(x))
        return nullptr;
    symbol* name = nullptr;
    // Only the name is wanted, so the namespace argument is null; a result other than 0 reads as
    // "not registered".
    return object_findregisteredbyptr(nullptr, &name, x) == 0 ? name : nullptr;
}

}  // namespace

extern "C" {

t_atomarray* arrayobj_register(t_atomarray* x, symbol** name)
{
    return register_named(kArray, x, name);
}

t_string* stringobj_register(t_string* x, symbol** name)
{
    return register_named(kString, x, name);
}

t_kiv_err arrayobj_unregister(t_atomarray* x)
{
    return object_unregister(x);
}

t_kiv_err stringobj_unregister(t_string* x)
{
    return object_unregister(x);
}

t_kiv_err dictobj_unregister(t_dictionary* x)
{
    return object_unregister(x);
}

t_atomarray* arrayobj_findregistered_retain(symbol* name)
{
    return static_cast<t_atomarray*>(findregistered_retain(kArray, name));
}

t_string* stringobj_findregistered_retain(symbol* name)
{
    return static_cast<t_string*>(findregistered_retain(kString, name));
}

void arrayobj_release(t_atomarray* x)
{
    object_release(x);
}

void stringobj_release(t_string* x)
{
    object_release(x);
}

t_atomarray* arrayobj_findregistered_clone(symbol* name)
{
    return findregistered_clone<t_atomarray>(kArray, name);
}

t_string* stringobj_findregistered_clone(symbol* name)
{
    return findregistered_clone<t_string>(kString, name);
}

t_dictionary* dictobj_findregistered_clone(symbol* name)
{
    return findregistered_clone<t_dictionary>(kDictionary, name);
}

symbol* arrayobj_namefromptr(void* x)
{
    return namefromptr(x);
}

symbol* stringobj_namefromptr(void* x)
{
    return namefromptr(x);
}

symbol* dictobj_namefromptr(void* x)
{
    return namefromptr(x);
}

}  // extern "C"
