// Fuzzes the reader of mapping files: the input is the JSON text of a ".kivmap" file, whose
// "parameter_map" entry is read mapping by mapping as loading a file does. Every input must be
// read or refused cleanly, and the mappings read must write back as an entry that reads again
// as the same mappings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "map/map_internal.h"

namespace {

using kiv::params::MapRecord;

std::vector<MapRecord> read_all(t_dictionary* entry)
{
    std::vector<MapRecord> out;
    kiv::params::read_entry(entry, [&out](const MapRecord& r) { out.push_back(r); });
    return out;
}

bool same_number(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool same(const MapRecord& a, const MapRecord& b)
{
    return a.srctype == b.srctype && a.srcname == b.srcname && a.dstname == b.dstname && same_number(a.min, b.min) &&
           same_number(a.raz, b.raz) && same_number(a.scale, b.scale) &&
           static_cast<double>(a.steps) == static_cast<double>(b.steps) && a.flags == b.flags && a.active == b.active &&
           a.relative == b.relative && a.trigger == b.trigger && a.pickup == b.pickup;
}

// The entry the records make, by type and destination in their order.
t_dictionary* entry_of(const std::vector<MapRecord>& records)
{
    t_dictionary* entry = dictionary_new();
    for (const MapRecord& r : records) {
        object* per_type = nullptr;
        if (dictionary_getdictionary(entry, r.srctype, &per_type) != 0 || !per_type) {
            per_type = reinterpret_cast<object*>(dictionary_new());
            dictionary_appenddictionary(entry, r.srctype, per_type);
        }
        dictionary_appenddictionary(reinterpret_cast<t_dictionary*>(per_type), r.dstname,
                                    reinterpret_cast<object*>(kiv::params::record_to(r, false)));
    }
    return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    const std::string text(reinterpret_cast<const char*>(data), size);
    t_dictionary* file = dictionary_fromjson(text.c_str());
    if (!file)
        return 0;
    object* entry = nullptr;
    if (dictionary_getdictionary(file, gensym("parameter_map"), &entry) == 0 && entry) {
        const std::vector<MapRecord> first = read_all(reinterpret_cast<t_dictionary*>(entry));
        t_dictionary* written = entry_of(first);
        const std::vector<MapRecord> again = read_all(written);
        // A type or destination named twice keeps its last mapping when written back.
        if (again.size() > first.size())
            std::abort();
        for (const MapRecord& r : again) {
            bool found = false;
            for (const MapRecord& f : first)
                found = found || same(r, f);
            if (!found)
                std::abort();
        }
        object_free(written);
    }
    object_free(file);
    return 0;
}
