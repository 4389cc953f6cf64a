// The application's side of text windows: New From Clipboard, the menu receiver "textwindows"
// and what the text editor object asks of the application (the external-editor preference, the
// question for unsaved text, the menu text of "openexternaleditor").
#pragma once

#include "kiv/object.h"

namespace kiv::app {

// A new text editor window titled "Untitled" and the next untitled number; null when none
// could be made. The window is freed at quit unless closed before.
object* textwindows_newtext();
// A new document from what the clipboard holds (New From Clipboard).
void textwindows_newfromclipboard_now();

// Adds "newfrom" to the clipboard class, binds the menu receiver and installs the text editor
// object's application services. After the clipboard and text editor classes are set up.
void install_text_windows();

}  // namespace kiv::app
