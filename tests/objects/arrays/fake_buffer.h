// A buffer provider for the buffer transfer tests: named buffers of interleaved samples whose
// block is exactly frames x channels long, published through the provider's binding slots.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/bufferprovider.h"
#include "objects/objects_test_support.h"

namespace kiv::test {

struct FakeBuffer {
    object ob;
    long frames;
    long channels;
    float* samples;         // new[] of frames * channels, so a write past it is caught
    long dirty;             // "dirty" messages received
    long resizes;           // "sizeinsamps" messages received
    bool resized_off_main;  // one of them came from another thread
    bool refuse_lock;       // locksamples answers null
    bool refuse_resize;     // "sizeinsamps" keeps the old size
};

inline std::map<symbol*, FakeBuffer*>& fake_buffers()
{
    static std::map<symbol*, FakeBuffer*> named;
    return named;
}

inline std::mutex& fake_buffers_lock()
{
    static std::mutex m;
    return m;
}

inline void fake_buffer_set_size(FakeBuffer* b, long frames, long channels)
{
    delete[] b->samples;
    b->frames = frames;
    b->channels = channels;
    b->samples = new float[static_cast<size_t>(frames * channels)]();
}

inline void fake_buffer_sizeinsamps(FakeBuffer* b, t_atom_long frames, t_atom_long channels)
{
    std::lock_guard<std::mutex> hold(fake_buffers_lock());
    ++b->resizes;
    b->resized_off_main = b->resized_off_main || !systhread_ismainthread();
    if (!b->refuse_resize)
        fake_buffer_set_size(b, static_cast<long>(frames), static_cast<long>(channels));
}

inline void fake_buffer_dirty(FakeBuffer* b)
{
    ++b->dirty;
}

inline void fake_buffer_free(FakeBuffer* b)
{
    delete[] b->samples;
}

inline kivclass* fake_buffer_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("arrays_test_buffer", nullptr, to_method(&fake_buffer_free), sizeof(FakeBuffer),
                                nullptr, 0);
        class_addmethod(k, to_method(&fake_buffer_sizeinsamps), "sizeinsamps", atomtype_cant, 0);
        class_addmethod(k, to_method(&fake_buffer_dirty), "dirty", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct FakeBufferRef {
    object ob;
    symbol* name;
};

inline void* fake_ref_new(void*, symbol* name)
{
    static kivclass* c = [] {
        kivclass* k = class_new("arrays_test_buffer_ref", nullptr, nullptr, sizeof(FakeBufferRef), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto r = static_cast<FakeBufferRef*>(object_alloc(c));
    r->name = name;
    return r;
}

inline void* fake_ref_getobject(void* ref)
{
    std::lock_guard<std::mutex> hold(fake_buffers_lock());
    auto found = fake_buffers().find(static_cast<FakeBufferRef*>(ref)->name);
    return found == fake_buffers().end() ? nullptr : found->second;
}

inline t_atom_long fake_framecount(void* b)
{
    std::lock_guard<std::mutex> hold(fake_buffers_lock());
    return static_cast<FakeBuffer*>(b)->frames;
}

inline t_atom_long fake_channelcount(void* b)
{
    std::lock_guard<std::mutex> hold(fake_buffers_lock());
    return static_cast<FakeBuffer*>(b)->channels;
}

inline float* fake_locksamples(void* b)
{
    auto x = static_cast<FakeBuffer*>(b);
    return x->refuse_lock ? nullptr : x->samples;
}

inline void fake_unlocksamples(void*) {}

// Publishes the provider's functions (once they are kept, they stay for the process).
inline void publish_fake_buffers()
{
    gensym(KIV_BUFFER_REF_NEW)->binding = reinterpret_cast<void*>(&fake_ref_new);
    gensym(KIV_BUFFER_REF_GETOBJECT)->binding = reinterpret_cast<void*>(&fake_ref_getobject);
    gensym(KIV_BUFFER_GETFRAMECOUNT)->binding = reinterpret_cast<void*>(&fake_framecount);
    gensym(KIV_BUFFER_GETCHANNELCOUNT)->binding = reinterpret_cast<void*>(&fake_channelcount);
    gensym(KIV_BUFFER_LOCKSAMPLES)->binding = reinterpret_cast<void*>(&fake_locksamples);
    gensym(KIV_BUFFER_UNLOCKSAMPLES)->binding = reinterpret_cast<void*>(&fake_unlocksamples);
}

// A buffer of the name, known to the provider while this lives.
class NamedBuffer {
public:
    NamedBuffer(const char* name, long frames, long channels) : name_(gensym(name))
    {
        publish_fake_buffers();
        b = static_cast<FakeBuffer*>(object_alloc(fake_buffer_class()));
        fake_buffer_set_size(b, frames, channels);
        std::lock_guard<std::mutex> hold(fake_buffers_lock());
        fake_buffers()[name_] = b;
    }
    ~NamedBuffer()
    {
        {
            std::lock_guard<std::mutex> hold(fake_buffers_lock());
            fake_buffers().erase(name_);
        }
        object_free(b);
    }
    NamedBuffer(const NamedBuffer&) = delete;
    NamedBuffer& operator=(const NamedBuffer&) = delete;

    // Every sample in order, frame by frame.
    std::vector<float> samples() const { return {b->samples, b->samples + b->frames * b->channels}; }
    void fill(float v) const { std::fill(b->samples, b->samples + b->frames * b->channels, v); }

    FakeBuffer* b = nullptr;

private:
    symbol* name_;
};

}  // namespace kiv::test
