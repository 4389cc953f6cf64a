// Reading time values from atoms: a number, a number and a unit, a notation symbol (note value,
// clock time or bars.beats.units) with an optional unit, or a list of numbers.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/itmtime.h"
#include "time/itm_count.h"
#include "time/itm_internal.h"
#include "time/itm_notevalues.h"
#include "time/itm_units.h"

using namespace kiv::time;

namespace {

// Which side of the result is kept: ticks_only always ends in ticks_, fixed_only in ms_, and with
// neither the unit decides.
enum class Mode { neither, ticks_only, fixed_only };

// For example 0, 1, 30 and 250 give 60000 + 30000 + 250 = 90250 ms.
double clock_ms(double hours, double minutes, double seconds, double ms)
{
    return hours * 3600000.0 + minutes * 60000.0 + seconds * 1000.0 + ms;
}

// Reads up to count whole numbers separated by the characters of seps (one fewer than
// count), as "%ld:%ld" would: reading stops at the first field or separator that does not
// match; fields not read stay 0.
void scan_fields(const char* text, const char* seps, t_atom_long* out, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p)
            return;
        out[i] = whole_count(static_cast<double>(v));
        p = end;
        // The last field has no separator after it, and text that follows it is ignored.
        if (i + 1 < count) {
            if (*p != seps[i])
                return;
            ++p;
        }
    }
}

// Good for one value: construct, then parse, settle and finish in that order. The rules write
// either ticks_ or ms_ and leave the other at 0, so the unit tells the caller which one counts.
class Parser {
public:
    Parser(t_itm* x, t_atom_long flags, symbol* unit) : x_(x), flags_(flags), given_unit_(unit), unit_(unit)
    {
        // With both flags set, ticks only wins.
        if (flags & ITM_TIME_TICKSONLY)
            mode_ = Mode::ticks_only;
        else if (flags & ITM_TIME_FIXEDONLY)
            mode_ = Mode::fixed_only;
    }

    t_kiv_err parse(long count, const atom* av)
    {
        const TimeUnits& U = units();
        if (count <= 0 || !av)
            return -1;
        // Refused up front, before the rules turn floats into whole counts or do arithmetic with
        // them.
        for (long i = 0; i < count; ++i) {
            if (atom_gettype(&av[i]) == atomtype_float && !std::isfinite(atom_getfloat(&av[i])))
                return -1;
        }
        if (count == 1) {
            if (is_number(av[0])) {
                if (mode_ == Mode::ticks_only)
                    set_ticks(atom_getfloat(&av[0]), U.ticks);
                else
                    set_ms(atom_getfloat(&av[0]), U.ms);
                return 0;
            }
            if (atom_gettype(&av[0]) == atomtype_symbol)
                return symbol_rule(atom_getsym(&av[0]), nullptr);
            return -1;
        }
        symbol* last = atom_gettype(&av[count - 1]) == atomtype_symbol ? atom_getsym(&av[count - 1]) : nullptr;
        // A trailing symbol that is no unit stays in the list; list_rule refuses it among the
        // first four atoms and does not look at it beyond them.
        if (!U.is_unit(last))
            return list_rule(count, av, nullptr);
        if (atom_gettype(&av[0]) == atomtype_symbol) {
            symbol_rule(atom_getsym(&av[0]), last);
            symbol_then_unit(last);
            return 0;
        }
        if (!is_number(av[0]))
            return -1;
        if (count == 2) {
            number_and_unit(atom_getfloat(&av[0]), last);
            return 0;
        }
        // One less, so that the unit is not read as a field.
        return list_rule(count - 1, av, last);
    }

    // Runs after failures too, since settle has already put back neutral values. The caller's bbu
    // is written only when the value has bars, beats and units.
    void finish(double* ticks, double* ms, symbol** unit, t_itm_bbu* bbu, char* from_bbu) const
    {
        *ticks = ticks_;
        *ms = ms_;
        if (unit)
            *unit = unit_;
        if (bbu && from_bbu_)
            *bbu = bbu_;
        if (from_bbu)
            *from_bbu = from_bbu_;
    }

    // The positive flag, and refusal of values that are not finite.
    t_kiv_err settle(t_kiv_err result)
    {
        // Finite input can still overflow in a conversion: 1e-306 hz becomes 1000 / 1e-306 ms,
        // which is infinite. The unit goes back to the one the caller passed in, so a failed parse
        // does not change it.
        if (result != 0 || !std::isfinite(ticks_) || !std::isfinite(ms_)) {
            ticks_ = 0;
            ms_ = 0;
            unit_ = given_unit_;
            from_bbu_ = 0;
            return -1;
        }
        if (flags_ & ITM_TIME_POSITIVE) {
            ticks_ = ticks_ < 0 ? 0 : ticks_;
            ms_ = ms_ < 0 ? 0 : ms_;
        }
        return result;
    }

private:
    static bool is_number(const atom& a)
    {
        const long type = atom_gettype(&a);
        return type == atomtype_long || type == atomtype_float;
    }

    void set_ticks(double v, symbol* u)
    {
        ticks_ = v;
        unit_ = u;
    }
    void set_ms(double v, symbol* u)
    {
        ms_ = v;
        unit_ = u;
    }
    // The ticks kept are v itself, not a value recomputed from bbu_, so rounding in the conversion
    // does not alter the length.
    void set_bbu_from_ticks(double v, symbol* u)
    {
        itm_converttickstobbus(x_, &bbu_, flags_, v);
        from_bbu_ = 1;
        set_ticks(v, u);
    }
    bool position() const { return (flags_ & ITM_TIME_POSITION) != 0; }
    double bbu_ticks(const t_itm_bbu& b) const
    {
        double t = 0;
        itm_barbeatunitstoticks(x_, b.bars, b.beats, &t, position() ? 1 : 0, static_cast<double>(b.units));
        return t;
    }

    // The order of the tests matters: a clock time such as "0:1:30.250" also contains a dot, so
    // the colon has to be looked for before bars.beats.units is tried.
    t_kiv_err symbol_rule(symbol* s, symbol* given)
    {
        const TimeUnits& U = units();
        const char* text = s && s->name ? s->name : "";
        double v = 0;
        symbol* found = nullptr;
        if (std::strchr(text, 'n')) {
            double table = 0;
            // Table ticks are scaled to the current resolution: at twice kFixedResolution, "4n"
            // gives 960 instead of 480. A name the table lacks leaves v at 0.
            if (note_value_ticks(s, &table))
                v = itm_getresolution() / kFixedResolution * table;
            found = U.notevalues;
        } else if (std::strchr(text, ':')) {
            // Fields fill from the left, unlike in list_rule: "1:30" is one hour and thirty
            // minutes, 5400000 ms.
            t_atom_long f[4] = {0, 0, 0, 0};
            scan_fields(text, "::.", f, 4);
            v = clock_ms(static_cast<double>(f[0]), static_cast<double>(f[1]), static_cast<double>(f[2]),
                         static_cast<double>(f[3]));
            found = U.clock;
        } else if (std::strchr(text, '.')) {
            t_atom_long f[3] = {0, 0, 0};
            scan_fields(text, "..", f, 3);
            bbu_ = {f[0], f[1], f[2]};
            from_bbu_ = 1;
            v = bbu_ticks(bbu_);
            found = U.bbu;
        } else {
            return -1;
        }
        store_symbol_value(v, found == U.clock, given ? given : found);
        return 0;
    }

    // v is milliseconds for a clock time and ticks otherwise; it is converted to what the
    // unit and the mode keep, so "1:30 ticks" and "4n hh:mm:ss" keep their length.
    void store_symbol_value(double v, bool v_is_ms, symbol* u)
    {
        const TimeUnits& U = units();
        // Both lengths are worked out at the timebase's current tempo, and the branches below then
        // pick the one to keep.
        const double as_ms = v_is_ms ? v : itm_tickstoms(x_, v);
        const double as_ticks = v_is_ms ? itm_mstoticks(x_, v) : v;
        if (mode_ == Mode::fixed_only)
            set_ms(as_ms, u == U.clock ? U.clock : U.ms);
        else if (mode_ == Mode::ticks_only && u == U.clock)
            set_ticks(as_ticks, U.ticks);
        else if (U.is_bbu(u))
            set_bbu_from_ticks(as_ticks, u);
        else if (mode_ == Mode::neither && U.is_fixed(u))
            set_ms(as_ms, u);
        else
            set_ticks(as_ticks, u);
    }

    // With fixed only the value stays in milliseconds under "ms" whatever tempo-relative unit
    // follows.
    void symbol_then_unit(symbol* u)
    {
        const TimeUnits& U = units();
        if (U.is_fixed(u)) {
            // In ticks only mode store_symbol_value has kept ticks, so "4n ms" must be labelled
            // ticks rather than ms.
            unit_ = mode_ == Mode::ticks_only ? U.ticks : u;
        } else if (u != unit_ && mode_ != Mode::fixed_only) {
            if (U.is_bbu(u))
                set_bbu_from_ticks(ticks_, u);
            else
                unit_ = u;
        }
    }

    void number_and_unit(double v, symbol* u)
    {
        const TimeUnits& U = units();
        if (u == U.ms || u == U.clock || u == U.hz || u == U.samples) {
            double ms = v;
            // A frequency becomes its period: 4 hz gives 250 ms, and 0 gives 0 instead of a
            // division by zero. ms_ holds milliseconds even though the unit stored with it stays
            // hz or samples.
            if (u == U.hz)
                ms = v == 0 ? 0 : 1000.0 / v;
            else if (u == U.samples)
                ms = itm_sampstoms(x_, v);
            if (mode_ == Mode::ticks_only)
                set_ticks(itm_mstoticks(x_, ms), U.ticks);
            else
                set_ms(ms, u);
        } else if (mode_ == Mode::fixed_only) {
            // Ticks, bars.beats.units and note values are all lengths in ticks.
            double ticks = v;
            if (u == U.notevalues) {
                // Preset because note_value_at_least writes nothing when v exceeds the longest
                // note value; the length is then 0.
                ticks = 0;
                note_value_at_least(v, &ticks);
            }
            set_ms(itm_tickstoms(x_, ticks), U.ms);
        } else if (u == U.ticks) {
            set_ticks(v, U.ticks);
        } else if (U.is_bbu(u)) {
            set_bbu_from_ticks(v, u);
        } else {
            // A plain number under the note-value unit is rounded up to a table length: 500 gives
            // 640, while 3000 is too long and gives 0.
            double table = 0;
            note_value_at_least(v, &table);
            set_ticks(table, U.notevalues);
        }
    }

    // Reads at most four numbers, as a clock time or as bars, beats and units. Any of those four
    // that is not a number fails the whole list.
    t_kiv_err list_rule(long count, const atom* av, symbol* given)
    {
        const TimeUnits& U = units();
        const long used = count < 4 ? count : 4;
        t_atom_long a[4] = {0, 0, 0, 0};
        for (long i = 0; i < used; ++i) {
            if (!is_number(av[i]))
                return -1;
            a[i] = atom_gettype(&av[i]) == atomtype_long ? whole_count(static_cast<double>(atom_getlong(&av[i])))
                                                  : whole_count(atom_getfloat(&av[i]));
        }
        // Fixed only takes this path even when the list ends in a tempo-relative unit.
        if (mode_ == Mode::fixed_only || U.is_fixed(given)) {
            // Hours, minutes, seconds and milliseconds; fewer fields end at seconds.
            double f[4] = {0, 0, 0, 0};
            // Shorter lists are aligned to end at seconds: 1 30 has first = 1 and fills minutes
            // and seconds, giving 90000 ms. Only a list of four has milliseconds.
            const long first = used == 4 ? 0 : 3 - used;
            for (long i = 0; i < used; ++i)
                f[first + i] = static_cast<double>(a[i]);
            const double ms = clock_ms(f[0], f[1], f[2], f[3]);
            // Ticks only keeps ticks; a clock time never carries a tempo-relative unit.
            if (mode_ == Mode::ticks_only)
                set_ticks(itm_mstoticks(x_, ms), U.ticks);
            else
                set_ms(ms, U.is_fixed(given) ? given : U.clock);
            return 0;
        }
        // Bars, beats and units, the last fields given.
        t_atom_long f[3] = {0, 0, 0};
        // Shorter lists are aligned to end at units: 2 120 means 0 bars, 2 beats and 120 units. Of
        // four numbers the first three are used.
        const long n = used < 3 ? used : 3;
        for (long i = 0; i < n; ++i)
            f[3 - n + i] = a[i];
        bbu_ = {f[0], f[1], f[2]};
        from_bbu_ = 1;
        set_ticks(bbu_ticks(bbu_), given ? given : U.bars_beats_units);
        return 0;
    }

    t_itm* x_;
    t_atom_long flags_;
    Mode mode_ = Mode::neither;
    // Kept apart from unit_, which the rules overwrite, so that settle can restore it.
    symbol* given_unit_;
    double ticks_ = 0;
    double ms_ = 0;
    symbol* unit_;
    // Meaningful only while from_bbu_ is 1.
    t_itm_bbu bbu_{0, 0, 0};
    char from_bbu_ = 0;
};

}  // namespace

extern "C" {

// Returns 0 or -1. ticks and ms are required, the other outputs may be null. *unit is read as well
// as written, so it must be initialised before the call. On a failed parse ticks and ms are set to
// 0.
KIV_EXPORT t_kiv_err itm_parse(t_itm* x, long count, atom* atoms, t_atom_long flags, double* ticks,
                               double* ms, symbol** unit, t_itm_bbu* bbu, char* from_bbu)
{
    if (!ticks || !ms)
        return -1;
    Parser p(x, flags, unit ? *unit : nullptr);
    const t_kiv_err result = p.settle(p.parse(count, atoms));
    p.finish(ticks, ms, unit, bbu, from_bbu);
    return result;
}

}  // extern "C"
