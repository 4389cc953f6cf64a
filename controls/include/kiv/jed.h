// The text editor object "jed": one per text window. It holds the text in a code document,
// knows the file it was read from or saved to, owns its window object and the window's content,
// and talks to an optional owner through the owner protocol ("edclose", "edcansave", "edsave",
// "eddidsave", "okclose", "getsyntax" and the rest). Main thread only.
#pragma once

#include <functional>
#include <string>

#include "kiv/binbuf.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

// Sets up the class once (in "nobox"), its two font preferences and its syntax table.
void jed_initclass(void);

// A new editor of the owner (null: a stand-alone text window); bit 0 of flags: not shown now.
object* jed_new(object* owner, long flags);
// Opens the file in a new editor: 0 when the text was shown, -1 otherwise.
long jed_openfile(const char* name, short path);
// Asks for a file with the open panel and opens it.
void jed_open(void);
// Shows the buffer as text in a new editor without owner; on failure empties the buffer.
void jed_binbuf(binbuf* b);
// Replaces the whole text. The text is always taken up to its terminating zero: length (0: the
// whole text) only bounds the encoding detection and the validity check. encoding null: UTF-8
// when valid, else Mac Roman. 0, -1 without an editor or text, or the conversion's error.
t_kiv_err jed_settextwithlength(object* editor, const char* text, long length, symbol* encoding);

KIV_END_C

namespace kiv::controls {

// The application's side of the hand-over to an external editor. Each member may be empty.
struct JedExternalEditorShell {
    // The preference "Always use External Text Editor". Default: off.
    std::function<bool()> use_external_editor;
    // A dropped or launched file is being opened. Default: no.
    std::function<bool()> in_dropload;
    // The question for unsaved text: 1 Yes, 2 No, 0 Cancel; *remember the check box. Default:
    // Cancel, not remembered.
    std::function<long(bool* remember)> ask;
};
void jed_set_external_editor_shell(JedExternalEditorShell shell);

// The menu text of "openexternaleditor" for the editor's file name (empty: none).
std::string jed_external_editor_menu_text(const char* filename);
// Sets a menu command's text; installed by the menu layer. Null: the text is not set.
inline void (*jed_set_command_text)(symbol* command, const char* text) = nullptr;
// Told of each editor without owner that jed_openfile and jed_binbuf make, before it is shown or
// handed over: the application frees those left at quit. Null: nobody is told.
inline void (*jed_standalone_made)(object* editor) = nullptr;

}  // namespace kiv::controls
