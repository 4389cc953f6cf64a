// The application object's instance record and the pieces of its class kept in their own
// files: "setoption", the target-flag queries, the video family's placeholder and the class's
// registration hooks.
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

struct t_kiv {
    object ob;
    object* activewindow;
    object* activenonfloatingwindow;
    t_atom_long eventinterval;
    symbol* fontpanelfontname;
    double fontpanelfontsize;
    double mixerlatency;
    double mixerramptime;
    double fontpanelfontcolor[4];
    char fontpanelfontface;
    char mixerparallel;
    char mixerasyncmode;
    char mixergbitmode;
    char openkivzip;
    char scrollbarmode;
    char arrowkeysscrollpatcher;
    char nativefontpanel;
    char quitting;
    char isruntime;
    char islib;
    symbol* kivurlproxy;
    symbol* pbs;
    char disablevirtualmidisources;
    char disablevirtualmididestinations;
};

template <typename R, typename... A>
method app_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Sets the method attribute "undocumented" of a class method before the class registers.
void app_method_setundocumented(kivclass* c, const char* selector, const char* value);

// "setoption name value"; always 0.
t_atom_long app_setoption(object* app, symbol* s, long ac, atom* av);
// The target-flag queries ("gettargetflags" and the rest), as direct methods.
void add_targetflag_queries(kivclass* c);

// Makes and registers the class "vexlindummy" (once).
void vexlindummy_initclass();
// Binds "vexlin" and "zyt" to the video family's object, or to a new placeholder while the
// family is not loaded.
void vexlindummy_bind();
// Unbinds and frees the placeholder if it is still bound.
void vexlindummy_unbind();

// Registers the application class's hooks for the name "kiv", in their order (once).
void register_kiv_class_hooks();

}  // namespace kiv::app
