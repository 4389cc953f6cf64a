// Substitution: the subject with each recorded match replaced by the prepared template.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "regex/kivpcre.h"
#include "regex/kivpcre_object.h"

namespace kiv::regex {
namespace {

// Groups that read as numbers were stored as number atoms, so they are written out anew here: a
// long 7 gives "7", a float 1.5 gives "1.500000". Atoms of other types add nothing.
void append_group(std::string& out, const atom& a)
{
    char number[64];
    switch (a.a_type) {
    case atomtype_symbol:
        out += a.a_w.w_sym->name;
        break;
    case atomtype_long:
        snprintf(number, sizeof number, "%" PRId64, static_cast<int64_t>(a.a_w.w_long));
        out += number;
        break;
    case atomtype_float:
        snprintf(number, sizeof number, "%f", a.a_w.w_float);
        out += number;
        break;
    default:
        break;
    }
}

bool holds_atomarray(const atom& a)
{
    return atomisatomarray(&a) != 0;
}

}  // namespace

t_kiv_err prepare_substitution(const char* templ, t_atomarray* groups, std::string& out)
{
    out.clear();
    if (!templ)
        return 0;
    long count = 0;
    atom* av = nullptr;
    if (groups)
        atomarray_getatoms(groups, &count, &av);
    for (const char* p = templ; *p; ++p) {
        // A "%" that ends the template has nothing to refer to and is copied as plain text.
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        const char next = p[1];
        if (next == '%') {
            out += '%';
            ++p;
        } else if (next >= '0' && next <= '9') {
            char* end = nullptr;
            errno = 0;
            // Takes all the digits that follow, so "%12" means group 12 and not group 1 before a
            // "2". errno is cleared first because strtoull leaves it alone on success.
            const unsigned long long n = strtoull(p + 1, &end, 0);
            if (n == 0) {
                ++p;  // "%0": both dropped
            } else if (errno == ERANGE || n > static_cast<unsigned long long>(count)) {
                // With two groups, "a%5b" gives "a5b" and -1: the "%" is lost and the rest is
                // copied unexpanded. Without groups the count is 0, so "%1" ends here as well.
                error("only %d backreferences in result\n", static_cast<int>(count));
                out += p + 1;
                return -1;
            } else {
                // References count from 1 and the atoms from 0: "%1" reads av[0]. The test above
                // keeps the index below count.
                append_group(out, av[n - 1]);
                // One before the first unread character, as the loop's own step moves onto it.
                p = end - 1;
            }
        } else {
            // An unknown pair such as "%x" is kept whole.
            out += '%';
            out += next;
            ++p;
        }
    }
    return 0;
}

t_kiv_err substitute(const char* subject, const std::vector<size_t>& positions, t_atomarray* matches,
                     const char* templ, std::string& out)
{
    if (positions.size() % 2 != 0) {
        error("substring result array malformed\n");
        return -1;
    }
    long count = 0;
    atom* av = nullptr;
    atomarray_getatoms(matches, &count, &av);
    out.clear();
    size_t previous_end = 0;
    long at = 0;
    std::string replacement;
    // The offsets and the atoms advance separately: each match takes two offsets, but one atom or
    // two.
    for (size_t k = 0; k + 1 < positions.size(); k += 2) {
        t_atomarray* groups = nullptr;
        if (at < count)
            ++at;  // the match's own atom
        // A match without groups is followed directly by the next match's text, so the index moves
        // on only past an array.
        if (at < count && holds_atomarray(av[at]))
            groups = static_cast<t_atomarray*>(atom_getobj(&av[at++]));
        // A bad reference still gives the text prepared so far.
        prepare_substitution(templ, groups, replacement);
        // Copies the text between two matches. The test skips adjacent matches and keeps the
        // unsigned difference from wrapping.
        if (positions[k] > previous_end)
            out.append(subject + previous_end, positions[k] - previous_end);
        out += replacement;
        previous_end = positions[k + 1];
    }
    // The tail after the last match. For "xay" with offsets 1 and 2 and the template "-", the loop
    // made "x-" and this adds "y".
    out += subject + previous_end;
    return 0;
}

}  // namespace kiv::regex
