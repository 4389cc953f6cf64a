// The audio engine's sample buffers as the buffer transfer classes reach them: the provider's
// functions, each kept once it is found in its binding slot, and one buffer found by name for
// the time of one transfer.
#pragma once

#include "kiv/bufferprovider.h"
#include "kiv/kernel.h"

namespace kiv::objects::arrays {

struct BufferFunctions {
    t_buffer_ref_new_fn ref_new;
    t_buffer_ref_getobject_fn ref_getobject;
    t_buffer_getframecount_fn framecount;
    t_buffer_getchannelcount_fn channelcount;
    t_buffer_locksamples_fn locksamples;
    t_buffer_unlocksamples_fn unlocksamples;
};

// The six functions, or null while any of them has not been published.
const BufferFunctions* buffer_functions();

// The buffer of the name, looked up through a reference that lives as long as this.
class BufferUse {
public:
    BufferUse(const BufferFunctions& f, void* owner, symbol* name);
    ~BufferUse();
    BufferUse(const BufferUse&) = delete;
    BufferUse& operator=(const BufferUse&) = delete;

    void* buffer() const { return buffer_; }
    long frames() const;
    long channels() const;
    // "sizeinsamps" and "dirty".
    void resize(long frames, long channels) const;
    void dirty() const;

private:
    const BufferFunctions& f_;
    void* ref_ = nullptr;
    void* buffer_ = nullptr;
};

// The samples of a buffer, locked while this lives; data() is null when locking failed.
class LockedSamples {
public:
    LockedSamples(const BufferFunctions& f, void* buffer);
    ~LockedSamples();
    LockedSamples(const LockedSamples&) = delete;
    LockedSamples& operator=(const LockedSamples&) = delete;

    float* data() const { return samples_; }

private:
    const BufferFunctions& f_;
    void* buffer_;
    float* samples_;
};

}  // namespace kiv::objects::arrays
