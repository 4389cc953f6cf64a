// The lesson step popup: the introduction (-1), a step's number and text, or the completion
// (1000) with buttons to save the work, close it or replay the video.
#pragma once

#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/types.h"

struct t_lessondesc {
    object ob;
    object* patcher;
    object* view;
    object* ownerview;
    t_atom_long xoffset;
    object* textbox;
    object* titlebar;
    t_atom_long step;
    symbol* text;
    object* savebutton;
    object* closebutton;
    object* replaybutton;
    object* closebox;
    object* lessonwindow;
    t_atom_long id;
    double width;
    double height;
};

// Registers "lessondesc" and its title bar "lessondescui"; later calls do nothing.
void lessondesc_initclass();
void lessondescui_initclass();
// The popup's size: the completion 385 x 142, the introduction the picture and a frame, a step
// 220 wide and as high as its lines.
void lessondesc_size(long step, long lines, double lineheight, double picw, double pich, double* w, double* h);
// The owner view's rectangle with its top left corner on the screen.
void lessondesc_ownerrect(object* ownerview, t_rect* out);
// A popup dragged from one screen point to another: its new rectangle, and the user origin
// that later popups take.
void lessondesc_dragged(const t_rect& start, const t_pt& from, const t_pt& to, const t_rect& owner, t_rect* moved);
// The user origin of the popups, remembered for the run (20, 10 at start).
void lessondesc_userorigin(double* x, double* y);
void lessondesc_resetuserorigin();
