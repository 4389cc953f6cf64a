// Fuzzes the reader of preset files and saved preset slots: JSON text whose "preset_data" entries
// become slots, their box ids resolved, their records walked as recall walks them, written back
// in saved form, and read as the older text form. Every input must be read or refused cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "preset/preset_records.h"

namespace {

using namespace kiv::controls::preset;

// Stands in for the boxes of a patcher: never read, only handed around.
object* fake_box()
{
    static object* const box = reinterpret_cast<object*>(linklist_new());
    return box;
}

void walk(const std::vector<atom>& atoms)
{
    for (const RecordSpan& r : record_spans(static_cast<long>(atoms.size()), atoms.data())) {
        if (r.start < 0 || r.length < kRecordHeader || r.start + r.length > static_cast<long>(atoms.size()))
            std::abort();
        (void)atom_gettype(&atoms[static_cast<size_t>(r.start + r.length - 1)]);
    }
}

void read_slots(t_dictionary* d)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym("preset_data"), &ac, &av) != 0 || !av)
        return;
    for (SavedSlot& slot : saved_slots(ac, av, 2048)) {
        if (slot.number < 1 || slot.number > 2048 || slot.atoms.empty())
            std::abort();
        std::vector<atom> live = slot.atoms;
        from_save_form(live, [](symbol* id) { return id->name[0] == 'o' ? fake_box() : nullptr; });
        walk(live);
        bool overrun = false;
        const std::vector<atom> saved = to_save_form(static_cast<long>(live.size()), live.data(),
                                                     [](object*) { return gensym("obj-1"); }, &overrun);
        walk(saved);
        const std::vector<atom> converted =
            convert_text_form(static_cast<long>(slot.atoms.size()), slot.atoms.data(), [](t_atom_long) { return nullptr; });
        walk(converted);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_dictionaries();
    kiv::fuzz::start_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (!d)
        return 0;
    read_slots(d);
    object_free(d);
    return 0;
}
