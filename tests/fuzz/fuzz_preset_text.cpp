// Fuzzes the check of a plug-in state's base64 text (kept in the engine's documents): a text it
// accepts decodes with JUCE's decoder to exactly the count it names; the input's bytes, encoded,
// are accepted and decode back to themselves. The input also names a preset file, which must end
// in its extension.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/preset_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (kiv::audio::preset_text_is_wellformed(text.c_str())) {
        juce::MemoryBlock decoded;
        if (!decoded.fromBase64Encoding(juce::StringRef(text.c_str())) ||
            juce::String(text.substr(0, text.find('.'))).getLargeIntValue() != juce::int64(decoded.getSize()))
            __builtin_trap();
    }
    const juce::MemoryBlock bytes(data, size);
    const juce::String encoded = bytes.toBase64Encoding();
    juce::MemoryBlock back;
    if (!kiv::audio::preset_text_is_wellformed(encoded.toRawUTF8()) ||
        !back.fromBase64Encoding(juce::StringRef(encoded.toRawUTF8())) || back != bytes)
        __builtin_trap();
    const std::string file = kiv::audio::preset_file_name(text.c_str(), "fxb");
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".fxb") != 0)
        __builtin_trap();
    return 0;
}
