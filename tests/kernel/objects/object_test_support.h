// Small helpers shared by the object-layer tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "kiv/kernel.h"

namespace kiv::test {

// A class name no other test has used (namespaces are process-wide).
inline std::string unique_name(const std::string& base)
{
    static std::atomic<int> counter{0};
    return base + "_" + std::to_string(counter.fetch_add(1));
}

// An object whose class keeps its obex in the field after the header.
struct obex_probe {
    object ob;
    void* obex;
};

// Short for gensym in tables and checks.
inline symbol* sym(const char* s)
{
    return gensym(s);
}

// One method of a test class: the function, its selector and its argument type (0: none).
struct method_spec {
    method fn;
    const char* name;
    int type;
};

// A class of `size` bytes with these methods, registered in "nobox".
inline kivclass* registered_class(const char* name, size_t size, std::initializer_list<method_spec> methods)
{
    kivclass* k = class_new(name, nullptr, nullptr, static_cast<t_atom_long>(size), nullptr, 0);
    for (const method_spec& m : methods)
        class_addmethod(k, m.fn, m.name, m.type, 0);
    class_register(gensym("nobox"), k);
    return k;
}

}  // namespace kiv::test

#include <gtest/gtest.h>

#include "kiv/attr.h"
#include "objects/creation_receiver.h"

namespace kiv::test {

// The kernel classes that every class record relies on, made in start-up order (the list
// class, then the hash-table classes) before any test makes a class of its own.
class KernelClassesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        linklist_initclass();
        hashtab_initclass();
    }
};

inline ::testing::Environment* const kernel_classes_environment =
    ::testing::AddGlobalTestEnvironment(new KernelClassesEnvironment);

// The object layer that creation by class name relies on: the obex, the creation receiver
// and the attribute classes. Not registered here: a test program adds it (or a subclass
// that makes its own classes too) with ::testing::AddGlobalTestEnvironment.
class ObjectLayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        obex_init();
        qnew_init();
        attr_init();
    }
};

}  // namespace kiv::test
