// The search sidebar, its handler box, and the shared search server with its reporting box.
#include "browser/sidebarsearch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "appobject/app_docs.h"
#include "browser/search_requests.h"
#include "classes/method_call.h"
#include "database/kivdb.h"
#include "docs/refpage.h"
#include "drawer/drawer_controller.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/registry.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/filetypelist.h"
#include "kiv/inlet.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jnewobject.h"
#include "kiv/jrgba.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "projects/project_recent.h"
#include "appobject/attribute_patcher.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

// Builds a search pane out of patcher boxes and keeps one shared script server behind it. A
// sidebar owns a patcher with a web view wired to a handler box; a list from the page is parsed by
// searchrequest_read and run through the s_search_actions table. The server owns a second patcher,
// where a script box is wired to a reporting box that writes the announced port into the server's
// "port" attribute. Sidebars are attached to the server, so the change arrives in
// sidebarsearch_notify and goes on to the page. Classes must be registered before their objects
// are allocated, which the getters see to.
constexpr long kOpenFileTypes = TYPELIST_PATCHERS | TYPELIST_COLLECTIVES | TYPELIST_DEVICES | TYPELIST_SNIPPETS;
constexpr std::size_t kOpenFileChars = 511;

// Holds no state: the patcher is looked up through the obex when needed, and the actions live in
// the file-wide table.
struct t_searchhandler {
    object ob;
};

struct t_searchserverhandler {
    object ob;
    // Borrowed, and null until sidebarsearchserver_new sets it; the server owns the patcher this
    // box sits in, not the other way round.
    t_sidebarsearchserver* server;
    void* proxy;
    t_atom_long inletnum;
};

// A null class pointer means "not registered yet". The getters set these back to null when the
// registry no longer holds the remembered class, so that the next initclass registers anew.
kivclass* s_sidebarsearch_class = nullptr;
kivclass* s_searchhandler_class = nullptr;
kivclass* s_sidebarsearchserver_class = nullptr;
kivclass* s_searchserverhandler_class = nullptr;
// The shared server; sidebarsearchserver_free clears it, so a later sidebarsearchserver_get makes
// a new one instead of using a freed object.
t_sidebarsearchserver* s_search_server = nullptr;

// Symbols are compared by pointer throughout, which works because gensym gives one symbol for
// equal texts.
symbol* ss_sym(const char* s)
{
    return gensym(s);
}

// Default actions.

void ss_showdoc(symbol* name)
{
    if (object* app = static_cast<object*>(ss_sym("kiv")->binding)) {
        atom a;
        atom_setsym(&a, name);
        object_method_typed(app, ss_sym("showdoc"), 1, &a, nullptr);
    }
}

t_kiv_err ss_openhelp(symbol* name_space, symbol* name)
{
    return classname_openhelp_ex(name_space, name);
}

// Looks the name up among the allowed file types and opens it with the folder and type that were
// found; a name that is not found is dropped without a message.
void ss_openfile(const char* given)
{
    char name[MAX_PATH_CHARS] = "";
    // The precision cuts the name at 511 bytes and sizeof name bounds the copy as well, so the
    // result is terminated whatever the length of the input.
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(kOpenFileChars), given);
    t_fourcc types[FILETYPELIST_MAX];
    short count = 0;
    typelist_make(types, kOpenFileTypes, &count);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, types, count) == 0)
        recent_openfile(name, path, type);
}

void ss_launchbrowser(symbol* url)
{
    if (object* app = static_cast<object*>(ss_sym("kiv")->binding)) {
        atom a;
        atom_setsym(&a, url);
        object_method_typed(app, ss_sym("launchbrowser"), 1, &a, nullptr);
    }
}

void ss_showpackage(symbol* name)
{
    kiv::app::kiv_showpackagebrowser(name);
}

// Filled by position, so the order must follow the struct's fields. Several entries share a
// signature (showdoc, launchbrowser and showpackage, for instance), and swapping two of those
// would still compile.
t_searchhandler_actions s_search_actions{&ss_showdoc, &classname_openrefpage, &ss_openhelp,
                                         &classname_openrefpage_ex, &ss_openfile, &ss_launchbrowser,
                                         &ss_showpackage};

// The page's requests.

void searchhandler_list(t_searchhandler*, symbol*, long ac, atom* av)
{
    const t_searchhandler_actions& a = s_search_actions;
    const t_searchrequest r = searchrequest_read(ac, av);
    switch (r.action) {
    case SEARCHREQUEST_OPENDOC:
        if (a.showdoc)
            a.showdoc(r.arg);
        break;
    case SEARCHREQUEST_OPENREF:
        if (a.openrefpage)
            a.openrefpage(r.arg->name);
        break;
    case SEARCHREQUEST_OPENHELP:
        // A help request carries just a name, so the name space is null here; the "womref" case
        // below passes both symbols of the request.
        if (a.openhelp)
            a.openhelp(nullptr, r.arg);
        break;
    case SEARCHREQUEST_OPENWOMREF:
        if (a.openrefpage_ex)
            a.openrefpage_ex(r.arg, r.arg2);
        break;
    case SEARCHREQUEST_OPENFILE:
        cpost("searchhandler_openfile: [%s]\n", r.arg->name);
        if (a.openfile)
            a.openfile(r.arg->name);
        break;
    // Whether an address lands here or in the refused case is decided by searchrequest_read; the
    // switch does not look at the address itself.
    case SEARCHREQUEST_OPENURL:
        if (a.launchbrowser)
            a.launchbrowser(r.arg);
        break;
    case SEARCHREQUEST_REFUSED:
        // Only web pages leave for the system's browser.
        error("searchhandler: not a web address: %s", r.arg->name);
        break;
    case SEARCHREQUEST_SHOWPACKAGE:
        if (a.showpackage)
            a.showpackage(r.arg);
        break;
    case SEARCHREQUEST_NONE:
        break;
    }
}

// Passes the web view's "onloadend" on as a notification from this object. The sidebar is attached
// to the handler, so it arrives in sidebarsearch_notify; other messages are ignored.
void searchhandler_anything(t_searchhandler* x, symbol* s, long, atom*)
{
    if (s == ss_sym("onloadend"))
        object_notify(x, ss_sym("onloadend"), nullptr);
}

// Walks from the box to its patcher ("#P") and on to that patcher's first view, which does the
// closing; a missing link on the way ends the call quietly.
void searchhandler_closesidebar(t_searchhandler* x)
{
    object* patcher = nullptr;
    object_obex_lookup(x, ss_sym("#P"), reinterpret_cast<void**>(&patcher));
    if (object* view = patcher ? jpatcher_get_firstview(patcher) : nullptr)
        object_method(view, ss_sym("closesidebar"));
}

void* searchhandler_new(symbol*, long, atom*)
{
    return object_alloc(s_searchhandler_class);
}

// The search server's reporting box.

void searchserverhandler_anything(t_searchserverhandler* x, symbol* s, long ac, atom* av)
{
    // Messages through the second inlet, fed by the script's second outlet, are dropped; just the
    // first inlet can report a port.
    if (proxy_getinlet(x) != 0)
        return;
    // "port 9000" sets the server's port to 9000. It goes through the attribute and not the field,
    // since the sidebars learn of it from the "attr_modified" notification.
    if (s == ss_sym("port") && x->server && ac > 0 && av)
        object_attr_setlong(x->server, ss_sym("port"), atom_getlong(av));
}

// Accepts integers and drops them, so a bare number from the script changes nothing.
void searchserverhandler_int(t_searchserverhandler*, t_atom_long) {}

void* searchserverhandler_new(symbol*, long, atom*)
{
    auto* x = static_cast<t_searchserverhandler*>(object_alloc(s_searchserverhandler_class));
    if (!x)
        return nullptr;
    // Cleared before the box is in use: a port reported while this is null is ignored.
    x->server = nullptr;
    x->proxy = proxy_new(x, 1, &x->inletnum);
    return x;
}

void searchserverhandler_free(t_searchserverhandler* x)
{
    if (x->proxy)
        proxy_delete(x->proxy);
}

void searchserverhandler_setserver(t_searchserverhandler* x, t_sidebarsearchserver* server)
{
    x->server = server;
}

// The shared server.

object* ss_patcher(const char* extra)
{
    std::string text = "@noedit 1 @presentation 0 @toolbarid \"\"";
    text += extra;
    return kiv::app::patcher_from_attributes(text.c_str());
}

// The script object lives inside the patcher, so its pointer is dropped and not freed. The patcher
// field is cleared before object_free, leaving no pointer to a half-freed patcher in the server.
void sidebarsearchserver_free(t_sidebarsearchserver* x)
{
    x->script = nullptr;
    if (object* p = x->patcher) {
        x->patcher = nullptr;
        object_free(p);
    }
    if (s_search_server == x)
        s_search_server = nullptr;
}

// Runs at quit with the pointer given at installation. Comparing it with the current server keeps
// an already freed server from being freed a second time.
void ss_quit(void* server)
{
    if (server && server == s_search_server)
        object_free(server);
}

// Answers null just when the allocation fails. Without a patcher or a script box the server still
// exists, with script null, and sidebarsearchserver_start then does nothing.
t_sidebarsearchserver* sidebarsearchserver_new()
{
    auto* x = static_cast<t_sidebarsearchserver*>(object_alloc(s_sidebarsearchserver_class));
    if (!x)
        return nullptr;
    // The port handed to the script at its start; a "port" report from the script replaces it.
    x->port = 8080;
    x->status = 0;
    x->script = nullptr;
    x->patcher = ss_patcher("");
    if (!x->patcher)
        return x;
    // Without the script runtime there is no script box (and no error for its missing class).
    object* script = class_findbyname(ss_sym("box"), ss_sym("ulvex.script"))
                         ? static_cast<object*>(newobject_sprintf(
                               x->patcher, "@kivclass newobj @text \"ulvex.script q52search.server.js\""))
                         : nullptr;
    object* report = static_cast<object*>(newobject_sprintf(x->patcher, "@kivclass newobj @text searchserverhandler"));
    object* handler = report ? jbox_get_object(report) : nullptr;
    // The class is checked before the cast, because setserver writes into the
    // t_searchserverhandler layout and would corrupt an object of another class.
    if (handler && object_classname(handler) == ss_sym("searchserverhandler"))
        searchserverhandler_setserver(reinterpret_cast<t_searchserverhandler*>(handler), x);
    object* scriptobject = script ? jbox_get_object(script) : nullptr;
    if (scriptobject && object_classname(scriptobject) == ss_sym("ulvex.script")) {
        x->script = scriptobject;
        if (report) {
            auto* p = reinterpret_cast<t_jpatcher*>(x->patcher);
            // Outlet 0 goes to inlet 0, where "port" is read; outlet 1 goes to the proxy inlet,
            // whose messages the reporting box discards.
            jpatcher_connectobj(p, reinterpret_cast<t_jbox*>(script), 0, reinterpret_cast<t_jbox*>(report), 0, 0, 0, 0);
            jpatcher_connectobj(p, reinterpret_cast<t_jbox*>(script), 1, reinterpret_cast<t_jbox*>(report), 1, 0, 0, 0);
        }
    }
    return x;
}

// The reporting class goes into the "box" name space so that a newobj box can be made from its
// name; the server class is a "nobox" class. A failed registration frees the class and leaves its
// pointer null, so the next call tries again.
void sidebarsearchserver_initclass()
{
    if (!s_searchserverhandler_class) {
        kivclass* h = class_new("searchserverhandler", as_method(&searchserverhandler_new),
                                as_method(&searchserverhandler_free), sizeof(t_searchserverhandler), nullptr,
                                atomtype_gimme, 0);
        if (h) {
            class_addmethod(h, as_method(&searchserverhandler_anything), "anything", atomtype_gimme, 0);
            class_addmethod(h, as_method(&searchserverhandler_int), "int", atomtype_long, 0);
            if (class_register(ss_sym("box"), h) == 0)
                s_searchserverhandler_class = h;
            else
                class_free(h);
        }
    }
    if (s_sidebarsearchserver_class)
        return;
    kivclass* c = class_new("sidebarsearchserver", nullptr, as_method(&sidebarsearchserver_free),
                            sizeof(t_sidebarsearchserver), nullptr, 0);
    if (!c)
        return;
    // The port has to be an attribute: the reporting box sets it by name, and sidebars hear of the
    // change through it.
    class_addattr(c, attr_offset_new("port", ss_sym("long"), 0, nullptr, nullptr, offsetof(t_sidebarsearchserver, port)));
    class_addattr(c, attr_offset_new("status", ss_sym("long"), 0, nullptr, nullptr,
                                     offsetof(t_sidebarsearchserver, status)));
    if (class_register(ss_sym("nobox"), c) == 0)
        s_sidebarsearchserver_class = c;
    else
        class_free(c);
}

// The sidebar.

void ss_send_port(t_sidebarsearch* x)
{
    if (x->server && x->webview)
        object_method(jbox_get_object(x->webview), ss_sym("port"), object_attr_getlong(x->server, ss_sym("port")));
}

// The web view is created hidden and shown here, after the port has been sent to the page.
void ss_loaded(t_sidebarsearch* x, symbol*, long, atom*)
{
    ss_send_port(x);
    if (x->webview)
        jbox_set_hidden(x->webview, 0);
}

// Ends the attachments and clears the pointers except x->patcher, which both callers clear
// themselves. Nothing is freed here.
void ss_detach_all(t_sidebarsearch* x)
{
    if (x->server)
        object_detach_byptr(x, x->server);
    if (x->handler)
        object_detach_byptr(x, x->handler);
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    x->server = x->handler = x->view = x->webview = nullptr;
}

void sidebarsearch_free(t_sidebarsearch* x)
{
    object* patcher = x->patcher;
    // Detaching comes before the patcher is freed; otherwise its "free" notification would come
    // back to sidebarsearch_notify and free x again.
    ss_detach_all(x);
    x->patcher = nullptr;
    if (patcher)
        object_free(patcher);
}

// The data of an "attr_modified" notification is the attribute object. Null data gives a null
// name, which matches none of the names compared.
symbol* ss_attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, ss_sym("getname"))) : nullptr;
}

t_kiv_err sidebarsearch_notify(t_sidebarsearch* x, symbol*, symbol* msg, void* sender, void* data)
{
    // The patcher is going away by itself, so the sidebar goes with it. x->patcher is cleared
    // first so that sidebarsearch_free does not free it again, and x must not be touched after
    // object_free.
    if (msg == ss_sym("free") && sender == x->patcher) {
        ss_detach_all(x);
        x->patcher = nullptr;
        object_free(x);
    } else if (msg == ss_sym("attr_modified")) {
        symbol* attr = ss_attr_name(data);
        if (attr == ss_sym("rect") && sender == x->view) {
            long ac = 0;
            atom* av = nullptr;
            if (x->webview && object_attr_getvalueof(x->view, ss_sym("rect"), &ac, &av) == 0 && ac >= 4) {
                // The rect's values are x, y, width and height. The web view fills the view from
                // its own origin, so a view at 40, 20 of size 300 by 700 gives {0, 0, 300, 700}.
                t_rect r{0, 0, atom_getfloat(av + 2), atom_getfloat(av + 3)};
                jbox_set_rect_for_view(x->webview, x->view, &r);
            }
            // The attribute call allocated the values, so they are freed here even when there were
            // fewer than four.
            if (av)
                sysmem_freeptr(av);
        } else if (attr == ss_sym("port") && sender != x->view && sender != x->patcher) {
            ss_send_port(x);
        }
    } else if (msg == ss_sym("onloadend")) {
        defer(x, as_method(&ss_loaded), nullptr, 0, nullptr);
    }
    return 0;
}

// Sets the flag for commands other than the seven editing ones and leaves it untouched for those.
// The answer comes from object_commandenabled in both cases.
t_kiv_err sidebarsearch_updatecommand(t_sidebarsearch* x, symbol* command, t_atom_long* flag)
{
    static const char* const kept[] = {"selectall", "cut", "copy", "paste", "clr", "undo", "redo"};
    bool keep = false;
    for (const char* name : kept)
        keep = keep || command == ss_sym(name);
    if (flag && !keep)
        *flag = 1;
    return static_cast<t_kiv_err>(object_commandenabled(x, command));
}

// Stops at the first step that fails and leaves the later fields null, so the other methods test
// webview and handler before using them.
void ss_makepatcher(t_sidebarsearch* x)
{
    t_jrgba colour{0.9, 0.9, 0.9, 1.0};
    t_jrgba off = colour;
    jcolor_getcolor(ss_sym("toolbar_background_active"), &colour, &off);
    char extra[160];
    // The leading space separates this from ss_patcher's fixed text. Four components such as
    // 0.900000 make 52 characters, well within the buffer.
    std::snprintf(extra, sizeof extra, " @locked_bgcolor %f %f %f %f", colour.red, colour.green, colour.blue,
                  colour.alpha);
    x->patcher = ss_patcher(extra);
    if (!x->patcher)
        return;
    object_attr_setlong(x->patcher, ss_sym("locked"), 1);
    object_attr_setlong(x->patcher, ss_sym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, ss_sym("enablevscroll"), 0);
    // This attachment is what brings the patcher's "free" to sidebarsearch_notify.
    object_attach_byptr_register(x, x->patcher, ss_sym("nobox"));
    x->webview = static_cast<object*>(
        newobject_sprintf(x->patcher, "@kivclass jweb @scrollbars 0 @rendermode 1 @hidden 1"));
    if (!x->webview)
        return;
    object_method(jbox_get_object(x->webview), ss_sym("readfile"), ss_sym("q52search.client.html"));
    object* box = static_cast<object*>(
        newobject_sprintf(x->patcher, "@kivclass newobj @text searchhandler @hidden 1 @patching_position 100 100"));
    object* handler = box ? jbox_get_object(box) : nullptr;
    if (!handler)
        return;
    // Holds the object inside the box, whereas x->webview holds the box itself; the notifications
    // come from the object.
    x->handler = handler;
    object_attach_byptr_register(x, handler, ss_sym("box"));
    // The page's lists, "onloadend" and "closesidebar" travel over this cord to the handler.
    jpatcher_connectobj(reinterpret_cast<t_jpatcher*>(x->patcher), reinterpret_cast<t_jbox*>(x->webview), 0,
                        reinterpret_cast<t_jbox*>(box), 0, 0, 0, 1);
}

void sidebarsearch_initclass()
{
    if (!s_searchhandler_class) {
        kivclass* h = class_new("searchhandler", as_method(&searchhandler_new), nullptr, sizeof(t_searchhandler),
                                nullptr, atomtype_gimme, 0);
        if (h) {
            class_addmethod(h, as_method(&searchhandler_closesidebar), "closesidebar", 0);
            class_addmethod(h, as_method(&searchhandler_anything), "anything", atomtype_gimme, 0);
            class_addmethod(h, as_method(&searchhandler_list), "list", atomtype_gimme, 0);
            if (class_register(ss_sym("box"), h) == 0)
                s_searchhandler_class = h;
            else
                class_free(h);
        }
    }
    if (s_sidebarsearch_class)
        return;
    kivclass* c = class_new("sidebarsearch", nullptr, as_method(&sidebarsearch_free), sizeof(t_sidebarsearch), nullptr, 0);
    if (!c)
        return;
    // atomtype_cant marks methods with C signatures that cannot be called with a list of atoms.
    class_addmethod(c, as_method(&sidebarsearch_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&sidebarsearch_updatecommand), "updatecommand", atomtype_cant, 0);
    if (class_register(ss_sym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_sidebarsearch_class = c;
    for (const char* name : {"port", "onloadend", "selectall", "clr"})
        ss_sym(name);
}

t_sidebarsearch* sidebarsearch_new()
{
    sidebarsearch_initclass();
    if (!s_sidebarsearch_class)
        return nullptr;
    auto* x = static_cast<t_sidebarsearch*>(object_alloc(s_sidebarsearch_class));
    if (!x)
        return nullptr;
    // Set before ss_makepatcher, which may return early and leave some of them as they are here.
    x->patcher = x->view = x->webview = x->handler = x->server = nullptr;
    ss_makepatcher(x);
    if (x->patcher) {
        atom args[2];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, ss_sym(""));
        x->view = static_cast<object*>(object_new_typed(ss_sym("nobox"), ss_sym("patcherview"), 2, args));
        if (x->view) {
            object_attach_byptr_register(x, x->view, ss_sym("nobox"));
            object_attr_setobj(x->view, ss_sym("owner"), x);
        }
    }
    if (t_sidebarsearchserver* server = sidebarsearchserver_get()) {
        // Attached before the script is started below, so the port it reports reaches this sidebar
        // too.
        x->server = &server->ob;
        object_attach_byptr_register(x, x->server, ss_sym("nobox"));
    }
    sidebarsearchserver_start();
    return x;
}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" {

// Hands out the live table, not a copy: a changed entry takes effect for every handler box at its
// next request.
t_searchhandler_actions* searchhandler_actions(void)
{
    return &s_search_actions;
}

t_sidebarsearchserver* sidebarsearchserver_get(void)
{
    // When the registry holds another class than the remembered one, or none was registered, the
    // old pointers are forgotten, the server included, and the classes are registered again.
    if (class_findbyname(ss_sym("nobox"), ss_sym("sidebarsearchserver")) != s_sidebarsearchserver_class ||
        !s_sidebarsearchserver_class) {
        s_sidebarsearchserver_class = nullptr;
        s_searchserverhandler_class = nullptr;
        s_search_server = nullptr;
        sidebarsearchserver_initclass();
    }
    if (!s_search_server && s_sidebarsearchserver_class) {
        s_search_server = sidebarsearchserver_new();
        // Installed once for each server made, so that it is freed at quit.
        if (s_search_server)
            quittask_install(&ss_quit, s_search_server);
    }
    return s_search_server;
}

// Does nothing without a script box or while the script reports "running", so each new sidebar may
// call it.
void sidebarsearchserver_start(void)
{
    t_sidebarsearchserver* x = sidebarsearchserver_get();
    if (!x || !x->script || object_attr_getlong(x->script, ss_sym("running")))
        return;
    symbol* db = kivdb_getpath();
    char conformed[2048] = "";
    if (db && db->name[0])
        path_nameconform(db->name, conformed, PATH_STYLE_NATIVE, PATH_TYPE_BOOT);
    atom av[5];
    // One array serves two uses: the whole of it is the "start" message, and the four atoms after
    // the first are the script's "args" attribute, beginning with the database path and the port.
    atom_setsym(av, ss_sym("start"));
    atom_setsym(av + 1, ss_sym(conformed));
    atom_setlong(av + 2, x->port);
    atom_setsym(av + 3, ss_sym("--from-kiv"));
    atom_setsym(av + 4, ss_sym(""));
    object_attr_setlong(x->script, ss_sym("autostart"), 1);
    object_attr_setvalueof(x->script, ss_sym("args"), 4, av + 1);
    object_method_typed(x->script, ss_sym("script"), 5, av, nullptr);
}

// Answers just the view; the sidebar object stays reachable through the view's "owner" attribute
// and is freed when its patcher goes.
object* sidebarsearch_create_and_make_view(void)
{
    if (class_findbyname(ss_sym("nobox"), ss_sym("sidebarsearch")) != s_sidebarsearch_class) {
        s_sidebarsearch_class = nullptr;
        s_searchhandler_class = nullptr;
    }
    t_sidebarsearch* x = sidebarsearch_new();
    return x ? x->view : nullptr;
}

void sidebarsearch_install(void)
{
    // Every call makes a new sidebar, whatever object is passed; the server behind them is shared.
    drawercontroller_services()->searchview = [](object*) { return sidebarsearch_create_and_make_view(); };
}

}  // extern "C"
