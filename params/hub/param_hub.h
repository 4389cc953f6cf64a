// The parameter hub of a hub-holding patcher: its parameter sets, its name table and the
// operations the registration, the tick and the patcher call.
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub_banks.h"
#include "hub/hub_host.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "param/param_internal.h"

namespace kiv::params {

// A value a host sent for the parameter at an index, or for a long name when name is set.
// By index, the parameter that had the index then and its long name, compared only: the
// value goes to that parameter wherever it is when the value is applied.
struct HostValue {
    HostValueKind kind;
    t_atom_long index;
    symbol* name;
    t_atom_long flag;
    double value;
    double time;
    double duration;
    t_atom_long extra;
    const t_param_object* target = nullptr;
    symbol* target_name = nullptr;
};

// Restored atoms that own the objects they hold: copies made for them, freed with them.
class OwnedAtoms {
public:
    OwnedAtoms() = default;
    explicit OwnedAtoms(std::vector<atom> atoms) : atoms_(std::move(atoms)) {}
    OwnedAtoms(OwnedAtoms&& other) noexcept : atoms_(std::exchange(other.atoms_, {})) {}
    OwnedAtoms& operator=(OwnedAtoms&& other) noexcept
    {
        if (this != &other) {
            release();
            atoms_ = std::exchange(other.atoms_, {});
        }
        return *this;
    }
    OwnedAtoms(const OwnedAtoms&) = delete;
    OwnedAtoms& operator=(const OwnedAtoms&) = delete;
    ~OwnedAtoms() { release(); }
    std::vector<atom>& atoms() { return atoms_; }
    bool empty() const { return atoms_.empty(); }

private:
    void release();
    std::vector<atom> atoms_;
};
using RestoreTable = std::map<symbol*, OwnedAtoms>;

// Texts handed to a host, kept until the next call that answers them.
struct HostTexts {
    std::vector<std::string> text;
    std::vector<const char*> cache;
};

// One parameter set: the sorted list, the automatable parameters by index.
struct HubData {
    bool has_list = false;
    std::vector<t_param_object*> params;
    std::vector<t_param_object*> automatable;
    t_atom_long automatable_count = -1;
    t_atom_long fileref_count = -1;
    // The active File parameters, in list order.
    std::vector<t_param_object*> filerefs;
    // The host's remote-control objects ([0]) and modulation objects ([1]) of the device, by
    // their "lastindex"; a freed one leaves a null entry.
    std::vector<object*> remotelikes[2];
    t_atom_long remotelike_count[2] = {-1, -1};
    bool attached = false;
};

struct HubState {
    HubData a;
    HubData b;
    HubData* current = nullptr;
    // Long names of parameters that turned bogus while logging; null when not logging.
    t_hashtab* deletion_log = nullptr;
    // Pending-value capacity at the last gather.
    size_t pending_capacity = 0;
    BankList banks;
    bool banks_made = false;
    t_qelem* banks_qelem = nullptr;
    // The "parameters" dictionary of the loaded patcher; its entries are used up as boxes load.
    t_dictionary* saved_parameters = nullptr;
    // Restores: values by long name while open, then while applied.
    RestoreTable* restore_table = nullptr;
    RestoreTable* applying_table = nullptr;
    int restore_state = 0;
    bool restored_once = false;
    std::vector<char> blob_in;
    bool has_blob_in = false;
    std::vector<char> blob_out;
    bool blob_setting = false;
    // Parameters whose values moved since the last tick, one entry per hub slot; guarded by lock.
    std::recursive_mutex lock;
    // Guards what a written value's automation record is decided by: `current`, the size of its
    // automatable list and the parameters' indexes. Taken last and held for no call out: values
    // are written under other parameters' locks, which a host thread holding `lock` may wait for.
    std::mutex record_lock;
    std::vector<t_param_object*> pending[2];
    int pending_active = 0;
    // What a host sends from a thread other than the main thread, applied by host_qelem on the
    // main thread: the latest value per index or name, in arrival order, and a tick.
    std::mutex host_lock;
    std::vector<HostValue> host_values;
    bool host_tick = false;
    t_qelem* host_qelem = nullptr;
    // Asks the host device for its parameters' automation states after a swap.
    t_qelem* states_qelem = nullptr;
    // The texts "getparamenumnames" and "getparamenumicons" answered last.
    HostTexts enum_names;
    HostTexts enum_icons;
    // The host device's state bits.
    t_atom_long device_state = 0;
};

struct t_param_hub {
    object ob;
    object* patcher;
    object* plug_interface;
    object* plug_device;
    t_param_object* focused;
    char owns_params;
    char highlander_scheduled;
    char visible_value_changed;
    t_qelem* valuechanged_qelem;
    object* banks_window;
    HubState* state;
    // The Parameters window, made on demand; its precise-number switch.
    object* params_window;
    char floatprecision;
};

// Methods of the hub class, each called with plain values.
struct HubMethod {
    method fn;
    const char* name;
};
void hub_add_methods(kivclass* c, std::initializer_list<HubMethod> methods);

// Registers the hub class ("param_hub" in "nobox"); the patcher layer then reaches hubs
// through its loadbang hook.
void param_hub_init();
t_param_hub* as_hub(object* o);

// The name table of the patcher ("__parameter_%p" in the namespace "parameter") and the
// reverse table bound to the same symbol; null when there is none.
symbol* param_object_patcher_to_hashtab_name(object* patcher);
t_hashtab* hub_name_table(object* patcher);
t_hashtab* hub_reverse_table(object* patcher);
symbol* reverse_key(const t_param_object* x);

// The values of a table, in table order.
template <typename T>
std::vector<T*> hub_table_values(t_hashtab* table)
{
    std::vector<T*> out;
    t_linklist* list = table ? hashtab_tolinklist(table, nullptr) : nullptr;
    if (!list)
        return out;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        out.push_back(static_cast<T*>(linklist_getindex(list, i)));
    linklist_chuck(list);
    return out;
}

// Ascending order, then long name byte-wise.
bool param_hub_param_before(const t_param_object* a, const t_param_object* b);
void param_hub_sort(HubData& d);

// Gathering into the set that is not current, and making it current.
void param_hub_gather(t_param_hub* x, t_atom_long full);
void param_hub_swap_data(t_param_hub* x);
// Prunes one bogus name, or every bogus name of the table (null or empty name).
void param_hub_prunename(t_param_hub* x, symbol* name);
// Takes the parameter out of both sets, the current and the one gathered for the next swap.
void param_hub_forget(t_param_hub* x, t_param_object* p);
void param_hub_substitute_curdata(t_param_hub* x, t_param_object* old, t_param_object* fresh);
t_atom_long param_hub_has_gathered(t_param_hub* x);
// Gathers and swaps when the hub never gathered.
void param_hub_gather_once(t_param_hub* x);
t_atom_long param_hub_hasparameters(t_param_hub* x);
void param_hub_quicksetup(t_param_hub* x);
// What a bogus parameter of the box path left for the box's new parameter, while a patcher
// loads or a "Paste Replace" runs: [long name, short name, order] and its value as an atom
// array object when it kept one; null otherwise. The caller owns the answer and the value.
t_atomarray* param_hub_get_cachedvals_for_boxpath(t_param_hub* x, symbol* path, t_dictionary** overrides);
void param_hub_highlander(t_param_hub* x);
void param_hub_delete_hash(object* patcher);
// A value of the parameter changed: tells the attached clients.
void param_hub_update_values_for_param(t_param_hub* x, t_param_object* p);
void param_hub_notify(t_param_hub* x, symbol* sender_name, symbol* message, void* sender, void* data);
// The hub's windows: "show_window", "showbankswindow", the "floatprecision" attribute; their
// notifications ("bankschanged", "free"), 1 when handled; freeing the Parameters window.
void param_hub_windows_addmethods(kivclass* c);
bool param_hub_windows_notify(t_param_hub* x, symbol* message, void* sender, void* data);
void param_hub_windows_free(t_param_hub* x);

// Automatable: a Float, Int or Enum parameter that is active and Automated and Stored.
bool hub_is_automatable(const t_param_object* p);
bool is_bogus(const t_param_object* p);

}  // namespace kiv::params
