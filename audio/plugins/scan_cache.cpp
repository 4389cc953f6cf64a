// The scan cache: the descriptions of scanned plug-ins, one XML file per plug-in format in the
// preferences folder, so that a plug-in is scanned only once while its file stays unchanged.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/scan_cache.h"

namespace kiv::audio {
namespace {

// The preferences folder as a native path ending in "/", or empty when it does not resolve.
juce::String preferences_folder_text()
{
    short path = 0;
    if (preferences_path(nullptr, 1, &path) != 0 || !path)
        return {};
    char name[MAX_PATH_CHARS] = {0};
    if (path_topathname(path, "", name) != 0)
        return {};
    juce::String text = juce::String::fromUTF8(name);
    if (!text.endsWithChar('/'))
        text << "/";
    char native[MAX_PATH_CHARS] = {0};
    if (path_nameconform(text.toRawUTF8(), native, PATH_STYLE_NATIVE, PATH_TYPE_BOOT) != 0)
        return {};
    return juce::String::fromUTF8(native);
}

// A description of the list whose file is this one and whose listing is up to date.
std::unique_ptr<juce::PluginDescription> cached_for_file(juce::KnownPluginList& list, juce::AudioPluginFormat& format,
                                                        const juce::String& file)
{
    if (file.isEmpty() || !list.isListingUpToDate(file, format))
        return nullptr;
    return list.getTypeForFile(file);
}

}  // namespace

bool jpluginwrapper_knownplugins_forformat(juce::AudioPluginFormat& format, juce::KnownPluginList& list,
                                           juce::File& file)
{
    const juce::String folder = preferences_folder_text();
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
        return false;
    file = juce::File(folder + format.getName() + "_Scanned_64.xml");
    read_cache_file(file, list);
    return true;
}

void read_cache_file(const juce::File& file, juce::KnownPluginList& list)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData(bytes))
        return;
    // JUCE's XML reader runs past the end of text that is not valid UTF-8: such a file is not
    // well-formed and reads as empty.
    const auto* text = static_cast<const char*>(bytes.getData());
    if (!juce::CharPointer_UTF8::isValidString(text, int(bytes.getSize())))
        return;
    if (auto xml = juce::parseXML(juce::String::fromUTF8(text, int(bytes.getSize()))))
        list.recreateFromXml(*xml);
}

void write_cache_file(const juce::File& file, juce::KnownPluginList& list, const juce::PluginDescription& desc)
{
    list.addType(desc);
    auto xml = list.createXml();
    // JUCE writes a temporary file beside the cache and renames it over the cache, so that no
    // reader ever sees a torn file. Write errors are not reported.
    if (xml)
        (void)xml->writeTo(file);
}

void jpluginwrapper_adddescriptiontoxmlfile(juce::AudioPluginFormat& format, const juce::PluginDescription& desc)
{
    juce::KnownPluginList list;
    juce::File file;
    if (!jpluginwrapper_knownplugins_forformat(format, list, file))
        return;
    write_cache_file(file, list, desc);
}

std::unique_ptr<juce::PluginDescription> jpluginwrapper_getdescriptionfromxmlfile(juce::AudioPluginFormat& format,
                                                                                  const juce::String& file,
                                                                                  const juce::String& name, long id)
{
    juce::KnownPluginList list;
    juce::File cache;
    if (!jpluginwrapper_knownplugins_forformat(format, list, cache))
        return nullptr;
    return description_in_list(list, format, file, name, id);
}

std::unique_ptr<juce::PluginDescription> description_in_list(juce::KnownPluginList& list,
                                                              juce::AudioPluginFormat& format,
                                                              const juce::String& file, const juce::String& name,
                                                              long id)
{
    if (file.isNotEmpty() && list.isListingUpToDate(file, format)) {
        if (id != 0)
            return list.getTypeForIdentifierString(jpluginwrapper_createidentifierstring(&format, file, id));
        return list.getTypeForFile(file);
    }
    if (auto found = cached_for_file(list, format, name))
        return found;
    const int slash = file.indexOfChar('/');
    if (file.startsWith("AudioUnit:") && slash >= 0) {
        const juce::String codes = file.substring(slash);
        for (const auto& d : list.getTypes())
            if (d.fileOrIdentifier.startsWith("AudioUnit:") && d.fileOrIdentifier.endsWith(codes) &&
                list.isListingUpToDate(d.fileOrIdentifier, format))
                return std::make_unique<juce::PluginDescription>(d);
    }
    return nullptr;
}

juce::String jpluginwrapper_createidentifierstring(juce::AudioPluginFormat*, const juce::String& text, long id)
{
    return "-" + juce::String::toHexString(text.hashCode()) + "-" + juce::String::toHexString(int(id));
}

}  // namespace kiv::audio
