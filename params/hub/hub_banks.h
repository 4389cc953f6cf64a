// The banks of a hub: named pages of eight parameter slots, their list, saved form and edits.
#pragma once

#include <array>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::params {

struct t_param_hub;

constexpr int kBankSlots = 8;

struct Bank {
    t_atom_long index = 0;
    symbol* name = nullptr;
    std::array<symbol*, kBankSlots> slots{};
    char filler = 0;
};

// Sorted by index, indices contiguous from 0.
using BankList = std::vector<Bank>;

// The list, made on first use from the saved "parameterbanks", else from the mapping indices.
BankList& param_banks_getbanks(t_param_hub* x);
// A new dictionary in the saved form; the caller owns it.
t_dictionary* param_banks_todictionary(t_param_hub* x);
// Replaces the banks (a null dictionary does nothing).
void param_banks_fromdictionary(t_param_hub* x, t_dictionary* d);

t_kiv_err param_banks_newbank(t_param_hub* x, object* requester, t_atom_long index, symbol* name, t_atom_long ac,
                              atom* av);
t_kiv_err param_banks_editbank(t_param_hub* x, object* requester, t_atom_long index, symbol* name, t_atom_long ac,
                               atom* av);
t_kiv_err param_banks_deletebank(t_param_hub* x, object* requester, t_atom_long index);
t_kiv_err param_banks_editbank_direct(t_param_hub* x, object* requester, const Bank* record);
t_atom_long param_banks_getbankcount(t_param_hub* x);
symbol* param_banks_getbankname(t_param_hub* x, t_atom_long index);
t_kiv_err param_banks_getbankparameters(t_param_hub* x, t_atom_long index, t_atom_long count, int32_t* out);
t_kiv_err param_banks_getbankparamnames(t_param_hub* x, t_atom_long index, t_atom_long count, atom* out);
t_kiv_err param_banks_state_get(t_param_hub* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err param_banks_state_set(t_param_hub* x, void* attr, t_atom_long ac, atom* av);

// The patcher controller's undoable bank commands end here.
t_kiv_err param_banks_newbank_fromcontroller(t_param_hub* x, object* box, t_atom_long index, symbol* name,
                                             t_atom_long ac, atom* av);
t_kiv_err param_banks_editbank_fromcontroller(t_param_hub* x, object* box, t_atom_long index, symbol* name,
                                              t_atom_long ac, atom* av);
t_kiv_err param_banks_deletebank_fromcontroller(t_param_hub* x, object* box, t_atom_long index);

void param_banks_addmethods(kivclass* c);
void param_banks_free(t_param_hub* x);

}  // namespace kiv::params
