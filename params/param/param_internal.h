// The parameter object of an object in parameter mode, kept in the object's extension.
#pragma once

#include <cstdint>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"

struct _jbox;

namespace kiv::params {

enum ParamType : t_atom_long { kParamFloat = 0, kParamInt = 1, kParamEnum = 2, kParamBlob = 3, kParamFile = 4 };
enum ParamBogus : int32_t { kActive = 0, kSwitchedOff = 1, kOwnerFreed = 2, kOwnerReplaced = 3 };
enum ModMode : int32_t { kModNone = 0, kModUnipolar = 1, kModBipolar = 2, kModAdditive = 3, kModAbsolute = 4 };
enum Visibility : char { kAutomatedAndStored = 0, kStoredOnly = 1, kHidden = 2 };
enum UnitStyle : int32_t { kUnitCustom = 9, kUnitNative = 10 };

constexpr long kMaxItems = 256;
constexpr t_atom_long kIntSpan = 255;

// A value moving towards a target: increment per millisecond, time of the last step and
// milliseconds left.
struct t_param_rampstate {
    double increment;
    double last_time;
    double remaining;
};

struct t_param_object {
    object ob;
    object* owner;
    char enabled;
    int32_t parameter_type;
    char parameter_type_enable;
    t_atom_long parameter_order;
    t_atom_long parameter_index;
    char parameter_linknames;
    symbol* parameter_longname;
    symbol* parameter_shortname;
    double parameter_mmin;
    double parameter_mmax;
    long enum_count;
    atom* enum_items;
    long icon_count;
    atom* enum_icons;
    double parameter_lmin;
    double parameter_lmax;
    double parameter_arvoval;
    t_atomarray* blob_value;
    t_systhread_mutex blob_lock;
    int32_t parameter_modmode;
    double parameter_modmin;
    double parameter_modmax;
    char parameter_initial_enable;
    t_atomarray* initial_value;
    int32_t parameter_unitstyle;
    double parameter_exponent;
    t_atom_long parameter_steps;
    double parameter_speedlim;
    char parameter_defer;
    symbol* parameter_units;
    symbol* parameter_info;
    object* holder_patcher;
    symbol* registration_key;
    int32_t parameter_bogus;
    char text_buffer[256];
    char initialized;
    char parameter_focus;
    symbol* parameter_annotation_name;
    char parameter_invisible;
    double previous_automation_value;
    int32_t hub_update_suppress;  // changed only atomically
    char varname_sync_guard;
    double parameter_automation_value;
    t_param_rampstate automation_ramp;
    double parameter_clipmodulation_value;
    t_param_rampstate clipmodulation_ramp;
    double parameter_parammodulation_value;
    t_param_rampstate parammodulation_ramp;
    int32_t parameter_automation_state;
    char tick_pending;
    char parameter_dirty;
    symbol* parameter_assignment_text_midi;
    symbol* parameter_assignment_text_key;
    symbol* parameter_assignment_text_macro;
    t_atom_long parameter_mapping_index;
    int32_t parameter_learning_mode;
    symbol* parameter_fileref_path;
    symbol* parameter_fileref_displaypath;
    symbol* parameter_fileref_displayname;
    symbol* saved_box_path;
    long saved_count;
    atom* saved_value;
    char in_abstraction;
    char notify_flag;
    double last_tick_time;
    object* timing_clock;
    object* defer_qelem;
    t_atom_long automation_clients;
    char hub_restored;
    t_critical tick_lock;
    char parameter_noblobcache;
    object* hub;
    char hub_attached;
    object* plug_device;
    char plug_device_cached;
    object* valueof_attr;
    char valueof_attr_cached;
    t_atom_long hub_slot;
    t_qelem* gesture_qelem;
    t_dictionary* abstraction_overrides;
    void (*tick_finish)(t_param_object*, double now);
};

// Names the parameter code compares, sends and stores under.
struct ParamSyms {
    symbol* parameter = gensym("_parameter");
    symbol* parameter_enable = gensym("parameter_enable");
    symbol* parameter_mappable = gensym("parameter_mappable");
    symbol* hasminmax = gensym("##parameter_hasminmax##");
    symbol* minmax = gensym("##parameter_minmax##");
    symbol* invisible = gensym("invisible");
    symbol* nobox = gensym("nobox");
    symbol* param_object = gensym("param_object");
    symbol* valueof = gensym("valueof");
    symbol* free = gensym("free");
    symbol* attr_modified = gensym("attr_modified");
    symbol* getname = gensym("getname");
    symbol* getplugdevice = gensym("getplugdevice");
    symbol* getlearningcolor = gensym("getlearningcolor");
    symbol* automappingindexexists = gensym("automappingindexexists");
    symbol* hub_key = gensym("_parameter_hub");
    symbol* patcher_key = gensym("#P");
    symbol* box_key = gensym("#B");
    symbol* dictionary_binding = gensym("#D");
    symbol* saved_object_attributes = gensym("saved_object_attributes");
    symbol* gettransactionname = gensym("gettransactionname");
    symbol* transactions = gensym("transactions");
    symbol* parameter_type = gensym("parameter_type");
    symbol* parameter_enum = gensym("parameter_enum");
    symbol* parameter_range = gensym("parameter_range");
    symbol* parameter_mmin = gensym("parameter_mmin");
    symbol* parameter_mmax = gensym("parameter_mmax");
    symbol* parameter_modmode = gensym("parameter_modmode");
    symbol* parameter_modrange = gensym("parameter_modrange");
    symbol* parameter_invisible = gensym("parameter_invisible");
    symbol* parameter_unitstyle = gensym("parameter_unitstyle");
    symbol* parameter_units = gensym("parameter_units");
    symbol* parameter_bogus = gensym("parameter_bogus");
    symbol* parameter_kivval = gensym("parameter_kivval");
    symbol* parameter_type_enable = gensym("parameter_type_enable");
    symbol* empty = gensym("");
};

const ParamSyms& param_syms();

// The registered parameter object class, or null before parameter_init (looked up each time:
// the kernel may have been restarted since the class was made).
kivclass* param_object_class();
// The object's parameter object, or null.
t_param_object* param_of(object* x);

// Registers the parameter object class with its attributes and methods.
void param_object_initclass();
// A new parameter object serving the owner, or null.
t_param_object* param_object_new(object* owner);
void param_object_free(t_param_object* x);
// The patcher of the object (a patcher is its own); null when there is none.
object* patcher_of(object* o);
// The box that holds the object (a user-interface box is its own); null when there is none.
::_jbox* box_of(object* o);
// Keeps the value and box path of a parameter whose owner goes, and marks it bogus.
void param_object_bogusify(t_param_object* x, object* owner);
// Removes a parameter that is being freed from the name tables of its hub holder.
void param_object_leave_tables(t_param_object* x);
// The owner's "valueof" attribute object, looked up once; null without owner.
object* param_object_get_valueof(t_param_object* x);
// The hub of the owner's hub holder, attached on first find; null without one.
object* param_object_get_hub(t_param_object* x);
// The plug device of the owner's patcher, asked once; null without one.
object* param_object_get_plugdevice(t_param_object* x);
// Whether the type and visibility keep the value as atoms (Stored Only numbers, Blobs and
// Files that are not Hidden, Files not in a host device).
bool param_object_keeps_stored_value(const t_param_object* x);
// False only for a Hidden parameter.
bool param_object_is_visible(const t_param_object* x);
// A Float, Int or Enum parameter with a host index that is Automated and Stored.
bool param_object_is_automated(const t_param_object* x);
// Whether the Parameters window shows the attribute of that name.
bool param_object_display_enabled(t_param_object* x, symbol* name);
// Notifications from the owner, the holder patcher and the hub.
void param_object_notify(t_param_object* x, symbol* sender_name, symbol* message, void* sender, void* data);

// The attribute setters with rules beyond storing, and the getters that answer for the type.
t_kiv_err param_object_parameter_type_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err param_object_parameter_mmin_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err param_object_parameter_mmax_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err param_object_parameter_mmin_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err param_object_parameter_mmax_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err param_object_parameter_enum_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err param_object_parameter_enum_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err param_object_parameter_range_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err param_object_parameter_range_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err param_object_parameter_modmode_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err param_object_parameter_modmode_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err param_object_parameter_invisible_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err param_object_parameter_invisible_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err param_object_parameter_unitstyle_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);

// Answers through the getter's count and atoms, allocating when the caller gave none.
t_kiv_err answer_long(t_atom_long* ac, atom** av, t_atom_long value);
t_kiv_err answer_float(t_atom_long* ac, atom** av, double value);
t_kiv_err answer_atoms(t_atom_long* ac, atom** av, long n, const atom* items);

// Runs a parameter event context of the code around fn.
template <typename Fn>
void in_parameter_context(t_atom_long code, t_param_object* x, Fn&& fn);

// Steps of parameter_init that other folders provide.
void parameter_symtab_init();
void parameter_helper_classes_init();
void parameter_api_init();
void parameter_map_classes_init();
// The class's defaults of parameter settings ("##parameter_prototype##" of its prototype
// dictionary), made when asked; null for a class without prototype. Replacing takes d.
t_dictionary* class_parameter_prototype(kivclass* c, bool create);
void class_parameter_prototype_replace(kivclass* c, t_dictionary* d);
// Gives a parameter class the "parameter_longname" attribute.
void add_longname_attr(kivclass* c);

}  // namespace kiv::params

#include "kiv/eventcontext.h"

namespace kiv::params {

constexpr t_atom_long kParameterContextKind = 9;

template <typename Fn>
void in_parameter_context(t_atom_long code, t_param_object* x, Fn&& fn)
{
    eventcontext_begin(kParameterContextKind, code, 0, x);
    fn();
    eventcontext_end();
}

}  // namespace kiv::params
