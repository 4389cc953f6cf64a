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

using namespace kiv::toolkit::filepanels;

namespace {

// Connects the C-style dialog calls to the panels: each call builds a request from the start
// folder and the offered types, runs the panel, and splits the chosen path into a folder id and a
// name. Paths go through composed_path before they are split. Cancelling gives 1 from the open
// calls and -1 from the save call, while 0 means success. The caller's name, folder and type are
// written only after the user has confirmed.
constexpr t_fourcc kFolder = 0x666f6c64;  // 'fold'

juce::File native_folder(short start)
{
    char native[MAX_PATH_CHARS] = "";
    // The empty file stands for no particular start folder, both for start 0 and when the id
    // cannot be turned into a path.
    if (start == 0 || path_toabsolutesystempath(start, "", native) != 0)
        return {};
    return juce::File(kiv::utf8_string(native));
}

// The chosen item's full path in the composed form.
std::string composed_path(const juce::File& file)
{
    return composed(file.getFullPathName().toStdString());
}

bool split(const std::string& full, bool potential, char* name, short* path)
{
    char found[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    // A file about to be saved may not exist yet, so the save call asks for the potential form;
    // opened items use the strict one.
    const short err = potential ? path_frompotentialpathname(full.c_str(), &folder, found)
                                : path_frompathname(full.c_str(), &folder, found);
    if (err != 0)
        return false;
    // Both outputs are optional and stay untouched on failure. The name buffer must hold
    // MAX_FILENAME_CHARS.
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
    // The extra byte is for the terminating zero. The block passes to the caller, who also gets
    // null if the allocation fails.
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
    // A local buffer is used because the type lookup below needs the name even when the caller
    // passes none.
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
    // The list is needed until the call above has matched the chosen name against it, so it is
    // freed only now.
    if (list)
        sysmem_freeptr(list);
    // A choice matched by suffix has no type code, so 0 is reported. After a cancel the caller's
    // type keeps its value.
    if (result == 0 && type)
        *type = chosen.kind == FILETYPELIST_ENTRY_TYPE ? chosen.value.type : 0;
    return result;
}

long cocoa_utils_openmultiplefiledialog(const char* title, short start, t_linklist** list, long,
                                        const t_fourcc* types, short count, long options)
{
    OpenRequest request;
    request.title = kiv::utf8_string(title ? title : "");
    request.start = native_folder(start);
    t_filetypelist* offered = filetypelist_from_types(types, count > 0 ? count : 0);
    request.patterns = split_patterns(typelist_patterns(offered));
    // The patterns are separate copies, so the list can go before the panel runs.
    if (offered)
        sysmem_freeptr(offered);
    // The caller's bits are used directly as the panel options: 1 for files, 2 for folders, 4 for
    // several items, so 5 allows several files.
    request.options = int(options);
    juce::Array<juce::File> items;
    const bool chosen = run_open_panel(request, items) && !items.isEmpty();
    // Cleared before the result is checked, so that a cancelled panel leaves null and not an old
    // pointer.
    if (list)
        *list = nullptr;
    if (!chosen)
        return 1;
    if (!list)
        return 0;
    t_linklist* made = linklist_new();
    // The records are plain memory blocks, not objects, and the flag tells the list so.
    linklist_flags(made, LINKLIST_FLAG_MEMORY);
    for (const juce::File& item : items) {
        auto* record = reinterpret_cast<t_filepanel_item*>(sysmem_newptrclear(sizeof(t_filepanel_item)));
        // An item that cannot be split is skipped and its record freed, so the list may be shorter
        // than the selection, even empty, while the call still returns 0.
        if (!record || !split(composed_path(item), false, record->name, &record->path)) {
            if (record)
                sysmem_freeptr(record);
            continue;
        }
        // A folder is told apart by its type and has an empty name.
        if (item.isDirectory()) {
            record->type = kFolder;
            record->name[0] = '\0';
        } else if (fileformat_type(record->name, &record->type) == 0) {
            record->type = 0;
        }
        linklist_append(made, record);
    }
    // Set after the last append, once the list is complete.
    linklist_readonly(made, 1);
    *list = made;
    return 0;
}

long cocoa_utils_savedialog_filetypelist(void*, char* name, short* path, t_filetypelist_entry* chosen,
                                         const t_filetypelist* list, short start, const char* default_name,
                                         const char*, const char*, long)
{
    SaveRequest request;
    request.formats = save_formats(list, default_name);
    // Needs the formats made just before: the default name loses its extension unless they are
    // generic.
    request.name = panel_name(request.formats, default_name);
    request.start = native_folder(start);
    juce::File file;
    if (!run_save_panel(request, file))
        return -1;
    char conformed[MAX_PATH_CHARS] = "";
    const std::string full = composed_path(file);
    // If the path cannot be conformed, the full path is used as it is.
    if (path_nameconform(full.c_str(), conformed, PATH_STYLE_DEFAULT, PATH_TYPE_BOOT) != 0)
        std::snprintf(conformed, sizeof conformed, "%s", full.c_str());
    // The conformed path is tried first and the unconformed one second; the call fails only when
    // neither can be split.
    if (!split(conformed, true, name, path) && !split(full, true, name, path))
        return -1;
    // The extension comes from the final file name, after the panel added one: "mix" confirmed as
    // "mix.wav" looks up "wav".
    if (chosen)
        *chosen = chosen_entry(request.formats, list, extension_of(file.getFileName().toStdString()));
    return 0;
}
