// The wrapper's preset messages: preset files of the format's own types, the state as base64
// text, and the names of user presets (which no instance of the formats hosted here keeps).
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/path.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/preset_text.h"
#include "plugins/wrapper_methods.h"

namespace kiv::audio {
namespace {

// VST3 keeps one state: its program state is the whole state.
bool whole_state(const t_jpluginwrapper* x, long bank)
{
    return bank != 0 || (x->formatname && juce::String::fromUTF8(x->formatname->name).equalsIgnoreCase("VST3"));
}

juce::MemoryBlock take_state(const t_jpluginwrapper* x, long bank)
{
    juce::MemoryBlock state;
    if (whole_state(x, bank))
        x->processor->getStateInformation(state);
    else
        x->processor->getCurrentProgramStateInformation(state);
    return state;
}

void restore_state(const t_jpluginwrapper* x, long bank, const juce::MemoryBlock& state)
{
    if (whole_state(x, bank))
        x->processor->setStateInformation(state.getData(), int(state.getSize()));
    else
        x->processor->setCurrentProgramStateInformation(state.getData(), int(state.getSize()));
}

}  // namespace

namespace {

long presetfiletypes(t_jpluginwrapper* x, t_fourcc* types, symbol** extensions, short* count)
{
    const t_presetformatinfo* info = x->presetformat;
    short n = 0;
    if (info) {
        if (types)
            types[0] = info->programtype;
        if (extensions)
            extensions[0] = info->programextension;
        n = 1;
        if (info->hasbank == 1) {
            if (types)
                types[1] = info->banktype;
            if (extensions)
                extensions[1] = info->bankextension;
            n = 2;
        }
    }
    if (count)
        *count = n;
    return 0;
}

void savepresetfile(t_jpluginwrapper* x, const char* name, short path, long bank)
{
    if (!name || !*name || !x->processor || x->savesuserpresets)
        return;  // no instance here keeps user presets of its own
    const juce::MemoryBlock state = take_state(x, bank);
    const t_presetformatinfo* info = x->presetformat;
    if (!info)
        return;
    const bool isbank = bank != 0;
    const std::string file =
        preset_file_name(name, (isbank ? info->bankextension : info->programextension)->name);
    // The file lies in the path's folder: a name the path functions would read as a full path
    // (given with no folder or the default one) would leave it.
    if (state.getSize() == 0 || ((path == 0 || path == path_getdefault()) && std::strpbrk(name, "/:\\")))
        return;
    t_filehandle fh = nullptr;
    if (path_createsysfile(file.c_str(), path, isbank ? info->banktype : info->programtype, &fh) != 0 || !fh)
        return;
    t_ptr_int count = t_ptr_int(state.getSize());
    sysfile_write(fh, &count, state.getData());
    // A file of that name may have been longer: it holds the new state alone.
    sysfile_seteof(fh, t_ptr_uint(state.getSize()));
    sysfile_close(fh);
}

void loadpresetfile(t_jpluginwrapper* x, const char* name, short path, long bank)
{
    if (!x->processor || !name || x->savesuserpresets)
        return;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0 || !fh)
        return;
    t_ptr_uint length = 0;
    juce::MemoryBlock state;
    if (sysfile_geteof(fh, &length) == 0) {
        state.setSize(length);
        t_ptr_int count = t_ptr_int(length);
        if (length > 0 && (sysfile_read(fh, &count, state.getData()) != 0 || count != t_ptr_int(length)))
            state.setSize(t_ptr_uint(count > 0 ? count : 0));
    }
    sysfile_close(fh);
    restore_state(x, bank, state);
}

void getpresetblobbase64(t_jpluginwrapper* x, long bank, t_ptr_uint* size, char** text)
{
    if (!x->processor)
        return;
    const juce::String encoded = take_state(x, bank).toBase64Encoding();
    const size_t bytes = encoded.getNumBytesAsUTF8();
    char* block = sysmem_newptr(t_ptr_uint(bytes + 1));
    if (!block)
        return;
    std::memcpy(block, encoded.toRawUTF8(), bytes + 1);
    if (size)
        *size = t_ptr_uint(bytes + 1);
    if (text)
        *text = block;
    else
        sysmem_freeptr(block);
}

// Restores only what decodes: a malformed text leaves the instance as it was.
void setpresetblobbase64(t_jpluginwrapper* x, long bank, const char* text)
{
    if (!x->processor || !text || !preset_text_is_wellformed(text))
        return;
    juce::MemoryBlock state;
    if (!state.fromBase64Encoding(juce::StringRef(text)))
        return;
    restore_state(x, bank, state);
}

void getpresetname(t_jpluginwrapper* x, long, const char** out)
{
    (void)x;
    if (out)
        *out = nullptr;  // no user presets: every index is outside the list
}

}  // namespace

void add_preset_methods(kivclass* c)
{
    using kiv::objects::as_method;
    add_plugin_messages(c, {
        {as_method(&presetfiletypes), "presetfiletypes"},
        {as_method(&savepresetfile), "savepresetfile"},
        {as_method(&loadpresetfile), "loadpresetfile"},
        {as_method(&getpresetblobbase64), "getpresetblobbase64"},
        {as_method(&setpresetblobbase64), "setpresetblobbase64"},
        {as_method(&getpresetname), "getpresetname"},
    });
}

}  // namespace kiv::audio
