// What reading and writing documents by name need from the rest of the program: the file
// lookup on the search path and the open and save dialogs. The program's start-up installs
// them; by default a name is taken as a path name and a dialog counts as cancelled.
#pragma once

namespace kiv::xml {

struct FileHooks {
    // Finds the file; 0 with its folder and name set (filename holds MAX_PATH_CHARS), else non-zero.
    short (*locate)(const char* name, short* path, char* filename);
    // Lets the user choose a file to read; 0 with folder and name set, non-zero when cancelled.
    short (*open_dialog)(char* filename, short* path);
    // Lets the user choose where to write, proposing a name; 0, or non-zero when cancelled.
    short (*save_dialog)(const char* proposed, char* filename, short* path);
};

// Installs the hooks; a null member keeps its default.
void set_file_hooks(const FileHooks& hooks);

}  // namespace kiv::xml
