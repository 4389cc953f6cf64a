// The kernel started with the device layer holding the fake types "Fake" and "FakeEmpty" after
// the platform's, console lines recorded, and a stand-in for the engine's object bound to "dsp"
// that records the messages it receives.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "audio/devices/fake_audio_device.h"
#include "classes/method_call.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/audiodevices.h"
#include "kiv/audiodevices_juce.h"
#include "kiv/kernel.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

// What reaches the stand-in, as "sr 48000", "iovs 256" or "notifystopped", and console lines.
struct Recorded {
    LockedLines dsp;
    LockedLines console;
    std::atomic<object*> console_source{nullptr};  // the source of the last console line
};

inline Recorded& recorded()
{
    static Recorded r;
    return r;
}

class ConsoleRecorder : public kiv::CoreInterface {
public:
    void object_poststring(object* x, long kind, long, const char* text) override
    {
        recorded().console_source = x;
        recorded().console.add((kind == 1 ? "error: " : "") + std::string(text));
    }
};

// The fake types as the device layer holds them (valid while it is set up).
inline FakeAudioIODeviceType* g_fake_type = nullptr;

class AudioDevicesStarted : public ::testing::Environment {
public:
    void SetUp() override
    {
        kernel_ = new StartedKernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
        ASSERT_EQ(kernel_->result, 0);
        kiv::set_core_interface(&console_);
        kiv::audio::set_extra_device_types([](juce::OwnedArray<juce::AudioIODeviceType>& types) {
            g_fake_type = new FakeAudioIODeviceType("Fake", true);
            types.add(g_fake_type);
            types.add(new FakeAudioIODeviceType("FakeEmpty", false));
        });
        jaudiowrapper_initclass();
        dsp_class_ = class_new("fakedsp", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(dsp_class_, kiv::objects::as_method(&dsp_typed), "sr", atomtype_gimme, 0);
        class_addmethod(dsp_class_, kiv::objects::as_method(&dsp_typed), "iovs", atomtype_gimme, 0);
        class_addmethod(dsp_class_, kiv::objects::as_method(&dsp_stopped), "notifystopped", 0);
        class_register(gensym("nobox"), dsp_class_);
        dsp_ = static_cast<object*>(object_alloc(dsp_class_));
        gensym("dsp")->binding = dsp_;
    }
    void TearDown() override
    {
        gensym("dsp")->binding = nullptr;
        object_free(dsp_);
        // The device layer's quit task.
        quittask_exec();
        kiv::audio::set_extra_device_types({});
        kiv::set_core_interface(nullptr);
        delete kernel_;
    }

private:
    static void dsp_typed(object*, symbol* s, long ac, atom* av)
    {
        std::string line = s->name;
        for (long i = 0; i < ac; ++i)
            line += (atom_gettype(av + i) == 1 ? " " : " ?") + std::to_string(atom_getlong(av + i));
        recorded().dsp.add(line);
    }
    static void dsp_stopped(object*) { recorded().dsp.add("notifystopped"); }

    StartedKernel* kernel_ = nullptr;
    ConsoleRecorder console_;
    kivclass* dsp_class_ = nullptr;
    object* dsp_ = nullptr;
};

inline ::testing::Environment* const audio_devices_started =
    ::testing::AddGlobalTestEnvironment(new AudioDevicesStarted);

// Plain-argument calls, as the engine makes them.
template <class... A>
void call(void* x, const char* selector, A... args)
{
    object_method(x, gensym(selector), args...);
}

inline object* new_wrapper(object* owner, const char* type)
{
    return static_cast<object*>(object_new(gensym("nobox"), gensym("jaudiowrapper"), owner, gensym(type)));
}

inline std::vector<std::string> names_of(symbol** names, long count)
{
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.push_back(names[i]->name);
    return out;
}

// Puts back the fake device's settings after each case.
class AudioDevices : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        for (object* w : wrappers_)
            object_free(w);
        reset();
    }
    object* wrapper(const char* type = "Fake")
    {
        object* w = new_wrapper(nullptr, type);
        if (w)
            wrappers_.push_back(w);
        return w;
    }
    static void reset()
    {
        FakeSettings& s = fake_settings();
        s.input_channels = {"1", "2"};
        s.output_channels = {"Left", "Right"};
        s.rates = {44100.0, 48000.0};
        s.sizes = {256, 512};
        s.default_size = 256;
        s.running_rate = 0;
        s.running_size = 0;
        s.callbacks = -1;
        s.calls = 0;
        s.take_log();
        recorded().dsp.take();
        recorded().console.take();
    }

    std::vector<object*> wrappers_;
};

}  // namespace kiv::test
