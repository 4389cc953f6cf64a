// What the kernel asks of the file panels, the key and mouse state, the preferences store and
// the collectives.
#include "shell/kernel_interfaces.h"

#include "filedialogs/file_dialogs.h"
#include "kiv/collective.h"
#include "kiv/jdialog.h"
#include "objects/app_interfaces_files.h"
#include "objects/app_interfaces_ui.h"
#include "prefs/preferences.h"
#include "shell/key_state.h"

namespace kiv::app {
namespace {

// The file-dialog layer.
class BridgeDialogs final : public interface_dialog {
public:
    // The leading :: picks the global function. Without it the call would find this method itself,
    // which has the same name and parameters, and recurse without end; the same holds for the
    // other forwarding methods below.
    short open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* typelist, short numtypes) override
    {
        return ::open_dialog(name, path, type, typelist, numtypes);
    }
    void saveas_promptset(const char* prompt) override { ::saveas_promptset(prompt); }
    // The global function takes a number, so true goes on as 1 and false as 0.
    void saveas_autoextension(bool on) override { ::saveas_autoextension(on ? 1 : 0); }
    void saveas_setselectedtype(t_fourcc type) override { ::saveas_setselectedtype(type); }
    short saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* typelist,
                                short numtypes) override
    {
        return ::saveasdialog_extended(name, path, type, typelist, numtypes);
    }
    // Takes a file type list structure in place of an array and count of codes, and reports the
    // choice as a list entry instead of a bare type code.
    short saveasdialog_extended_filetypelist(char* name, short* path, t_filetypelist_entry* chosen,
                                             const t_filetypelist* types) override
    {
        return ::saveasdialog_extended_filetypelist(name, path, chosen, types);
    }
    short getfolder(short* path) override { return ::getfolder(path); }
    void dialog_setkey(t_fourcc key) override { ::dialog_setkey(key); }
};

// Each method converts the short or long that key_state.cpp returns to t_atom_long. The class
// keeps no state, so an answer is never remembered from one call to the next.
class BridgeInputState final : public input_state_interface {
public:
    t_atom_long CmdPeriodDown() override { return ::CmdPeriodDown(); }
    t_atom_long OptionKeyDown() override { return ::OptionKeyDown(); }
    t_atom_long ShiftKeyDown() override { return ::ShiftKeyDown(); }
    t_atom_long CmdKeyDown() override { return ::CmdKeyDown(); }
    t_atom_long AnyKeyDown() override { return ::AnyKeyDown(); }
    // A mask, not a yes or no: with all five modifiers down it is 256 + 512 + 1024 + 2048 + 4096 =
    // 7936, which still fits the short it comes back in.
    t_atom_long CurrentOptionKeysDown() override { return ::CurrentOptionKeysDown(); }
    t_atom_long IsKeyDown(short code) override { return ::IsKeyDown(code); }
    t_atom_long CtrlKeyDown() override { return ::CtrlKeyDown(); }
    t_atom_long AlphaLockDown() override { return ::AlphaLockDown(); }
    t_atom_long IsLeftMouseButtonDown() override { return ::IsLeftMouseButtonDown(); }
};

// Declarations go to the preferences store, which answers the constant font names and size too;
// the templates are the kernel's own answers.
class BridgePreferences final : public interface_preferences {
public:
    symbol* preferences_getdefaultfontname() override { return ::preferences_getdefaultfontname(); }
    symbol* preferences_getsystemfontname() override { return ::preferences_getsystemfontname(); }
    double preferences_getdefaultfontsize() override { return ::preferences_getdefaultfontsize(); }
    void preferences_define(const char* name, const char* type, const char* label, const char* style,
                            const char* category, t_atom_long attrflags, method getter, method setter,
                            t_atom_long flags) override
    {
        ::preferences_define(name, type, label, style, category, long(attrflags), getter, setter, long(flags));
    }
    void preferences_defineoption(const char* name, const char* label, const char* category, char* ptr,
                                  method changed, t_atom_long flags) override
    {
        ::preferences_defineoption(name, label, category, ptr, changed, long(flags));
    }
};

// The interface speaks of object pointers and the kernel functions of t_xpcoll. The cast changes
// only the type and checks nothing, so the caller must pass a real collective; null stays null.
t_xpcoll* bridge_collective(object* x)
{
    return reinterpret_cast<t_xpcoll*>(x);
}

// The collectives are the kernel's own.
class BridgeCollectives final : public interface_xpcoll {
public:
    // The caller's last argument has no name because it is not used. The search gets the address
    // of a local flag set to 0 instead, and whatever it writes there ends with this call.
    short xpcoll_filesearch(const char* name, short path, short* outpath, t_fourcc* outtype, const t_fourcc* typelist,
                            short numtypes, char*) override
    {
        short lowpriority = 0;
        return ::xpcoll_filesearch(name, path, outpath, outtype, typelist, numtypes, &lowpriority);
    }
    object* xpcoll_fromvolid(short vol) override { return reinterpret_cast<object*>(::xpcoll_fromvolid(vol)); }
    short xpcoll_getpath(object* collective) override { return ::xpcoll_getpath(bridge_collective(collective)); }
    short xpcoll_getvol(object* collective) override { return ::xpcoll_getvol(bridge_collective(collective)); }
    short xpcoll_gettemppath_forinstance(object* collective) override
    {
        return ::xpcoll_gettemppath_forinstance(bridge_collective(collective));
    }
    t_kiv_err xpcoll_gettype(const char* name, short vol, const t_fourcc* typelist, short numtypes,
                             t_fourcc* outtype) override
    {
        return ::xpcoll_gettype(name, vol, typelist, numtypes, outtype);
    }
    t_kiv_err xpcoll_openfile(const char* name, short vol, _filestruct** out, short perm) override
    {
        return ::xpcoll_openfile(name, vol, out, perm);
    }
    t_atom_long xpcoll_sourcetype(char* name, short vol) override { return ::xpcoll_sourcetype(name, vol); }
    t_kiv_err xpcoll_voltoname(short vol, char* name) override { return ::xpcoll_voltoname(vol, name); }
    t_kiv_err xpcoll_extload(char* name, symbol* classname, short vol) override
    {
        return ::xpcoll_extload(name, classname, vol);
    }
    // The kernel looks entries up by C string, so the symbol's text is passed on. A null symbol is
    // not dereferenced but becomes a null string, and the entry found is cast back to an object
    // pointer.
    object* xpcoll_getnamedentry(object* collective, symbol* name) override
    {
        return reinterpret_cast<object*>(
            ::xpcoll_getnamedentry(bridge_collective(collective), name ? name->name : nullptr));
    }
};

// The four classes add no data members, so one shared object of each is enough for all callers.
BridgeDialogs s_bridge_dialogs;
BridgeInputState s_bridge_input_state;
BridgeCollectives s_bridge_collectives;
BridgePreferences s_bridge_preferences;

}  // namespace

// Defined outside the unnamed namespace so that kernel_interfaces.cpp can link to them. The
// pointers refer to static objects, so they stay valid until static destruction and must not be
// deleted.
interface_dialog* dialog_interface() { return &s_bridge_dialogs; }
input_state_interface* input_state() { return &s_bridge_input_state; }
interface_xpcoll* xpcoll_interface() { return &s_bridge_collectives; }
interface_preferences* preferences_interface() { return &s_bridge_preferences; }

}  // namespace kiv::app
