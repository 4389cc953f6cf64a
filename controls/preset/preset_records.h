// Preset slot records: the walk over a slot's atoms, the conversions between the collection
// buffer, the live form, the saved form (box ids) and the older text form. Kernel only, so the
// readers of outside data can be fuzzed on their own.
#pragma once

#include <functional>
#include <vector>

#include "kiv/atom.h"
#include "kiv/binbuf.h"

struct _atomarray;

namespace kiv::controls::preset {

// Atoms before a record's arguments: its length, the object, the class name, the selector.
constexpr long kRecordHeader = 4;

// One record of a slot: where it starts and how many atoms it has.
struct RecordSpan {
    long start;
    long length;
};

// The records of a slot, front to back. The walk stops at a length below the header (a slot's
// leading 0 included) or one that passes the end; *overrun tells the second case.
std::vector<RecordSpan> record_spans(long ac, const atom* av, bool* overrun = nullptr);

// The buffer's messages (each ended by a separator) as records: the count plus one, then the
// message's atoms, back to back.
std::vector<atom> records_from_binbuf(binbuf* b);

// The records with each object replaced by what id_of answers ("<invalid>" for null). Stops at
// an overrun, which *overrun tells.
std::vector<atom> to_save_form(long ac, const atom* av, const std::function<symbol*(object*)>& id_of,
                               bool* overrun);

// Replaces each record's box id by the object resolve answers (null for none or "<invalid>").
void from_save_form(std::vector<atom>& atoms, const std::function<object*(symbol*)>& resolve);

// The older text form: runs ended by ";" (symbol or separator) whose first atom is the object's
// position and whose atoms from the fifth on are the message. nth answers the object at a
// position (null for none).
std::vector<atom> convert_text_form(long ac, const atom* av, const std::function<object*(t_atom_long)>& nth);

// One slot of a saved array: its number and its records in saved form.
struct SavedSlot {
    long number;
    std::vector<atom> atoms;
};

// The dictionaries of a "preset_data" array, each {"number": n, "data": [...]}. Entries without
// a number in 1 to maxslot, without data, or whose data holds anything but numbers and symbols
// are left out.
std::vector<SavedSlot> saved_slots(long ac, const atom* av, long maxslot);

}  // namespace kiv::controls::preset
