// The text editor object's record and what its source files share.
#pragma once

#include "kiv/fileformat.h"
#include "kiv/jed.h"
#include "kiv/jed_frame.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

namespace kiv::controls::texteditor {

inline constexpr t_fourcc kTextType = 0x54455854;  // 'TEXT'

struct t_jed {
    object ob;
    void* obex;
    object* owner;                 // not owned; may be null
    object* window;                // owned "jwind"
    JedFrameComponent* frame;      // owned
    JedTextEditor* textEditor;     // the frame's current one
    symbol* filename;
    symbol* title;
    short path;
    double rect[4];                // used when neither owner nor window gives one
    char dirty;
    char visible;                  // 255 while shown; also "listwindow"
    char scratch;
    symbol* fontname;
    double fontsize;
    char fontface;
    symbol* syntax;
    t_linklist* errors;            // owned copies of the error dictionaries
    double dummycolor[4];
};

// The class, once made.
kivclass* jed_class();
t_jed* as_jed(object* x);

JedCodeEditorComponent& code_editor(t_jed* x);
juce::String whole_text(t_jed* x);

// The syntax: the owner's "getsyntax" answer, else the file name's suffix in the syntax table.
symbol* jed_getsyntax(t_jed* x);
// A new text editor for the current syntax, with the text, font and annotations kept.
void jed_reconstructeditor(t_jed* x);
// Recomputes the syntax and rebuilds when it changed.
void update_syntax(t_jed* x);
void jed_setfont(t_jed* x);
// Shows the window: the remembered location first (with a title), then "vis", then focus.
void show_window(t_jed* x);
// When shown: hides the window.
void hide_window(t_jed* x);
// The attributes "rect" and "windowrect".
void add_rect_attributes(kivclass* c);
// The private messages (jed_messages.cpp).
void add_messages(kivclass* c);
void jed_savewindowlocation(t_jed* x, symbol* key);
void jed_restorewindowlocation(t_jed* x);
void jed_getrect(t_jed* x, double* r);
void jed_setrect(t_jed* x, const double* r);
// A kernel method as the function type it is called with.
template <class F>
F fn_cast(method m)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

// The owner's direct function of the name, or null.
method owner_fn(t_jed* x, const char* name);

// jed_openfile; *made (when given) receives the new editor.
long open_file(const char* name, short path, object** made);

// Messages of the other files.
t_atom_long jed_saveto(t_jed* x, const char* name, t_atom_long path);
void jed_openwindow(t_jed* x);
void add_commands(kivclass* c);
void jed_findnext(t_jed* x);
void jed_findprev(t_jed* x);
void jed_selectline(t_jed* x, t_atom_long line);
// Remembers the location under the title and frees the editor.
void close_editor(t_jed* x);
// Hands the file to the external editor, remembers the location and frees the editor.
void hand_over(t_jed* x);
// The "openexternaleditor" command: edits not saved yet are saved to the file first, and a save
// that fails or is cancelled keeps the window and hands nothing over.
void save_then_hand_over(t_jed* x);

}  // namespace kiv::controls::texteditor
