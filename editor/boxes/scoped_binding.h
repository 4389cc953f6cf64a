// A symbol bound for the length of a scope ("#P", "#B" while a box is made), restored on every
// way out. Stored atomically: objects made on other threads read these bindings.
#pragma once

#include <atomic>

#include "kiv/symbol.h"

namespace kiv::editor {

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

}  // namespace kiv::editor
