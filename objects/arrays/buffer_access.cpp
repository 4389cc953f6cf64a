// The buffer provider's functions and one buffer in use.
#include "arrays/buffer_access.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kiv::objects::arrays {
namespace {

// Finds the buffer provider's functions through symbol bindings and ties their use to scopes.
// take_binding fills one slot, and buffer_functions hands out the table once all six slots are
// filled. A BufferUse then holds the reference to one named buffer, and a LockedSamples inside its
// lifetime holds the sample lock. Both keep a reference to the table, which is static and so
// outlives them.
template <class F>
bool take_binding(F& slot, const char* name)
{
    if (!slot)
        slot = reinterpret_cast<F>(gensym(name)->binding);
    return slot != nullptr;
}

}  // namespace

const BufferFunctions* buffer_functions()
{
    static BufferFunctions found{};
    static std::atomic<bool> complete{false};
    static std::mutex lock;
    if (complete.load(std::memory_order_acquire))
        return &found;
    std::lock_guard<std::mutex> hold(lock);
    // Each is kept from the first time it is found, whatever happens to its slot later.
    bool all = take_binding(found.ref_new, KIV_BUFFER_REF_NEW);
    // The call stands left of the && so that one missing function does not stop the search for the
    // others.
    all = take_binding(found.ref_getobject, KIV_BUFFER_REF_GETOBJECT) && all;
    all = take_binding(found.framecount, KIV_BUFFER_GETFRAMECOUNT) && all;
    all = take_binding(found.channelcount, KIV_BUFFER_GETCHANNELCOUNT) && all;
    all = take_binding(found.locksamples, KIV_BUFFER_LOCKSAMPLES) && all;
    all = take_binding(found.unlocksamples, KIV_BUFFER_UNLOCKSAMPLES) && all;
    if (!all)
        return nullptr;
    // Pairs with the acquire load above: a thread that sees true also sees the six pointers,
    // without taking the lock.
    complete.store(true, std::memory_order_release);
    return &found;
}

BufferUse::BufferUse(const BufferFunctions& f, void* owner, symbol* name) : f_(f)
{
    // Without a name both pointers stay null, and frames() and channels() give 0.
    if (!name || !name->name[0])
        return;
    ref_ = f_.ref_new(owner, name);
    buffer_ = ref_ ? f_.ref_getobject(ref_) : nullptr;
}

BufferUse::~BufferUse()
{
    if (ref_)
        object_free(ref_);
}

long BufferUse::frames() const
{
    return buffer_ ? static_cast<long>(std::max<t_atom_long>(f_.framecount(buffer_), 0)) : 0;
}

long BufferUse::channels() const
{
    return buffer_ ? static_cast<long>(std::max<t_atom_long>(f_.channelcount(buffer_), 0)) : 0;
}

void BufferUse::resize(long frames, long channels) const
{
    object_method(buffer_, gensym("sizeinsamps"), static_cast<t_atom_long>(frames),
                  static_cast<t_atom_long>(channels));
}

void BufferUse::dirty() const
{
    object_method(buffer_, gensym("dirty"));
}

LockedSamples::LockedSamples(const BufferFunctions& f, void* buffer)
    : f_(f), buffer_(buffer), samples_(buffer ? f.locksamples(buffer) : nullptr)
{
}

LockedSamples::~LockedSamples()
{
    if (samples_)
        f_.unlocksamples(buffer_);
}

}  // namespace kiv::objects::arrays
