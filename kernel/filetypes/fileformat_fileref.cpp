// The file-format registry answers file references' package and type questions.
#include "filetypes/fileformat_fileref.h"

#include "files/fileref_internal.h"
#include <cstring>

#include "kiv/fileformat.h"

namespace kiv::files {

namespace {

// Connects file references to the registry through a table of two hooks, which
// fileref_use_registry installs or takes away. Both hooks use only the native path, with folder
// path 0, and report type 0 when nothing is found. fileformat_ispackage asks the same package
// question for a reference directly.
bool registry_ispackage(const char*, const char* native, uint32_t* type)
{
    t_fourcc found = 0;
    const bool package = fileformat_ispkg(native, 0, nullptr, &found) != 0;
    if (type)
        *type = found;
    return package;
}

uint32_t registry_filetype(const char*, short, const char* native, bool sniff)
{
    t_fourcc found = 0;
    fileformat_filetype(native, 0, &found, nullptr, 0, sniff ? 1 : 0);
    return found;
}

const FileRefHooks kRegistryHooks{registry_ispackage, registry_filetype, nullptr};

}  // namespace

void fileref_use_registry(bool on)
{
    set_fileref_hooks(on ? &kRegistryHooks : nullptr);
}

}  // namespace kiv::files

extern "C" long fileformat_ispackage(t_fileref* ref, char* extension, t_fourcc* type)
{
    if (extension)
        *extension = '\0';
    if (type)
        *type = 0;
    if (!ref)
        return 0;
    char suffix[MAX_FILENAME_CHARS] = "";
    if (!fileformat_ispkg(ref->ref.path, 0, suffix, type))
        return 0;
    // Callers get the extension without its dot; it was emptied at the start, so it stays empty on
    // failure.
    if (extension)
        std::strcpy(extension, suffix[0] == '.' ? suffix + 1 : suffix);
    return 1;
}
