/*
 * Connects the kernel to four replaceable interfaces: file database, preferences, projects and
 * collectives. Each has its own slot, filled by a setter and read by forwarders, so a kernel call
 * goes from a free function through the slot to a virtual body. The bodies defined here are the
 * fallback that answers until an implementation is set, and an application class inherits them for
 * whatever it does not override. The slots are the only state, and they are independent, so one
 * interface can be installed while the others still give fallback answers. A setter has to run
 * before the calls that are meant to reach the application.
 */
#include "objects/app_interfaces_files.h"
#include "objects/app_interface_slot.h"

#include "kiv/symbol.h"

namespace {

// constinit makes the compiler reject an initialiser that would need code at startup. The slots
// are therefore ready even when a static constructor in another file calls a setter or forwarder
// first, and no later initialisation can overwrite what it installed.
constinit kiv::InterfaceSlot<interface_kivdb> g_kivdb_interface;
constinit kiv::InterfaceSlot<interface_preferences> g_preferences_interface;
constinit kiv::InterfaceSlot<interface_project> g_project_interface;
constinit kiv::InterfaceSlot<interface_xpcoll> g_xpcoll_interface;

// Has to be non-zero: xpcoll_filesearch reports success as 0, so a zero fallback would claim a
// file was found while its outputs were never filled.
constexpr short kNotFound = -1;
constexpr double kDefaultFontSize = 12.;

// Dereferences without a check, relying on the slot to hand out the fallback instance when no
// application is installed. The slot is read anew on each call, so do not keep the reference
// across a setter: it would still name the previous implementation.
interface_kivdb& db() { return *g_kivdb_interface.get(); }
interface_preferences& prefs() { return *g_preferences_interface.get(); }
interface_project& project() { return *g_project_interface.get(); }
interface_xpcoll& xpcoll() { return *g_xpcoll_interface.get(); }

}  // namespace

// Only a pointer is handed over, so the implementation has to live as long as it is installed. Set
// null, or another implementation, before destroying it.
void set_kivdb_interface(interface_kivdb* implementation) { g_kivdb_interface.set(implementation); }
void set_preferences_interface(interface_preferences* implementation) { g_preferences_interface.set(implementation); }
void set_project_interface(interface_project* implementation) { g_project_interface.set(implementation); }
void set_xpcoll_interface(interface_xpcoll* implementation) { g_xpcoll_interface.set(implementation); }

// The kernel's own answers: a file database that holds nothing, the default fonts, no
// project and no collective.

t_kiv_err interface_kivdb::kivdb_addfile(const char*, t_atom_long*) { return KIV_ERR_GENERIC; }
// Reports success although nothing is recorded, unlike adding a single file. Code that registers
// folders carries on, but the result does not mean that a later kivdb_search can find anything.
t_kiv_err interface_kivdb::kivdb_addfolder(short) { return KIV_ERR_NONE; }
void interface_kivdb::kivdb_enablenotifications(t_atom_long) {}

// The input is ignored. The output becomes an empty, terminated string, so a caller can read the
// buffer even though no path was conformed.
void interface_kivdb::kivdb_pathname_conform(const char*, char* out)
{
    if (out)
        *out = '\0';
}

// An error, because an empty database has no entry to remove. The folder counterpart returns void
// and cannot report the same thing.
t_kiv_err interface_kivdb::kivdb_removefile(const char*) { return KIV_ERR_GENERIC; }
void interface_kivdb::kivdb_removefolder(short) {}
void interface_kivdb::kivdb_transaction_start() {}
void interface_kivdb::kivdb_transaction_end() {}
void interface_kivdb::kivdb_update_setready(t_atom_long) {}
void interface_kivdb::kivdb_user_singleton_import(_atomarray*) {}
void interface_kivdb::kivdb_user_singleton_add(const char*) {}
void interface_kivdb::kivdb_user_singleton_remove(const char*) {}
// Gives 0 even for a name just passed to kivdb_user_singleton_add, since the fallback add keeps
// nothing.
t_atom_long interface_kivdb::kivdb_user_singleton_exists(const char*) { return 0; }
void* interface_kivdb::kivdb_user_singleton_getall() { return nullptr; }
object* interface_kivdb::kivdb_getlistener() { return nullptr; }
// The result dictionary stays as the caller passed it, so the error code is the only sign that no
// search ran.
t_kiv_err interface_kivdb::kivdb_search(_dictionary*, const _dictionary*) { return KIV_ERR_GENERIC; }

// The symbol is looked up at the call and not held in a static, so this file does not touch the
// symbol table during program startup.
symbol* interface_preferences::preferences_getdefaultfontname() { return gensym("Arial"); }
symbol* interface_preferences::preferences_getsystemfontname() { return gensym("Arial"); }
double interface_preferences::preferences_getdefaultfontsize() { return kDefaultFontSize; }

// Neither argc nor argv is written; a caller has to test the code before reading them.
t_kiv_err interface_preferences::preferences_attr_gettemplate_enum(object*, void*, t_atom_long*, atom**)
{
    return KIV_ERR_GENERIC;
}

// Drops the definition without keeping the getter or setter. Anything defined before
// set_preferences_interface is therefore lost to the application, not passed on later.
void interface_preferences::preferences_define(const char*, const char*, const char*, const char*, const char*,
                                               t_atom_long, method, method, t_atom_long)
{
}

// The storage behind ptr is neither read nor written, so it keeps its value, and changed is not
// called.
void interface_preferences::preferences_defineoption(const char*, const char*, const char*, char*, method, t_atom_long)
{
}

short interface_project::project_getdefaultpotentialvol(bool) { return 0; }

// Leaves name, path and type alone, so after the error a caller can try another search with the
// same variables.
t_kiv_err interface_project::project_object_locatefile(object*, char*, short*, t_fourcc*, const t_fourcc*,
                                                       t_atom_long, t_atom_long)
{
    return KIV_ERR_GENERIC;
}

object* interface_project::project_newfrompatcherdictionary(object*, _dictionary*) { return nullptr; }
object* interface_project::project_newfromdevicepatcher(symbol*, object*) { return nullptr; }
short interface_project::project_getpackagepath(const char*) { return 0; }

short interface_xpcoll::xpcoll_filesearch(const char*, short, short*, t_fourcc*, const t_fourcc*, short, char*)
{
    return kNotFound;
}

// With no collective to hand out, the queries below answer 0 for whatever pointer they get, null
// included, because they never dereference it.
object* interface_xpcoll::xpcoll_fromvolid(short) { return nullptr; }
short interface_xpcoll::xpcoll_getpath(object*) { return 0; }
short interface_xpcoll::xpcoll_getvol(object*) { return 0; }
short interface_xpcoll::xpcoll_gettemppath_forinstance(object*) { return 0; }

t_kiv_err interface_xpcoll::xpcoll_gettype(const char*, short, const t_fourcc*, short, t_fourcc*)
{
    return KIV_ERR_GENERIC;
}

// Clears the handle before failing, so a caller that looks at it sees null and not a stale
// pointer. xpcoll_gettype and xpcoll_voltoname leave their outputs unwritten.
t_kiv_err interface_xpcoll::xpcoll_openfile(const char*, short, _filestruct** out, short)
{
    if (out)
        *out = nullptr;
    return KIV_ERR_GENERIC;
}

t_atom_long interface_xpcoll::xpcoll_sourcetype(char*, short) { return 0; }
t_kiv_err interface_xpcoll::xpcoll_voltoname(short, char*) { return KIV_ERR_GENERIC; }
t_kiv_err interface_xpcoll::xpcoll_extload(char*, symbol*, short) { return KIV_ERR_GENERIC; }
object* interface_xpcoll::xpcoll_getnamedentry(object*, symbol*) { return nullptr; }

// The forwarders.

t_kiv_err interface_kivdb_addfile(const char* pathname, t_atom_long* id) { return db().kivdb_addfile(pathname, id); }
// Arguments pass through unchecked and unchanged, so handling null or odd values falls to
// whichever implementation is installed.
t_kiv_err interface_kivdb_addfolder(short path) { return db().kivdb_addfolder(path); }
void interface_kivdb_enablenotifications(t_atom_long on) { db().kivdb_enablenotifications(on); }
void interface_kivdb_pathname_conform(const char* in, char* out) { db().kivdb_pathname_conform(in, out); }
t_kiv_err interface_kivdb_removefile(const char* pathname) { return db().kivdb_removefile(pathname); }
void interface_kivdb_removefolder(short path) { db().kivdb_removefolder(path); }
void interface_kivdb_transaction_start() { db().kivdb_transaction_start(); }
void interface_kivdb_transaction_end() { db().kivdb_transaction_end(); }
void interface_kivdb_update_setready(t_atom_long ready) { db().kivdb_update_setready(ready); }
void interface_kivdb_user_singleton_add(const char* pathname) { db().kivdb_user_singleton_add(pathname); }
void interface_kivdb_user_singleton_remove(const char* pathname) { db().kivdb_user_singleton_remove(pathname); }

t_atom_long interface_kivdb_user_singleton_exists(const char* pathname)
{
    return db().kivdb_user_singleton_exists(pathname);
}

object* interface_kivdb_getlistener() { return db().kivdb_getlistener(); }

t_kiv_err interface_kivdb_search(_dictionary* result, const _dictionary* query)
{
    return db().kivdb_search(result, query);
}

symbol* interface_preferences_getdefaultfontname() { return prefs().preferences_getdefaultfontname(); }
symbol* interface_preferences_getsystemfontname() { return prefs().preferences_getsystemfontname(); }
double interface_preferences_getdefaultfontsize() { return prefs().preferences_getdefaultfontsize(); }

t_kiv_err interface_preferences_attr_gettemplate_enum(object* x, void* attr, t_atom_long* argc, atom** argv)
{
    return prefs().preferences_attr_gettemplate_enum(x, attr, argc, argv);
}

// Five string pointers and two methods of one type follow each other, so a swapped pair still
// compiles. Keep this order in step with slot 4 by hand.
void interface_preferences_define(const char* name, const char* type, const char* label, const char* style,
                                  const char* category, t_atom_long order, method getter, method setter,
                                  t_atom_long flags)
{
    prefs().preferences_define(name, type, label, style, category, order, getter, setter, flags);
}

void interface_preferences_defineoption(const char* name, const char* label, const char* category, char* ptr,
                                        method changed, t_atom_long flags)
{
    prefs().preferences_defineoption(name, label, category, ptr, changed, flags);
}

// Asks the slot, not the implementation, and so separates cases that results cannot: a 0 from
// project_getpackagepath may come from the fallback or from an installed project.
bool interface_project_installed() { return g_project_interface.installed(); }

short interface_project_getdefaultpotentialvol(bool create) { return project().project_getdefaultpotentialvol(create); }

t_kiv_err interface_project_object_locatefile(object* p, char* name, short* path, t_fourcc* type,
                                              const t_fourcc* typelist, t_atom_long numtypes, t_atom_long flags)
{
    return project().project_object_locatefile(p, name, path, type, typelist, numtypes, flags);
}

object* interface_project_newfrompatcherdictionary(object* patcher, _dictionary* d)
{
    return project().project_newfrompatcherdictionary(patcher, d);
}

object* interface_project_newfromdevicepatcher(symbol* name, object* patcher)
{
    return project().project_newfromdevicepatcher(name, patcher);
}

short interface_project_getpackagepath(const char* name) { return project().project_getpackagepath(name); }

// The short result converts implicitly to the wider signed type, so the fallback's -1 arrives as
// -1 and not as 65535.
t_atom_long interface_xpcoll_filesearch(const char* name, short path, short* outpath, t_fourcc* outtype,
                                        const t_fourcc* typelist, short numtypes, char* outname)
{
    return xpcoll().xpcoll_filesearch(name, path, outpath, outtype, typelist, numtypes, outname);
}

object* interface_xpcoll_fromvolid(short vol) { return xpcoll().xpcoll_fromvolid(vol); }
short interface_xpcoll_getpath(object* collective) { return xpcoll().xpcoll_getpath(collective); }
short interface_xpcoll_getvol(object* collective) { return xpcoll().xpcoll_getvol(collective); }

short interface_xpcoll_gettemppath_forinstance(object* collective)
{
    return xpcoll().xpcoll_gettemppath_forinstance(collective);
}

t_kiv_err interface_xpcoll_gettype(const char* name, short vol, const t_fourcc* typelist, short numtypes,
                                   t_fourcc* outtype)
{
    return xpcoll().xpcoll_gettype(name, vol, typelist, numtypes, outtype);
}

t_kiv_err interface_xpcoll_openfile(const char* name, short vol, _filestruct** out, short perm)
{
    return xpcoll().xpcoll_openfile(name, vol, out, perm);
}

t_atom_long interface_xpcoll_sourcetype(char* name, short vol) { return xpcoll().xpcoll_sourcetype(name, vol); }
t_kiv_err interface_xpcoll_voltoname(short vol, char* name) { return xpcoll().xpcoll_voltoname(vol, name); }

t_kiv_err interface_xpcoll_extload(char* name, symbol* classname, short vol)
{
    return xpcoll().xpcoll_extload(name, classname, vol);
}

object* interface_xpcoll_getnamedentry(object* collective, symbol* name)
{
    return xpcoll().xpcoll_getnamedentry(collective, name);
}
