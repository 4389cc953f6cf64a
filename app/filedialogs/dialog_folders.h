// The dialog folder records and the current dialog key, shared by the dialogs.
#ifndef KIV_APP_DIALOG_FOLDERS_H
#define KIV_APP_DIALOG_FOLDERS_H

#include <string>
#include <vector>

#include "kiv/binbuf.h"
#include "kiv/fileformat.h"
#include "kiv/types.h"

namespace kiv::app::filedialogs {

// Where the last dialog of a key ended; failed when it was cancelled.
struct FolderRecord {
    t_fourcc key = 0;
    short path = 0;
    char failed = 0;
};

// Every record, in order of creation.
const std::vector<FolderRecord>& dialog_folder_records();
// The record of the key, or null.
FolderRecord* folder_record(t_fourcc key);
// The record of the key, appended when missing.
FolderRecord& folder_record_made(t_fourcc key);
t_fourcc current_key();
void clear_current_key();
// Forgets every record and the key.
void forget_dialog_folders();

// The message lines of "kivdialogpaths.txt": one per record that was not cancelled and whose
// folder still has a full path (a new buffer).
binbuf* dialog_folders_messages();

// "otxt" from 'otxt', without the padding blanks; bytes past seven bits are Mac Roman
// characters, given in UTF-8.
std::string key_text(t_fourcc key);
// The first four characters (in Mac Roman where they have that form), padded with blanks.
t_fourcc key_from_text(const char* text);

}  // namespace kiv::app::filedialogs

#endif
