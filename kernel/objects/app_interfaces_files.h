// The file-side interfaces of the kernel-to-application bridge: the file database,
// preferences, projects and collectives. Slot order is declaration order; see
// app_interfaces.h.
#pragma once

#include "kiv/fileformat.h"
#include "kiv/types.h"

// Used only through pointers below, so these declarations are enough and includers do not depend
// on the layouts.
struct _atomarray;
struct _dictionary;
struct _filestruct;

// No operation is pure, so a derived class may override only what it supports. New operations
// belong at the end: one inserted before kivdb_removefile would move it from slot 4 to 5, and the
// kernel's call would land in kivdb_removefolder of an application built with the old order, with
// a pointer where a short is expected.
class interface_kivdb {
public:
    // Read id only after success; the fallback returns an error without writing it.
    virtual t_kiv_err kivdb_addfile(const char* pathname, t_atom_long* id);                      // 0
    virtual t_kiv_err kivdb_addfolder(short path);                                               // 1
    virtual void kivdb_enablenotifications(t_atom_long on);                                      // 2
    // No size is passed for out, so the caller has to provide room for whatever the implementation
    // writes. The fallback writes one terminator and accepts null.
    virtual void kivdb_pathname_conform(const char* in, char* out);                              // 3
    virtual t_kiv_err kivdb_removefile(const char* pathname);                                    // 4
    virtual void kivdb_removefolder(short path);                                                 // 5
    // Start and end share no token and return nothing, so the caller has to pair them itself,
    // early returns included.
    virtual void kivdb_transaction_start();                                                      // 6
    virtual void kivdb_transaction_end();                                                        // 7
    virtual void kivdb_update_setready(t_atom_long ready);                                       // 8
    // No forwarder below reaches this slot, but removing it would shift its successors, moving
    // kivdb_user_singleton_add from 10 to 9.
    virtual void kivdb_user_singleton_import(_atomarray* names);                                 // 9
    virtual void kivdb_user_singleton_add(const char* pathname);                                 // 10
    virtual void kivdb_user_singleton_remove(const char* pathname);                              // 11
    virtual t_atom_long kivdb_user_singleton_exists(const char* pathname);                       // 12
    // Also without a forwarder; it holds slot 13 so that kivdb_getlistener stays at 14.
    virtual void* kivdb_user_singleton_getall();                                                 // 13
    virtual object* kivdb_getlistener();                                                         // 14
    virtual t_kiv_err kivdb_search(_dictionary* result, const _dictionary* query);               // 15

protected:
    // Protected, so deleting through an interface pointer from outside does not compile, which
    // fits ownership staying with the installer. Non-virtual, so no destructor entry takes a place
    // in the virtual table and the first operation stays slot 0.
    ~interface_kivdb() = default;
};

// The font queries give usable values even without an application, Arial at 12, while the two
// define operations have no effect until one is installed.
class interface_preferences {
public:
    virtual symbol* preferences_getdefaultfontname();                                            // 0
    virtual symbol* preferences_getsystemfontname();                                             // 1
    virtual double preferences_getdefaultfontsize();                                             // 2
    virtual t_kiv_err preferences_attr_gettemplate_enum(object* x, void* attr, t_atom_long* argc, atom** argv); // 3
    virtual void preferences_define(const char* name, const char* type, const char* label, const char* style,
                                    const char* category, t_atom_long order, method getter, method setter,
                                    t_atom_long flags);                                          // 4
    // The forwarder passes ptr as a bare address, so if an implementation keeps it, the storage
    // behind it has to live as long.
    virtual void preferences_defineoption(const char* name, const char* label, const char* category, char* ptr,
                                          method changed, t_atom_long flags);                    // 5

protected:
    ~interface_preferences() = default;
};

// Failure takes two forms: project_object_locatefile returns an error code, while the fallbacks of
// the others return 0 or null, which a caller has to check for.
class interface_project {
public:
    virtual short project_getdefaultpotentialvol(bool create);                                   // 0
    // 0 when the project found the file; name, path and type then describe it.
    virtual t_kiv_err project_object_locatefile(object* project, char* name, short* path, t_fourcc* type,
                                                const t_fourcc* typelist, t_atom_long numtypes,
                                                t_atom_long flags);                              // 1
    virtual object* project_newfrompatcherdictionary(object* patcher, _dictionary* d);           // 2
    virtual object* project_newfromdevicepatcher(symbol* name, object* patcher);                 // 3
    virtual short project_getpackagepath(const char* name);                                      // 4

protected:
    ~interface_project() = default;
};

// File operations address a collective by a short volume id, path and entry queries by its object;
// xpcoll_fromvolid and xpcoll_getvol go between the two.
class interface_xpcoll {
public:
    // 0 when found.
    virtual short xpcoll_filesearch(const char* name, short path, short* outpath, t_fourcc* outtype,
                                    const t_fourcc* typelist, short numtypes, char* outname);    // 0
    virtual object* xpcoll_fromvolid(short vol);                                                 // 1
    virtual short xpcoll_getpath(object* collective);                                            // 2
    virtual short xpcoll_getvol(object* collective);                                             // 3
    virtual short xpcoll_gettemppath_forinstance(object* collective);                            // 4
    // The type count is a short here but a t_atom_long in project_object_locatefile, so a count
    // passed on from there has to fit in 16 bits.
    virtual t_kiv_err xpcoll_gettype(const char* name, short vol, const t_fourcc* typelist, short numtypes,
                                     t_fourcc* outtype);                                         // 5
    virtual t_kiv_err xpcoll_openfile(const char* name, short vol, _filestruct** out, short perm); // 6
    virtual t_atom_long xpcoll_sourcetype(char* name, short vol);                                // 7
    // After an error the name buffer may be unwritten, as it is with the fallback, so do not read
    // it as a string.
    virtual t_kiv_err xpcoll_voltoname(short vol, char* name);                                   // 8
    // The volume comes last, after the class name, whereas kivcore_external_load takes its path
    // before the class name.
    virtual t_kiv_err xpcoll_extload(char* name, symbol* classname, short vol);                  // 9
    virtual object* xpcoll_getnamedentry(object* collective, symbol* name);                      // 10

protected:
    ~interface_xpcoll() = default;
};

// Store the implementation (null: the kernel's own answers); the caller keeps ownership.
void set_kivdb_interface(interface_kivdb* implementation);
// Each setter fills one slot, so an object implementing several interfaces has to be passed to
// each matching setter.
void set_preferences_interface(interface_preferences* implementation);
void set_project_interface(interface_project* implementation);
void set_xpcoll_interface(interface_xpcoll* implementation);

// Kernel code calls these functions and does not hold an interface pointer, so replacing an
// implementation needs no change at the call sites.
t_kiv_err interface_kivdb_addfile(const char* pathname, t_atom_long* id);
t_kiv_err interface_kivdb_addfolder(short path);
void interface_kivdb_enablenotifications(t_atom_long on);
void interface_kivdb_pathname_conform(const char* in, char* out);
t_kiv_err interface_kivdb_removefile(const char* pathname);
void interface_kivdb_removefolder(short path);
void interface_kivdb_transaction_start();
void interface_kivdb_transaction_end();
void interface_kivdb_update_setready(t_atom_long ready);
void interface_kivdb_user_singleton_add(const char* pathname);
void interface_kivdb_user_singleton_remove(const char* pathname);
t_atom_long interface_kivdb_user_singleton_exists(const char* pathname);
object* interface_kivdb_getlistener();
t_kiv_err interface_kivdb_search(_dictionary* result, const _dictionary* query);

symbol* interface_preferences_getdefaultfontname();
symbol* interface_preferences_getsystemfontname();
double interface_preferences_getdefaultfontsize();
t_kiv_err interface_preferences_attr_gettemplate_enum(object* x, void* attr, t_atom_long* argc, atom** argv);
void interface_preferences_define(const char* name, const char* type, const char* label, const char* style,
                                  const char* category, t_atom_long order, method getter, method setter,
                                  t_atom_long flags);
void interface_preferences_defineoption(const char* name, const char* label, const char* category, char* ptr,
                                        method changed, t_atom_long flags);

// True while the application's project interface is installed.
bool interface_project_installed();
// Passing true for create is no guarantee of a volume: without an application the answer is still
// 0.
short interface_project_getdefaultpotentialvol(bool create);
t_kiv_err interface_project_object_locatefile(object* project, char* name, short* path, t_fourcc* type,
                                              const t_fourcc* typelist, t_atom_long numtypes, t_atom_long flags);
// Test the result of this and the next call; both give null when no project interface is
// installed.
object* interface_project_newfrompatcherdictionary(object* patcher, _dictionary* d);
object* interface_project_newfromdevicepatcher(symbol* name, object* patcher);
short interface_project_getpackagepath(const char* name);

// The 16-bit answer widened with its sign.
t_atom_long interface_xpcoll_filesearch(const char* name, short path, short* outpath, t_fourcc* outtype,
                                        const t_fourcc* typelist, short numtypes, char* outname);
object* interface_xpcoll_fromvolid(short vol);
short interface_xpcoll_getpath(object* collective);
short interface_xpcoll_getvol(object* collective);
short interface_xpcoll_gettemppath_forinstance(object* collective);
t_kiv_err interface_xpcoll_gettype(const char* name, short vol, const t_fourcc* typelist, short numtypes,
                                   t_fourcc* outtype);
// The fallback stores null in out when it fails, but an overriding implementation may not, so
// decide on the returned code.
t_kiv_err interface_xpcoll_openfile(const char* name, short vol, _filestruct** out, short perm);
t_atom_long interface_xpcoll_sourcetype(char* name, short vol);
t_kiv_err interface_xpcoll_voltoname(short vol, char* name);
t_kiv_err interface_xpcoll_extload(char* name, symbol* classname, short vol);
// Null without an application, as is interface_xpcoll_fromvolid; when chaining the two, check the
// collective before passing it on.
object* interface_xpcoll_getnamedentry(object* collective, symbol* name);
