// The record of a "kivpcre" object, shared by its source files.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <vector>

#include "kiv/kernel.h"

namespace kiv::regex {

struct t_kivpcre {
    object ob;
    pcre2_code* code;       // null: no pattern
    const uint8_t* tables;  // character tables the pattern was compiled with
    t_string* templ;        // substitution template, or null
};

// The subject with every recorded match (start and end offsets, two per match, in order)
// replaced by the template prepared with that match's groups (the array of the matches'
// atoms, each followed by its group array when it has one). -1 when the offsets are not in
// pairs, else 0.
t_kiv_err substitute(const char* subject, const std::vector<size_t>& positions, t_atomarray* matches,
                     const char* templ, std::string& out);

}  // namespace kiv::regex
