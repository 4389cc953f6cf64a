// Fuzzes the reader of the plug-in scan cache: the input is the text of a
// "<format>_Scanned_64.xml" file. It is read, every entry it gives is looked up as the wrapper
// looks plug-ins up (by file, by file name, by id, by identifier), and a new entry is added and
// written back; the written file must read again with the new entry in it.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

#include "plugins/scan_cache.h"

namespace {

// A format whose listings never need a rescan, so that lookups go through every step.
class FuzzCacheFormat : public juce::AudioPluginFormat {
public:
    juce::String getName() const override { return "FuzzFormat"; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }
    void createPluginInstance(const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback(nullptr, "none");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzCacheFormat format;
    static const juce::File cache =
        juce::File::createTempFile("_Scanned_64.xml");  // one file, rewritten by each input
    cache.replaceWithData(data, size);
    juce::KnownPluginList list;
    kiv::audio::read_cache_file(cache, list);
    unsigned found = 0;
    for (const auto& d : list.getTypes()) {
        const juce::String name = d.fileOrIdentifier.fromLastOccurrenceOf("/", false, false);
        found += kiv::audio::description_in_list(list, format, d.fileOrIdentifier, name, 0) != nullptr;
        found += kiv::audio::description_in_list(list, format, d.fileOrIdentifier, name, d.deprecatedUid) != nullptr;
        found += kiv::audio::description_in_list(list, format, "AudioUnit:x/" + name, "", 0) != nullptr;
    }
    juce::PluginDescription added;
    added.name = "Added";
    added.pluginFormatName = format.getName();
    added.fileOrIdentifier = "/fuzz/added.plug";
    added.uniqueId = added.deprecatedUid = 0x1234;
    kiv::audio::write_cache_file(cache, list, added);
    juce::KnownPluginList again;
    kiv::audio::read_cache_file(cache, again);
    if (!kiv::audio::description_in_list(again, format, added.fileOrIdentifier, "", 0x1234))
        __builtin_trap();
    cache.deleteFile();
    (void)found;
    return 0;
}
