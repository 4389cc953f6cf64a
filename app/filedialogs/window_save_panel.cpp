/*
 * Runs a window's Save As through the file-dialog layer by placing a callback in the toolkit's
 * window shell. The callback turns the request into the layer's one-shot settings, opens the save
 * dialog and copies the outcome into the choice. A cancelled dialog or an empty name gives false
 * and leaves the choice unwritten.
 */
#include "filedialogs/window_save_panel.h"

#include <cstdio>
#include <string>
#include <vector>

#include "filedialogs/file_dialogs.h"
#include "kiv/jwind_window.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

// The prepared list back from the request: its types, then its suffixes.
t_filetypelist prepared_list(const toolkit::SavePanelRequest& r)
{
    t_filetypelist list{};
    for (const t_fourcc type : r.types)
        if (list.count < FILETYPELIST_MAX) {
            // Entries past FILETYPELIST_MAX are dropped; since types go in first, suffixes are the
            // first to be lost.
            list.entries[list.count].kind = FILETYPELIST_ENTRY_TYPE;
            list.entries[list.count++].value.type = type;
        }
    for (const std::string& suffix : r.extensions)
        if (list.count < FILETYPELIST_MAX) {
            list.entries[list.count].kind = FILETYPELIST_ENTRY_SUFFIX;
            list.entries[list.count++].value.suffix = gensym(suffix.c_str());
        }
    return list;
}

bool save_panel(const toolkit::SavePanelRequest& r, toolkit::SavePanelChoice& c)
{
    dialog_setkey(r.key);
    // With force 0 the start folder is taken only while the "setdlgtofilepath" setting is on.
    if (r.start_folder)
        saveasdialog_pathset(r.start_folder, 0);
    char name[MAX_FILENAME_CHARS] = "";
    std::snprintf(name, sizeof name, "%s", r.name.c_str());
    short path = 0;
    t_fourcc type = r.default_type;
    short result = 1;
    if (!r.extensions.empty()) {
        const t_filetypelist list = prepared_list(r);
        t_filetypelist_entry chosen{};
        chosen.value.type = r.default_type;
        result = saveasdialog_extended_filetypelist(name, &path, &chosen, &list);
        type = chosen.kind == FILETYPELIST_ENTRY_TYPE ? chosen.value.type : 0;
    } else {
        // A copy, because saveasdialog_extended takes a pointer to non-const types.
        std::vector<t_fourcc> types = r.types;
        result = saveasdialog_extended(name, &path, &type, types.data(), short(types.size()));
    }
    if (result != 0 || !name[0])
        return false;
    c.name = name;
    c.folder = path;
    // A chosen suffix entry gives type 0, which falls back to the request's default type.
    c.type = type ? type : r.default_type;
    return true;
}

}  // namespace

void install_window_save_panel()
{
    // The current shell is read, changed and set again, so its other members keep their values.
    toolkit::WindowShell shell = toolkit::current_window_shell();
    shell.save_panel = &save_panel;
    toolkit::set_window_shell(std::move(shell));
}

void uninstall_window_save_panel()
{
    toolkit::WindowShell shell = toolkit::current_window_shell();
    shell.save_panel = nullptr;
    toolkit::set_window_shell(std::move(shell));
}

}  // namespace kiv::app
