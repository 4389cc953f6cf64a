#pragma once
// The window object's instance and the pieces its source files share.
#include <cstdint>
#include <memory>

#include "kiv/atom.h"
#include "kiv/jwind.h"
#include "kiv/jwind_window.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

constexpr int kJwindMaxPendingFlags = 20;

namespace kiv::toolkit::window {
class FreeWatch;
}

struct _jwind {
    object ob;
    void* obex;
    kiv::toolkit::TopLevelWindow* component;
    object* owner;
    object* commandtarget;
    t_atom_long refcount;
    symbol* pendingflags[kJwindMaxPendingFlags];
    atom pendingrect[4];
    t_atom_long numpendingflags;
    t_qelem* repaint;
    std::uint8_t pendingrectkind;  // 0 none, 1 "size", 2 "windowrect"
    char userwantsmenu;
    char active;
    std::int32_t contentconstraint[4];  // min width, min height, max width, max height
    char wasfloating;
    char wasnotresizable;
    char hadnotitlebar;
    kiv::toolkit::window::FreeWatch* watch;  // the innermost modal step watching it; null: none
};

namespace kiv::toolkit::window {

symbol* sym(const char* s);
// Sets the window's size limits again from its content limits, when it has them (after its
// bars changed).
void reapply_content_constraint(t_jwind* x);

// The window's style bits; 0 without a window.
int style_flags(t_jwind* x);

// The rounding of rectangles given to the window: add 1.5e-8, then to the nearest integer.
int round_coordinate(double v);

// The content component (the window itself when it has none) and its screen rectangle.
juce::Component* content_of(kiv::toolkit::TopLevelWindow& w);
juce::Rectangle<int> content_screen_rect(kiv::toolkit::TopLevelWindow& w);
// Sets the content's screen rectangle through the whole-window bounds.
void set_content_screen_rect(kiv::toolkit::TopLevelWindow& w, double x, double y, double width, double height);

// Allocates room for n answer atoms when the caller gave none; 0 or -1.
t_kiv_err answer_room(long n, t_atom_long* ac, atom** av);

// Owner queries.
bool owner_flag(object* owner, const char* attr);
symbol* owner_symbol(object* owner, const char* attr);
bool has_text(symbol* s);
bool answers(object* x, symbol* message);

// The shell services, defaults filled in.
short advise(t_jwind* x, const char* question);
bool save_panel(const SavePanelRequest& request, SavePanelChoice& choice);
void recent_add(const char* name, short folder, t_fourcc type);
void recent_save();
void forget_target(t_jwind* x);
void menubar_process(long index);
symbol* external_editor();

// Class set-up of the parts in their own files.
void add_attributes(kivclass* c);
void add_script_methods(kivclass* c);
void add_file_methods(kivclass* c);

// The "workspace" class, registered with the window class.
void workspace_initclass();

// Full screen: prepare before entering, restore after leaving.
void prepare_fullscreen(t_jwind* x);
void restore_after_fullscreen(t_jwind* x);

// Sets a char attribute of the window object itself.
void set_own_flag(t_jwind* x, const char* attr, long value);

}  // namespace kiv::toolkit::window
