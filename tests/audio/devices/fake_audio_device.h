// A device type "Fake" whose one device runs its IO callback on a thread of its own, at the rate
// and buffer size the test sets, and logs what is done to it.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kiv::test {

// Set while the fake device's thread is inside the IO callback.
inline thread_local bool t_in_io_callback = false;

// Lines written by one thread and taken by another.
struct LockedLines {
    std::mutex lock;
    std::vector<std::string> lines;

    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
    }
    std::vector<std::string> take()
    {
        // Swapping with an empty vector under the lock hands over and clears in one step, so a
        // line added meanwhile lands in this result or the next, never in both.
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// The plain fields have no lock: set them before a start, since the device's thread reads
// callbacks on each turn of its loop.
struct FakeSettings {
    juce::StringArray input_channels{"1", "2"};
    juce::StringArray output_channels{"Left", "Right"};
    juce::Array<double> rates{44100.0, 48000.0};
    juce::Array<int> sizes{256, 512};
    int default_size = 256;
    double running_rate = 0;  // the rate the device starts at; 0: the one asked for
    int running_size = 0;     // the same for the buffer size
    long callbacks = -1;      // callbacks after a start; -1: until stopped

    LockedLines log;  // "open 44100 512", "start", "stop", "close"
    // Raised after each callback returns and not reset by a start, so a test that waits for a
    // number sets it to 0 first.
    std::atomic<long> calls{0};
    // Both point into buffers local to run(), so once the device has stopped they may be compared
    // but not read through.
    const float* const* inputs = nullptr;  // the arrays the device passes
    float* const* outputs = nullptr;

    void note(const std::string& what) { log.add(what); }
    std::vector<std::string> take_log() { return log.take(); }
};

inline FakeSettings& fake_settings()
{
    static FakeSettings s;
    return s;
}

class FakeAudioIODevice final : public juce::AudioIODevice {
public:
    FakeAudioIODevice(const juce::String& name) : AudioIODevice(name, "Fake") {}
    // Ends the thread before the members go; destroying a std::thread that is still joinable
    // terminates the program.
    ~FakeAudioIODevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return fake_settings().output_channels; }
    juce::StringArray getInputChannelNames() override { return fake_settings().input_channels; }
    juce::Array<double> getAvailableSampleRates() override { return fake_settings().rates; }
    juce::Array<int> getAvailableBufferSizes() override { return fake_settings().sizes; }
    int getDefaultBufferSize() override { return fake_settings().default_size; }

    juce::String open(const juce::BigInteger& in, const juce::BigInteger& out, double rate, int size) override
    {
        FakeSettings& s = fake_settings();
        s.note("open " + std::to_string(long(rate)) + " " + std::to_string(size));
        inputs_ = in;
        outputs_ = out;
        // 0 keeps the asked value; anything else wins, NaN included, as it compares unequal to 0.
        // Asked for 44100 with running_rate at 48000, the log says 44100 and
        // getCurrentSampleRate() says 48000.
        rate_ = s.running_rate ? s.running_rate : rate;
        size_ = s.running_size ? s.running_size : size;
        open_ = true;
        return {};
    }
    void close() override
    {
        if (!open_)
            return;
        stop();
        fake_settings().note("close");
        open_ = false;
    }
    bool isOpen() override { return open_; }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        // A second start while playing must not get through: assigning over a joinable std::thread
        // terminates the program.
        if (!open_ || playing_)
            return;
        fake_settings().note("start");
        callback_ = callback;
        // Runs on the caller's thread before the device's thread exists, so the callback can read
        // rate and size ahead of the first block.
        callback->audioDeviceAboutToStart(this);
        playing_ = true;
        // Set before the thread starts, or run() could find it false and leave without a callback.
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    void stop() override
    {
        if (!playing_)
            return;
        fake_settings().note("stop");
        // Flag, join, then audioDeviceStopped(): no IO callback can overlap or follow that last
        // call. A thread that ran out of its callbacks is still joined here, as playing_ stays
        // true until now. Not to be called from the IO callback, as a thread cannot join itself.
        running_ = false;
        thread_.join();
        playing_ = false;
        callback_->audioDeviceStopped();
    }
    bool isPlaying() override { return playing_; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size_; }
    double getCurrentSampleRate() override { return rate_; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs_; }
    juce::BigInteger getActiveInputChannels() const override { return inputs_; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run()
    {
        FakeSettings& s = fake_settings();
        const int nin = inputs_.countNumberOfSetBits();
        const int nout = outputs_.countNumberOfSetBits();
        // At least one channel and one sample are allocated, while nin and nout still go to the
        // callback as they are, 0 included.
        juce::AudioBuffer<float> in(juce::jmax(1, nin), juce::jmax(1, size_));
        juce::AudioBuffer<float> out(juce::jmax(1, nout), juce::jmax(1, size_));
        in.clear();
        s.inputs = in.getArrayOfReadPointers();
        s.outputs = out.getArrayOfWritePointers();
        const juce::AudioIODeviceCallbackContext context{};
        // With callbacks at 50, done runs from 0 to 49 and the thread ends by itself; a stop is
        // noticed between callbacks, not within one.
        for (long done = 0; running_ && (s.callbacks < 0 || done < s.callbacks); ++done) {
            t_in_io_callback = true;
            callback_->audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), nin, out.getArrayOfWritePointers(),
                                                        nout, size_, context);
            t_in_io_callback = false;
            ++s.calls;
            if (s.callbacks < 0)
                std::this_thread::yield();
        }
    }

    juce::BigInteger inputs_, outputs_;
    double rate_ = 0;
    int size_ = 0;
    bool open_ = false;
    bool playing_ = false;
    std::atomic<bool> running_{false};
    juce::AudioIODeviceCallback* callback_ = nullptr;
    std::thread thread_;
};

// "Fake" lists one input and one output device; "FakeEmpty" lists none.
class FakeAudioIODeviceType final : public juce::AudioIODeviceType {
public:
    explicit FakeAudioIODeviceType(const juce::String& name, bool with_devices)
        : AudioIODeviceType(name), with_devices_(with_devices)
    {
    }
    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames(bool inputs) const override
    {
        if (!with_devices_)
            return {};
        return juce::StringArray(inputs ? "Fake In" : "Fake Out");
    }
    int getDefaultDeviceIndex(bool) const override { return with_devices_ ? 0 : -1; }
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return with_devices_ ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& out, const juce::String& in) override
    {
        // One name is enough and the output's wins; names are not checked against
        // getDeviceNames(), so an unknown one also yields a device. The caller owns it.
        if (!with_devices_ || (out.isEmpty() && in.isEmpty()))
            return nullptr;
        return new FakeAudioIODevice(out.isNotEmpty() ? out : in);
    }
    // Tells the listeners that the device list changed.
    void announce() { callDeviceChangeListeners(); }

    int scans = 0;

private:
    bool with_devices_;
};

}  // namespace kiv::test
