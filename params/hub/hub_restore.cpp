// The restore protocol: values gathered between beginrestore and endrestore and applied at
// once in list order, with fallback values by device kind; the values dictionary and the blob.
#include "kiv/obex.h"
#include "kiv/jpatcher.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/core.h"
#include "kiv/attr.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/json.h"
#include "hub/hub_restore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "classes/method_call.h"
#include "hub/param_hub.h"
#include "kiv/jdevicefile.h"
#include "kiv/jretired.h"
#include "kiv/params.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/systhread.h"
#include "owner/param_owner.h"
#include "kiv/param_owner.h"
#include "values/param_atom_fix.h"
#include "values/param_values.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;
using Table = RestoreTable;

// Collects parameter values under their long names while a restore is open and applies them
// together at its end, in the order of the current parameter list. param_hub_beginrestore opens
// restore_table and puts in fallback values, the blob and dictionary readers overwrite entries in
// it, and param_hub_endrestore moves it to applying_table and sets the parameters. Without an open
// restore, a blob's values go straight to the owners. Saving gathers first, then writes automation
// values, the blob and file references. All of it shares the hub's HubState, and begin and end
// belong in pairs on the main thread.
constexpr t_atom_long kFileRefCode = 2310;
constexpr t_atom_long kEndPresetCode = 2309;

struct RestoreSyms {
    symbol* blob = gensym("blob");
    symbol* fileref = gensym("fileref");
    symbol* parameter_values = gensym("parameter_values");
    symbol* aqvdtype = gensym("###aqvdtype###");
    symbol* getplugdevice = gensym("getplugdevice");
    symbol* getparamvalue_typemanual = gensym("getparamvalue_typemanual");
    symbol* fileref_indecode = gensym("fileref_indecode");
    symbol* kivtilde_plugdevice = gensym("kivtilde_plugdevice");
};

const RestoreSyms& restore_syms()
{
    static const RestoreSyms s;
    return s;
}

// Where the hub's device runs: in a host device, in a kiv~ device, or neither (plain).
struct DeviceKind {
    bool host = false;
    bool kivtilde = false;
    bool plain() const { return !host && !kivtilde; }
};

DeviceKind device_kind(t_param_hub* x)
{
    DeviceKind k;
    object* device = nullptr;
    if (x->patcher)
        jpatcher_get_plugdevice(reinterpret_cast<t_jpatcher*>(x->patcher), &device);
    k.host = device && param_plugdevice_is_Arvo(device);
    k.kivtilde = !k.host && x->plug_device && object_classname(x->plug_device) == restore_syms().kivtilde_plugdevice;
    return k;
}

bool has_initial(const t_param_object* p)
{
    return p->parameter_initial_enable && p->initial_value && atomarray_getsize(p->initial_value) > 0;
}

bool hidden(const t_param_object* p)
{
    return p->parameter_invisible == kHidden;
}

bool processing_device(t_param_hub* x)
{
    void* type = nullptr;
    if (!x->patcher || object_obex_lookup(x->patcher, restore_syms().aqvdtype, &type) != 0)
        return false;
    // The obex slot holds the type code itself in place of a pointer, so it is cast and not
    // followed.
    return is_processing_aqvd_type(static_cast<t_fourcc>(reinterpret_cast<intptr_t>(type))) != 0;
}

// Decides which parameters beginrestore fills in itself. In kiv~ that is the visible ones and the
// hidden ones with an initial value. In a host it is none once an endrestore has run; before that
// it is those that keep a stored value, and others by their initial value, except visible ones in
// a processing device. A plain patcher uses initial values alone.
bool takes_fallback(t_param_hub* x, const t_param_object* p, const DeviceKind& kind)
{
    if (kind.kivtilde)
        return !hidden(p) || has_initial(p);
    if (kind.host) {
        if (x->state->restored_once)
            return false;
        if (param_object_keeps_stored_value(p))
            return true;
        if (processing_device(x) && !hidden(p))
            return false;
    }
    return has_initial(p);
}

// Prefers the enabled initial value, else asks the owner for its present one. An empty result is
// possible, and beginrestore then makes no entry.
std::vector<atom> fallback_value(const t_param_object* p)
{
    std::vector<atom> out;
    if (p->parameter_initial_enable && p->initial_value) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(p->initial_value, &ac, &av);
        out.assign(av, av + ac);
        return out;
    }
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_getvalueof(p->owner, &ac, &av) == 0 && av) {
        out.assign(av, av + ac);
        // The owner answers in real units, while apply_host_value takes the linear value, so an
        // automated parameter's number is converted before it goes into the table.
        if (!out.empty() && param_object_is_automated(p))
            atom_setfloat(out.data(), param_object_real2linear(p, atom_getfloat(out.data())));
    }
    sysmem_freeptr(av);
    return out;
}

// Copies of the atoms for a restore table: object atoms by the rule of the parameter's owner
// class, or as a value-object owner's without a parameter.
OwnedAtoms owned_copy(const t_param_object* p, std::vector<atom> raw)
{
    std::vector<atom> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        if (p)
            param_object_atomlist_fix_objects(p, 1, &raw[i], &out[i], 0);
        else
            param_utils_atom_fix_objects(&raw[i], &out[i]);
    return OwnedAtoms(std::move(out));
}

// Returns a copy of the list, since setting a value may run code that swaps or sorts the current
// set during the loop. The parameters themselves are not kept alive.
std::vector<t_param_object*> current_params(t_param_hub* x)
{
    return x->state->current ? x->state->current->params : std::vector<t_param_object*>{};
}

// v is the linear value. The automation value is stored first and the ramp's increment zeroed, so
// that a ramp under way does not add to it; the set then runs between the begin and end of setting
// state.
void apply_host_value(t_param_object* p, double v)
{
    auto* o = reinterpret_cast<object*>(p);
    p->parameter_automation_value = v;
    p->automation_ramp.increment = 0;
    param_begin_setting_state(o, 0, 1);
    // A counter and not a flag, so nested calls balance; it is raised only around the set and has
    // to come down by the same amount.
    std::atomic_ref<int32_t>(p->hub_update_suppress).fetch_add(1);
    param_object_parameter_setarvoval(p, v);
    std::atomic_ref<int32_t>(p->hub_update_suppress).fetch_sub(1);
    param_end_setting_state(o);
}

bool in_decode(t_param_object* p)
{
    void* v = nullptr;
    return object_obex_lookup(p, restore_syms().fileref_indecode, &v) == 0 && v;
}

void apply_fileref(t_param_object* p, symbol* path)
{
    if (in_decode(p))
        return;
    in_parameter_context(kFileRefCode | kWriteThrough, p, [p, path] {
        // A null path changes none of the stored fields, and the path already kept is sent to the
        // owner again.
        if (path) {
            char folder[MAX_PATH_CHARS] = "";
            char file[MAX_PATH_CHARS] = "";
            path_splitnames(path->name, folder, file);
            p->parameter_fileref_path = path;
            p->parameter_fileref_displaypath = path;
            p->parameter_fileref_displayname = gensym(file[0] ? file : folder);
        }
        atom a;
        atom_setsym(&a, path ? path : p->parameter_fileref_path);
        object_setvalueof(p->owner, 1, &a);
    });
}

bool automatable_now(const t_param_object* p)
{
    return p->parameter_type <= kParamEnum && p->parameter_index >= 0 && p->parameter_invisible == kAutomatedAndStored;
}

// Picks one of four ways to set the value, and the order matters: automatable parameters take the
// linear value first, then file references, then hidden ones as an attribute, and what remains
// goes to the owner. A hidden file parameter is therefore set by path, not through
// parameter_kivval. value must not be empty, as its first atom is read.
void apply_entry(t_param_object* p, std::vector<atom>& value, const DeviceKind& kind)
{
    if (automatable_now(p)) {
        apply_host_value(p, atom_getfloat(value.data()));
        return;
    }
    if (p->parameter_type == kParamFile && (hidden(p) || kind.host)) {
        apply_fileref(p, atom_gettype(value.data()) == atomtype_symbol ? atom_getsym(value.data()) : nullptr);
        return;
    }
    if (hidden(p)) {
        auto* o = reinterpret_cast<object*>(p);
        param_begin_setting_state(o, 0, 1);
        object_attr_setvalueof(p, param_syms().parameter_kivval, static_cast<long>(value.size()), value.data());
        param_end_setting_state(o);
        return;
    }
    object_setvalueof(p->owner, static_cast<t_atom_long>(value.size()), value.data());
}

// For a parameter without a table entry. Plain patchers leave it as it is, a file parameter sends
// its path again, a kiv~ device reapplies a visible numeric one's own value, and in a host the
// device is asked for the value it holds.
void apply_missing(t_param_object* p, const DeviceKind& kind)
{
    if (kind.plain())
        return;
    if (p->parameter_type == kParamFile) {
        apply_fileref(p, nullptr);
        return;
    }
    if (!kind.host) {
        if (p->parameter_type <= kParamEnum && !hidden(p))
            apply_host_value(p, param_object_real2linear(p, p->parameter_arvoval));
        return;
    }
    if (!automatable_now(p))
        return;
    object* device = param_object_get_plugdevice(p);
    atom arg;
    atom answer;
    atom_setlong(&arg, p->parameter_index);
    // Preset to a long, so an answer the device did not fill fails the float test below and the
    // parameter stays unchanged.
    atom_setlong(&answer, 0);
    if (device && object_method_typed(device, restore_syms().getparamvalue_typemanual, 1, &arg, &answer) == 0 &&
        atom_gettype(&answer) == atomtype_float) {
        const double v = atom_getfloat(&answer);
        p->parameter_arvoval = param_object_linear2real(p, v);
        apply_host_value(p, v);
    }
}

// An Int or Enum blob value holds whole numbers: a float rounds half away from zero in single
// precision.
void round_for_type(const t_param_object* p, std::vector<atom>& value)
{
    if (p->parameter_type != kParamInt && p->parameter_type != kParamEnum)
        return;
    for (atom& a : value)
        if (atom_gettype(&a) == atomtype_float) {
            const float f = static_cast<float>(atom_getfloat(&a));
            // 2.5 becomes 3.0 and is cut to 3; -2.5 becomes -3.0 and gives -3; -1.2 becomes -1.7
            // and is cut to -1.
            atom_setlong(&a, static_cast<t_atom_long>(f < 0 ? f - 0.5f : f + 0.5f));
        }
}

bool blob_stored(const t_param_object* p)
{
    return param_object_keeps_stored_value(p);
}

}  // namespace

void OwnedAtoms::release()
{
    // Frees the objects the atoms refer to, then empties the list, so a second release frees
    // nothing.
    param_utils_free_atom_objects(static_cast<long>(atoms_.size()), atoms_.data());
    atoms_.clear();
}

bool param_hub_restoring(const t_param_hub* x)
{
    return x->state->restore_table != nullptr;
}

// Replaces what the table holds under the name, so the last value recorded before endrestore wins,
// over a fallback too. The atoms' objects are copied, and av stays the caller's. False means that
// no restore is open or the name is null, and nothing was kept.
bool param_hub_record_restore(t_param_hub* x, symbol* name, long ac, const atom* av)
{
    if (!x->state->restore_table || !name)
        return false;
    (*x->state->restore_table)[name] = owned_copy(nullptr, std::vector<atom>(av, av + ac));
    return true;
}

void param_hub_beginrestore(t_param_hub* x)
{
    HubState& s = *x->state;
    const DeviceKind kind = device_kind(x);
    if (!systhread_ismainthread())
        cpost("param_hub_beginrestore should only be called from the main thread\n");
    // A begin inside an open or applying restore does not open a second table. It sets
    // restore_state to 1, which makes endrestore run one more pass; during that pass, state 2, it
    // only posts.
    if (s.restore_table || s.applying_table) {
        if (s.restore_state == 2)
            cpost(s.restore_table ? "param hub restore -- recursive restore: THIS IS BAD\n"
                                  : "param hub restore -- recursive restore (inrestore): THIS IS BAD\n");
        else
            s.restore_state = 1;
        return;
    }
    s.restore_table = new Table;
    for (t_param_object* p : current_params(x)) {
        if (!p->owner)
            continue;
        p->hub_restored = 0;
        if (!takes_fallback(x, p, kind))
            continue;
        std::vector<atom> value = fallback_value(p);
        if (!value.empty())
            (*s.restore_table)[p->parameter_longname] = owned_copy(p, std::move(value));
    }
}

void param_hub_endrestore(t_param_hub* x)
{
    HubState& s = *x->state;
    const DeviceKind kind = device_kind(x);
    if (!systhread_ismainthread())
        cpost("param_hub_endrestore should only be called from the main thread\n");
    // The end that matches a begin made while values were being applied lands here with a state
    // other than 0 and returns silently.
    if (!s.restore_table) {
        if (s.restore_state == 0)
            cpost("param_hub_endrestore called without begin: THIS IS BAD\n");
        return;
    }
    // The table moves aside before anything is applied: param_hub_restoring turns false, and a
    // value recorded by an owner's code cannot change the map while entries are being read from
    // it.
    s.applying_table = s.restore_table;
    s.restore_table = nullptr;
    s.restored_once = true;
    for (t_param_object* p : current_params(x)) {
        if (object_isnogood(p) || !p->owner)
            continue;
        p->hub_restored = 1;
        auto found = s.applying_table->find(p->parameter_longname);
        if (found != s.applying_table->end() && !found->second.empty())
            apply_entry(p, found->second.atoms(), kind);
        else
            apply_missing(p, kind);
    }
    delete s.applying_table;
    s.applying_table = nullptr;
    s.blob_in.clear();
    s.has_blob_in = false;
    // A begin arrived in the meantime, so everything is done once more. State 2 stops a further
    // begin from asking for a third pass: the state goes 1, 2, 0. The second pass records no
    // values from the caller, and in a host it takes no fallbacks either, as restored_once is set,
    // so apply_missing reads the device.
    if (s.restore_state == 1) {
        s.restore_state = 2;
        if (s.current)
            param_hub_sort(*s.current);
        param_hub_beginrestore(x);
        param_hub_endrestore(x);
        s.restore_state = 0;
    }
}

void param_hub_endrestorepreset(t_param_hub* x)
{
    eventcontext_begin(kParameterContextKind, kEndPresetCode | kWriteThrough, 0, x->plug_device);
    param_hub_endrestore(x);
    eventcontext_end();
}

void param_hub_endrestorepreset_invalid(t_param_hub* x)
{
    HubState& s = *x->state;
    if (!s.restore_table)
        return;
    // Dropped without being applied: the parameters keep their values and restored_once stays as
    // it was.
    delete s.restore_table;
    s.restore_table = nullptr;
    s.blob_in.clear();
    s.has_blob_in = false;
}


// Builds long name to value for the active parameters that keep a stored value, or null when none
// has one; the caller owns the result. What is written is the cached blob_value, first refreshed
// from the open restore table if the value is still to be applied, and from the owner if nothing
// is cached or parameter_noblobcache is set.
t_dictionary* param_hub_getblob_dictionary(t_param_hub* x)
{
    t_dictionary* d = nullptr;
    for (t_param_object* p : current_params(x)) {
        if (!p->owner || !blob_stored(p) || p->parameter_bogus != kActive)
            continue;
        systhread_mutex_lock(p->blob_lock);
        if (x->state->restore_table && !p->hub_restored) {
            auto found = x->state->restore_table->find(p->parameter_longname);
            if (found != x->state->restore_table->end() && !found->second.empty()) {
                std::vector<atom> value = found->second.atoms();
                // The lock guards blob_value. It is released while new atoms are made, since that
                // may call other code, and the old value is looked at again once the lock is held.
                systhread_mutex_unlock(p->blob_lock);
                t_atomarray* fresh = param_object_owned_atomarray(p, static_cast<long>(value.size()), value.data());
                systhread_mutex_lock(p->blob_lock);
                if (p->blob_value)
                    object_free(p->blob_value);
                p->blob_value = fresh;
            }
        }
        if (!p->blob_value || p->parameter_noblobcache) {
            systhread_mutex_unlock(p->blob_lock);
            t_atom_long ac = 0;
            atom* av = nullptr;
            object_getvalueof_ext(p->owner, &ac, &av, nullptr);
            t_atomarray* fresh = av ? param_object_owned_atomarray(p, static_cast<long>(ac), av) : nullptr;
            sysmem_freeptr(av);
            systhread_mutex_lock(p->blob_lock);
            if (fresh) {
                if (p->blob_value)
                    object_free(p->blob_value);
                p->blob_value = fresh;
            }
        }
        long ac = 0;
        atom* av = nullptr;
        std::vector<atom> value;
        if (p->blob_value) {
            atomarray_getatoms(p->blob_value, &ac, &av);
            // av points into blob_value, so the atoms are copied before the lock is released.
            value.assign(av, av + ac);
        }
        systhread_mutex_unlock(p->blob_lock);
        if (value.empty())
            continue;
        if (!d)
            d = dictionary_new();
        // The dictionary owns what it holds: copies of the blob value's objects.
        param_object_atomlist_fix_objects(p, static_cast<long>(value.size()), value.data(), value.data(), 0);
        dictionary_appendatoms(d, p->parameter_longname, static_cast<long>(value.size()), value.data());
    }
    return d;
}

void param_hub_setblob_dictionary(t_param_hub* x, t_dictionary* d)
{
    if (!d)
        return;
    Table temporary;
    // With a restore open the values wait in its table for endrestore; without one they go into a
    // temporary table and are set at the end of this function.
    Table& target = x->state->restore_table ? *x->state->restore_table : temporary;
    for (t_param_object* p : current_params(x)) {
        if (!blob_stored(p))
            continue;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, p->parameter_longname, &ac, &av) != 0 || ac < 1)
            continue;
        // Lists, strings and dictionaries of d are copied: d may go before the restore applies them.
        std::vector<atom> value(static_cast<size_t>(ac));
        param_object_atomlist_fix_objects(p, ac, av, value.data(), 0);
        round_for_type(p, value);
        target[p->parameter_longname] = OwnedAtoms(std::move(value));
    }
    if (&target != &temporary)
        return;
    for (t_param_object* p : current_params(x)) {
        auto found = temporary.find(p->parameter_longname);
        if (p->owner && blob_stored(p) && found != temporary.end())
            object_setvalueof(p->owner, static_cast<t_atom_long>(found->second.atoms().size()), found->second.atoms().data());
    }
}

// *data points into the hub's blob_out: it holds until the next call, and the caller copies it and
// does not free it. An empty or failed result answers -1 and leaves *data null.
t_kiv_err param_hub_getblob(t_param_hub* x, const char** data, size_t* size)
{
    HubState& s = *x->state;
    s.blob_out.clear();
    if (!data || !size)
        return -1;
    *data = nullptr;
    *size = 0;
    // During a restore the bytes given to setblob are returned unchanged, not built again from the
    // values.
    if (s.restore_table && s.has_blob_in) {
        s.blob_out = s.blob_in;
    } else {
        t_dictionary* d = param_hub_getblob_dictionary(x);
        if (!d)
            return -1;
        t_handle h = nullptr;
        const t_kiv_err err = dictionary_serializeblob(d, &h);
        if (err == 0 && h && *h)
            s.blob_out.assign(*h, *h + sysmem_handlesize(h));
        if (h)
            sysmem_freehandle(h);
        object_free(d);
    }
    if (s.blob_out.empty())
        return -1;
    *data = s.blob_out.data();
    *size = s.blob_out.size();
    return 0;
}

t_kiv_err param_hub_setblob(t_param_hub* x, const char* data, size_t size)
{
    HubState& s = *x->state;
    if (!data || size == 0)
        return 0;
    if (s.restore_table) {
        s.blob_in.assign(data, data + size);
        s.has_blob_in = true;
    }
    // The reader takes NUL-terminated text: the host's bytes never are, so they are copied.
    std::string text(data, size);
    t_dictionary* d = dictionary_new();
    s.blob_setting = true;
    if (d && dictionary_deserializeblob(d, static_cast<t_atom_long>(text.size()), text.c_str()) == 0)
        param_hub_setblob_dictionary(x, d);
    if (d)
        object_free(d);
    s.blob_setting = false;
    return 0;
}

void param_hub_blobtest(t_param_hub* x)
{
    param_hub_beginrestore(x);
    const char* data = nullptr;
    size_t size = 0;
    if (param_hub_getblob(x, &data, &size) == 0) {
        // Copied because data points into blob_out, which the next getblob clears.
        const std::vector<char> bytes(data, data + size);
        param_hub_setblob(x, bytes.data(), bytes.size());
    }
    param_hub_endrestore(x);
}

t_kiv_err param_hub_save_params_todictionary(t_param_hub* x, t_dictionary* d)
{
    if (!x || !d)
        return -1;
    // A full gather and swap come first, so that what is saved below is read from the fresh set,
    // and so is what a caller reads next.
    param_hub_gather(x, 1);
    param_hub_swap_data(x);
    if (const HubData* cur = x->state->current)
        for (const t_param_object* p : cur->automatable)
            if (p)
                dictionary_appendfloat(d, p->parameter_longname, p->owner ? p->parameter_automation_value : 0.0);
    if (t_dictionary* blob = param_hub_getblob_dictionary(x))
        dictionary_appenddictionary(d, restore_syms().blob, reinterpret_cast<object*>(blob));
    t_dictionary* files = nullptr;
    for (t_param_object* p : current_params(x)) {
        if (p->parameter_type != kParamFile || !p->owner)
            continue;
        object* device = nullptr;
        object_parameter_getplugdevice(p->owner, &device);
        // The same condition as in apply_entry: hidden file parameters, or those in a host device,
        // are restored by path.
        if (!hidden(p) && !(device && param_plugdevice_is_Arvo(device)))
            continue;
        if (!files)
            files = dictionary_new();
        dictionary_appendsym(files, p->parameter_longname, p->parameter_fileref_path ? p->parameter_fileref_path : param_syms().empty);
    }
    if (files)
        dictionary_appenddictionary(d, restore_syms().fileref, reinterpret_cast<object*>(files));
    return 0;
}

// Fills the table in three rounds, numbers, blob, file references, and a later round overwrites an
// earlier one for the same name. Once begun, no path returns before endrestore, which would
// otherwise leave the table open and the next begin counted as nested.
t_kiv_err param_hub_restore_params_fromdictionary(t_param_hub* x, t_dictionary* d)
{
    if (!x || !d)
        return -1;
    param_hub_beginrestore(x);
    if (const HubData* cur = x->state->current)
        for (t_param_object* p : cur->automatable) {
            double v = 0;
            if (!p || !dictionary_hasentry(d, p->parameter_longname) || dictionary_getfloat(d, p->parameter_longname, &v) != 0)
                continue;
            atom a;
            atom_setfloat(&a, param_object_clip_and_step(p, v));
            param_hub_record_restore(x, p->parameter_longname, 1, &a);
        }
    object* blob = nullptr;
    if (dictionary_getdictionary(d, restore_syms().blob, &blob) == 0 && blob)
        param_hub_setblob_dictionary(x, reinterpret_cast<t_dictionary*>(blob));
    object* files = nullptr;
    if (dictionary_getdictionary(d, restore_syms().fileref, &files) == 0 && files)
        for (t_param_object* p : current_params(x)) {
            atom a;
            if (p->parameter_type == kParamFile &&
                dictionary_getatom(reinterpret_cast<t_dictionary*>(files), p->parameter_longname, &a) == 0)
                param_hub_record_restore(x, p->parameter_longname, 1, &a);
        }
    param_hub_endrestore(x);
    return 0;
}

t_kiv_err param_hub_appendtodictionary_value(t_param_hub* x, t_dictionary* d)
{
    if (!d)
        return -1;
    t_dictionary* values = dictionary_new();
    if (!values || param_hub_save_params_todictionary(x, values) != 0) {
        if (values)
            object_free(values);
        return -1;
    }
    dictionary_appenddictionary(d, restore_syms().parameter_values, reinterpret_cast<object*>(values));
    return 0;
}

t_kiv_err param_hub_restorefromdictionary_value(t_param_hub* x, t_dictionary* d)
{
    object* values = nullptr;
    if (!d || dictionary_getdictionary(d, restore_syms().parameter_values, &values) != 0 || !values)
        return -1;
    // The restore walks the current lists, so they are rebuilt if none was gathered yet or an
    // automatable parameter is bogus.
    bool stale = !param_hub_has_gathered(x);
    if (const HubData* cur = x->state->current)
        for (const t_param_object* p : cur->automatable)
            stale = stale || (p && is_bogus(p));
    if (stale) {
        param_hub_gather(x, 1);
        param_hub_swap_data(x);
    }
    return param_hub_restore_params_fromdictionary(x, reinterpret_cast<t_dictionary*>(values));
}

t_kiv_err hub_dictionary_tojson(t_handle* out, const std::function<t_kiv_err(t_dictionary*)>& fill)
{
    // A handle already in *out would be lost, so it is refused. On success the caller owns the new
    // one; when writing fails *out stays null and a handle made on the way is freed.
    if (!out || *out)
        return -1;
    t_dictionary* d = dictionary_new();
    t_handle h = nullptr;
    const bool written = d && fill(d) == 0 && dictionary_serializeblob(d, &h) == 0 && h;
    if (d)
        object_free(d);
    if (!written) {
        if (h)
            sysmem_freehandle(h);
        return -1;
    }
    *out = h;
    return 0;
}

t_kiv_err hub_dictionary_fromjson(const char* text, const std::function<t_kiv_err(t_dictionary*)>& apply)
{
    t_dictionary* d = text ? dictionary_fromjson(text) : nullptr;
    if (!d)
        return -1;
    const t_kiv_err err = apply(d);
    // Freed as soon as apply returns, so apply has to copy whatever it keeps.
    object_free(d);
    return err;
}

t_kiv_err param_hub_save_params_tojson(t_param_hub* x, t_handle* out)
{
    return hub_dictionary_tojson(out, [x](t_dictionary* d) { return param_hub_save_params_todictionary(x, d); });
}

t_kiv_err param_hub_restore_params_fromjson(t_param_hub* x, const char* text)
{
    return hub_dictionary_fromjson(text, [x](t_dictionary* d) { return param_hub_restore_params_fromdictionary(x, d); });
}

void param_hub_backtodefault_selected(t_param_hub* x, t_atom_long ac, atom* av)
{
    HubData* cur = x->state->current;
    if (!cur)
        return;
    param_hub_sort(*cur);
    for (t_param_object* p : std::vector<t_param_object*>(cur->params)) {
        if (!p->owner || !has_initial(p))
            continue;
        // No arguments select every parameter with an initial value; otherwise an argument has to
        // be the owner or its box.
        bool taking_part = ac <= 0;
        for (t_atom_long i = 0; i < ac && !taking_part; ++i) {
            void* o = atom_getobj(av + i);
            taking_part = o && (o == p->owner || o == box_of(p->owner));
        }
        if (!taking_part)
            continue;
        long n = 0;
        atom* value = nullptr;
        atomarray_getatoms(p->initial_value, &n, &value);
        std::vector<atom> copy(value, value + n);
        object_attr_setvalueof(p, param_syms().parameter_kivval, n, copy.data());
    }
}

void param_hub_backtodefault(t_param_hub* x)
{
    param_hub_backtodefault_selected(x, 0, nullptr);
}

void param_hub_restore_addmethods(kivclass* c)
{
    hub_add_methods(c, {
        {as_method(&param_hub_beginrestore), "beginrestore"},
        {as_method(&param_hub_endrestore), "endrestore"},
        {as_method(&param_hub_endrestorepreset), "endrestorepreset"},
        {as_method(&param_hub_endrestorepreset_invalid), "endrestorepreset_invalid"},
        {as_method(&param_hub_save_params_todictionary), "saveparamstodictionary"},
        {as_method(&param_hub_restore_params_fromdictionary), "restoreparamsfromdictionary"},
        {as_method(&param_hub_appendtodictionary_value), "getvaluedictionary"},
        {as_method(&param_hub_restorefromdictionary_value), "setvaluedictionary"},
        {as_method(&param_hub_save_params_tojson), "saveparamstojson"},
        {as_method(&param_hub_restore_params_fromjson), "restoreparamsfromjson"},
        {as_method(&param_hub_getblob), "getblob"},
        {as_method(&param_hub_setblob), "setblob"},
        {as_method(&param_hub_blobtest), "blobtest"},
        {as_method(&param_hub_backtodefault), "backtodefault"},
        {as_method(&param_hub_backtodefault_selected), "backtodefault_selected"},
    });
}

void param_hub_restore_free(t_param_hub* x)
{
    // Open values are dropped, not applied; null afterwards makes param_hub_restoring answer
    // false.
    delete x->state->restore_table;
    x->state->restore_table = nullptr;
    delete x->state->applying_table;
    x->state->applying_table = nullptr;
}

}  // namespace kiv::params
