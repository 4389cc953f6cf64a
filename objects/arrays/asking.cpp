// The run and the answer window of the operators that ask the patch.
#include "arrays/asking.h"

namespace kiv::objects::arrays {

// Takes one question at a time through a private copy of the input. asking_start clones the atoms,
// asking_send sends the element at index, and the caller moves index on once it has the answer.
// asking_send and asking_unlocked begin by unlocking, so the caller must hold the mutex, and holds
// it again when they return.
void asking_init(Asking& a)
{
    a.mutex = recursive_mutex_new();
}

void asking_free(Asking& a)
{
    asking_drop(a);
    systhread_mutex_free(a.mutex);
}

void asking_drop(Asking& a)
{
    if (a.copy)
        object_free(a.copy);
    a.copy = nullptr;
    a.index = 0;
    a.inside = 0;
    // Counted even without a copy, so that a send in progress notices the change.
    ++a.started;
}

bool asking_start(Asking& a, long ac, const atom* av)
{
    asking_drop(a);
    if (ac <= 0)
        return false;
    a.copy = atomarray_new(0, nullptr);
    if (!a.copy)
        return false;
    atomarray_flags(a.copy, ATOMARRAY_FLAG_OWNS_OBJECTS);
    atomarray_setatoms_clone(a.copy, ac, av);
    return true;
}

long asking_count(const Asking& a)
{
    return a.copy ? static_cast<long>(a.copy->count) : 0;
}

bool asking_send(Asking& a, void* index_outlet, void* element_outlet, const std::function<void()>& more)
{
    atom element;
    void* held = nullptr;
    prep_element(a.copy->atoms[a.index], &element, &held);
    // Noted before unlocking, since a handler may drop the run or start another one meanwhile.
    const unsigned long started = a.started;
    const long index = a.index;
    a.inside = 1;
    systhread_mutex_unlock(a.mutex);
    outlet_int(index_outlet, index);
    send_element(element_outlet, element);
    if (more)
        more();
    systhread_mutex_lock(a.mutex);
    release_retained(held);
    // The drop has already cleared inside, and a newer run may have set it again, so it is left
    // alone.
    if (a.started != started)
        return false;
    a.inside = 0;
    return true;
}

void asking_unlocked(Asking& a, const std::function<void()>& f)
{
    systhread_mutex_unlock(a.mutex);
    f();
    systhread_mutex_lock(a.mutex);
}

}  // namespace kiv::objects::arrays
