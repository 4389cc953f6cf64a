// The hub's banks: the list and its invariant, building from mapping indices or the saved form,
// inserts, edits, deletes and the host's bank queries.
#include "kiv/obex.h"
#include "kiv/jpatcher.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/attr.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "hub/hub_banks.h"

#include <algorithm>
#include <cstdio>

#include "classes/method_call.h"
#include "hub/param_hub.h"
#include "kiv/core.h"
#include "kiv/jaccess.h"
#include "kiv/post.h"
#include "kiv/qelem.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// Past the end of the list by more than this, an index is refused: each missing index would
// become a filler bank.
constexpr t_atom_long kMaxBankGap = 1024;
// No list grows past this many banks, whatever a saved file or a mapping index asks for.
constexpr t_atom_long kMaxBanks = 4096;

// Symbols are compared by pointer here, so each name is interned once and kept for the comparisons
// and dictionary calls below.
struct BankSyms {
    symbol* dash = gensym("-");
    symbol* parameterbanks = gensym("parameterbanks");
    symbol* index = gensym("index");
    symbol* name = gensym("name");
    symbol* parameters = gensym("parameters");
    symbol* bankschanged = gensym("bankschanged");
};

// The symbols are made on the first call, not when the program loads, and the language makes that
// first initialisation happen once even with several threads.
const BankSyms& bank_syms()
{
    static const BankSyms s;
    return s;
}

// In a runtime target the public edit functions change the list directly and do not ask a patcher
// controller for an undoable command.
bool any_runtime()
{
    return (kiv_target_flags_get() & KIV_TARGET_RUNTIME) != 0;
}

// Stands in for an index nobody has defined, so that the list has no gaps. The filler mark lets
// newbank_impl overwrite it in place instead of shifting it up.
Bank filler_bank(t_atom_long index)
{
    Bank b;
    b.index = index;
    b.name = param_syms().empty;
    b.slots.fill(bank_syms().dash);
    b.filler = 1;
    return b;
}

// Turns one atom into a slot name. Numbers become their text, so the long 12 gives "12" and the
// float 0.5 gives "0.5"; a null symbol or another type gives the dash that marks an empty slot.
symbol* slot_of_atom(const atom* a)
{
    char text[64];
    switch (atom_gettype(a)) {
    case atomtype_symbol:
        return atom_getsym(a) ? atom_getsym(a) : bank_syms().dash;
    case atomtype_long:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(atom_getlong(a)));
        return gensym(text);
    case atomtype_float:
        std::snprintf(text, sizeof text, "%g", atom_getfloat(a));
        return gensym(text);
    default:
        return bank_syms().dash;
    }
}

// Builds an unchecked bank; verify must still pass it. A negative index means "append": the list
// is contiguous from 0, so its size is the next free index.
Bank bank_from_arguments(const BankList& list, t_atom_long index, symbol* name, t_atom_long ac, const atom* av)
{
    Bank b;
    b.index = index < 0 ? static_cast<t_atom_long>(list.size()) : index;
    b.name = name ? name : param_syms().empty;
    // Slots without an atom get the dash, and atoms past the eighth are ignored.
    for (int i = 0; i < kBankSlots; ++i)
        b.slots[i] = i < ac && av ? slot_of_atom(av + i) : bank_syms().dash;
    return b;
}

// Compares names by symbol pointer and skips null entries. Before any data has been gathered
// nothing is found, and verify would then blank every named slot.
t_param_object* automatable_named(t_param_hub* x, symbol* name)
{
    if (const HubData* d = x->state->current)
        for (t_param_object* p : d->automatable)
            if (p && p->parameter_longname == name)
                return p;
    return nullptr;
}

// Checks a bank before it enters the list and repairs it in place, so callers pass a copy. Only a
// bad index refuses the bank; a name that cannot be used costs just its own slot, which becomes a
// dash.
bool verify(t_param_hub* x, object* requester, Bank& b, t_atom_long count)
{
    // With 3 banks, index 1027 still passes and 1028 does not. Index 4096 is refused whatever the
    // count, which also bounds the fillers that append_and_sort may add.
    if (b.index < 0 || b.index > count + kMaxBankGap || b.index >= kMaxBanks) {
        object_error(requester, "bad index for parameter bank");
        return false;
    }
    if (!b.name)
        b.name = param_syms().empty;
    // Null and empty names turn into dashes without a message; the messages below are for names
    // that were really given.
    for (symbol*& s : b.slots) {
        if (!s || s == param_syms().empty)
            s = bank_syms().dash;
        if (s == bank_syms().dash)
            continue;
        t_param_object* p = automatable_named(x, s);
        if (p && p->parameter_type <= kParamEnum)
            continue;
        if (p)
            object_post(requester, "parameter '%s' cannot be automated (nor in a bank)", s->name);
        else
            object_post(requester, "parameter '%s' not found", s->name);
        s = bank_syms().dash;
    }
    // A checked bank counts as defined, even when it began as a copy of a filler, so a later
    // insert at its index shifts it instead of replacing it.
    b.filler = 0;
    return true;
}

// Adds a bank whose index is not in the list yet, then restores the order and closes any gap with
// fillers. A duplicate index would break the size test below.
void append_and_sort(BankList& list, const Bank& b)
{
    list.push_back(b);
    std::stable_sort(list.begin(), list.end(), [](const Bank& l, const Bank& r) { return l.index < r.index; });
    // Distinct indices from 0 are contiguous exactly when the size equals the last index plus one.
    // Adding index 4 to banks 0 and 1 gives size 3 against 5, so the list is rebuilt with fillers
    // at 2 and 3.
    if (static_cast<t_atom_long>(list.size()) == list.back().index + 1)
        return;
    BankList rebuilt;
    t_atom_long next = 0;
    for (const Bank& each : list) {
        for (; next < each.index; ++next)
            rebuilt.push_back(filler_bank(next));
        rebuilt.push_back(each);
        next = each.index + 1;
    }
    list.swap(rebuilt);
}

// The pointer leads into the vector itself, so it holds only until a bank is inserted or erased.
Bank* find_bank(BankList& list, t_atom_long index)
{
    auto it = std::find_if(list.begin(), list.end(), [index](const Bank& b) { return b.index == index; });
    return it == list.end() ? nullptr : &*it;
}

// The common insert behind loading, mapping and the public calls. A free index is added, a filler
// is overwritten, and a defined bank is pushed up by one together with those after it. It
// schedules no notice; that is left to the caller.
t_kiv_err newbank_impl(t_param_hub* x, object* requester, BankList& list, t_atom_long index, symbol* name,
                       t_atom_long ac, const atom* av)
{
    if (!name)
        return -1;
    Bank b = bank_from_arguments(list, index, name, ac, av);
    if (!verify(x, requester, b, static_cast<t_atom_long>(list.size())))
        return -1;
    // The index of b is used here, not the argument, because a negative argument has been resolved
    // to the end of the list by now.
    auto at = std::find_if(list.begin(), list.end(), [&b](const Bank& e) { return e.index == b.index; });
    // Overwriting a filler does not lengthen the list, so it is still allowed when the list is
    // full.
    if ((at == list.end() || !at->filler) && static_cast<t_atom_long>(list.size()) >= kMaxBanks) {
        object_error(requester, "bad index for parameter bank");
        return -1;
    }
    if (at == list.end()) {
        append_and_sort(list, b);
    } else if (at->filler) {
        *at = b;
    } else {
        // Inserting may move the vector's storage, so the walk goes on from the returned iterator.
        // A new bank 1 among 0, 1 and 2 leaves the old 1 and 2 as 2 and 3.
        at = list.insert(at, b);
        for (++at; at != list.end(); ++at)
            ++at->index;
    }
    return 0;
}

// Runs from the queue element that schedule_bankschanged sets. The plug device gets the bare
// message, while the banks window gets the address of the live list, not a copy.
void bankschanged_qfn(t_param_hub* x)
{
    if (x->plug_device)
        object_method(x->plug_device, bank_syms().bankschanged);
    BankList& list = param_banks_getbanks(x);
    if (x->banks_window)
        object_method(x->banks_window, gensym("addsomerows"), &list);
}

// The queue element is created at the first change and kept until param_banks_free. If it cannot
// be created, the change stands but no notice is queued.
void schedule_bankschanged(t_param_hub* x)
{
    if (!x->state->banks_qelem)
        x->state->banks_qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&bankschanged_qfn));
    if (x->state->banks_qelem)
        qelem_set(x->state->banks_qelem);
}

// Sends the window a change to one bank. The bank pointer is passed only when there is one, so a
// deletion carries just the index; the pointer leads into the live list.
void tell_window(t_param_hub* x, const char* message, t_atom_long index, const Bank* b)
{
    if (!x->banks_window)
        return;
    if (b)
        object_method(x->banks_window, gensym(message), reinterpret_cast<void*>(index), const_cast<Bank*>(b));
    else
        object_method(x->banks_window, gensym(message), reinterpret_cast<void*>(index));
}

// Builds banks from the parameters' mapping indices, which count from 1, in pages of eight. Index
// 20 falls in the page starting at 17, so it lands in bank 2, slot 3. Bank 0 is made even when no
// parameter is mapped, and a page without parameters still becomes a bank.
void from_mapping_indices(t_param_hub* x, BankList& list)
{
    const HubData* d = x->state->current;
    if (!d || !d->has_list)
        return;
    t_atom_long first = 1;
    t_atom_long highest = -1;
    for (;;) {
        atom slots[kBankSlots];
        // Empty names rather than null ones: verify turns them into dashes without posting "not
        // found".
        for (atom& a : slots)
            atom_setsym(&a, param_syms().empty);
        for (const t_param_object* p : d->params) {
            const t_atom_long m = p->parameter_mapping_index;
            // The upper limit, 4096 * 8 = 32768, keeps the last page inside the bank limit and
            // bounds the outer loop.
            if (m < 1 || m > kMaxBanks * kBankSlots)
                continue;
            // If two parameters share a mapping index, the later one in the list takes the slot.
            if (m >= first && m < first + kBankSlots)
                atom_setsym(slots + (m - first), p->parameter_longname);
            highest = std::max(highest, m);
        }
        if (newbank_impl(x, nullptr, list, (first - 1) / kBankSlots, param_syms().empty, kBankSlots, slots) == 0)
            schedule_bankschanged(x);
        // The next page starts at first + 8. With first at 1, a highest index of 8 ends here and a
        // highest index of 9 needs one more page.
        if (highest < first + kBankSlots)
            return;
        first += kBankSlots;
    }
}

// Applies edit arguments to a copy of a bank: a slot list, or index/name pairs.
void parse_edit(Bank& copy, symbol* name, t_atom_long ac, const atom* av)
{
    // A dash as the name keeps the present name; a null name clears it to the empty symbol.
    if (name != bank_syms().dash)
        copy.name = name ? name : param_syms().empty;
    if (ac <= 0 || !av)
        return;
    // The first atom decides the form. A symbol starts a slot list that fills from slot 0; slots
    // beyond the given atoms keep their contents, and atoms beyond eight are ignored.
    if (atom_gettype(av) == atomtype_symbol) {
        for (t_atom_long i = 0; i < ac && i < kBankSlots; ++i)
            copy.slots[i] = atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i) : slot_of_atom(av + i);
        return;
    }
    static const char* const kTypeNames[] = {"unknown", "int", "float", "symbol"};
    const auto type_name = [](const atom* a) {
        const long t = atom_gettype(a);
        return t == atomtype_long ? kTypeNames[1] : t == atomtype_float ? kTypeNames[2] : t == atomtype_symbol ? kTypeNames[3] : kTypeNames[0];
    };
    // The pairs "2 Cutoff 5 Gain" set slots 2 and 5 and leave the other six alone. A bad pair
    // stops the parsing, and the pairs before it stay in the copy.
    for (t_atom_long i = 0; i < ac; i += 2) {
        if (i + 1 >= ac) {
            error("edit bank: incorrect number of arguments, expected a multiple of 2 (index/name pairs)");
            return;
        }
        if (atom_gettype(av + i) != atomtype_long) {
            error("edit bank: bad argument, expected int, got %s", type_name(av + i));
            return;
        }
        if (atom_gettype(av + i + 1) != atomtype_symbol) {
            error("edit bank: bad argument, expected symbol, got %s", type_name(av + i + 1));
            return;
        }
        // As an unsigned value a negative index becomes huge, so the single comparison refuses
        // both -1 and 8.
        const auto slot = static_cast<t_atom_ulong>(atom_getlong(av + i));
        if (slot > kBankSlots - 1) {
            error("edit bank: bad argument, index must be between 0 and %d", kBankSlots - 1);
            return;
        }
        copy.slots[slot] = atom_getsym(av + i + 1);
    }
}

// -1 without a message when there is no such bank.
t_kiv_err edit_impl(t_param_hub* x, object* requester, t_atom_long index, symbol* name, t_atom_long ac, const atom* av)
{
    BankList& list = param_banks_getbanks(x);
    const Bank* found = find_bank(list, index);
    if (!found)
        return -1;
    // The edit is made on a copy, so a bank that verify refuses leaves the list as it was.
    Bank copy = *found;
    copy.index = index;
    parse_edit(copy, name, ac, av);
    if (!verify(x, requester, copy, static_cast<t_atom_long>(list.size())))
        return -1;
    // The bank is looked up anew instead of through the earlier pointer, which a change of the
    // list in between would have left dangling.
    if (Bank* again = find_bank(list, index))
        *again = copy;
    else
        append_and_sort(list, copy);
    return 0;
}

// Removes a bank and moves the later ones down to keep the indices contiguous: deleting 1 from 0,
// 1, 2, 3 leaves 0, 1, 2, where the new 1 is the old 2. Notices are the caller's task.
t_kiv_err delete_impl(object* requester, BankList& list, t_atom_long index)
{
    if (index < 0)
        return -1;
    auto at = std::find_if(list.begin(), list.end(), [index](const Bank& b) { return b.index == index; });
    if (at == list.end()) {
        object_post(requester, "cannot delete missing bank %d", static_cast<int>(index));
        return -1;
    }
    // The iterator from erase already points at the bank after the removed one, the first that
    // needs a lower index.
    for (auto it = list.erase(at); it != list.end(); ++it)
        --it->index;
    return 0;
}

// The controller of the requester's patcher, or of the hub's own when there is no requester.
object* controller_for(t_param_hub* x, object* requester, bool fall_back)
{
    // Stays null when a requester is given but its patcher is not found; the hub's patcher is not
    // tried in that case.
    object* patcher = nullptr;
    if (requester) {
        void* found = nullptr;
        if (object_obex_lookup(requester, param_syms().patcher_key, &found) == 0)
            patcher = static_cast<object*>(found);
    } else if (fall_back) {
        patcher = x->patcher;
    }
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

// The controller's undoable command (box, index, name, parameter atoms) when there is a
// controller that has one; otherwise the edit is applied at once, without undo.
template <typename Direct>
t_kiv_err through_controller(object* controller, const char* command, Direct&& direct, object* requester,
                             std::vector<atom> args)
{
    symbol* s = gensym(command);
    // Asking for the method first lets a controller without the command fall back to the direct
    // edit instead of failing.
    if (!controller || !zgetfn(controller, s))
        return direct();
    atom box;
    atom_setobj(&box, requester);
    // The requester goes in front, giving the order box, index, name, atoms that the
    // fromcontroller functions take.
    args.insert(args.begin(), box);
    atom result;
    // Preset to 0, so a command that succeeds without writing a result counts as a success.
    atom_setlong(&result, 0);
    const t_kiv_err err = object_method_typed(controller, s, static_cast<t_atom_long>(args.size()), args.data(), &result);
    // A failure of the call itself wins over the value that the command returned.
    return err != 0 ? err : static_cast<t_kiv_err>(atom_getlong(&result));
}

// Packs the arguments for the controller. The requester is not in here; through_controller puts it
// in front.
std::vector<atom> bank_request(t_atom_long index, symbol* name, t_atom_long ac, const atom* av)
{
    std::vector<atom> out(2);
    atom_setlong(&out[0], index);
    atom_setsym(&out[1], name ? name : param_syms().empty);
    if (ac > 0 && av)
        out.insert(out.end(), av, av + ac);
    return out;
}

// For the queries a negative index means bank 0, unlike in newbank, where it means append.
t_atom_long bank_index_or_first(t_atom_long index)
{
    return index < 0 ? 0 : index;
}

}  // namespace

BankList& param_banks_getbanks(t_param_hub* x)
{
    HubState& s = *x->state;
    if (s.banks_made)
        return s.banks;
    // Set before the work starts, so a call that comes back here while gathering or building gets
    // the list as it stands instead of starting a second build.
    s.banks_made = true;
    // Slots are checked against the automatable parameters: they must have been gathered.
    param_hub_gather_once(x);
    // A saved dictionary wins outright, even if it yields no banks; the mapping indices are used
    // only when there is none.
    object* saved = nullptr;
    if (s.saved_parameters &&
        dictionary_getdictionary(s.saved_parameters, bank_syms().parameterbanks, &saved) == 0 && saved)
        param_banks_fromdictionary(x, reinterpret_cast<t_dictionary*>(saved));
    else
        from_mapping_indices(x, s.banks);
    return s.banks;
}

// Every bank is written, fillers too, but the filler mark is not: once loaded again, a former
// filler is an ordinary bank with eight dashes. Returns null if the outer dictionary cannot be
// made.
t_dictionary* param_banks_todictionary(t_param_hub* x)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    for (const Bank& b : param_banks_getbanks(x)) {
        t_dictionary* entry = dictionary_new();
        dictionary_appendlong(entry, bank_syms().index, b.index);
        dictionary_appendsym(entry, bank_syms().name, b.name ? b.name : param_syms().empty);
        atom slots[kBankSlots];
        for (int i = 0; i < kBankSlots; ++i)
            atom_setsym(slots + i, b.slots[i] ? b.slots[i] : bank_syms().dash);
        dictionary_appendatoms(entry, bank_syms().parameters, kBankSlots, slots);
        char key[32];
        // The key is the index as text. Loading reads the "index" entry inside, not this key.
        std::snprintf(key, sizeof key, "%lld", static_cast<long long>(b.index));
        dictionary_appenddictionary(d, gensym(key), reinterpret_cast<object*>(entry));
    }
    return d;
}

void param_banks_fromdictionary(t_param_hub* x, t_dictionary* d)
{
    if (!d)
        return;
    HubState& s = *x->state;
    // Marks the list as made, so that the next param_banks_getbanks does not build over what is
    // loaded here.
    s.banks_made = true;
    if (!s.banks.empty()) {
        s.banks.clear();
        if (x->banks_window)
            object_method(x->banks_window, gensym("clear"));
    }
    long kc = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &kc, &keys);
    for (long i = 0; i < kc; ++i) {
        object* entry = nullptr;
        if (dictionary_getdictionary(d, keys[i], &entry) != 0 || !entry)
            continue;
        auto* e = reinterpret_cast<t_dictionary*>(entry);
        t_atom_long index = 0;
        symbol* name = nullptr;
        long ac = 0;
        atom* av = nullptr;
        // An entry that lacks its index, name or parameters is skipped, and the rest still load.
        if (dictionary_getlong(e, bank_syms().index, &index) != 0 || dictionary_getsym(e, bank_syms().name, &name) != 0 ||
            dictionary_getatoms(e, bank_syms().parameters, &ac, &av) != 0)
            continue;
        // Entries may come in any index order. If bank 10 comes right after 0 and 1, fillers 2 to
        // 9 are added, and bank 2 later replaces its filler. Of two entries with the same index,
        // the second takes the place and the first moves up by one.
        newbank_impl(x, nullptr, s.banks, index, name, ac, av);
    }
    if (keys)
        dictionary_freekeys(d, kc, keys);
    // This counts keys, not banks made, so a dictionary whose entries were all skipped still gives
    // a notice.
    if (kc > 0)
        schedule_bankschanged(x);
}

// Inserts a bank, through the controller's undoable command if there is one. The controller is
// that of the requester's patcher, or of the hub's own when there is no requester.
t_kiv_err param_banks_newbank(t_param_hub* x, object* requester, t_atom_long index, symbol* name, t_atom_long ac,
                              atom* av)
{
    if (!name)
        return -1;
    BankList& list = param_banks_getbanks(x);
    // Captures by reference, which holds because it is run, if at all, before this function
    // returns.
    const auto direct = [&] {
        const t_kiv_err err = newbank_impl(x, requester, list, index, name, ac, av);
        if (err == 0)
            schedule_bankschanged(x);
        return err;
    };
    if (any_runtime())
        return direct();
    return through_controller(controller_for(x, requester, true), "parameterbanks_newbank", direct, requester,
                              bank_request(index, name, ac, av));
}

namespace {

// An edit through the controller of the requester's patcher, or of the hub's own patcher when
// the hub may stand in for a missing requester.
t_kiv_err editbank_through(t_param_hub* x, object* requester, bool hub_stands_in, t_atom_long index, symbol* name,
                           t_atom_long ac, atom* av)
{
    if (index < 0)
        return -1;
    // Called for its effect: the lambda below reads the list from the state and needs it to be
    // built.
    param_banks_getbanks(x);
    const auto direct = [&] {
        const t_kiv_err err = edit_impl(x, requester, index, name, ac, av);
        // edit_impl gives the same -1 for a missing bank and for a refused edit. Looking again
        // tells them apart, so this message appears only for the missing one.
        if (err != 0 && !find_bank(x->state->banks, index)) {
            object_post(requester, "cannot edit missing bank %d", static_cast<int>(index));
            return err;
        }
        if (err == 0)
            schedule_bankschanged(x);
        return err;
    };
    if (any_runtime())
        return direct();
    return through_controller(controller_for(x, requester, hub_stands_in), "parameterbanks_editbank", direct,
                              requester, bank_request(index, name, ac, av));
}

}  // namespace

t_kiv_err param_banks_editbank(t_param_hub* x, object* requester, t_atom_long index, symbol* name, t_atom_long ac,
                               atom* av)
{
    // The hub does not stand in here, so without a requester there is no controller and the edit
    // is applied at once.
    return editbank_through(x, requester, false, index, name, ac, av);
}

t_kiv_err param_banks_deletebank(t_param_hub* x, object* requester, t_atom_long index)
{
    if (index < 0)
        return -1;
    BankList& list = param_banks_getbanks(x);
    // In a runtime the answer is 0 even when the bank is missing; delete_impl has posted about it
    // by then.
    if (any_runtime()) {
        if (delete_impl(requester, list, index) == 0)
            schedule_bankschanged(x);
        return 0;
    }
    const auto direct = [&] {
        const t_kiv_err err = delete_impl(requester, list, index);
        if (err == 0)
            schedule_bankschanged(x);
        return err;
    };
    std::vector<atom> request(1);
    atom_setlong(&request[0], index);
    return through_controller(controller_for(x, requester, true), "parameterbanks_deletebank", direct, requester,
                              std::move(request));
}

// Takes a whole bank instead of separate arguments. In a runtime the record replaces the bank at
// its index, or is added if there is none; otherwise it becomes an ordinary edit that can go
// through the controller.
t_kiv_err param_banks_editbank_direct(t_param_hub* x, object* requester, const Bank* record)
{
    if (!record)
        return -1;
    BankList& list = param_banks_getbanks(x);
    if (any_runtime()) {
        Bank copy = *record;
        if (!verify(x, requester, copy, static_cast<t_atom_long>(list.size())))
            return -1;
        if (Bank* existing = find_bank(list, copy.index))
            *existing = copy;
        else
            append_and_sort(list, copy);
        schedule_bankschanged(x);
        return 0;
    }
    // Eight symbol atoms make parse_edit read a slot list, so every slot of the bank is replaced.
    atom slots[kBankSlots];
    for (int i = 0; i < kBankSlots; ++i)
        atom_setsym(slots + i, record->slots[i] ? record->slots[i] : bank_syms().dash);
    // A whole record from the banks window: the hub's own patcher takes it when no object asks.
    return editbank_through(x, requester, true, record->index, record->name, kBankSlots, slots);
}

// The last index plus one equals the size, because the list is contiguous. Fillers are counted
// too.
t_atom_long param_banks_getbankcount(t_param_hub* x)
{
    const BankList& list = param_banks_getbanks(x);
    return list.empty() ? 0 : list.back().index + 1;
}

symbol* param_banks_getbankname(t_param_hub* x, t_atom_long index)
{
    BankList& list = param_banks_getbanks(x);
    const Bank* b = find_bank(list, bank_index_or_first(index));
    return b && b->name ? b->name : param_syms().empty;
}

// Fills out with one parameter index per slot. Entries stay at -1 for a missing bank, a slot
// without a usable parameter, or a position past the eighth: with a count of 10 the last two are
// always -1.
t_kiv_err param_banks_getbankparameters(t_param_hub* x, t_atom_long index, t_atom_long count, int32_t* out)
{
    if (!out || count <= 0)
        return 0;
    std::fill(out, out + count, -1);
    BankList& list = param_banks_getbanks(x);
    const Bank* b = find_bank(list, bank_index_or_first(index));
    if (!b || !x->state->current)
        return 0;
    for (t_atom_long i = 0; i < count && i < kBankSlots; ++i)
        for (const t_param_object* p : x->state->current->params)
            if (p->parameter_longname == b->slots[i]) {
                if (p->parameter_type <= kParamEnum && p->parameter_index >= 0)
                    out[i] = static_cast<int32_t>(p->parameter_index);
                // The first parameter with the name settles the slot, even if its type or index
                // keeps the entry at -1.
                break;
            }
    return 0;
}

t_kiv_err param_banks_getbankparamnames(t_param_hub* x, t_atom_long index, t_atom_long count, atom* out)
{
    if (!out || count <= 0)
        return 0;
    // All of the caller's atoms are set first, so a missing bank and positions past the eighth
    // read as dashes.
    for (t_atom_long i = 0; i < count; ++i)
        atom_setsym(out + i, bank_syms().dash);
    BankList& list = param_banks_getbanks(x);
    const Bank* b = find_bank(list, bank_index_or_first(index));
    if (!b)
        return 0;
    for (t_atom_long i = 0; i < count && i < kBankSlots; ++i) {
        symbol* s = b->slots[i];
        atom_setsym(out + i, !s || s == param_syms().empty ? bank_syms().dash : s);
    }
    return 0;
}

// Writes one atom holding a new dictionary of the banks. The caller's atom is used if there is
// one; otherwise one is allocated, with -4 on failure.
t_kiv_err param_banks_state_get(t_param_hub* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    if (!*av || *ac < 1) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av)
            return -4;
    }
    *ac = 1;
    atom_setobj(*av, param_banks_todictionary(x));
    return 0;
}

t_kiv_err param_banks_state_set(t_param_hub* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_object)
        return -1;
    auto* d = static_cast<object*>(atom_getobj(av));
    // The class is checked before the cast below, since the atom may hold an object of another
    // kind.
    if (!d || object_classname(d) != gensym("dictionary"))
        return -1;
    param_banks_fromdictionary(x, reinterpret_cast<t_dictionary*>(d));
    // Also covers an empty dictionary, for which param_banks_fromdictionary clears the list but
    // schedules nothing.
    schedule_bankschanged(x);
    return 0;
}

// Applies the insert and tells the window about this one bank directly, without scheduling the
// general notice.
t_kiv_err param_banks_newbank_fromcontroller(t_param_hub* x, object* box, t_atom_long index, symbol* name,
                                             t_atom_long ac, atom* av)
{
    BankList& list = param_banks_getbanks(x);
    const t_kiv_err err = newbank_impl(x, box, list, index, name, ac, av);
    if (err == 0) {
        // A negative index was appended, so the bank is now the last: with 3 banks before, the
        // size is 4 and the place is 3.
        const t_atom_long at = index < 0 ? static_cast<t_atom_long>(list.size()) - 1 : index;
        if (at >= 0 && at < static_cast<t_atom_long>(list.size()))
            tell_window(x, "newbank", at, &list[static_cast<size_t>(at)]);
    }
    return err;
}

t_kiv_err param_banks_editbank_fromcontroller(t_param_hub* x, object* box, t_atom_long index, symbol* name,
                                              t_atom_long ac, atom* av)
{
    if (edit_impl(x, box, index, name, ac, av) != 0)
        return -1;
    // edit_impl has already made the list, so it can be read from the state here. The window gets
    // the stored bank, as verify left it.
    if (const Bank* b = find_bank(x->state->banks, index))
        tell_window(x, "editbank", index, b);
    return 0;
}

t_kiv_err param_banks_deletebank_fromcontroller(t_param_hub* x, object* box, t_atom_long index)
{
    BankList& list = param_banks_getbanks(x);
    if (delete_impl(box, list, index) != 0)
        return -1;
    // The index is the one the bank had; the banks after it have already moved down.
    tell_window(x, "deletebank", index, nullptr);
    return 0;
}

// Must run while the hub's state still exists. The list stays marked as made, so a later query
// finds it empty and does not build it again.
void param_banks_free(t_param_hub* x)
{
    if (x->state->banks_qelem)
        qelem_free(x->state->banks_qelem);
    x->state->banks_qelem = nullptr;
    x->state->banks.clear();
}

void param_banks_addmethods(kivclass* c)
{
    hub_add_methods(c, {
        {as_method(&param_banks_newbank), "newbank"},
        {as_method(&param_banks_editbank), "editbank"},
        {as_method(&param_banks_deletebank), "deletebank"},
        {as_method(&param_banks_getbankcount), "getbankcount"},
        {as_method(&param_banks_getbankname), "getbankname"},
        {as_method(&param_banks_getbankparameters), "getbankparameters"},
        {as_method(&param_banks_getbankparamnames), "getbankparamnames"},
        {as_method(&param_banks_editbank_direct), "editbank_direct"},
        {as_method(&param_banks_newbank_fromcontroller), "newbank_fromcontroller"},
        {as_method(&param_banks_editbank_fromcontroller), "editbank_fromcontroller"},
        {as_method(&param_banks_deletebank_fromcontroller), "deletebank_fromcontroller"},
    });
}

}  // namespace kiv::params
