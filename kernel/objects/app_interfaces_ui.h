// The user-interface interfaces of the kernel-to-application bridge: file dialogs, key and
// mouse state, boxes holding views, the text editor, fonts, box text fields and windows.
// Slot order is declaration order; see app_interfaces.h.
#pragma once

#include "kiv/fileformat.h"
#include "kiv/filetypelist.h"
#include "kiv/types.h"

// Incomplete types are enough because this header only passes pointers to them. Code that looks
// inside one needs its full definition from elsewhere.
struct _dictionary;
struct _jbox;
struct _jfont;

// The dialogs answer 0 when the user chose something, nonzero when cancelled.
class interface_dialog {
public:
    // A zero result is what makes the output arguments meaningful; the kernel's own answer is
    // nonzero and leaves them as they were. The typelist is a bare pointer, so numtypes is the
    // only length the implementation receives.
    virtual short open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* typelist, short numtypes); // 0
    // This and the next two calls return nothing and take no dialog handle. An implementation that
    // honours them has to remember the values itself until a save dialog is opened.
    virtual void saveas_promptset(const char* prompt);                                           // 1
    virtual void saveas_autoextension(bool on);                                                  // 2
    virtual void saveas_setselectedtype(t_fourcc type);                                          // 3
    virtual short saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* typelist,
                                        short numtypes);                                         // 4
    // Differs from slot 4 in taking a filetypelist and reporting the choice as an entry through
    // chosen, where slot 4 uses four-character codes. The types argument is const, so the list is
    // input only.
    virtual short saveasdialog_extended_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                                     const t_filetypelist* types);               // 5
    virtual short getfolder(short* path);                                                        // 6
    virtual void dialog_setkey(t_fourcc key);                                                    // 7

protected:
    // Protected and non-virtual, as in the other interfaces here: outside code can't delete an
    // implementation through an interface pointer, which fits the rule that whoever installed it
    // owns it. It also adds no entry to the numbered slots.
    ~interface_dialog() = default;
};

// Every operation answers a truth value.
class input_state_interface {
public:
    // Answers are integers used as truth values, so test them against zero and not against 1.
    virtual t_atom_long CmdPeriodDown();                                                         // 0
    virtual t_atom_long OptionKeyDown();                                                         // 1
    virtual t_atom_long ShiftKeyDown();                                                          // 2
    virtual t_atom_long CmdKeyDown();                                                            // 3
    virtual t_atom_long AnyKeyDown();                                                            // 4
    virtual t_atom_long CurrentOptionKeysDown();                                                 // 5
    // The one question here that takes an argument. Its fallback ignores the keycode and answers 0
    // for every key.
    virtual t_atom_long IsKeyDown(short keycode);                                                // 6
    virtual t_atom_long CtrlKeyDown();                                                           // 7
    virtual t_atom_long AlphaLockDown();                                                         // 8
    virtual t_atom_long IsLeftMouseButtonDown();                                                 // 9

protected:
    ~input_state_interface() = default;
};

// Lets the kernel ask the application to save, restore and refresh the view side of a box. The
// fallbacks drop all of it, so a dictionary passed in comes back without additions and the caller
// gets no error.
class interface_jboxview {
public:
    virtual void jboxview_cachejboxviewattributes(_jbox* box, _dictionary* d);                   // 0
    // The only operation of this class with an answer; zero means no, and is what the kernel gets
    // by default.
    virtual t_atom_long jboxview_can_display_containingview(_jbox* box);                         // 1
    virtual void jboxview_restorejboxviewattributes(_jbox* box);                                 // 2
    virtual void jboxview_updatescrollbars(_jbox* box);                                          // 3
    virtual void jboxview_notifybgcolor(_jbox* box);                                             // 4
    virtual void jboxview_dictionary_appendattributes(_jbox* box, _dictionary* d);               // 5

protected:
    ~interface_jboxview() = default;
};

// Hands a file or a binbuf to the application's text editor. Only the file call reports failure,
// so a caller of jed_binbuf can't tell whether anything was opened.
class interface_jed {
public:
    virtual t_kiv_err jed_openfile(const char* filename, short path);                            // 0
    virtual void jed_binbuf(void* binbuf);                                                       // 1

protected:
    ~interface_jed() = default;
};

// Slant and weight take the values of the drawing layer's font slant and weight.
class interface_jfont {
public:
    // May return null, and does so when no application font code is installed. A font obtained
    // here should go back through jfont_destroy of the same implementation.
    virtual _jfont* jfont_create(const char* name, t_atom_long slant, t_atom_long weight, double size); // 0
    virtual void jfont_destroy(_jfont* font);                                                    // 1
    // Defaults to 1, so sizes computed with it remain usable even for a null font.
    virtual double jfont_get_heighttocharheightratio(_jfont* font);                              // 2

protected:
    ~interface_jfont() = default;
};

// A text field is the text object of a box.
class interface_textfield {
public:
    // The error is the only sign that the text was not taken; the fallback always gives it.
    virtual t_kiv_err textfield_settext(object* field, const char* text);                        // 0
    // Results come back through five pointers, valid only when no error is returned. The wrap
    // argument is input, despite sitting directly before them.
    virtual t_kiv_err textfield_getlayoutinfo(object* field, t_atom_long wrap, double* width, double* height,
                                              t_atom_long* numlines, double* linewidth, double* lineheight); // 1
    virtual void textfield_sizeboxtofittext(object* field, symbol* kind, double minwidth, double maxwidth); // 2

protected:
    ~interface_textfield() = default;
};

// Alerts and window-wide actions. Slot numbers follow declaration order, so an operation must keep
// its place even if few callers need it: removing wind_clean would move wind_allclean from 2 to 1
// and wind_quit from 3 to 2, breaking implementations built against the old numbering.
class interface_wind {
public:
    // The button chosen in an alert with these texts (1 first, 3 second, 2 third).
    virtual short wind_advise_explain(object* window, const char* text, const char* explanation,
                                      const char* first, const char* second, const char* third); // 0
    virtual void wind_clean(object* window);                                                     // 1
    virtual void wind_allclean();                                                                // 2
    virtual void wind_quit();                                                                    // 3

protected:
    ~interface_wind() = default;
};

// Store the implementation (null: the kernel's own answers); the caller keeps ownership.
void set_dialog_interface(interface_dialog* implementation);
// The seven setters are independent, so an application can install some interfaces and leave the
// others on the kernel's answers.
void set_input_state_interface(input_state_interface* implementation);
void set_jboxview_interface(interface_jboxview* implementation);
void set_jed_interface(interface_jed* implementation);
void set_jfont_interface(interface_jfont* implementation);
void set_textfield_interface(interface_textfield* implementation);
void set_wind_interface(interface_wind* implementation);

// These free functions are the kernel's way in: callers need no interface pointer and no check for
// whether an application is attached. Without one, a dialog simply reads as cancelled.
short interface_open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* typelist, short numtypes);
void interface_saveas_promptset(const char* prompt);
void interface_saveas_autoextension(bool on);
void interface_saveas_setselectedtype(t_fourcc type);
short interface_saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* typelist, short numtypes);
short interface_saveasdialog_extended_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                                   const t_filetypelist* types);
short interface_getfolder(short* path);
void interface_dialog_setkey(t_fourcc key);

// Only the Shift and Command questions are offered as free functions; the other slots still keep
// their numbers in the class.
t_atom_long interface_ShiftKeyDown();
t_atom_long interface_CmdKeyDown();

void interface_jboxview_cachejboxviewattributes(_jbox* box, _dictionary* d);
t_atom_long interface_jboxview_can_display_containingview(_jbox* box);
void interface_jboxview_restorejboxviewattributes(_jbox* box);
void interface_jboxview_updatescrollbars(_jbox* box);
void interface_jboxview_notifybgcolor(_jbox* box);
void interface_jboxview_dictionary_appendattributes(_jbox* box, _dictionary* d);

t_kiv_err interface_jed_openfile(const char* filename, short path);
void interface_jed_binbuf(void* binbuf);

_jfont* interface_jfont_create(const char* name, t_atom_long slant, t_atom_long weight, double size);
// Goes to the implementation installed now, which may not be the one that created the font.
// Release fonts before replacing the font interface.
void interface_jfont_destroy(_jfont* font);
double interface_jfont_get_heighttocharheightratio(_jfont* font);

t_kiv_err interface_textfield_settext(object* field, const char* text);
// Initialize the five output variables or check the error first, since the kernel's own answer
// writes nothing to them.
t_kiv_err interface_textfield_getlayoutinfo(object* field, t_atom_long wrap, double* width, double* height,
                                            t_atom_long* numlines, double* linewidth, double* lineheight);
void interface_textfield_sizeboxtofittext(object* field, symbol* kind, double minwidth, double maxwidth);

// The 16-bit answer widened with its sign.
t_atom_long interface_wind_advise_explain(object* window, const char* text, const char* explanation,
                                          const char* first, const char* second, const char* third);
// Takes no window, unlike wind_clean, so the implementation decides which windows it covers.
void interface_wind_allclean();
void interface_wind_quit();
