/*
 * Answers developer messages sent to the application object by posting reports, setting switches
 * and running small tests. add_diagnostic_messages ties the selectors to handlers in the unnamed
 * namespace; most handlers either post what another module tells them or pass a flag on to it. The
 * delayed-call test is spread over three functions: app_testschedulepurge_scaled queues the calls,
 * purge_probe counts those that run, and app_schedulepurge_runs returns the count. The scan for
 * non-factory externals walks the support folder recursively, up to a fixed depth.
 */
#include "appobject/app_diagnostics.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "appobject/app_object_record.h"
#include "kiv/atom.h"
#include "kiv/classfind.h"
#include "kiv/collective.h"
#include "kiv/connections.h"
#include "kiv/filetypelist.h"
#include "kiv/path.h"
#include "kiv/sched.h"
#include "files/pathlist_internal.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/jdialog.h"
#include "kiv/jgraphics.h"
#include "kiv/legacy.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/schedule.h"
#include "kiv/string.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "kiv/translate.h"
#include "messages/outlet_internal.h"
#include "shell/startup_state.h"
#include "symbols/symtab.h"

namespace kiv::app {
namespace {

// Raised by purge_probe and read by app_schedulepurge_runs. Nothing sets it back, so a caller that
// wants the calls of one test must subtract the value it read before that test.
std::atomic<long> s_purge_runs{0};
std::atomic<char> s_showstylemap{0};

symbol* diag_sym(const char* s)
{
    return gensym(s);
}

void app_size(object* x)
{
    object_post(x, "%lld symbols in memory", static_cast<long long>(symtab_total()));
}

void app_printsymvalue(object* x, symbol* s)
{
    // The binding is printed as a bare address and is not followed, so a symbol bound to nothing
    // posts 0. A value of 255 reads "ff (255)".
    const auto v = reinterpret_cast<long>(s->binding);
    object_post(x, "%s value %lx (%ld)", s->name, static_cast<unsigned long>(v), v);
}

void app_printproperty(object* x, symbol* classname, symbol* property)
{
    // An unknown class and a property that is not set both end without a message.
    kivclass* c = class_findbyname(diag_sym("box"), classname);
    if (!c)
        return;
    if (symbol* value = class_getproperty(c, property))
        object_post(x, "property %s of %s is %s", property->name, classname->name, value->name);
}

void app_paths(object* x)
{
    object_post(x, "-- startup paths:");
    path_printnamed("kiv-startup");
    object_post(x, "-- search paths:");
    path_printlist(g_path_pathlist_search);
    object_post(x, "-- help paths:");
    path_printlist(g_path_pathlist_help);
    object_post(x, "-- action paths:");
    path_printlist(g_path_pathlist_startup);
    object_post(x, "-- current default paths:");
    path_printlist(g_path_pathlist_default);
}

void app_externs(object* x)
{
    object_post(x, "%s", str_tr("Installed external objects"));
    // The name array is released with sysmem_freeptr at the end; the symbols it points to are not
    // freed.
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (class_namespace_getclassnames(diag_sym("box"), &count, &names) != 0 || !names)
        return;
    for (t_atom_long i = 0; i < count; ++i) {
        kivclass* c = class_findbyname(diag_sym("box"), names[i]);
        const short path = c ? class_getpath(c) : 0;
        if (!path)
            continue;
        std::string line;
        // Bit 15 is the sign bit of the short, so a negative path is taken as a folder on disk and
        // a positive one as a collective; zero was skipped above. Folder "/a/b" and name "foo"
        // give "/a/b/foo", with the slash added just when the folder does not end in one.
        if (path & 0x8000) {
            char folder[MAX_PATH_CHARS] = "";
            path_topathname(path, "", folder);
            line = folder;
            if (line.empty() || line.back() != '/')
                line += '/';
            line += names[i]->name;
        } else {
            line = std::string(names[i]->name) + " (" + str_tr("installed from a collective") + ")";
        }
        object_post(x, " %s", line.c_str());
    }
    sysmem_freeptr(names);
}

void app_formats(object*)
{
    fileformat_printlist();
}

// The local date at midnight, in seconds since 1904.
void app_goto(object* x, t_atom_long month, t_atom_long day, t_atom_long year)
{
    // Zero-initialising leaves the time fields at zero, which makes the result midnight. The
    // message gives month, day, year in that order, and the seconds are posted in hexadecimal.
    t_datetime dt{};
    dt.year = static_cast<t_int32>(year);
    dt.month = static_cast<t_int32>(month);
    dt.day = static_cast<t_int32>(day);
    object_post(x, "%llx", static_cast<unsigned long long>(systime_datetoseconds(&dt)));
}

void app_test2floats(object* x, double f1, double f2)
{
    object_post(x, "f1=%f, f2=%f", f1, f2);
}

void app_test3floats(object* x, double f1, double f2, double f3)
{
    object_post(x, "f1=%f, f2=%f, f3=%f", f1, f2, f3);
}

void app_test4floats(object* x, double f1, double f2, double f3, double f4)
{
    object_post(x, "f1=%f, f2=%f, f3=%f, f4=%f", f1, f2, f3, f4);
}

// Typed dispatch passes at most four floats: five come as a list.
void app_test5floats(object* x, symbol*, long ac, atom* av)
{
    // A shorter list is dropped without a message; atoms after the fifth are ignored.
    if (ac < 5 || !av)
        return;
    object_post(x, "f1=%f, f2=%f, f3=%f, f4=%f, f5=%f", atom_getfloat(av), atom_getfloat(av + 1),
                atom_getfloat(av + 2), atom_getfloat(av + 3), atom_getfloat(av + 4));
}

void app_testdialog(object* x, symbol* message, symbol* text)
{
    // Stays null when the dialog hands back no text. A buffer that was handed back must be freed
    // here, even when its text is empty and therefore not posted.
    char* entered = nullptr;
    const long result = jdialog_showtext(message->name, text->name, 0, &entered);
    object_post(x, "result is %ld", result);
    if (entered) {
        if (entered[0])
            object_post(x, "and text is %s", entered);
        sysmem_freeptr(entered);
    }
}

t_atom_long app_runfuzzyfloatcmptests(object*)
{
    return fuzzy_floatcmp_runtests() & 0xFF;
}

// The debugger's trap only when a debugger is attached: untraced, the trap would end the
// process.
void app_debug(object* x, t_atom_long on)
{
    // The trap comes before the store, so a debugger stops while g_kiv_debug still has its old
    // value.
    if (process_is_traced())
        std::raise(SIGTRAP);
    // The atomic_ref makes this store to an ordinary variable atomic. Relaxed order is enough for
    // a lone flag, but it publishes no other data to the threads that read it.
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(on != 0 ? 1 : 0, std::memory_order_relaxed);
    object_post(x, on ? "turning on debugging" : "turning off debugging");
}

void app_postobjectcasts(object*, t_atom_long on)
{
    kiv::objects::outlet_postobjectcasts_set(on != 0);
}

void app_debugrepaints(object*, t_atom_long on)
{
    jgraphics_setdebugrepaints(on != 0);
}

void app_coalescerepaintrectangles(object*, t_atom_long on)
{
    jgraphics_setcoalescerepaintrectangles(on != 0);
}

void app_triggerrepaintsfrommainthread(object*, t_atom_long on)
{
    jgraphics_settriggerrepaintsfrommainthread(on != 0);
}

void app_dumpxpcolls(object*, t_atom_long on)
{
    // The number is passed on as given, not reduced to 0 or 1 as in the neighbouring switches.
    xpcoll_setdebug(static_cast<long>(on));
}

void app_safemode(object*, t_atom_long on)
{
    std::atomic_ref<char>(g_kiv_safemode).store(on != 0, std::memory_order_relaxed);
}

void app_mempagealign(object*, t_atom_long on)
{
    sysmem_setmempagealign(on != 0);
}

void app_showstylemap(object*, t_atom_long on)
{
    s_showstylemap.store(on != 0, std::memory_order_relaxed);
}

// Tests that would trap the processor or write out of bounds: refused.
void app_refused_test(object* x, symbol* s, long, atom*)
{
    object_warn(x, "%s: this test is not offered (it would harm the running program)", s->name);
}

void diag_ignore(object*, symbol*, long, atom*) {}

void app_debugipc(object*, t_atom_long on)
{
    kivremote_settrace(on != 0);
}

// Sub-folders deeper than this are not walked (a link may lead back up).
constexpr int kMaxFolderDepth = 32;

void report_externals_in(object* x, short folder, const t_fourcc* types, short count, int depth)
{
    // Sub-folder names are gathered while the folder is open and visited after path_closefolder,
    // so the recursion holds at most one folder open however deep it goes. A folder that cannot be
    // opened is skipped.
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    std::vector<std::string> folders;
    while (path_foldernextfile(state, &type, name, 0)) {
        if (type == 0x666F6C64 /* 'fold' */) {
            folders.emplace_back(name);
            continue;
        }
        if (!typelist_included(type, types, count))
            continue;
        // gensym gives one symbol per text, so comparing pointers compares names. An answer other
        // than "yes", null included, gets the file reported.
        symbol* factory = classfilename_getproperty_forfile(name, folder, diag_sym("q52factoryexternal"));
        if (factory != diag_sym("yes"))
            object_post(x, "%s: non-factory external\n", name);
    }
    path_closefolder(state);
    // The check comes after the listing: the starting folder has depth 0, and a folder at depth 32
    // still has its own files reported but its sub-folders are not walked.
    if (depth >= kMaxFolderDepth)
        return;
    for (const std::string& f : folders) {
        char full[MAX_PATH_CHARS] = "";
        if (path_toabsolutesystempath(folder, f.c_str(), full) != 0)
            continue;
        if (const short sub = kiv::files::path_folder_from_name(full))
            report_externals_in(x, sub, types, count, depth + 1);
    }
}

void app_reportnonfactoryexternals(object* x)
{
    t_fourcc types[TYPELIST_SIZE] = {};
    short count = 0;
    typelist_make(types, 2, &count);
    if (const short support = path_getsupportpath())
        report_externals_in(x, support, types, count, 0);
}


void purge_probe(t_string* s, symbol*, long, atom*)
{
    s_purge_runs.fetch_add(1, std::memory_order_relaxed);
    cpost("%s\n", string_getptr(s));
}

void app_testschedulepurge(object* x)
{
    app_testschedulepurge_scaled(x, 1);
}

const char* app_getpattr_separator(object*)
{
    return "::";
}

void app_dspstatus(object*)
{
    // An object bound to "dsp" is asked directly. Without one, creating the "zarud~" object may
    // bind it, so the binding is read again afterwards. The temporary object must live until the
    // status call has returned, and is then freed.
    if (auto* dsp = static_cast<object*>(diag_sym("dsp")->binding)) {
        object_method_typed(dsp, diag_sym("status"), 0, nullptr, nullptr);
        return;
    }
    auto* engine = static_cast<object*>(newinstance(diag_sym("zarud~"), 0, nullptr));
    if (!engine)
        return;
    if (auto* dsp = static_cast<object*>(diag_sym("dsp")->binding))
        object_method_typed(dsp, diag_sym("status"), 0, nullptr, nullptr);
    freeobject(engine);
}

}  // namespace

void app_testschedulepurge_scaled(object*, t_atom_long scale)
{
    // The string itself is the target of the delayed call, so purge_probe gets it as its first
    // parameter. A delay of 1000000 with a scale of 2 becomes 2000000.
    auto delayed = [scale](t_string* s, t_atom_long delay) {
        schedule_defer(s, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&purge_probe)), delay * scale,
                       nullptr, 0, nullptr);
    };
    // The first string is freed before the next is made. The other three are queued together and
    // freed in a different order: second, third, first.
    t_string* first = string_new("hello");
    delayed(first, 1000000);
    freeobject(reinterpret_cast<object*>(first));
    t_string* both = string_new("hello again");
    t_string* hello = string_new("hello");
    t_string* again = string_new("again");
    delayed(both, 1000000);
    delayed(hello, 2000000);
    delayed(again, 3000000);
    freeobject(reinterpret_cast<object*>(hello));
    freeobject(reinterpret_cast<object*>(again));
    freeobject(reinterpret_cast<object*>(both));
}


long app_schedulepurge_runs()
{
    return s_purge_runs.load(std::memory_order_relaxed);
}

bool process_is_traced()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The tag "TracerPid:" is 10 characters long, so +10 reaches the number and strtol skips the
    // blank before it. A value of 0 means no tracer, while 1234 gives true. If the file cannot be
    // opened or has no such line, the loop ends and the answer is false.
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    return false;
}

void add_diagnostic_messages(kivclass* c)
{
    // The types after each selector, ended by 0, must agree with the handler's parameters after
    // the object: "goto" lists three longs for the month, day and year of app_goto. Handlers under
    // atomtype_gimme take the selector, the atom count and the atoms instead. Change both sides
    // together.
    class_addmethod(c, app_method(&app_size), "size", 0);
    class_addmethod(c, app_method(&app_printsymvalue), "printsymvalue", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_printproperty), "printproperty", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_paths), "paths", 0);
    class_addmethod(c, app_method(&app_externs), "externs", 0);
    class_addmethod(c, app_method(&app_formats), "formats", 0);
    class_addmethod(c, app_method(&app_goto), "goto", atomtype_long, atomtype_long, atomtype_long, 0);
    class_addmethod(c, app_method(&app_test2floats), "test2floats", atomtype_float, atomtype_float, 0);
    class_addmethod(c, app_method(&app_test3floats), "test3floats", atomtype_float, atomtype_float, atomtype_float, 0);
    class_addmethod(c, app_method(&app_test4floats), "test4floats", atomtype_float, atomtype_float, atomtype_float,
                    atomtype_float, 0);
    class_addmethod(c, app_method(&app_test5floats), "test5floats", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_testdialog), "testdialog", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_runfuzzyfloatcmptests), "runfuzzyfloatcmptests", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_debug), "debug", atomtype_long_or_zero, 0);
    class_addmethod(c, app_method(&app_postobjectcasts), "postobjectcasts", atomtype_long_or_zero, 0);
    class_addmethod(c, app_method(&app_debugrepaints), "debugrepaints", atomtype_long, 0);
    class_addmethod(c, app_method(&app_coalescerepaintrectangles), "coalescerepaintrectangles", atomtype_long, 0);
    class_addmethod(c, app_method(&app_triggerrepaintsfrommainthread), "triggerrepaintsfrommainthread",
                    atomtype_long, 0);
    class_addmethod(c, app_method(&app_dumpxpcolls), "dumpxpcolls", atomtype_long, 0);
    class_addmethod(c, app_method(&app_safemode), "safemode", atomtype_long, 0);
    class_addmethod(c, app_method(&app_mempagealign), "mempagealign", atomtype_long_or_zero, 0);
    class_addmethod(c, app_method(&app_showstylemap), "showstylemap", atomtype_long, 0);
    class_addmethod(c, app_method(&diag_ignore), "editmenustatus", atomtype_gimme, 0);
    for (const char* selector : {"crash", "debugbreak", "mempagetest"})
        class_addmethod(c, app_method(&app_refused_test), selector, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_testschedulepurge), "testschedulepurge", 0);
    class_addmethod(c, app_method(&app_getpattr_separator), "getpattr_separator", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_dspstatus), "dspstatus", 0);
    class_addmethod(c, app_method(&app_debugipc), "debugipc", atomtype_long, 0);
    class_addmethod(c, app_method(&app_reportnonfactoryexternals), "reportnonfactoryexternals", 0);
    add_membench_message(c);
}

}  // namespace kiv::app

long kiv_debug_is_debugger_attached(void)
{
    return 0;
}
