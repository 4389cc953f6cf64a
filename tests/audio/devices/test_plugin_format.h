// An in-process plug-in format, "TestFormat" (or another name, as "VST", which this build does not
// host), for what no installed plug-in offers. A plug-in
// file ("*.kivtestplug") lists its plug-ins one a line as "<kind> <name> <id in hex>": kind
// "gain" (two channels in and out, double precision, parameters Gain, Level, Level, and one more
// at each refresh of its list), "synth" (MIDI in and out, no audio input), "shell" (a description
// that marks a shell) or "broken" (fails to instantiate). Each listing of a file counts as one
// scan.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace kiv::test {

inline std::atomic<int> g_testformat_scans{0};

class TestHostedParameter : public juce::AudioPluginInstance::HostedParameter {
public:
    TestHostedParameter(juce::String id, juce::String name, float value)
        : id_(id), name_(name), value_(value), default_(value)
    {
    }
    float getValue() const override { return value_; }
    void setValue(float v) override { value_ = v; }
    float getDefaultValue() const override { return default_; }
    juce::String getName(int) const override { return name_; }
    juce::String getLabel() const override { return "dB"; }
    float getValueForText(const juce::String& t) const override { return t.getFloatValue(); }
    juce::String getParameterID() const override { return id_; }

private:
    juce::String id_;
    juce::String name_;
    std::atomic<float> value_;
    float default_;
};

// What the test plug-ins share: their description, one program, no editor, and a whole state and
// a program state that are what was last set.
class TestPluginBase : public juce::AudioPluginInstance {
public:
    TestPluginBase(const BusesProperties& buses, const juce::PluginDescription& d)
        : juce::AudioPluginInstance(buses), desc_(d)
    {
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d = desc_; }
    const juce::String getName() const override { return desc_.name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& out) override { out = whole_state; }
    void setStateInformation(const void* data, int size) override
    {
        ++state_restores;
        whole_state.replaceAll(data, size_t(size));
    }
    void getCurrentProgramStateInformation(juce::MemoryBlock& out) override { out = program_state; }
    void setCurrentProgramStateInformation(const void* data, int size) override
    {
        ++state_restores;
        program_state.replaceAll(data, size_t(size));
    }

    // What the state operations give and take, and how often a state was restored.
    juce::MemoryBlock whole_state;
    juce::MemoryBlock program_state;
    int state_restores = 0;

private:
    juce::PluginDescription desc_;
};

class TestGainPlugin : public TestPluginBase {
public:
    explicit TestGainPlugin(const juce::PluginDescription& d)
        : TestPluginBase(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo())
                             .withOutput("Output", juce::AudioChannelSet::stereo()),
                         d)
    {
        auto gain = std::make_unique<TestHostedParameter>("gain", "Gain", 0.5f);
        gain_ = gain.get();
        addHostedParameter(std::move(gain));
        addHostedParameter(std::make_unique<TestHostedParameter>("level1", "Level", 0.25f));
        addHostedParameter(std::make_unique<TestHostedParameter>("level2", "Level", 0.75f));
    }
    bool supportsDoublePrecisionProcessing() const override { return true; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { apply(b); }
    void processBlock(juce::AudioBuffer<double>& b, juce::MidiBuffer&) override
    {
        ++double_blocks;
        apply(b);
    }
    bool isBusesLayoutSupported(const BusesLayout& l) const override
    {
        const int in = l.getMainInputChannels();
        return (in == 1 || in == 2) && l.getMainOutputChannels() == 2;
    }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // Each refresh finds one parameter more, as a plug-in that changed its list would.
    void refreshParameterList() override
    {
        addHostedParameter(std::make_unique<TestHostedParameter>("extra", "Extra", 0.0f));
    }

    int double_blocks = 0;
    int last_channels = 0;

private:
    template <class T>
    void apply(juce::AudioBuffer<T>& b)
    {
        last_channels = b.getNumChannels();
        // Every channel of the instance is written, whatever the buffer holds, as a plug-in may.
        const int channels = std::max(getTotalNumInputChannels(), getTotalNumOutputChannels());
        for (int ch = 0; ch < channels; ++ch) {
            T* data = b.getWritePointer(ch);
            for (int i = 0; i < b.getNumSamples(); ++i)
                data[i] *= T(gain_->getValue());
        }
    }

    TestHostedParameter* gain_ = nullptr;
};

// Echoes its MIDI input; a controller message also brings a system-exclusive event. Each event
// sets its sample of the first output channel to 1, as a synth starts a voice at the event's offset.
class TestSynthPlugin : public TestPluginBase {
public:
    explicit TestSynthPlugin(const juce::PluginDescription& d)
        : TestPluginBase(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo()), d)
    {
    }
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        juce::MidiBuffer out;
        for (const auto m : midi) {
            audio.getWritePointer(0)[m.samplePosition] = 1.0f;
            received.push_back(std::vector<uint8_t>(m.data, m.data + m.numBytes));
            out.addEvent(m.data, m.numBytes, m.samplePosition);
            if ((m.data[0] & 0xF0) == 0xB0) {
                const uint8_t sysex[] = {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7};
                out.addEvent(sysex, int(sizeof(sysex)), m.samplePosition);
            }
        }
        midi.swapWith(out);
    }
    using juce::AudioPluginInstance::processBlock;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    std::vector<std::vector<uint8_t>> received;
};

class TestPluginFormat : public juce::AudioPluginFormat {
public:
    explicit TestPluginFormat(juce::String name = "TestFormat") : name_(name) {}
    juce::String getName() const override { return name_; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        ++g_testformat_scans;
        const juce::File f(file);
        juce::StringArray lines;
        lines.addLines(f.loadFileAsString());
        for (const auto& line : lines) {
            juce::StringArray words;
            words.addTokens(line, " ", "");
            if (words.size() != 3)
                continue;
            auto d = std::make_unique<juce::PluginDescription>();
            d->name = words[1];
            d->descriptiveName = words[1];
            d->pluginFormatName = getName();
            d->category = words[0];
            d->manufacturerName = "Kiv tests";
            d->version = "1.0";
            d->fileOrIdentifier = file;
            d->uniqueId = d->deprecatedUid = words[2].getHexValue32();
            d->isInstrument = words[0] == "synth";
            d->hasSharedContainer = words[0] == "shell";
            d->lastFileModTime = f.getLastModificationTime();
            d->lastInfoUpdateTime = juce::Time::getCurrentTime();
            d->numInputChannels = words[0] == "synth" ? 0 : 2;
            d->numOutputChannels = 2;
            results.add(std::move(d));
        }
    }
    bool fileMightContainThisPluginType(const juce::String& file) override { return file.endsWith(".kivtestplug"); }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription& d) override
    {
        return juce::File(d.fileOrIdentifier).getLastModificationTime() != d.lastFileModTime;
    }
    bool doesPluginStillExist(const juce::PluginDescription& d) override
    {
        return juce::File(d.fileOrIdentifier).exists();
    }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    juce::String name_;
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }
    void createPluginInstance(const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        if (d.category == "broken")
            callback(nullptr, "broken on purpose");
        else if (d.category == "synth")
            callback(std::make_unique<TestSynthPlugin>(d), {});
        else
            callback(std::make_unique<TestGainPlugin>(d), {});
    }
};

}  // namespace kiv::test
