// The console window controller: its class and preferences, the console patcher and its view
// box, showing the stand-alone console or a sidebar console, layout and notifications.
#include "console/kivwindowcontroller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "classes/method_call.h"
#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jfontpanel.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "kiv/viewanswers.h"
#include "paramswindow/window_patcher.h"
#include "prefs/preferences.h"
#include "shell/key_state.h"

namespace kiv::app {

// Left, top, width and height. The listener refreshes these while the stand-alone window moves,
// and makepatcher uses them for the next console patcher.
double s_kivwindowcontroller_saverect[4] = {730, 100, 575, 480};
// This and the next static are the saved options. A new stand-alone controller copies them; a
// sidebar controller starts with both off.
char s_kivwindowcontroller_showtimestamps = 0;
char s_kivwindowcontroller_showonlyerrors = 0;

// Defined with the commands.
void kivwindowcontroller_addcommands(kivclass* c);

namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;

// The least width and height that rect_set accepts.
constexpr double kMinimumSide = 100;
// The height reserved for one search row above the view box.
constexpr double kRowHeight = 30;
// Null until the class is registered, which lets kivwindowcontroller_initclass return early on
// later calls.
kivclass* s_controller_class = nullptr;
// The one stand-alone controller, or null while there is none. It is set in
// kivwindowcontroller_doshowstandalone and cleared in forget_standalone.
t_kivwindowcontroller* s_standalone = nullptr;

object* console_app()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

// The start-up document of the Settings folder that shows the console again at the next start
// ("kiv setoption kivwindowvisible" with 1 or 0).
constexpr const char* kKivwindowStartupDocument = "kivwindowstartup.txt";
// Whether this run of the layers keeps the document (one that read it: a run with a desktop), and
// what it last wrote there (-1 for nothing yet).
bool s_kivwindowcontroller_startupkept = false;
long s_kivwindowcontroller_startupwritten = -1;

// Each show and each close by the user writes the flag for the next start (the preferences are
// already gone when the quit tasks run).
void set_startupwind(long on)
{
    object* app = console_app();
    if (!app)
        return;
    // The attribute is set on each call, while the document is written only under the conditions
    // below.
    object_attr_setlong(app, gensym("kivatstartup"), on);
    short settings = 0;
    // A value already written is not written again. The initial -1 equals neither 0 nor 1, so the
    // first call after the document was read gets through.
    if (!s_kivwindowcontroller_startupkept || on == s_kivwindowcontroller_startupwritten ||
        preferences_path(nullptr, 1, &settings) != 0 || !settings)
        return;
    binbuf* b = textpreferences_open();
    textpreferences_addoption(b, "sl", gensym("kivwindowvisible"), on);
    // The value is remembered only after a successful write, so a failed one is tried again at the
    // next show or close.
    if (textpreferences_close(b, kKivwindowStartupDocument, settings) == 0)
        s_kivwindowcontroller_startupwritten = on;
}

// Follows the stand-alone window: lays the console out when it resizes and saves the window's
// rectangle once it has stopped moving.
class KivWindowControllerComponentListener : public juce::ComponentListener {
public:
    KivWindowControllerComponentListener(t_kivwindowcontroller* ctl, juce::Component* window)
        : ctl_(ctl), window_(window)
    {
        window_->addComponentListener(this);
    }
    ~KivWindowControllerComponentListener() override
    {
        // The component may have been destroyed before the listener; the SafePointer is null then
        // and there is nothing to unregister from.
        if (window_)
            window_->removeComponentListener(this);
    }
    void componentMovedOrResized(juce::Component&, bool, bool resized) override
    {
        // A plain move leaves the layout as it is, but the rectangle below is still read and the
        // save still scheduled.
        if (resized)
            kivwindowcontroller_resized(ctl_);
        object* window = ctl_->patcherview ? patcherview_get_window(ctl_->patcherview) : nullptr;
        if (window)
            object_attr_getdouble_array(window, gensym("rect"), 4, s_kivwindowcontroller_saverect);
        // The delay is set anew at every event, so a drag leads to one save at its end instead of
        // one per step.
        if (ctl_->saveclock)
            clock_fdelay(ctl_->saveclock, 500);
    }

private:
    t_kivwindowcontroller* ctl_;
    juce::Component::SafePointer<juce::Component> window_;
};

// Goes from the view to its window and on to the window's component. If a step yields nothing, no
// listener is made. An existing listener is kept, so there are not two on one controller.
void addlistener(t_kivwindowcontroller* x)
{
    if (x->listener || !x->patcherview)
        return;
    object* wind = nullptr;
    object_method(x->patcherview, gensym("getwind"), &wind);
    juce::Component* component = nullptr;
    if (wind)
        object_method(wind, gensym("getcomponent"), &component);
    if (component)
        x->listener = new KivWindowControllerComponentListener(x, component);
}

void removelistener(t_kivwindowcontroller* x)
{
    // The field is a void pointer, so the cast back to the real type is needed for the destructor
    // to run and unregister from the component. Deleting null is harmless.
    delete static_cast<KivWindowControllerComponentListener*>(x->listener);
    x->listener = nullptr;
}

void saveprefs_later(t_kivwindowcontroller*, symbol*, short, atom*)
{
    preferences_savenow();
}

// The clock's callback does not write the preferences itself; it queues saveprefs_later.
void saveprefs(t_kivwindowcontroller* x)
{
    defer_low(x, as_method(&saveprefs_later), nullptr, 0, nullptr);
}

// Makes the bare controller; the patcher comes later from makepatcher. The patcher, view and
// viewer box pointers are not set here, and the code relies on object_alloc leaving them null.
void* controller_new_method(long sidebar)
{
    auto* x = static_cast<t_kivwindowcontroller*>(object_alloc(s_controller_class));
    if (!x)
        return nullptr;
    x->sidebar = sidebar ? 1 : 0;
    x->showonlyerrors = sidebar ? 0 : s_kivwindowcontroller_showonlyerrors;
    x->showtimestamps = sidebar ? 0 : s_kivwindowcontroller_showtimestamps;
    x->sidebarpatcher = x->busy = 0;
    x->now = 1;
    x->listener = nullptr;
    x->searchrows = new std::vector<t_searchrow*>;
    x->saveclock = clock_new(x, as_method(&saveprefs));
    return x;
}

void controller_free(t_kivwindowcontroller* x)
{
    // The listener goes first because it holds a pointer to this controller. The search rows are
    // freed before the vector that lists them.
    removelistener(x);
    searchrows_free(x);
    delete x->searchrows;
    x->searchrows = nullptr;
    if (x->saveclock)
        object_free(x->saveclock);
    x->saveclock = nullptr;
    // The viewer box can outlive the controller, so its back pointer is cleared. When the patcher
    // went first, the field is already null and the box is not touched.
    if (x->viewerbox)
        x->viewerbox->controller = nullptr;
}

// Formats the attributes as text, turns them into a dictionary and builds the patcher from it,
// then puts the view box inside. On an early return x->patcher stays null, which callers test.
void makepatcher(t_kivwindowcontroller* x, bool sidebar)
{
    t_dictionary* d = pw::attributes_from_text(kivwindowcontroller_patchertext(s_kivwindowcontroller_saverect, sidebar));
    if (!d)
        return;
    atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // The dictionary is freed whether or not the patcher was made.
    object_free(d);
    if (!p)
        return;
    object_attr_setlong(p, gensym("locked"), 1);
    object_attr_setlong(p, gensym("enablehscroll"), 0);
    object_attr_setlong(p, gensym("enablevscroll"), 0);
    t_rect r{};
    object_attr_get_rect(p, gensym("rect"), &r);
    // The box first fills the whole patcher. kivwindowcontroller_resized later moves it below the
    // search rows.
    const double rect[4] = {0, 0, r.width, r.height};
    object* box = pw::new_box(p, kivwindowcontroller_boxtext(rect));
    fontpanel_clientwindow_setfontinfo(&x->ob, s_kivwindowcontroller_fontname, 0, s_kivwindowcontroller_fontsize);
    x->patcher = p;
    // The attachment brings the patcher's "free" message to controller_notify, which ends the
    // controller's life.
    object_attach_byptr_register(x, p, gensym("nobox"));
    object* viewer = box ? jbox_get_object(box) : nullptr;
    // The class is checked before the cast, since the pointer is used as a t_kivviewerbox from
    // here on. For another class viewerbox stays null and the layout leaves the box out.
    if (viewer && object_classname(viewer) == gensym("kivviewerbox")) {
        x->viewerbox = reinterpret_cast<t_kivviewerbox*>(viewer);
        x->viewerbox->controller = &x->ob;
    }
}

// Does nothing for a sidebar controller. Only the stand-alone one was attached to the application
// object, so only that one is detached.
void forget_standalone(t_kivwindowcontroller* x)
{
    if (s_standalone != x)
        return;
    if (object* app = console_app())
        object_detach_byptr(x, app);
    s_standalone = nullptr;
}

// Receives messages from the attached objects: the patcher, its view, the root view and, for the
// stand-alone console, the application object.
t_kiv_err controller_notify(t_kivwindowcontroller* x, symbol*, symbol* msg, void* sender, void* data)
{
    static symbol* const s_attr_modified = gensym("attr_modified");
    // The controller lives as long as its patcher. When the patcher goes, the controller lets go
    // of the views, clears its pointers and frees itself.
    if (msg == gensym("free") && sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        // The view goes after the patcher and must not reach its owner then.
        if (x->patcherview && !object_isnogood(x->patcherview)) {
            object_detach_byptr(x, x->patcherview);
            if (object_attr_getobj(x->patcherview, gensym("owner")) == &x->ob)
                object_attr_setobj(x->patcherview, gensym("owner"), nullptr);
        }
        if (x->rootpatcherview)
            object_detach_byptr(x, x->rootpatcherview);
        // These are cleared before object_free below, so that controller_free does not write into
        // a viewer box that goes with the patcher.
        x->patcher = nullptr;
        x->patcherview = nullptr;
        x->viewerbox = nullptr;
        if (s_standalone == x) {
            removelistener(x);
            forget_standalone(x);
            // While the application is quitting the flag is left alone, so a console that was open
            // at quit shows again at the next start. A close by the user writes 0.
            object* app = console_app();
            if (!app || !object_attr_getchar(app, gensym("quitting")))
                set_startupwind(0);
        }
        // This runs controller_free on x, so x must not be used after it.
        object_free(x);
        return 0;
    }
    if (msg == s_attr_modified && data) {
        auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
        if (sender == x->patcherview && name == gensym("rect"))
            kivwindowcontroller_resized(x);
        // When the window holding the stand-alone view becomes the active one, the global console
        // data is told to send an update.
        if (name == gensym("activewindow") && s_standalone && s_standalone->patcherview) {
            object* window = static_cast<object*>(object_attr_getobj(sender, gensym("activewindow")));
            if (window && static_cast<object*>(object_method(window, gensym("getassoc"))) == s_standalone->patcherview)
                object_notify(kivwindow_global(), gensym("kivwindow_updated"), nullptr);
        }
        return 0;
    }
    // The data is the root patcher. The view's root is attached as well, so that changes of the
    // active tab arrive in the last branch.
    if (msg == gensym("indrawer")) {
        x->rootpatcher = static_cast<object*>(data);
        object* root = x->patcherview ? patcherview_get_rootview(x->patcherview) : nullptr;
        // Testing for a new root avoids attaching twice when the message comes again with the same
        // one.
        if (root && root != x->rootpatcherview) {
            x->rootpatcherview = root;
            object_attach_byptr_register(x, root, gensym("nobox"));
        }
        kivwindowcontroller_resized(x);
        return 0;
    }
    // The search rows follow the patcher of the active tab; without a view they are given null.
    if (msg == gensym("activetabviewchanged") && sender == x->rootpatcherview) {
        auto* view = static_cast<object*>(data);
        kivwindowcontroller_updateactivepatcher(
            x, view ? static_cast<object*>(object_attr_getobj(view, gensym("patcher"))) : nullptr);
    }
    return 0;
}

// The rectangle preference: the stand-alone view's, else the saved one.
t_kiv_err rect_get(object*, void*, long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    double r[4] = {s_kivwindowcontroller_saverect[0], s_kivwindowcontroller_saverect[1],
                   s_kivwindowcontroller_saverect[2], s_kivwindowcontroller_saverect[3]};
    // An open console reports where it is now; otherwise the saved numbers filled in above are
    // returned.
    if (s_standalone && s_standalone->patcher && s_standalone->patcherview)
        object_attr_getdouble_array(s_standalone->patcherview, gensym("rect"), 4, r);
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != 0)
        return -1;
    *ac = 4;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, r[i]);
    return 0;
}

// Changes the saved rectangle and does not move an open window. Fewer than four values are refused
// and leave it untouched.
t_kiv_err rect_set(object*, void*, long ac, atom* av)
{
    if (ac < 4 || !av)
        return -1;
    for (int i = 0; i < 4; ++i)
        s_kivwindowcontroller_saverect[i] = atom_getfloat(av + i);
    // Only width and height are limited: 730 100 50 480 is stored as 730 100 100 480.
    for (int i = 2; i < 4; ++i)
        s_kivwindowcontroller_saverect[i] = std::max(kMinimumSide, s_kivwindowcontroller_saverect[i]);
    return 0;
}

// Sends a pair of name and size, in which a part that does not change has a filler: 0 for the
// name, -1 for the size. Setting the size to 14 sends 0 and 14.
void send_font(symbol* name, double size)
{
    object* data = kivwindow_global();
    if (!data)
        return;
    atom a[2];
    if (name)
        atom_setsym(a, name);
    else
        atom_setlong(a, 0);
    atom_setfloat(a + 1, size);
    object_notify(data, gensym("font"), a);
}

t_kiv_err fontname_get(object*, void*, long* ac, atom** av)
{
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != 0)
        return -1;
    *ac = 1;
    // The fallback covers a read before the class setup has chosen a default font.
    atom_setsym(*av, s_kivwindowcontroller_fontname ? s_kivwindowcontroller_fontname : gensym("Arial"));
    return 0;
}

t_kiv_err fontname_set(object*, void*, long ac, atom* av)
{
    symbol* s = ac > 0 && av ? atom_getsym(av) : nullptr;
    if (!s || s == gensym(""))
        return -1;
    s_kivwindowcontroller_fontname = s;
    send_font(s, -1);
    return 0;
}

t_kiv_err fontsize_get(object*, void*, long* ac, atom** av)
{
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != 0)
        return -1;
    *ac = 1;
    atom_setfloat(*av, s_kivwindowcontroller_fontsize);
    return 0;
}

t_kiv_err fontsize_set(object*, void*, long ac, atom* av)
{
    // A missing argument counts as 0 and is refused together with negative sizes, leaving the
    // current size in place.
    const double size = ac > 0 && av ? atom_getfloat(av) : 0;
    if (size <= 0)
        return -1;
    s_kivwindowcontroller_fontsize = size;
    send_font(nullptr, size);
    return 0;
}

// Quit task for a stand-alone console that is still open. It does not write the start-up flag.
void controller_shutdown(void*)
{
    if (t_kivwindowcontroller* x = s_standalone) {
        forget_standalone(x);
        object* p = x->patcher;
        if (p) {
            // Detaching comes before freeing the patcher. Otherwise the patcher's "free" message
            // would reach controller_notify, which frees x, and the call at the end would free it
            // again.
            object_detach_byptr(x, p);
            x->patcher = nullptr;
            x->patcherview = nullptr;
            x->viewerbox = nullptr;  // goes with the patcher
            object_free(p);
        }
        object_free(x);
    }
}

// The first five preferences go through getter and setter functions. The two options at the end
// are bound directly to their static variables.
void define_prefs()
{
    preferences_define("kivwindow_rect", "atom", "Kiv Console Location", "rect", "Console", 0, as_method(&rect_get),
                       as_method(&rect_set), 1);
    preferences_define("kivwindow_fontname", "symbol", "Kiv Console Font Name", "font", "Console", 0,
                       as_method(&fontname_get), as_method(&fontname_set), 0);
    preferences_define("kivwindow_fontsize", "long", "Kiv Console Font Size", "", "Console", 0,
                       as_method(&fontsize_get), as_method(&fontsize_set), 0);
    preferences_define("kivwindow_dequeuesize", "long", "Kiv Console Dequeue Chunk Size", "", "Console", 0,
                       as_method(&kivwindowcontroller_attr_getdequeuechunksize),
                       as_method(&kivwindowcontroller_attr_setdequeuechunksize), 0);
    preferences_define("kivwindow_queuesize", "long", "Kiv Console Queue Size", "", "Console", 0,
                       as_method(&kivwindowcontroller_attr_getqueuesize),
                       as_method(&kivwindowcontroller_attr_setqueuesize), 0);
    preferences_defineoption("kivwindow_showtime", "Kiv Console Show Message Time", "Console",
                             &s_kivwindowcontroller_showtimestamps, nullptr, 1);
    preferences_defineoption("kivwindow_showonlyerrors", "Kiv Console Show Only Errors", "Console",
                             &s_kivwindowcontroller_showonlyerrors, nullptr, 1);
}

// No accessors are given, so the attribute works directly on the field at this offset in
// t_kivwindowcontroller.
void add_obj_attr(kivclass* c, const char* name, size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym("object"), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
}

}  // namespace

std::string kivwindowcontroller_patchertext(const double rect[4], bool sidebar)
{
    std::string title = gensym_tr("Kiv Console")->name;
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can have in non-ASCII text.
    if (sidebar)
        std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
    char text[512];
    // The name after @defaultfocusbox has to match the @varname in kivwindowcontroller_boxtext.
    // With the default rectangle the text begins "@defrect 730.000000 100.000000 575.000000
    // 480.000000". Output beyond 511 characters is cut off.
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
                  "@toolbarid %s @defaultfocusbox thekivviewer",
                  rect[0], rect[1], rect[2], rect[3], pw::quoted(title.c_str()).c_str(), 0.999, 0.999, 0.999, 1.0,
                  sidebar ? "sidebarkivwindow" : "standalonekivwindow");
    return text;
}

std::string kivwindowcontroller_boxtext(const double rect[4])
{
    char text[512];
    // The string from quoted is a temporary that lives until the end of this statement, so its
    // c_str stays valid during the call.
    std::snprintf(text, sizeof text,
                  "@kivclass kivviewerbox @patching_rect %.6f %.6f %.6f %.6f @fontname %s @fontsize %.2f "
                  "@globalkivwindow 1 @showcontextmenu 1 @varname thekivviewer",
                  rect[0], rect[1], rect[2], rect[3],
                  pw::quoted(s_kivwindowcontroller_fontname ? s_kivwindowcontroller_fontname->name : "Arial").c_str(),
                  s_kivwindowcontroller_fontsize);
    return text;
}

// Registers the class on first use. A controller can come back without a patcher when makepatcher
// fails, so a non-null result is not enough to go on.
t_kivwindowcontroller* kivwindowcontroller_new(long sidebar)
{
    if (kivwindowcontroller_initclass() != 0)
        return nullptr;
    auto* x = static_cast<t_kivwindowcontroller*>(controller_new_method(sidebar));
    if (x)
        makepatcher(x, sidebar != 0);
    return x;
}

// The caller gets just the view. The controller stays attached to its patcher and is freed through
// controller_notify when the patcher goes.
object* kivwindowcontroller_drawer()
{
    t_kivwindowcontroller* x = kivwindowcontroller_new(1);
    return x ? kivwindowcontroller_vis(x, 1) : nullptr;
}

object* kivwindowcontroller_vis(t_kivwindowcontroller* x, long sidebar)
{
    if (!x || !x->patcher)
        return nullptr;
    // A controller has at most one view, so a second call brings up the existing one instead of
    // making another.
    if (x->patcherview) {
        object_method(x->patcher, gensym("vis"));
        return x->patcherview;
    }
    object* view = nullptr;
    // For a sidebar the view is created here and given the controller as its owner. For a window
    // the patcher is asked to show itself for this owner, and its first view is taken.
    if (sidebar) {
        atom args[2];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, gensym(""));
        view = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
        if (view)
            object_attr_setobj(view, gensym("owner"), &x->ob);
    } else {
        object_method(x->patcher, gensym("ownervis"), &x->ob);
        view = jpatcher_get_firstview(x->patcher);
    }
    if (!view)
        return nullptr;
    object_attr_setlong(view, gensym("listwindow"), 0);
    object_attach_byptr_register(x, view, gensym("nobox"));
    // The field must be set before the next two calls, because addlistener and
    // kivwindowcontroller_resized both return at once without a view.
    x->patcherview = view;
    if (!sidebar)
        addlistener(x);
    kivwindowcontroller_resized(x);
    return view;
}

object* kivwindowcontroller_doshowstandalone(char optionmoves)
{
    // The controller is made once and reused until its patcher is closed. If only the view fails
    // below, the controller is kept and the next call tries again.
    if (!s_standalone) {
        t_kivwindowcontroller* x = kivwindowcontroller_new(0);
        // A controller without a patcher could show nothing, so it is freed before it becomes the
        // stand-alone one.
        if (!x || !x->patcher) {
            if (x)
                object_free(x);
            return nullptr;
        }
        s_standalone = x;
        // The application object is attached for its "activewindow" changes, which
        // controller_notify handles.
        if (object* app = console_app())
            object_attach_byptr_register(x, app, gensym("nobox"));
    }
    // With the Option key down, a console that is already open is brought to the main screen. On
    // the first showing there is no view yet and this step is skipped.
    if (optionmoves && s_standalone->patcherview && OptionKeyDown())
        if (object* window = patcherview_get_window(s_standalone->patcherview))
            object_method(window, gensym("movetomainscreen"));
    object* view = kivwindowcontroller_vis(s_standalone, 0);
    // Called at each showing; set_startupwind itself leaves out repeated writes of the same value.
    set_startupwind(1);
    return view;
}

object* kivwindowcontroller_showstandalone()
{
    return kivwindowcontroller_doshowstandalone(0);
}

object* kivwindowcontroller_showstandalone_frominterface()
{
    return kivwindowcontroller_doshowstandalone(1);
}

// The attribute is the one set_startupwind sets: 1 at each show, 0 when the user closes the
// console.
void kivwindow_mayshow()
{
    object* app = console_app();
    if (app && object_attr_getlong(app, gensym("kivatstartup")))
        kivwindowcontroller_doshowstandalone(0);
}

void kivwindow_readstartup()
{
    // The test keeps a second call from installing the quit task again. The task turns the keeping
    // off, so a close after it no longer rewrites the document.
    if (!s_kivwindowcontroller_startupkept)
        quittask_install([](void*) { s_kivwindowcontroller_startupkept = false; }, nullptr);
    s_kivwindowcontroller_startupkept = true;
    // Forgets the last written value, so the next show or close writes the document whatever its
    // state.
    s_kivwindowcontroller_startupwritten = -1;
    textpreferences_read(kKivwindowStartupDocument, 0, 0);
}

t_kivwindowcontroller* kivwindowcontroller_standalone()
{
    return s_standalone;
}

object* kivwindowcontroller_getstandalonepatcher()
{
    return s_standalone ? s_standalone->patcher : nullptr;
}

namespace {
void clearall_now(t_kivwindow* data, symbol*, short, atom*)
{
    kivwindow_clear(data);
}
}  // namespace

void kivwindowcontroller_clearall()
{
    // The clearing is deferred to the main thread, where the row list belongs. Without console
    // data there is nothing to do.
    if (object* data = kivwindow_global())
        defer(data, as_method(&clearall_now), nullptr, 0, nullptr);
}

// Stacks the search rows at the top of the view and gives the box the rest. It runs after the view
// is made and when its rectangle changes, and does nothing before there is a view.
void kivwindowcontroller_resized(t_kivwindowcontroller* x)
{
    if (!x || !x->patcherview)
        return;
    t_rect r{};
    object_attr_get_rect(x->patcherview, gensym("rect"), &r);
    // A view without height is left alone, so the box keeps its last rectangle.
    if (r.height < 1)
        return;
    searchrows_layout(x, r.width);
    if (!x->viewerbox)
        return;
    // With two search rows in a view 480 high, top is 60 and the box gets the remaining 420.
    const double top = kRowHeight * double(x->searchrows->size());
    atom a[4];
    atom_setfloat(a, 0);
    atom_setfloat(a + 1, top);
    atom_setfloat(a + 2, r.width);
    atom_setfloat(a + 3, r.height - top);
    object_attr_setvalueof(x->viewerbox, gensym("patching_rect"), 4, a);
}

t_kiv_err kivwindowcontroller_initclass()
{
    if (s_controller_class)
        return 0;
    kivclass* c = class_new("kivwindowcontroller", as_method(&controller_new_method), as_method(&controller_free),
                            sizeof(t_kivwindowcontroller), nullptr, atomtype_long, 0);
    if (!c)
        return -1;
    fontpanel_clientwindow_initclass(c);
    class_addmethod(c, as_method(&controller_notify), "notify", atomtype_cant, 0);
    kivwindowcontroller_addcommands(c);
    using X = t_kivwindowcontroller;
    add_obj_attr(c, "patcher", offsetof(X, patcher));
    add_obj_attr(c, "patcherview", offsetof(X, patcherview));
    add_obj_attr(c, "rootpatcher", offsetof(X, rootpatcher));
    add_obj_attr(c, "rootpatcherview", offsetof(X, rootpatcherview));
    class_addattr(c, attr_offset_new("now", gensym("char"), 0, nullptr, nullptr, offsetof(X, now)));
    class_addattr(c, attr_offset_new("showtimestamps", gensym("char"), 0, nullptr, nullptr, offsetof(X, showtimestamps)));
    class_addattr(c, attr_offset_new("showonlyerrors", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(X, showonlyerrors)));
    // On failure s_controller_class is still null, so a later call starts over.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_controller_class = c;
    // A font name that is already set is kept.
    if (!s_kivwindowcontroller_fontname)
        s_kivwindowcontroller_fontname = gensym("Arial");
    define_prefs();
    // Installed once, since the early return at the top keeps later calls from getting here.
    quittask_install(&controller_shutdown, nullptr);
    searchrow_initclass();
    // The hook takes a plain object pointer. The cast works because ob is the first member of
    // t_kivwindowcontroller, so both have the same address.
    kivviewerbox_filter_helper = [](object* ctl, long criterion, object* value) {
        kivwindowcontroller_filter_helper(reinterpret_cast<t_kivwindowcontroller*>(ctl), criterion, value);
    };
    return 0;
}

}  // namespace kiv::app
