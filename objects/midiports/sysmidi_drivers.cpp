// Drivers: loading them from the "mididrivers" folders, adding them, the messages that reach
// them (create, delete, driver), sending bytes and opening the ports.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/method_cast.h"
#include "files/path_object.h"
#include "files/path_table.h"
#include "midiports/sysmidi_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::midi {
namespace {

// Loads MIDI drivers from bundles on disk and carries messages and bytes to them.
// sysmidi_initdrivers goes through the application's folder and then the user's; for each bundle,
// ownership and write permissions are checked before try_driver loads it, and sysmidi_adddriver
// sets the driver up and lists it. Messages that create or delete ports arrive at the layer object
// and go on to one driver under the same selector, while drivers_send reaches every driver that
// has the method. The driver list in the shared Layer is what all these paths work from.
symbol* s_coremidi()
{
    static symbol* const s = gensym("coremidi");
    return s;
}

// A file or folder that another user could have changed is not loaded.
bool trusted(const std::filesystem::path& p)
{
    struct stat st{};
    if (stat(p.c_str(), &st) != 0)
        return false;
    // The owner must be the current effective user or root, and neither group nor others may have
    // write permission: mode 0755 passes, 0775 does not. stat follows links, so the target is what
    // gets judged here.
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A part of a bundle: trusted, and no link, which could lead to a place others can change.
bool trusted_part(const std::filesystem::path& p)
{
    struct stat st{};
    // lstat sees the link itself, where the stat in trusted would look through it, so both calls
    // are needed.
    return lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && trusted(p);
}

// Whether every part of the bundle the loader will map is trusted.
bool trusted_bundle(const std::filesystem::path& bundle)
{
    std::error_code ec;
    if (!trusted_part(bundle))
        return false;
    // If the bundle can't be opened, ec is set and the loop has nothing to visit. The test of ec
    // at the end turns that into a refusal instead of a pass.
    for (const auto& e : std::filesystem::recursive_directory_iterator(bundle, ec))
        if (!trusted_part(e.path()))
            return false;
    return !ec;
}

std::string system_path(short path)
{
    char buf[4096] = "";
    // Path 0 and a failed conversion both give an empty string, which callers take to mean that
    // there is no such folder.
    if (!path || path_toabsolutesystempath(path, "", buf) != 0)
        return {};
    return buf;
}

short folder_path_id(const std::string& native)
{
    t_pathobject obj;
    if (pathobject_fromstring(&obj, native.c_str()) != 0)
        return 0;
    return pathobject_genpath_dir(&obj);
}

// Makes the driver of a bundle; null when it is no driver or not a valid one.
t_sysmididriver* try_driver(short folder, const std::string& file, const std::string& classname)
{
    symbol* di = gensym("#SM_DI");
    symbol* cls = gensym(classname.c_str());
    object* d = nullptr;
    // The file is loaded only when no "nobox" class of that name exists yet. "#SM_DI" is bound to
    // the layer object just while the driver is being made, so its constructor can find the layer
    // there.
    if (class_findbyname(gensym("nobox"), cls) || external_load(file.c_str(), folder, cls) == 0) {
        di->binding = instance();
        d = static_cast<object*>(object_new(gensym("nobox"), cls));
        di->binding = nullptr;
    }
    if (!d)
        return nullptr;
    // An object without this method is not taken for a driver. The check comes before the cast
    // below, because other objects need not have the fields of t_sysmididriver.
    if (!object_getmethod(d, gensym("mididriverinfo"))) {
        object_free(d);
        return nullptr;
    }
    // valid and name are read only after this call has run, and a driver that lacks either is
    // freed.
    object_method(d, gensym("mididriverinfo"));
    auto* driver = reinterpret_cast<t_sysmididriver*>(d);
    if (!driver->valid || !driver->name) {
        object_free(d);
        return nullptr;
    }
    return driver;
}

std::string user_driver_folder()
{
    const std::string support = system_path(path_appsupport_kivfolder());
    // An empty base stays empty; adding the suffix to it would give "/mididrivers" at the root of
    // the disk.
    return support.empty() ? support : support + "/mididrivers";
}

std::string app_driver_folder()
{
    const std::string app = system_path(path_getapppath());
    return app.empty() ? app : app + "/mididrivers";
}

bool create_args_ok(const char* selector, long ac, atom* av)
{
    if (ac < 1) {
        error("sysmidi: %s: missing arguments", selector);
        return false;
    }
    if (atom_gettype(av) != atomtype_symbol) {
        error("sysmidi: %s: bad arguments", selector);
        return false;
    }
    return true;
}

void createport(t_sysmidi* x, symbol* s, long ac, atom* av)
{
    if (!create_args_ok(s->name, ac, av))
        return;
    // One function serves both directions, and the selector tells them apart. The same selector is
    // then looked up in the driver and sent to it.
    const long isinput = s == gensym("createinport");
    symbol* name = atom_getsym(av);
    if (sysmidi_nametoport(name, isinput)) {
        error("sysmidi: %s: port %s already exists", s->name, name->name);
        return;
    }
    // The driver's name is an optional second argument, matched without regard to case. When it is
    // missing or not a symbol, "coremidi" is used.
    symbol* dname = ac > 1 && atom_gettype(av + 1) == atomtype_symbol ? atom_getsym(av + 1) : s_coremidi();
    t_sysmididriver* d = driver_named(dname, true);
    if (!d) {
        error("sysmidi: %s: no driver %s", s->name, dname->name);
        return;
    }
    if (!object_getmethod(d, s)) {
        error("sysmidi: %s: %s does not support dynamic port creation", s->name, d->name->name);
        return;
    }
    object_method_typed(d, s, ac, av, nullptr);
}

void deleteport(t_sysmidi* x, symbol* s, long ac, atom* av)
{
    if (!create_args_ok(s->name, ac, av))
        return;
    const long isinput = s == gensym("deleteinport");
    symbol* name = atom_getsym(av);
    t_midiportinfo* p = sysmidi_nametoport(name, isinput);
    if (!p) {
        error("sysmidi: %s: no port %s", s->name, name->name);
        return;
    }
    if (!p->driver || !object_getmethod(p->driver, s)) {
        error("sysmidi: %s: driver doesn't delete ports", s->name);
        return;
    }
    // The driver reports success through result. It starts at 0, so a driver that leaves it alone
    // counts as having refused, and the port stays.
    short result = 0;
    object_method(p->driver, s, p, reinterpret_cast<void*>(static_cast<t_ptr_int>(isinput)), &result);
    if (!result) {
        error("sysmidi: %s: port %s cannot be deleted", s->name, name->name);
        return;
    }
    // Removal takes two steps: the port is marked, then the marked ports of that direction are
    // swept out.
    p->deleted = 1;
    sysmidi_deletemarked(isinput);
}

// A "createport" line of a preference file re-creates a port of the driver whose file is read,
// when that driver creates ports on request.
void createport_line(t_sysmidi* x, symbol* dir, symbol* name)
{
    // "#MD" is bound to a driver only while its preference file is being read, so at other times
    // this does nothing. listed_port skips records kept for absent ports, so such a record doesn't
    // stop the port from being made again.
    auto* d = static_cast<t_sysmididriver*>(gensym("#MD")->binding);
    const long isinput = dir == sym_innum();
    symbol* sel = gensym(isinput ? "createinport" : "createoutport");
    if (!d || listed_port(name, isinput) || !object_getmethod(d, sel))
        return;
    atom av[2];
    atom_setsym(av, name);
    atom_setsym(av + 1, d->name);
    object_method_typed(d, sel, 2, av, nullptr);
}

void open_all(t_sysmidi* x)
{
    // The flag makes opening a one-time step: later calls return here, and a driver added
    // afterwards gets no "openports" from this function.
    if (x->layer->opened)
        return;
    drivers_send(gensym("openports"));
    x->layer->opened = true;
}

void forward_to_driver(object* d, symbol* s, short ac, atom* av)
{
    object_method_typed(d, s, ac, av, nullptr);
}

void driver(t_sysmidi* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || atom_gettype(av) != atomtype_symbol) {
        error("sysmidi_driver: bad message");
        return;
    }
    // Ports are opened before the message is queued. defer_low runs forward_to_driver later, so
    // the driver has not yet acted when this returns. For "driver foo 1 2", each driver with a foo
    // method gets foo with the arguments 1 and 2.
    open_all(x);
    symbol* sel = atom_getsym(av);
    for (t_sysmididriver* d : x->layer->drivers)
        if (object_getmethod(d, sel))
            defer_low(d, as_method(&forward_to_driver), sel, static_cast<short>(ac - 1), av + 1);
}

void systemsetup(t_sysmidi*)
{
    drivers_send(gensym("setupdialog"));
}

void adddriver(t_sysmidi*, symbol*, object* d)
{
    sysmidi_adddriver(d);
}

}  // namespace

t_sysmididriver* driver_named(symbol* name, bool nocase)
{
    Layer* l = layer();
    if (!l || !name)
        return nullptr;
    // Symbols are unique, so comparing pointers is enough for an exact match. The first match in
    // load order wins.
    for (t_sysmididriver* d : l->drivers)
        if (d->name == name || (nocase && strcasecmp(d->name->name, name->name) == 0))
            return d;
    return nullptr;
}

void drivers_send(symbol* s)
{
    Layer* l = layer();
    if (!l)
        return;
    for (t_sysmididriver* d : l->drivers)
        if (object_getmethod(d, s))
            object_method(d, s);
}

void add_driver_messages(kivclass* c)
{
    add_method(c, &createport, "createinport", atomtype_gimme);
    add_method(c, &createport, "createoutport", atomtype_gimme);
    add_method(c, &deleteport, "deleteinport", atomtype_gimme);
    add_method(c, &deleteport, "deleteoutport", atomtype_gimme);
    add_method(c, &driver, "driver", atomtype_gimme);
    add_method(c, &systemsetup, "systemsetup");
    class_addmethod(c, as_method(&createport_line), "createport", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, as_method(&adddriver), "adddriver", atomtype_cant, 0);
}

}  // namespace kiv::midi

using namespace kiv::midi;

extern "C" {

long sysmidi_trydriverfolder(short path)
{
    const std::string folder = system_path(path);
    std::error_code ec;
    if (folder.empty() || !trusted(folder))
        return 0;
    std::vector<std::filesystem::path> bundles;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".qvo")
            bundles.push_back(e.path());
    // Directory iteration has no fixed order. Sorting makes the load order repeatable, which
    // matters because driver_named returns the first match.
    std::sort(bundles.begin(), bundles.end());
    long added = 0;
    for (const auto& b : bundles) {
        // The full file name is used for loading and the stem becomes the class name: "foo.qvo"
        // must supply a class "foo".
        const std::string file = b.filename().string();
        kivlogger_log(nullptr, 0, "-> %s(%s)", "sysmidi_trydriver", file.c_str());
        const double start = systimer_gettime();
        if (!trusted_bundle(b)) {
            kivlogger_log(nullptr, 3, "sysmidi: not loading %s: it can be changed by other users", b.c_str());
        } else if (t_sysmididriver* d = try_driver(path, file, b.stem().string())) {
            kivlogger_log(nullptr, 2, "sysmidi: loaded driver %s", b.c_str());
            sysmidi_adddriver(&d->ob);
            ++added;
        }
        kivlogger_log(nullptr, 0, "<- %s(%s): %0.3f\n", "sysmidi_trydriver", file.c_str(), systimer_gettime() - start);
    }
    return added;
}

KIV_EXPORT void sysmidi_initdrivers(void)
{
    if (!instance())
        return;
    // The count runs over both folders, so the error appears only when neither gave a driver.
    long added = 0;
    for (const std::string& folder : {app_driver_folder(), user_driver_folder()})
        if (!folder.empty() && std::filesystem::is_directory(folder))
            if (const short id = folder_path_id(folder))
                added += sysmidi_trydriverfolder(id);
    if (!added)
        error("No midi driver folder or default driver");
}

KIV_EXPORT void sysmidi_adddriver(object* d)
{
    Layer* l = layer();
    if (!l || !d)
        return;
    auto* driver = reinterpret_cast<t_sysmididriver*>(d);
    // Setup comes before listing, so drivers_send can't reach a driver that is not set up. Listing
    // comes before prefs_read, because the port-setting messages do nothing while the driver list
    // is empty.
    object_method(d, gensym("setup"), instance());
    l->drivers.push_back(driver);
    prefs_read(driver);
}

KIV_EXPORT long sysmidi_hasdriver(void)
{
    Layer* l = layer();
    return l && !l->drivers.empty() ? 1 : 0;
}

KIV_EXPORT void sysmidi_layer_stop(void)
{
    Layer* l = layer();
    if (!l)
        return;
    // All preferences are written before any driver is told to stop.
    for (t_sysmididriver* d : l->drivers)
        prefs_write(d);
    drivers_send(gensym("stop"));
}

KIV_EXPORT void sysmidi_sendbytes(t_midiportinfo* port, long count, long b1, long b2, long b3)
{
    // A port without a driver, or a driver without a send function, drops the bytes silently.
    // count says how many of b1 to b3 are meant; midiout passes 1 and fills the others with 0.
    if (!instance() || !port || !port->driver)
        return;
    auto* d = reinterpret_cast<t_sysmididriver*>(port->driver);
    if (d->send)
        d->send(port->driver, port, count, b1, b2, b3);
}

KIV_EXPORT void sysmidi_openports(object* context)
{
    t_sysmidi* x = instance();
    if (!x || x->layer->opened)
        return;
    // A null context opens the ports at once. One that is given must have a "plugcontext" of 2.
    if (context && object_attr_getlong(context, gensym("plugcontext")) != 2)
        return;
    open_all(x);
}

KIV_EXPORT void sysmidi_listinfo(void)
{
    for (long dir : {1L, 0L}) {
        post(dir ? "input ports" : "output ports");
        Layer* l = layer();
        if (!l)
            return;
        PortList& list = ports(*l, dir);
        std::shared_lock hold(list.lock);
        long n = 0;
        for (t_midiportinfo* p : list.ports) {
            // Letters are stored as numbers from 1: 1 prints as a, 26 as z, and everything outside
            // that range as a dash.
            const char letter = p->abbrev > 0 && p->abbrev <= 26 ? static_cast<char>('a' + p->abbrev - 1) : '-';
            auto* d = reinterpret_cast<t_sysmididriver*>(p->driver);
            post(" %ld -- %s (%s) %c %ld %ld %ld", ++n, p->name->name, d && d->name ? d->name->name : "", letter,
                 static_cast<long>(reinterpret_cast<t_ptr_int>(p->driverdata)), static_cast<long>(p->id),
                 static_cast<long>(p->in.channel_offset));
        }
    }
}

}  // extern "C"
