// The open and save panels run for a file-type list, and what the user chose as a folder, a
// name and the list entry it matches.
#include <cstdio>
#include <cstring>

#include "filepanels/filepanel_dialog.h"
#include "kiv/fileref.h"
#include "kiv/filepanels.h"
#include "kiv/juce_text.h"
#include "kiv/path.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"

using namespace kiv::toolkit::filepanels;

namespace {

juce::File native_folder(short start)
{
    char native[MAX_PATH_CHARS] = "";
    if (start == 0 || path_toabsolutesystempath(start, "", native) != 0)
        return {};
    return juce::File(kiv::utf8_string(native));
}

// The chosen item's full path in the composed form.
std::string composed_path(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    char* out = nullptr;
    if (kivstring_conform(path.c_str(), long(path.size()), &out, nullptr) != 1 || out == nullptr)
        return path;
    std::string result(out);
    sysmem_freeptr(out);
    return result;
}

bool split(const std::string& full, bool potential, char* name, short* path)
{
    char found[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    const short err = potential ? path_frompotentialpathname(full.c_str(), &folder, found)
                                : path_frompathname(full.c_str(), &folder, found);
    if (err != 0)
        return false;
    if (name)
        std::snprintf(name, MAX_FILENAME_CHARS, "%s", found);
    if (path)
        *path = folder;
    return true;
}

}  // namespace

char* cocoa_utils_typelist_topatterns(const t_filetypelist* list)
{
    const std::string text = typelist_patterns(list);
    char* block = sysmem_newptr(t_ptr_uint(text.size() + 1));
    if (block)
        std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

long cocoa_utils_openfiledialog_filetypelist(const char* title, short start, char* name, short* path,
                                             t_filetypelist_entry* chosen, const t_filetypelist* list, long folders)
{
    OpenRequest request;
    request.title = kiv::utf8_string(title ? title : "");
    request.start = native_folder(start);
    request.patterns = split_patterns(typelist_patterns(list));
    request.options = folders ? panel_folders : panel_files;
    juce::Array<juce::File> items;
    if (!run_open_panel(request, items) || items.isEmpty())
        return 1;
    char found[MAX_FILENAME_CHARS] = "";
    if (!split(composed_path(items[0]), false, found, path))
        return 1;
    if (name)
        std::snprintf(name, MAX_FILENAME_CHARS, "%s", found);
    if (chosen)
        fileformat_filetypelist_containsfiletype(found, chosen, list);
    return 0;
}

long cocoa_utils_openfiledialog(const char* title, short start, char* name, short* path, t_fourcc* type,
                                const t_fourcc* types, short count, long folders)
{
    t_filetypelist* list = filetypelist_from_types(types, count > 0 ? count : 0);
    t_filetypelist_entry chosen{};
    chosen.value.type = type ? *type : 0;
    const long result = cocoa_utils_openfiledialog_filetypelist(title, start, name, path, &chosen, list, folders);
    if (list)
        sysmem_freeptr(list);
    if (result == 0 && type)
        *type = chosen.kind == FILETYPELIST_ENTRY_TYPE ? chosen.value.type : 0;
    return result;
}

long cocoa_utils_savedialog_filetypelist(void*, char* name, short* path, t_filetypelist_entry* chosen,
                                         const t_filetypelist* list, short start, const char* default_name,
                                         const char*, const char*, long)
{
    SaveRequest request;
    request.formats = save_formats(list, default_name);
    request.name = panel_name(request.formats, default_name);
    request.start = native_folder(start);
    juce::File file;
    if (!run_save_panel(request, file))
        return -1;
    char conformed[MAX_PATH_CHARS] = "";
    const std::string full = composed_path(file);
    if (path_nameconform(full.c_str(), conformed, PATH_STYLE_DEFAULT, PATH_TYPE_BOOT) != 0)
        std::snprintf(conformed, sizeof conformed, "%s", full.c_str());
    if (!split(conformed, true, name, path) && !split(full, true, name, path))
        return -1;
    if (chosen)
        *chosen = chosen_entry(request.formats, list, extension_of(file.getFileName().toStdString()));
    return 0;
}
