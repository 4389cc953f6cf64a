// The open, save-as and folder dialogs with their one-shot settings and dialog folders.
#include "filedialogs/file_dialogs.h"

#include <string>

#include "filedialogs/dialog_folders.h"
#include "kiv/jdialog.h"
#include "kiv/jloading.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "shell/sched_ui_flags.h"

using namespace kiv::app::filedialogs;

namespace {

constexpr t_fourcc kText = 0x54455854;    // 'TEXT'
constexpr t_fourcc kBinary = 0x6b697662;  // 'kivb'
constexpr t_fourcc kFolder = 0x666f6c64;  // 'fold'

// What the setters leave for the next dialogs. The start folders and the selected type are zeroed
// by the dialog that takes them; the prompts, the messages, autoextension and setdlgtofilepath
// hold until they are set again.
struct Settings {
    short open_start = 0;
    short save_start = 0;
    std::string open_prompt, open_message, save_prompt, save_message;
    short autoextension = 0;
    t_fourcc selected_type = 0;
    char setdlgtofilepath = 1;
};

Settings& settings()
{
    static Settings s;
    return s;
}

// In test mode the dialogs answer 1, as if nothing had been chosen. They check this first, so the
// start folder, the selected type and the key are still there afterwards.
bool suppressed()
{
    return jdialog_gettestmode() != 0;
}

// Sets the ignore-Command-period flag for its lifetime and puts the old value back.
class CmdPeriodIgnored {
public:
    CmdPeriodIgnored() : saved(kiv::app::sched_ui_ignorecmdperiod()) { kiv::app::sched_ui_setignorecmdperiod(1); }
    ~CmdPeriodIgnored() { kiv::app::sched_ui_setignorecmdperiod(saved); }
    // A copy would put the saved flag back a second time, at the end of its own lifetime.
    CmdPeriodIgnored(const CmdPeriodIgnored&) = delete;
    CmdPeriodIgnored& operator=(const CmdPeriodIgnored&) = delete;

private:
    char saved;
};

// The key's record (made when missing) takes the folder; the key is cleared.
void record_for_key(short folder, long result)
{
    const t_fourcc key = current_key();
    if (key == 0)
        return;
    FolderRecord& r = folder_record_made(key);
    // After a cancelled dialog the callers pass folder 0, so the key's earlier folder is dropped
    // and the record is marked failed; dialog_folders_messages leaves such records out.
    r.path = folder;
    r.failed = result != 0 ? 1 : 0;
    clear_current_key();
}

// The open start folder, else the key's folder; the open start folder is consumed.
short open_start_folder()
{
    // A folder from opendialog_pathset wins over the key's record. If the key's last dialog was
    // cancelled, its record holds 0 and the dialog gets no start folder.
    short start = settings().open_start;
    if (start == 0 && current_key() != 0)
        if (const FolderRecord* r = folder_record(current_key()))
            start = r->path;
    settings().open_start = 0;
    return start;
}

// An empty text is passed as null, so setting null or "" both take a prompt away.
const char* text_or_null(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// The answer points into the slot and holds only until the same text is set again.
const char* keep(std::string& slot, const char* text)
{
    slot = text ? text : "";
    return slot.c_str();
}

t_filetypelist_entry type_entry(t_fourcc type)
{
    t_filetypelist_entry entry{};
    entry.kind = FILETYPELIST_ENTRY_TYPE;
    entry.value.type = type;
    return entry;
}

// A suffix entry carries no type code and is reported as 0.
t_fourcc entry_type(const t_filetypelist_entry& entry)
{
    return entry.kind == FILETYPELIST_ENTRY_TYPE ? entry.value.type : 0;
}

// Runs one of the list dialogs for an array of types, with *type as the chosen entry.
short with_type_array(short (*dialog)(char*, short*, t_filetypelist_entry*, const t_filetypelist*), char* name,
                      short* path, t_fourcc* type, const t_fourcc* types, short count)
{
    // A negative count is treated as an empty list. The list belongs to this function and is freed
    // once the dialog has returned.
    t_filetypelist* list = filetypelist_from_types(types, count > 0 ? count : 0);
    t_filetypelist_entry chosen = type_entry(type ? *type : 0);
    const short result = dialog(name, path, &chosen, list);
    // Written back whatever the dialog's result was, so callers should look at the result before
    // they use the type.
    if (type)
        *type = entry_type(chosen);
    if (list)
        sysmem_freeptr(list);
    return result;
}

}  // namespace

extern "C" {

void opendialog_pathset(short path)
{
    settings().open_start = path;
}

void saveasdialog_pathset(short path, short force)
{
    if (force != 0 || settings().setdlgtofilepath != 0)
        settings().save_start = path;
}

const char* open_promptset(const char* text)
{
    return keep(settings().open_prompt, text);
}

const char* open_messageset(const char* text)
{
    return keep(settings().open_message, text);
}

const char* saveas_promptset(const char* text)
{
    return keep(settings().save_prompt, text);
}

const char* saveas_messageset(const char* text)
{
    return keep(settings().save_message, text);
}

void saveas_autoextension(short flag)
{
    settings().autoextension = flag;
}

void saveas_setselectedtype(t_fourcc type)
{
    settings().selected_type = type;
}

char fileutils_getsetdlgtofilepath(void)
{
    return settings().setdlgtofilepath;
}

void fileutils_setsetdlgtofilepath(char on)
{
    settings().setdlgtofilepath = on ? 1 : 0;
}

short open_dialog_impl(char* name, short* path, t_filetypelist_entry* chosen, const t_filetypelist* list)
{
    if (suppressed())
        return 1;
    CmdPeriodIgnored ignored;
    // Has to come before record_for_key, which clears the key that this lookup depends on.
    const short start = open_start_folder();
    short folder = 0;
    const long result = jdialog_getfile_filetypelist(name, &folder, chosen, list, start,
                                                     text_or_null(settings().open_message),
                                                     text_or_null(settings().open_prompt));
    if (result == 0 && path)
        *path = folder;
    // Also runs after a cancel, so that the key does not carry over to the next dialog.
    record_for_key(result == 0 ? folder : 0, result);
    return short(result);
}

short open_dialog_filetypelist(char* name, short* path, t_filetypelist_entry* chosen, const t_filetypelist* list)
{
    return open_dialog_impl(name, path, chosen, list);
}

short open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* types, short count)
{
    return with_type_array(&open_dialog_impl, name, path, type, types, count);
}

short saveasdialog_extended_impl(char* name, short* path, t_filetypelist_entry* chosen, const t_filetypelist* list)
{
    if (suppressed())
        return 1;
    // Without types the dialog offers text alone, by calling itself with a one-entry list. The
    // choice goes into a local entry, so the caller's chosen is not written on this path, and the
    // result is reduced to 0 or 1.
    if (list == nullptr || list->count == 0) {
        const t_fourcc text = kText;
        t_filetypelist* only = filetypelist_from_types(&text, 1);
        t_filetypelist_entry own = type_entry(kText);
        const short result = saveasdialog_extended_impl(name, path, &own, only);
        if (only)
            sysmem_freeptr(only);
        return result == 0 ? 0 : 1;
    }
    CmdPeriodIgnored ignored;
    // Only a folder from saveasdialog_pathset counts here; unlike in the open dialog, the key's
    // remembered folder is not used as a start. It is zeroed before the dialog runs, so it serves
    // one dialog.
    const short start = settings().save_start;
    settings().save_start = 0;
    // A preselected type replaces the caller's entry and is used up even when chosen is null.
    if (settings().selected_type != 0) {
        if (chosen)
            *chosen = type_entry(settings().selected_type);
        settings().selected_type = 0;
    }
    short folder = 0;
    // name goes in twice, as the buffer for the result and as the default name.
    const long result = jdialog_savefile_filetypelist(name, &folder, chosen, list, start, name,
                                                      text_or_null(settings().save_prompt),
                                                      text_or_null(settings().save_message),
                                                      settings().autoextension);
    if (result == 0 && path)
        *path = folder;
    record_for_key(result == 0 ? folder : 0, result);
    return short(result);
}

short saveasdialog_extended_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                         const t_filetypelist* list)
{
    return saveasdialog_extended_impl(name, path, chosen, list);
}

short saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* types, short count)
{
    return with_type_array(&saveasdialog_extended_impl, name, path, type, types, count);
}

short saveas_dialog(char* name, short* path, short* format)
{
    if (suppressed())
        return 1;
    const t_fourcc both[] = {kBinary, kText};
    // Without format the caller cannot learn which form was chosen, so only text is offered: both
    // + 1 skips the binary type.
    t_filetypelist* list = format ? filetypelist_from_types(both, 2) : filetypelist_from_types(both + 1, 1);
    // A *format of 1 preselects the binary type. On success *format becomes 2 if that type is kept
    // and 0 for another choice.
    t_filetypelist_entry chosen = type_entry(format && *format ? kBinary : kText);
    const short result = saveasdialog_extended_impl(name, path, &chosen, list);
    if (list)
        sysmem_freeptr(list);
    if (format == nullptr || result != 0)
        return result == 0 ? 0 : 1;
    *format = entry_type(chosen) == kBinary ? 2 : 0;
    return 0;
}

short getfolder(short* path)
{
    if (suppressed())
        return 1;
    // The order is the one-shot folder, then the current key's folder, then the folder last chosen
    // here, recorded under kFolder.
    short start = open_start_folder();
    if (start == 0)
        if (const FolderRecord* r = folder_record(kFolder))
            start = r->path;
    short folder = 0;
    long result = 0;
    {
        // The block ends the guard's lifetime as soon as the dialog closes, before the result is
        // handled.
        CmdPeriodIgnored ignored;
        result = jdialog_choosefolder(&folder, start);
    }
    // A cancel returns before the record is touched, so the last chosen folder stays the next
    // start.
    if (result != 0)
        return short(result);
    if (path)
        *path = folder;
    FolderRecord& r = folder_record_made(kFolder);
    r.path = folder;
    r.failed = 0;
    return 0;
}

void* onecopy_fileload(const char* name, short path)
{
    void* loaded = fileload_unique(name, path, 0, 1);
    // A null result means there is nothing to show, and it is passed on as it is.
    if (loaded)
        object_method(static_cast<object*>(loaded), gensym("vis"));
    return loaded;
}

}  // extern "C"
