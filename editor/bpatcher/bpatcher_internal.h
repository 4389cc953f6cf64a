// Shared by the files of the "bpatcher" box.
#pragma once

#include <atomic>

#include "kiv/jbpatcher.h"
#include "kiv/symbol.h"

namespace kiv::editor::bpatcher {

// Binds a symbol for the length of a scope, restored on every way out.
class Binding {
public:
    Binding(const char* name, void* value) : m_sym(gensym(name)), m_old(m_sym->binding) { bind(value); }
    ~Binding() { bind(m_old); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

private:
    void bind(void* value) { std::atomic_ref<void*>(m_sym->binding).store(value, std::memory_order_release); }

    symbol* m_sym;
    void* m_old;
};

inline object* as_obj(void* p)
{
    return static_cast<object*>(p);
}

inline object* self(t_jbpatcher* x)
{
    return reinterpret_cast<object*>(x);
}

// The patcher the box sits in, or null.
object* parent_of(t_jbpatcher* x);
// Tells the views of the parent patcher about the contained view ("freecontainedview",
// "rebuildcontainedview").
void tell_views(t_jbpatcher* x, const char* message);
// Frees the contained patcher (and the file it was extracted from) after its views.
void drop_patcher(t_jbpatcher* x);
// A name that names a file: neither null, empty nor "<none>".
bool names_file(symbol* name);
symbol* none();

// The class's editor actions.
void add_actions(struct kivclass* c);

}  // namespace kiv::editor::bpatcher
