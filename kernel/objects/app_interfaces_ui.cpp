/*
 * Routes kernel calls for dialogs, key state, box views, the text editor, fonts, text fields and
 * windows to an implementation that the application installs. Each interface has one slot, written
 * by its setter and read by the interface_ forwarders. A forwarder fetches the slot's current
 * object for each call, makes one virtual call and returns the answer. The base-class methods
 * defined here are ordinary fallbacks rather than pure virtuals, so an implementation may override
 * a few and inherit the rest. The slots are the shared state, and a setter affects the forwarder
 * calls that fetch after it.
 */
#include "objects/app_interfaces_ui.h"
#include "objects/app_interface_slot.h"

namespace {

// Constant initialization puts the slots in place before any dynamic initializer runs, so a setter
// or forwarder called from another file's static constructor doesn't depend on link order. Without
// constinit, a slot that stopped being a constant expression would silently lose that.
constinit kiv::InterfaceSlot<interface_dialog> g_dialog_interface;
constinit kiv::InterfaceSlot<input_state_interface> g_input_state_interface;
constinit kiv::InterfaceSlot<interface_jboxview> g_jboxview_interface;
constinit kiv::InterfaceSlot<interface_jed> g_jed_interface;
constinit kiv::InterfaceSlot<interface_jfont> g_jfont_interface;
constinit kiv::InterfaceSlot<interface_textfield> g_textfield_interface;
constinit kiv::InterfaceSlot<interface_wind> g_wind_interface;

// Shared by the four dialog fallbacks that return a result. Callers test for nonzero, so 1 sends
// them down their cancel path.
constexpr short kCancelled = 1;
// Button answers don't follow the order of the texts: the first text answers 1, the second 3 and
// the third 2. The value 3 therefore means the second text was chosen.
constexpr short kCancelButton = 3;

}  // namespace

// The setters keep the bare pointer and take no ownership, so the implementation must outlive its
// time in the slot. Passing null goes back to the base-class answers.
void set_dialog_interface(interface_dialog* implementation) { g_dialog_interface.set(implementation); }
void set_input_state_interface(input_state_interface* implementation) { g_input_state_interface.set(implementation); }
void set_jboxview_interface(interface_jboxview* implementation) { g_jboxview_interface.set(implementation); }
void set_jed_interface(interface_jed* implementation) { g_jed_interface.set(implementation); }
void set_jfont_interface(interface_jfont* implementation) { g_jfont_interface.set(implementation); }
void set_textfield_interface(interface_textfield* implementation) { g_textfield_interface.set(implementation); }
void set_wind_interface(interface_wind* implementation) { g_wind_interface.set(implementation); }

// The kernel's own answers: no dialog is shown (cancelled), no key is down, an alert is
// cancelled, and the rest does nothing.

short interface_dialog::open_dialog(char*, short*, t_fourcc*, t_fourcc*, short) { return kCancelled; }
// The save-as settings can be dropped here because the fallback save dialogs never show anything
// that would use them.
void interface_dialog::saveas_promptset(const char*) {}
void interface_dialog::saveas_autoextension(bool) {}
void interface_dialog::saveas_setselectedtype(t_fourcc) {}
short interface_dialog::saveasdialog_extended(char*, short*, t_fourcc*, t_fourcc*, short) { return kCancelled; }

short interface_dialog::saveasdialog_extended_filetypelist(char*, short*, t_filetypelist_entry*, const t_filetypelist*)
{
    return kCancelled;
}

// Like the other dialog fallbacks, this leaves path unwritten. A caller must look at the result
// before it reads any of its output arguments.
short interface_dialog::getfolder(short*) { return kCancelled; }
void interface_dialog::dialog_setkey(t_fourcc) {}

// Zero is the false answer for all ten questions, so kernel code that branches on a modifier takes
// its plain, unmodified path when no application answers.
t_atom_long input_state_interface::CmdPeriodDown() { return 0; }
t_atom_long input_state_interface::OptionKeyDown() { return 0; }
t_atom_long input_state_interface::ShiftKeyDown() { return 0; }
t_atom_long input_state_interface::CmdKeyDown() { return 0; }
t_atom_long input_state_interface::AnyKeyDown() { return 0; }
t_atom_long input_state_interface::CurrentOptionKeysDown() { return 0; }
t_atom_long input_state_interface::IsKeyDown(short) { return 0; }
t_atom_long input_state_interface::CtrlKeyDown() { return 0; }
t_atom_long input_state_interface::AlphaLockDown() { return 0; }
t_atom_long input_state_interface::IsLeftMouseButtonDown() { return 0; }

void interface_jboxview::jboxview_cachejboxviewattributes(_jbox*, _dictionary*) {}
// A zero here says the containing view can't be displayed, which agrees with the other fallbacks
// of this class doing nothing to views.
t_atom_long interface_jboxview::jboxview_can_display_containingview(_jbox*) { return 0; }
void interface_jboxview::jboxview_restorejboxviewattributes(_jbox*) {}
void interface_jboxview::jboxview_updatescrollbars(_jbox*) {}
void interface_jboxview::jboxview_notifybgcolor(_jbox*) {}
void interface_jboxview::jboxview_dictionary_appendattributes(_jbox*, _dictionary*) {}

// The error tells the caller that no editor took the file. jed_binbuf has no return value, so its
// fallback is silent.
t_kiv_err interface_jed::jed_openfile(const char*, short) { return KIV_ERR_GENERIC; }
void interface_jed::jed_binbuf(void*) {}

// Callers have to allow for a null font. The other two fallbacks ignore their font argument, so
// passing that null on to them is harmless.
_jfont* interface_jfont::jfont_create(const char*, t_atom_long, t_atom_long, double) { return nullptr; }
void interface_jfont::jfont_destroy(_jfont*) {}
// One is the neutral ratio: a height of 12 scaled by it stays 12, and dividing by it is also well
// defined.
double interface_jfont::jfont_get_heighttocharheightratio(_jfont*) { return 1.; }

t_kiv_err interface_textfield::textfield_settext(object*, const char*) { return KIV_ERR_GENERIC; }

t_kiv_err interface_textfield::textfield_getlayoutinfo(object*, t_atom_long, double*, double*, t_atom_long*, double*,
                                                       double*)
{
    // None of the five output values is written on this path, so the caller must check the error
    // before using width, height, numlines, linewidth or lineheight.
    return KIV_ERR_GENERIC;
}

void interface_textfield::textfield_sizeboxtofittext(object*, symbol*, double, double) {}

short interface_wind::wind_advise_explain(object*, const char*, const char*, const char*, const char*, const char*)
{
    // With no alert on screen, the caller is told the second button was pressed, whatever texts it
    // passed.
    return kCancelButton;
}

void interface_wind::wind_clean(object*) {}
void interface_wind::wind_allclean() {}
void interface_wind::wind_quit() {}

// The forwarders.

short interface_open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* typelist, short numtypes)
{
    // The result of get() is used without a null test here and in the other forwarders. They rely
    // on the slot supplying the fallback object when no implementation is set.
    return g_dialog_interface.get()->open_dialog(name, path, type, typelist, numtypes);
}

// Each setting is a separate trip through the slot. If the implementation is replaced between
// these calls and the save dialog, the settings stay with the old object and the new one never
// receives them.
void interface_saveas_promptset(const char* prompt) { g_dialog_interface.get()->saveas_promptset(prompt); }
void interface_saveas_autoextension(bool on) { g_dialog_interface.get()->saveas_autoextension(on); }
void interface_saveas_setselectedtype(t_fourcc type) { g_dialog_interface.get()->saveas_setselectedtype(type); }

short interface_saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* typelist, short numtypes)
{
    return g_dialog_interface.get()->saveasdialog_extended(name, path, type, typelist, numtypes);
}

short interface_saveasdialog_extended_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                                   const t_filetypelist* types)
{
    return g_dialog_interface.get()->saveasdialog_extended_filetypelist(name, path, chosen, types);
}

short interface_getfolder(short* path) { return g_dialog_interface.get()->getfolder(path); }
void interface_dialog_setkey(t_fourcc key) { g_dialog_interface.get()->dialog_setkey(key); }

t_atom_long interface_ShiftKeyDown() { return g_input_state_interface.get()->ShiftKeyDown(); }
t_atom_long interface_CmdKeyDown() { return g_input_state_interface.get()->CmdKeyDown(); }

void interface_jboxview_cachejboxviewattributes(_jbox* box, _dictionary* d)
{
    g_jboxview_interface.get()->jboxview_cachejboxviewattributes(box, d);
}

t_atom_long interface_jboxview_can_display_containingview(_jbox* box)
{
    return g_jboxview_interface.get()->jboxview_can_display_containingview(box);
}

void interface_jboxview_restorejboxviewattributes(_jbox* box)
{
    g_jboxview_interface.get()->jboxview_restorejboxviewattributes(box);
}

void interface_jboxview_updatescrollbars(_jbox* box) { g_jboxview_interface.get()->jboxview_updatescrollbars(box); }
void interface_jboxview_notifybgcolor(_jbox* box) { g_jboxview_interface.get()->jboxview_notifybgcolor(box); }

void interface_jboxview_dictionary_appendattributes(_jbox* box, _dictionary* d)
{
    g_jboxview_interface.get()->jboxview_dictionary_appendattributes(box, d);
}

t_kiv_err interface_jed_openfile(const char* filename, short path)
{
    return g_jed_interface.get()->jed_openfile(filename, path);
}

void interface_jed_binbuf(void* binbuf) { g_jed_interface.get()->jed_binbuf(binbuf); }

_jfont* interface_jfont_create(const char* name, t_atom_long slant, t_atom_long weight, double size)
{
    // Slant, weight and size pass through unchecked, so range checks belong to the implementation
    // or the caller.
    return g_jfont_interface.get()->jfont_create(name, slant, weight, size);
}

void interface_jfont_destroy(_jfont* font) { g_jfont_interface.get()->jfont_destroy(font); }

double interface_jfont_get_heighttocharheightratio(_jfont* font)
{
    return g_jfont_interface.get()->jfont_get_heighttocharheightratio(font);
}

t_kiv_err interface_textfield_settext(object* field, const char* text)
{
    return g_textfield_interface.get()->textfield_settext(field, text);
}

t_kiv_err interface_textfield_getlayoutinfo(object* field, t_atom_long wrap, double* width, double* height,
                                            t_atom_long* numlines, double* linewidth, double* lineheight)
{
    // The output pointers go on untested, so whether one may be null depends on the installed
    // implementation.
    return g_textfield_interface.get()->textfield_getlayoutinfo(field, wrap, width, height, numlines, linewidth,
                                                                lineheight);
}

void interface_textfield_sizeboxtofittext(object* field, symbol* kind, double minwidth, double maxwidth)
{
    g_textfield_interface.get()->textfield_sizeboxtofittext(field, kind, minwidth, maxwidth);
}

t_atom_long interface_wind_advise_explain(object* window, const char* text, const char* explanation, const char* first,
                                          const char* second, const char* third)
{
    // The return converts short to t_atom_long: an answer of 3 stays 3, and a negative answer such
    // as -1 stays -1 instead of turning into 65535.
    return g_wind_interface.get()->wind_advise_explain(window, text, explanation, first, second, third);
}

void interface_wind_allclean() { g_wind_interface.get()->wind_allclean(); }
void interface_wind_quit() { g_wind_interface.get()->wind_quit(); }
