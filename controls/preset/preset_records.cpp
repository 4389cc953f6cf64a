/*
 * Converts slot contents between forms that share one layout, in which a record starts with a
 * length that counts itself. The record walk serves both directions of the saved form, so saving
 * and loading agree on where each record begins. Finding objects and ids is left to the callbacks
 * the caller passes in. Results are returned as new vectors, except when box ids are turned back
 * into objects, which happens in place.
 */
#include "preset/preset_records.h"

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::controls::preset {
namespace {

symbol* invalid_symbol()
{
    static symbol* const s = gensym("<invalid>");
    return s;
}

// Text data may hold the separator as its own atom type or as an ordinary ";" symbol, and both end
// a run.
bool ends_run(const atom& a)
{
    return a.a_type == atomtype_semicolon || (a.a_type == atomtype_symbol && a.a_w.w_sym == gensym(";"));
}

bool plain_value(const atom& a)
{
    return a.a_type == atomtype_long || a.a_type == atomtype_float || a.a_type == atomtype_symbol;
}

}  // namespace

// A first atom that isn't an integer counts as length 0 and ends the walk, so a bad length can't
// make it loop forever.
std::vector<RecordSpan> record_spans(long ac, const atom* av, bool* overrun)
{
    std::vector<RecordSpan> spans;
    if (overrun)
        *overrun = false;
    long pos = 0;
    while (av && pos < ac) {
        const t_atom_long n = av[pos].a_type == atomtype_long ? av[pos].a_w.w_long : 0;
        if (n < kRecordHeader)
            break;
        // With 9 atoms and lengths 5 and then 6, the second record starts at 5 where only 4 atoms
        // remain, so one span is returned. Comparing with the remainder avoids adding a huge n to
        // pos.
        if (n > ac - pos) {
            if (overrun)
                *overrun = true;
            break;
        }
        spans.push_back({pos, static_cast<long>(n)});
        pos += static_cast<long>(n);
    }
    return spans;
}

std::vector<atom> records_from_binbuf(binbuf* b)
{
    std::vector<atom> out;
    std::vector<atom> message;
    long index = 0;
    long word = 0;
    atom a;
    auto flush = [&] {
        if (!message.empty()) {
            atom count;
            // A message of 3 atoms becomes 4 followed by those 3.
            atom_setlong(&count, static_cast<t_atom_long>(message.size()) + 1);
            out.push_back(count);
            out.insert(out.end(), message.begin(), message.end());
        }
        message.clear();
    };
    while (b && binbuf_getatom(b, &index, &word, &a) == 0) {
        if (a.a_type == atomtype_semicolon)
            flush();
        else
            message.push_back(a);
    }
    // Keeps a last message that has no separator after it. Empty messages add nothing.
    flush();
    return out;
}

std::vector<atom> to_save_form(long ac, const atom* av, const std::function<symbol*(object*)>& id_of,
                               bool* overrun)
{
    std::vector<atom> out;
    for (const RecordSpan& r : record_spans(ac, av, overrun)) {
        out.insert(out.end(), av + r.start, av + r.start + r.length);
        // Spans start at 0 and follow each other without gaps, so an offset in av is the same
        // offset in out.
        atom& target = out[static_cast<size_t>(r.start + 1)];
        object* o = target.a_type == atomtype_object ? static_cast<object*>(target.a_w.w_obj) : nullptr;
        symbol* id = o ? id_of(o) : nullptr;
        atom_setsym(&target, id ? id : invalid_symbol());
    }
    return out;
}

void from_save_form(std::vector<atom>& atoms, const std::function<object*(symbol*)>& resolve)
{
    for (const RecordSpan& r : record_spans(static_cast<long>(atoms.size()), atoms.data())) {
        atom& target = atoms[static_cast<size_t>(r.start + 1)];
        // Records that already hold an object are skipped, so a second run does no harm.
        if (target.a_type == atomtype_object)
            continue;
        symbol* id = target.a_type == atomtype_symbol ? target.a_w.w_sym : nullptr;
        object* o = id && id != invalid_symbol() ? resolve(id) : nullptr;
        // An id that isn't found gives a null object, but the record keeps its length, so the ones
        // after it still line up.
        atom_setobj(&target, o);
    }
}

std::vector<atom> convert_text_form(long ac, const atom* av, const std::function<object*(t_atom_long)>& nth)
{
    std::vector<atom> out;
    long start = 0;
    for (long i = 0; av && i < ac; ++i) {
        if (!ends_run(av[i]))
            continue;
        const long end = i;  // the message runs from start + 4 to end - 1
        if (end - start > kRecordHeader) {
            object* o = nth(atom_getlong(av + start));
            atom head[kRecordHeader - 1];
            // A run of 6 atoms before its separator has length 6 - 4 + 3 = 5: three head atoms and
            // the two from the fifth on. Runs of 4 atoms or fewer carry no message and are
            // dropped.
            atom_setlong(head, end - start - kRecordHeader + 3);
            atom_setobj(head + 1, o);
            atom_setsym(head + 2, o ? object_classname(o) : invalid_symbol());
            out.insert(out.end(), head, head + 3);
            out.insert(out.end(), av + start + kRecordHeader, av + end);
        }
        start = i + 1;
    }
    return out;
}

std::vector<SavedSlot> saved_slots(long ac, const atom* av, long maxslot)
{
    std::vector<SavedSlot> slots;
    for (long i = 0; av && i < ac; ++i) {
        // The order matters: the class is asked for only once the atom is known to hold a non-null
        // object.
        if (av[i].a_type != atomtype_object || !av[i].a_w.w_obj ||
            object_classname(av[i].a_w.w_obj) != gensym("dictionary"))
            continue;
        auto* d = static_cast<t_dictionary*>(av[i].a_w.w_obj);
        t_atom_long number = 0;
        if (dictionary_getlong(d, gensym("number"), &number) != 0 || number < 1 || number > maxslot)
            continue;
        long n = 0;
        atom* data = nullptr;
        // From here data belongs to this function and is freed below, whether or not the slot is
        // kept.
        if (dictionary_copyatoms_ext(d, gensym("data"), 1, &n, &data) != 0 || !data)
            continue;
        bool plain = n > 0;
        for (long k = 0; plain && k < n; ++k)
            plain = plain_value(data[k]);
        if (plain)
            slots.push_back({static_cast<long>(number), std::vector<atom>(data, data + n)});
        sysmem_freeptr(data);
    }
    return slots;
}

}  // namespace kiv::controls::preset
